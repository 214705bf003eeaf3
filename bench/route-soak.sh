#!/usr/bin/env bash
# Long runs of the live route on the test sound server (bench/route_soak.cpp drives the host).
# Pink noise plays into "Virtual Cable" throughout; the route takes it to "Headphones".
#
# Soak (default): routes for MINUTES (default 60) while "Headphones" is unplugged every 10 s (its
# null sink's module unloaded) and plugged back a second later (loaded again with the same
# arguments), with settings pushed every 20 ms and status polled every 105 ms. Prints the minutes,
# the unplugs, the runs that ended with the unplug's error, the restarts, the slowest call of each
# method (what the desktop program's UI thread would have waited for) and the driver's resident
# memory at start and at the end (the most in the minute after its 30 s warm-up and in the last
# minute; see bench/route_soak.cpp). Fails when the driver crashed, when the unplugs
# and the endings with "Output disconnected or unavailable (0x88890004)" differ by more than the
# one unplug that may still be in flight, when any run ended otherwise, when a run that ended was
# not started again, or when the resident memory grew by more than 1 MiB.
#
# Cycles (--cycles [N]): N (default 1000) times settings, start, settings pushes and status polls,
# stop, with the tsan tree's driver under ThreadSanitizer (suppressions of cmake/tsan.supp; the
# first report ends the run with exit code 66). Prints the wall time, the cycles whose route had
# played before the stop and the number of reports.
#
# Usage: bench/route-soak.sh [MINUTES]  |  bench/route-soak.sh --cycles [N]
# QV_SOAK_DRIVER names another route_soak (default build/release/bench/route_soak, for --cycles
# build/tsan/bench/route_soak; build them with QV_BUILD_BENCH=ON). Uses the sound server of
# PULSE_SERVER, starting scripts/start-sound-server's when none answers.
set -euo pipefail
cd "$(dirname "$0")/.."

expected="Output disconnected or unavailable (0x88890004)"
input=sink:virtual_cable
sink=headphones  # the output, a null sink of scripts/start-sound-server

if [ "${1:-}" = --cycles ]; then
    mode=cycles
    count=${2:-1000}
    driver=${QV_SOAK_DRIVER:-build/tsan/bench/route_soak}
    build="cmake --preset tsan -DQV_BUILD_BENCH=ON && cmake --build --preset tsan --target route_soak"
else
    mode=soak
    minutes=${1:-60}
    seconds=$((minutes * 60))
    driver=${QV_SOAK_DRIVER:-build/release/bench/route_soak}
    build="cmake --preset release && cmake --build --preset release --target route_soak"
fi
[ -x "$driver" ] || { echo "route-soak: build $driver first: $build" >&2; exit 1; }
pactl info >/dev/null 2>&1 || eval "$(scripts/start-sound-server)"

work=$(mktemp -d)
unplugged=""  # the output's module arguments while it is unplugged
cleanup() {
    [ -n "${runner:-}" ] && kill "$runner" 2>/dev/null || true
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
    [ -n "$unplugged" ] && plugBack >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The output sink's module: "index<TAB>arguments".
outputModule() {
    pactl list short modules | awk -F'\t' -v sink="$sink" '
        $2 == "module-null-sink" && $3 ~ ("(^| )sink_name=" sink "( |$)") { print $1 "\t" $3; exit }'
}

defaultSink=$(pactl get-default-sink)
plugBack() {
    module=$(pactl load-module module-null-sink "$unplugged")
    unplugged=""
    if [ "$defaultSink" = "$sink" ]; then pactl set-default-sink "$sink"; fi
}

# Microseconds on the wall clock; and sleeping until such a time.
nowUs() { local t=$EPOCHREALTIME; echo "${t//[!0-9]/}"; }
sleepUntilUs() {
    local left=$(($1 - $(nowUs)))
    if [ "$left" -gt 0 ]; then sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"; fi
}

found=$(outputModule)
[ -n "$found" ] || { echo "route-soak: no null sink named $sink; use scripts/start-sound-server" >&2; exit 1; }
module=${found%%$'\t'*}
arguments=${found#*$'\t'}

# At a game's latency: a player that asks for the server's default (2 s) lets the null sink
# render in blocks that long whenever no route holds its latency down, and a route started then
# hears nothing until the block ends.
playSeconds=$((${seconds:-10800} + 60))
sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth "$playSeconds" pinknoise vol 0.3 2>/dev/null |
    pacat --device=virtual_cable --latency-msec=20 --raw --rate=48000 --channels=2 --format=s16le &
player=$!
sleep 1

if [ "$mode" = cycles ]; then
    export TSAN_OPTIONS="suppressions=$PWD/cmake/tsan.supp halt_on_error=1 exitcode=66"
    ldd "$driver" | grep libtsan >/dev/null || echo "route-soak: $driver is not a ThreadSanitizer build" >&2
    began=$(nowUs)
    status=0
    "$driver" --input "$input" --output "sink:$sink" --cycles "$count" >"$work/result" \
        2>"$work/errors" || status=$?
    ended=$(nowUs)
    cat "$work/errors" >&2
    cat "$work/result"
    reports=$(grep -c "WARNING: ThreadSanitizer" "$work/errors" || true)
    played=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["played"])' \
        "$work/result" 2>/dev/null || echo "?")
    printf 'cycles: %s in %d.%01d s wall time (%s played), driver exit %d, ThreadSanitizer reports: %d\n' \
        "$count" $(((ended - began) / 1000000)) $(((ended - began) / 100000 % 10)) "$played" \
        "$status" "$reports"
    if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then exit 1; fi
    exit 0
fi

"$driver" --input "$input" --output "sink:$sink" --seconds "$seconds" >"$work/result" &
runner=$!
began=$(nowUs)
unplugs=0
# Unplugged at 10 s, 20 s, …; plugged back a second later; none that could not be plugged back
# before the end.
for ((at = 10; at + 1 < seconds; at += 10)); do
    sleepUntilUs $((began + at * 1000000))
    kill -0 "$runner" 2>/dev/null || break
    pactl unload-module "$module"
    unplugged=$arguments
    unplugs=$((unplugs + 1))
    sleepUntilUs $((began + (at + 1) * 1000000))
    plugBack
done
status=0
wait "$runner" || status=$?
runner=""

python3 - "$work/result" "$status" "$minutes" "$unplugs" "$expected" <<'PY'
import json, sys
path, status, minutes, unplugs, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
lines = open(path).read().splitlines()
if status != 0 or not lines:
    print(f"route-soak: the driver failed (exit status {status})")
    sys.exit(1)
r = json.loads(lines[-1])
endings = r["endings"].get(expected, 0)
others = {text: n for text, n in r["endings"].items() if text != expected}
restarts = r["runs"] - 1
start, end = r["rssStartKiB"], r["rssEndKiB"]
growth = end - start
print(f"minutes: {minutes} ({r['seconds']:.0f} s)")
print(f"unplugs: {unplugs}, endings with \"{expected}\": {endings}, other endings: {others or 0}")
slowest = ", ".join(f"{method} {ms:.1f} ms" for method, ms in sorted(r["slowestMs"].items()))
print(f"restarts: {restarts}, settings pushes: {r['settingsCalls']}, status polls: {r['statusCalls']}")
print(f"slowest call of each method: {slowest}")
print(f"resident memory: {start} KiB at start (after warm-up), {end} KiB at the end, growth {growth} KiB")
failures = []
if not unplugs - 1 <= endings <= unplugs:
    failures.append("unplugs and their endings differ")
if others:
    failures.append("runs ended with other errors")
if not endings - 1 <= restarts <= endings:
    failures.append("runs that ended were not started again")
if growth > 1024:
    failures.append("resident memory grew by more than 1 MiB")
for failure in failures:
    print(f"route-soak: {failure}")
sys.exit(1 if failures else 0)
PY
