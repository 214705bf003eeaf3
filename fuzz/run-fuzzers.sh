#!/usr/bin/env bash
# Builds the fuzz preset and runs libFuzzer targets one after the other, each for RUNS executions
# (default 10,000,000) from a copy of its seed corpus (fuzz/corpus/<name>/, never written to).
# Prints per target: executions, wall time, executions per second, crashes and the corpus at the
# end. Not part of CI. Exit status 1 when any target crashed.
#
#   fuzz/run-fuzzers.sh [RUNS] [TARGET...]
#
# TARGET is a name without "fuzz_" (json, settings_file, update_manifest, account_tokens,
# steam_listener, codec, wav_file, wave_format); default: the first five. The logs, the final
# corpora and any crashing input (crash-*, timeout-*, oom-*, leak-*) stay in
# build/fuzz/runs/<time>/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10000000
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(json settings_file update_manifest account_tokens steam_listener)
fi

# Options of single targets. The listener gets HTTP words and inputs long enough to pass its
# 64 KiB limit per connection.
target_options() {
    case $1 in
        steam_listener) echo "-dict=$root/fuzz/steam_listener.dict -max_len=66000" ;;
    esac
}

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build --preset fuzz -j 2 --target "${targets[@]/#/fuzz_}"

out="$root/build/fuzz/runs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
summary="$out/summary.txt"
printf '%-16s %12s %10s %8s %8s %16s\n' target executions seconds exec/s crashes corpus |
    tee "$summary"

failed=0
for target in "${targets[@]}"; do
    work="$out/$target"
    mkdir -p "$work/corpus"
    if [[ -d fuzz/corpus/$target ]]; then cp fuzz/corpus/"$target"/* "$work/corpus/"; fi
    read -r -a options <<<"$(target_options "$target")"
    start=$(date +%s.%N)
    status=0
    "$root/build/fuzz/fuzz/fuzz_$target" -runs="$runs" -print_final_stats=1 -timeout=30 \
        -artifact_prefix="$work/" "${options[@]}" "$work/corpus" >"$work/log.txt" 2>&1 ||
        status=$?
    end=$(date +%s.%N)

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
    executions=${executions:-0}
    crashes=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
        -o -name 'leak-*' \) | wc -l)
    # A run that ended early without leaving an input (a fault in the harness itself) counts too.
    if [[ $status -ne 0 && $crashes -eq 0 ]]; then crashes=1; fi
    files=$(find "$work/corpus" -type f | wc -l)
    bytes=$(du -sb "$work/corpus" | cut -f1)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
    rate=$(awk -v n="$executions" -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", n / (e - s) }')
    printf '%-16s %12s %10s %8s %8s %16s\n' "$target" "$executions" "$seconds" "$rate" \
        "$crashes" "$files files/${bytes} B" | tee -a "$summary"
    if [[ $crashes -ne 0 ]]; then failed=1; fi
done
echo "logs and corpora: $out"
exit $failed
