#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs every test through CTest,
# then the same for the headless build (VTS_GUI=OFF: libraries, CLI, tools and their tests, no Qt
# Widgets), so that the split between the logic and the desktop program stays honest.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
scripts/install-deps.sh
jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

# The headless tree: every library, the CLI, the tools and their tests, without Qt Widgets.
cmake -S . -B build-nogui -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTS_GUI=OFF "${launcher[@]}" >/dev/null
cmake --build build-nogui -j"$jobs"
if ldd build-nogui/bin/veltiemposync-cli | grep -q 'libQt6\(Gui\|Widgets\)'; then
    echo "test: the headless build links Qt Widgets" >&2
    exit 1
fi
(cd build-nogui && ctest --output-on-failure -j"$jobs" --timeout 300)

# The Debian package: built from the same build and checked (file list, unit, unpacked programs).
scripts/package.sh build
