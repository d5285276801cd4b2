#!/usr/bin/env bash
# scripts/station_folder.sh writes no file through a link it must not
# follow. Each name it writes gets a new file renamed into place: a file
# there is replaced, not written over (another hard link to it keeps the old
# bytes, the new one keeps its mode, owner and group); a symbolic link of the
# script's own user or of root is followed, the file it names replaced or
# made and the link kept. Run as root on a folder another user owns, that
# user's link at any name (naming a file or nothing, or reached through a
# link of root's), or a folder at a name, is refused, naming it, exit 1,
# with nothing made or changed (without root that half is skipped: exit
# 77). The programs here are small stand-ins.
#
# usage: station_folder_links_test.sh WORKDIR
set -uo pipefail
W=$1
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SCRIPT="$ROOT/scripts/station_folder.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$W"
mkdir -p "$W/bin"
# Everyone may pass through: the other user runs the script on files here.
chmod 755 "$W"
for f in fablane Flash.ini GDP.bin satatest.bin SYS_A.bin; do echo "new $f" > "$W/bin/$f"; done
chmod 755 "$W/bin/fablane"
NAMES=(fablane Flash.ini GDP.bin satatest.bin SYS_A.bin QXMPTOOL.ini)

# Runs the script on folder $1 (more words: the user to run it as); its
# status in $status, its output in $W/out and $W/err.
station_folder() {
  local dir=$1
  shift
  "$@" bash "$SCRIPT" "$dir" --bin "$W/bin" --serial QXLINK000001 > "$W/out" 2> "$W/err"
  status=$?
}
# Everything under the folders given, as far as a write could change it.
snapshot() {
  find "$@" -printf '%p %y %i %s %u:%g %m %l %T@\n' | sort
  find "$@" -type f -exec md5sum {} + | sort
}
# True when $1 holds what the script writes at $2 (a name of $NAMES).
is_new() {
  if [ "$2" = QXMPTOOL.ini ]; then grep -qx 'SerialNum=QXLINK000001' "$1"; else [ "$(cat "$1")" = "new $2" ]; fi
}

# A folder of the script's own user: a plain file is replaced by a new one,
# its mode kept; the own link is followed, to a file or to nothing yet.
S="$W/own/station" T="$W/own/targets"
mkdir -p "$S" "$T" "$W/own/keep"
echo old > "$S/Flash.ini"
chmod 600 "$S/Flash.ini"
ln "$S/Flash.ini" "$W/own/keep/Flash.ini"
inode=$(stat -c %i "$S/Flash.ini")
echo old > "$T/QXMPTOOL.ini"
ln -s "$T/QXMPTOOL.ini" "$S/QXMPTOOL.ini"
ln -s ../targets/GDP.bin "$S/GDP.bin"
station_folder "$S"
[ $status -eq 0 ] || fail "own folder: exit $status: $(cat "$W/err")"
for f in "${NAMES[@]}"; do is_new "$S/$f" "$f" || fail "own folder: $f not written: $(cat "$S/$f")"; done
[ "$(stat -c %i "$S/Flash.ini")" != "$inode" ] || fail "Flash.ini written over, not replaced"
[ "$(cat "$W/own/keep/Flash.ini")" = old ] || fail "Flash.ini's other hard link changed"
[ "$(stat -c %a "$S/Flash.ini")" = 600 ] || fail "Flash.ini's mode not kept: $(stat -c %a "$S/Flash.ini")"
[ "$(readlink "$S/QXMPTOOL.ini")" = "$T/QXMPTOOL.ini" ] || fail "the own link at QXMPTOOL.ini replaced"
[ "$(readlink "$S/GDP.bin")" = ../targets/GDP.bin ] || fail "the own link to nothing at GDP.bin replaced"
is_new "$T/GDP.bin" GDP.bin || fail "the file the own link at GDP.bin names was not made"
[ -z "$(find "$W/own" -name '*.new*')" ] || fail "a new file left beside: $(find "$W/own" -name '*.new*')"
[ "$(find "$S" -mindepth 1 | wc -l)" -eq ${#NAMES[@]} ] || fail "own folder holds more than the station's files: $(ls "$S")"

if [ "$(id -u)" != 0 ]; then
  # Counted as skipped, not passed: half of what the test is for was not seen.
  echo "SKIP: another user's links not tried: that needs root (making a folder of another user's);" \
    "the script's own files and links hold"
  exit 77
fi

# An operator's station folder (user 65534), set up again by root, the
# files that user's links name elsewhere. Each case: a name, and what stands
# there (foreign: that user's link to a file; dangling: that user's link to
# nothing; chain: root's link to that user's link; folder: a folder).
OTHER=65534
refusals=(
  "fablane foreign"
  "Flash.ini foreign"
  "QXMPTOOL.ini foreign"
  "QXMPTOOL.ini dangling"
  "GDP.bin chain"
  "satatest.bin folder"
)
for refusal in "${refusals[@]}"; do
  read -r name kind <<< "$refusal"
  rm -rf "$W/op"
  S="$W/op/station" V="$W/op/victim"
  mkdir -p "$S" "$V"
  for f in "${NAMES[@]}"; do echo "the operator's $f" > "$S/$f"; done
  echo "the operator's own file" > "$V/file"
  rm "$S/$name"
  case $kind in
    foreign) ln -s "$V/file" "$S/$name"; said="a symbolic link of another user" ;;
    dangling) ln -s "$V/none" "$S/$name"; said="a symbolic link of another user" ;;
    chain) ln -s "$V/file" "$V/link"; ln -s "$V/link" "$S/$name"; said="$V/link: a symbolic link of another user" ;;
    folder) mkdir "$S/$name"; said="not a regular file" ;;
  esac
  chown -hR "$OTHER:$OTHER" "$W/op"
  [ "$kind" != chain ] || chown -h 0:0 "$S/$name"
  before=$(snapshot "$W/op")
  station_folder "$S"
  [ $status -eq 1 ] || fail "$refusal: exit $status: $(cat "$W/err")"
  [ "$(cat "$W/err")" = "station_folder: cannot write $S/$name ($said); nothing was made" ] ||
    fail "$refusal: $(cat "$W/err")"
  [ "$(snapshot "$W/op")" = "$before" ] || fail "$refusal: changed: $(diff <(echo "$before") <(snapshot "$W/op"))"
done

# The same user's own script run follows its own links and root's, and a
# file root replaces keeps its owner and group.
rm -rf "$W/op"
S="$W/op/station" T="$W/op/targets"
mkdir -p "$S" "$T"
echo old > "$S/fablane"
chmod 750 "$S/fablane"
echo old > "$T/QXMPTOOL.ini"
ln -s "$T/QXMPTOOL.ini" "$S/QXMPTOOL.ini"
echo old > "$T/Flash.ini"
chown -R "$OTHER:$OTHER" "$W/op"
chown -h "$OTHER:$OTHER" "$S/QXMPTOOL.ini"
ln -s "$T/Flash.ini" "$S/Flash.ini"   # root's
ln -s ../targets/GDP.bin "$S/GDP.bin"   # root's, to nothing yet
station_folder "$S" setpriv --reuid=$OTHER --regid=$OTHER --clear-groups
[ $status -eq 0 ] || fail "the operator's run: exit $status: $(cat "$W/err")"
for f in QXMPTOOL.ini Flash.ini GDP.bin; do
  [ -L "$S/$f" ] || fail "the operator's run: the link at $f replaced"
  is_new "$T/$f" "$f" || fail "the operator's run: the file the link at $f names not written"
done
# Root sets the folder up again (the operator's link gone): the operator's
# file keeps its owner, group and mode; root's link is still followed.
rm "$S/QXMPTOOL.ini"
echo old > "$T/Flash.ini"
station_folder "$S"
[ $status -eq 0 ] || fail "root's run: exit $status: $(cat "$W/err")"
is_new "$T/Flash.ini" Flash.ini || fail "root's run: root's link at Flash.ini not followed"
[ "$(stat -c '%u:%g %a' "$S/fablane")" = "$OTHER:$OTHER 750" ] ||
  fail "root's run: fablane not kept as the operator's: $(stat -c '%u:%g %a' "$S/fablane")"
is_new "$S/fablane" fablane || fail "root's run: fablane not replaced"
echo "PASS: the station folder script replaces its files and writes through no other user's link"
