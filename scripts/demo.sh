#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the plug-in, the command-line program and the local
# speech server, then runs the guided tour: `vocalith demo`.
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}

bash "$Root/scripts/setup.sh"
bash "$Root/scripts/build.sh" vocalith vocalith-server
exec "$Build/bin/vocalith" demo "$@"
