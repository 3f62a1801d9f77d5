#!/usr/bin/env bash
# Several programs on one main folder: for each case, N times, a fresh main folder and real
# separate processes started together, each saving 30 or 40 measurements a few ms apart (in the
# last case one of them deletes and packs as it goes); when they have ended, a check that every
# save reported as "Måling er Gemt" has its index entry and loads its own samples, that no entry
# loads another's, and that every day file reads whole from its first unit to its last.
#
#   bash scripts/sharetrials.sh [BUILD_DIR] [N]      (defaults: build 10)
#
# Prints per case the trials, the saves reported, those lost, the "Disk Full" messages and the
# trials with a fault.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
N=${2:-10}
KT=$BUILD/tests/archive/killtrial
[ -x "$KT" ] || cmake --build "$BUILD" --target killtrial >/dev/null
KT=$(realpath "$KT")
WORK=$(mktemp -d /tmp/st.XXXX)
trap 'rm -rf "$WORK"' EXIT
DIR=$WORK/h/   # HOVEDDIR, short: BILER.INX holds the day files under it by their full names
total_faults=0
# name: processes (kind:count:gap ms, ...)
for setup in "2x30@20ms share:30:20,share:30:20" \
            "2x40@1ms share:40:1,share:40:1" \
            "4x40@1ms share:40:1,share:40:1,share:40:1,share:40:1" \
            "4x40@20ms share:40:20,share:40:20,share:40:20,share:40:20" \
            "save+pack share:40:5,churn:40:5"; do
  name=${setup%% *}; procs=${setup#* }
  faults=0; saved=0; full=0; lost=0
  for ((i = 0; i < N; i++)); do
    rm -rf "$DIR"; mkdir -p "$DIR"
    pids=(); id=0
    IFS=, read -ra list <<<"$procs"
    for p in "${list[@]}"; do
      IFS=: read -r kind count gap <<<"$p"
      id=$((id + 1))
      "$KT" "$kind" "$id" "$count" "$gap" "$DIR" >"$WORK/out.$id" &
      pids+=($!)
    done
    wait "${pids[@]}"
    for ((k = 1; k <= id; k++)); do
      read -r _ s _ f _ <"$WORK/out.$k"
      saved=$((saved + s)); full=$((full + f))
    done
    if ! out=$("$KT" sharecheck "$DIR"); then
      faults=$((faults + 1))
      lost=$((lost + $(grep -c "has no entry" <<<"$out")))
      echo "$name trial $i:"; grep FAULT <<<"$out" | head -5
    fi
  done
  echo "$name: $N trials, $saved saves reported, $lost lost, $full \"Disk Full\", $faults with a fault"
  total_faults=$((total_faults + faults + full))
done
[ "$total_faults" -eq 0 ]
