# Sourced by the round benchmarks: new 1 GiB drives in their loader on a rack
# that qxrack created, one root hub with a port for each drive (qxrack puts
# drive N on port N): odd ports behind a bridge, even ones on the
# controller's own USB.
#   add_bench_drives BIN RACK N SERIAL_PREFIX   (serials PREFIX00001, ...)
add_bench_drives() {
  local bin=$1 rack=$2 n=$3 prefix=$4 port path front
  printf '[usb]\nroot=%d\n' "$n" >> "$rack/rack.ini"
  for port in $(seq 1 "$n"); do
    if [ $((port % 2)) -eq 1 ]; then
      path=$(printf '\\\\?\\usbstor#disk&ven_qx&prod_sata#%04d#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' "$port")
      front=(frontEnd=bridge)
    else
      path=$(printf '\\\\?\\usbstor#disk&ven_qx&prod_ssd#%04d#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}' "$port")
      front=(frontEnd=usb chipTag=q814)
    fi
    "$bin/qxrack" add "$rack" "$path" "${front[@]}" state=loader vendorMode=1 busyPolls=0 \
      capacitySectors=2097152 serial="$(printf '%s%05d' "$prefix" "$port")" >/dev/null
  done
}
