#!/usr/bin/env bash
# Builds gvx and opens the slice viewer gvxview on a volume:
#   ./run-viewer.sh             a 128^3 sample phantom written by tools/gvxmksample
#   ./run-viewer.sh FILE.gvx    that file ("-" reads standard input)
# Without a display the viewer runs on a private Xvfb for a few seconds; a
# screenshot of its window is saved and its path printed.
#
# GVX_RUN_BUILD=DIR uses the gvxview and gvxmksample already built in the
# build tree DIR as they are: nothing is installed, configured or built (the
# tests run the script this way on their own build).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${GVX_RUN_BUILD:-$here/build-run}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ -z "${GVX_RUN_BUILD:-}" ]; then
  packages=(cmake ninja-build g++ zlib1g-dev libdeflate-dev libwxgtk3.2-dev)
  if [ -z "${DISPLAY:-}" ]; then
    packages+=(xvfb imagemagick)
  fi
  missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get update
    as_root apt-get install -y "${missing[@]}"
  fi

  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGVX_BUILD_TESTS=OFF -DGVX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel 4 --target gvxview gvxmksample
fi

volume="${1:-}"
if [ -z "$volume" ]; then
  volume="$build/sample-phantom.gvx"
  "$build/tools/gvxmksample" "$volume"
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/viewer/gvxview" "$volume"
fi

# No display: a private X server on the first free display number.
work="$(mktemp -d)"
viewer=""
xvfb=""
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

if [ "$volume" = "-" ]; then
  # A background job of a non-interactive shell reads /dev/null unless told
  # otherwise: hand it the script's own standard input.
  "$build/viewer/gvxview" - <&0 &
else
  "$build/viewer/gvxview" "$volume" </dev/null &
fi
viewer=$!

shot="$build/gvxview-screenshot.png"
rm -f "$shot"
# Give the viewer time to show its window and paint the slices: import asks
# for a mouse click when the window is not there yet, so it comes after.
sleep 3
for _ in $(seq 10); do
  if timeout 5 import -window "gvx Viewer" "$shot" 2>/dev/null; then
    break
  fi
  sleep 1
done
if [ -s "$shot" ]; then
  echo "No display: gvxview ran on Xvfb ($DISPLAY); its window is saved in $shot"
else
  echo "No display: gvxview ran on Xvfb ($DISPLAY), but no window could be captured" >&2
  exit 1
fi
