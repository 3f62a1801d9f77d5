#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the program and the tests need (only those
# missing), then configures the build folder given as $1 (default: build) with the options in $2.
set -euo pipefail
# dpkg wants ldconfig and start-stop-daemon, which a PATH of /usr/bin:/bin alone does not reach.
export PATH="$PATH:/usr/sbin:/sbin"
PKGS=(build-essential cmake ninja-build pkg-config git
      libsdl2-dev libfreetype-dev libfontconfig1-dev libpng-dev fonts-liberation2
      libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev
      libcups2-dev libsdl2-image-dev cups-daemon cups-client poppler-utils
      xvfb xdotool x11-utils x11-apps x11-xserver-utils
      dpkg-dev lintian man-db file)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
