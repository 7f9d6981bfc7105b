#!/usr/bin/env bash
# make run: the demonstration container (made on the first run) opened in the viewer; without a
# display the viewer's main window renders offscreen and its screens are saved instead.
# Usage: run-demo.sh BUILD_DIR [--key-change]
# --key-change: the demonstration container whose certificates end within two weeks, on which the
# viewer offers a planned key change after the open (the screens stay those of the standard one).
set -euo pipefail
build=${1:-build}
shift || true
out=$("$build/bin/keyshell-demo" "$@")
echo "$out"
container=$(sed -n 's/^Demo container: //p' <<<"$out")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/keyshell" "$container"
fi
state=${XDG_STATE_HOME:-$HOME/.local/state}
"$build/bin/keyshell-demo" --screens "$state/kvo/screens" 2>/dev/null | grep -v -e '^Demo container: ' -e '^Password: '
