# The main job's summary (scripts/demo.sh) of a production log: a line per
# port, its serial and PASS, or FAIL with the result's code and the step
# that failed (the first column reading "Fail"; the later steps were not
# run). The log's header names the columns.
#   awk -F'\t' -v broken=PORT [-v item_expected=COLUMN] -f demo_summary.awk LOG
# exits 0 only when each of ports 1 to 8 is in the log, every one but PORT
# passed, and PORT failed at the step of COLUMN (default SATA: its stuck
# data-bus bit fails the bus interface test), not at any other.
function trim(s) { gsub(/^ +| +$/, "", s); return s }
BEGIN {
  if (item_expected == "") item_expected = "SATA"
  # The log names the diagnostic steps by short column names.
  step["Module"] = "Flash Module Test"; step["SATA"] = "Bus Interface Test"
  step["Flash"] = "Flash Interface Test"; step["Dram"] = "Dram Test"; step["P_F"] = "Preformat"
  step["Down"] = "Download"; step["R/W"] = "R/W Test"; step["Check Table"] = "Check Tables"
  step["Format"] = "Disk Format"
}
NR == 1 { for (i = 1; i <= NF; i++) { hdr[i] = $i; col[trim($i)] = i }; first = col["Module"]; last = col["Result"]; next }
NF > 3 {
  port = trim($col["Port."]) + 0; serial = trim($col["SerialNumber"]); result = trim($col["Result"])
  if (result == "Pass") {
    printf "port %2d  %-14s PASS\n", port, serial
    if (port == broken) bad = 1
  } else {
    item = ""
    # The first failed step is the one that failed; the later ones were not run.
    for (i = first; i < last && item == ""; i++) if (trim($i) == "Fail") item = trim(hdr[i])
    printf "port %2d  %-14s FAIL  item %s %s\n", port, serial, result, (item in step ? step[item] : item)
    if (port != broken || item != item_expected) bad = 1
    failed = 1
  }
  seen[port] = 1
}
END {
  for (p = 1; p <= 8; p++) if (!seen[p]) { printf "port %2d  missing from the log\n", p; bad = 1 }
  if (!failed) bad = 1
  exit bad
}
