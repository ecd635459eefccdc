#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

belvarion_install_packages
belvarion_configure build
cmake --build build -j "$(belvarion_jobs)"
cd build
ctest --output-on-failure -j "$(belvarion_jobs)" "$@"
