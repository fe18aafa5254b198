#!/usr/bin/env bash
# Builds Wixen and runs every test: the plain build (unit, widget and
# end-to-end tests under Xvfb), the whole suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer, the engine's tests under ThreadSanitizer,
# and a smoke run of the benchmarks.
#
# WIXEN_WERROR=ON makes every compiler warning an error; CI (CI=true) turns
# it on, a developer's run leaves it off unless asked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc)
if [ "${CI:-}" = true ]; then
    werror=${WIXEN_WERROR:-ON}
else
    werror=${WIXEN_WERROR:-OFF}
fi

configure_build() {
    local name=$1; shift
    echo "=== $name build ==="
    cmake -S "$top" -B "$top/build/$name" -G Ninja -DWIXEN_WERROR="$werror" "$@" >/dev/null
    cmake --build "$top/build/$name" -j "$jobs"
}

run_tests() {
    local name=$1; shift
    echo "=== $name tests $* ==="
    ctest --test-dir "$top/build/$name" --output-on-failure -j "$jobs" "$@"
}

# The end-to-end tests need an X server: one Xvfb for the whole run. It
# picks a free display number itself and writes it once it takes clients.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    if ! read -r -t 60 display_number <&"$display_fd"; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=:$display_number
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
# ThreadSanitizer's runtime makes a file in $TMPDIR as each program starts
# and removes it a moment later; a child ended in that moment (the session
# tests start and end hundreds) leaves it behind, so the run gets a folder
# of its own.
tsan_tmp=$(mktemp -d)
tsan_status=0
TMPDIR=$tsan_tmp TSAN_OPTIONS=halt_on_error=1 run_tests tsan || tsan_status=$?
rm -rf "$tsan_tmp"
[ "$tsan_status" -eq 0 ] || exit "$tsan_status"
if [ -x "$top/bench/run.sh" ]; then
    echo "=== benchmark smoke run ==="
    "$top/bench/run.sh" --smoke
fi
