#!/usr/bin/env bash
# End to end: ossm -i with continuous updates on, its standard output to a file, against
# the simulator's flood of N client records (one per message, over loopback; the
# simulator closes the connection after them), next to bench_plain_reader taking the same
# stream. Both run in the same go against the same simulator.
#
#   bench/client_flood.sh [build-dir [N]]      (defaults: build, 100000)
set -euo pipefail
BUILD=${1:-build}
N=${2:-100000}
WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

printf 'password pw\nflood %s close\n' "$N" >"$WORK/flood.scn"
"$BUILD/bin/ossim" --port 0 --scenario "$WORK/flood.scn" >"$WORK/port" 2>/dev/null &
SIM_PID=$!
for _ in $(seq 1 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n 1 "$WORK/port")

ms() { echo $(( $(date +%s%N) / 1000000 )); }

plain=$("$BUILD/bench/bench_plain_reader" "$PORT" pw)
plain_ms=${plain##* in }
plain_ms=${plain_ms% ms}

mkfifo "$WORK/input"
t0=$(ms)
"$BUILD/bin/ossm" -i -p pw "127.0.0.1:$PORT" <"$WORK/input" >"$WORK/notices" 2>/dev/null &
OSSM_PID=$!
exec 3>"$WORK/input"
echo u >&3
wait "$OSSM_PID" || true
t1=$(ms)
exec 3>&-
notices=$(grep -c '  Player  ' "$WORK/notices" || true)
ossm_ms=$((t1 - t0))

echo "plain reader: $plain"
echo "ossm -i:      $notices notices in $ossm_ms ms"
awk -v a="$ossm_ms" -v b="$plain_ms" 'BEGIN { printf "ratio:        %.2f (target: at most 2)\n", a / b }'
[ "$notices" -eq "$N" ] || { echo "ossm printed $notices notices, expected $N" >&2; exit 1; }
