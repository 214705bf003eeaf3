#!/usr/bin/env bash
# CPU use of the live route: pink noise plays into "Virtual Cable" while `quorvane-cli run` routes
# it to "Headphones" for S seconds (default 60), polling "status" with the spectrum every 105 ms as
# the app does. Prints the process's user + system time as a share of one core. Needs the release
# build; starts the private sound server when none runs.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
cli=build/release/cli/quorvane-cli
[ -x "$cli" ] || { echo "build the release preset first: cmake --build --preset release" >&2; exit 1; }
pactl info >/dev/null 2>&1 || eval "$(scripts/start-sound-server)"
work=$(mktemp -d)
trap 'kill "${player:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

sox -n -r 48000 -c 2 -b 16 "$work/noise.wav" synth "$((seconds + 10))" pinknoise vol 0.3
paplay --device=virtual_cable "$work/noise.wav" &
player=$!

TIMEFORMAT='%R %U %S'
times=$( { time "$cli" run --input sink:virtual_cable --output sink:headphones \
    --seconds "$seconds" >/dev/null; } 2>&1 )
read -r real user system <<<"$times"
python3 -c "import sys; r,u,s=map(float,sys.argv[1:]); print(f'route for {r:.1f} s: user {u:.2f} s, system {s:.2f} s, {100*(u+s)/r:.2f} % of one core')" \
    "$real" "$user" "$system"
