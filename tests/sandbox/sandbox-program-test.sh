#!/usr/bin/env bash
# The sandbox program starts, prints the client's settings, answers a portal query, a store
# product-id request, an IP lookup, the speed test's download and a member command over HTTPS
# (trusting its CA file), and keeps the member service's key pair in its state folder across a restart.
set -euo pipefail
bin="$1"
out="$(mktemp)"
state="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$out" "$state"' EXIT

start() {
  : > "$out"
  VELNORIA_SANDBOX_STATE="$state/member" "$bin" > "$out" &
  pid=$!
  for _ in $(seq 1 200); do
    grep -q VELNORIA_MEMBER_RSA_MODULUS "$out" && return 0
    sleep 0.05
  done
  echo "no settings printed"; cat "$out"; exit 1
}
setting() { sed -n "s/^export $1=//p" "$out" | sed "s/^'//; s/'\$//"; }

start
url="$(setting VELNORIA_PORTAL_URL)"
case "$url" in http://127.0.0.1:*) ;; *) echo "no portal URL printed"; exit 1 ;; esac
reply="$(curl -s --max-time 5 "$url/v2/queryportal")"
echo "$reply" | grep -q '"errno":0' || { echo "unexpected reply: $reply"; exit 1; }
echo "$reply" | grep -q "\"interface_port\":\"${url##*:}\"" || { echo "interface is not the sandbox: $reply"; exit 1; }
echo "sandbox answered: $reply"

pay="$(setting VELNORIA_PAY_URL)"
case "$pay" in http://127.0.0.1:*) ;; *) echo "no pay URL printed"; exit 1 ;; esac
[ -n "$(setting VELNORIA_PAY_RECEIPT_URL)" ] || { echo "no receipt URL printed"; exit 1; }
products="$(curl -s --max-time 5 "$pay/phonepay/getprice/?payway=apple&type=0&vastype=5&source=ios_zebqo&callback=callback")"
case "$products" in 'callback({'*'})') ;; *) echo "unexpected product ids: $products"; exit 1 ;; esac
case "$products" in *'"ret":0'*) ;; *) echo "product ids not ret 0: $products"; exit 1 ;; esac
case "$products" in *'com.dorvik.velnoria.vas5.month1'*) ;; *) echo "product ids lack the monthly id: $products"; exit 1 ;; esac
echo "pay service answered: $products"

ipinfo="$(setting VELNORIA_IP_INFO_URL)"
case "$ipinfo" in http://127.0.0.1:*) ;; *) echo "no IP-information URL printed"; exit 1 ;; esac
ip="$(curl -s --max-time 5 "$ipinfo/service/getIpInfo2.php?ip=myip")"
case "$ip" in *'"ip":"127.0.0.1"'*'"isp":"'*) ;; *) echo "unexpected IP lookup: $ip"; exit 1 ;; esac
echo "IP lookup answered: $ip"
speedtest="$(setting VELNORIA_SPEEDTEST_URL)"
got="$(curl -s --max-time 1 "$speedtest/speedtest/download.bin" | wc -c || true)"
[ "$got" -gt 0 ] || { echo "the download sent nothing"; exit 1; }
echo "download sent $got bytes in its first second"

login="$(setting VELNORIA_MEMBER_LOGIN_URL)"
ca="$(setting VELNORIA_CA_FILE)"
modulus="$(setting VELNORIA_MEMBER_RSA_MODULUS)"
case "$login" in https://127.0.0.1:*) ;; *) echo "no member login URL printed"; exit 1 ;; esac
[ "${#modulus}" -eq 256 ] || { echo "no RSA modulus printed: $modulus"; exit 1; }
setting VELNORIA_MEMBER_LOGIN_LIST | grep -q "\"port\":\"${login##*:}\"" || { echo "login list does not name the sandbox"; exit 1; }
member="$(curl -s --max-time 5 --cacert "$ca" -X POST --data '{"cmdID":11,"protocolVersion":"109","sequenceNo":1,"platformVersion":1,"isCompressed":0,"businessType":75,"clientVersion":"1","userID":1,"sessionID":"x"}' "$login/")"
echo "$member" | grep -q '"errorCode":1' || { echo "unexpected member answer: $member"; exit 1; }
echo "member service answered: $member"

kill $pid; wait $pid 2>/dev/null || true; pid=""
start
[ "$(setting VELNORIA_MEMBER_RSA_MODULUS)" = "$modulus" ] || { echo "the key pair did not survive a restart"; exit 1; }
echo "the member service kept its key pair"

# A state folder that cannot be made stops the program before it serves, naming the folder.
blocker="$state/a-file"
echo "not a folder" > "$blocker"
status=0
VELNORIA_SANDBOX_STATE="$blocker/member" "$bin" > "$out" 2> "$state/err" || status=$?
[ "$status" -eq 1 ] || { echo "a state folder below a file was taken (status $status)"; exit 1; }
grep -qF "cannot make its state folder $blocker/member" "$state/err" || { cat "$state/err"; echo "the folder is not named"; exit 1; }
[ ! -s "$out" ] || { echo "settings printed before the refusal"; exit 1; }
echo "an unwritable state folder is named"
