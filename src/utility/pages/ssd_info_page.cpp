/*
 * Turns a FlashConfig and the SystemInfo firmware header into the SSD Info page's texts. The slot
 * overload reads the drive's sector count, derives megabytes and the two gaps, and calls the
 * configuration overload. That overload formats each edit with Printf, looks names up in
 * SsdInfoStringTable through SsdInfoString, and fills SSDInfoMemo with the timing values. Fields
 * covered by a gap print kNotReadText, and the gap is also named in NotRead.
 */
#include "utility/pages/ssd_info_page.h"

#include <cstring>

#include "platform/decimal_text.h"
#include "qxlib/base/hex_text.h"
#include "qxlib/programs/system_info.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/vendor_access/identify_capacity.h"
#include "utility/pages/page_text.h"

namespace qx::utility {

// The row constants below index this table by position, so the order of its groups must stay as it
// is.
const std::array<const char*, 20> SsdInfoStringTable = {
    "Micron", "Samsung", "Toshiba", "Hynix", "Intel", "Sandisk", "SLC", "MLC", "BCH 8", "BCH 16",
    "BCH 24", "BCH 40", "2 mA", "4 mA", "6 mA", "8 mA", "10 mA", "12 mA", "14 mA", "16 mA",
};

namespace {

// These are the first rows of each group; a field's index is added to its group's row. The ECC and
// current lookups check the index against the group's row count first, so they never read into the
// next group.
constexpr std::size_t kMakerRow = 0;
constexpr std::size_t kCellTypeRow = 6;
constexpr std::size_t kEccRow = 8;
constexpr std::size_t kEccRows = 4;
constexpr std::size_t kCurrentRow = 12;
constexpr std::size_t kCurrentRows = 8;

// The maker index is four bits (0..15); indexes 6..15 read on into the
// following rows, as the table is laid out.
const char* MakerName(std::uint16_t typeWord) { return SsdInfoString(kMakerRow + (typeWord >> 12)); }

// "%<width>.1f" with a decimal dot whatever the locale: the page is also the
// dump file other tools read.
std::string Fixed1(double value, int width = 2) { return platform::FixedText(value, 1, width); }

std::string Mark(bool on, const char* yes, const char* no) { return on ? yes : no; }

std::string BlockCeText(const FlashConfig& c) {
    const FlashGeometry& g = c.FlashGeometry;
    // m is the megabytes per CE with 512-byte sectors: whole 1024s of blocks, times pages per
    // block, times kilobytes per page. For example, 4096 blocks, 128 pages and 16 sectors give
    // 4·128·8 = 4096, shown as 4G. Under 1024 blocks per CE, m is 0 and shows 0.0G.
    const unsigned m = (g.BlocksPerCe / 1024u) * g.PagesPerBlock * (g.SectorsPerPage / 2u);
    // From 1024 MB up, whole gigabytes are shown; below that, one decimal is shown, so m = 512
    // gives 0.5G.
    std::string t = m >= 1024 ? Printf("Blocks/CE = %u(%dG)      ", unsigned{g.BlocksPerCe}, static_cast<int>(m >> 10))
                              : Printf("Blocks/CE = %u(%sG)    ", unsigned{g.BlocksPerCe}, Fixed1(m / 1024.0).c_str());
    // Both products are widened to unsigned long before multiplying by the CE count.
    const unsigned long n = static_cast<unsigned long>(c.CeCount) * m;
    const unsigned long blocks = static_cast<unsigned long>(g.BlocksPerCe) * c.CeCount;
    t += n >= 1024 ? Printf("Blocks/Flash = %lu(%dG)\n", blocks, static_cast<int>(n >> 10))
                   : Printf("Blocks/Flash = %lu(%sG)\n", blocks, Fixed1(static_cast<double>(n) / 1024.0).c_str());
    return t;
}

}  // namespace

const char* SsdInfoString(std::size_t row) { return row < SsdInfoStringTable.size() ? SsdInfoStringTable[row] : "?"; }

std::string FirmwareHeaderText(std::span<const std::uint8_t> header) {
    std::string t = "F/W version : ";
    std::size_t j = 0;
    // Each run of NUL bytes before a printable byte becomes one comma, and trailing NULs add
    // nothing: 'A',0,0,'B' gives "A,B", and 0,'A' gives ",A".
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == 0) continue;
        if (i != j) t += ',';
        t.push_back(static_cast<char>(header[i]));
        j = i + 1;
    }
    return t;
}

bool HeaderModelIs(const SystemInfo& info, const char* model) {
    // Exactly three bytes are compared and no terminator is checked, so model needs at least three
    // characters, and a longer header model matches on its first three.
    return std::memcmp(&info.SystemHeaderCopy[36], model, 3) == 0;
}

SsdInfoTexts ShowSSDInfo(const FlashConfig& c, const SystemInfo& info, std::uint32_t capacityMB, SsdInfoGaps gaps) {
    const FlashGeometry& g = c.FlashGeometry;
    SsdInfoTexts t;
    const std::string part(c.PartNumber, MinLenOfString(c.PartNumber, sizeof c.PartNumber));
    t.FlashmodelEdit = Printf("Flash model : %s (%s)\r\n", gaps.InfoPage ? kNotReadText : part.c_str(),
                              MakerName(c.FlashTypeWord));
    t.ChannelEdit = Printf("Channel number : %d      Total bank : %d", c.ChannelCount, c.BankCount);
    const char* ecc = c.EccMode < kEccRows ? SsdInfoString(kEccRow + c.EccMode) : "?";
    // capacityMB divided by 1024 gives gigabytes at width 4: 30720 MB gives "30.0 GBytes".
    const std::string capacity =
        gaps.Capacity ? std::string(kNotReadText) : Fixed1(capacityMB * 0.0009765625, 4) + " GBytes";
    t.CapacityEdit = Printf("Capacity : %s     ECC mode : %s\r\n", capacity.c_str(), ecc);
    // A drive current past the eight rows shows "?" instead of a row from the table.
    const char* current = c.DrvCurrent < kCurrentRows ? SsdInfoString(kCurrentRow + c.DrvCurrent) : "?";
    t.DriverEdit = Printf("IO drive current : %s\r\n", gaps.InfoPage ? kNotReadText : current);
    // DefPercentage and ResPercentage hold tenths of a percent: 25 prints " 2.5%".
    const auto percent = [&](unsigned tenths) {
        return gaps.InfoPage ? std::string(kNotReadText) : Fixed1(tenths * 0.1, 4) + "%";
    };
    t.ResPerEdit = Printf("Defect block percentage : %s, Reserved block percentage : %s\r\n",
                          percent(c.DefPercentage).c_str(), percent(c.ResPercentage).c_str());
    // The information page is listed before the capacity when both are missing.
    if (gaps.InfoPage) t.NotRead.push_back("the information page");
    if (gaps.Capacity) t.NotRead.push_back("the capacity");
    // Read thresholds first (BCH 16, 24, 40), then the copy thresholds.
    const std::size_t pair = c.EccMode == 1 ? 0 : c.EccMode == 2 ? 1 : 2;
    t.EccReadEdit = Printf("ECC read error threshold : %d bit(s)\r\n", c.BchThresholds[pair]);
    t.EccCopyEdit = Printf("ECC error copy threshold : %d bit(s)\r\n", c.BchThresholds[pair + 3]);
    t.WearLevelingEdit = Printf("Wearleveling frequency : %d\r\n", c.WearLevelFrequency);
    t.BankMapEdit = "Bank map : ";
    // The loop stops at the smaller of BankCount and the map's size, so a bank count beyond the
    // map prints no further entries.
    for (std::size_t b = 0; b < c.BankCount && b < g.BankMap.size(); ++b) AppendPrintf(t.BankMapEdit, "%02d ", g.BankMap[b]);
    t.FwEdit = FirmwareHeaderText(info.SystemHeaderCopy);
    t.SupportEdit1 = "Support : " + Mark(c.Options[kOptScramble], "(V)Scramble\r\n", "(X)Scramble\r\n");
    // The Trim mark is bit 0 of FwFlagsA.
    t.SupportEdit2 = Mark(c.Options[kOptRemap], "               (V)Remap  ", "               (X)Remap  ") +
                     Mark(c.FwFlagsA & 1, "(V)Trim  ", "(X)Trim  ") +
                     Mark(c.Options[kOptNoDeviceSleep], "(V)NoDeviceSleep  ", "(X)NoDeviceSleep  ");
    // The LBA48 mark is bit 6 of FwFlagsA and is added only for headers of model 818.
    if (HeaderModelIs(info, "818")) t.SupportEdit2 += Mark(c.FwFlagsA >> 6 & 1, "(V)LBA48 ", "(X)LBA48 ");
    t.FlashInfoEdit = Printf("                  Flash Info (0x%.4X)\n", c.FlashTypeWord);
    // Bit 11 of FlashTypeWord chooses row 6 or row 7.
    t.FlashTypeEdit = Printf("Flash type : %s\n", SsdInfoString(kCellTypeRow + (c.FlashTypeWord >> 11 & 1)));
    t.BlockCeEdit = BlockCeText(c);
    t.PageBlockEdit = Printf("Pages/Block = %3d         Bytes/Page = %d\n", g.PagesPerBlock, g.SectorsPerPage * 512);
    t.CeEdit = Printf("# of CE : %d       # of Die : %d \n", c.CeCount, g.DiesPerCe);
    // Each timing entry gives one memo line with its value in decimal and in hex.
    for (std::size_t i = 0; i < c.SyncTiming.size(); ++i)
        t.SSDInfoMemo.push_back(Printf("TMC%d = %d (0x%X)", static_cast<int>(i), c.SyncTiming[i], c.SyncTiming[i]));
    for (std::size_t i = 0; i < c.AsyncTiming.size(); ++i)
        t.SSDInfoMemo.push_back(
            Printf("AsynTMC%d = %d (0x%X)", static_cast<int>(i), c.AsyncTiming[i], c.AsyncTiming[i]));
    t.SSDInfoMemo.push_back(Printf("DriverSetting = %d", c.DriverSetting));
    return t;
}

SsdInfoTexts ShowSSDInfo(int slot, const FlashConfig& config, const SystemInfo& info) {
    // A drive has sectors: none means the read failed (or the count does not
    // fit the 32 bits the page takes).
    const std::uint32_t sectors = GetDriveCapacity(slot);
    // The shift right by 11 divides by 2048 sectors, which is one megabyte of 512-byte sectors. A
    // failed read gives 0 sectors, so capacityMB is 0 and the Capacity gap is set.
    return ShowSSDInfo(config, info, sectors >> 11, {!info.InfoPageFound, sectors == 0});
}

}  // namespace qx::utility
