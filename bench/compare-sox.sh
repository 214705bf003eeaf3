#!/usr/bin/env bash
# Whole-process comparison of `quorvane-cli process` with sox doing the same work: ten peaking
# bands (Q 1.4) at the band centres, the same preamp, no limiter, on one 60 s 48 kHz stereo file.
# Prints both medians and the ratio (sox time / our time). Needs the release build.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=build/release/cli/quorvane-cli
[ -x "$cli" ] || { echo "build the release preset first: cmake --build --preset release" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gains=(3 -2 -3 -2 1 2 4 4 1 2)
centres=(31 63 125 250 500 1000 2000 4000 8000 16000)
preamp=-3

sox -n -r 48000 -c 2 -b 16 "$work/in.wav" synth 60 pinknoise vol 0.5
printf '{"gains":[%s],"preamp":%s,"width":1.0,"bypass":false,"limiter":false}\n' \
    "$(IFS=,; echo "${gains[*]/%/.0}")" "$preamp.0" >"$work/settings.json"

effects=(gain "$preamp")
for i in "${!centres[@]}"; do effects+=(equalizer "${centres[$i]}" 1.4q "${gains[$i]}"); done

hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$work/times.json" \
    -n quorvane "$cli process --settings $work/settings.json $work/in.wav $work/ours.wav" \
    -n sox "sox $work/in.wav -b 32 -e floating-point $work/sox.wav ${effects[*]}" >&2

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours, sox = results["quorvane"], results["sox"]
print(f"quorvane-cli process median {ours*1000:.1f} ms, sox median {sox*1000:.1f} ms, "
      f"sox/quorvane {sox/ours:.2f}x")
PY
