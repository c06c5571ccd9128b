#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table: each figure next to its goal and, where
# there is one, a reference measured in the same run (RapidJSON parsing the same bytes, a plain
# libcurl loop, the recognizer called directly). Takes a few minutes; not part of CI.
#   VOCALITH_BENCH_BUILD_DIR  build folder (default build-release/)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BENCH_BUILD_DIR:-$Root/build-release}
Output=$(mktemp -d)
trap 'rm -rf "$Output"' EXIT

bash "$Root/scripts/setup.sh"
VOCALITH_BUILD_DIR=$Build VOCALITH_BUILD_TYPE=Release bash "$Root/scripts/build.sh" HttpBenchmarks vocalith-tick-budget SpeechServerBenchmarks MicrophoneBenchmarks NeuralSynthesisBenchmarks NeuralRecognitionBenchmarks RealtimeCapacityBenchmarks vocalith-server-overload vocalith-lipsync-accuracy vocalith-lipsync-recordings vocalith-lipsync-latency >/dev/null

echo "Measuring (HttpBenchmarks, vocalith-tick-budget, SpeechServerBenchmarks, MicrophoneBenchmarks)..." >&2
"$Build/bin/HttpBenchmarks" --benchmark_filter='BM_(SynthesisAnswerThroughTheStack|LastByteTo|RapidJsonParse|RoundTripsThrough)' \
	--benchmark_format=json --benchmark_out="$Output/http.json" --benchmark_out_format=json >"$Output/http.txt" 2>/dev/null
"$Build/bin/vocalith-tick-budget" >"$Output/tick.txt"
"$Build/bin/SpeechServerBenchmarks" --quick --benchmark_filter='Recognition/' \
	--benchmark_format=json --benchmark_out="$Output/server.json" --benchmark_out_format=json >/dev/null 2>&1

"$Build/bin/MicrophoneBenchmarks" --benchmark_format=json --benchmark_out="$Output/microphone.json" --benchmark_out_format=json >/dev/null 2>&1

python3 "$Root/scripts/BenchTable.py" "$Output"

# The neural voice beside the classic ones on two cores: first piece (goal 150 ms), real-time
# factor (goal 0.2), memory, and the round trip through Whisper (goal 5 %) and PocketSphinx.
echo >&2
echo "Synthesis, classic beside neural, on cores 0 and 1 (NeuralSynthesisBenchmarks):"
taskset -c 0,1 "$Build/bin/NeuralSynthesisBenchmarks" 2>/dev/null | grep '^Synthesis/'

# Lip sync: frame agreement and mouth opening against Flite's phone timings (frames held out of the
# network's training) and eSpeak NG's en-us voice aligned by PocketSphinx, silence against speech on pocketsphinx-testdata's recordings, each beside an
# energy envelope, and the time from a sample rendered to its weights shown on the game thread.
echo
"$Build/bin/vocalith-lipsync-accuracy"
echo
"$Build/bin/vocalith-lipsync-recordings"
echo
"$Build/bin/vocalith-lipsync-latency"

# The neural recognizer beside PocketSphinx on two pinned cores: word and character error, final
# text after the end of a streamed utterance, partial cadence, concurrent sessions, memory.
echo >&2
echo "Recognition, classic beside neural, on cores 0 and 1 (NeuralRecognitionBenchmarks):"
taskset -c 0,1 "$Build/bin/NeuralRecognitionBenchmarks" 2>/dev/null | grep '^Neural/'

echo >&2
echo "48 recognition clients at once on a server on cores 0 and 1, all or half giving up after 2 s (vocalith-server-overload):"
"$Build/bin/vocalith-server-overload" --cores 0,1
"$Build/bin/vocalith-server-overload" --cores 0,1 --give-up-share 0.5

# The server program's memory with 1, 5 and 20 real-time sessions and after them, and how many 5 s
# sessions at once two cores give their final texts within 2 s of their end, classic and neural.
echo >&2
echo "Real-time sessions' memory and admission, on cores 0 and 1 (RealtimeCapacityBenchmarks):"
taskset -c 0,1 "$Build/bin/RealtimeCapacityBenchmarks" 2>/dev/null | grep -E '^(Memory|Admission)/'
