#!/usr/bin/env bash
# Measures Wixen over both of its transports beside a bare pseudo-terminal
# reader and other terminals, and prints one table: output throughput,
# latency while output floods in, memory, start-up and exit.
#
#   bench/run.sh          the full run: builds the release configuration in
#                         build/bench-release, installs the other terminals
#                         when missing, runs each workload 3 times (the long
#                         ones fewer times, start-up and exit 5 times)
#   bench/run.sh --smoke  a short run on tiny workloads without the other
#                         terminals: shows only that the harness still works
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
    runs=${WIXEN_BENCH_RUNS:-3}
    # The throughput workloads: 20 MiB of 76-character lines, 200 MB
    # written in 64 KiB blocks as cat writes a file, and a real program's
    # lines (find writes a line at a time to a terminal).
    workloads=(seq:200000 seq:2000000 text:20971520 text:200000000 find:/usr)
    # A full-screen program redrawing with cursor addressing: 20 MiB.
    screen=screen:20971520
    # Sustained output for a minute, and 4 GiB of lines of mixed lengths.
    sustained=yes:60
    sustained_runs=${WIXEN_BENCH_SUSTAINED_RUNS:-$runs}
    scale=mixed:4294967296
    scale_runs=${WIXEN_BENCH_SCALE_RUNS:-1}
    # Scrolling and resizing with 1 GiB stored.
    scroll=mixed:1073741824
    # Ctrl+C with all of it selected: 1 GiB (past the clipboard's limit:
    # saved to a file instead) and 200 MiB (to the clipboard).
    copies=(mixed:1073741824 mixed:209715200)
    # xclip reading 1 GiB, all of it selected, as the primary selection.
    primary=mixed:1073741824
    # File > Exit and the close box with 4 GiB stored.
    exit_stored=4294967296
    short_runs=5
    # A single line of 100 MiB; Save Output As of 1 GiB.
    long_line=104857600
    save_bytes=1073741824
    # Keys echoed, quiet and while yes floods: one run of 200 each, so that
    # its p99 is a percentile and not the slowest of a few dozen.
    echo_samples=200
    peers=(xterm konsole xfce4-terminal)
    "$top/scripts/install-deps.sh" --bench
else
    runs=1
    workloads=(seq:100000 text:2000000 find:/usr/share/doc)
    screen=screen:2000000
    sustained=yes:2
    sustained_runs=1
    scale=mixed:20000000
    scale_runs=1
    scroll=mixed:20000000
    copies=(mixed:20000000)
    primary=mixed:20000000
    exit_stored=20000000
    short_runs=1
    long_line=8388608
    save_bytes=16777216
    echo_samples=3
    peers=()
    "$top/scripts/install-deps.sh"
fi

build="$top/build/bench-release"
echo "=== building the release configuration in $build ===" >&2
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWIXEN_BUILD_BENCH=ON -DWIXEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target wixen_bench wixen wixen_output_bench >/dev/null
bench="$build/bench/wixen_bench"
output_bench="$build/bench/wixen_output_bench"
wixen="$build/src/shell/wixen"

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

present=()
for peer in "${peers[@]}"; do
    if command -v "$peer" >/dev/null; then
        present+=("$peer")
    else
        echo "bench/run.sh: $peer is not installed; its column stays empty" >&2
    fi
done

results="$build/bench-results.txt"
: >"$results"
failures=0
# Runs one measurement and keeps its RESULT line; a run that ends without
# one (it failed, crashed or was stopped) is kept as a failed run of its
# tool and workload, so that the table shows it.
measure() {
    echo "--- $*" >&2
    local command=$1 tool=wixen workload="" transport="" status=0
    shift
    local -A option=()
    local -a rest=("$@")
    while [ $# -ge 2 ]; do
        option[${1#--}]=$2
        shift 2
    done
    workload=${option[workload]:-}
    transport=${option[transport]:-}
    case "$command" in
        peer) tool=${option[terminal]} ;;
        peer-startup) tool=${option[terminal]}; workload=startup ;;
        pty-reader) tool=pty-${option[read-bytes]:-65536} ;;
        wixen-startup) workload=startup ;;
        wixen-exit) workload=exit:${option[how]}${option[stored]:+:stored:${option[stored]}} ;;
        wixen-echo) workload=echo:${option[while]} ;;
        wixen-grid-echo) workload=grid-echo:${option[while]}; transport=terminal ;;
        wixen-scroll) workload=scroll:${option[workload]} ;;
        wixen-copy) workload=copy:${option[workload]} ;;
        wixen-primary) workload=primary:${option[workload]} ;;
    esac
    "$bench" "$command" "${rest[@]}" >"$scratch/result" || status=$?
    cat "$scratch/result" >>"$results"
    if [ "$status" -ne 0 ]; then
        echo "bench/run.sh: failed (status $status): wixen_bench $command ${rest[*]}" >&2
        failures=$((failures + 1))
        if ! grep -q '^RESULT ' "$scratch/result"; then
            echo "RESULT tool=$tool workload=$workload${transport:+ transport=$transport} failed=yes" >>"$results"
        fi
    fi
}

transports=(pipes terminal)
for run in $(seq "$runs"); do
    for workload in "${workloads[@]}"; do
        for transport in "${transports[@]}"; do
            measure wixen --workload "$workload" --transport "$transport"
        done
        measure pty-reader --workload "$workload" --read-bytes 65536
        measure pty-reader --workload "$workload" --read-bytes 255
        for peer in "${present[@]}"; do
            measure peer --terminal "$peer" --workload "$workload"
        done
    done
done
for run in $(seq "$runs"); do
    # Only a terminal has an alternate screen.
    measure wixen --workload "$screen" --transport terminal
    measure pty-reader --workload "$screen" --read-bytes 65536
    for peer in "${present[@]}"; do
        measure peer --terminal "$peer" --workload "$screen"
    done
done
for run in $(seq "$sustained_runs"); do
    for transport in "${transports[@]}"; do
        measure wixen --workload "$sustained" --transport "$transport"
    done
done
# What a terminal lets through under sustained output, and the other
# terminals' memory then, once each.
measure pty-reader --workload "$sustained" --read-bytes 65536
for peer in "${present[@]}"; do
    measure peer --terminal "$peer" --workload "$sustained"
done
for run in $(seq "$scale_runs"); do
    for transport in "${transports[@]}"; do
        measure wixen --workload "$scale" --transport "$transport" --timeout 1200
    done
done
# At their rates on the throughput workloads the other terminals would take
# minutes each on the scale workload: only on request.
if [ "${WIXEN_BENCH_PEER_SCALE:-no}" = yes ]; then
    for peer in "${present[@]}"; do
        measure peer --terminal "$peer" --workload "$scale" --timeout 1800
    done
fi
measure wixen-scroll --workload "$scroll" --timeout 1200
for copy in "${copies[@]}"; do
    measure wixen-copy --workload "$copy" --timeout 1200
done
measure wixen-primary --workload "$primary" --timeout 1200
# The exit with gigabytes stored, once over each transport: the store's
# spill file is freed off the exit's path.
for transport in "${transports[@]}"; do
    measure wixen-exit --program "$wixen" --how menu --transport "$transport" --stored "$exit_stored"
    measure wixen-exit --program "$wixen" --how close --transport "$transport" --stored "$exit_stored"
done
for transport in "${transports[@]}"; do
    measure wixen-echo --while quiet --transport "$transport" --samples "$echo_samples"
    measure wixen-echo --while flood --transport "$transport" --samples "$echo_samples"
done
measure wixen-grid-echo --while quiet --samples "$echo_samples"
measure wixen-grid-echo --while flood --samples "$echo_samples"
for run in $(seq "$short_runs"); do
    measure wixen-startup
    for peer in "${present[@]}"; do
        measure peer-startup --terminal "$peer"
    done
    for transport in "${transports[@]}"; do
        measure wixen-exit --program "$wixen" --how menu --transport "$transport"
        measure wixen-exit --program "$wixen" --how close --transport "$transport"
    done
done

echo >&2
if [ "$mode" = full ]; then
    echo "Wixen $(git -C "$top" describe --always --dirty 2>/dev/null || echo '?'), $(nproc) cores," \
        "median of $runs runs ($sustained: $sustained_runs, $scale: $scale_runs, start-up and exit:" \
        "$short_runs), worst run for the maxima"
    "$bench" table "$results" --bars yes
else
    "$bench" table "$results"
fi
# The pane's text without the program: each figure a process of its own, so
# that its peak memory is its own.
echo
echo "The pane's text (wixen_output_bench):"
for figure in "decode" "redraw" "long-line --bytes $long_line" "long-line-shown --bytes $long_line" \
    "long-line-resize --bytes $long_line" "long-line-resize --bytes $long_line --wide" "save --bytes $save_bytes"; do
    # shellcheck disable=SC2086
    if ! "$output_bench" $figure 2>/dev/null; then
        echo "bench/run.sh: failed: wixen_output_bench $figure" >&2
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then
    echo "bench/run.sh: $failures measurement(s) failed" >&2
    exit 1
fi
