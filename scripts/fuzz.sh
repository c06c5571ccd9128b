#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each from its seed corpus in Fuzz/Corpus/<Target>/ for a bounded time, several at once. Fails when a
# target crashes, leaks, hangs or breaks one of its checks; the input that did it is left in
# <build>/FuzzArtifacts/ and should become a regression case in the test suite.
#   VOCALITH_FUZZ_BUILD_DIR  a build folder already configured with VOCALITH_BUILD_FUZZERS=ON (and
#                            so Clang), used as it is, as CI does with its AddressSanitizer build;
#                            by default build-fuzz/, configured here for the fuzz targets alone
#   VOCALITH_FUZZ_SECONDS    time per target (default 15)
#   VOCALITH_FUZZ_TARGETS    space-separated targets to run (default all)
#   VOCALITH_FUZZ_JOBS       targets run at the same time (default: one per core)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Seconds=${VOCALITH_FUZZ_SECONDS:-15}
AllTargets=$(cd "$Root/Fuzz/Corpus" && ls)
Targets=${VOCALITH_FUZZ_TARGETS:-$AllTargets}
Jobs=${VOCALITH_FUZZ_JOBS:-$(nproc)}

if [ -n "${VOCALITH_FUZZ_BUILD_DIR:-}" ]; then
	Build=$VOCALITH_FUZZ_BUILD_DIR
	if ! grep -qx 'VOCALITH_BUILD_FUZZERS:BOOL=ON' "$Build/CMakeCache.txt" 2>/dev/null; then
		echo "fuzz.sh: $Build is not a build folder configured with VOCALITH_BUILD_FUZZERS=ON" >&2
		exit 2
	fi
else
	Build=$Root/build-fuzz
	# -O1 with line tables only, as fuzzing builds usually are: half the build time of an optimised
	# build with full debug information, and stack traces still name every line.
	cmake -S "$Root" -B "$Build" -G Ninja -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS=-O1 -gline-tables-only" \
		-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVOCALITH_SANITIZER=address \
		-DVOCALITH_BUILD_FUZZERS=ON -DVOCALITH_BUILD_TESTS=OFF -DVOCALITH_BUILD_BENCHMARKS=OFF >/dev/null
fi
# shellcheck disable=SC2086
cmake --build "$Build" --target $Targets

# The server's threads are still at work when an input returns, so a count of allocations
# against frees per input means nothing there and would start a full leak scan every time;
# this target is checked for memory errors only.
declare -A ExtraFlags=([FuzzServerWebSocket]="-detect_leaks=0")

mkdir -p "$Build/FuzzArtifacts"

# Runs one target; its log is <artifacts>/<target>.log, and a .failed file marks a failure.
RunTarget()
{
	local Target=$1
	local Corpus="$Build/FuzzCorpus/$Target"
	local Log="$Build/FuzzArtifacts/$Target.log"
	mkdir -p "$Corpus"
	rm -f "$Log.failed"
	# New inputs go to the build's corpus; the committed seeds are only read.
	# shellcheck disable=SC2086
	if ! "$Build/bin/$Target" ${ExtraFlags[$Target]:-} -max_total_time="$Seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
		-artifact_prefix="$Build/FuzzArtifacts/$Target-" "$Corpus" "$Root/Fuzz/Corpus/$Target" >"$Log" 2>&1; then
		touch "$Log.failed"
	fi
}

echo "== ${Seconds}s per target, $Jobs at a time"
for Target in $Targets; do
	while [ "$(jobs -rp | wc -l)" -ge "$Jobs" ]; do
		wait -n || true
	done
	RunTarget "$Target" &
done
wait

Failed=0
echo "== Inputs fuzzed"
for Target in $Targets; do
	Log="$Build/FuzzArtifacts/$Target.log"
	Runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$Log" | tail -n 1)
	if [ -e "$Log.failed" ]; then
		printf '%-28s FAILED, see %s\n' "$Target" "$Log"
		Failed=1
	else
		printf '%-28s %10s inputs\n' "$Target" "${Runs:-?}"
	fi
done
for Target in $Targets; do
	Log="$Build/FuzzArtifacts/$Target.log"
	if [ -e "$Log.failed" ]; then
		echo "== $Target"
		tail -n 60 "$Log"
	fi
done
if [ "$Failed" -ne 0 ]; then
	echo "A fuzz target failed; the input that did it is in $Build/FuzzArtifacts/" >&2
	exit 1
fi
