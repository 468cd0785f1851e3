#!/usr/bin/env bash
# Builds the program and the data files it reads (release configuration) and
# starts it from the staged tree. The tests, benchmarks and fuzz replays are
# not built here: scripts/test.sh and a full release build do that.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release --target qelstudio staged_data
exec build/release/stage/bin/qelstudio "$@"
