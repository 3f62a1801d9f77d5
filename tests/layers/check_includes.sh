#!/usr/bin/env bash
# Every #include "folder/..." of a source under src/ must name the source's own folder or a folder
# of an earlier layer. The device folders are peers: none includes another.
#   check_includes.sh SRC_DIR LAYER...
set -uo pipefail
src=$1
shift
layers=("$@")
layer_of() {
    local top=${1%%/*} i
    for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$top" ] && { echo "$i"; return; }; done
    echo -1
}
bad=0
while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    dir=$(dirname "$rel")
    own=$(layer_of "$dir")
    [ "$own" -lt 0 ] && { echo "$rel: folder $dir is in no layer"; bad=1; continue; }
    while IFS= read -r inc; do
        incdir=$(dirname "$inc")
        [ "$incdir" = "." ] && continue
        [ "$incdir" = "$dir" ] && continue
        # Includes of the repository root (sim/, tests/) are not layers of src/.
        [ -e "$src/$inc" ] || { [[ $inc == sim/* ]] && [ "${layers[$own]}" = app ] && continue; echo "$rel: includes $inc, which is not under src/"; bad=1; continue; }
        other=$(layer_of "$incdir")
        if [ "$other" -gt "$own" ] || { [ "$other" -eq "$own" ] && [ "$incdir" != "$dir" ]; }; then
            echo "$rel: includes $inc (${incdir}), which is not an earlier layer than $dir"
            bad=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" \( -name '*.cpp' -o -name '*.h' \) -print0)
[ "$bad" -eq 0 ] && echo "every include names an earlier layer"
exit "$bad"
