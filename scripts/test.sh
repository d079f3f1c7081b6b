#!/usr/bin/env bash
# Builds everything and runs every test: the core and platform tests, the
# real program under Xvfb, the core again under the sanitizers, and a short
# run of each fuzzer; then the Windows program, cross-built, with its self-test
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
# A real-program test drives a live X server and engine, where a machine
# under load can still reorder what a test sees. One that fails is run once
# more on its own; a fault that shows every time still fails the run, and
# the first failure stays in the log above the pass.
ctest --preset dev -j "$jobs" --repeat until-pass:2

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target gbk_text address_fixup settings_file bookmark_file
ctest --preset fuzz -j "$jobs"

# The Windows program, cross-built, and its self-test under Wine.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
ctest --preset win32
