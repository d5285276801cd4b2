# Sourced by the test scripts that run programs as a user of their own.
# pick_run_uid BASE WORKDIR: a user id nothing else runs as, in RUN_UID,
# derived from the work folder so that two builds running one script at
# once do not share it.
pick_run_uid() {
  RUN_UID=$(( $1 + $(cksum <<<"$2" | cut -d' ' -f1) % 4000 ))
  while pgrep -u "$RUN_UID" >/dev/null; do RUN_UID=$((RUN_UID + 1)); done
}
