#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need, the Python packages that
# fetch and prepare models, the neural speech runtime, and the default voice and recognition model.
# Safe to run again: each step skips what is already in place.
set -euo pipefail

Packages=(
	build-essential cmake ninja-build clang libclang-rt-14-dev llvm python3 clang-format
	libgtest-dev libgmock-dev libbenchmark-dev
	libboost-dev libcurl4-openssl-dev libssl-dev openssl ca-certificates
	flite1-dev libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
	libpulse-dev rapidjson-dev libcli11-dev libopencc-dev libspdlog-dev
	espeak-ng-data espeak-ng libsoxr-dev libsndfile1-dev
	haproxy systemd zip graphviz python3-pip pocketsphinx-testdata libcairo2-dev
	# promtool, which checks the server's /metrics text in the tests.
	prometheus
)

Sudo=""
if [ "$(id -u)" -ne 0 ]; then
	Sudo="sudo"
fi

Missing=()
for Package in "${Packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$Package" 2>/dev/null | grep -q "install ok installed"; then
		Missing+=("$Package")
	fi
done

if [ ${#Missing[@]} -gt 0 ]; then
	export DEBIAN_FRONTEND=noninteractive
	$Sudo apt-get update -qq
	$Sudo apt-get install -y -qq --no-install-recommends "${Missing[@]}"
	# Only promtool is wanted: the Prometheus server the package starts under systemd is stopped again.
	if [[ " ${Missing[*]} " == *" prometheus "* ]] && [ -d /run/systemd/system ]; then
		$Sudo systemctl disable --now prometheus || true
	fi
fi

# Model fetching: huggingface_hub downloads by name (with the HF_HUB_* settings of the environment),
# onnx writes the metadata the runtime's loader reads into a downloaded voice.
PythonPackages=(huggingface_hub==2.9.0 onnx==1.24.0)
if ! python3 -c "import huggingface_hub, onnx; assert huggingface_hub.__version__ == '2.9.0' and onnx.__version__ == '1.24.0'" 2>/dev/null; then
	PipOptions=(--quiet --disable-pip-version-check)
	# Debian's own Python refuses packages it did not install unless told otherwise.
	if python3 -c "import os, sysconfig, sys; sys.exit(0 if os.path.exists(os.path.join(sysconfig.get_path('stdlib'), 'EXTERNALLY-MANAGED')) else 1)"; then
		PipOptions+=(--user --break-system-packages)
	fi
	python3 -m pip install "${PipOptions[@]}" "${PythonPackages[@]}"
fi

# The neural speech runtime: sherpa-onnx's C API with its ONNX Runtime, from PyPI's wheel of that
# name, checked against its known hash and unpacked into the cache that cmake/SherpaOnnx.cmake reads.
SherpaVersion=2.0.1
SherpaWheel=sherpa_onnx_core-$SherpaVersion-py3-none-manylinux2014_x86_64.whl
SherpaSha256=f4ee0ab91c4ae596e0e49d7de32522a946295e038a652f1c1884d89014ee4ec2
Cache=${VOCALITH_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vocalith}
SherpaDir=$Cache/sherpa-onnx-core-$SherpaVersion
if [ ! -f "$SherpaDir/lib/libsherpa-onnx-c-api.so" ]; then
	Download=$(mktemp -d)
	trap 'rm -rf "$Download"' EXIT
	python3 -m pip download --quiet --disable-pip-version-check --no-deps --only-binary=:all: \
		--platform manylinux2014_x86_64 --dest "$Download" "sherpa-onnx-core==$SherpaVersion"
	echo "$SherpaSha256  $Download/$SherpaWheel" | sha256sum --check --quiet
	python3 -m zipfile -e "$Download/$SherpaWheel" "$Download/wheel"
	mkdir -p "$Cache"
	rm -rf "$SherpaDir.partial"
	mkdir -p "$SherpaDir.partial"
	cp -r "$Download/wheel/sherpa_onnx/include" "$Download/wheel/sherpa_onnx/lib" "$SherpaDir.partial/"
	rm -f "$SherpaDir.partial/lib/libsherpa-onnx-cxx-api.so"
	mv "$SherpaDir.partial" "$SherpaDir"
fi

# The default recognition model: openai/whisper-tiny from the Hugging Face hub, written out as the
# runtime's graphs by the server's fetch script into the model folder vocalith-server reads; again
# when the script builds them differently now (its GraphsVersion).
ModelDir=${VOCALITH_MODEL_DIR:-$Cache/models}
if [ ! -f "$ModelDir/asr/whisper-tiny/SHA256SUMS" ] || ! grep -qx 2 "$ModelDir/asr/whisper-tiny/VERSION" 2>/dev/null; then
	python3 "$(dirname "${BASH_SOURCE[0]}")/../Tools/SpeechServer/Models/vocalith-fetch-asr.py" "$ModelDir" whisper-tiny
fi

# The default neural voice, so that vocalith-server speaks with it from the first start. Without
# the network the server still starts, with the classic voices and a warning.
DefaultVoice=en_US-ljspeech-medium
if [ ! -f "$ModelDir/tts/$DefaultVoice/SHA256SUMS" ]; then
	python3 "$(dirname "${BASH_SOURCE[0]}")/../Tools/SpeechServer/Models/vocalith-fetch-voice.py" "$ModelDir" "$DefaultVoice" ||
		echo "setup: the voice $DefaultVoice could not be fetched; vocalith-server will speak with the classic voices" >&2
fi
