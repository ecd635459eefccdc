#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer into its own folder and runs every
# test under them, the mutation tests of the file readers with many more inputs than the normal run.
#
#   tools/sanitize.sh                 build into build-sanitize and run the whole suite
#   tools/sanitize.sh -R Mutation     run only the tests that match (any ctest arguments are passed on)
#
# Environment: BELVARION_SANITIZE_DIR (build folder, default build-sanitize), BELVARION_SANITIZE_JOBS (parallel
# build and test jobs, default the processor count), BELVARION_MUTATION_INPUTS (inputs per mutation test,
# default 2000), BELVARION_KILL_STEPS (write steps each kill test stops a writer before, spread from first to last,
# default 24; the ordinary run takes every step).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BELVARION_SANITIZE_DIR:-$root/build-sanitize}"
jobs="${BELVARION_SANITIZE_JOBS:-$(nproc)}"
started=$(date +%s)

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBELVARION_SANITIZE=address,undefined \
  -DBELVARION_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs"
built=$(date +%s)

# Crash tests kill children and plug-ins crash on purpose: the sanitizer leaves those signals to the program.
# Leak reports are off: the framework keeps its singletons until exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:allow_user_segv_handler=1:detect_stack_use_after_return=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export BELVARION_MUTATION_INPUTS="${BELVARION_MUTATION_INPUTS:-2000}"
export BELVARION_KILL_STEPS="${BELVARION_KILL_STEPS:-24}"

status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 1800 "$@" || status=$?
finished=$(date +%s)

echo "sanitize: build $((built - started)) s, tests $((finished - built)) s, total $((finished - started)) s"
exit $status
