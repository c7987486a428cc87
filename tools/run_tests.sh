#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing, then builds
# every program and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_missing_packages "${kelvane_build_packages[@]}"
cmake -S . -B build && cmake --build build -j"$(nproc)" && ctest --test-dir build --output-on-failure -j"$(nproc)"
