#!/usr/bin/env bash
# Installs what is missing, checks that includes follow the arrows between
# the folders (tools/check-includes.py), builds and runs every test: the
# Release build, clang-tidy with the repository's configuration, the same
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, the
# thread-stress test under ThreadSanitizer, and bounded libFuzzer runs. Every
# build treats warnings as errors, and a clang-tidy finding fails the run too.
#
# VELMORAN_QUICK=1     runs the Release tests only.
# VELMORAN_JOBS=N      build and test jobs (default: the processor count).
# VELMORAN_WINDOWS=    1 runs the Windows stage (it fails where mingw-w64 or
#                      wine cannot be installed), 0 leaves it out, auto (the
#                      default) runs it where both can be installed and says
#                      so when it skips.
# VELMORAN_FUZZ_SECONDS=N  each fuzzer's time (the chunk target: at least 60).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

jobs=${VELMORAN_JOBS:-$(nproc)}
export VELMORAN_JOBS=$jobs
stage() { printf '\n==== %s (at %d s)\n' "$*" "$SECONDS"; }

stage "Format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h'
else
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 clang-format --dry-run -Werror

stage "Includes follow the arrows between the folders"
python3 tools/check-includes.py

# Warnings are errors in every build made here; a build by hand keeps them
# warnings (VELMORAN_WERROR).
werror=-DVELMORAN_WERROR=ON

stage "Release build and tests"
cmake --preset release "$werror"
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

if [ "${VELMORAN_QUICK:-0}" = 1 ]; then
  exit 0
fi

windows=${VELMORAN_WINDOWS:-auto}
if [ "$windows" = auto ]; then
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
    windows=1
  else
    windows=0
    echo "test.sh: mingw-w64 or wine is not installed here: the Windows stage is skipped" >&2
  fi
fi
if [ "$windows" = 1 ]; then
  stage "Windows module: Velmoran6.dll cross-built with mingw-w64, tests under wine"
  # The static libraries are built once into build/windows-deps and kept.
  ./tools/windows/build-deps.sh
  cmake --preset windows "$werror"
  cmake --build --preset windows -j "$jobs"
  ctest --preset windows -j "$jobs"
fi

stage "clang-tidy"
# Every source of ours in the Release build's compile database; any finding
# (warning or error) fails the run, and so does a file clang-tidy cannot read.
tidy_log=build/release/clang-tidy.log
sources="^$(pwd)/(vst|plugin|lv2|processing|standardLib|processors|description|parameters|editor|controls|toolkit|platform|host|resources|tools|python|tests|bench)/"
if ! run-clang-tidy -p build/release -j "$jobs" -quiet "$sources" >"$tidy_log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$tidy_log" | grep -E -A4 '(warning|error): ' >&2 || cat "$tidy_log" >&2
  echo "clang-tidy failed (full output in $tidy_log)" >&2
  exit 1
fi
if sed 's/\x1b\[[0-9;]*m//g' "$tidy_log" | grep -E -A4 '(warning|error): ' >&2; then
  echo "clang-tidy found the above (full output in $tidy_log)" >&2
  exit 1
fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan "$werror"
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

stage "ThreadSanitizer: the thread-stress test"
cmake --preset tsan "$werror"
cmake --build --preset tsan -j "$jobs" --target test_stress
ctest --preset tsan -R '^Stress\.'

stage "libFuzzer, bounded runs"
fuzz_seconds=${VELMORAN_FUZZ_SECONDS:-20}
cmake --preset fuzz "$werror"
targets=(fuzz_chunk fuzz_string2parameter fuzz_description fuzz_dispatch)
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  regressions=tests/fuzz/regressions/$name
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "build/fuzz/bin/$target" "$regressions"/*
  fi
  seconds=$fuzz_seconds
  # The chunk target guards the persisted state: it gets a full minute.
  if [ "$name" = chunk ]; then seconds=$((fuzz_seconds > 60 ? fuzz_seconds : 60)); fi
  corpus=$(mktemp -d)
  "build/fuzz/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$target-" "$corpus" 2>&1 | grep -E '^(stat::number_of_executed_units|Done)|ERROR|runtime error' || true
  rm -rf "$corpus"
  if ls "build/fuzz/$target-"* >/dev/null 2>&1; then
    echo "fuzzer $target found a crash: $(ls build/fuzz/$target-*)" >&2
    exit 1
  fi
done

stage "Done"
