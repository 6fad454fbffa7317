#!/usr/bin/env bash
# Screenshots of the main window (no-device and error page), the settings, status and
# tab-settings pages and the file search window in Chinese and English, each from a first start
# on a fresh data root under the language's locale, for a reviewer to look at.
#   bench/page_screenshots/take-screenshots.sh <build folder> [output folder]
# Runs in a network namespace with only loopback up where one can be made, so the start-up's
# backend requests go nowhere.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
out=$(mkdir -p "${2:-$build/screenshots}" && cd "${2:-$build/screenshots}" && pwd)
program=$build/bench/bench_page_screenshots

if [ -z "${PELORIN_SCREENSHOT_NETNS:-}" ] && unshare --net true 2>/dev/null; then
  exec unshare --net env PELORIN_SCREENSHOT_NETNS=1 "$0" "$build" "$out"
fi
[ -n "${PELORIN_SCREENSHOT_NETNS:-}" ] && ip link set lo up

for lang in ${PELORIN_SCREENSHOT_LANGS:-zh_CN en_US}; do
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" LANG="$lang.UTF-8" \
    QT_XCB_GL_INTEGRATION=none QTWEBENGINE_DISABLE_SANDBOX=1 PELORIN_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$program" || echo "screenshots in $lang failed" >&2
  rm -rf "$home"
done
ls -l "$out"
