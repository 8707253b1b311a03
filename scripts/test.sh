#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs every test through CTest.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300
cd "$top"
# The Debian package: built from the same build and checked (file list, unit, unpacked programs).
scripts/package.sh build
