#!/usr/bin/env bash
# End to end: one ossm-exporter watching N simulated clusters of 1,000 clients each, every
# cluster churning (players joining and leaving all the time), for N = 1, 10 and 100 (or the
# counts given). For each N it prints the exporter's resident memory per cluster (above an
# exporter watching nothing), its CPU per second while all clusters churn, and the time of
# one GET /probe?target=NAME (median of 200, each on a new connection, as Prometheus scrapes).
# A scrape copies text a session prepared, so its time should not grow with N.
#
#   bench/exporter_fleet.sh [build-dir [N ...]]      (defaults: build, 1 10 100)
set -euo pipefail
BUILD=${1:-build}
shift || true
COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(1 10 100)
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

printf 'pw\n' >"$WORK/pw"
chmod 600 "$WORK/pw"
printf 'password pw\nserver 100 bench\nplayers 1000\ncounts-every 1\nflood 1000\nchurn 20 a.sb b.sb c.sb\n' \
  >"$WORK/cluster.scn"

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); split($0, f, " "); print (f[12] + f[13]) * 1000 / hz }' "/proc/$1/stat"; }

# start_exporter TARGETS-FILE: starts the exporter, sets EXPORTER_PID and EXPORTER_PORT.
start_exporter() {
  "$BUILD/bin/ossm-exporter" --config.file "$1" --web.listen-address=127.0.0.1:0 \
    2>"$WORK/exporter.log" &
  EXPORTER_PID=$!
  PIDS+=("$EXPORTER_PID")
  for _ in $(seq 1 100); do grep -q 'serving metrics' "$WORK/exporter.log" && break; sleep 0.05; done
  EXPORTER_PORT=$(sed -n 's/.*http:\/\/127.0.0.1:\([0-9]*\)\/metrics/\1/p' "$WORK/exporter.log" | head -n 1)
}

stop_exporter() {
  kill "$EXPORTER_PID"
  wait "$EXPORTER_PID" 2>/dev/null || true
}

# The base: an exporter watching nothing.
printf 'targets: []\n' >"$WORK/none.yml"
start_exporter "$WORK/none.yml"
sleep 1
BASE_KIB=$(rss_kib "$EXPORTER_PID")
stop_exporter

SIMS=0
printf 'targets:\n' >"$WORK/targets.yml"
for n in "${COUNTS[@]}"; do
  while [ "$SIMS" -lt "$n" ]; do
    SIMS=$((SIMS + 1))
    "$BUILD/bin/ossim" --port 0 --scenario "$WORK/cluster.scn" >"$WORK/sim$SIMS.port" 2>/dev/null &
    PIDS+=($!)
    for _ in $(seq 1 100); do [ -s "$WORK/sim$SIMS.port" ] && break; sleep 0.05; done
    printf '  - name: c%d\n    address: 127.0.0.1:%s\n    password_file: %s\n' \
      "$SIMS" "$(head -n 1 "$WORK/sim$SIMS.port")" "$WORK/pw" >>"$WORK/targets.yml"
  done
  start_exporter "$WORK/targets.yml"
  # Every cluster logged in and its flood taken in.
  for _ in $(seq 1 200); do
    [ "$(grep -c 'connected to' "$WORK/exporter.log")" -ge "$n" ] && break
    sleep 0.1
  done
  sleep 3
  kib=$(rss_kib "$EXPORTER_PID")
  c0=$(cpu_ms "$EXPORTER_PID")
  sleep 10
  c1=$(cpu_ms "$EXPORTER_PID")
  scrape=$(python3 - "$EXPORTER_PORT" <<'PY'
import http.client, statistics, sys, time
port = int(sys.argv[1])
times = []
for _ in range(200):
    t = time.perf_counter()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    c.request("GET", "/probe?target=c1")
    r = c.getresponse()
    body = r.read()
    c.close()
    times.append(time.perf_counter() - t)
    assert r.status == 200 and b"\noss_up 1\n" in body, (r.status, body[:200])
print("%.3f ms (%d bytes)" % (statistics.median(times) * 1000, len(body)))
PY
)
  awk -v n="$n" -v kib="$kib" -v base="$BASE_KIB" -v c0="$c0" -v c1="$c1" -v s="$scrape" 'BEGIN {
    printf "%3d clusters: %6.0f KiB per cluster, %5.1f %% of a core churning, one /probe scrape %s\n",
      n, (kib - base) / n, (c1 - c0) / 100, s }'
  stop_exporter
done
