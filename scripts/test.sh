#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build
# (with the end-to-end tests in tmux, and the classroom server's tests in a
# browser), a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and short fuzzing runs when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The classroom server and its page in headless Chromium, on the release build.
GRAMMATIKUS_BIN="$PWD/build/grammatikus" npm --prefix web test

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DGRAMMATIKUS_SANITIZE=ON > /dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

if command -v clang++ > /dev/null; then
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON > /dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_item_reader fuzz_line_input
  for target in fuzz_item_reader fuzz_line_input; do
    corpus=$(mktemp -d)
    build-fuzz/$target -max_total_time=30 -print_final_stats=0 "$corpus" 2>&1 | tail -n 1
    rm -rf "$corpus"
  done
fi
echo "Alle Tests bestanden."
