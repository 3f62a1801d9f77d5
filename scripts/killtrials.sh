#!/usr/bin/env bash
# kill -9 trials of the archive: for each operation (save, pack, delete, index), N times: a fresh
# archive, the operation killed with SIGKILL after a random delay within its running time, one
# start of the program on that archive (headless, no keys), then a check that every live
# measurement loads byte for byte from its own index entry and no entry loads another's samples.
#
#   bash scripts/killtrials.sh [BUILD_DIR] [N]      (defaults: build 200)
#
# Prints per operation the number of trials, how many were killed before the end, and the faults.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
N=${2:-200}
KT=$BUILD/tests/archive/killtrial
TRIVEX=$BUILD/src/app/trivex
[ -x "$KT" ] && [ -x "$TRIVEX" ] || cmake --build "$BUILD" --target killtrial trivex >/dev/null
KT=$(realpath "$KT"); TRIVEX=$(realpath "$TRIVEX")
# The main folder is HOVEDDIR, at most 30 characters.
WORK=$(mktemp -d /tmp/kt.XXXX)
trap 'rm -rf "$WORK"' EXIT
DIR=$WORK/h/
SEED=$WORK/seed/
# The index holds full names: the archive is made in place and copied aside.
"$KT" setup "$DIR" >/dev/null || { echo "setup failed"; exit 1; }
cp -a "$DIR" "$SEED"
printf 'HOVEDDIR=%s\n' "$DIR" >"$WORK/t.cfg"
: >"$WORK/keys.txt"
total_faults=0
for op in save pack delete index; do
  # How long the operation runs when nothing stops it (mean of three), in microseconds.
  us=0
  for _ in 1 2 3; do
    rm -rf "$DIR"; cp -a "$SEED" "$DIR"
    t0=$(date +%s%N); "$KT" op "$op" "$DIR"; t1=$(date +%s%N)
    us=$(( us + (t1 - t0) / 3000 ))
  done
  killed=0; faults=0
  for ((i = 0; i < N; i++)); do
    rm -rf "$DIR"; cp -a "$SEED" "$DIR"
    delay=$(( RANDOM * 32768 + RANDOM ))
    delay=$(( delay % (us + 1) ))
    "$KT" op "$op" "$DIR" &
    pid=$!
    sleep "$(printf '0.%06d' "$delay")"
    kill -9 "$pid" 2>/dev/null && killed=$((killed + 1))
    wait "$pid" 2>/dev/null
    [ -x "$TRIVEX" ] || exit 1
    (cd "$WORK" && HOME="$WORK" SDL_AUDIODRIVER=dummy "$TRIVEX" --headless --keys keys.txt t.cfg >/dev/null 2>&1)
    if ! out=$("$KT" check "$DIR"); then
      faults=$((faults + 1))
      echo "$op trial $i (kill after ${delay} us): $out" | head -5
    fi
  done
  echo "$op: $N trials, $killed killed before the end (operation takes about $((us / 1000)) ms), $faults with a fault"
  total_faults=$((total_faults + faults))
done
[ "$total_faults" -eq 0 ]
