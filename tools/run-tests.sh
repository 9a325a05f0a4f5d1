#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets in the same
# build) and runs every test, the benchmarks once briefly, the threaded suites
# under ThreadSanitizer and every fuzz target; it ends with a table of the
# stages. Extra arguments go to ctest (for example: -L core) and leave out the
# stages after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

# Each stage's name, wall time, processor time and what it counted, for the
# closing table. The processor time (of the finished child processes, user
# and system) tells what a stage costs on a machine shared with other work.
stage_names=()
stage_seconds=()
stage_cpu=()
stage_counts=()
skipped=()
# Sets cpu. `times` runs in this shell: in a command substitution it would
# count the finished children of a new process, none.
times_file=$(mktemp)
cpu_now() {
  times >"$times_file"
  cpu=$(tail -n 1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t }')
}
stage_start=$(date +%s)
cpu_now
stage_cpu_start=$cpu
# Processor time of a stage that ran beside the current one and has its own
# row; the current stage's row leaves it out.
cpu_aside=0
finish_stage() {
  local now cpu
  now=$(date +%s)
  cpu_now
  stage_names+=("$1")
  stage_seconds+=($((now - stage_start)))
  stage_cpu+=($((cpu - stage_cpu_start - cpu_aside)))
  cpu_aside=0
  stage_counts+=("$2")
  stage_start=$now
  stage_cpu_start=$cpu
}
run_start=$stage_start
# A stage that cannot end before this many seconds since the start is named as
# skipped rather than started: a run the CI stops at its limit reports nothing.
budget=${ZRC_CI_BUDGET:-5100}
left() { echo $((run_start + budget - $(date +%s))); }

# A stage that fails marks the run failed; the stages after it are named as
# skipped and the closing table is still printed.
status=0
failed_stages=()
fail_stage() {
  status=1
  [ ${#failed_stages[@]} -gt 0 ] && [ "${failed_stages[-1]}" = "$1" ] || failed_stages+=("$1")
}
running() { [ $status -eq 0 ]; }

if ! bash tools/install-deps.sh; then fail_stage install; fi
finish_stage install "-"

build=build/test
if running; then
  if ! { bash tools/configure-tests.sh "$build" && cmake --build "$build" -j "$jobs"; }; then fail_stage build; fi
  finish_stage build "$(find "$build" -type f -perm -u+x \( -name 'test_*' -o -name 'fuzz_*' -o -name zrc_bench \) 2>/dev/null | wc -l) programs"
fi

# Displays for the tests: a suite that maps windows owns one while it runs
# (CTest's resource "displays", whose ids are display numbers), so several such
# suites run at once; the other tests share the first. Private Xvfb servers
# are started from display ZRC_DISPLAY_FROM (default 90) on; a display the
# caller set is used alone.
xvfb_pids=()
displays=()
if ! running; then
  :
elif [ -z "${DISPLAY:-}" ]; then
  from=${ZRC_DISPLAY_FROM:-90}
  wanted=$((jobs < 8 ? jobs : 8))
  for n in $(seq "$from" $((from + 60))); do
    [ ${#displays[@]} -lt "$wanted" ] || break
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pids+=($!)
      displays+=("$n")
    fi
  done
  # A server that lost the race for its number to another one has ended.
  started=()
  for i in "${!displays[@]}"; do
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X${displays[$i]}" ] || ! kill -0 "${xvfb_pids[$i]}" 2>/dev/null && break
      sleep 0.1
    done
    kill -0 "${xvfb_pids[$i]}" 2>/dev/null && started+=("${displays[$i]}")
  done
  displays=("${started[@]}")
  if [ ${#displays[@]} -gt 0 ]; then
    export DISPLAY=":${displays[0]}"
  else
    echo "no Xvfb display could be started" >&2
    fail_stage tests
  fi
elif [[ "$DISPLAY" =~ ^:([0-9]+)(\.0)?$ ]]; then
  displays=("${BASH_REMATCH[1]}")
fi
cleanup() {
  [ -z "${bench_pid:-}" ] || kill "$bench_pid" 2>/dev/null || true
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$times_file"
}
trap cleanup EXIT
resources=()
if [ ${#displays[@]} -gt 0 ]; then
  # CTest reads it from the build directory it changes into: an absolute path.
  spec=$root/$build/displays.json
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
    sep=""
    for d in "${displays[@]}"; do
      printf '%s{"id": "%s", "slots": 1}' "$sep" "$d"
      sep=", "
    done
    printf ']}]}\n'
  } >"$spec"
  resources=(--resource-spec-file "$spec")
fi
export LIBGL_ALWAYS_SOFTWARE=1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

total=0
failed=0
if running; then
  set +e
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "${resources[@]}" "$@" 2>&1 | tee "$build/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail_stage tests
  set -e
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" | tail -n 1 || true)
  if [ -n "$summary" ]; then
    failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    total=$(echo "$summary" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  fi
  # Each CTest test is one suite; the listing of each program counts its cases.
  cases=$(find "$build/tests" -name '*_suites.cmake' -exec sed -n 's/^# cases: //p' {} + | awk '{ n += $1 } END { print n + 0 }')
  finish_stage tests "$total suites of $cases cases, $failed failed"
fi

# The stages after the tests need a build whose tests pass; each of them runs
# even when one before it failed, so that one run shows every fault.
later_stages=1
[ $# -eq 0 ] || later_stages=0
later=0
[ $later_stages -eq 0 ] || ! running || later=1
# Each benchmark once, briefly, so that none of them rots. Benchmarks keep
# their fixtures until exit; leaks are the tests' business. They use one core
# for a few minutes: they run beside the thread-sanitizer build, and their row
# of the table has their own wall and processor time.
bench_pid=""
if [ $later -eq 1 ]; then
  rm -f "$build/bench.status" "$build/bench.times"
  (
    start=$(date +%s)
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" "$build/bench/zrc_bench" --benchmark_min_time=0.001 \
      >"$build/bench.log" 2>&1
    rc=$?
    times >"$build/bench.times"
    echo "$rc $(($(date +%s) - start))" >"$build/bench.status"
  ) &
  bench_pid=$!
fi
# The argument says what ran beside them, for their row of the table.
join_benchmarks() {
  [ -n "$bench_pid" ] || return 0
  wait "$bench_pid" || true
  bench_pid=""
  local rc seconds cpu benchmarks
  read -r rc seconds <"$build/bench.status" 2>/dev/null || { rc=1; seconds=0; }
  [ "$rc" = 0 ] || { fail_stage benchmarks; tail -n 40 "$build/bench.log"; }
  cpu=$(tail -n 1 "$build/bench.times" 2>/dev/null | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t }')
  benchmarks=$(grep -cE '^[A-Za-z_][^ ]* +[0-9.]+ [mnu]?s ' "$build/bench.log" || true)
  stage_names+=(benchmarks)
  stage_seconds+=("$seconds")
  stage_cpu+=("${cpu:-0}")
  stage_counts+=("$benchmarks benchmarks${1:+, $1}")
  cpu_aside=$((cpu_aside + ${cpu:-0}))
}

# The suites that exercise threads run again under ThreadSanitizer; only what
# they link is built. gcc builds them: its ThreadSanitizer runtime is a shared
# library, so the allocation counter some of them link replaces operator new
# over it, where clang's static runtime defines the same operators.
tsan_tests=(test_core_dispatch test_app_log_delivery test_modules test_http test_sound_loads test_net_connection
  test_assets test_graphics_matrices test_net_proxy test_graphics_draw_pool test_light_view test_path_finding
  test_game_session test_map_view test_game_map_widget test_thing_widgets test_map_view_drawing)
if [ $later -eq 1 ]; then
  tsan=build/tsan
  # Its build and suites cost about 13 processor-minutes from a clean clone,
  # the benchmarks beside it 3 more: twice that on this machine's cores, and
  # five minutes for the suites' slowest, must fit what is left.
  if [ "$(left)" -lt $((1920 / jobs + 300)) ]; then
    skipped+=("thread sanitizer (time)")
    join_benchmarks
    # Nothing else ran beside them: the next stage starts now.
    stage_start=$(date +%s)
    cpu_now
    stage_cpu_start=$cpu
    cpu_aside=0
  elif ! { cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZRC_TSAN=ON -DZRC_UNITY=ON -DZRC_BUILD_BENCHMARKS=OFF \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null &&
      cmake --build "$tsan" -j "$jobs" --target "${tsan_tests[@]}"; }; then
    fail_stage "thread sanitizer"
    join_benchmarks "beside the thread sanitizer"
    finish_stage "thread sanitizer" "build failed"
  else
    # The suites run side by side, each with its own log; every failing log is shown.
    rm -rf "$tsan/logs"
    mkdir -p "$tsan/logs"
    printf '%s\n' "${tsan_tests[@]}" | TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" xargs -P "$jobs" -I{} \
      sh -c 'exe=$(find "$1/tests" -type f -name "$2" | head -n 1); "$exe" --gtest_brief=1 >"$1/logs/$2.log" 2>&1; echo $? >"$1/logs/$2.status"' \
      _ "$tsan" {}
    tsan_count=0
    tsan_failed=0
    for t in "${tsan_tests[@]}"; do
      if [ "$(cat "$tsan/logs/$t.status" 2>/dev/null)" != 0 ]; then
        fail_stage "thread sanitizer"
        tsan_failed=$((tsan_failed + 1))
        echo "thread sanitizer: $t failed"
        tail -n 60 "$tsan/logs/$t.log"
      fi
      n=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$tsan/logs/$t.log" | tail -n 1)
      tsan_count=$((tsan_count + ${n:-0}))
    done
    join_benchmarks "beside the thread sanitizer"
    finish_stage "thread sanitizer" "${#tsan_tests[@]} suites, $tsan_count tests, $tsan_failed failed"
  fi
fi

# Every fuzz target (tests/fuzz/*Fuzz.cpp) runs briefly, as many at once as
# there are cores; the document reader runs twice as long. On two cores or
# fewer each runs half as long, and shorter still when the time left is short.
if [ $later -eq 1 ]; then
  targets=$(bash tools/fuzz.sh --list)
  count=$(echo "$targets" | wc -w)
  seconds=${ZRC_FUZZ_SECONDS:-$((jobs <= 2 ? 5 : 10))}
  # Rounds of as many targets as cores, the document reader's extra time and
  # a minute for starting, loading the seeds and the leak checks.
  rounds=$(((count + 1 + jobs - 1) / jobs))
  fits=$((($(left) - 60) / rounds))
  [ "$fits" -ge "$seconds" ] || seconds=$fits
  if [ "$seconds" -ge 1 ]; then
    rm -rf build/fuzz-logs
    mkdir -p build/fuzz-logs
    echo "$targets" | ZRC_FUZZ_PREBUILT=1 xargs -P "$jobs" -I{} sh -c \
      's=$2; [ "$1" = markup ] && s=$((s * 2)); bash tools/fuzz.sh "$1" "$s" >build/fuzz-logs/$1.log 2>&1; echo $? >build/fuzz-logs/$1.status' \
      _ {} "$seconds"
    fuzz_failed=0
    for which in $targets; do
      if [ "$(cat "build/fuzz-logs/$which.status" 2>/dev/null)" != 0 ]; then
        fail_stage fuzzing
        fuzz_failed=$((fuzz_failed + 1))
        echo "fuzz $which failed"
        tail -n 40 "build/fuzz-logs/$which.log"
      fi
    done
    finish_stage fuzzing "$count targets, ${seconds} s each, $fuzz_failed failed"
  else
    skipped+=("fuzzing (time)")
  fi
fi

echo
printf '%-18s %8s %10s  %s\n' stage wall processor counts
for i in "${!stage_names[@]}"; do
  printf '%-18s %6s s %8s s  %s\n' "${stage_names[$i]}" "${stage_seconds[$i]}" "${stage_cpu[$i]}" "${stage_counts[$i]}"
done
cpu_now
printf '%-18s %6s s %8s s  on %s cores\n' total $(($(date +%s) - run_start)) "$cpu" "$jobs"
if [ ${#failed_stages[@]} -gt 0 ]; then
  for what in "${failed_stages[@]}"; do echo "failed: $what"; done
  case ${failed_stages[0]} in
    install | build | tests) skipped+=("the stages after ${failed_stages[0]}, which failed") ;;
  esac
fi
if [ $later_stages -eq 0 ]; then
  skipped+=("benchmarks, thread sanitizer, fuzzing (arguments were given to ctest)")
fi
if [ ${#skipped[@]} -eq 0 ]; then
  echo "skipped: none"
else
  for what in "${skipped[@]}"; do echo "skipped: $what"; done
fi
echo "tests: $((total - failed)) suites passed, $failed failed"
exit $status
