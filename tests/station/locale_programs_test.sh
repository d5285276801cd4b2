#!/usr/bin/env bash
# The programs on a PC set up in German or Russian write the same bytes as
# in the C locale: a whole round of the station (its logs, markers, saved
# settings, panel layout and the RDT report of a drive that carries an RDT
# log), the utility's dump, on a rack whose [rack] says scale=0.5. Times and
# dates differ from run to run, so the files are compared with each digit
# read as 0: a decimal comma, a month name or another letter still differs.
#
# usage: locale_programs_test.sh BIN WORKDIR   (BIN: fablane, sondrel, qxrack and the images)
set -uo pipefail
BIN=$1 W=$2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/station/round_workdir.sh"
round_workdir "$ROOT" "$W"
unset LC_ALL LC_NUMERIC LC_TIME LC_CTYPE LC_MESSAGES LANGUAGE

LOCALES=(C de_DE.UTF-8 ru_RU.UTF-8)
have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
for l in "${LOCALES[@]:1}"; do
  want=$(echo "${l/UTF-8/utf8}" | tr 'A-Z' 'a-z')
  grep -qxF "$want" <<<"$have" || { echo "SKIP: locale $l is not generated (scripts/deps.sh makes it)"; exit 77; }
done

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
zeros() { printf '%0*d' $((2 * $1)) 0; }
# The RDT log's summary (1,040 bytes): passed, 1 hour, 38 degrees, clock
# 187.5, thresholds 5/7/40/30, the serial at 24, firmware "RDT1.5" ended by
# 0xAA at 150. One die: 12 bad blocks, Max A 3.3, Min V 2.8, fail patterns
# 0 and 2, bad block ratio 1.5 %.
SUMMARY="$(zeros 8)00f9150026010005070000002800"1e00"$(hex QXLOC0001)$(zeros $((48 - 9)))$(zeros 72)"
SUMMARY+="$(hex RDT1.5)aa$(zeros 889)"
DIE="8098de94937650000c00211c05000000"0f00"$(zeros 14)"
[ ${#SUMMARY} -eq 2080 ] && [ ${#DIE} -eq 64 ] || fail "the RDT log's bytes are laid out wrong"

BRIDGE='\\?\usbstor#disk&ven_qx&prod_sata#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
NATIVE='\\?\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'

# One round and one dump under a locale, into $W/<locale>.
run_under() {   # locale
  local l=$1 d="$W/$1"
  mkdir -p "$d"
  bash "$ROOT/scripts/station_folder.sh" "$d/station" --bin "$BIN" --serial QXLOC0001 EnReadRDTLog=1 \
    > "$d/folder.out" 2>&1 || fail "$l: station folder: $(cat "$d/folder.out")"
  {
    "$BIN/qxrack" create "$d/rack" &&
    sed -i 's/^version=1$/version=1\nscale=0.5/' "$d/rack/rack.ini" &&
    "$BIN/qxrack" add "$d/rack" "$BRIDGE" frontEnd=bridge state=loader vendorMode=1 busyPolls=0 straps=full-bank \
      ces=2 capacitySectors=2097152 serial=QXLOC0001 rdtBlock=2047 rdtSummary="$SUMMARY" rdtDieInfo="$DIE" &&
    "$BIN/qxrack" add "$d/rack" "$NATIVE" frontEnd=usb chipTag=q814 state=loader vendorMode=1 busyPolls=0 \
      straps=full-bank ces=2 capacitySectors=2097152 serial=QXLOC0002
  } > "$d/rack.out" 2>&1 || fail "$l: the rack: $(cat "$d/rack.out")"
  grep -qx 'scale=0.5' "$d/rack/rack.ini" || fail "$l: qxrack dropped scale=0.5: $(cat "$d/rack/rack.ini")"
  LANG=$l "$BIN/qxrack" list "$d/rack" > "$d/list.out" 2>&1 || fail "$l: qxrack list: $(cat "$d/list.out")"
  (cd "$d/station" && LANG=$l QX_SIM_RACK=../rack timeout "${QX_HAND_TIMEOUT:-250}" ./fablane AutoExecuteQuit) \
    > "$d/round.out" 2> "$d/round.err" || fail "$l: the round: exit $?: $(cat "$d/round.err")"
  cp "$BIN/sondrel" "$d/sondrel"
  LANG=$l QX_SIM_RACK="$d/rack" timeout "${QX_HAND_TIMEOUT:-250}" "$d/sondrel" dumpssdinfo info \
    > "$d/dump.out" 2> "$d/dump.err" || fail "$l: dumpssdinfo: exit $?: $(cat "$d/dump.err")"
}

# What a run leaves: every file it wrote, named and read with digits as 0.
# The copied programs, images and part list are the same files in each run.
leaves() {   # folder
  (cd "$1" && find station/log station/RDT_Log station/QXMPTOOL.ini station/Style.cs info.txt list.out \
     -type f 2>/dev/null | sort | while read -r f; do
       printf '== %s\n' "$f" | tr '0-9' '0'
       tr '0-9' '0' < "$f"
       printf '\n'
     done)
}

for l in "${LOCALES[@]}"; do run_under "$l"; done

C="$W/C"
shopt -s nullglob
ms1=("$C"/station/RDT_Log/RDT_OK/QXLOC0001/RDT/*.ms1)
[ ${#ms1[@]} -ge 1 ] || fail "no RDT report in the C locale's round: $(cd "$C/station" && find RDT_Log log 2>&1)"
grep -q 'Bad blocks:0012(1.5%)  Max A: 3.3  Min V: 2.8' "${ms1[0]}" || fail "the report's die line: $(cat "${ms1[0]}")"
grep -q '^Capacity : .*\.[0-9] GBytes' "$C/info.txt" || fail "the dump's capacity: $(cat "$C/info.txt")"
leaves "$C" > "$W/C.leaves"
for l in "${LOCALES[@]:1}"; do
  leaves "$W/$l" > "$W/$l.leaves"
  cmp -s "$W/C.leaves" "$W/$l.leaves" ||
    fail "under $l the files differ from the C locale's: $(diff "$W/C.leaves" "$W/$l.leaves" | head -20)"
done
echo "locale programs: the round, the RDT report and the dump are the same under ${LOCALES[*]}"
