#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, then the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer. The window tests get an Xvfb server of their
# own, whatever display the caller has; the run does not depend on the caller's locale either.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY
bash scripts/setup.sh
JOBS=$(nproc)
if command -v Xvfb >/dev/null; then
  # A display of its own, on a number the server finds free, so that the caller's desktop, other
  # X servers or a second test run on this machine never receive the keys the window tests type.
  dfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$dfile")"
fi
export SDL_AUDIODRIVER=dummy
# The tests' scratch files in a folder of this run's own.
TEST_TMPDIR=$(mktemp -d)
# The private print scheduler's backend runs as the user lp and writes each job into a folder of
# the test's under here: lp may pass through, not list.
chmod 0711 "$TEST_TMPDIR"
export TEST_TMPDIR
trap 'kill ${XVFB_PID:-} 2>/dev/null || true; rm -f "${dfile:-}"; rm -rf "$TEST_TMPDIR"' EXIT
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 300)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRIVEX_SANITIZE=ON -DTRIVEX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$JOBS" --timeout 600)
