#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each from its seed corpus in Fuzz/Corpus/<Target>/ for a bounded time. Fails on the first
# target that crashes, leaks or breaks one of its checks; the input that did it is left in
# <build>/FuzzArtifacts/ and should become a regression case in the test suite.
#   VOCALITH_FUZZ_BUILD_DIR  build folder (default build-fuzz/)
#   VOCALITH_FUZZ_SECONDS    time per target (default 45)
#   VOCALITH_FUZZ_TARGETS    space-separated targets to run (default all)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_FUZZ_BUILD_DIR:-$Root/build-fuzz}
Seconds=${VOCALITH_FUZZ_SECONDS:-45}
AllTargets=$(cd "$Root/Fuzz/Corpus" && ls)
Targets=${VOCALITH_FUZZ_TARGETS:-$AllTargets}

cmake -S "$Root" -B "$Build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVOCALITH_SANITIZER=address \
	-DVOCALITH_BUILD_FUZZERS=ON -DVOCALITH_BUILD_TESTS=OFF -DVOCALITH_BUILD_BENCHMARKS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$Build" --target $Targets

# The server's threads are still at work when an input returns, so a count of allocations
# against frees per input means nothing there and would start a full leak scan every time;
# this target is checked for memory errors only.
declare -A ExtraFlags=([FuzzServerWebSocket]="-detect_leaks=0")

mkdir -p "$Build/FuzzArtifacts"
Summary=()
for Target in $Targets; do
	Corpus="$Build/FuzzCorpus/$Target"
	Log="$Build/FuzzArtifacts/$Target.log"
	mkdir -p "$Corpus"
	echo "== $Target for ${Seconds}s"
	# New inputs go to the build's corpus; the committed seeds are only read.
	# shellcheck disable=SC2086
	if ! "$Build/bin/$Target" ${ExtraFlags[$Target]:-} -max_total_time="$Seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
		-artifact_prefix="$Build/FuzzArtifacts/$Target-" "$Corpus" "$Root/Fuzz/Corpus/$Target" >"$Log" 2>&1; then
		tail -n 60 "$Log"
		echo "$Target failed; the input is in $Build/FuzzArtifacts/" >&2
		exit 1
	fi
	Runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$Log" | tail -n 1)
	Summary+=("$(printf '%-28s %10s inputs' "$Target" "${Runs:-?}")")
done

echo "== Inputs fuzzed"
printf '%s\n' "${Summary[@]}"
