#!/bin/bash
# The compiler launcher of the unoptimised test programs (cmake/Belvarion.cmake): called as
#   test_compiler.sh <clang++> <the build's own compiler launcher, if any...> -- <the configured compiler> <its arguments...>
# and, to compile the inline functions of the tests' precompiled header into an object, as
#   test_compiler.sh --code <clang++> <the header clang wrote> <object>
#
# A test batch compiled by the configured compiler pays, on top of its own code, for instantiating every template
# the precompiled header's framework uses and for generating every inline function of it the batch calls, more
# than a second a batch before it compiles a line. clang instantiates those templates once, in the header, and
# generates the header's inline functions once, into an object of their own linked into every test program
# (-fpch-instantiate-templates -fpch-codegen): a test batch then compiles in half the time.
#
# Only what reads the tests' precompiled header, and the header itself, is compiled by clang. A source with an
# optimisation level of its own (a reference compared bit for bit with the engine) is compiled as configured, by
# the compiler that compiled the engine. Every batch goes through the build's own launcher (ccache) as any other
# source does; the header and its object, built once a build, do not.
set -u

if [ "${1:-}" = "--code" ]; then
  # The header step left the arguments it compiled with beside the header, one a line.
  clang="$2"
  header="$3"
  object="$4"
  if [ ! -f "$header.args" ]; then
    echo "test_compiler.sh: $header.args is missing: the header was compiled by another launcher; delete $header" >&2
    exit 1
  fi
  code=()
  while IFS= read -r a; do
    code+=("$a")
  done < "$header.args"
  # Optimised: where a library's optimised copy of one of these functions meets this one, the linker may keep
  # either, and the cases of a test that paints or renders for seconds call them millions of times.
  exec "$clang" "${code[@]}" -O2 -Wno-unused-command-line-argument -c "$header" -o "$object"
fi

clang="$1"
shift
launcher=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  launcher+=("$1")
  shift
done
shift

run() {
  exec "${launcher[@]}" "$@"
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
  # The header, and the arguments its object of inline functions compiles with (test_compiler.sh --code). clang
  # would read a header it finds beside the one included as that header's precompiled form: the old one goes first.
  rm -f "$output"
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
  printf '%s\n' "${code[@]}" > "$output.args.new" && mv -f "$output.args.new" "$output.args"
  exit $?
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
