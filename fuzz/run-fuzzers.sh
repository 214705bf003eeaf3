#!/usr/bin/env bash
# Builds the fuzz preset and runs libFuzzer targets one after the other, each for RUNS executions
# (default 10,000,000) from a copy of its seed corpus (fuzz/corpus/<name>/, never written to).
# Prints per target: executions, wall time, executions per second, crashes and the corpus at the
# end. Not part of CI. Exit status 1 when any target crashed.
#
#   [JOBS=N] fuzz/run-fuzzers.sh [RUNS] [TARGET...]
#
# JOBS (default 1) runs each target as N libFuzzer workers sharing one corpus, RUNS / N
# executions each; the executions printed are theirs together.
#
# TARGET is a name without "fuzz_" (json, settings_file, update_manifest, account_tokens,
# steam_listener, codec, wav_file, wave_format), or steam_listener_long (the listener with inputs
# past its size limits); default: the first five. The logs, the final
# corpora and any crashing input (crash-*, timeout-*, oom-*, leak-*) stay in
# build/fuzz/runs/<time>/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10000000
jobs=${JOBS:-1}
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(json settings_file update_manifest account_tokens steam_listener)
fi

# Options of single targets. The listener gets HTTP words and requests of up to 1 KiB: every
# byte of a connection goes through the event loop and the HTTP layer, which slows to a few
# hundred executions a second near its 64 KiB limit per connection (the limits on size have unit
# tests of their own; `steam_listener_long` runs the same target with inputs past them).
target_options() {
    case $1 in
        steam_listener) echo "-dict=$root/fuzz/steam_listener.dict -max_len=1024" ;;
        steam_listener_long) echo "-dict=$root/fuzz/steam_listener.dict -max_len=66000" ;;
    esac
}

# The executable and seed corpus of a target name.
target_program() { echo "fuzz_${1%_long}"; }

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake --preset fuzz "${launcher[@]}" >/dev/null
programs=()
for target in "${targets[@]}"; do programs+=("$(target_program "$target")"); done
cmake --build --preset fuzz -j 2 --target "${programs[@]}"

out="$root/build/fuzz/runs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
summary="$out/summary.txt"
printf '%-20s %12s %10s %8s %8s %16s\n' target executions seconds exec/s crashes corpus |
    tee "$summary"

failed=0
for target in "${targets[@]}"; do
    work="$out/$target"
    mkdir -p "$work/corpus"
    program=$(target_program "$target")
    if [[ -d fuzz/corpus/${program#fuzz_} ]]; then
        cp fuzz/corpus/"${program#fuzz_}"/* "$work/corpus/"
    fi
    read -r -a options <<<"$(target_options "$target")"
    start=$(date +%s.%N)
    status=0
    # The listener allocates on every event-loop turn: recording each allocation's stack would
    # be a fifth of its time (a crash found is run again with the stacks).
    asan_options=${ASAN_OPTIONS:-}
    if [[ $program == fuzz_steam_listener ]]; then asan_options=malloc_context_size=0; fi
    if [[ $jobs -gt 1 ]]; then options+=(-jobs="$jobs" -workers="$jobs"); fi
    # Workers write their logs (fuzz-<n>.log) into the working folder.
    (cd "$work" && ASAN_OPTIONS=$asan_options "$root/build/fuzz/fuzz/$program" \
        -runs=$((runs / jobs)) -print_final_stats=1 -timeout=30 -artifact_prefix="$work/" \
        "${options[@]}" "$work/corpus" >"$work/log.txt" 2>&1) || status=$?
    end=$(date +%s.%N)

    executions=0
    logs=("$work"/log.txt)
    if [[ $jobs -gt 1 ]]; then logs=("$work"/fuzz-*.log); fi
    for log in "${logs[@]}"; do
        [[ -f $log ]] || continue
        done_here=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        executions=$((executions + ${done_here:-0}))
    done
    crashes=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
        -o -name 'leak-*' \) | wc -l)
    # A run that ended early without leaving an input (a fault in the harness itself) counts too.
    if [[ $status -ne 0 && $crashes -eq 0 ]]; then crashes=1; fi
    files=$(find "$work/corpus" -type f | wc -l)
    bytes=$(du -sb "$work/corpus" | cut -f1)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
    rate=$(awk -v n="$executions" -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", n / (e - s) }')
    printf '%-20s %12s %10s %8s %8s %16s\n' "$target" "$executions" "$seconds" "$rate" \
        "$crashes" "$files files/${bytes} B" | tee -a "$summary"
    if [[ $crashes -ne 0 ]]; then failed=1; fi
done
echo "logs and corpora: $out"
exit $failed
