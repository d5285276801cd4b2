#!/usr/bin/env bash
# A station folder: everything fablane reads beside itself, set for a whole
# production round on the simulated drives. The station keeps its settings
# (QXMPTOOL.ini), its panel layout (Style.cs) and its logs (log/) in its own
# program's folder, so each station runs from a folder of its own, never
# from the build folder. The main job (scripts/demo.sh) makes its station
# with this script too.
#
#   bash scripts/station_folder.sh DIR [--single-bank] [--bin BIN] [--serial SN] [Key=Value ...]
#
# Copies into DIR (made when missing) from BIN (default build/release/bin,
# the main job's programs):
#   fablane (fablane_single with --single-bank)   the station
#   Flash.ini                                     the flash part list
#   GDP.bin, satatest.bin                         the controller's diagnostic and test programs
#   SYS_*.bin                                     the firmware images
# and writes QXMPTOOL.ini: the whole round (flash module, bus, flash and DRAM
# tests, pre-format, download, R/W test, tables, format) on the flash part
# the simulated drives carry, serial numbers counted up from SN (default
# QXSTAT000001); each Key=Value is a [TestItems] line that replaces the
# line of its key (EnFormat=0 turns the format off) or is added, and a key
# the station does not read there is refused, naming it, before anything
# is copied. A QXMPTOOL.ini already in DIR is replaced; the log folder is
# left as it is.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() {
  echo "usage: bash scripts/station_folder.sh DIR [--single-bank] [--bin BIN] [--serial SN] [Key=Value ...]" >&2
  exit 2
}
if [ $# -eq 0 ] || [ "${1#-}" != "$1" ]; then usage; fi
DIR=$1
shift
PROGRAM=fablane
BANK=2
BIN="$ROOT/build/release/bin"
SERIAL=QXSTAT000001
EXTRA=()
while [ $# -gt 0 ]; do
  case "$1" in
    --single-bank) PROGRAM=fablane_single; BANK=1 ;;
    --bin) [ $# -gt 1 ] || usage; BIN="$2"; shift ;;
    --serial) [ $# -gt 1 ] || usage; SERIAL="$2"; shift ;;
    *=*) EXTRA+=("$1") ;;
    *) usage ;;
  esac
  shift
done

# shellcheck source=scripts/station_ini.sh
. "$ROOT/scripts/station_ini.sh"
SETTINGS="$(whole_round_ini "$SERIAL" "$BANK" "${EXTRA[@]}")" || exit 2
if [ ! -x "$BIN/$PROGRAM" ]; then
  echo "station_folder: no $BIN/$PROGRAM (the main job, bash scripts/demo.sh, builds it)" >&2
  exit 1
fi
mkdir -p "$DIR"
cp "$BIN/$PROGRAM" "$BIN/Flash.ini" "$BIN/GDP.bin" "$BIN/satatest.bin" "$BIN"/SYS_*.bin "$DIR/"
printf '%s\n' "$SETTINGS" > "$DIR/QXMPTOOL.ini"
echo "station folder $DIR: $PROGRAM, Flash.ini, GDP.bin, satatest.bin, SYS_*.bin, QXMPTOOL.ini"
