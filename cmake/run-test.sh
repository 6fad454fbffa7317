#!/usr/bin/env bash
# Runs one test program with a private, empty HOME and XDG folders that are removed afterwards.
# With --xvfb it runs under a private X server instead of Qt's offscreen platform.
set -u
# Each test program in a network namespace of its own with only loopback up, where unshare
# allows it (root, or the user namespace scripts/run-tests.sh runs ctest in): a port a test
# picks or fixes cannot be taken by another test program running beside it, and nothing
# reaches beyond this machine. Elsewhere the program runs in the caller's network.
if [ -z "${PELORIN_TEST_OWN_NETNS:-}" ] && unshare --net true 2>/dev/null; then
  exec unshare --net env PELORIN_TEST_OWN_NETNS=1 "$0" "$@"
fi
if [ -n "${PELORIN_TEST_OWN_NETNS:-}" ] && ! ip link set lo up; then
  echo "run-test: loopback could not be brought up in the test's network namespace" >&2
  exit 1
fi
xvfb=0
xvfb_server="-screen 0 1280x1024x24"
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
# --xvfb-server "<Xvfb arguments>": other screen sizes, DPI or more screens.
if [ "${1:-}" = "--xvfb-server" ]; then xvfb=1; xvfb_server="$2"; shift 2; fi

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/runtime" \
         "$sandbox/tmp"
chmod 700 "$sandbox/runtime"
# A temporary folder of its own too: local sockets named by the program (the update service's
# among them) live there, and a test program running beside it must not reach them.
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data" \
       XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime" TMPDIR="$sandbox/tmp"
export PELORIN_TEST_SANDBOX="$sandbox"

if [ $xvfb -eq 1 ]; then
  unset QT_QPA_PLATFORM
  export QT_XCB_GL_INTEGRATION=none QTWEBENGINE_DISABLE_SANDBOX=1
  xvfb-run -a -s "$xvfb_server" "$@"
else
  export QT_QPA_PLATFORM=offscreen
  unset DISPLAY WAYLAND_DISPLAY
  "$@"
fi
