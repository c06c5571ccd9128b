#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite.
# The same variables as scripts/build.sh apply; VOCALITH_TEST_LABEL limits the run to the
# test programs whose label matches the regular expression.
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}

bash "$Root/scripts/setup.sh"
bash "$Root/scripts/build.sh"

Args=(--test-dir "$Build" --output-on-failure --timeout 600 -j "$(nproc)")
if [ -n "${VOCALITH_TEST_LABEL:-}" ]; then
	Args+=(-L "$VOCALITH_TEST_LABEL")
fi
ctest "${Args[@]}"
