#!/usr/bin/env bash
# Runs the program headless against the simulated analyser of every GASTYPE 1..17 (or the types
# given) and prints, per type, the gas box of the setup screen (O). Needs a build (scripts/run.sh).
#   scripts/gas-headless.sh [TYPE ...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
one() {
    local t=$1 d=$out/t$1
    mkdir -p "$d" && cd "$d" || return
    "$root/build/sim/trivex-sim" --gas "$t" >paths.txt 2>sim.cfg </dev/null &
    local sp=$!
    for _ in $(seq 50); do grep -q '^COM\[10\]' sim.cfg 2>/dev/null && break; sleep 0.1; done
    grep -v '^;' sim.cfg >t.cfg
    printf 'MIDTID=0.5\nMIDFREM=0.25\nMIDTILBAGE=0.5\nVCUTOFF=40\n' >>t.cfg
    # S starts the analyser; the setup screen shows what arrived.
    printf 'wait 500\nkey s\nwait 4000\nkey O\nwait 2500\ndump o.txt\nkey Esc\nkey Alt+X\n' >k.txt
    HOME=$d timeout 60 "$root/build/src/app/trivex" --headless --keys k.txt t.cfg >out.txt 2>&1
    kill "$sp" 2>/dev/null
    wait "$sp" 2>/dev/null
}
types=("$@")
[ ${#types[@]} -eq 0 ] && types=($(seq 1 17))
for t in "${types[@]}"; do one "$t" & done
wait
for t in "${types[@]}"; do
    echo "GASTYPE=$t"
    sed -n '/\[ Gastester \]/,/Opacitet/p' "$out/t$t/o.txt" | cut -c1-52 | sed 's/ *$//'
done
