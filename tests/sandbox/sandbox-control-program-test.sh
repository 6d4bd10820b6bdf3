#!/usr/bin/env bash
# The sandbox program refuses a state file that is wrong, starts from one that is right, is
# steered through the control path it prints (state, queued replies and failures, request log),
# and stops at once on SIGTERM while an answer that never comes is pending.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
export VELNORIA_SANDBOX_STATE="$work/member"

fail() { echo "FAIL: $*"; exit 1; }

# A wrong state file stops the program before it serves, saying why.
refused() {  # FILE-TEXT EXPECTED-MESSAGE
  printf '%s' "$1" > "$work/bad.json"
  local status=0
  "$bin" --state "$work/bad.json" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "state file '$1' was taken"
  grep -qF -- "$2" "$work/err" || { cat "$work/err"; fail "state file '$1': no '$2' message"; }
  [ ! -s "$work/out" ] || fail "state file '$1': settings printed before the refusal"
}
refused '{"trials_left": 1' "is not JSON"
refused '{"trials": 1}' 'unknown key "trials"'
refused '{"trials_left": "1"}' '"trials_left" takes a whole number'
status=0; "$bin" --state "$work/missing.json" 2> "$work/err" > /dev/null || status=$?
[ "$status" -ne 0 ] && grep -q "cannot read the state file" "$work/err" || fail "a missing state file was taken"
status=0; "$bin" --state 2> /dev/null > /dev/null || status=$?
[ "$status" -ne 0 ] || fail "--state without a file was taken"
status=0; VELNORIA_SANDBOX_WORKER_IDLE_SECONDS=soon "$bin" 2> "$work/err" > "$work/out" || status=$?
[ "$status" -eq 1 ] && grep -qF 'VELNORIA_SANDBOX_WORKER_IDLE_SECONDS must be a number of seconds above 0' "$work/err" &&
  [ ! -s "$work/out" ] || fail "a worker idle time that is no number was taken"
echo "wrong state files are refused"

cat > "$work/line.json" <<'EOF'
{"downstream_kbps": 10240, "trials_left": 0, "trial_minutes": 30,
 "upgrade_refused": 812, "upgrade_refused_message": "该宽带已被加速",
 "upgraded": true, "holder_client_type": "android-zebqo-2.1"}
EOF
"$bin" --state "$work/line.json" > "$work/out" &
pid=$!
for _ in $(seq 1 200); do
  grep -q VELNORIA_SANDBOX_CONTROL_URL "$work/out" && break
  sleep 0.05
done
setting() { sed -n "s/^export $1=//p" "$work/out" | sed "s/^'//; s/'\$//"; }
url="$(setting VELNORIA_PORTAL_URL)"
control="$(setting VELNORIA_SANDBOX_CONTROL_URL)"
case "$control" in http://127.0.0.1:*) ;; *) cat "$work/out"; fail "no control URL printed" ;; esac
[ "$control" != "$url" ] || fail "the control path shares the portal's listener"

get() { curl -s --max-time 5 "$url$1"; }
post() { curl -s --max-time 5 -X POST -H 'Content-Type: application/json' --data "$2" "$control$1"; }
expect() {  # TEXT PATTERN WHAT
  # Not a pipe: grep -q ends at its first match, and the echo still writing the lines after it
  # would die of SIGPIPE, which pipefail makes the pipeline's failure.
  grep -qF -- "$2" <<< "$1" || fail "$3: $1"
}
# The state file's trials count for the operator's day of the first look at them, on the clock
# handed before it: one time for the whole test, so that no day turns within it.
expect "$(post /clock '{"now": 1901160000}')" '"now":1901160000' "the clock handed over"
expect "$(get '/v2/bandwidth?peerid=P')" '"bandwidth":{"downstream":51200' "the state file's speed-up is held"
expect "$(get '/v2/keepalive?peerid=P')" '"errno":0' "the state file's speed-up is kept alive"
expect "$(get '/v2/query_try_info?peerid=P')" '"errno":508' "no trials left"
expect "$(get '/v2/query_try_info?peerid=P')" '"try_duration":30' "trial minutes"
expect "$(get '/v2/upgrade?peerid=P')" '"errno":812' "upgrade refused with its code"
expect "$(get '/v2/keepalive?peerid=P')" '"client_type":"android-zebqo-2.1"' "the holder's client type"
echo "the state file shaped the line"

expect "$(post /state '{"trials_left": 3, "upgrade_refused": 0, "upgraded": false}')" '"trials_left":3' "the state answer"
expect "$(get '/v2/query_try_info?peerid=P')" '"number_of_try":3' "trials changed"
expect "$(get '/v2/bandwidth?peerid=P')" '"bandwidth":{"downstream":10240' "the state file's speed now"
expect "$(get '/v2/bandwidth?peerid=P')" '"max_bandwidth":{"downstream":51200' "untouched keys keep their defaults"
expect "$(get '/v2/upgrade?peerid=P&user_type=2')" '"errno":0' "upgrades succeed again"
expect "$(post /state '{"trials": 3}')" 'unknown key \"trials\"' "an unknown key is refused"
expect "$(curl -s --max-time 5 "$control/state")" '"trials_left":2' "an upgrade counted a trial"

expect "$(post /fail '{"path": "/v2/bandwidth", "count": 2, "how": "status:503"}')" '"queued":2' "failures queued"
for _ in 1 2; do
  code="$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$url/v2/bandwidth?peerid=P")"
  [ "$code" = 503 ] || fail "a queued failure answered $code"
done
expect "$(get '/v2/bandwidth?peerid=P')" '"errno":0' "after the failures the state answers"
expect "$(post /reply '{"path": "/v2/upgrade", "body": "{\"errno\":724}"}')" '"queued":1' "a reply queued"
expect "$(get '/v2/upgrade?peerid=P')" '{"errno":724}' "the queued reply"
expect "$(post /fail '{"path": "/v2/upgrade", "how": "sometimes"}')" 'unknown failure \"sometimes\"' "a bad failure is refused"
expect "$(curl -s --max-time 5 "$control/requests?path=/v2/bandwidth")" $'portal\tGET\t/v2/bandwidth?peerid=P\t' "the request log"
echo "the control path steered the sandbox"

# An answer that never comes does not hold the program when it is stopped.
post /fail '{"path": "/v2/keepalive", "how": "timeout"}' > /dev/null
curl -s --max-time 30 "$url/v2/keepalive?peerid=P" > "$work/never" &
waiting=$!
for _ in $(seq 1 200); do
  [ "$(curl -s --max-time 5 "$control/requests?path=/v2/keepalive" | grep -cF $'\t/v2/keepalive?peerid=P\t')" -ge 2 ] && break
  sleep 0.05
done
kill -TERM $pid
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
if kill -0 $pid 2>/dev/null; then fail "the sandbox did not stop within 5 s"; fi
wait $pid || fail "the sandbox exited with status $?"
pid=""
status=0; wait $waiting || status=$?
[ "$status" -ne 0 ] || fail "the pending request was answered: $(cat "$work/never")"
echo "the sandbox stopped at once with an answer pending"
