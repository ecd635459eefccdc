# Shared by run.sh and test.sh: installs the Debian packages the project needs, then configures and builds.
# Sourced, not run.

BELVARION_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld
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
