#!/bin/sh
# The shell way of reporting an uptime, for comparison with the daemon: the
# same report text, sent with one curl per report, then a sleep, for ever.
# Usage: curl_report_loop.sh REPORT_URL_PREFIX INTERVAL_SECONDS VERSION_TEXT
prefix=$1
interval=$2
version=$3
user=bench pass=bench group=1 des=none
mac=$(tr -d ':' </sys/class/net/eth0/address | tr a-f A-F)
sys="$(uname -s)-$(uname -r)"
while :; do
  uptime=$(cut -d. -f1 /proc/uptime)
  # The CRC-32 of user, password and uptime is the first word of a gzip
  # stream's trailer (little-endian, as od reads it on this machine).
  key=$(printf '%s%s%s' "$user" "$pass" "$uptime" | gzip -c | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F)
  query="mac=$mac&user=$user&pass=$pass&group=$group&uptime=$uptime&sys=$sys&des=$des&key=$key"
  curl -s -o /dev/null -A "$version" "$prefix$(printf %s "$query" | base64 -w0)"
  sleep "$interval"
done
