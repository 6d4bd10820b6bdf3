#!/usr/bin/env bash
# The sandbox program starts, prints the client's settings and answers a portal query.
set -euo pipefail
bin="$1"
out="$(mktemp)"
"$bin" > "$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 1 100); do
  grep -q VELNORIA_PORTAL_URL "$out" && break
  sleep 0.05
done
url="$(sed -n 's/^export VELNORIA_PORTAL_URL=//p' "$out")"
case "$url" in http://127.0.0.1:*) ;; *) echo "no portal URL printed"; exit 1 ;; esac
reply="$(curl -s --max-time 5 "$url/v2/queryportal")"
echo "$reply" | grep -q '"errno":0' || { echo "unexpected reply: $reply"; exit 1; }
echo "$reply" | grep -q "\"interface_port\":\"${url##*:}\"" || { echo "interface is not the sandbox: $reply"; exit 1; }
echo "sandbox answered: $reply"
