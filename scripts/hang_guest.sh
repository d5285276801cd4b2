# Runs inside the qemu-rack guest of scripts/hang_check.sh (busybox sh, as
# root, dummy_hcd with one UDC): qxgadget serves the rack's drive, which
# holds every READ BUFFER it is sent until the host resets it, and
# hang_probe sends it commands that are cancelled or whose program is asked
# to end while they wait.
#   hang_guest.sh SECONDS      (SECONDS: each command's time-out)
T=$1
RACK=/rack/rack
uptime_s() { cut -d' ' -f1 /proc/uptime; }
since() { awk -v a="$1" -v b="$(uptime_s)" 'BEGIN { printf "%.1f", b - a }'; }
echo 0 > /sys/module/usb_storage/parameters/delay_use
qxgadget $RACK drive01=dummy_udc.0 2>/tmp/qxgadget.log &
gadget=$!
LINK=/dev/disk/by-path/platform-dummy_hcd.0-usb-0:1:1.0-scsi-0:0:0:0
t=0
while [ ! -e $LINK ] && [ $t -lt 600 ]; do sleep 0.1; t=$((t + 1)); done
udevadm settle
DISK=$(readlink -f $LINK)
NAME=${DISK#/dev/}
echo "disk $DISK sg=$(ls /sys/block/$NAME/device/scsi_generic 2>/dev/null) removable=$(cat /sys/block/$NAME/removable)"
BUSY=/sys/block/$NAME/device/device_busy
# until COMMAND holds or the program PID has ended, up to 30 s
until_() {
    t=0
    while [ -d /proc/$1 ] && ! eval "$2" && [ $t -lt 300 ]; do sleep 0.1; t=$((t + 1)); done
}
held() { [ "$(cat $BUSY)" != 0 ]; }
# Each thread's state and where it waits in the kernel.
threads() {
    for d in /proc/$1/task/*; do printf '%s:%s ' "$(cut -d' ' -f3 $d/stat 2>/dev/null)" "$(cat $d/wchan 2>/dev/null)"; done
}
# end TAG PID SIGNAL: the signal, and the time until the parent has the exit status
end() {
    echo "$1 threads $(threads $2)"
    t0=$(uptime_s)
    kill -$3 $2
    wait $2
    echo "$1 signal=$3 rc=$? gone-after=$(since $t0)"
}

# Before: SG_IO on the block node. The thread sleeps in the kernel beyond
# any signal; even SIGKILL ends the program only once the command timed out.
hang_probe sgio $DISK $T readbuffer >/tmp/sgio.out 2>&1 &
p=$!
until_ $p held
end sgio $p KILL
sed 's/^/sgio out: /' /tmp/sgio.out

# The backend: the command waits on the sg node. The watchdog's cancel
# (SIGUSR2) ends the first request at once; the second, to the same disk,
# waits for the command given up on until SIGTERM cancels it and the
# program ends.
hang_probe backend $DISK $T readbuffer read10 >/tmp/cancel.out 2>&1 &
p=$!
until_ $p held
until_ $p "ls -l /proc/$p/fd | grep -q ' -> /dev/sg'"
abandoned=$(uptime_s)
echo "cancel threads $(threads $p)"
kill -USR2 $p
until_ $p "grep -q '^trace: A request to .* waits for the command given up on it' /tmp/cancel.out"
end cancel $p TERM
sed 's/^/cancel out: /' /tmp/cancel.out

# The next program's request waits for the drive to answer again (the
# host's reset after the time-out of the command given up on), then works.
t0=$(uptime_s)
hang_probe backend $DISK $T read10 >/tmp/next.out 2>&1
echo "next rc=$? seconds=$(since $t0) since-abandoned=$(since $abandoned)"
sed 's/^/next out: /' /tmp/next.out
hang_probe backend $DISK $T read10 >/tmp/again.out 2>&1
echo "again rc=$?"
sed 's/^/again out: /' /tmp/again.out

# Without the sg module the backend keeps SG_IO on the block node.
rmmod sg
echo "sg module removed rc=$? sg=$(ls /sys/block/$NAME/device/scsi_generic 2>/dev/null)"
hang_probe backend $DISK $T read10 read10 >/tmp/fallback.out 2>&1
echo "fallback rc=$?"
sed 's/^/fallback out: /' /tmp/fallback.out

kill -TERM $gadget
wait $gadget
echo "qxgadget rc=$?"
sed 's/^/qxgadget log: /' /tmp/qxgadget.log
dmesg | grep -E 'reset|removable|sg' | sed 's/^/dmesg: /'
