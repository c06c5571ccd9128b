#!/usr/bin/env bash
# Makes a self-signed TLS certificate (ECDSA P-256, the cheapest handshakes) for a local frontend,
# valid two days, for tests and trials:
#   scripts/certificate.sh FOLDER [HOST]   HOST an address or a name (default 127.0.0.1)
# Writes FOLDER/certificate.pem, what clients trust (VOCALITH_HTTP_CA_FILE, curl --cacert), and
# FOLDER/frontend.pem, the certificate with its key as HAProxy's "ssl crt" takes them. The
# certificate names HOST, 127.0.0.1 and localhost.
set -euo pipefail

Folder=${1:?usage: scripts/certificate.sh FOLDER [HOST]}
Host=${2:-127.0.0.1}
if ! command -v openssl >/dev/null; then
	echo "openssl is not installed: run scripts/setup.sh first" >&2
	exit 2
fi

Names="IP:127.0.0.1,DNS:localhost"
if [[ "$Host" =~ ^[0-9.]+$ || "$Host" == *:* ]]; then
	Names+=",IP:$Host"
else
	Names+=",DNS:$Host"
fi
mkdir -p "$Folder"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$Host" -addext "subjectAltName=$Names" \
	-keyout "$Folder/key.pem" -out "$Folder/certificate.pem" 2>/dev/null
cat "$Folder/certificate.pem" "$Folder/key.pem" >"$Folder/frontend.pem"
rm "$Folder/key.pem"
chmod 600 "$Folder/frontend.pem"
