#!/usr/bin/env bash
# Configures and builds the project in a build folder (default: build/).
#   VOCALITH_BUILD_DIR   build folder
#   VOCALITH_SANITIZER   empty, address (with undefined behaviour) or thread
#   VOCALITH_BUILD_TYPE  CMake build type, RelWithDebInfo by default (at -O1 with line tables
#                        only under a sanitizer)
# Further arguments name the targets to build (all by default).
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}
Sanitizer=${VOCALITH_SANITIZER:-}

Options=(-G Ninja -DCMAKE_BUILD_TYPE="${VOCALITH_BUILD_TYPE:-RelWithDebInfo}" -DVOCALITH_SANITIZER="$Sanitizer")
if [ -n "$Sanitizer" ]; then
	# Benchmarks measure the plain build only.
	Options+=(-DVOCALITH_BUILD_BENCHMARKS=OFF)
	# As sanitizer builds usually are: half the build time of -O2 with full debug information,
	# and the sanitizers' reports still name every line.
	if [ -z "${VOCALITH_BUILD_TYPE:-}" ]; then
		Options+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
	fi
fi

cmake -S "$Root" -B "$Build" "${Options[@]}" ${VOCALITH_CMAKE_OPTIONS:-} >/dev/null
if [ $# -gt 0 ]; then
	cmake --build "$Build" --target "$@"
else
	cmake --build "$Build"
fi
