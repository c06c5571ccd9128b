#!/usr/bin/env bash
# Starts N local vocalith-server replicas and HAProxy in front of them (deploy/haproxy.cfg),
# then waits; Ctrl-C (or SIGTERM) stops them all. The frontend serves https:// and wss://.
#   scripts/cluster.sh [N]          three replicas by default
#   VOCALITH_FRONTEND=HOST:PORT     the frontend's address (default 127.0.0.1:8443)
#   VOCALITH_CLUSTER_DIR=FOLDER     where the replicas' logs and the generated config go
#   VOCALITH_HAPROXY_METRICS=H:P    HAProxy's Prometheus endpoint (default a free port on 127.0.0.1)
#   VOCALITH_TLS_CERTIFICATE=PEM    the frontend's certificate and key (default a self-signed one
#                                   made now, FOLDER/certificate.pem being what clients trust)
#   VOCALITH_RATE_LIMIT=N           requests one client address may make in 10 s (default 300)
# Prints one line "replica K pid PID port PORT" per replica, so a test can stop and restart one,
# then "cluster ready on https://HOST:PORT" once HAProxy accepts connections.
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}
Count=${1:-3}
Frontend=${VOCALITH_FRONTEND:-127.0.0.1:8443}
Folder=${VOCALITH_CLUSTER_DIR:-$(mktemp -d -t vocalith-cluster-XXXXXX)}
mkdir -p "$Folder"

if ! [[ "$Count" =~ ^[1-9][0-9]*$ ]]; then
	echo "usage: scripts/cluster.sh [N], N a number of replicas from 1" >&2
	exit 2
fi
if ! command -v haproxy >/dev/null; then
	echo "haproxy is not installed: run scripts/setup.sh first" >&2
	exit 2
fi
[ -x "$Build/bin/vocalith-server" ] || bash "$Root/scripts/build.sh" vocalith-server >/dev/null

Pids=()
Stop()
{
	trap - EXIT INT TERM
	[ ${#Pids[@]} -gt 0 ] && kill "${Pids[@]}" 2>/dev/null || true
	wait 2>/dev/null || true
}
trap Stop EXIT
trap 'exit 0' INT TERM

# Each replica picks a free port and says which in its first line. Every session reaches it from
# HAProxy's address, so that one address may hold all of its sessions.
StartReplica()
{
	local Index=$1 Log="$Folder/replica$1.log"
	# Every connection and session comes from HAProxy, which limits each client address itself. A
	# stopped replica drains for up to 20 s, as deploy/vocalith-server@.service lets it, which a
	# session on a busy machine needs.
	"$Build/bin/vocalith-server" --port 0 --max-connections-per-peer 256 --max-sessions-per-peer 64 --drain-timeout 20 >"$Log" 2>&1 &
	local Pid=$!
	local Port=""
	for _ in $(seq 600); do
		Port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$Log" | head -n 1)
		[ -n "$Port" ] && break
		sleep 0.1
	done
	if [ -z "$Port" ]; then
		echo "replica $Index did not start; see $Log" >&2
		exit 1
	fi
	Pids+=("$Pid")
	Ports[$Index]=$Port
	echo "replica $Index pid $Pid port $Port"
}

declare -a Ports
for Index in $(seq "$Count"); do
	StartReplica "$Index"
done

# The replicas' lines of the committed file are replaced by the local ones.
Servers=""
for Index in $(seq "$Count"); do
	Servers+="	server replica$Index 127.0.0.1:${Ports[$Index]}\n"
done
awk -v Servers="$Servers" '
	/# replicas begin/ { print; printf "%s", Servers; Skip = 1; next }
	/# replicas end/ { Skip = 0 }
	!Skip { print }
' "$Root/deploy/haproxy.cfg" >"$Folder/haproxy.cfg"

# HAProxy's Prometheus endpoint, on a free port unless given, so that clusters side by side do not meet.
Metrics=${VOCALITH_HAPROXY_METRICS:-127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
Host=${Frontend%:*}
Port=${Frontend##*:}
Trust=""
Certificate=${VOCALITH_TLS_CERTIFICATE:-}
if [ -z "$Certificate" ]; then
	bash "$Root/scripts/certificate.sh" "$Folder" "$Host"
	Certificate=$Folder/frontend.pem
	Trust=", clients trust $Folder/certificate.pem (VOCALITH_HTTP_CA_FILE)"
fi
VOCALITH_TLS_CERTIFICATE=$Certificate VOCALITH_HAPROXY_METRICS=$Metrics VOCALITH_FRONTEND=$Frontend haproxy -W -db -f "$Folder/haproxy.cfg" >"$Folder/haproxy.log" 2>&1 &
Proxy=$!
Pids+=("$Proxy")
for _ in $(seq 100); do
	if (exec 3<>"/dev/tcp/$Host/$Port") 2>/dev/null; then
		echo "cluster ready on https://$Frontend (logs in $Folder$Trust, HAProxy's metrics on http://$Metrics/metrics)"
		# A replica may be stopped and started again by hand; the cluster lasts as long as HAProxy.
		wait "$Proxy" || true
		exit 0
	fi
	sleep 0.1
done
echo "HAProxy did not start; see $Folder/haproxy.log" >&2
exit 1
