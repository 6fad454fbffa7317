# Two entry points: `make run` and `make test`. Both install missing Debian packages first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CCACHE_DIR ?= $(HOME)/.cache/ccache

export CCACHE_DIR
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# `make install`: DESTDIR and PREFIX as usual; UDEV_RULES_DIR overrides where the rule goes.
PREFIX ?= /usr/local

.PHONY: all deps configure build run test format-check layers-check tidy tsan asan asan-quick \
  asan-configure install uninstall clean

all: build

deps:
	@scripts/install-deps.sh

# Warnings as errors: ON for `make test`; otherwise the build folder keeps what it has.
WERROR ?=
WERROR_OPTION = $(if $(WERROR),-DPELORIN_WERROR=$(WERROR))

$(BUILD_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(WERROR_OPTION)

configure: deps $(BUILD_DIR)/build.ninja
	$(if $(WERROR),cmake -S . -B $(BUILD_DIR) $(WERROR_OPTION) > /dev/null)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-tavrel.sh $(BUILD_DIR)/bin/Tavrel

test: WERROR = ON
test: format-check layers-check build
	@scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

# Every tracked source and header follows the root .clang-format (`scripts/check-format.sh --fix`
# rewrites those that depart).
format-check: deps
	@scripts/check-format.sh

# The folders of src/App include only folders below them in the order of
# scripts/check-layers.sh, save the back includes of scripts/layers-baseline.txt, which may only
# shrink; the shared libraries include nothing of the program. Needs no build.
layers-check:
	@scripts/check-layers.sh

# clang-tidy with the root .clang-tidy over the sources of src/ (or TIDY_FILES), on the compile
# commands of the build folder, whose generated headers it needs.
TIDY_FILES ?=
tidy: build
	@scripts/run-tidy.sh $(BUILD_DIR) $(JOBS) $(TIDY_FILES)

# The listener, typing, device-lifetime, query-worker (CefProxyTest) and record-upload
# (MainClientV2Test) tests, and those of the saves on worker threads (meetings, recordings, the
# save gate at exit, the record store's first use from a worker), built and run in a
# ThreadSanitizer build of its own folder. Each test gets its TSAN_OPTIONS from ctest
# (cmake/PelorinTesting.cmake), with the suppressions of tests/sanitizers/tsan-qt.supp.
TSAN_DIR ?= build-tsan
TSAN_TESTS ?= HidListenerTest HidDiscoveryTest GameDevListenerTest SystemMsgTest \
  BleListenerTest BleMonitorTest TypingOutputTest TypeImpTest HandleServerTest test_run_env \
  MainClientV2Test LongPressTsanTest MouseStatusTsanTest WorkNodeTsanTest TsanOrderingTest \
  DeviceTokenTsanTest CefProxyTest MeetingSaveTest MeetingFunctionTest AbandonedSavesTest \
  RecordStoreWorkerTest AudioRecordBLTest
empty :=
space := $(empty) $(empty)

tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DPELORIN_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	scripts/run-tests.sh $(TSAN_DIR) $(JOBS) -R '^($(subst $(space),|,$(strip $(TSAN_TESTS))))$$'

# The whole tree built with AddressSanitizer and UndefinedBehaviorSanitizer (with clang) in a
# folder of its own, and every test run in it. Each test gets its ASAN_OPTIONS and
# UBSAN_OPTIONS from ctest (cmake/PelorinTesting.cmake): a memory error or undefined behaviour
# fails a test; leaks at exit are not checked. `make asan-quick` builds and runs only the
# device-lifetime, save and quit tests of ASAN_TESTS (screenshot translation, word pick,
# teardown of a running chain, the voice path from key report to typed text, the meeting save,
# saves abandoned at exit, the quit sequence and its windows) in the same folder.
ASAN_DIR ?= build-asan
ASAN_CXX ?= clang++
ASAN_TESTS ?= ScreenshotTranslateAsanTest GetwordTranslateTest WorkflowTeardownAsanTest \
  WorkflowTest FunctionImplTest VoicePathTest DevicePageTest MeetingSaveTest MeetingFunctionTest \
  AbandonedSavesTest MainWindowBaseTest PageWindowsQuitTest TrayWindowsQuitTest

asan-configure: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DPELORIN_SANITIZE=address,undefined

asan: asan-configure
	cmake --build $(ASAN_DIR) -j $(JOBS)
	scripts/run-tests.sh $(ASAN_DIR) $(JOBS)

asan-quick: asan-configure
	cmake --build $(ASAN_DIR) -j $(JOBS) --target $(ASAN_TESTS)
	scripts/run-tests.sh $(ASAN_DIR) $(JOBS) -R '^($(subst $(space),|,$(strip $(ASAN_TESTS))))$$'

install: build
	DESTDIR="$(DESTDIR)" UDEV_RULES_DIR="$(UDEV_RULES_DIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P packaging/Uninstall.cmake

clean:
	rm -rf $(BUILD_DIR)
