# The station's settings file for a whole production round, shared by the
# main job (demo.sh), the gadget round and the round benchmark.
#   whole_round_ini SERIAL BANK [KEY=VALUE ...]
# prints QXMPTOOL.ini: flash module, bus, flash and DRAM tests, pre-format,
# download, R/W test, tables and disk format on a 4-channel WBG part. Each
# KEY=VALUE is a [TestItems] line: it replaces the line of its key (the
# station reads the first line of a key, so a second one would change
# nothing), or is added after the others. A key the station does not read
# under [TestItems] is refused, named, with nothing printed (status 2).

# Every key the station reads under [TestItems], in the order of its
# settings key table (src/qxlib/settings/settings_keys.cpp); the tests hold
# this list to that table. Keys are compared as the station compares them,
# letter case included.
STATION_TEST_ITEM_KEYS=(
  EnFlashModule CheckFlashMask EnSataTest EnFlashTest EnDramTest EnPreFormat EnDownload EnUpload
  DownloadType EnRWTest EnCheckTables EnCheckTablesErase EnSetMaxLBA SetMaxLBAValue EnFormat DiskLabel
  DiskFormat EnCopyImage CopyImagePath EnGenImage EnCheckTemperature CheckMaxTemperatureValue
  EnReadRDTLog EnCheckRDT CheckRDTMode EnCheckSnLength CheckSnLengthValue CheckPPIDLengthValue
)

whole_round_ini() {
  local serial=$1 bank=$2
  shift 2
  local items=(EnFlashModule=1 EnSataTest=1 EnFlashTest=1 EnDramTest=1 EnPreFormat=1
               EnDownload=1 EnRWTest=1 EnCheckTables=1 EnFormat=1)
  local line key known i
  for line in "$@"; do
    key=${line%%=*}
    if [ "$key" = "$line" ]; then
      echo "station settings: \"$line\" is no [TestItems] KEY=VALUE line" >&2
      return 2
    fi
    case $line in
      *$'\n'* | *$'\r'*)
        echo "station settings: the value of $key holds a line break" >&2
        return 2 ;;
    esac
    known=0
    for i in "${STATION_TEST_ITEM_KEYS[@]}"; do [ "$i" = "$key" ] && known=1; done
    if [ $known = 0 ]; then
      echo "station settings: the station reads no key \"$key\" under [TestItems]; its keys there:" \
        "${STATION_TEST_ITEM_KEYS[*]}" >&2
      return 2
    fi
    for i in "${!items[@]}"; do
      if [ "${items[$i]%%=*}" = "$key" ]; then
        items[$i]=$line
        continue 2
      fi
    done
    items+=("$line")
  done
  printf '%s\n' '[Setting]' 'TimeOut=5' '[FlashSetting]' 'FlashUniName=WBG' 'Channel=4' "Bank=$bank" \
    '[DeviceSetting]' "SerialNum=$serial" 'SNAutoInc=1' '[TestItems]' "${items[@]}"
}
