#!/usr/bin/env bash
# Texts reach the screen and the files as Windows-1252. A literal with a letter beyond ASCII must
# therefore be converted while compiling (the _w suffix); one without it reaches the operator as
# UTF-8 bytes ("pÃ¥" for "på"). A letter that was encoded twice in the source shows the same way.
# Only the command-line help, which goes to a UTF-8 terminal, stays UTF-8.
#   check_texts.sh SRC_DIR
set -uo pipefail
src=$1
bad=0
# Ã or Â before a second byte of a Danish letter or a sign: text that was encoded twice.
if grep -rnP --include=*.cpp --include=*.h '\xC3\x83[\xC2\xC3]|\xC3\x82[\xC2\xC3]|Ã[¥¸¦…˜†©]' "$src"; then
    echo "double-encoded letters above"
    bad=1
fi
# Each line without its comment (a // outside a string literal), then its literals.
while IFS= read -r hit; do
    case "$hit" in
        "$src"/app/main.cpp:*) continue ;;  # the usage text for the terminal
    esac
    echo "$hit"
    bad=1
done < <(find "$src" \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 perl -ne '
    my $code = $_;
    $code =~ s{^((?:[^"/]|"(?:[^"\\]|\\.)*"|/(?!/))*)//.*$}{$1};
    print "$ARGV:$.:$_" if $code =~ /"(?:[^"\\]|\\.)*[^\x00-\x7F](?:[^"\\]|\\.)*"(?!_w)/;
    close ARGV if eof;')
[ "$bad" -eq 0 ] && echo "every text beyond ASCII is converted while compiling"
exit "$bad"
