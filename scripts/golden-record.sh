#!/bin/bash
# Records the golden port logs under tests/data/replay/ from the project's simulators: for each
# recording of the table below a trivex-sim with that device, the program in demo mode on its
# lines with the configuration NAME.cfg read over the demo's (the simulator's own configuration
# lines and every export column) and the traffic recorder on; then NAME.log is kept and NAME.csv
# made from a replay of it (scripts/golden-replay.sh --update), and the log replayed once more to
# see that it gives the same export. Re-record only when a change is meant to alter what the
# program sends or receives; say why in the commit.
#   scripts/golden-record.sh [BUILD_DIR] [NAME...]        (all of the table when no NAME)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
[ $# -gt 0 ] && shift
data=$here/tests/data/replay

# NAME|demo controller|trivex-sim options|kind. Kinds: "power", the controller alone: a pull from
# the demo's timed measurement into the power run and its run-down, on a light roller (--mass)
# so that it lasts seconds; "timed", a device beside the standing car (--start-delay: the engine
# load, speed and so the device's values hold still, so that which frame a reading meets does
# not matter): the devices answer first, then the timed measurement starts again from an empty
# run, so that its first sample follows the controller's start command and not a key's moment.
table=(
    "box2|2|--boxtype 2|power"
    "box3|3|--boxtype 3|power"
    "box4|4|--boxtype 4|power"
    "box5|5|--boxtype 5|power"
    "box6|6|--boxtype 6|power"
    "box7|7|--boxtype 7|power"
    "elm|7|--elm|timed"
    "tester|7|--tester|timed"
    "airmass|7|--airmass-com 4|timed"
)
for g in $(seq 1 17); do table+=("$(printf 'gas%02d|7|--gas %d|timed' "$g" "$g")"); done

# The keys of each kind: the part before "# replay only" is what the recording ran; the replay
# exports after the log's last frame, so the export holds every recorded sample whatever the
# replay's timing.
keys_power='# The demo starts a timed measurement; the pull takes it into the power run, which ends
# in the run-down.
wait 16000'
keys_timed='# The devices answer while the demo'"'"'s timed measurement runs; Alt+T ends it (the controller
# stops its frames), Alt+S empties the run, Alt+T starts it again.
wait 3000
key Alt+T
key Alt+S
key Alt+T
wait 5000'

common_cfg() {
    echo "; Golden recording $1: the demo's configuration, then these lines."
    echo "; No analyser, diagnosis source or air-mass meter unless the simulator's lines below add it."
    echo "GASTYPE=0"
    echo "GASPORT=0"
    echo "DIAGTYPE=0"
    echo "EXTRAPORT=0"
    echo "; Every column of the export."
    for x in $(seq 1 7); do echo "XSCALE[$x].EXPORT"; done
    for y in $(seq 1 62); do echo "YSCALE[$y].EXPORT"; done
    echo "; What trivex-sim $2 printed for its lines (the device paths left out: --com gives them)."
}

record() {
    local name=$1 box=$2 simopts=$3 kind=$4
    local work
    work=$(mktemp -d /tmp/txr.XXXXXX)
    local extra=()
    [ "$kind" = power ] && extra=(--mass 150 --top 70 --no-repeat)
    [ "$kind" = timed ] && extra=(--boxtype "$box" --start-delay 600)
    # shellcheck disable=SC2086
    "$build/sim/trivex-sim" --com 1 --gas-com 2 --diag-com 3 $simopts "${extra[@]}" \
        </dev/null >"$work/sim.out" 2>"$work/sim.err" &
    local sim=$!
    local want=1
    case "$simopts" in *--gas*|*--elm*|*--tester*|*--airmass*) want=2 ;; esac
    for _ in $(seq 50); do [ "$(grep -c '^COM\[' "$work/sim.err")" -ge $want ] && break; sleep 0.1; done
    local opts=()
    while IFS= read -r line; do
        n=${line#COM[}; n=${n%%]*}
        opts+=(--com "$n=${line#*=}")
    done < <(grep '^COM\[' "$work/sim.err")
    {
        common_cfg "$name" "$simopts ${extra[*]}"
        grep -v -e '^COM\[' -e '^;' "$work/sim.err"
        # The timed measurement's silence rule runs on the wall clock: a box silent for five
        # periods is asked again, bytes the recording does not have, after which the replay's
        # answers no longer meet their questions. At a second a sample a busy machine would have
        # to hold the program or the replay for 5 s for that.
        if [ "$kind" = timed ]; then echo "; One sample a second (the silence rule counts 5 periods)."; echo "MIDTID=1"; fi
    } >"$data/$name.cfg"
    echo "--demo=$box $name.cfg" >"$data/$name.args"
    local body
    [ "$kind" = power ] && body=$keys_power || body=$keys_timed
    {
        echo "# Golden recording $name (scripts/golden-record.sh): trivex-sim $simopts ${extra[*]}."
        echo "$body"
        echo "# replay only: the export after the log's last frame."
        echo "wait 3000"
        echo "key Shift+G"
        echo "wait 1000"
    } >"$data/$name.keys"
    sed '/^# replay only/,$d' "$data/$name.keys" >"$work/record.keys"
    mkdir -p "$work/rec"
    (cd "$work" && HOME=$work timeout 120 "$build/src/app/trivex" --demo="$box" "$data/$name.cfg" --headless \
        --keys "$work/record.keys" --record "$work/rec" "${opts[@]}" >"$work/trivex.out" 2>&1)
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
    local log
    log=$(find "$work/rec" -name '*.log' | head -1)
    if [ -z "$log" ]; then
        echo "$name: no recording (see $work)"
        return 1
    fi
    cp "$log" "$data/$name.log"
    rm -rf "$work"
    bash "$here/scripts/golden-replay.sh" --update "$build" "$name" >/dev/null || { echo "$name: no export from the replay"; return 1; }
    if ! bash "$here/scripts/golden-replay.sh" "$build" "$name" >/dev/null; then
        echo "$name: a second replay gave another export"
        return 1
    fi
    echo "$name: $(wc -c <"$data/$name.log") bytes of log, $(($(wc -l <"$data/$name.csv") - 1)) rows"
}

# Four recordings at a time: each has its own simulator, pseudo-terminals and folder, and the
# replay's pacing does not depend on how busy the machine is.
jobs=${GOLDEN_JOBS:-4}
names=("$@")
pids=()
for row in "${table[@]}"; do
    IFS='|' read -r name box simopts kind <<<"$row"
    if [ ${#names[@]} -gt 0 ] && [[ ! " ${names[*]} " =~ " $name " ]]; then continue; fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    record "$name" "$box" "$simopts" "$kind" &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
