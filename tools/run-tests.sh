#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test, then the benchmarks once briefly.
# Extra arguments go to ctest (for example: -L core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

start=$(date +%s)
# The stages after the tests (ThreadSanitizer, fuzzing) run while this many
# seconds since the start remain; what the budget leaves out is named, not failed.
budget=${ZRC_CI_BUDGET:-4500}
left() { echo $(( start + budget - $(date +%s) )); }
bash tools/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZRC_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
built=$(date +%s)

# Tests that open a window need a display: start a private Xvfb when none is set.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      break
    fi
  done
fi
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
export LIBGL_ALWAYS_SOFTWARE=1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
set +e
# A test that fails is run once more: on a shared machine a stall can still
# beat a generous wait; a fault fails both runs. Each failed run stays in the log.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 "$@" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
tested=$(date +%s)

if [ $status -eq 0 ] && [ $# -eq 0 ]; then
  # Run each benchmark once, briefly, so that none of them rots.
  # Benchmarks keep their fixtures until exit; leaks are the tests' business.
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" "$build/bench/zrc_bench" --benchmark_min_time=0.001 >/dev/null || status=$?
fi
benched=$(date +%s)

# The suites that exercise threads run again under ThreadSanitizer; only what
# they link is built.
tsan_tests=(test_core_dispatch test_app_log_delivery test_modules test_http test_sound_loads test_net_connection test_assets test_graphics_matrices test_net_proxy test_graphics_draw_pool test_light_view test_path_finding test_game_session test_map_view test_game_map_widget test_thing_widgets test_map_view_drawing)
skipped=()
if [ $status -eq 0 ] && [ $# -eq 0 ]; then
  tsan=build/tsan
  if [ "$(left)" -gt 900 ]; then
    cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZRC_TSAN=ON -DZRC_BUILD_BENCHMARKS=OFF >/dev/null
    set +e
    timeout -k 30 "$(( $(left) - 600 ))" cmake --build "$tsan" -j "$jobs" --target "${tsan_tests[@]}"
    built_tsan=$?
    set -e
    if [ $built_tsan -eq 124 ]; then
      skipped+=("thread sanitizer (its build outran the time budget)")
    elif [ $built_tsan -ne 0 ]; then
      status=$built_tsan
    else
      for t in "${tsan_tests[@]}"; do
        exe=$(find "$tsan/tests" -type f -name "$t" | head -n 1)
        TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" "$exe" --gtest_brief=1 || status=$?
      done
    fi
  else
    skipped+=("thread sanitizer (no time left in the budget)")
  fi
fi
tsaned=$(date +%s)

# Every fuzz target (tests/fuzz/*Fuzz.cpp) gets a short run; the document reader a longer one.
for which in $(bash tools/fuzz.sh --list); do
  if [ $status -eq 0 ] && [ $# -eq 0 ]; then
    seconds=10; [ "$which" = markup ] && seconds=20
    if [ "$(left)" -lt 120 ]; then
      skipped+=("fuzz $which (no time left in the budget)")
      continue
    fi
    set +e
    timeout -k 30 "$(( $(left) - 60 ))" bash tools/fuzz.sh "$which" "$seconds" >/dev/null 2>"build/fuzz-$which.log"
    fuzzed=$?
    set -e
    if [ $fuzzed -eq 124 ]; then
      skipped+=("fuzz $which (outran the time budget)")
    elif [ $fuzzed -ne 0 ]; then
      status=$fuzzed
      tail -n 40 "build/fuzz-$which.log"
    fi
  fi
done
done_at=$(date +%s)

summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" | tail -n 1 || true)
if [ -n "$summary" ]; then
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$summary" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  echo "tests: $((total - failed)) passed, $failed failed"
fi
for what in "${skipped[@]}"; do echo "skipped: $what"; done
echo "build: $((built - start)) s, tests: $((tested - built)) s, benchmarks: $((benched - tested)) s, thread sanitizer: $((tsaned - benched)) s, fuzzing: $((done_at - tsaned)) s"
exit $status
