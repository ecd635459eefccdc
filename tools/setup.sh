# Shared by run.sh and test.sh: installs the Debian packages the project needs, then configures and builds.
# Sourced, not run.

BELVARION_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld clang
  juce-modules-source
  libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libgl-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libfluidsynth-dev libssl-dev liblzo2-dev setbfree lv2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth jackd2
  hexter dssi-dev
)

belvarion_install_packages() {
  local missing=()
  local p status
  for p in "${BELVARION_PACKAGES[@]}"; do
    # The status is read whole, not piped into an early-exiting grep: under pipefail a SIGPIPE would count an
    # installed package as missing. A package installed for two architectures prints its status twice.
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    case "$status" in
      *"install ok installed"*) ;;
      *) missing+=("$p") ;;
    esac
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Instalando pacotes: ${missing[*]}"
  # As root apt-get runs directly; otherwise through sudo. The frontend setting travels on env's command line,
  # so it reaches apt-get whatever sudo's policy keeps of the caller's environment.
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  ${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get update -q
  ${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# belvarion_configure <build folder> [cmake options...]: configures a new build folder; the options apply only then.
belvarion_configure() {
  local build_dir="$1"
  shift
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
}

belvarion_jobs() {
  nproc 2>/dev/null || echo 2
}

# belvarion_ctest_in <run folder> <build folder> [ctest arguments...]: runs ctest over the build folder's tests from
# a folder of its own, which keeps that run's logs (Testing/): two runs at once in one folder write over each other's.
belvarion_ctest_in() {
  local run_dir="$1" build_dir="$2"
  shift 2
  mkdir -p "$run_dir"
  printf 'subdirs("%s")\n' "$(cd "$build_dir" && pwd)" > "$run_dir/CTestTestfile.cmake"
  (cd "$run_dir" && ctest "$@")
}

# belvarion_build_and_test <build folder> [ctest arguments...]: builds everything and runs every test.
# The end-to-end cases (label e2e) take turns, one workstation on the machine at a time, and their chain is the
# longest part of a run: they start as soon as the workstation and their programs are built. The other test programs
# build beside them at the lowest priority, so that the cases' own timing is not the compiler's, in stages (see
# belvarion_test_stages). A case labelled "alone" runs after all of them, with nothing beside it. Their logs are in
# <build>/Testing (the other cases, the last stage's), <build>/e2e-run and <build>/alone-run. Fails when any step or
# case failed.
belvarion_build_and_test() {
  local build_dir="$1"
  shift
  local jobs
  jobs="$(belvarion_jobs)"
  cmake --build "$build_dir" -j "$jobs" --target belvarion_workstation_tests || return
  # Each run of ctest lists the cases of a program anew when the program is newer than its list, and the chain's run
  # and the first stage's start at once: the lists of the programs built so far are made here, before two runs could
  # write one list together. (A later stage's run lists only the programs its build made; the linker puts a program
  # in place whole.)
  (cd "$build_dir" && ctest -N > /dev/null) || return

  # The chain's lines carry a mark of their own, as they come between the build's and the other cases'.
  (
    set -o pipefail
    belvarion_ctest_in "$build_dir/e2e-run" "$build_dir" --output-on-failure -L '^e2e$' -LE '^alone$' "$@" 2>&1 \
      | sed -u 's/^/[e2e] /'
  ) &
  local chain=$!

  local status=0
  belvarion_test_stages "$build_dir" "$jobs" "$@" || status=$?
  local chain_status=0
  wait "$chain" || chain_status=$?
  if [ "$status" -eq 0 ]; then
    belvarion_ctest_in "$build_dir/alone-run" "$build_dir" --output-on-failure -L '^alone$' "$@" || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    return "$status"
  fi
  return "$chain_status"
}

# belvarion_test_stages <build folder> <jobs> [ctest arguments...]: builds the test programs stage by stage at the
# lowest priority, and runs each stage's cases (but the end-to-end ones) as soon as its programs are built, while the
# next stage builds. A stage is a label with the programs whose cases carry it (<build>/test-stages.txt, written by
# the configure). Many cases wait on a window, a child process or a timer for much of their time: the compiler takes
# that time instead of leaving the cores idle until the whole build is done. After the last stage the rest of the
# build, then every case no stage ran. The end-to-end chain beside them is the longest part of the run: its cases
# come first, the stages' cases next and the compiler last (each case still waits for the moment it checks, not for
# a time). Fails when the build or any case failed.
belvarion_test_stages() {
  local build_dir="$1" jobs="$2"
  shift 2
  (
    set -o pipefail
    {
      if [ -f "$build_dir/test-stages.txt" ]; then
        while read -r label targets; do
          # shellcheck disable=SC2086  # the programs are one word each
          nice -n 19 cmake --build "$build_dir" -j "$jobs" --target $targets < /dev/null >&2 || exit 1
          echo "$label"
        done < "$build_dir/test-stages.txt"
      fi
      nice -n 19 cmake --build "$build_dir" -j "$jobs" < /dev/null >&2 || exit 1
      echo "*"
    } | {
      # The cases read nothing: the names of the stages come on this loop's input.
      failed=0
      ran="e2e"
      while read -r label; do
        if [ "$label" = "*" ]; then
          (cd "$build_dir" && nice -n 10 ctest --output-on-failure -LE "^($ran)\$" -j "$jobs" "$@" < /dev/null) || failed=1
        else
          (cd "$build_dir" && nice -n 10 ctest --output-on-failure -L "^$label\$" -LE '^e2e$' -j "$jobs" "$@" < /dev/null) || failed=1
          ran="$ran|$label"
        fi
      done
      exit "$failed"
    }
  )
}
