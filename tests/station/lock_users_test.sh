#!/usr/bin/env bash
# One station per PC whichever user starts it: root and another user, each
# with a station folder and a rack of their own, share one lock folder
# (QX_LOCK_DIR, not made yet, in a folder every user may write in, as /tmp).
#  - In both orders, while the first user's station is up, the other user's
#    station and the first user's second one end with 1 and say nothing:
#    first as two desktop logins, each with a runtime folder of its own
#    (XDG_RUNTIME_DIR), then as users without one (runuser, su, a service).
#  - The lock folder is left 1777 and its files 0644, so the next user can
#    take them.
#  - Both users' stations started at the same moment (released together
#    from one pipe) on a lock folder not made yet, under umask 022 and 077:
#    neither is refused its locks; only the single-instance lock decides.
#  - A lock that cannot be taken is a refusal with its reason and exit 1:
#    the single-instance lock with a symbolic link in its place, the USB
#    access lock and the port scan lock left unreadable by another user, and
#    a lock folder of root's that every user may write in but is not sticky
#    (for root's station too); the utility's lock with a link in its place.
#  - The trace lock left unreadable: the round runs, its trace lines are not
#    written, and standard error says why once.
#
# usage: lock_users_test.sh BIN WORKDIR   (BIN: fablane, sondrel, qxrack and the images)
# Exit 77 (skipped) when not root or without setpriv and flock.
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v flock >/dev/null; then
  echo "SKIP: needs root, setpriv and flock to run the station as two users"
  exit 77
fi
# shellcheck source=tests/support/run_uid.sh
. "$ROOT/tests/support/run_uid.sh"
pick_run_uid 56000 "$W"
AS_USER=(setpriv --reuid="$RUN_UID" --regid="$RUN_UID" --clear-groups)

rm -rf "$W"
mkdir -p "$W"
unset QX_SIM_RACK QX_TRACE_STDERR XDG_RUNTIME_DIR QX_LOCK_DIR
umask 022
bash "$ROOT/scripts/station_folder.sh" "$W/station" --bin "$BIN" > "$W/folder.out" 2>&1 ||
  fail "station folder: $(cat "$W/folder.out")"
"$BIN/qxrack" create "$W/rack" > "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"
"$BIN/qxrack" add "$W/rack" '\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' \
  frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial=QXLOCK0001 \
  >> "$W/rack.out" 2>&1 || fail "the rack: $(cat "$W/rack.out")"

# Where both users reach, whatever folder the build is in.
RUNS=$(mktemp -d /tmp/qx-lock-users.XXXXXX) || fail "no temporary folder"
chmod 755 "$RUNS"
FIRST_PID=
trap '[ -n "$FIRST_PID" ] && kill "$FIRST_PID" 2>/dev/null; rm -rf "$RUNS"' EXIT
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A fresh folder every user may write in, and each user's station, rack and
# runtime folder.
fresh() {   # name
  T="$RUNS/$1"
  mkdir -p "$T/tmp" "$T/root-runtime" "$T/user-runtime"
  chmod 1777 "$T/tmp"
  chmod 700 "$T/root-runtime" "$T/user-runtime"
  for who in root user; do
    cp -a "$W/station" "$T/$who-station"
    cp -a "$W/rack" "$T/$who-rack"
  done
  chown -R "$RUN_UID:$RUN_UID" "$T/user-station" "$T/user-rack" "$T/user-runtime"
  LOCKS="$T/tmp/qx-locks"
}
as() {   # root|user, then the command
  local who=$1
  shift
  if [ "$who" = user ]; then "${AS_USER[@]}" "$@"; else "$@"; fi
}
# The environment of a user's station: the shared lock folder, the user's
# rack, and its runtime folder when $LOGINS is set.
station_env() {   # root|user
  STATION_ENV=(QX_LOCK_DIR="$LOCKS" QX_SIM_RACK="$T/$1-rack")
  [ -n "${LOGINS:-}" ] && STATION_ENV+=(XDG_RUNTIME_DIR="$T/$1-runtime")
}
# A station of the user, headless, for one round; its status in $status.
station() {   # root|user what
  local who=$1 what=$2
  station_env "$who"
  (cd "$T/$who-station" && as "$who" env "${STATION_ENV[@]}" \
     timeout "${QX_HAND_TIMEOUT:-250}" ./fablane AutoExecuteQuit) > "$T/$what.out" 2> "$T/$what.err"
  status=$?
}
held() { [ -e "$LOCKS/QXMP.lock" ] && ! flock -n -s "$LOCKS/QXMP.lock" true; }

for order in "root user logins" "user root"; do
  read -r FIRST SECOND LOGINS <<<"$order"
  fresh "$FIRST-first"
  # The first user's station window stays up (on a display nobody watches).
  START=()
  [ "$FIRST" = user ] && START=("${AS_USER[@]}")
  station_env "$FIRST"
  (cd "$T/$FIRST-station" && exec "${START[@]}" env "${STATION_ENV[@]}" \
     QT_QPA_PLATFORM=vnc:port=0 ./fablane) > "$T/first.out" 2> "$T/first.err" &
  FIRST_PID=$!
  for _ in $(seq 1 600); do
    held && [ -e "$LOCKS/QXUSBAcess.lock" ] && break
    kill -0 "$FIRST_PID" 2>/dev/null || fail "$FIRST's station ended: $(cat "$T/first.err")"
    sleep 0.1
  done
  held || fail "$FIRST's station did not take its lock: $(cat "$T/first.err")"
  [ "$(stat -c %a "$LOCKS")" = 1777 ] || fail "$FIRST made the lock folder $(stat -c %a "$LOCKS")"
  for f in QXMP QXUSBAcess QXMPAcess; do
    [ "$(stat -c %a "$LOCKS/$f.lock")" = 644 ] || fail "$FIRST made $f.lock $(stat -c %a "$LOCKS/$f.lock")"
  done
  for who in "$SECOND" "$FIRST"; do
    station "$who" "second-$who"
    [ $status -eq 1 ] || fail "$FIRST first: $who's station ended with $status: $(cat "$T/second-$who.err")"
    [ -s "$T/second-$who.out" ] || [ -s "$T/second-$who.err" ] &&
      fail "$FIRST first: $who's second station said: $(cat "$T/second-$who.out" "$T/second-$who.err")"
  done
  kill -TERM "$FIRST_PID"
  wait "$FIRST_PID"
  status=$?
  FIRST_PID=
  [ $status -eq 143 ] || fail "$FIRST's station ended with $status when stopped: $(cat "$T/first.err")"
  # With the first gone, the other user's round runs on the locks it left.
  station "$SECOND" "after-$SECOND"
  [ $status -eq 0 ] || fail "$FIRST first: $SECOND's round after it ended with $status: $(cat "$T/after-$SECOND.err")"
done
LOGINS=

# Both users' stations released together from one pipe, on a lock folder
# nobody has made yet. Started without a display or words, a station that
# has its locks ends at once with 5; one kept out by the other's ends with 1
# and says nothing; none may be refused a lock.
fresh together
mkfifo "$T/gate" "$T/ready"
exec 3<>"$T/gate" 4<>"$T/ready"
for mask in 022 077; do
  for try in $(seq 1 "${QX_LOCK_RACE_TRIES:-100}"); do
    LOCKS="$T/tmp/qx-locks-$mask-$try"
    pids=()
    for who in root user; do
      station_env "$who"
      PREFIX=()
      [ "$who" = user ] && PREFIX=("${AS_USER[@]}")
      (echo r >&4; read -r -u 3 _; exec 3<&- 4<&-; umask "$mask"
       cd "$T/$who-station" && exec "${PREFIX[@]}" env "${STATION_ENV[@]}" timeout "${QX_HAND_TIMEOUT:-250}" ./fablane) \
        > "$T/race-$who.out" 2> "$T/race-$who.err" &
      pids+=($!)
    done
    read -r -u 4 _ && read -r -u 4 _
    printf 'go\ngo\n' >&3
    for i in 0 1; do
      who=$([ $i -eq 0 ] && echo root || echo user)
      wait "${pids[$i]}"
      status=$?
      grep -q 'not started' "$T/race-$who.err" &&
        fail "umask $mask, try $try: $who's station was refused a lock: $(cat "$T/race-$who.err")"
      case $status in
        1) [ -s "$T/race-$who.err" ] && fail "umask $mask, try $try: $who's station kept out said: $(cat "$T/race-$who.err")" ;;
        5) ;;
        *) fail "umask $mask, try $try: $who's station ended with $status: $(cat "$T/race-$who.err")" ;;
      esac
    done
    [ "$(stat -c %a "$LOCKS")" = 1777 ] || fail "umask $mask: the lock folder was left $(stat -c %a "$LOCKS")"
    for f in "$LOCKS"/*; do
      [ "$(stat -c %a "$f")" = 644 ] || fail "umask $mask: $f was left $(stat -c %a "$f")"
    done
  done
done
exec 3<&- 4<&-

# Locks that cannot be taken: refused, said, exit 1, no round.
refused() {   # who what text
  station "$1" "$2"
  [ $status -eq 1 ] || fail "$2: $1's station ended with $status: $(cat "$T/$2.err")"
  grep -qF "Fablane: not started, $3" "$T/$2.err" || fail "$2: $1's station said: $(cat "$T/$2.err")"
  ls "$T/$1-station/log/"2*.txt > /dev/null 2>&1 && fail "$2: a round ran"
}
fresh refused
mkdir -m 1777 "$LOCKS"
ln -s "$RUNS/elsewhere" "$LOCKS/QXMP.lock"
refused user link "the lock file $LOCKS/QXMP.lock cannot be opened: a symbolic link is in its place"
[ -e "$RUNS/elsewhere" ] && fail "the link at the station's lock was followed"
rm "$LOCKS/QXMP.lock"
: > "$LOCKS/QXUSBAcess.lock"
chmod 600 "$LOCKS/QXUSBAcess.lock"
refused user usb \
  "the USB access lock cannot be used: the lock file $LOCKS/QXUSBAcess.lock cannot be opened: Permission denied"
chmod 644 "$LOCKS/QXUSBAcess.lock"
: > "$LOCKS/QXMPAcess.lock"
chmod 600 "$LOCKS/QXMPAcess.lock"
refused user scan \
  "the port scan lock cannot be used: the lock file $LOCKS/QXMPAcess.lock cannot be opened: Permission denied"
# The utility alike: a link at its lock, refused with the reason, exit 1.
ln -s "$RUNS/elsewhere" "$LOCKS/QXUtil.lock"
cp "$BIN/sondrel" "$T/user-station/sondrel"
(cd "$T/user-station" && as user env QX_LOCK_DIR="$LOCKS" QX_SIM_RACK="$T/user-rack" timeout 60 ./sondrel dumpssdinfo info) \
  > "$T/utility.out" 2> "$T/utility.err"
status=$?
[ $status -eq 1 ] || fail "a link at the utility's lock: exit $status: $(cat "$T/utility.err")"
grep -q "Sondrel: not started, the lock file $LOCKS/QXUtil.lock cannot be opened: a symbolic link is in its place" \
  "$T/utility.err" || fail "a link at the utility's lock: $(cat "$T/utility.err")"
[ -e "$T/user-station/info.txt" ] && fail "the utility dumped without its lock"

# A lock folder of root's that any user may write in but that is not sticky:
# any of them could swap another's lock file. Refused for both users.
fresh open
mkdir -m 0777 "$LOCKS"
for who in user root; do
  refused "$who" "open-$who" \
    "the lock folder $LOCKS may be written by other users but is not sticky (mode 1777): any of them could put a lock file of their own in place of another's"
done
[ -z "$(ls -A "$LOCKS")" ] || fail "files were made in the open lock folder: $(ls -A "$LOCKS")"

# The trace lock left unreadable by root: the user's round runs and writes
# no trace line; standard error says why, once.
fresh trace
mkdir -m 1777 "$LOCKS"
: > "$LOCKS/DBGAcess.lock"
chmod 600 "$LOCKS/DBGAcess.lock"
sed -i '/^\[Setting\]/a EnOutputDbgMsg=1' "$T/user-station/QXMPTOOL.ini"
station user trace
[ $status -eq 0 ] || fail "an unreadable trace lock: the round ended with $status: $(cat "$T/trace.err")"
told="Trace lines are not written to DbgMsg.txt: the lock file $LOCKS/DBGAcess.lock cannot be opened: Permission denied"
[ "$(grep -cF "$told" "$T/trace.err")" -eq 1 ] || fail "an unreadable trace lock was not told once: $(cat "$T/trace.err")"
[ -s "$T/user-station/DbgMsg.txt" ] && fail "trace lines were written without their lock: $(head -3 "$T/user-station/DbgMsg.txt")"
echo "lock users: one station per PC in both orders, with runtime folders or none, and started together under" \
  "umask 022 and 077; locks that cannot be taken refused with their reason; no trace without its lock"
