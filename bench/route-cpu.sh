#!/usr/bin/env bash
# CPU use of the live route beside the sound server's own loopback module, side by side in one run.
# Pink noise plays into "Virtual Cable" throughout; each round measures three windows of S seconds
# (default 20) on the same devices:
#   idle      the noise alone: the server's own cost, subtracted from the two others;
#   route     `quorvane-cli run` routing Virtual Cable to "Headphones", polling "status" with the
#             spectrum every 105 ms as the app does: the process's CPU plus the server's extra;
#   loopback  module-loopback from Virtual Cable's monitor to Headphones at 25 ms latency: the
#             server's extra.
# CPU times come from /proc (user + system, clock ticks) and are read while the route or module is
# already running, so set-up and teardown are left out of both. Prints every round, the route's
# threads and the server's threads, then the medians over R rounds (default 3) and the load average.
#
# Usage: bench/route-cpu.sh [S] [R]   (QV_CLI names another quorvane-cli, default the release
# build's; starts the private sound server when none answers)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
rounds=${2:-3}
settle=1  # seconds a route or module runs before its window opens
cli=${QV_CLI:-build/release/cli/quorvane-cli}
[ -x "$cli" ] || { echo "build the release preset first: cmake --build --preset release" >&2; exit 1; }
pactl info >/dev/null 2>&1 || eval "$(scripts/start-sound-server)"

# The server's process: the pid file beside its socket (scripts/start-sound-server's layout).
socket=${PULSE_SERVER#unix:}
server=$(cat "$(dirname "$socket")/pid" 2>/dev/null) ||
    { echo "route-cpu: no pid file beside $socket; use scripts/start-sound-server" >&2; exit 1; }
hz=$(getconf CLK_TCK)

work=$(mktemp -d)
module=""
cleanup() {
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
    [ -n "${route:-}" ] && kill "$route" 2>/dev/null || true
    [ -n "$module" ] && pactl unload-module "$module" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Clock ticks of user + system time of a process or thread (/proc/PID/stat or .../task/TID/stat).
ticks() {
    local stat
    stat=$(<"$1/stat")
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo $((${12} + ${13}))
}

# "tid comm ticks" for every thread of a process.
threadTicks() {
    local task
    for task in /proc/"$1"/task/*; do
        [ -r "$task/stat" ] || continue
        printf '%s\t%s\t%s\n' "${task##*/}" "$(<"$task/comm")" "$(ticks "$task")"
    done
}

# Percent of one core for a tick count over the window.
share() { python3 -c "import sys; print(f'{100*int(sys.argv[1])/int(sys.argv[2])/float(sys.argv[3]):.2f}')" "$1" "$hz" "$seconds"; }

# Per-thread shares between two threadTicks listings, busiest first.
threadShares() {
    python3 - "$1" "$2" "$hz" "$seconds" "$3" <<'PY'
import sys
before = {f[0]: int(f[2]) for f in (l.rstrip("\n").split("\t") for l in open(sys.argv[1])) if len(f) == 3}
after = [f for f in (l.rstrip("\n").split("\t") for l in open(sys.argv[2])) if len(f) == 3]
hz, seconds, main = int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
rows = []
for tid, comm, t in after:
    spent = int(t) - before.get(tid, 0)
    role = "main" if tid == main else comm
    rows.append((spent, f"{role}[{tid}]"))
print(", ".join(f"{name} {100 * spent / hz / seconds:.2f} %" for spent, name in sorted(rows, reverse=True)))
PY
}

sox -n -r 48000 -c 2 -b 16 "$work/noise.wav" synth "$((rounds * 3 * (seconds + 4) + 10))" \
    pinknoise vol 0.3
paplay --device=virtual_cable "$work/noise.wav" &
player=$!
sleep 1

results="$work/results"
for round in $(seq 1 "$rounds"); do
    # idle: the noise alone.
    s0=$(ticks "/proc/$server"); threadTicks "$server" >"$work/s0"
    sleep "$seconds"
    s1=$(ticks "/proc/$server"); threadTicks "$server" >"$work/s1"
    idle=$((s1 - s0))

    # route: the window opens once the route runs and closes before it ends.
    "$cli" run --input sink:virtual_cable --output sink:headphones \
        --seconds "$((seconds + 2 * settle + 1))" >/dev/null &
    route=$!
    routePid=$route
    sleep "$settle"
    r0=$(ticks "/proc/$route"); s0=$(ticks "/proc/$server")
    threadTicks "$route" >"$work/r0"; threadTicks "$server" >"$work/rs0"
    sleep "$seconds"
    r1=$(ticks "/proc/$route"); s1=$(ticks "/proc/$server")
    threadTicks "$route" >"$work/r1"; threadTicks "$server" >"$work/rs1"
    wait "$route" || { echo "route-cpu: the route failed" >&2; exit 1; }
    route=""
    routeOwn=$((r1 - r0))
    routeServer=$((s1 - s0 - idle))

    # loopback: the server's own module over the same devices.
    module=$(pactl load-module module-loopback source=virtual_cable.monitor sink=headphones \
        latency_msec=25)
    sleep "$settle"
    s0=$(ticks "/proc/$server"); threadTicks "$server" >"$work/ls0"
    sleep "$seconds"
    s1=$(ticks "/proc/$server"); threadTicks "$server" >"$work/ls1"
    pactl unload-module "$module"
    module=""
    loopServer=$((s1 - s0 - idle))

    routeTotal=$((routeOwn + routeServer))
    echo "round $round: idle server $(share "$idle") %;" \
        "route $(share "$routeTotal") % (process $(share "$routeOwn") %, server extra $(share "$routeServer") %);" \
        "loopback module $(share "$loopServer") %"
    echo "  route's threads: $(threadShares "$work/r0" "$work/r1" "$routePid")"
    echo "  server's threads, idle: $(threadShares "$work/s0" "$work/s1" "$server")"
    echo "  server's threads, route: $(threadShares "$work/rs0" "$work/rs1" "$server")"
    echo "  server's threads, loopback: $(threadShares "$work/ls0" "$work/ls1" "$server")"
    echo "$routeTotal $routeOwn $routeServer $loopServer" >>"$results"
done

python3 - "$results" "$hz" "$seconds" <<'PY'
import statistics, sys
rows = [list(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
hz, seconds = int(sys.argv[2]), float(sys.argv[3])
pct = lambda t: 100 * t / hz / seconds
med = lambda i: statistics.median(pct(r[i]) for r in rows)
ratios = [r[0] / r[3] for r in rows if r[3] > 0]
print(f"median of {len(rows)} rounds of {seconds:g} s: route {med(0):.2f} % of one core "
      f"(process {med(1):.2f} %, server extra {med(2):.2f} %), loopback module {med(3):.2f} %, "
      f"route / loopback {statistics.median(ratios):.2f}" if ratios else "loopback cost nothing measurable")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
