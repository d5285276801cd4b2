# Sourced by the round tests on the built programs: a fresh work folder W,
# headless Qt with a lock folder of its own (the station's single-instance
# lock, the PC's, is there) and a runtime folder, the leak checker's
# suppressions, and none of the caller's rack or trace settings.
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
