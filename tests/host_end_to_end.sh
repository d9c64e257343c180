#!/usr/bin/env bash
# End-to-end cases of the host program that need more than one run or a server of their own.
# Usage: host_end_to_end.sh CASE VOREL_HOST PLUGIN SIMULATOR SOURCE_DIR
#   external    the host program against a simulator it did not start, over TCP
#   remembered  an acknowledged reminder stays acknowledged in the next run (state file)
#   dead-server a server that accepts but never answers: one line, exit 3, and no Init
#   restart     after a printer restart the host subscribes to everything again and asks again
#               once for every property it knows, counted against the printer model
set -euo pipefail
case_name=$1 host=$2 plugin=$3 simulator=$4 source=$5
scenarios=$source/tests/scenarios
examples=$source/examples
work=$(mktemp -d /tmp/vorel-e2e-XXXXXX)
simulator_pid=
cleanup() {
    if [ -n "$simulator_pid" ]; then
        kill -CONT "$simulator_pid" 2>/dev/null || true
        kill "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the simulator in the background and sets simulator_address to where it listens. Not
# to be called in a command substitution: the subshell would keep simulator_pid from cleanup.
simulator_address=
start_simulator() {
    "$simulator" "$@" > "$work/simulator.out" 2>&1 &
    simulator_pid=$!
    for _ in $(seq 1 200); do
        if grep -q '^listening on ' "$work/simulator.out"; then
            simulator_address=$(sed -n 's/^listening on //p' "$work/simulator.out" | head -n 1)
            return 0
        fi
        sleep 0.05
    done
    echo "the simulator did not start:" >&2
    cat "$work/simulator.out" >&2
    return 1
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

case $case_name in
external)
    start_simulator --tcp 127.0.0.1:0
    address=$simulator_address
    echo "simulator at $address"
    "$host" --plugin "$plugin" --tcp "$address" --scenario "$examples/jobs_imports_scripts.scenario"
    # The plugin's requests reached this printer, which logs what it is asked to set.
    grep -q '^set-request Printer/Print Operations/Cancel Printing = True$' "$work/simulator.out" ||
        fail "the simulator logged no cancel request"
    grep -q '^set-request Controller/Error/ScriptError = False$' "$work/simulator.out" ||
        fail "the simulator logged no script error reset"
    ;;
remembered)
    state=$work/remembered.txt
    "$host" --plugin "$plugin" --simulator "$simulator" --state-file "$state" \
        --scenario "$scenarios/remember_acknowledge.scenario"
    grep -q '^DDBEF7F4-B738-4AAB-8B04-91C603752F24:0408005B-049A-4D23-B206-FDF6B6CD598E=3500$' \
        "$state" || fail "the state file does not remember 3500: $(cat "$state")"
    "$host" --plugin "$plugin" --simulator "$simulator" --state-file "$state" \
        --scenario "$scenarios/remember_check.scenario"
    # Without the state file the same run raises the reminder: the check above means something.
    set +e
    "$host" --plugin "$plugin" --simulator "$simulator" \
        --scenario "$scenarios/remember_check.scenario" > "$work/fresh.out" 2>&1
    code=$?
    set -e
    [ "$code" -eq 1 ] || fail "a fresh run exited $code, expected 1"
    grep -q 'remember_check.scenario:4: .*is Active' "$work/fresh.out" ||
        fail "a fresh run failed elsewhere: $(cat "$work/fresh.out")"
    ;;
dead-server)
    start_simulator --socket "$work/printer.sock"
    kill -STOP "$simulator_pid"
    started=$(date +%s)
    "$host" --plugin "$plugin" --socket "$work/printer.sock" --reply-timeout 100 \
        --scenario "$examples/demo.scenario" > "$work/host.out" 2>&1 && code=0 || code=$?
    took=$(( $(date +%s) - started ))
    cat "$work/host.out"
    [ "$code" -eq 3 ] || fail "exit code $code against a dead server, expected 3"
    grep -q 'did not answer the subscription to its properties' "$work/host.out" ||
        fail "no word of the silence"
    # Nothing is known of the printer: no Init, and nothing raised from fallbacks.
    ! grep -q 'Init took' "$work/host.out" || fail "Init ran without the printer's values"
    ! grep -q 'error "' "$work/host.out" || fail "an error was raised without the printer"
    echo "finished in ${took} s"
    ;;
restart)
    # What the restarted printer is asked for, from its own log (--verbose shows it), against
    # the number of properties in its model.
    check_restart() {  # OUTPUT MODEL
        local after known
        after=$(sed -n '/printer simulator stopped/,$p' "$1")
        known=$(grep -c '"Kind"' "$2")
        grep -q "asked again for all $known known properties" <<< "$after" ||
            fail "the host did not ask again for all $known properties: $(grep 'asked again' "$1")"
        for component in Printer Controller; do
            # One subscription to all properties per connection: the host's and the control one.
            [ "$(grep -c "simulator: subscribe-all-request $component\$" <<< "$after")" -eq 2 ] ||
                fail "the restarted printer was not subscribed twice to $component:" \
                    "$(grep 'subscribe-all-request' <<< "$after")"
        done
        # Besides, the liveness probe subscribes again to one property whenever the printer is
        # quiet for 2 s.
        [ "$(grep 'simulator: subscribe-request ' <<< "$after" |
            grep -vc 'subscribe-request 1 property$')" -eq 1 ] &&
            grep -q "simulator: subscribe-request $known properties\$" <<< "$after" ||
            fail "not one re-subscribe to all $known properties:" \
                "$(grep 'subscribe-request' <<< "$after")"
    }
    "$host" --plugin "$plugin" --simulator "$simulator" --verbose \
        --scenario "$examples/reconnect.scenario" > "$work/same.out" 2>&1 ||
        fail "reconnect.scenario failed: $(cat "$work/same.out")"
    check_restart "$work/same.out" "$source/simulator/models/printer.json"
    "$host" --plugin "$plugin" --simulator "$simulator" --verbose \
        --scenario "$scenarios/restart_with_new_model.scenario" > "$work/new.out" 2>&1 ||
        fail "restart_with_new_model.scenario failed: $(cat "$work/new.out")"
    check_restart "$work/new.out" "$scenarios/restarted_printer.json"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
