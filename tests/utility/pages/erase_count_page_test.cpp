// The erase-count grid in its three layouts, from tables worked out by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/le_bytes.h"
#include "utility/pages/erase_count_page.h"

namespace qx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using utility::EraseCountLayout;
using utility::EraseCountPage;


// Tables by (channel, CE row); a missing table fails its read. Every read
// and its sector count is recorded.
struct FakeDrive {
    // Tables are keyed by (channel, CE row). A pair absent from the map makes the read for that
    // pair fail, which is how these tests simulate a drive refusing a read.
    std::map<std::pair<int, int>, Bytes> tables;
    // Holds one "channel/row:sectors" entry per read request, in call order, so tests can check
    // which tables were asked for and how many 512-byte sectors each request covered.
    std::vector<std::string> reads;
    // Holds one "name:size" entry per dump call. The size is the byte count the page handed over,
    // not the table's length.
    std::vector<std::string> dumps;

    // The returned callbacks capture this, so the FakeDrive must outlive the page build that uses
    // them.
    utility::EraseCountSource Source() {
        utility::EraseCountSource s;
        s.read = [this](std::uint8_t c, std::uint8_t r, int sectors, std::span<std::uint8_t> into) {
            reads.push_back(std::to_string(c) + "/" + std::to_string(r) + ":" + std::to_string(sectors));
            const auto t = tables.find({c, r});
            if (t == tables.end()) return false;
            std::fill(into.begin(), into.end(), std::uint8_t{0xCC});   // stale bytes past the reply
            // At most sectors × 512 bytes are copied. A 64-sector request takes all 32768 bytes of
            // an 810 table, while a 1-sector request takes only the first 512 bytes.
            std::copy_n(t->second.begin(), std::min(t->second.size(), static_cast<std::size_t>(sectors) * 512),
                        into.begin());
            return true;
        };
        s.dump = [this](const std::string& name, std::span<const std::uint8_t> bytes) {
            dumps.push_back(name + ":" + std::to_string(bytes.size()));
        };
        return s;
    }
};

// Each build gets a fresh zeroed 128 KiB scratch buffer. An empty map means no bad-block map is
// given.
EraseCountPage Build(EraseCountLayout layout, utility::EraseCountGeometry g, FakeDrive& drive, const Bytes& map = {}) {
    Bytes buffer(128 * 1024, 0);
    return utility::BuildEraseCountPage(layout, g, drive.Source(), buffer, map);
}

// Lays out a 64-sector table as the 810 layout reads it: a 16-bit entry count at offset 0, then
// 16-bit entries from offset 4, with zeros after them.
Bytes Table810(std::vector<unsigned> entries) {
    Bytes t(64 * 512, 0);
    Put16(t, 0, static_cast<unsigned>(entries.size()));
    for (std::size_t e = 0; e < entries.size(); ++e) Put16(t, 4 + 2 * e, entries[e]);
    return t;
}

// Geometry {2, 2, 1} gives 2 channels and 2 CE rows, so there are four columns with the channel
// changing fastest. Row 0's table has no entries, so reading goes on to row 1. The 0xFFFF entry
// shows as X and stays out of the average, (7 + 9) / 2 = 8.
TEST(EraseCount810, RepeatsEachEntryInEveryColumnOfTheFirstFilledTable) {
    FakeDrive drive;
    drive.tables[{0, 0}] = Table810({});
    drive.tables[{0, 1}] = Table810({7, 0xFFFF, 9});
    drive.tables[{0, 2}] = Table810({100});   // never read: the listing runs once
    const EraseCountPage page = Build(EraseCountLayout::Model810, {2, 2, 1}, drive);
    EXPECT_EQ(page.EraseMemo, (std::vector<std::string>{
                                  "Ch/CE\t[0]/[0]\t[1]/[0]\t[0]/[1]\t[1]/[1]\t",
                                  "0000\t7\t7\t7\t7\t",
                                  "0001\tX\tX\tX\tX\t",
                                  "0002\t9\t9\t9\t9\t",
                              }));
    EXPECT_EQ(page.AeraseEdit, "\nAverage erase count = 8\n");
    EXPECT_EQ(page.MeraseEdit, "Max. erase count = 9\n\n");
    EXPECT_EQ(drive.reads, (std::vector<std::string>{"0/0:64", "0/1:64"}));
    // Both reads were dumped at 65536 bytes each, which is twice the 32768 bytes a 64-sector reply
    // fills.
    EXPECT_EQ(drive.dumps, (std::vector<std::string>{"erasecount.raw:65536", "erasecount.raw:65536"}));
}

// One channel with 2 banks and 2 dies gives four CE rows, and every one of them becomes a column.
TEST(EraseCount810, ColumnsCoverEveryDieRow) {
    FakeDrive drive;
    drive.tables[{0, 0}] = Table810({1});
    const EraseCountPage page = Build(EraseCountLayout::Model810, {1, 2, 2}, drive);
    EXPECT_EQ(page.EraseMemo[0], "Ch/CE\t[0]/[0]\t[0]/[1]\t[0]/[2]\t[0]/[3]\t");
    EXPECT_EQ(page.EraseMemo[1], "0000\t1\t1\t1\t1\t");
}

// When every entry is 0xFFFF nothing is counted, and both results read 0 instead of dividing by
// zero.
TEST(EraseCount810, NothingCountedAveragesZero) {
    FakeDrive drive;
    drive.tables[{0, 0}] = Table810({0xFFFF, 0xFFFF});
    const EraseCountPage page = Build(EraseCountLayout::Model810, {1, 1, 1}, drive);
    EXPECT_EQ(page.AeraseEdit, "\nAverage erase count = 0\n");
    EXPECT_EQ(page.MeraseEdit, "Max. erase count = 0\n\n");
}

// With no table at all, the 810 page keeps its header row but fills neither result line.
TEST(EraseCount810, FailedReadKeepsTheTitleAndNoResults) {
    FakeDrive drive;
    const EraseCountPage page = Build(EraseCountLayout::Model810, {1, 1, 1}, drive);
    EXPECT_EQ(page.EraseMemo, (std::vector<std::string>{"Ch/CE\t[0]/[0]\t"}));
    EXPECT_EQ(page.AeraseEdit, "");
    EXPECT_EQ(page.MeraseEdit, "");
}

// The 818 table keeps the 16-bit count at 0 but holds 32-bit entries from 4, so 70000 fits and
// 0xFFFFFFFF is the X marker. With 2 dies the two entries are listed once per die, giving rows
// 0000 to 0003 across the 2 channel columns.
TEST(EraseCount818, ListsEveryEntryOncePerDie) {
    FakeDrive drive;
    Bytes t(64 * 512, 0);
    Put16(t, 0, 2);
    Put32(t, 4, 70000);
    Put32(t, 8, 0xFFFFFFFF);
    drive.tables[{0, 0}] = t;
    const EraseCountPage page = Build(EraseCountLayout::Model818, {2, 1, 2}, drive);
    EXPECT_EQ(page.EraseMemo, (std::vector<std::string>{
                                  "Ch/CE\t[0]/[0]\t[1]/[0]\t",
                                  "0000\t70000\t70000\t",
                                  "0001\tX\tX\t",
                                  "0002\t70000\t70000\t",
                                  "0003\tX\tX\t",
                              }));
    EXPECT_EQ(page.AeraseEdit, "\nAverage erase count = 70000\n");
    EXPECT_EQ(page.MeraseEdit, "Max. erase count = 70000\n\n");
}

// Unlike the 810 layout, a failed 818 read leaves no header row either.
TEST(EraseCount818, FailedReadGivesAnEmptyPage) {
    FakeDrive drive;
    const EraseCountPage page = Build(EraseCountLayout::Model818, {2, 1, 1}, drive);
    EXPECT_TRUE(page.EraseMemo.empty());
    EXPECT_EQ(page.AeraseEdit, "");
}

// A count of 0xFFFF is clipped to what a 64-sector reply holds: (32768 − 4) / 4 = 8191 four-byte
// entries, plus the header row.
TEST(EraseCount818, CountOfFFFFStaysInsideTheRead) {
    FakeDrive drive;
    Bytes t(64 * 512, 0);
    Put16(t, 0, 0xFFFF);
    drive.tables[{0, 0}] = t;
    const EraseCountPage page = Build(EraseCountLayout::Model818, {1, 1, 1}, drive);
    EXPECT_EQ(page.EraseMemo.size(), 1u + (64 * 512 - 4) / 4);
}

// Per-channel tables: head count at 4, u16 entries from 8.
Bytes ChannelTable(std::vector<unsigned> entries) {
    // The table is 128 sectors long, the largest read the per-channel layout issues.
    Bytes t(64 * 1024, 0);
    Put16(t, 4, static_cast<unsigned>(entries.size()));
    for (std::size_t e = 0; e < entries.size(); ++e) Put16(t, 8 + 2 * e, entries[e]);
    return t;
}

// The map holds one 16-bit word per block, with 4096 blocks per CE row and 8 CE rows per channel.
// A block's word index is channel × 32768 + row × 4096 + block, doubled for the byte offset, so
// 512 KiB covers 8 channels.
Bytes MapWithBad(unsigned channel, unsigned row, unsigned block) {
    Bytes map(512 * 1024, 0);
    Put16(map, 2 * (channel * 32768 + row * 4096 + block), 1);
    return map;
}

// Per-channel cells are right-aligned to two characters. A block with a nonzero map word is
// wrapped in brackets, which here is channel 1, row 0, block 2, holding 8.
TEST(EraseCountPerChannel, GridWithBadBlocksInBrackets) {
    FakeDrive drive;
    drive.tables[{0, 0}] = ChannelTable({5, 12, 0xFFFF});
    drive.tables[{1, 0}] = ChannelTable({6, 7, 8});
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {2, 1, 1}, drive, MapWithBad(1, 0, 2));
    EXPECT_EQ(page.EraseMemo, (std::vector<std::string>{
                                  "Ch/CE\t[0]/[0]\t[1]/[0]\t",
                                  "0000\t 5\t 6\t",
                                  "0001\t12\t 7\t",
                                  "0002\tX\t[ 8]\t",
                              }));
    // (5 + 6 + 12 + 7 + 8) / 6 cells: the X counts in the divisor.
    EXPECT_EQ(page.AeraseEdit, "\nAverage erase count = 6\n");
    // The X cell is never a candidate for the maximum, so 12 is the largest value.
    EXPECT_EQ(page.MeraseEdit, "Max. erase count = 12\n\n");
    // Head, then (4 x 3 + 519) / 512 = 1 sector per table.
    EXPECT_EQ(drive.reads, (std::vector<std::string>{"0/0:2", "0/0:1", "1/0:1"}));
    // Each channel table is dumped at 131072 bytes, under a name that varies with its channel and
    // CE row.
    EXPECT_EQ(drive.dumps, (std::vector<std::string>{"EC_00_00.raw:131072", "EC_01_00.raw:131072"}));
}

// Geometry {1, 2, 2} gives one column per bank. Die 0's rows 0 and 1 fill block 0000, and die 1's
// rows 2 and 3 follow at 0001, after die 0's single entry.
TEST(EraseCountPerChannel, DieRowsListedUnderTheirOwnBlockNumbers) {
    FakeDrive drive;
    for (int r = 0; r < 4; ++r) drive.tables[{0, r}] = ChannelTable({static_cast<unsigned>(10 + r)});
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {1, 2, 2}, drive);
    EXPECT_EQ(page.EraseMemo, (std::vector<std::string>{
                                  "Ch/CE\t[0]/[0]\t[0]/[1]\t",
                                  "0000\t10\t11\t",
                                  "0001\t12\t13\t",
                              }));
}

TEST(EraseCountPerChannel, FailedTableReadShowsXInItsColumn) {
    FakeDrive drive;
    drive.tables[{0, 0}] = ChannelTable({3, 4});
    // Row 1/0 was never added, so this erase only makes its absence explicit. The head table still
    // comes from 0/0.
    drive.tables.erase({1, 0});
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {2, 1, 1}, drive);
    // A failed channel read gives an unpadded X for every block in that column, while channel 0
    // keeps its values.
    EXPECT_EQ(page.EraseMemo[1], "0000\t 3\tX\t");
    EXPECT_EQ(page.EraseMemo[2], "0001\t 4\tX\t");
}

// Without the head table at 0/0, the per-channel page is left wholly empty.
TEST(EraseCountPerChannel, FailedHeadReadGivesAnEmptyPage) {
    FakeDrive drive;
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {2, 1, 1}, drive);
    EXPECT_TRUE(page.EraseMemo.empty());
    EXPECT_EQ(page.AeraseEdit, "");
    EXPECT_EQ(page.MeraseEdit, "");
}

// A head count of zero lists no block rows, and the average comes out as 0.
TEST(EraseCountPerChannel, EmptyHeadAveragesZero) {
    FakeDrive drive;
    drive.tables[{0, 0}] = ChannelTable({});
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {1, 1, 1}, drive);
    EXPECT_EQ(page.EraseMemo.size(), 1u);
    EXPECT_EQ(page.AeraseEdit, "\nAverage erase count = 0\n");
}

// The sum 180003 does not fit in 16 bits, and 180003 / 3 = 60001 exactly.
TEST(EraseCountPerChannel, LargeSumsAverageExactly) {
    FakeDrive drive;
    drive.tables[{0, 0}] = ChannelTable({60000, 60001, 60002});
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {1, 1, 1}, drive);
    EXPECT_EQ(page.AeraseEdit, "\nAverage erase count = 60001\n");
}

// A head count of 0xFFFF requests 128 sectors and lists at most 16384 blocks. Rows past the
// table's real entries show zeros, and block numbers grow past four digits.
TEST(EraseCountPerChannel, HugeCountReadsAtMost128SectorsAndListsNoMoreBlocksThanACeHas) {
    FakeDrive drive;
    Bytes head(64 * 1024, 0);
    Put16(head, 4, 0xFFFF);
    drive.tables[{0, 0}] = head;
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {1, 1, 1}, drive);
    EXPECT_EQ(drive.reads[1], "0/0:128");
    ASSERT_EQ(page.EraseMemo.size(), 1u + 16384u);
    EXPECT_EQ(page.EraseMemo.back(), "16383\t 0\t");
}

TEST(EraseCountPerChannel, BadBlockMapLookedUpOnlyInsideItsBounds) {
    // Sixteen CE rows (8 banks, 2 dies) and blocks past 4096: the map holds 8
    // CE rows of 4096 blocks, so nothing past them is marked or read.
    FakeDrive drive;
    // Every CE row gets 5000 entries, so each table has blocks past 4096.
    std::vector<unsigned> entries(5000, 1);
    for (int r = 0; r < 16; ++r) drive.tables[{0, r}] = ChannelTable(entries);
    // Each 16-bit word is 0x01 then 0x00, the same value 1 that MapWithBad writes for a bad block.
    Bytes map(512 * 1024, 0x01);
    for (std::size_t i = 1; i < map.size(); i += 2) map[i] = 0;   // every block marked bad
    const EraseCountPage page = Build(EraseCountLayout::PerChannel, {1, 8, 2}, drive, map);
    // Two dies each list their 5000 blocks, after the header row.
    ASSERT_EQ(page.EraseMemo.size(), 1u + 2u * 5000u);
    std::string marked = "0000\t", unmarked = "5000\t";
    for (int b = 0; b < 8; ++b) {
        marked += "[ 1]\t";
        unmarked += " 1\t";
    }
    EXPECT_EQ(page.EraseMemo[1], marked);           // die 0: CE rows 0-7
    EXPECT_EQ(page.EraseMemo[5001], unmarked);      // die 1: CE rows 8-15
    // Block 4096 of die 0 lies past the map's 4096 blocks per CE row, so its first cell is not
    // bracketed.
    EXPECT_EQ(page.EraseMemo[4097].substr(0, 9), "4096\t 1\t ");   // block 4096
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Channel, bank and die counts are bytes of the drive's system record: beyond
// the controller's 8, 8 and 4 no table is read and one line says why.
TEST(EraseCountBounds, CountsBeyondTheControllerGiveALineAndNoRead) {
    // Each case is a geometry given as channels, banks and dies, plus whether it should be
    // refused.
    struct Case {
        utility::EraseCountGeometry g;
        bool fault;
    };
    // The values 255 and 84 are far past the limits, while 9, 9 and 5 are each one past a single
    // bound. {8, 8, 4} sits at every bound, and {0, 0, 0} is accepted and still issues a read.
    const Case cases[] = {
        {{255, 255, 4}, true}, {{84, 84, 4}, true}, {{9, 1, 1}, true}, {{1, 9, 1}, true},
        {{1, 1, 5}, true},     {{8, 8, 4}, false},  {{0, 0, 0}, false},
    };
    // Every case runs against all three layouts, so the bounds check precedes any layout's first
    // read.
    for (EraseCountLayout layout : {EraseCountLayout::Model810, EraseCountLayout::Model818, EraseCountLayout::PerChannel})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.g.channels) + "x" + std::to_string(c.g.banks) + "x" +
                         std::to_string(c.g.dies) + " layout " + std::to_string(static_cast<int>(layout)));
            FakeDrive drive;
            const EraseCountPage page = Build(layout, c.g, drive);
            // Accepted geometries only have to reach the drive here; their page content is covered
            // by the tests above.
            if (!c.fault) {
                EXPECT_FALSE(drive.reads.empty());
                continue;
            }
            EXPECT_TRUE(drive.reads.empty());
            EXPECT_EQ(page.EraseMemo,
                      std::vector<std::string>{"The drive reports " + std::to_string(c.g.channels) + " channels, " +
                                               std::to_string(c.g.banks) + " banks and " + std::to_string(c.g.dies) +
                                               " dies a CE; the controller has at most 8, 8 and 4. No table is read."});
            EXPECT_EQ(page.AeraseEdit, "");
            EXPECT_EQ(page.MeraseEdit, "");
        }
}

}  // namespace
}  // namespace qx::test
