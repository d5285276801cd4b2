# Sourced by the test scripts. Their time limits only catch a hang: each is
# given in seconds a quiet machine never comes near, and stretched by
# QX_TIME_FACTOR (a whole number, 1 when unset), which CI sets for a slow or
# busy machine (the build passes it to every script test).
case ${QX_TIME_FACTOR:-} in
  '' | *[!0-9]* | 0) QX_TIME_FACTOR=1 ;;
esac

# hang_limit SECONDS: the limit for what takes far less than SECONDS, in HANG_LIMIT.
hang_limit() { HANG_LIMIT=$(($1 * QX_TIME_FACTOR)); }

# wait_until SECONDS COMMAND...: returns once COMMAND holds, or fails when it
# still does not after the stretched SECONDS.
wait_until() {
  local end=$((SECONDS + $1 * QX_TIME_FACTOR))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}
