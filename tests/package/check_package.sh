#!/usr/bin/env bash
# check_package.sh BUILD_DIR VERSION: builds the .deb from BUILD_DIR, unpacks it with dpkg -x and
# runs what it installed. As root the serial-port access message is also checked end to end, by
# running the installed program as nobody against a device node nobody may open.
set -uo pipefail
build=$1
version=$2
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# A scratch folder nobody can traverse too (the access check runs the program as nobody).
scratch=$(mktemp -d /tmp/trivex-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

(cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pkg/trivex_"$version"-*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no package built"; cat "$scratch/cpack.log"; exit 1; }

# What dpkg-shlibdeps found, and the fonts that no binary shows.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libfreetype6 libfontconfig1 libpng16-16 libcups2 libcairo2 \
           "fonts-liberation2 | fonts-liberation" hicolor-icon-theme; do
    [[ "$depends" == *"$lib"* ]] || bad "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/trivex usr/bin/trivex-sim usr/bin/trivex-log usr/share/man/man1/trivex.1.gz \
         usr/share/man/man1/trivex-sim.1.gz usr/share/man/man1/trivex-log.1.gz \
         usr/share/applications/trivex.desktop usr/share/icons/hicolor/scalable/apps/trivex.svg \
         usr/share/icons/hicolor/48x48/apps/trivex.png usr/share/icons/hicolor/256x256/apps/trivex.png \
         usr/share/doc/trivex/copyright usr/share/doc/trivex/changelog.Debian.gz usr/share/doc/trivex/README.Debian \
         usr/share/doc/trivex/README.md usr/share/doc/trivex/examples/trivex.cfg; do
    [ -e "$root/$f" ] || bad "not installed: /$f"
done
if file "$root/usr/bin/trivex" | grep -q "not stripped"; then bad "trivex is not stripped"; fi

v=$("$root/usr/bin/trivex" --version)
[[ "$v" == "trivex $version"* ]] || bad "--version said '$v'"

# The desktop entry's program and icon are the installed ones.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/trivex.desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || bad "Exec=$exec_line is no installed program"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/trivex.desktop")
[ -e "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || bad "Icon=$icon is not installed"

# Manual pages render without a warning and have a NAME line that whatis can index.
for page in trivex trivex-sim trivex-log; do
    gz=$root/usr/share/man/man1/$page.1.gz
    warn=$(MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null)
    [ -z "$warn" ] || bad "man $page: $warn"
    lexgrog "$gz" | grep -q "\"$page - " || bad "lexgrog finds no NAME in $page.1"
    MANWIDTH=80 man -l "$gz" 2>/dev/null | grep -q "EXIT STATUS" || bad "$page.1 has no EXIT STATUS section"
done

# Every option that trivex --help names is in its manual page.
manpage=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/trivex.1.gz" 2>/dev/null)
for opt in $("$root/usr/bin/trivex" --help | grep -o -- '--[a-z]\+\(=N\)\?' | sort -u); do
    grep -q -- "$opt" <<<"$manpage" || bad "man trivex lacks $opt"
done
grep -q -- "--demo\[=N\]" <<<"$manpage" || bad "man trivex lacks --demo[=N]"
# trivex-log reads a recording the installed programs make.
printf '# trivex port recording 1\n937 1 > 0250D007E8FDE8FD0004000003\n' >"$scratch/rec.log"
"$root/usr/bin/trivex-log" "$scratch/rec.log" >"$scratch/rec.txt" 2>&1 || bad "trivex-log ended with $?: $(cat "$scratch/rec.txt")"
grep -q "02 50 D0 07" "$scratch/rec.txt" || bad "trivex-log did not show the recorded bytes: $(cat "$scratch/rec.txt")"

# A demo run from the unpacked root: the simulated rolling road answers and a run is under way.
mkdir -p "$scratch/home" "$scratch/run"
printf 'wait 3000\ndump x.txt\nshot x.png\n' >"$scratch/run/demo.keys"
(cd "$scratch/run" && HOME=$scratch/home timeout 120 "$root/usr/bin/trivex" --demo --headless --keys demo.keys) ||
    bad "trivex --demo ended with $?"
# The message line shows only its last texts; the status log has them all.
grep -q "Start COM1:OK." "$scratch/run/StatusScr.txt" 2>/dev/null || bad "demo: the controller port did not start"
grep -q "Tid TIL" "$scratch/run/StatusScr.txt" 2>/dev/null || bad "demo: no measurement under way"
[ -s "$scratch/run/x.txt" ] || bad "demo: no screen dump"
[ "$(head -c 8 "$scratch/run/x.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    bad "demo: no screenshot"

# A controller port the user may not open: the message names the device and the group, once.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    nb=$scratch/nobody
    mkdir -p "$nb/home"
    : >"$nb/ttyDenied"
    chmod 600 "$nb/ttyDenied"
    printf 'BOXTYPE=7\r\nTRIVPORT=1\r\nCOM[1]=%s\r\nHOVEDDIR=%s/home/TRIVEX/\r\n' "$nb/ttyDenied" "$nb" >"$nb/t.cfg"
    printf 'wait 2000\ndump x.txt\nwait 10500\n' >"$nb/k"
    chown -R nobody "$nb/home"
    chmod 777 "$nb"
    (cd "$nb" && HOME=$nb/home timeout 120 setpriv --reuid=nobody --regid=nogroup --clear-groups \
        "$root/usr/bin/trivex" --headless --keys k t.cfg) || bad "trivex as nobody ended with $?"
    log=$(iconv -f WINDOWS-1252 -t UTF-8 "$nb/StatusScr.txt" 2>/dev/null)
    want="ingen adgang til $nb/ttyDenied - brugeren skal være i gruppen dialout"
    n=$(grep -o "$want" <<<"$log" | wc -l)
    [ "$n" -eq 1 ] || bad "StatusScr.txt has the access message $n times: $log"
    grep -q "Genstarter" <<<"$log" || bad "no retry after 10 s: $log"
    # The two message lines, which the long message fills, as one text.
    tail -2 "$nb/x.txt" 2>/dev/null | tr -d '\n' | grep -q "$want" || bad "message line lacks the access message"
else
    echo "access message end to end: not run (needs root and setpriv to become nobody)"
fi

[ "$fail" -eq 0 ] && echo "package $(basename "$deb"): installed, runs, manual pages render"
exit "$fail"
