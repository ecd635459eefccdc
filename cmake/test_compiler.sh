#!/bin/bash
# The compiler launcher of the unoptimised test programs (cmake/Belvarion.cmake): called as
#   test_compiler.sh <clang++> <ccache or -> <the configured compiler> <its arguments...>
#
# A test batch compiled by the configured compiler pays, on top of its own code, for instantiating every template
# the precompiled header's framework uses and for generating every inline function of it the batch calls, more
# than a second a batch before it compiles a line. clang instantiates those templates once, in the header, and
# generates the header's inline functions once, into an object of their own linked into every test program
# (-fpch-instantiate-templates -fpch-codegen): a test batch then compiles in half the time.
#
# Only what reads the tests' precompiled header, and the header itself, is compiled by clang. A source with an
# optimisation level of its own (a reference compared bit for bit with the engine) is compiled as configured, by
# the compiler that compiled the engine. Each command is compiled through ccache when the build uses it.
set -u

clang="$1"
ccache="$2"
shift 2

run() {
  if [ "$ccache" != "-" ]; then
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_NOHASHDIR=true \
      exec "$ccache" "$@"
  fi
  exec "$@"
}

configured=("$@")
header=""
making=0
output=""
args=()
shift
while [ $# -gt 0 ]; do
  case "$1" in
    --param)
      # The configured compiler's memory settings; clang has none of them.
      shift 2
      continue
      ;;
    -Winvalid-pch)
      shift
      continue
      ;;
    -x)
      if [ "${2:-}" = "c++-header" ]; then
        making=1
      fi
      ;;
    -o)
      output="${2:-}"
      ;;
    -include)
      case "${2:-}" in
        */belvarion_pch_tests.dir/cmake_pch.hxx) header="$2" ;;
      esac
      ;;
  esac
  args+=("$1")
  shift
done

if [ -z "$header" ]; then
  run "${configured[@]}"
fi

if [ "$making" = 1 ]; then
  # The header, then the object with its inline functions (the output's name with ".o"), from the same arguments.
  "$clang" -fpch-instantiate-templates -fpch-codegen -Xclang -fno-pch-timestamp "${args[@]}" || exit $?
  code=()
  skip=0
  for a in "${args[@]}"; do
    if [ "$skip" = 1 ]; then
      skip=0
      continue
    fi
    case "$a" in
      -x|-o|-include|-MF|-MT|-MQ) skip=1; continue ;;
      -c|-MD|-MMD|-Winvalid-pch) continue ;;
      *.cxx|*.cpp) continue ;;
    esac
    code+=("$a")
  done
  exec "$clang" "${code[@]}" -Wno-unused-command-line-argument -c "$output" -o "$output.o"
fi

# A user of the header: clang reads it as a precompiled header of its own kind (the file the header step wrote).
out=()
count=${#args[@]}
i=0
while [ $i -lt $count ]; do
  if [ "${args[$i]}" = "-include" ] && [ $((i + 1)) -lt $count ] && [ "${args[$((i + 1))]}" = "$header" ]; then
    out+=("-include-pch" "$header.gch")
    i=$((i + 2))
    continue
  fi
  out+=("${args[$i]}")
  i=$((i + 1))
done
run "$clang" "${out[@]}"
