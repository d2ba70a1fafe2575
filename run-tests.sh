#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config zlib1g-dev libdeflate-dev libgtest-dev \
  clang libclang-rt-14-dev libwxgtk3.2-dev xvfb xdotool x11-apps imagemagick xauth locales >/dev/null
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGVX_SANITIZE=ON -DGVX_BUILD_BENCH=OFF
cmake --build build-test
# Threads under ThreadSanitizer: a build of its own with only the libraries and
# the thread test. Any report fails the run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGVX_SANITIZE=thread \
  -DGVX_BUILD_VIEWER=OFF -DGVX_BUILD_BENCH=OFF
cmake --build build-tsan --target gvx_thread_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/gvx_thread_tests
# Every test of the main build last, so that its summary closes the output.
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
