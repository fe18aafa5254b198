#!/usr/bin/env bash
# Builds Wixen and runs every test: the plain build (unit, widget and
# end-to-end tests under Xvfb), the whole suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer, the engine's tests under ThreadSanitizer,
# and a smoke run of the benchmarks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc)

configure_build_test() {
    local name=$1; shift
    local dir="$top/build/$name"
    echo "=== $name build ==="
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "=== $name tests ==="
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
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

configure_build_test plain -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    configure_build_test asan -DCMAKE_BUILD_TYPE=Debug -DWIXEN_SANITIZE=address,undefined
TSAN_OPTIONS=halt_on_error=1 \
    configure_build_test tsan -DCMAKE_BUILD_TYPE=Debug -DWIXEN_SANITIZE=thread -DWIXEN_ENGINE_ONLY=ON
if [ -x "$top/bench/run.sh" ]; then
    echo "=== benchmark smoke run ==="
    "$top/bench/run.sh" --smoke
fi
