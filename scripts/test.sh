#!/usr/bin/env bash
# Installs what is missing, checks the shell scripts, the C++ layout and
# the classroom server's JavaScript, builds, and runs every test: the
# release build (with the end-to-end tests in tmux, and the classroom
# server's tests in a browser), a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# fixed fuzzing runs when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/check-style.sh
# The classroom server's JavaScript: TypeScript's checker over the files
# marked // @ts-check, and the linter.
npm --prefix web run check
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The classroom server and its page in headless Chromium, on the release
# build: the trainer's build for the tests, and the program's own where its
# title is tested.
GRAMMATIKUS_TEST_BIN="$PWD/build/grammatikus-test" GRAMMATIKUS_BIN="$PWD/build/grammatikus" npm --prefix web test

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DGRAMMATIKUS_SANITIZE=ON > /dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The tests that start threads, under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DGRAMMATIKUS_TSAN=ON > /dev/null
cmake --build build-tsan -j"$jobs"
ctest --test-dir build-tsan --output-on-failure -j"$jobs"

if command -v clang++ > /dev/null; then
  # Optimised: eight times the runs in the same time (the checks are the
  # targets' own and stay on).
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON > /dev/null
  # Runs per target: some fifteen seconds each on a desk machine.
  declare -A runs=([fuzz_item_reader]=200000 [fuzz_line_input]=25000 [fuzz_number_format]=200000
                   [fuzz_screen_writer]=2500 [fuzz_list_agreement]=30000)
  targets=("${!runs[@]}")
  cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"
  # Each replays its corpus (the seeds and every finding fixed since), then
  # fuzzes a fixed number of runs from a fixed seed: the same tree gives the
  # same answer on every run. Fuzzing for time is scripts/fuzz.sh. The runs
  # are in a copy of the corpus: what a run adds stays out of the tree. A
  # finding fails the tests, with its report.
  for target in "${targets[@]}"; do
    corpus=$(mktemp -d)
    log=$(mktemp)
    cp tests/fuzz/corpus/"$target"/* "$corpus"/
    if build-fuzz/"$target" -seed=1 -runs="${runs[$target]}" -max_len=1024 -print_final_stats=0 \
        -artifact_prefix="$corpus/" "$corpus" > "$log" 2>&1; then
      echo "$target: $(tail -n 1 "$log")"
      rm -rf "$corpus" "$log"
    else
      tail -n 40 "$log"
      echo "$target: FEHLER, die Eingabe liegt in $corpus" >&2
      exit 1
    fi
  done
fi
echo "Alle Tests bestanden."
