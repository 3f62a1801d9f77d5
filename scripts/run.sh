#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Extra arguments go to trivex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target trivex trivex-sim
exec ./build/src/app/trivex "$@"
