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
# name followed while the rule lets them (40 at most, as the kernel). Only a
# link costs a process: a plain name is judged by the shell itself.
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
      *) name="${name%/*}/$target" ;;
    esac
  done
  echo "station_folder: cannot write $1 (too many levels of symbolic links); nothing was made" >&2
  return 1
}

# Every name is checked before anything is made.
PLACES=()
for source in "${SOURCES[@]}" QXMPTOOL.ini; do
  name="$DIR/${source##*/}"
  resolve_write_name "$name" || exit 1
  if { [ -e "$PLACE" ] && [ ! -f "$PLACE" ]; } || { [ "$PLACE" != "$name" ] && [ ! -d "${PLACE%/*}/" ]; }; then
    why="not a regular file"
    [ -e "$PLACE" ] || why="${PLACE%/*}: no such folder"
    echo "station_folder: cannot write $name ($why); nothing was made" >&2
    exit 1
  fi
  PLACES+=("$PLACE")
done

# cp's POSIX way (POSIXLY_CORRECT) opens a dangling link that takes a new
# file's name meanwhile; without it cp refuses one.
unset POSIXLY_CORRECT
STAGE=$(mktemp -d)
NEW_FOLDERS=()
trap 'rm -rf "$STAGE" "${NEW_FOLDERS[@]}"' EXIT
printf '%s\n' "$SETTINGS" > "$STAGE/QXMPTOOL.ini"
SOURCES+=("$STAGE/QXMPTOOL.ini")

# The files go in by folder: each place's bytes into a new file in a new
# folder of the script's own beside it (one cp for all), then each renamed
# over its name, so nothing at a name is ever written through or changed. A
# file there keeps its permission bits and, as far as the script may set them
# (root: always), its owner and group, as a program's save keeps them; they
# are set on the new files first. A place named twice (two links to one
# file) gets the later source, as writing them in turn would give it.
declare -A SOURCE_OF=()
FOLDERS=()
for i in "${!PLACES[@]}"; do
  # Whole paths from here: the copies run inside the new folders.
  place=${PLACES[$i]} source=${SOURCES[$i]}
  [[ $place == /* ]] || place=$PWD/$place
  [[ $source == /* ]] || source=$PWD/$source
  folder=${place%/*}
  folder=${folder:-/}
  case " ${FOLDERS[*]-} " in *" $folder "*) ;; *) FOLDERS+=("$folder") ;; esac
  SOURCE_OF[$place]=$source
done

# put_folder FOLDER: every place in FOLDER gets its source's bytes.
put_folder() {
  local folder=$1 new place base mode owner
  local -a names=() same=() other=() existing=()
  new=$(mktemp -d "$folder/.new$$.XXXXXX") || return 1
  NEW_FOLDERS+=("$new")
  for place in "${!SOURCE_OF[@]}"; do
    base=${place%/*}
    [ "${base:-/}" = "$folder" ] || continue
    base=${place##*/}
    names+=("$base")
    # Most sources keep their own name; a link's target may not.
    if [ "${SOURCE_OF[$place]##*/}" = "$base" ]; then same+=("${SOURCE_OF[$place]}"); else other+=("$place"); fi
    [ ! -e "$place" ] || existing+=("$base")
  done
  # Inside the new folder: its name may be moved meanwhile, the folder not.
  (
    cd -- "$new" || exit 1
    [ ${#same[@]} -eq 0 ] || cp -- "${same[@]}" . || exit 1
    for place in "${other[@]}"; do cp -- "${SOURCE_OF[$place]}" "./${place##*/}" || exit 1; done
    if [ ${#existing[@]} -gt 0 ]; then
      # One stat for all; then one chown and one chmod for each owner and mode.
      declare -A by_owner=() by_mode=()
      while IFS=' ' read -r owner mode base; do
        by_owner[$owner]+="$base/"
        by_mode[$mode]+="$base/"
      done < <(cd -- "$folder" && stat -c '%u:%g %a %n' -- "${existing[@]}")
      local -a group
      for owner in "${!by_owner[@]}"; do
        IFS=/ read -r -a group <<< "${by_owner[$owner]}"
        chown -- "$owner" "${group[@]/#/./}" 2> /dev/null || true
      done
      for mode in "${!by_mode[@]}"; do
        IFS=/ read -r -a group <<< "${by_mode[$mode]}"
        chmod -- "$mode" "${group[@]/#/./}" || exit 1
      done
    fi
    # rename(2) each over its name: whatever took the name meanwhile is
    # replaced, not written through.
    mv -f -t "$folder" -- "${names[@]}"
  ) || return 1
  rmdir -- "$new"
}

mkdir -p "$DIR"
for folder in "${FOLDERS[@]}"; do
  put_folder "$folder" || exit 1
done
echo "station folder $DIR: $PROGRAM, Flash.ini, GDP.bin, satatest.bin, SYS_*.bin, QXMPTOOL.ini"
