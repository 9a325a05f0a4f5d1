#!/usr/bin/env bash
# Builds one fuzz target in the test build (build/test, clang: its framework
# carries libFuzzer's coverage hooks) and runs it briefly over its seed corpus.
# Usage: tools/fuzz.sh <name> [seconds, default 20] [extra libFuzzer arguments...]
#        tools/fuzz.sh --list    names every target
# ZRC_FUZZ_PREBUILT=1 runs the target as built, for callers that built every
# target before running several at once.
# A target is a file tests/fuzz/*Fuzz.cpp whose first lines say
#   // fuzz-target: <name>
#   // fuzz-max-len: <bytes>        (optional, default 4096)
#   // fuzz-seeds: <dir> [<dir>...] (optional, default tests/fuzz/corpus/<name>)
# so a new target is one new file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

header() { sed -n "s|^// $2: ||p" "$1" | head -n 1; }

if [ "${1:-}" = --list ]; then
  for f in tests/fuzz/*Fuzz.cpp; do header "$f" fuzz-target; done
  exit 0
fi

which=${1:?usage: tools/fuzz.sh <name>|--list [seconds] [libFuzzer arguments...]}
seconds=${2:-20}
shift $(( $# < 2 ? $# : 2 ))

source=""
for f in tests/fuzz/*Fuzz.cpp; do
  [ "$(header "$f" fuzz-target)" = "$which" ] && source=$f
done
[ -n "$source" ] || { echo "unknown fuzz target: $which (tools/fuzz.sh --list)" >&2; exit 2; }
target=fuzz_$which
max_len=$(header "$source" fuzz-max-len); max_len=${max_len:-4096}
read -r -a seeds <<<"$(header "$source" fuzz-seeds)"
[ ${#seeds[@]} -gt 0 ] || seeds=("tests/fuzz/corpus/$which")

build=build/test
if [ "${ZRC_FUZZ_PREBUILT:-0}" != 1 ]; then
  grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$build/CMakeCache.txt" 2>/dev/null || bash tools/configure-tests.sh "$build"
  cmake --build "$build" -j "$(nproc)" --target "$target"
fi

# The corpus grows in a scratch copy; the seeds in the tree stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$which" = assets ]; then
  # The seeds are kept as text, named <schema>.<root message>.txtpb, and encoded here.
  for seed in tests/fuzz/corpus/assets/*.txtpb; do
    name=$(basename "$seed" .txtpb)
    schema=${name%%.*}
    protoc -Isrc/protobuf --encode="talvuren.protobuf.$schema.${name#*.}" "$schema.proto" <"$seed" >"$work/$name"
  done
else
  for dir in "${seeds[@]}"; do
    cp "$dir"/* "$work/"
  done
fi

# A target's dictionary of tokens, when it has one, beside its corpus.
dict=()
[ -f "tests/fuzz/$which.dict" ] && dict=(-dict="tests/fuzz/$which.dict")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$build/tests-fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 "${dict[@]}" \
  -artifact_prefix="$build/tests-fuzz/$which-" "$@" "$work"
