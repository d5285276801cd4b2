#!/usr/bin/env bash
# Sondrel as a program, offscreen, on racks made with qxrack: the dump and
# the read/write test by their command-line words, the exit statuses, a
# program path that holds a word, and a second instance.
# usage: sondrel_program_test.sh SONDREL QXRACK WORKDIR
set -euo pipefail
SONDREL=$1 QXRACK=$2 W=$3
rm -rf "$W"
mkdir -p "$W/bin" "$W/rwtests" "$W/locks"
chmod 700 "$W/locks"   # as the system makes it: Qt warns on the console about any other
cp "$SONDREL" "$W/bin/sondrel"
cp "$SONDREL" "$W/rwtests/sondrel"
export XDG_RUNTIME_DIR="$W/locks" QT_QPA_PLATFORM=offscreen
# Under the leak checker: the system font library keeps its caches.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../.." && pwd)/lsan_suppressions.txt"
unset QX_SIM_REQUEST_LOG
# shellcheck source=tests/support/hang_limit.sh
. "$(dirname "$0")/../../support/hang_limit.sh"
hang_limit 60
ONE_RUN=$HANG_LIMIT   # a run that must end by itself

fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
expect_status() {   # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit $2, expected $1"
}

BRIDGE='\\?\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
OTHER='\\?\usbstor#disk&ven_qx&prod_ssd#0002#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
IDE='\\?\ide#diskqx_ssd#0003#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}'
PRODUCED=(frontEnd=bridge chipTag=q455 state=firmware systemModel=849 systemVersion=3A0151 systemVariant=41)

# One drive behind a bridge on a USB port.
R1="$W/rack1"
"$QXRACK" create "$R1"
printf '[usb]\nroot=4\n' >> "$R1/rack.ini"
"$QXRACK" add "$R1" "$BRIDGE" "${PRODUCED[@]}" serial=SN0001   # on port 0.1

run() {   # rack, then the program and its arguments; stdout, stderr, status in $W/out, $W/err, $status
    local rack=$1
    shift
    set +e
    QX_SIM_RACK="$rack" "$@" > "$W/out" 2> "$W/err"
    status=$?
    set -e
}

# dumpssdinfo: the dump beside the program, its path printed, exit 0.
run "$R1" "$W/bin/sondrel" dumpssdinfo info1
expect_status 0 "$status" "dumpssdinfo"
# The SATA path leaves the USB identity empty (rows 1-7). The SSD Setting
# texts carry their own line ends, so the file's lines are these, in this
# order: the values come from the drive's configuration record, the
# firmware header (tag "QXSS", version "3A0151", mark "S", model "849",
# variant "41", NUL runs between) is this drive's, and its 250069680
# sectors are 122104 MB, 119.2 GB.
CR=$'\r'
DUMP_LINES=(
    "Vendor Name:$CR" "Product Name:$CR" "Manufacture String:$CR" "Product String:$CR"
    "VID:$CR" "PID:$CR" "Serial Num:$CR"
    "Flash model : .* \((Micron|Samsung|Toshiba|Hynix|Intel|Sandisk)\)$CR"
    "Channel number : [0-9]+      Total bank : [0-9]+$CR"
    "Capacity : 119\.2 GBytes     ECC mode : BCH [0-9]+$CR"
    "IO drive current : [0-9]+ mA$CR"
    "Defect block percentage : +[0-9]+\.[0-9]%, Reserved block percentage : +[0-9]+\.[0-9]%$CR"
    "ECC read error threshold : [0-9]+ bit\(s\)$CR"
    "ECC error copy threshold : [0-9]+ bit\(s\)$CR"
    "Wearleveling frequency : [0-9]+$CR"
    "Bank map : ([0-9]{2} )*$CR"
    "Support : \((V|X)\)Scramble$CR"
    "               \((V|X)\)Remap  \((V|X)\)Trim  \((V|X)\)NoDeviceSleep  F/W version : QXSS,3A0151,S,849,41"
)
expect_dump_lines() {   # file, what
    local lines
    mapfile -t lines < "$1"
    [ "${#lines[@]}" -eq "${#DUMP_LINES[@]}" ] || fail "$2: ${#lines[@]} lines, expected ${#DUMP_LINES[@]}"
    for i in "${!DUMP_LINES[@]}"; do
        [[ "${lines[$i]-}" =~ ^${DUMP_LINES[$i]}$ ]] || fail "$2: line $((i + 1)) is '${lines[$i]-}'"
    done
    # The last text ends the file: no line end after it.
    [ "$(tail -c 2 "$1")" = "41" ] || fail "$2: the file does not end with the header text"
}
expect_dump_lines "$W/bin/info1.txt" "info1.txt"
grep -qxF "$W/bin/info1.txt" "$W/out" || fail "dump path not printed: $(cat "$W/out")"

# A FIFO (or a device) at the dump's name is refused unopened: the program
# ends at once, says why and leaves the FIFO as it was.
mkfifo "$W/bin/fifo.txt"
ln -s /dev/null "$W/bin/device.txt"
for name in fifo device; do
    run "$R1" timeout "$ONE_RUN" "$W/bin/sondrel" dumpssdinfo "$name"
    expect_status 1 "$status" "dumpssdinfo over a $name"
    grep -qF "Cannot write $W/bin/$name.txt (not a regular file)" "$W/err" || fail "$name: $(cat "$W/err")"
done
[ -p "$W/bin/fifo.txt" ] || fail "the FIFO was replaced"
rm -f "$W/bin/fifo.txt" "$W/bin/device.txt"

# A Sondrel.ini that is there but cannot be read (a folder, a FIFO, a link
# to nothing, no permission) is no missing one: the start stops with one line
# naming it and why, exit 1, nothing dumped, the file as it was (the FIFO
# unopened, no wait). No permission is shown as another user than root, who
# reads a mode 000 file all the same.
AS_USER=() USER_LOCKS="$W/locks"
if [ "$(id -u)" = 0 ]; then
    AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups) USER_LOCKS="$W/user-locks"
    mkdir -m 700 "$USER_LOCKS" && chown 65534:65534 "$USER_LOCKS"
fi
for kind in folder fifo dangling unreadable; do
    case $kind in
        folder) mkdir "$W/bin/Sondrel.ini"; reason="not a regular file" ;;
        fifo) mkfifo "$W/bin/Sondrel.ini"; reason="not a regular file" ;;
        dangling) ln -s gone.ini "$W/bin/Sondrel.ini"; reason="No such file or directory" ;;
        unreadable) printf '[Setting]\r\nEnResetSmart=1\r\n' > "$W/bin/Sondrel.ini"
                    chmod 000 "$W/bin/Sondrel.ini"; reason="Permission denied" ;;
    esac
    before=$(stat -c '%i %F %a' "$W/bin/Sondrel.ini")
    if [ "$kind" = unreadable ]; then
        run "$R1" env XDG_RUNTIME_DIR="$USER_LOCKS" "${AS_USER[@]}" timeout "$ONE_RUN" "$W/bin/sondrel" dumpssdinfo info3
    else
        run "$R1" timeout "$ONE_RUN" "$W/bin/sondrel" dumpssdinfo info3
    fi
    expect_status 1 "$status" "Sondrel.ini a $kind"
    [ "$(cat "$W/err")" = "Cannot read the settings file $W/bin/Sondrel.ini ($reason)" ] ||
        fail "Sondrel.ini a $kind: $(cat "$W/err")"
    [ -e "$W/bin/info3.txt" ] && fail "Sondrel.ini a $kind: dumped all the same"
    [ "$(stat -c '%i %F %a' "$W/bin/Sondrel.ini")" = "$before" ] || fail "Sondrel.ini a $kind: changed"
    rm -rf "$W/bin/Sondrel.ini" "$W/bin/info3.txt"
done

# Run as root, the dump is not written through another user's link at its
# name: refused unopened, said, exit 1, the file it names as it was. Without
# root no link of another user can be made: the test ends skipped (77).
SKIPPED=""
[ "$(id -u)" = 0 ] || SKIPPED="the dump over another user's link not tried: making that link needs root"
if [ "$(id -u)" = 0 ]; then
    printf 'the other user\x27s file\n' > "$W/victim"
    ln -s "$W/victim" "$W/bin/linked.txt"
    chown -h 65534:65534 "$W/victim" "$W/bin/linked.txt"
    run "$R1" "$W/bin/sondrel" dumpssdinfo linked
    expect_status 1 "$status" "dumpssdinfo over another user's link"
    grep -qxF "Cannot write $W/bin/linked.txt (a symbolic link of another user)" "$W/err" ||
        fail "another user's link: $(cat "$W/err")"
    [ "$(cat "$W/victim")" = "the other user's file" ] || fail "written through another user's link"
    [ -L "$W/bin/linked.txt" ] || fail "the link was replaced"
    rm -f "$W/victim" "$W/bin/linked.txt"
fi

# rwtest passes, then fails with a bad sector (WRITE DMA refused).
run "$R1" "$W/bin/sondrel" rwtest
expect_status 0 "$status" "rwtest"
grep -qx "R/W Test successfully" "$W/out" || fail "rwtest message: $(cat "$W/out")"
"$QXRACK" break "$R1" "$BRIDGE" ata opcode=0xCA
run "$R1" "$W/bin/sondrel" rwtest
expect_status 1 "$status" "rwtest with a bad sector"
grep -qx "R/W Test Fail" "$W/out" || fail "rwtest failure message: $(cat "$W/out")"
"$QXRACK" mend "$R1" "$BRIDGE"

# A drive whose requests end with an error: no value is written as the
# drive's that the drive did not give, and the run fails. Refusing every
# request after the scan's three (or every memory read) leaves nothing to
# dump; refusing the information page or the capacity read writes the dump
# with those fields "not read", says so on standard error and ends with 1.
for fault in "check skip=3" "ata skip=3" "check sub=0x86" "ata sub=0x86"; do
    # shellcheck disable=SC2086
    "$QXRACK" break "$R1" "$BRIDGE" $fault
    rm -f "$W/bin/failing.txt"
    run "$R1" "$W/bin/sondrel" dumpssdinfo failing
    expect_status 1 "$status" "dump of a drive answering $fault"
    grep -qx "Can't find code block." "$W/out" || fail "$fault: $(cat "$W/out")"
    [ -e "$W/bin/failing.txt" ] && fail "$fault: dumped all the same"
    "$QXRACK" mend "$R1" "$BRIDGE"
done
# The scan asks IDENTIFY twice, the read three times: the fifth is the capacity.
for gap in "check sub=0x04:the information page" "syscall opcode=0xEC skip=4 count=1:the capacity"; do
    fault=${gap%%:*} what=${gap#*:}
    # shellcheck disable=SC2086
    "$QXRACK" break "$R1" "$BRIDGE" $fault
    rm -f "$W/bin/gap.txt"
    run "$R1" "$W/bin/sondrel" dumpssdinfo gap
    expect_status 1 "$status" "dump without $what"
    grep -qxF "Sondrel: $W/bin/gap.txt is not whole: not read from the drive: $what" "$W/err" ||
        fail "dump without $what: $(cat "$W/err")"
    grep -qxF "Not read from the drive: $what." "$W/out" || fail "dump without $what: $(cat "$W/out")"
    case $what in
        "the information page")
            grep -qx "Flash model : not read (Toshiba)$CR" "$W/bin/gap.txt" &&
                grep -qx "IO drive current : not read$CR" "$W/bin/gap.txt" &&
                grep -qx "Defect block percentage : not read, Reserved block percentage : not read$CR" "$W/bin/gap.txt" ||
                fail "dump without $what: $(cat -A "$W/bin/gap.txt")" ;;
        "the capacity")
            grep -qx "Capacity : not read     ECC mode : BCH 40$CR" "$W/bin/gap.txt" &&
                grep -qx "Flash model : QXT58G8T2A (Toshiba)$CR" "$W/bin/gap.txt" ||
                fail "dump without $what: $(cat -A "$W/bin/gap.txt")" ;;
    esac
    "$QXRACK" mend "$R1" "$BRIDGE"
done

# A dump that holds "rwtest" in the program's folder or in its own name runs
# no write test: the drive's request log holds no write.
export QX_SIM_REQUEST_LOG="$W/requests.log"
expect_dump_without_test() {   # program, dump name, what
    rm -f "$QX_SIM_REQUEST_LOG"
    run "$R1" "$1" dumpssdinfo "$2"
    expect_status 0 "$status" "$3"
    [ -f "$(dirname "$1")/$2.txt" ] || fail "$3: $2.txt not written"
    [ -s "$QX_SIM_REQUEST_LOG" ] || fail "$3: no request log"
    if grep -q 'ata=CA\| scsi 2A' "$QX_SIM_REQUEST_LOG"; then fail "$3: a write was sent"; fi
    if grep -q "R/W Test" "$W/out"; then fail "$3: the test ran"; fi
}
expect_dump_without_test "$W/rwtests/sondrel" info2 "program path holding rwtest"
expect_dump_without_test "$W/bin/sondrel" myrwtestname "dump named myrwtestname"
# The word after dumpssdinfo is the dump's name, never a command.
expect_dump_without_test "$W/bin/sondrel" rwtest "dump named rwtest"

# A second instance ends at once, says so, and sends nothing.
rm -f "$QX_SIM_REQUEST_LOG"
flock "$W/locks/QXUtil.lock" bash -c "QX_SIM_RACK='$R1' '$W/bin/sondrel' rwtest > '$W/out' 2> '$W/err'; echo \$? > '$W/status'"
expect_status 3 "$(cat "$W/status")" "second instance"
grep -qx "Sondrel is already running." "$W/err" || fail "second instance message: $(cat "$W/err")"
[ -s "$QX_SIM_REQUEST_LOG" ] && fail "the second instance sent requests"
unset QX_SIM_REQUEST_LOG

# Two drives: rwtest refuses to choose; the dump takes the first row.
R2="$W/rack2"
"$QXRACK" create "$R2"
printf '[usb]\nroot=4\n' >> "$R2/rack.ini"
"$QXRACK" add "$R2" "$BRIDGE" "${PRODUCED[@]}" serial=SN0001   # on port 0.1
"$QXRACK" add "$R2" "$IDE" "${PRODUCED[@]}" serial=SN0003
"$QXRACK" add "$R2" "$OTHER" frontEnd=bridge chipTag=q455 state=loader serial=SN0002 --port none
printf '[disks]\ndisk=drive02\n' >> "$R2/rack.ini"
run "$R2" "$W/bin/sondrel" rwtest
expect_status 2 "$status" "rwtest with two drives"
grep -q "<< USB / SATA >>  QX SSD 128GB SN0001" "$W/err" || fail "drives not named: $(cat "$W/err")"
grep -q "<< IDE / SATA >>  QX SSD 128GB SN0003" "$W/err" || fail "IDE drive not named: $(cat "$W/err")"
[ -s "$W/out" ] && fail "rwtest with two drives printed: $(cat "$W/out")"

# No drive listed.
R3="$W/rack3"
"$QXRACK" create "$R3"
run "$R3" "$W/bin/sondrel" dumpssdinfo none
expect_status 2 "$status" "no drive"
[ -f "$W/bin/none.txt" ] && fail "dump written without a drive"

# A drive whose controller memory cannot be read: the message, exit 1, no dump.
R4="$W/rack4"
"$QXRACK" create "$R4"
"$QXRACK" add "$R4" "$IDE" "${PRODUCED[@]}" serial=SN0004
"$QXRACK" break "$R4" "$IDE" syscall sub=0x86
printf '[disks]\ndisk=drive01\n' >> "$R4/rack.ini"
run "$R4" "$W/bin/sondrel" dumpssdinfo unreadable
expect_status 1 "$status" "drive without system information"
grep -qx "Can't find code block." "$W/out" || fail "no-code-block message: $(cat "$W/out")"
[ -f "$W/bin/unreadable.txt" ] && fail "dump written for an unreadable drive"

# Without a display and without a word that acts by itself nobody could
# select a drive: one line says which words run it, exit 5, nothing read.
export QX_SIM_REQUEST_LOG="$W/requests.log"
for words in "" dumpssdraw; do
    rm -f "$QX_SIM_REQUEST_LOG"
    run "$R1" "$W/bin/sondrel" $words
    expect_status 5 "$status" "no word without a display ($words)"
    [ "$(cat "$W/err")" = 'Sondrel: without a display it runs only as "sondrel dumpssdinfo NAME" or "sondrel rwtest": nothing was read' ] ||
        fail "no word without a display ($words): $(cat "$W/err")"
    [ -s "$QX_SIM_REQUEST_LOG" ] && fail "no word without a display ($words): a drive was spoken to"
done

# With a display (a VNC one nobody watches) SIGTERM or SIGINT closes the
# window as its close box does: the program ends through its close (the
# request log file is made at its end, which a killed program never reaches;
# it may hold no request, as the scan runs on its own thread and a signal
# that comes first stops it) with 128 + the signal's number.
for stop in TERM:143 INT:130; do
    sig=${stop%:*}
    rm -f "$QX_SIM_REQUEST_LOG"
    mkdir -m 700 "$W/display-locks-$sig"
    # Its own process group: a script's background job would ignore SIGINT.
    set -m
    XDG_RUNTIME_DIR="$W/display-locks-$sig" QT_QPA_PLATFORM=vnc:port=0 QX_SIM_RACK="$R1" "$W/bin/sondrel" > "$W/out" 2> "$W/err" &
    pid=$!
    set +m
    # The display greets once the application is made, after the signals
    # are caught; a signal that comes before the window shows waits for it.
    wait_until 60 grep -q '^QVncServer created on port' "$W/err" ||
        fail "SIG$sig with a display: the display never greeted: $(cat "$W/err")"
    kill -"$sig" "$pid"
    status=0
    wait "$pid" || status=$?
    expect_status "${stop#*:}" "$status" "SIG$sig with a display"
    [ -e "$QX_SIM_REQUEST_LOG" ] || fail "SIG$sig with a display: the program did not end through its close"
done
unset QX_SIM_REQUEST_LOG

# A drive that stops answering (its INQUIRY takes an hour, past any time-out
# of the kernel's): SIGTERM or SIGINT ends the program within a hang's limit
# all the same, with 143 or 130, without a display (while "dumpssdinfo" reads
# it) and with one (while the window scans it); it says nothing of the drive
# it could not read.
R5="$W/rack5"
"$QXRACK" create "$R5"
printf '[usb]\nroot=4\n' >> "$R5/rack.ini"
"$QXRACK" add "$R5" "$OTHER" frontEnd=usb chipTag=q814 "${PRODUCED[@]:2}" serial=SN0005
"$QXRACK" break "$R5" "$OTHER" latency opcode=0x12 ms=3600000
for stop in TERM:143 INT:130; do
    sig=${stop%:*}
    for display in offscreen vnc:port=0; do
        locks="$W/hung-locks-$sig-${display%%:*}"
        mkdir -m 700 "$locks"
        set -m
        # timeout hands the signal on, and ends a program that never ends.
        XDG_RUNTIME_DIR="$locks" QT_QPA_PLATFORM=$display QX_TRACE_STDERR=1 QX_SIM_RACK="$R5" \
            timeout -s KILL "$ONE_RUN" "$W/bin/sondrel" dumpssdinfo hung > "$W/out" 2> "$W/err" &
        pid=$!
        set +m
        wait_until 60 grep -q '^DEVICE_USB' "$W/err" || fail "SIG$sig ($display): the scan never began: $(cat "$W/err")"
        kill -"$sig" "$pid"
        status=0
        wait "$pid" || status=$?
        expect_status "${stop#*:}" "$status" "SIG$sig to a program reading a hung drive ($display)"
        [ -s "$W/out" ] && fail "SIG$sig ($display): printed: $(cat "$W/out")"
        [ -e "$W/bin/hung.txt" ] && fail "SIG$sig ($display): dumped"
    done
done

# A rack that does not load.
run "$W/no-such-rack" "$W/bin/sondrel" dumpssdinfo x
expect_status 2 "$status" "missing rack"
grep -q "simulated rack does not load" "$W/err" || fail "missing rack message: $(cat "$W/err")"

[ "$fails" -eq 0 ] || exit "$fails"
if [ -n "$SKIPPED" ]; then
    echo "SKIP: $SKIPPED; every other check passed"
    exit 77
fi
echo "sondrel program: all checks passed"
