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
export XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen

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

report() {   # what file peak_kB seconds usual_peak_kB
  local mb
  mb=$(stat -c %s "$2" | awk '{ printf "%.2f", $1 / 1048576 }')
  if [ -z "${5:-}" ]; then
    printf '  %-46s %7s MB %7.1f s %8.1f MB peak\n' "$1" "$mb" "$4" "$(awk -v k="$3" 'BEGIN { print k / 1024 }')"
  else
    awk -v what="$1" -v mb="$mb" -v s="$4" -v k="$3" -v u="$5" 'BEGIN {
      above = (k - u) / 1024; x = above / mb
      printf "  %-46s %7s MB %7.1f s %8.1f MB peak %8.1f MB above the usual file'"'"'s = %4.2f x the file%s\n",
        what, mb, s, k / 1024, above, x, (x > 4 ? "  OVER 4 x" : "") }'
  fi
}

# One drive on port 1, in the loader, as the station's round wants it.
"$BIN/qxrack" create "$WORK/rack" >/dev/null
printf '[usb]\nroot=1\n' >> "$WORK/rack/rack.ini"
"$BIN/qxrack" add "$WORK/rack" '\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
  frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=QXB00001 >/dev/null
cp -r "$WORK/rack" "$WORK/rack.fresh"

station_run() {   # HOW: usual, section or long
  rm -rf "$WORK/station" "$WORK/rack"
  cp -r "$WORK/rack.fresh" "$WORK/rack"
  bash "$STATION_FOLDER" "$WORK/station" --bin "$BIN" --serial QXBENCH00001 >/dev/null
  [ "$1" = usual ] || grow "$WORK/station/QXMPTOOL.ini" "$1"
  cp "$WORK/station/QXMPTOOL.ini" "$WORK/QXMPTOOL.ini.$1"
  (cd "$WORK/station" && QX_SIM_RACK="$WORK/rack" measure ./fablane AutoExecuteQuit)
}

echo "fablane AutoExecuteQuit, one simulated drive:"
read -r usual_kb usual_s < <(station_run usual)
report "usual QXMPTOOL.ini" "$WORK/QXMPTOOL.ini.usual" "$usual_kb" "$usual_s"
read -r kb s < <(station_run section)
report "QXMPTOOL.ini, keys in a section of their own" "$WORK/QXMPTOOL.ini.section" "$kb" "$s" "$usual_kb"
read -r kb s < <(station_run long)
report "QXMPTOOL.ini, keys under a 4 KiB section name" "$WORK/QXMPTOOL.ini.long" "$kb" "$s" "$usual_kb"

# A drive the station produced, for the utility's dump.
"$BIN/qxrack" create "$WORK/urack" >/dev/null
printf '[usb]\nroot=4\n' >> "$WORK/urack/rack.ini"
"$BIN/qxrack" add "$WORK/urack" '\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
  frontEnd=bridge chipTag=q455 state=firmware systemModel=849 systemVersion=3A0151 systemVariant=41 serial=SN0001 >/dev/null
mkdir -p "$WORK/utility"
cp "$BIN/sondrel" "$WORK/utility/"
utility_run() {   # HOW: usual, section or long
  printf '[Setting]\r\nEnResetSmart=1\r\nEnRemapRelation=0\r\n' > "$WORK/utility/Sondrel.ini"
  [ "$1" = usual ] || grow "$WORK/utility/Sondrel.ini" "$1"
  cp "$WORK/utility/Sondrel.ini" "$WORK/Sondrel.ini.$1"
  (cd "$WORK/utility" && QX_SIM_RACK="$WORK/urack" measure ./sondrel dumpssdinfo info)
}
echo "sondrel dumpssdinfo, one produced drive:"
read -r usual_kb usual_s < <(utility_run usual)
report "usual Sondrel.ini" "$WORK/Sondrel.ini.usual" "$usual_kb" "$usual_s"
read -r kb s < <(utility_run section)
report "Sondrel.ini, keys in a section of their own" "$WORK/Sondrel.ini.section" "$kb" "$s" "$usual_kb"
read -r kb s < <(utility_run long)
report "Sondrel.ini, keys under a 4 KiB section name" "$WORK/Sondrel.ini.long" "$kb" "$s" "$usual_kb"
