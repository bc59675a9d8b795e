#!/usr/bin/env bash
# The Windows host under Wine against the Linux simulator that
# run-with-simulators.sh started (WF_CAMSIM_1CH="http-port,control-port"):
# a probe, then a short MJPEG capture whose summary must match its file.
# Usage: run-host-under-wine.sh EMULATOR HOST.exe
set -euo pipefail
emulator=$1
host=$2
http=${WF_CAMSIM_1CH%%,*}
camera="http://admin:admin@127.0.0.1:$http"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

probe=$("$emulator" "$host" probe --json "$camera" | tr -d '\r')
echo "$probe"
grep -q '"password":"\*\*\*\*"' <<<"$probe" || { echo "probe: no masked password"; exit 1; }
grep -q '"7":1' <<<"$probe" || { echo "probe: no MJPEG capability"; exit 1; }

summary=$("$emulator" "$host" capture "$camera" --codec mjpeg --size 320x240 --seconds 3 --json --out out \
    --quiet | tr -d '\r')
echo "$summary"
pictures=$(sed -n 's/.*"pictures":\([0-9]*\).*/\1/p' <<<"$summary")
bytes=$(sed -n 's/.*"bytes":\([0-9]*\).*/\1/p' <<<"$summary")
size=$(stat -c %s out/input0.mjpeg)
[[ ${pictures:-0} -gt 10 ]] || { echo "capture: too few pictures"; exit 1; }
[[ $bytes == "$size" ]] || { echo "capture: summary says $bytes bytes, the file has $size"; exit 1; }
if command -v ffprobe >/dev/null; then
    decoded=$(ffprobe -v error -f mjpeg -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 out/input0.mjpeg)
    [[ $decoded == "$pictures" ]] || { echo "capture: ffprobe decoded $decoded of $pictures pictures"; exit 1; }
fi
grep -q 'DRIVER IS OPENED' out/driver.log || { echo "capture: no driver log"; exit 1; }
echo "the Windows host captured $pictures pictures under Wine"
