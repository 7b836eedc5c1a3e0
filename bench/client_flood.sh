#!/usr/bin/env bash
# End to end: ossm -i with continuous updates on, its standard output to a file, against
# a flood of N client records (one per message, over loopback; the connection closes after
# them), next to bench_plain_reader taking the same stream. The simulator builds the
# flood once before it listens and sends it straight from memory, so that neither reader
# waits on the sender: the figure is the readers' own. The two take turns against the same
# simulator, RUNS times each, both timed alike from outside (process start to exit); the
# medians and their ratio are printed.
#
#   bench/client_flood.sh [build-dir [N [RUNS]]]      (defaults: build, 100000, 5)
set -euo pipefail
BUILD=${1:-build}
N=${2:-100000}
RUNS=${3:-5}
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
for _ in $(seq 1 600); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n 1 "$WORK/port")

ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mkfifo "$WORK/input"
: >"$WORK/plain_ms"
: >"$WORK/ossm_ms"
for run in $(seq 1 "$RUNS"); do
  t0=$(ms)
  plain=$("$BUILD/bench/bench_plain_reader" "$PORT" pw)
  t1=$(ms)
  plain_ms=$((t1 - t0))
  echo "$plain_ms" >>"$WORK/plain_ms"
  [ "${plain%% *}" -eq "$N" ] || { echo "the plain reader took $plain, expected $N" >&2; exit 1; }

  t0=$(ms)
  "$BUILD/bin/ossm" -i -p pw "127.0.0.1:$PORT" <"$WORK/input" >"$WORK/notices" 2>/dev/null &
  OSSM_PID=$!
  exec 3>"$WORK/input"
  echo u >&3
  wait "$OSSM_PID" || true
  t1=$(ms)
  exec 3>&-
  echo $((t1 - t0)) >>"$WORK/ossm_ms"
  notices=$(grep -c '  Player  ' "$WORK/notices" || true)
  [ "$notices" -eq "$N" ] || { echo "ossm printed $notices notices, expected $N" >&2; exit 1; }
  echo "run $run: plain reader $plain_ms ms (inside: ${plain##* in }), ossm -i $((t1 - t0)) ms"
done

plain_med=$(median <"$WORK/plain_ms")
ossm_med=$(median <"$WORK/ossm_ms")
echo "N = $N, medians of $RUNS runs:"
echo "plain reader: $plain_med ms"
echo "ossm -i:      $ossm_med ms"
awk -v a="$ossm_med" -v b="$plain_med" 'BEGIN { printf "ratio:        %.2f (target: at most 2)\n", a / b }'
