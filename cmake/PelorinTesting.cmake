# pelorin_add_test(<name> LABEL s01..s21 SOURCES … [LIB_SOURCES …] [LIBS …] [TIMEOUT s] [XVFB]
#                  [XVFB_SERVER "<Xvfb arguments>"] [ENV VAR=value …] [LAZY_MODULES])
#
# One GoogleTest program, run by ctest through cmake/run-test.sh with a fresh temporary HOME and
# XDG folders. Tests run on Qt's offscreen platform; XVFB ones under `xvfb-run -a` instead.
# LIB_SOURCES are sources of a library the test links, compiled into the test so that the test's
# own checker (pelorin_asan_test, pelorin_tsan_test) covers them: their symbols take the place
# of the library's. A tree built with AddressSanitizer has the library instrumented already and
# would report each of their globals as defined twice, so there the library's copy serves.
# ASAN_OPTIONS, TSAN_OPTIONS and UBSAN_OPTIONS in ENV are added to the common ones below.
find_package(GTest REQUIRED)

set(PELORIN_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests/bin)
# Stand-in plug-ins for the tests go here, under the real plug-in names.
set(PELORIN_TEST_PLUGIN_DIR ${PELORIN_TEST_BIN_DIR}/plugins)

# One set of ThreadSanitizer options for every test, whatever the build: it means nothing to a
# program without the sanitizer. A found race makes the program exit non-zero at its end.
set(PELORIN_TSAN_OPTIONS
  "halt_on_error=0:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan-qt.supp")
# The same for AddressSanitizer: memory errors end the program with a report; leaks at exit
# are not looked for (Qt's platform plug-ins, D-Bus and the browser engine keep what they made
# at start until the process ends).
set(PELORIN_ASAN_OPTIONS "detect_leaks=0:detect_stack_use_after_return=1")
# Undefined behaviour ends the program with a report too, rather than a line in its output.
# Its suppressions are each keyed to Qt or libstdc++ (see the file).
set(PELORIN_UBSAN_OPTIONS
  "halt_on_error=1:print_stacktrace=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/ubsan-qt.supp")
# What makes the ordering Qt's locks, event queue and threads give visible to the sanitizer
# (see the file); linked into the test programs that run under it.
add_library(PelorinTsanQtLocks OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizers/TsanQtLocks.cpp)
target_link_libraries(PelorinTsanQtLocks PUBLIC Qt5::Core Qt5::CorePrivate ${CMAKE_DL_LIBS})
set_target_properties(PelorinTsanQtLocks PROPERTIES AUTOMOC OFF)

# pelorin_moc_only_if_needed(<target> <sources> …)
# Most test and benchmark programs declare no QObject of their own, yet automatic moc would
# scan them and compile one more unit on every clean build, ccache or not. It stays on for a
# program whose sources (or the headers beside them of the same name, which it would scan)
# name a moc macro or include a .moc file, or that has a source not there to read. The
# sources read are configure dependencies: adding a QObject to one makes CMake look again.
function(pelorin_moc_only_if_needed target)
  set(read "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE)
    if(NOT EXISTS "${path}")
      return()
    endif()
    get_filename_component(dir "${path}" DIRECTORY)
    get_filename_component(base "${path}" NAME_WE)
    set(candidates "${path}")
    foreach(header "${dir}/${base}.h" "${dir}/${base}_p.h")
      if(EXISTS "${header}")
        list(APPEND candidates "${header}")
      endif()
    endforeach()
    foreach(file IN LISTS candidates)
      file(STRINGS "${file}" uses REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include[ \t]*[\"<][^\">]*moc")
      if(uses)
        return()
      endif()
      list(APPEND read "${file}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${read})
endfunction()

function(pelorin_add_test name)
  cmake_parse_arguments(T "XVFB;LAZY_MODULES" "LABEL;TIMEOUT;XVFB_SERVER" "SOURCES;LIB_SOURCES;LIBS;ENV"
    ${ARGN})
  if(NOT T_LABEL MATCHES "^s(0[1-9]|1[0-9]|2[01])$")
    message(FATAL_ERROR "pelorin_add_test(${name}): LABEL must be s01 … s21")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # A sanitizer build runs each program several times slower.
  if(PELORIN_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  if(NOT PELORIN_SANITIZE_ADDRESS)
    list(APPEND T_SOURCES ${T_LIB_SOURCES})
  endif()
  add_executable(${name} ${T_SOURCES})
  pelorin_moc_only_if_needed(${name} ${T_SOURCES})
  if(PELORIN_SANITIZE_THREAD)
    target_link_libraries(${name} PRIVATE PelorinTsanQtLocks)
  endif()
  # Tests of the program's code have the browser and streaming speech modules in at start, as
  # the program has them once a page or such an engine is made; LAZY_MODULES leaves them to be
  # loaded as the program loads them.
  set(core_test FALSE)
  if("TavrelCore" IN_LIST T_LIBS OR "PelorinHttpTestSupport" IN_LIST T_LIBS)
    set(core_test TRUE)
  endif()
  if("TavrelCore" IN_LIST T_LIBS AND NOT T_LAZY_MODULES)
    list(APPEND T_LIBS TavrelBrowser TavrelStreaming)
  endif()
  if(core_test)
    target_link_libraries(${name} PRIVATE PelorinAppTestMain ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE PelorinTestMain ${T_LIBS})
  endif()
  if(core_test)
    add_dependencies(${name} TavrelBrowser TavrelStreaming)
  endif()
  # The program's code finds its shared pages in the build's program folder.
  if("TavrelCore" IN_LIST T_LIBS AND TARGET pelorin_pages)
    add_dependencies(${name} pelorin_pages)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PELORIN_TEST_BIN_DIR})
  set(runner ${CMAKE_SOURCE_DIR}/cmake/run-test.sh)
  if(T_XVFB_SERVER)
    add_test(NAME ${name} COMMAND ${runner} --xvfb-server "${T_XVFB_SERVER}" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
  elseif(T_XVFB)
    add_test(NAME ${name} COMMAND ${runner} --xvfb $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
  else()
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
  endif()
  # Later options win, so a test's own value changes what it names and keeps the rest.
  set(options_ASAN ${PELORIN_ASAN_OPTIONS})
  set(options_TSAN ${PELORIN_TSAN_OPTIONS})
  set(options_UBSAN ${PELORIN_UBSAN_OPTIONS})
  set(env "")
  foreach(entry IN LISTS T_ENV)
    if(entry MATCHES "^(ASAN|TSAN|UBSAN)_OPTIONS=(.*)$")
      string(APPEND options_${CMAKE_MATCH_1} ":${CMAKE_MATCH_2}")
    else()
      list(APPEND env "${entry}")
    endif()
  endforeach()
  set_tests_properties(${name} PROPERTIES
    LABELS ${T_LABEL}
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "PELORIN_SOURCE_DIR=${CMAKE_SOURCE_DIR};PELORIN_BINARY_DIR=${CMAKE_BINARY_DIR};TSAN_OPTIONS=${options_TSAN};ASAN_OPTIONS=${options_ASAN};UBSAN_OPTIONS=${options_UBSAN};${env}")
endfunction()

# pelorin_tsan_test(<test target>)
# A test whose own sources (with its LIB_SOURCES) are compiled with ThreadSanitizer, so a race
# in them fails the test. A tree built with another sanitizer cannot take this one beside it:
# there the test runs under the tree's.
function(pelorin_tsan_test name)
  if(PELORIN_SANITIZE AND NOT PELORIN_SANITIZE_THREAD)
    return()
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=thread)
  if(NOT PELORIN_SANITIZE_THREAD)
    target_link_libraries(${name} PRIVATE PelorinTsanQtLocks)
  endif()
endfunction()

# pelorin_asan_test(<test target>)
# The same with AddressSanitizer, so a read of freed memory in the test's sources fails it. A
# tree built with AddressSanitizer has it everywhere already; one built with ThreadSanitizer
# cannot take it beside that.
function(pelorin_asan_test name)
  if(PELORIN_SANITIZE)
    return()
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=address)
endfunction()

# pelorin_add_test_plugin(<target> <file name> SOURCES … [LIBS …])
# A stand-in plug-in built into the test programs' plugins folder as lib<file name>.so.
function(pelorin_add_test_plugin target file_name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  # The absolute library folder lets a test copy the plug-in into a program folder of its own.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${PELORIN_TEST_PLUGIN_DIR}
    BUILD_RPATH "${PELORIN_BIN_DIR}")
endfunction()
