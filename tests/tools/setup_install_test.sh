#!/usr/bin/env bash
# The install step of tools/setup.sh, run the way run.sh and test.sh run it (sourced under set -euo pipefail),
# against stub dpkg-query, apt-get, sudo and id on PATH: as root and as a user through sudo, with packages missing,
# with none missing, and with apt-get failing. Checks the exact apt-get commands, the user they run as, and that the
# frontend stays non-interactive.
#
# Usage: setup_install_test.sh <path of tools/setup.sh>
set -uo pipefail

setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stubs="$work/bin"
mkdir -p "$stubs"

# dpkg-query -W -f=... <package>: packages named in STUB_MISSING are not installed.
cat > "$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
case " $STUB_MISSING " in
  *" $package "*) echo "dpkg-query: no packages found matching $package" >&2; exit 1 ;;
esac
printf 'install ok installed'
STUB

# id -u: the stubbed user.
cat > "$stubs/id" <<'STUB'
#!/bin/sh
[ "$1" = "-u" ] && { echo "$STUB_UID"; exit 0; }
exit 1
STUB

# sudo: like the real one, resets the environment unless given -E, then runs the command as root.
cat > "$stubs/sudo" <<'STUB'
#!/bin/sh
echo "sudo" >> "$STUB_CALLS"
if [ "$1" = "-E" ]; then
  shift
  STUB_UID=0 exec "$@"
fi
exec env -i PATH="$PATH" STUB_CALLS="$STUB_CALLS" STUB_APT_EXIT="$STUB_APT_EXIT" STUB_UID=0 "$@"
STUB

# apt-get: records who asked for what, with the frontend it saw.
cat > "$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get uid=$(id -u) DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >> "$STUB_CALLS"
[ "$1" = "install" ] && exit "$STUB_APT_EXIT"
exit 0
STUB

chmod +x "$stubs"/*

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run <uid> <missing packages> <apt-get install exit code>: runs the install step; sets $status, $output, $calls.
run() {
  local calls_file="$work/calls"
  : > "$calls_file"
  output="$(env -i PATH="$stubs:/usr/bin:/bin" HOME="$work" STUB_UID="$1" STUB_MISSING="$2" STUB_APT_EXIT="$3" \
    STUB_CALLS="$calls_file" bash -c 'set -euo pipefail; source "$1"; belvarion_install_packages; echo INSTALL_STEP_DONE' \
    _ "$setup" 2>&1)"
  status=$?
  calls="$(cat "$calls_file")"
}

expect_calls() {
  local name="$1" expected="$2"
  if [ "$calls" != "$expected" ]; then
    fail "$name: commands run"
    echo "  expected:"; echo "$expected" | sed 's/^/    /'
    echo "  got:"; echo "$calls" | sed 's/^/    /'
  fi
}

# Missing packages are installed in the list's order, whatever order they are missing in.
missing="xvfb cmake libssl-dev"
install_line="install -y -q --no-install-recommends cmake libssl-dev xvfb"

# 1. As root: apt-get runs directly, never through sudo.
run 0 "$missing" 0
[ $status -eq 0 ] || fail "root: exit status $status, output: $output"
[[ "$output" == *"INSTALL_STEP_DONE"* ]] || fail "root: the step did not finish: $output"
[[ "$output" == *"Instalando pacotes: cmake libssl-dev xvfb"* ]] || fail "root: no notice of the packages: $output"
expect_calls "root" "apt-get uid=0 DEBIAN_FRONTEND=noninteractive update -q
apt-get uid=0 DEBIAN_FRONTEND=noninteractive $install_line"

# 2. As a user: both apt-get runs go through sudo and still see the non-interactive frontend.
run 1000 "$missing" 0
[ $status -eq 0 ] || fail "user: exit status $status, output: $output"
[[ "$output" == *"INSTALL_STEP_DONE"* ]] || fail "user: the step did not finish: $output"
expect_calls "user" "sudo
apt-get uid=0 DEBIAN_FRONTEND=noninteractive update -q
sudo
apt-get uid=0 DEBIAN_FRONTEND=noninteractive $install_line"

# 3. Nothing missing: apt-get is never run.
run 0 "" 0
[ $status -eq 0 ] || fail "complete: exit status $status, output: $output"
[[ "$output" == *"Instalando"* ]] && fail "complete: announced an install: $output"
expect_calls "complete" ""

# 4. A failed install stops the script that sourced the step (run.sh and test.sh must not go on to build).
run 0 "cmake" 100
[ $status -ne 0 ] || fail "failed install: exit status 0"
[[ "$output" == *"INSTALL_STEP_DONE"* ]] && fail "failed install: the script went on: $output"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install step: 4 cases passed"
