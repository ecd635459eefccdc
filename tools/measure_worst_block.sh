#!/usr/bin/env bash
# Runs the worship self-test of the built program on a private JACK server with its dummy driver (48 kHz, 256
# samples) under a private X server, several times, and prints each run's summary line and its last diagnostics
# line (xruns). The server and the program are pinned to chosen cores, so the figures come from cores the rest of
# the machine leaves alone; look at `uptime` or `top` first and pick idle ones.
#
#   tools/measure_worst_block.sh [build folder] [runs]      default: build, 5 runs
#
# Environment: BELVARION_MEASURE_APP_CPUS (the program's cores, default 5,6,7), BELVARION_MEASURE_JACK_CPUS (the
# server's core, default 4), BELVARION_MEASURE_JACK_FIFO (a real-time priority for the server, which "-r" leaves at
# the ordinary policy; on a busy machine its own late cycles are xruns that have nothing to do with the program),
# BELVARION_MEASURE_SECONDS (self-test run time, default 6), BELVARION_MEASURE_LOGS (a
# folder that keeps each run's whole log as run<N>.log and the server's as jackd.log). The run takes the
# end-to-end lock (/tmp/belvarion-e2e.lock), so it never meets a test's program.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
app_cpus="${BELVARION_MEASURE_APP_CPUS:-5,6,7}"
jack_cpus="${BELVARION_MEASURE_JACK_CPUS:-4}"
seconds="${BELVARION_MEASURE_SECONDS:-6}"
exe="$build/Belvarion"
[ -x "$exe" ] || { echo "no Belvarion executable in $build" >&2; exit 1; }

work="$(mktemp -d /tmp/belvarion-measure.XXXXXX)"
server="belvarion-measure-$$"
display=":$(( 400 + $$ % 500 ))"
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER="$server" DISPLAY="$display"
jack_prefix=()
[ -n "${BELVARION_MEASURE_JACK_FIFO:-}" ] && jack_prefix=(chrt -f "$BELVARION_MEASURE_JACK_FIFO")
"${jack_prefix[@]}" taskset -c "$jack_cpus" jackd -r -d dummy -r 48000 -p 256 >>"$work/jackd.log" 2>&1 &
pids+=($!)
sleep 2

# One timbre whose name carries the self-test's keyword for layer 0: three one-second sines.
make_timbre() {
  python3 - "$1" <<'PY'
import math, os, struct, sys, wave
folder = os.path.join(sys.argv[1], "Libraries", "Library", "__NORD_FACTORY_PIANO__ Teste")
os.makedirs(folder, exist_ok=True)
for name, note in (("C2.wav", 48), ("C3.wav", 60), ("C4.wav", 72)):
    hz = 440.0 * 2 ** ((note - 69) / 12)
    with wave.open(os.path.join(folder, name), "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(0.4 * 32767 * math.sin(2 * math.pi * hz * i / 44100)))
                               for i in range(44100)))
PY
}

for run in $(seq 1 "$runs"); do
  dir="$work/run$run"
  mkdir -p "$dir/settings" "$dir/data" "$dir/home/.config"
  make_timbre "$dir/data"
  cat > "$dir/settings/Belvarion.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot; audioDeviceRate=&quot;48000.0&quot; audioDeviceBufferSize=&quot;256&quot;/&gt;"/>
  <VALUE name="distributionBaseUrl" val="https://127.0.0.1:9"/>
</PROPERTIES>
XML
  echo "--- run $run" >> "$work/jackd.log"
  (
    flock 9
    env BELVARION_QA_SETTINGS_DIR="$dir/settings" BELVARION_QA_DATA_DIR="$dir/data" HOME="$dir/home" \
        XDG_CONFIG_HOME="$dir/home/.config" https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
        BELVARION_SELFTEST=worship BELVARION_SELFTEST_QUIT_SECONDS="$seconds" \
        timeout 120 taskset -c "$app_cpus" "$exe" > "$dir/log.txt" 2>&1 || true
  ) 9>/tmp/belvarion-e2e.lock
  [ -n "${BELVARION_MEASURE_LOGS:-}" ] && mkdir -p "$BELVARION_MEASURE_LOGS" && cp "$dir/log.txt" "$BELVARION_MEASURE_LOGS/run$run.log"
  summary="$(grep -m1 '^SELFTEST_AUDIO_SUMMARY' "$dir/log.txt" || echo 'no summary')"
  diag="$(grep '^DIAG:' "$dir/log.txt" | tail -n 1 || true)"
  echo "run $run: $summary"
  echo "       ${diag:-no DIAG line}"
done

# The server's own account (a client that did not finish its cycle in time, its own late cycles).
[ -n "${BELVARION_MEASURE_LOGS:-}" ] && cp "$work/jackd.log" "$BELVARION_MEASURE_LOGS/jackd.log"
exit 0
