#!/usr/bin/env bash
# Load through HAProxy: three vocalith-server replicas behind deploy/haproxy.cfg, driven by the
# command-line program as a game would (mixed HTTP requests and several real-time sessions at
# once) over https:// and wss://, trusting the self-signed certificate made for the run and no
# other. One replica is killed a third of the way in and started again at two thirds; another is
# then restarted as a rolling update does it: stopped by SIGTERM while the load goes on, which lets
# it finish its requests and sessions, and started again once it has exited.
# Passes when no HTTP request was lost or answered wrongly, every session either completed or
# ended with its close reported (exit 1 with a reason, never a hang or a false success), a
# session started right after the kill works, and the restarted replica takes traffic again;
# and for the rolling restart, when the replica exited 0 after draining and a session under way at
# the SIGTERM completed with its final text; and when HAProxy's log holds an access line
# (httplog) for the requests it passed on.
# Then measures HTTP throughput through one replica and through three, and checks that one client
# address is answered 429 beyond the frontend's rate limit, and by the command-line program with a
# failure.
#   cluster-load.sh [SECONDS]   length of the kill run (default 30)
#   VOCALITH_BUILD_DIR          build folder (default build/)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
Build=${VOCALITH_BUILD_DIR:-$Root/build}
Seconds=${1:-30}
Cli="$Build/bin/vocalith"
Work=$(mktemp -d -t vocalith-cluster-load-XXXXXX)
HttpClients=4
Sessions=3
# The whole load comes from one address: the frontend's rate limit is lifted but for its own check.
export VOCALITH_RATE_LIMIT=1000000
RateLimit=20

FreePort()
{
	python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

ClusterPid=""
Stop()
{
	[ -n "$ClusterPid" ] && kill "$ClusterPid" 2>/dev/null && wait "$ClusterPid" 2>/dev/null
	ClusterPid=""
}
trap 'Stop; pkill -P $$ 2>/dev/null || true; rm -rf "$Work"' EXIT

# Starts a cluster of $1 replicas in $2; sets Url, and has every client trust its certificate.
StartCluster()
{
	local Count=$1 Folder=$2 Port
	Port=$(FreePort)
	mkdir -p "$Folder"
	VOCALITH_FRONTEND="127.0.0.1:$Port" VOCALITH_CLUSTER_DIR="$Folder" bash "$Root/scripts/cluster.sh" "$Count" >"$Folder/cluster.out" 2>&1 &
	ClusterPid=$!
	# Replicas with neural engines take several seconds each to load them on a busy machine.
	for _ in $(seq 900); do
		grep -q "cluster ready" "$Folder/cluster.out" 2>/dev/null && break
		sleep 0.1
	done
	grep -q "cluster ready" "$Folder/cluster.out" || { cat "$Folder/cluster.out" >&2; exit 1; }
	Url="https://127.0.0.1:$Port"
	export VOCALITH_HTTP_CA_FILE="$Folder/certificate.pem"
	# Health checks mark a replica up after two passes.
	sleep 2.5
}

# One HTTP client: punctuation, synthesis and recognition in turn until $2 (epoch seconds),
# each answer checked; appends "ok" or "bad WHAT" lines to $1.
HttpClient()
{
	local Out=$1 Until=$2 Index=0
	while [ "$(date +%s)" -lt "$Until" ]; do
		case $((Index % 3)) in
			0) Text=$("$Cli" --url "$Url" punctuate "hello world how are you" 2>>"$Out.err") \
				&& [ "$Text" = "Hello world how are you." ] && echo ok || echo "bad punctuate: $Text" ;;
			1) "$Cli" --url "$Url" synthesize "hello there" --out "$Out.$Index.wav" >/dev/null 2>>"$Out.err" \
				&& [ -s "$Out.$Index.wav" ] && echo ok || echo "bad synthesize" ;;
			2) Text=$("$Cli" --url "$Url" recognize "$Work/sentence.wav" 2>>"$Out.err") \
				&& [ -n "$Text" ] && echo ok || echo "bad recognize: $Text" ;;
		esac >>"$Out"
		rm -f "$Out.$Index.wav"
		Index=$((Index + 1))
	done
}

# One real-time recognition session of the sentence; appends "completed", "reported" (exit 1
# with a reason on standard error) or "wrong EXIT" to $1.
Session()
{
	local Out=$1 Status=0
	timeout 60 "$Cli" --url "$Url" listen --input "$Work/sentence.wav" >"$Out.text" 2>"$Out.err" || Status=$?
	if [ $Status -eq 0 ] && [ -s "$Out.text" ]; then
		echo completed
	elif [ $Status -eq 1 ] && [ -s "$Out.err" ]; then
		echo reported
	else
		echo "wrong $Status"
	fi >>"$Out"
}

Requests() { cat "$@" 2>/dev/null | wc -l; }
Bad() { cat "$@" 2>/dev/null | grep -c -v '^ok$' || true; }

echo "== Kill run: 3 replicas, $HttpClients HTTP clients, $Sessions sessions at a time, $Seconds s"
StartCluster 3 "$Work/kill"
"$Cli" --url "$Url" synthesize "hello world this is a test of speech recognition" --out "$Work/sentence.wav" >/dev/null
Start=$(date +%s)
End=$((Start + Seconds))
for Client in $(seq $HttpClients); do
	HttpClient "$Work/http$Client" "$End" &
done
SessionLoop()
{
	local Out=$1
	while [ "$(date +%s)" -lt "$End" ]; do
		Session "$Out"
	done
}
for Slot in $(seq $Sessions); do
	SessionLoop "$Work/session$Slot" &
done

# The rolling restart, halfway in: replica 3 drains under load while the others serve, then
# starts again once it has exited. Writes 0 to rolled when it drained.
RollingRestart()
{
	local Rolled RolledPid RolledPort Status=1 DuringTermPid
	sleep $((Seconds / 2))
	Rolled=$(sed -n 's/^replica 3 pid \([0-9]*\) port \([0-9]*\)$/\1 \2/p' "$Work/kill/cluster.out")
	RolledPid=${Rolled% *}
	RolledPort=${Rolled#* }
	Session "$Work/during-term" &
	DuringTermPid=$!
	# The session has reached a replica, perhaps this one, before the signal.
	sleep 1
	kill -TERM "$RolledPid"
	echo "  replica 3 (port $RolledPort) sent SIGTERM at $(( $(date +%s) - Start )) s"
	# The replicas drain for up to 20 s.
	for _ in $(seq 400); do
		if ! kill -0 "$RolledPid" 2>/dev/null; then
			grep -q "stopped after draining" "$Work/kill/replica3.log" && Status=0
			break
		fi
		sleep 0.1
	done
	echo "  replica 3 exited at $(( $(date +%s) - Start )) s: $(grep -o 'stopped after draining for .*' "$Work/kill/replica3.log" || echo 'not drained')"
	"$Build/bin/vocalith-server" --port "$RolledPort" --max-connections-per-peer 256 --max-sessions-per-peer 64 >"$Work/kill/replica3-again.log" 2>&1 &
	echo $! >"$Work/rolled-again.pid"
	echo $Status >"$Work/rolled"
	wait "$DuringTermPid" 2>/dev/null || true
}
RollingRestart &

sleep $((Seconds / 3))
Victim=$(sed -n 's/^replica 2 pid \([0-9]*\) port \([0-9]*\)$/\1 \2/p' "$Work/kill/cluster.out")
VictimPid=${Victim% *}
VictimPort=${Victim#* }
kill -KILL "$VictimPid"
echo "  replica 2 (port $VictimPort) killed at $(( $(date +%s) - Start )) s"
# In the background, so that the restart below keeps its time on a slow machine.
Session "$Work/after-kill" &

sleep $((Seconds / 3))
"$Build/bin/vocalith-server" --port "$VictimPort" --max-connections-per-peer 256 --max-sessions-per-peer 64 >"$Work/kill/replica2-again.log" 2>&1 &
RestartedPid=$!
echo "  replica 2 started again at $(( $(date +%s) - Start )) s"

wait $(jobs -p | grep -v -x -e "$ClusterPid" -e "$RestartedPid") 2>/dev/null || true
RolledStatus=$(cat "$Work/rolled")
DuringTerm=$(cat "$Work/during-term")

ServedByRestarted() { grep -c -i -E 'POST|GET|session' "$Work/kill/replica2-again.log" || true; }
# On a loaded machine the restarted replica may pass HAProxy's checks only as the timeline ends:
# requests through the frontend after it show whether it takes traffic again (round robin reaches
# it within three once it is up). They are not counted with the load's.
for _ in $(seq 60); do
	[ "$(ServedByRestarted)" -gt 0 ] && break
	"$Cli" --url "$Url" punctuate "hello world how are you" >/dev/null 2>&1 || true
	sleep 0.5
done
RestartedRequests=$(ServedByRestarted)
# httplog: client, date, frontend (with a ~ for TLS), backend/replica, timers, status, ..., the request line.
ProxyAccessLines=$(grep -c -E ' speech~ speech_(requests|sessions)/replica[0-9]+ .*"(GET|POST) ' "$Work/kill/haproxy.log" || true)
kill "$RestartedPid" $(cat "$Work/rolled-again.pid" 2>/dev/null) 2>/dev/null || true
Stop

HttpTotal=$(Requests "$Work"/http?)
HttpBad=$(Bad "$Work"/http?)
Completed=$(cat "$Work"/session? | grep -c '^completed$' || true)
Reported=$(cat "$Work"/session? | grep -c '^reported$' || true)
Wrong=$(cat "$Work"/session? | grep -c '^wrong' || true)
AfterKill=$(cat "$Work/after-kill")
echo "  HTTP requests: $HttpTotal, answered wrongly or lost: $HttpBad"
echo "  real-time sessions: $Completed completed, $Reported ended with their close reported, $Wrong otherwise"
echo "  session right after the kill: $AfterKill"
echo "  requests and sessions served by the restarted replica: $RestartedRequests"
echo "  HAProxy access lines logged: $ProxyAccessLines"
echo "  rolling restart: replica drained and exited 0: $([ $RolledStatus -eq 0 ] && echo yes || echo no), session under way at the SIGTERM: $DuringTerm"

Throughput()
{
	local Count=$1 Until Total
	StartCluster "$Count" "$Work/throughput$Count"
	Until=$(( $(date +%s) + 10 ))
	for Client in $(seq 8); do
		HttpClient "$Work/throughput$Count/http$Client" "$Until" &
	done
	wait $(jobs -p | grep -v -x "$ClusterPid") 2>/dev/null || true
	Stop
	Total=$(Requests "$Work/throughput$Count"/http?)
	echo "  $Count replica(s): $Total requests in 10 s ($(Bad "$Work/throughput$Count"/http?) wrong), $(awk -v T="$Total" 'BEGIN { printf "%.1f", T / 10 }') per second"
}
echo "== Throughput, 8 HTTP clients"
Throughput 1
Throughput 3

# One address sends more requests than the limit allows in 10 s, each on a connection of its own:
# the first $RateLimit are answered, the others refused with 429 and Retry-After; the command-line
# program, refused as well, fails.
echo "== Rate limit, $RateLimit requests in 10 s per client address"
VOCALITH_RATE_LIMIT=$RateLimit StartCluster 1 "$Work/ratelimit"
Answers=$(python3 - "$Url" "$VOCALITH_HTTP_CA_FILE" $((RateLimit + 10)) <<'EOF_PYTHON'
import http.client, json, ssl, sys, urllib.parse
Address = urllib.parse.urlsplit(sys.argv[1])
Context = ssl.create_default_context(cafile=sys.argv[2])
for _ in range(int(sys.argv[3])):
	Connection = http.client.HTTPSConnection(Address.hostname, Address.port, context=Context, timeout=10)
	Connection.request("GET", "/healthz")
	Answer = Connection.getresponse()
	Body = Answer.read()
	Shape = "ok"
	if Answer.status == 429:
		Shape = "shaped" if Answer.getheader("Retry-After") and json.loads(Body)["code"] == 429 else "unshaped"
	print(Answer.status, Shape)
	Connection.close()
EOF_PYTHON
) || Answers="the check failed"
CliStatus=0
"$Cli" --url "$Url" punctuate "hello world" >"$Work/ratelimit/cli.out" 2>"$Work/ratelimit/cli.err" || CliStatus=$?
Stop
Expected=$(for Index in $(seq $((RateLimit + 10))); do [ "$Index" -le $RateLimit ] && echo "200 ok" || echo "429 shaped"; done)
RateLimited=$([ "$Answers" = "$Expected" ] && echo yes || echo no)
echo "  answered: $(echo "$Answers" | grep -c '^200' || true), refused with 429: $(echo "$Answers" | grep -c '^429 shaped' || true), as expected: $RateLimited"
echo "  vocalith beyond the limit: exit $CliStatus, $(head -c 200 "$Work/ratelimit/cli.err")"

if [ "$HttpBad" -eq 0 ] && [ "$Wrong" -eq 0 ] && [ "$AfterKill" = completed ] && [ "$RestartedRequests" -gt 0 ] && [ $RolledStatus -eq 0 ] && [ "$DuringTerm" = completed ] && [ "$HttpTotal" -gt 0 ] && [ "$ProxyAccessLines" -gt 0 ] \
	&& [ "$RateLimited" = yes ] && [ $CliStatus -ne 0 ]; then
	echo PASSED
else
	echo FAILED
	exit 1
fi
