#!/usr/bin/env bash
# Runs bench/fleet_bench (or reads its JSON output) and draws the fleet's latency and resync
# time against the number of printers as a PNG, with the table docs/performance.md shows.
#
#   scripts/plot_fleet.sh [--json FILE] [--out PNG] [BUILD_DIR]
#
# Without --json it runs BUILD_DIR/bench/fleet_bench (default build/) and keeps its JSON beside
# the picture (docs/images/fleet.json). Installs gnuplot when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

json=""
out=docs/images/fleet.png
while [ $# -gt 0 ]; do
    case "$1" in
        --json) json=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done
build=${1:-build}

if ! command -v gnuplot >/dev/null; then
    echo "plot_fleet: installing gnuplot-nox"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq </dev/null
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends gnuplot-nox </dev/null
fi

if [ -z "$json" ]; then
    json=${out%.png}.json
    "$build/bench/fleet_bench" --benchmark_format=console --benchmark_out_format=json \
        --benchmark_out="$json"
fi

data=$(mktemp)
trap 'rm -f "$data"' EXIT
python3 - "$json" >"$data" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print("# N online_s change_p50 change_p95 answer_p50 answer_p95 rtt_p50 rtt_p95 resync_s "
      "host_mb broker_mb msgs_per_s away_s")
for r in sorted(runs, key=lambda r: int(r["name"].split("/")[1])):
    n = int(r["name"].split("/")[1])
    print(n, *(round(r[k], 3) for k in (
        "online_s", "change_p50_ms", "change_p95_ms", "answer_p50_ms", "answer_p95_ms",
        "broker_rtt_p50_ms", "broker_rtt_p95_ms", "resync_s", "host_rss_mb", "broker_rss_mb",
        "resync_msgs_per_s", "away_s")))
PY
cat "$data"

gnuplot <<GP
set terminal pngcairo size 1100,440 font ",10"
set output "$out"
set multiplot layout 1,2 title "vorel-host fleet on one Mosquitto (loopback, 2 cores)"
set logscale x
set xrange [0.7:700]
set xlabel "printers (N)"
set key top left
set grid
set ylabel "latency to the subscriber (ms)"
plot "$data" using 1:3 with linespoints title "printer change -> record p50", \
     "" using 1:4 with linespoints title "printer change -> record p95", \
     "" using 1:5 with linespoints title "answer -> record p50", \
     "" using 1:6 with linespoints title "answer -> record p95", \
     "" using 1:8 with linespoints dashtype 2 title "broker round trip p95 (anchor)"
set ylabel "seconds"
plot "$data" using 1:9 with linespoints title "broker restart -> every record current", \
     "" using 1:2 with linespoints title "first host started -> fleet online"
unset multiplot
GP
echo "plot_fleet: wrote $out"
