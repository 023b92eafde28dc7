#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
rm -rf build
cmake --preset default
cmake --build --preset default
ctest --preset default -j"$(nproc)"
