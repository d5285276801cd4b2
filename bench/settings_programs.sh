#!/usr/bin/env bash
# The programs themselves with large settings files: fablane AutoExecuteQuit
# in a station folder (made as the main job makes its own) on a rack of one
# simulated drive, with its usual QXMPTOOL.ini and with that file grown to
# SIZE MB by keyN=valueN lines in a section of their own, and under a
# section named with 4 KiB; and sondrel dumpssdinfo on a produced drive with
# its Sondrel.ini grown the same ways. Each run's peak resident memory and
# wall time (/usr/bin/time), and a grown file's peak above the usual file's
# as a multiple of its size (the aim: at most 4).
#   bash bench/settings_programs.sh BIN_DIR [SIZE_MB, default 50]
set -euo pipefail
STATION_FOLDER="$(cd "$(dirname "$0")/../scripts" && pwd)/station_folder.sh"
BIN="$(cd "$1" && pwd)"
SIZE_MB=${2:-50}
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/runtime"
chmod 700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime" QX_LOCK_DIR="$WORK/locks" QT_QPA_PLATFORM=offscreen

# grow FILE HOW: appends keyN=valueN lines (CR LF) to about SIZE_MB, in a
# section [Filler] (HOW=section) or under a 4 KiB name (HOW=long).
grow() {
  local name=Filler
  [ "$2" = long ] && name=$(head -c 4096 /dev/zero | tr '\0' S)
  printf '\r\n[%s]\r\n' "$name" >> "$1"
  local bytes=$((SIZE_MB * 1024 * 1024 - $(stat -c %s "$1")))
  awk -v bytes="$bytes" 'BEGIN { for (i = 0; n < bytes; ++i) { line = "key" i "=value" i "\r\n"; printf "%s", line; n += length(line) } }' >> "$1"
}

# measure CMD...: prints "peak_kB seconds" of the command
measure() {
  /usr/bin/time -f '%M %e' "$@" 2>&1 >/dev/null | tail -1
}

report() {   # what bytes peak_kB seconds [usual_peak_kB]
  local mb
  mb=$(awk -v b="$2" 'BEGIN { printf "%.2f", b / 1048576 }')
  if [ -z "${5:-}" ]; then
    printf '  %-46s %7s MB %7.1f s %8.1f MB peak\n' "$1" "$mb" "$4" "$(awk -v k="$3" 'BEGIN { print k / 1024 }')"
  else
    awk -v what="$1" -v mb="$mb" -v s="$4" -v k="$3" -v u="$5" 'BEGIN {
      above = (k - u) / 1024; x = above / mb
      printf "  %-46s %7s MB %7.1f s %8.1f MB peak %8.1f MB above the usual file'"'"'s = %4.2f x the file%s\n",
        what, mb, s, k / 1024, above, x, (x > 4 ? "  OVER 4 x" : "") }'
  fi
}

# three_ways RUN FILE: RUN HOW (usual, section, long) prints "peak_kB seconds
# bytes" of a run with FILE as the usual one or grown that way; reported.
three_ways() {
  local usual_kb usual_s bytes kb s
  read -r usual_kb usual_s bytes < <("$1" usual)
  report "usual $2" "$bytes" "$usual_kb" "$usual_s"
  read -r kb s bytes < <("$1" section)
  report "$2, keys in a section of their own" "$bytes" "$kb" "$s" "$usual_kb"
  read -r kb s bytes < <("$1" long)
  report "$2, keys under a 4 KiB section name" "$bytes" "$kb" "$s" "$usual_kb"
}

# One drive on port 1, in the loader, as the station's round wants it.
"$BIN/qxrack" create "$WORK/rack" >/dev/null
printf '[usb]\nroot=1\n' >> "$WORK/rack/rack.ini"
"$BIN/qxrack" add "$WORK/rack" '\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
  frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=QXB00001 >/dev/null
cp -r "$WORK/rack" "$WORK/rack.fresh"

# grown_run FILE HOW RACK CMD...: grows FILE (unless HOW is usual), then runs
# CMD in FILE's folder on RACK; prints "peak_kB seconds bytes".
grown_run() {
  local file=$1 how=$2 rack=$3
  shift 3
  [ "$how" = usual ] || grow "$file" "$how"
  echo "$(cd "$(dirname "$file")" && QX_SIM_RACK="$rack" measure "$@") $(stat -c %s "$file")"
}

station_run() {   # HOW
  rm -rf "$WORK/station" "$WORK/rack"
  cp -r "$WORK/rack.fresh" "$WORK/rack"
  bash "$STATION_FOLDER" "$WORK/station" --bin "$BIN" --serial QXBENCH00001 >/dev/null
  grown_run "$WORK/station/QXMPTOOL.ini" "$1" "$WORK/rack" ./fablane AutoExecuteQuit
}
echo "fablane AutoExecuteQuit, one simulated drive:"
three_ways station_run QXMPTOOL.ini

# A drive the station produced, for the utility's dump.
"$BIN/qxrack" create "$WORK/urack" >/dev/null
printf '[usb]\nroot=4\n' >> "$WORK/urack/rack.ini"
"$BIN/qxrack" add "$WORK/urack" '\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
  frontEnd=bridge chipTag=q455 state=firmware systemModel=849 systemVersion=3A0151 systemVariant=41 serial=SN0001 >/dev/null
mkdir -p "$WORK/utility"
cp "$BIN/sondrel" "$WORK/utility/"
utility_run() {   # HOW
  printf '[Setting]\r\nEnResetSmart=1\r\nEnRemapRelation=0\r\n' > "$WORK/utility/Sondrel.ini"
  grown_run "$WORK/utility/Sondrel.ini" "$1" "$WORK/urack" ./sondrel dumpssdinfo info
}
echo "sondrel dumpssdinfo, one produced drive:"
three_ways utility_run Sondrel.ini
