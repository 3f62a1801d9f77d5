#!/usr/bin/env bash
# Runs the program headless against a simulated diagnosis source and leaves the screens in a
# folder:  scripts/diag-headless.sh elm|tester [OUTDIR]   (after a build in build/)
set -euo pipefail
kind=${1:-elm}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/build/diag-$kind}
mkdir -p "$out/home"
cd "$out"
"$root/build/sim/trivex-sim" "--$kind" --diag-com 10 >paths.txt 2>sim.txt </dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q '^COM\[10\]' sim.txt 2>/dev/null && break; sleep 0.1; done
{ grep -E '^(DIAGTYPE|DIAGNOSEPORT|COM\[10\])=' sim.txt; echo "HOVEDDIR=$out/home"; echo "MIDTID=0.5"; } >diag.cfg
"$root/build/src/app/trivex" diag.cfg --headless --keys "$root/examples/diag/$kind-keys.txt"
echo "screens in $out:"; ls "$out"
