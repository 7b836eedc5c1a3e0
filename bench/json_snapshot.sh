#!/usr/bin/env bash
# End to end: `ossm --json` against the simulator serving a client list of N clients, next to
# bench_list_reader receiving the same list from the same simulator (log in, ask for the
# list once, walk the messages to the list's end). Both are timed from outside, start of
# the process included, in alternating rounds; the figures are the medians and the ratio
# of the medians. ossm's document goes to a file.
#
#   bench/json_snapshot.sh [build-dir [N [rounds]]]      (defaults: build, 100000, 9)
# OSSM=path times another ossm (an older build) against the same simulator and reader.
set -euo pipefail
BUILD=${1:-build}
OSSM=${OSSM:-$BUILD/bin/ossm}
N=${2:-100000}
ROUNDS=${3:-9}
WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A cluster of three servers; players (on 1,000 files), monitors and unknown clients.
awk -v n="$N" 'BEGIN {
  print "password pw"; print "server-id Bench server 5.0"; print "server 100 root"
  print "players " n; print "peak-clients " n
  print "cluster 200 100 edge 7071 4 1"; print "cluster 300 200 relay 7072 1 0"
  for (i = 0; i < n; i++) {
    a = sprintf("10.%d.%d.%d", int(i / 65536) % 256, int(i / 256) % 256, i % 256)
    if (i % 10 == 9) print "client " 1000 + i " monitor " a " 2"
    else if (i % 10 == 8) print "client " 1000 + i " unknown " a
    else print "client " 1000 + i " player " a " 6 media/clip" (i % 1000) ".sb"
  }
}' >"$WORK/list.scn"
"$BUILD/bin/ossim" --port 0 --scenario "$WORK/list.scn" >"$WORK/port" 2>/dev/null &
SIM_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n 1 "$WORK/port")

# Runs a command with its output to the file $1; prints the milliseconds it took.
elapsed() {
  local out=$1 t0 t1
  shift
  t0=$EPOCHREALTIME
  "$@" >"$out" 2>/dev/null
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plain=() ossm=()
for _ in $(seq 1 "$ROUNDS"); do
  plain+=("$(elapsed "$WORK/plain.txt" "$BUILD/bench/bench_list_reader" "$PORT" pw)")
  ossm+=("$(elapsed "$WORK/doc.json" "$OSSM" --json -p pw "127.0.0.1:$PORT")")
done
plain_ms=$(printf '%s\n' "${plain[@]}" | median)
ossm_ms=$(printf '%s\n' "${ossm[@]}" | median)
clients=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["clients"]))' \
  "$WORK/doc.json")

echo "list reader:  $(cat "$WORK/plain.txt") inside; median $plain_ms ms over $ROUNDS runs (${plain[*]})"
echo "ossm --json:  $clients clients, $(stat -c %s "$WORK/doc.json") bytes; median $ossm_ms ms (${ossm[*]})"
awk -v a="$ossm_ms" -v b="$plain_ms" 'BEGIN { printf "ratio:        %.2f (target: at most 1.5)\n", a / b }'
[ "$clients" -eq "$N" ] || { echo "ossm's document holds $clients clients, expected $N" >&2; exit 1; }
