#!/usr/bin/env bash
# Measures what test.sh costs from a cold start: configure, build and test in a new build folder with the compiler
# cache off, pinned to chosen cores, each step timed with its processor time (user + system) and wall time. Then
# splits the build's time by kind of step (from ninja's log) and names the slowest tests.
#
#   tools/measure_build.sh [build folder]      default: build-measure
#
# The logs and the report go to "<build folder>.logs".
#
# Environment: BELVARION_MEASURE_CPUS (cores to pin to, default 0,1), BELVARION_MEASURE_JOBS (parallel build and
# test jobs, default the number of those cores).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-measure}"
cpus="${BELVARION_MEASURE_CPUS:-0,1}"
jobs="${BELVARION_MEASURE_JOBS:-$(taskset -c "$cpus" nproc)}"
logs="$build.logs"
report="$logs/report.txt"

rm -rf "$build" "$logs"
mkdir -p "$logs"
export CCACHE_DISABLE=1

# step <name> <command...>: runs one step pinned to the cores, appends its times to the report.
step() {
  local name="$1"
  shift
  local times="$logs/$name.time"
  local status=0
  /usr/bin/time -f "%U %S %e" -o "$times" taskset -c "$cpus" "$@" > "$logs/$name.log" 2>&1 || status=$?
  read -r user sys wall < <(tail -n 1 "$times")
  printf '%-10s user %8.1f s  system %7.1f s  cpu %8.1f s  wall %8.1f s  (exit %d)\n' \
    "$name" "$user" "$sys" "$(awk "BEGIN { print $user + $sys }")" "$wall" "$status" | tee -a "$report"
}

: > "$report"
echo "cores $cpus, $jobs jobs, $(git -C "$root" rev-parse --short HEAD)" | tee -a "$report"
# Configured as test.sh configures a new build folder.
step configure cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELVARION_BENCHMARKS_IN_ALL=OFF
# Built and tested as test.sh builds and tests (tools/setup.sh): the end-to-end cases start once their programs are
# built, beside the rest of the build and the other cases, so the two are one step.
# Each line of its log starts with the seconds since the step began, for the timeline below.
step build+test bash -c 'set -euo pipefail; source "$1/tools/setup.sh"; measured_jobs="$2"; belvarion_jobs() { echo "$measured_jobs"; }
  belvarion_build_and_test "$3" 2>&1 | perl -MTime::HiRes=time -ne '"'"'BEGIN { $| = 1; $t0 = time } printf "%7.1f %s", time - $t0, $_'"'"'' \
  _ "$root" "$jobs" "$build"
# The other cases run in stages: their times are summed.
grep -E "Total Test time" "$logs/build+test.log" | sed -E 's/^ *[0-9.]+ //' | awk '
  /^\[e2e\]/ { print "  end-to-end chain: " $0; next }
  { times[++n] = $(NF - 1) }
  END { for (i = 1; i < n; ++i) sum += times[i]
        printf "  other cases: %d stages, %.1f s of stage time\n  case run alone: %s s\n", n - 1, sum, times[n] }' \
  | tee -a "$report" || true

# Where the wall time went: what was on the critical path decides what is worth making cheaper.
python3 - "$logs/build+test.log" <<'PY' | tee -a "$report"
import re, sys
marks = {}
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r" *([0-9.]+) (.*)", line)
    if not m:
        continue
    t, text = float(m.group(1)), m.group(2)
    if text.startswith("[e2e] Test project"):
        marks.setdefault("end-to-end chain starts", t)
    elif text.startswith("[e2e] Total Test time"):
        marks["end-to-end chain ends"] = t
    elif re.match(r"\[\d+/\d+\] ", text):
        marks["last build step ends"] = t
    elif text.startswith("Test project") and "/alone-run" not in text:
        marks.setdefault("other cases start", t)
    elif text.startswith("Total Test time") and "case run alone starts" not in marks:
        marks["other cases end"] = t
    elif text.startswith("Test project") and "/alone-run" in text:
        marks["case run alone starts"] = t
    marks["all ends"] = t
print("timeline (s since the build began):")
for name, t in sorted(marks.items(), key=lambda kv: kv[1]):
    print(f"  {t:7.1f}  {name}")
PY

# The build's steps by kind: ninja's log has each step's start and end; with as many jobs as cores, a step's wall
# time is close to its processor time.
python3 - "$build" <<'PY' | tee -a "$report"
import collections, re, sys
build = sys.argv[1]
groups = collections.Counter()
counts = collections.Counter()
for line in open(build + "/.ninja_log"):
    if line.startswith("#"):
        continue
    start, end, _, out, _ = line.rstrip("\n").split("\t")
    seconds = (int(end) - int(start)) / 1000
    if out.endswith(".gch"):
        kind = "precompiled headers"
    elif out.endswith(".o"):
        if "/belvarion_juce.dir/" in out:
            kind = "compile framework"
        elif "Fixture" in out or "fixture" in out:
            kind = "compile fixture plug-ins"
        elif out.startswith("tests/"):
            kind = "compile tests"
        elif out.startswith("bench/"):
            kind = "compile benchmarks"
        else:
            kind = "compile libraries"
    elif out.endswith(".a"):
        kind = "archive"
    elif out.startswith("tests/") and ("Fixture" in out or ".so" in out):
        kind = "link fixture plug-ins"
    elif out.startswith("tests/"):
        kind = "link tests"
    elif out.startswith("bench/"):
        kind = "link benchmarks"
    elif re.search(r"(^|/)Belvarion$", out):
        kind = "link Belvarion"
    else:
        kind = "other"
    groups[kind] += seconds
    counts[kind] += 1
print("build steps by kind (sum of step times, s):")
for kind, seconds in groups.most_common():
    print(f"  {kind:26s} {seconds:8.1f}  ({counts[kind]} steps)")
PY

# The slowest tests, from ctest's own log.
echo "slowest tests (s):" | tee -a "$report"
# Sorted into a file first: under pipefail, a head that stops reading would fail the whole script.
grep -P "Test +#\d+:" "$logs/build+test.log" \
  | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec/\2 \1/' | sort -rn > "$logs/test-times.txt" || true
awk '{ sum += $1 } END { printf "  sum of all test times %.1f s over %d tests\n", sum, NR }' "$logs/test-times.txt" | tee -a "$report"
sed -n '1,25s/^/  /p' "$logs/test-times.txt" | tee -a "$report"
echo "report: $report"
