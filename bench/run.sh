#!/usr/bin/env bash
# Measures Wixen beside xterm and prints one table: output throughput,
# latency while output floods in, memory, start-up.
#
#   bench/run.sh          the full run: builds the release configuration in
#                         build/bench-release, installs xterm when missing,
#                         runs every workload 3 times (start-up 5 times)
#   bench/run.sh --smoke  a short run on small workloads without xterm: shows
#                         only that the harness still works
#
# Every run has an Xvfb server of its own on a free display. The raw figures
# of each run stay in build/bench-release/bench-results.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

mode=full
case "${1:-}" in
    "") ;;
    --smoke) mode=smoke ;;
    *) echo "usage: bench/run.sh [--smoke]" >&2; exit 2 ;;
esac

if [ "$mode" = full ]; then
    workloads=(seq:200000 seq:2000000 text:20971520)  # 20 MiB of 76-character lines
    runs=${WIXEN_BENCH_RUNS:-3}
    startup_runs=5
    "$top/scripts/install-deps.sh" --bench
else
    workloads=(seq:100000 text:2000000)
    runs=1
    startup_runs=1
    "$top/scripts/install-deps.sh"
fi

build="$top/build/bench-release"
echo "=== building the release configuration in $build ===" >&2
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWIXEN_BUILD_BENCH=ON -DWIXEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target wixen_bench >/dev/null
bench="$build/bench/wixen_bench"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wixen-bench-run-XXXXXX")
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
done
if [ ! -s "$scratch/display" ]; then
    echo "bench/run.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"

with_xterm=no
if [ "$mode" = full ] && command -v xterm >/dev/null; then
    with_xterm=yes
elif [ "$mode" = full ]; then
    echo "bench/run.sh: xterm is not installed; its column stays empty" >&2
fi

results="$build/bench-results.txt"
: >"$results"
failures=0
measure() {
    echo "--- $*" >&2
    if ! "$bench" "$@" >>"$results"; then
        echo "bench/run.sh: failed: wixen_bench $*" >&2
        failures=$((failures + 1))
    fi
}

for run in $(seq "$runs"); do
    for workload in "${workloads[@]}"; do
        measure wixen --workload "$workload"
        [ "$with_xterm" = yes ] && measure xterm --workload "$workload"
    done
done
for run in $(seq "$startup_runs"); do
    measure wixen-startup
    [ "$with_xterm" = yes ] && measure xterm-startup
done

echo >&2
if [ "$mode" = full ]; then
    echo "Wixen $(git -C "$top" describe --always --dirty 2>/dev/null || echo '?'), $(nproc) cores," \
        "median of $runs runs (start-up: $startup_runs), worst run for the maxima"
    "$bench" table "$results" --bar seq:2000000
else
    "$bench" table "$results"
fi
if [ "$failures" -ne 0 ]; then
    echo "bench/run.sh: $failures measurement(s) failed" >&2
    exit 1
fi
