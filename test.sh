#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

belvarion_install_packages
# No test runs the benchmarks: a new build folder builds them only when asked
# (cmake --build build --target belvarion_benchmarks).
belvarion_configure build -DBELVARION_BENCHMARKS_IN_ALL=OFF
belvarion_build_and_test build "$@"
