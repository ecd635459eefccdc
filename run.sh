#!/usr/bin/env bash
# Installs what is missing, builds and starts Belvarion. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

belvarion_install_packages
belvarion_configure build
cmake --build build --target Belvarion -j "$(belvarion_jobs)"
exec ./build/Belvarion "$@"
