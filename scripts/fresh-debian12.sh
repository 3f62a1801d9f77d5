#!/usr/bin/env bash
# The README's two commands as a newcomer runs them on a fresh Debian 12: debootstrap makes a
# minimal bookworm root, a clean clone of this checkout's HEAD goes into it, and there, with
# nothing in the environment but PATH=/usr/bin:/bin and a new HOME, `bash scripts/test.sh` runs,
# then `bash scripts/run.sh --demo` (headless with a short key script, since the root has no
# display; it must end with exit code 0 and a screenshot, and leave the clone as it was checked
# out: logs and builds are all ignored, so a package built after it is not "-dirty"). Needs
# root and a Debian mirror; the
# root is removed afterwards unless it was named. Not part of the default test run.
#   bash scripts/fresh-debian12.sh [ROOT]        (MIRROR=URL for another mirror than deb.debian.org)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian12.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
export PATH="$PATH:/usr/sbin:/sbin"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
MIRROR=${MIRROR:-http://deb.debian.org/debian}
KEEP=${1:+yes}
ROOT=${1:-$(mktemp -d /var/tmp/trivex-fresh.XXXXXX)}
# The root's / as on any machine: the print tests' backend (user lp) and the access test (user
# nobody) must pass through it, which mktemp's 0700 would not let them.
chmod 0755 "$ROOT"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; done
  [ -n "$KEEP" ] || rm -rf --one-file-system "$ROOT" "$ROOT.debootstrap.log"
}
trap cleanup EXIT
if [ ! -e "$ROOT/etc/debian_version" ]; then
  echo "== debootstrap bookworm into $ROOT"
  debootstrap --variant=minbase bookworm "$ROOT" "$MIRROR" >"$ROOT.debootstrap.log" 2>&1 ||
    { tail -20 "$ROOT.debootstrap.log" >&2; exit 1; }
fi
cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
# Services that packages would start inside the root stay stopped; the tests start their own.
printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
chmod 0755 "$ROOT/usr/sbin/policy-rc.d"
for m in proc sys dev dev/pts; do
  mkdir -p "$ROOT/$m"
  case $m in
    proc) mount -t proc proc "$ROOT/proc" ;;
    *) mount --bind "/$m" "$ROOT/$m" ;;
  esac
  mounted+=("$ROOT/$m")
done
rm -rf "$ROOT/root/trivex"
git clone -q --no-hardlinks . "$ROOT/root/trivex"
git -C "$ROOT/root/trivex" checkout -q "$(git rev-parse HEAD)"
newcomer() {  # runs $1 in the clone as a newcomer would
  local home
  home=$(chroot "$ROOT" /usr/bin/mktemp -d)
  chroot "$ROOT" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$home" /bin/bash -c "cd /root/trivex && $1"
}
echo "== bash scripts/test.sh"
newcomer 'bash scripts/test.sh'
echo "== bash scripts/run.sh --demo"
printf 'wait 5000\nshot /tmp/fresh-demo.png\nkey Alt+X\n' >"$ROOT/tmp/fresh-keys.txt"
newcomer 'bash scripts/run.sh --demo --headless --keys /tmp/fresh-keys.txt && test -s /tmp/fresh-demo.png'
changed=$(chroot "$ROOT" git -C /root/trivex status --porcelain)
[ -z "$changed" ] || { echo "fresh-debian12.sh: the commands left the clone changed:" >&2; echo "$changed" >&2; exit 1; }
echo "fresh-debian12.sh: both commands passed on a fresh Debian 12"
