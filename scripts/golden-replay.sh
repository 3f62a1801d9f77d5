#!/bin/bash
# Replays each recorded port log tests/data/replay/NAME.log into the demo configuration through
# trivex-sim --replay, runs the key script NAME.keys headless, and compares the CSV export the
# script makes with NAME.csv. With --update the exports become the new NAME.csv files (for a
# change that is meant to alter the results; review the diff before committing).
# NAME.args, when there is one, holds the recording's own trivex arguments in place of --demo
# (e.g. "--demo=3 NAME.cfg": that controller, and the configuration beside the log read over the
# demo's); a word naming a file beside the log is given with its path.
# The program keeps wall-clock time-outs (a silent analyser, a frame overdue), and on a machine
# loaded by other tests one can fire where it did not while recording: the program then asks a
# question the recording does not hold, and the answers after it no longer meet their questions.
# So an export that differs is replayed once more, and only one that differs both times fails;
# a change to what the program computes differs every time. A second try is said in the output.
#   scripts/golden-replay.sh [--update] [BUILD_DIR] [NAME...]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
update=0
if [ "${1:-}" = "--update" ]; then update=1; shift; fi
build=$(cd "${1:-$here/build}" && pwd)
[ $# -gt 0 ] && shift
data=$here/tests/data/replay
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$data"/*.log; do names+=("$(basename "$f" .log)"); done
fi
status=0
# Replays NAME once into a folder of its own; prints the folder's name.
replay() {
    local name=$1 work sim
    work=$(mktemp -d /tmp/txg.XXXXXX)
    "$build/sim/trivex-sim" --replay "$data/$name.log" --quit >"$work/sim.out" 2>"$work/sim.err" &
    sim=$!
    for _ in $(seq 50); do [ "$(wc -l <"$work/sim.out")" -gt 0 ] && grep -q -- "^--com" "$work/sim.out" && break; sleep 0.1; done
    read -r -a opts < <(grep -- "^--com" "$work/sim.out")
    args=(--demo)
    if [ -f "$data/$name.args" ]; then
        read -r -a args <"$data/$name.args"
        for i in "${!args[@]}"; do [ -f "$data/${args[$i]}" ] && args[$i]=$data/${args[$i]}; done
    fi
    # In its own folder: the program writes its status and device logs where it runs.
    (cd "$work" && HOME=$work timeout 120 "$build/src/app/trivex" "${args[@]}" --headless --keys "$data/$name.keys" \
        "${opts[@]}" >"$work/trivex.out" 2>&1)
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
    echo "$work"
}
for name in "${names[@]}"; do
    for try in 1 2; do
        work=$(replay "$name")
        csv=$(find "$work" -name '*.CSV' | sort | tail -1)
        if [ $update = 1 ] || { [ -n "$csv" ] && cmp -s "$csv" "$data/$name.csv"; }; then break; fi
        [ $try = 1 ] && echo "$name: the first replay's export differs; replaying once more" && rm -rf "$work"
    done
    if [ -z "$csv" ]; then
        echo "$name: no CSV export (see $work)"
        status=1
        continue
    fi
    if [ $update = 1 ]; then
        cp "$csv" "$data/$name.csv"
        echo "$name: $data/$name.csv written"
    elif cmp -s "$csv" "$data/$name.csv"; then
        echo "$name: equal"
    else
        echo "$name: the export differs from $name.csv (kept in $work):"
        diff "$data/$name.csv" "$csv" | head -20
        status=1
        continue
    fi
    rm -rf "$work"
done
exit $status
