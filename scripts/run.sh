#!/usr/bin/env bash
# Installs what is missing, builds, and opens a model in the viewer: the given path, else
# samples/sample.3mf (else the first model in samples/). Without a display the viewer runs under
# Xvfb with its own session bus; the script then waits until the window shows the model, saves a
# screenshot, prints its path and ends the viewer.
# VORN_BUILD_DIR picks the build folder (default build); VORN_NO_BUILD=1 runs what is built.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VORN_BUILD_DIR:-build}
if [ "${VORN_NO_BUILD:-0}" != 1 ]; then
  scripts/deps.sh
  VORN_BUILD_DIR=$build_dir scripts/build.sh
fi
viewer=$build_dir/src/platform/gtk/vorn-3d-viewer

model=${1:-samples/sample.3mf}
if [ $# -eq 0 ] && [ ! -f "$model" ]; then
  # The first sample of a format of the format table.
  model=$(python3 -c 'import json, pathlib
suffixes = {"." + f["extension"] for f in json.load(open("formats.json"))["formats"]}
print(min((str(p) for p in pathlib.Path("samples").iterdir()
           if p.is_file() and p.suffix.lower() in suffixes), default=""))')
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$viewer" "$model"
fi

# No display: a private X server, ended with everything else when the script ends.
settle_seconds=${VORN_RUN_SETTLE:-2}
screenshot=$PWD/test-artifacts/run-$(date +%Y%m%d-%H%M%S).png
mkdir -p test-artifacts
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null; }
xvfb_pid=$XVFB_PID
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
read -r -t 30 display_number <&"${XVFB[0]}"
export DISPLAY=":$display_number"

# The viewer, its window and the screenshot, inside a session bus of their own.
dbus-run-session -- bash -c '
  set -euo pipefail
  viewer=$1 model=$2 screenshot=$3 settle=$4
  "$viewer" "$model" &
  viewer_pid=$!
  trap "kill $viewer_pid 2>/dev/null || true; wait $viewer_pid 2>/dev/null || true" EXIT
  for _ in $(seq 1 600); do
    xdotool search --name "^VORN 3D Viewer\$" >/dev/null 2>&1 && break
    kill -0 "$viewer_pid" 2>/dev/null || { echo "the viewer ended early" >&2; exit 1; }
    sleep 0.1
  done
  window=$(xdotool search --name "^VORN 3D Viewer\$" | head -n 1)
  [ -n "$window" ] || { echo "no window appeared" >&2; exit 1; }
  # A release build cannot be asked whether the model is shown: wait until the window has some
  # detail and has stopped changing (at most a minute), then a few seconds more.
  previous=""
  for _ in $(seq 1 60); do
    sleep 1
    current=$(import -window "$window" ppm:- 2>/dev/null | md5sum)
    colours=$(import -window "$window" ppm:- 2>/dev/null | identify -format "%k" - 2>/dev/null || echo 0)
    [ "$current" = "$previous" ] && [ "$colours" -gt 200 ] && break
    previous=$current
  done
  sleep "$settle"
  import -window root "$screenshot"
' run-viewer "$viewer" "$model" "$screenshot" "$settle_seconds"
echo "$screenshot"
