#!/usr/bin/env bash
# Builds the browser and starts it; an optional address opens in the first tab.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tavrel
exec ./build/release/tavrel "$@"
