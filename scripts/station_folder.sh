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
#
# Run as root on a folder another user owns (an operator's station set up
# again), a write through a link at one of those names would replace any
# file on the machine. So each name gets a new file renamed into place,
# never a write through, and a symbolic link at it is followed by the
# programs' rule (src/platform/link_rule.h): only one of the script's own
# user or of root; the file it names is then replaced and the link stays.
# Another user's link is refused, naming it, before anything is made.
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
shopt -s nullglob
SOURCES=("$BIN/$PROGRAM" "$BIN/Flash.ini" "$BIN/GDP.bin" "$BIN/satatest.bin" "$BIN"/SYS_*.bin)
shopt -u nullglob
for source in "${SOURCES[@]}"; do
  [ -f "$source" ] || { echo "station_folder: no $source" >&2; exit 1; }
done
[ ${#SOURCES[@]} -gt 4 ] || { echo "station_folder: no $BIN/SYS_*.bin" >&2; exit 1; }

ME=$(id -u)
# Where a write at $1 lands, in PLACE: the links at the last part of the
# name followed while the rule lets them (40 at most, as the kernel).
resolve_write_name() {
  local name=$1 hops owner target
  for ((hops = 0; hops <= 40; hops++)); do
    if [ ! -L "$name" ]; then
      PLACE=$name
      return 0
    fi
    # The link's own owner (no -L), whether it names a file or nothing.
    owner=$(stat -c %u -- "$name") || return 1
    if [ "$owner" != 0 ] && [ "$owner" != "$ME" ]; then
      local which="a symbolic link of another user"
      [ "$name" = "$1" ] || which="$name: $which"
      echo "station_folder: cannot write $1 ($which); nothing was made" >&2
      return 1
    fi
    target=$(readlink -- "$name") || return 1
    # A relative target is taken in the link's own folder.
    case $target in
      /*) name=$target ;;
      *) name="$(dirname -- "$name")/$target" ;;
    esac
  done
  echo "station_folder: cannot write $1 (too many levels of symbolic links); nothing was made" >&2
  return 1
}

# Every name is checked before anything is made.
PLACES=()
for source in "${SOURCES[@]}" QXMPTOOL.ini; do
  name="$DIR/$(basename -- "$source")"
  resolve_write_name "$name" || exit 1
  if { [ -e "$PLACE" ] && [ ! -f "$PLACE" ]; } || { [ "$PLACE" != "$name" ] && [ ! -d "$(dirname -- "$PLACE")" ]; }; then
    why="not a regular file"
    [ -e "$PLACE" ] || why="$PLACE: no such folder"
    echo "station_folder: cannot write $name ($why); nothing was made" >&2
    exit 1
  fi
  PLACES+=("$PLACE")
done

# cp's POSIX way (POSIXLY_CORRECT) opens a dangling link that takes a new
# file's name meanwhile; without it cp refuses one.
unset POSIXLY_CORRECT
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
printf '%s\n' "$SETTINGS" > "$STAGE/QXMPTOOL.ini"

# PLACE gets SOURCE's bytes: a new file beside it, renamed over it. A file
# there keeps its permission bits and, as far as the script may set them
# (root: always), its owner and group, as a program's save keeps them; they
# are set in a folder of the script's own first, then carried on the open
# new file, so nothing at the new name is ever written through or changed.
put_file() {   # SOURCE PLACE
  local source=$1 place=$2 staged="$STAGE/staged" temp n=0
  rm -f -- "$staged"
  cp -- "$source" "$staged"
  if [ -e "$place" ]; then
    chown --reference="$place" -- "$staged" 2> /dev/null || true
    chmod --reference="$place" -- "$staged"
  fi
  temp="$place.new$$-$n"
  while [ -e "$temp" ] || [ -L "$temp" ]; do
    n=$((n + 1))
    temp="$place.new$$-$n"
  done
  # Whatever takes the new name meanwhile is removed, not written through.
  if ! cp --preserve=mode,ownership --remove-destination -- "$staged" "$temp" ||
     ! mv -fT -- "$temp" "$place"; then
    rm -f -- "$temp"
    return 1
  fi
}

mkdir -p "$DIR"
for i in "${!SOURCES[@]}"; do
  put_file "${SOURCES[$i]}" "${PLACES[$i]}"
done
put_file "$STAGE/QXMPTOOL.ini" "${PLACES[${#SOURCES[@]}]}"
echo "station folder $DIR: $PROGRAM, Flash.ini, GDP.bin, satatest.bin, SYS_*.bin, QXMPTOOL.ini"
