#!/usr/bin/env bash
# Builds Wixen and runs every test: the plain build (unit, widget and
# end-to-end tests under Xvfb), the whole suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer, the engine's tests under ThreadSanitizer,
# and a smoke run of the benchmarks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc)

configure_build() {
    local name=$1; shift
    echo "=== $name build ==="
    cmake -S "$top" -B "$top/build/$name" -G Ninja "$@" >/dev/null
    cmake --build "$top/build/$name" -j "$jobs"
}

run_tests() {
    local name=$1; shift
    echo "=== $name tests $* ==="
    ctest --test-dir "$top/build/$name" --output-on-failure -j "$jobs" "$@"
}

# The end-to-end tests need an X server: one Xvfb for the whole run.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

configure_build plain -DCMAKE_BUILD_TYPE=Debug
run_tests plain

configure_build asan -DCMAKE_BUILD_TYPE=Debug -DWIXEN_SANITIZE=address,undefined
export UBSAN_OPTIONS=print_stacktrace=1
# The engine is also checked for leaks; the widget tests are not, since Qt and
# fontconfig keep caches alive until exit that LeakSanitizer would report.
ASAN_OPTIONS=detect_leaks=1 run_tests asan -L '^(platform|session)$'
ASAN_OPTIONS=detect_leaks=0 run_tests asan -LE '^(platform|session)$'

configure_build tsan -DCMAKE_BUILD_TYPE=Debug -DWIXEN_SANITIZE=thread -DWIXEN_ENGINE_ONLY=ON
TSAN_OPTIONS=halt_on_error=1 run_tests tsan
if [ -x "$top/bench/run.sh" ]; then
    echo "=== benchmark smoke run ==="
    "$top/bench/run.sh" --smoke
fi
