#!/usr/bin/env bash
# Starts Tavrel. Without a display it runs on Qt's offscreen platform.
set -euo pipefail
bin=${1:?path to Tavrel}
shift || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-tavrel: no display, starting on Qt's offscreen platform"
  export QT_QPA_PLATFORM=offscreen
fi
exec "$bin" "$@"
