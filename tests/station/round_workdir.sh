# Sourced by the round tests on the built programs: a fresh work folder W,
# headless Qt with a lock folder of its own (the station's single-instance
# lock, the PC's, is there) and a runtime folder, the leak checker's
# suppressions, and none of the caller's rack or trace settings; and what
# several of them do: wait on a running station, and make a rack of the two
# usual drives.
#   round_workdir ROOT W
fail() { echo "FAIL: $*" >&2; exit 1; }

round_workdir() {
  local root=$1 w=$2
  rm -rf "$w"
  mkdir -p "$w"
  export XDG_RUNTIME_DIR="$w/runtime" QX_LOCK_DIR="$w/locks" QT_QPA_PLATFORM=offscreen
  export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QX_SIM_RACK QX_TRACE_STDERR
}

# Waits, while the program PID runs, until the command after ERRFILE
# succeeds; fails, with the end of ERRFILE (the program's standard error),
# when the program ends first or after QX_HAND_TIMEOUT seconds (the limit
# only catches a hang; the program is then killed).
#   await NAME PID ERRFILE COMMAND...
await() {
  local name=$1 pid=$2 err=$3 waited=0 limit=$((${QX_HAND_TIMEOUT:-250} * 10))
  shift 3
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "$name: the station ended by itself: $(tail -20 "$err")"
    [ $waited -lt $limit ] || { kill -KILL "$pid"; fail "$name: still waiting after ${QX_HAND_TIMEOUT:-250} s"; }
    sleep 0.1
    waited=$((waited + 1))
  done
}

# At least COUNT lines of FILE match the extended regular expression.
#   traced FILE PATTERN COUNT
traced() { [ "$(grep -cE "$2" "$1")" -ge "$3" ]; }

# The two drives of the round tests: one behind the SATA bridge, one on the
# controller's own USB.
BRIDGE='\\?\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
OWN_USB='\\?\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'

# A new rack folder RACK with both, in their loader, 1 GiB each, carrying
# the IDENTIFY serials given; fails the test when qxrack refuses.
#   two_drive_rack BIN RACK SERIAL1 SERIAL2
two_drive_rack() {
  local bin=$1 rack=$2 out
  out=$({
    "$bin/qxrack" create "$rack" &&
    "$bin/qxrack" add "$rack" "$BRIDGE" state=loader vendorMode=1 busyPolls=0 capacitySectors=2097152 serial="$3" &&
    "$bin/qxrack" add "$rack" "$OWN_USB" frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 \
      capacitySectors=2097152 serial="$4"
  } 2>&1) || fail "the rack: $out"
}

# The station folder STATION made by scripts/station_folder.sh with the
# arguments given (ROOT is the caller's repository root); fails the test
# when it refuses.
#   station_folder STATION ARGS...
station_folder() {
  local out
  out=$(bash "$ROOT/scripts/station_folder.sh" "$@" 2>&1) || fail "station folder: $out"
}
