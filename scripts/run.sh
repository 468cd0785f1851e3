#!/usr/bin/env bash
# Builds the release configuration and starts the program from the staged tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release
exec build/release/stage/bin/qelstudio "$@"
