#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz, and runs each on a copy of its seed corpus (fuzz/corpus/<target>/).
#
#   scripts/fuzz.sh [TARGET...]                  a fixed number of runs per target (CI)
#   scripts/fuzz.sh --long SECONDS [TARGET...]   SECONDS per target, for developers
#
# Fails when any target finds anything (crash, leak, sanitizer report, time-out, memory limit);
# the inputs that did it are kept in build-fuzz/findings/ (replay one with
# build-fuzz/fuzz/<target> <file>). Installs clang-14 and its runtime libraries when missing;
# the project's other packages come from scripts/setup.sh. FUZZ_SEED sets the seed of the runs
# (default 1, so that CI runs are repeatable; --long runs use a fresh seed unless it is set).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; }

long_seconds=""
selected=()
while [ $# -gt 0 ]; do
    case "$1" in
        --long)
            [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || { usage >&2; exit 2; }
            long_seconds=$2
            shift 2
            ;;
        -h|--help) usage; exit 0 ;;
        -*) usage >&2; exit 2 ;;
        *) selected+=("$1"); shift ;;
    esac
done

packages=(clang-14 libclang-rt-14-dev ccache)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "fuzz: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq </dev/null
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

build_dir=build-fuzz
# Through ccache, as scripts/setup.sh compiles: a fresh clone compiles only what changed.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-30G}
if [ ! -f "$build_dir/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREL_FUZZ=ON -DVOREL_ASAN=ON \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DVOREL_BENCHMARKS=OFF </dev/null
fi
cmake --build "$build_dir" --target fuzzers </dev/null

# Runs per target in CI, and the longest input each may be given. The client target starts
# threads and a socket pair for every input, so its runs take longest (about 7 minutes here).
declare -A runs=(
    [fuzz_json_parse]=200000
    [fuzz_picl_import]=200000
    [fuzz_agent_receive]=200000
    [fuzz_printer_model]=200000
    # Every unknown name in an input is looked up for the nearest known ones, so a run is
    # slower here (about 550 inputs a second, against thousands elsewhere).
    [fuzz_simulator_commands]=60000
    [fuzz_scenario_reader]=200000
    [fuzz_remembered_values]=200000
    [fuzz_mqtt_answer]=200000
    [fuzz_mqtt_topics]=200000
    [fuzz_mqtt_credentials]=200000
    # Half the inputs build a reply past its 64 KiB bound and check it whole: about 170 inputs
    # a second here, so fewer runs (two minutes).
    [fuzz_mqtt_history_request]=20000
)
declare -A max_len=(
    [fuzz_json_parse]=65536
    [fuzz_picl_import]=65536
    [fuzz_agent_receive]=16384
    [fuzz_printer_model]=65536
    [fuzz_simulator_commands]=16384
    [fuzz_scenario_reader]=16384
    [fuzz_remembered_values]=16384
    [fuzz_mqtt_answer]=1024
    [fuzz_mqtt_topics]=1024
    [fuzz_mqtt_credentials]=8192
    [fuzz_mqtt_history_request]=1024
)
declare -A dict=(
    [fuzz_json_parse]=json
    [fuzz_picl_import]=json
    [fuzz_agent_receive]=json
    [fuzz_printer_model]=json
    [fuzz_simulator_commands]=script
    [fuzz_scenario_reader]=script
    [fuzz_remembered_values]=script
    [fuzz_mqtt_answer]=mqtt
    [fuzz_mqtt_topics]=mqtt
    [fuzz_mqtt_credentials]=mqtt
    [fuzz_mqtt_history_request]=mqtt
)
targets=(fuzz_json_parse fuzz_picl_import fuzz_agent_receive fuzz_printer_model
         fuzz_simulator_commands fuzz_scenario_reader fuzz_remembered_values fuzz_mqtt_answer
         fuzz_mqtt_topics fuzz_mqtt_credentials fuzz_mqtt_history_request)
if [ ${#selected[@]} -gt 0 ]; then
    for t in "${selected[@]}"; do
        [ -n "${runs[$t]:-}" ] || { echo "fuzz: unknown target $t" >&2; exit 2; }
    done
    targets=("${selected[@]}")
fi

findings="$build_dir/findings"
logs="$build_dir/logs"
mkdir -p "$findings" "$logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

failed=()
summary=()
for t in "${targets[@]}"; do
    corpus="$build_dir/corpus/$t"
    # CI starts from the seeds alone; long runs keep what earlier runs found.
    [ -n "$long_seconds" ] || rm -rf "$corpus" "$findings/$t"-*
    mkdir -p "$corpus"
    cp -n fuzz/corpus/"$t"/* "$corpus"/
    args=(-rss_limit_mb=2048 -timeout=10 -max_len="${max_len[$t]}" -dict="fuzz/dict/${dict[$t]}.dict"
          -artifact_prefix="$findings/$t-" -close_fd_mask=2 -print_final_stats=1)
    if [ -n "$long_seconds" ]; then
        args+=(-max_total_time="$long_seconds")
        [ -z "${FUZZ_SEED:-}" ] || args+=(-seed="$FUZZ_SEED")
    else
        args+=(-runs="${runs[$t]}" -seed="${FUZZ_SEED:-1}")
    fi
    echo "fuzz: $t ${args[*]}"
    start=$SECONDS
    status=0
    "$build_dir/fuzz/$t" "${args[@]}" "$corpus" >"$logs/$t.log" 2>&1 </dev/null || status=$?
    seconds=$((SECONDS - start))
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log" | tail -n 1)
    if [ "$status" -ne 0 ]; then
        failed+=("$t")
        summary+=("$(printf '%-26s %10s runs %6ss  FAILED (exit %s)' "$t" "${executed:-?}" "$seconds" "$status")")
        echo "fuzz: $t failed; the end of its log ($logs/$t.log):"
        tail -n 60 "$logs/$t.log"
    else
        summary+=("$(printf '%-26s %10s runs %6ss  ok' "$t" "${executed:-?}" "$seconds")")
    fi
done

echo "fuzz: summary"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}; inputs kept in $findings/" >&2
    exit 1
fi
