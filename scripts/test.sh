#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite.
#   scripts/test.sh                      every test program
#   scripts/test.sh CoreTests HttpTests  only these test programs (built and run alone)
# The variables of scripts/build.sh apply (VOCALITH_BUILD_DIR, VOCALITH_SANITIZER, ...).
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}

bash "$Root/scripts/setup.sh"
bash "$Root/scripts/build.sh" "$@"

Args=(--test-dir "$Build" --output-on-failure --timeout 600 -j "$(nproc)")
if [ $# -gt 0 ]; then
	Labels=$(IFS='|'; echo "$*")
	Args+=(-L "^(${Labels})\$")
fi
ctest "${Args[@]}"
