#!/usr/bin/env bash
# Prints the phases scripts/test.sh recorded in FILE: each one's time, a
# phase that began and did not end as failed, and at the very end every
# phase that skipped something, so a run that skipped a whole group says so
# in its last lines.
#   bash scripts/phase_summary.sh FILE
set -uo pipefail
file=$1
[ -s "$file" ] || exit 0
echo
echo "=== phases ==="
total=0
declare -A ended=()
while IFS=$'\t' read -r kind name secs note; do
  [ "$kind" = end ] || continue
  ended[$name]=1
  total=$((total + secs))
  printf '  %-22s %4d min %02d s\n' "$name" $((secs / 60)) $((secs % 60))
done <"$file"
while IFS=$'\t' read -r kind name secs note; do
  if [ "$kind" = run ] && [ -z "${ended[$name]:-}" ]; then
    printf '  %-22s FAILED\n' "$name"
  fi
done <"$file"
printf '  %-22s %4d min %02d s\n' "all" $((total / 60)) $((total % 60))
skips=$(awk -F'\t' '$1 == "end" && $4 != "" { print "  SKIPPED in " $2 ": " $4 }' "$file")
if [ -n "$skips" ]; then
  echo "=== skipped ==="
  echo "$skips"
else
  echo "=== nothing skipped ==="
fi
