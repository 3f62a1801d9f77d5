#!/usr/bin/env bash
# The static libraries of src/ in layer order: every symbol a library needs from another library
# of the program must be defined in an earlier layer, so the link graph has no cycle.
#   check_links.sh LIB:LAYER:DIR ...   (LIB a path to the .a file)
set -uo pipefail
declare -A def_by  # symbol -> index of the library with its strong definition
declare -A own     # "index symbol" -> defined (also weakly) in that library itself
libs=() ; lay=() ; dirs=()
for arg in "$@"; do
    IFS=: read -r lib layer dir <<<"$arg"
    libs+=("$lib"); lay+=("$layer"); dirs+=("$dir")
done
for i in "${!libs[@]}"; do
    while read -r kind sym; do
        own["$i $sym"]=1
        # Inline functions and templates are defined weakly wherever they are used: no dependency.
        [[ $kind == [TDBR] ]] && def_by[$sym]=$i
    done < <(nm --defined-only -g "${libs[$i]}" 2>/dev/null | awk 'NF==3 {print $2, $3}')
done
bad=0
for i in "${!libs[@]}"; do
    while read -r sym; do
        [ -n "${own["$i $sym"]:-}" ] && continue
        j=${def_by[$sym]:-}
        [ -z "$j" ] && continue
        [ "$j" = "$i" ] && continue
        if [ "${lay[$j]}" -gt "${lay[$i]}" ] || { [ "${lay[$j]}" -eq "${lay[$i]}" ] && [ "${dirs[$j]}" != "${dirs[$i]}" ]; }; then
            echo "$(basename "${libs[$i]}") (src/${dirs[$i]}) needs $(c++filt "$sym") from $(basename "${libs[$j]}") (src/${dirs[$j]})"
            bad=1
        fi
    done < <(nm -u "${libs[$i]}" 2>/dev/null | awk '{print $NF}' | sort -u)
done
[ "$bad" -eq 0 ] && echo "${#libs[@]} libraries, every symbol from an earlier layer"
exit "$bad"
