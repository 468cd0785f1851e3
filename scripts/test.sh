#!/usr/bin/env bash
# The one test command: installs what is missing, configures, builds and runs
# every test with the sanitizers on. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test -j "$(nproc)"
