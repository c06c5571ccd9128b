#!/usr/bin/env bash
# Configures and builds the project in a build folder (default: build/).
#   VOCALITH_BUILD_DIR   build folder
#   VOCALITH_SANITIZER   empty, address (with undefined behaviour) or thread
#   VOCALITH_BUILD_TYPE  CMake build type, RelWithDebInfo by default (with line tables only under
#                        a sanitizer, at -O0 under AddressSanitizer and -O1 under ThreadSanitizer)
# Further arguments name the targets to build (all by default).
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}
Sanitizer=${VOCALITH_SANITIZER:-}

Options=(-G Ninja -DCMAKE_BUILD_TYPE="${VOCALITH_BUILD_TYPE:-RelWithDebInfo}" -DVOCALITH_SANITIZER="$Sanitizer")
if [ -n "$Sanitizer" ]; then
	# Benchmarks measure the plain build only.
	Options+=(-DVOCALITH_BUILD_BENCHMARKS=OFF)
	# Line tables only: the sanitizers' reports still name every line. With AddressSanitizer and
	# UndefinedBehaviorSanitizer, Beast's templates compile two to three times faster unoptimised
	# than at -O1, while the suite, mostly waiting on sockets, takes about a fifth longer;
	# ThreadSanitizer stays at -O1, as its documentation advises for speed, and its build is small.
	if [ -z "${VOCALITH_BUILD_TYPE:-}" ]; then
		Level=-O1
		if [ "$Sanitizer" = address ]; then
			Level=-O0
		fi
		Options+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$Level -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$Level -g1 -DNDEBUG")
	fi
fi

cmake -S "$Root" -B "$Build" "${Options[@]}" ${VOCALITH_CMAKE_OPTIONS:-} >/dev/null
if [ $# -gt 0 ]; then
	cmake --build "$Build" --target "$@"
else
	cmake --build "$Build"
fi
