#!/usr/bin/env bash
# Starts Tavrel. Without a display it runs under a private X server (xvfb-run), where its page
# views can draw; without xvfb-run, on Qt's offscreen platform, whose page views stay blank.
set -euo pipefail
bin=${1:?path to Tavrel}
shift || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null; then
    echo "run-tavrel: no display, starting under xvfb-run"
    # The browser draws without a GL context there; as root its sandbox cannot start.
    export QT_XCB_GL_INTEGRATION=none
    [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bin" "$@"
  fi
  echo "run-tavrel: no display, starting on Qt's offscreen platform"
  export QT_QPA_PLATFORM=offscreen
fi
exec "$bin" "$@"
