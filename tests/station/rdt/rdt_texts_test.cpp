/*
 * Checks the pieces of the RDT report text against exact strings: the firmware version line cut
 * from a raw summary block, run times, die numbers and banks, the columns of an error line, and
 * the per-die lines with their fail patterns and tenths. Each test builds a record or byte block
 * by hand and calls one formatting function, so a change in spacing or column order shows up as a
 * failed comparison.
 */
#include <gtest/gtest.h>

#include <vector>

#include "station/rdt/rdt_log.h"
#include "station/rdt/rdt_texts.h"
#include "support/comma_locale.h"

namespace qx::station {
namespace {

// Builds a zeroed 1040-byte block with the letters A to J at offsets 144 to 153, lays the given
// bytes over it, and returns the summary text that comes before "Bad Blocks".
std::string VersionLineOf(std::vector<std::pair<std::size_t, std::uint8_t>> bytes) {
    std::vector<std::uint8_t> s(1040, 0);
    // A marker at offset 144 + k leaves k letters before it. For example, 0xAA at 150 keeps
    // "ABCDEF".
    for (std::size_t i = 0; i < 10; ++i) s[144 + i] = static_cast<std::uint8_t>('A' + i);
    for (auto [at, v] : bytes) s[at] = v;
    const std::string block = SummaryBlock(s);
    // Only the version line, if there is one, lies before "Bad Blocks". With no 0xAA marker the
    // expected prefix is empty, so no version line is written.
    return block.substr(0, block.find("Bad Blocks"));
}

TEST(RdtTextsTest, TheFirstEndMarkerChoosesTheVersionLength) {
    EXPECT_EQ(VersionLineOf({{150, 0xAA}}), "RDT FIRMWARE VERVION : ABCDEF\r\n");
    EXPECT_EQ(VersionLineOf({{151, 0xAA}}), "RDT FIRMWARE VERVION : ABCDEFG\r\n");
    EXPECT_EQ(VersionLineOf({{153, 0xAA}}), "RDT FIRMWARE VERVION : ABCDEFGHI\r\n");
    // Only the first marker counts: a second one at 152 still gives six letters, the same as 150
    // alone.
    EXPECT_EQ(VersionLineOf({{150, 0xAA}, {152, 0xAA}}), "RDT FIRMWARE VERVION : ABCDEF\r\n");
    EXPECT_EQ(VersionLineOf({}), "");
}

// Times count 400 ticks per second. 1,440,000 / 400 = 3600 s gives 01:00:00. 432,000,000 / 400 =
// 300 h, shown as 300 mod 256 = 44. 399 ticks is under one second.
TEST(RdtTextsTest, TimesKeepTheirHoursInEightBits) {
    EXPECT_EQ(RdtTimeText(1'440'000), "01:00:00\r\n");
    EXPECT_EQ(RdtTimeText(432'000'000), "44:00:00\r\n");
    EXPECT_EQ(RdtTimeText(399), "00:00:00\r\n");
    EXPECT_EQ(RdtTimeText(400 * 3599), "00:59:59\r\n");
}

TEST(RdtTextsTest, DieNumbersAndBanks) {
    struct Case {
        std::uint8_t key, ceCount;
        int die;
        std::uint8_t dieBank;
    };
    // The same key 0xF7 has no die with one CE but gives die 11 in bank 3 with four CEs, so the CE
    // count decides which keys are valid.
    const Case cases[] = {
        {0x9A, 2, 5, 0},         // channel 1, LUN 1, bank 2
        {0x80, 2, 0, 0},
        {0xB5, 2, 11, 1},        // channel 3, bank 5: 3 + 4 x 2
        {0xF7, 1, kNoDie, 0},    // 7 + 4 x 7
        {0xF7, 4, 11, 3},
    };
    for (const Case& c : cases) {
        // The key is widened to int so the trace prints a number rather than the character of a
        // uint8_t.
        SCOPED_TRACE(int{c.key});
        EXPECT_EQ(DieNumberOf(DieKey{c.key}, c.ceCount), c.die);
        EXPECT_EQ(DieBankOf(c.ceCount, DieKey{c.key}.Channel(), DieKey{c.key}.Bank()), c.dieBank);
    }
}

TEST(RdtTextsTest, ErrorLineColumnsByPlaneAndType) {
    RdtErrorRecord e;
    e.key.raw = 0x80;
    e.unit = 1;
    e.page = 0x20;
    e.ecc = 5;
    e.step = 2;
    e.plane = 1;
    EXPECT_NE(ErrorLine(e, 2).find(",     0,   0x0001:1,  0x0002,        ,          0,    20,  00:00:00,    A,"),
              std::string::npos);
    EXPECT_TRUE(ErrorLine(e, 2).ends_with("," + std::string(15, ' ') + "5\r\n"));
    // Error type 1 swaps the right-aligned ECC count at the end for a last column holding 0.
    e.errorType = 1;
    EXPECT_TRUE(ErrorLine(e, 2).ends_with(",           0,\r\n"));
    e.plane = 3;
    e.errorType = 0;
    EXPECT_NE(ErrorLine(e, 2).find("   0&1,   0x0001:3,  0x0002,  0x0003,"), std::string::npos);
    EXPECT_TRUE(ErrorLine(e, 2).ends_with(",           0,\r\n"));
    // With plane 4 the whole line is left out and the result is empty.
    e.plane = 4;
    EXPECT_EQ(ErrorLine(e, 2), "");
}

TEST(RdtTextsTest, FailPatternList) {
    RdtDieInfo d;
    // Bits 0 and 2 are set, so the list reads "0,2". With no bits set the label stands alone.
    d.failPatterns = 0x0005;
    EXPECT_NE(DieLines(d, 2).find("Fail pattern:0,2\r\n"), std::string::npos);
    d.failPatterns = 0;
    EXPECT_NE(DieLines(d, 2).find("Fail pattern:\r\n"), std::string::npos);
}

// The report's tenths keep their dot on a PC set up in German or Russian,
// where printf would write "1,5".
TEST(RdtTextsTest, TenthsKeepTheirDotUnderAnyLocale) {
    RdtDieInfo d;
    // The ratio and voltages are stored in tenths: 15 prints as 1.5%, 33 as 3.3, 8 as 0.8. Bad
    // blocks are padded to four digits (0012).
    d.badBlocks = 12;
    d.badRatio = 15;
    d.maxA = 33;
    d.minV = 8;
    const std::string line = "    Bad blocks:0012(1.5%)  Max A: 3.3  Min V: 0.8  Fail pattern:\r\n";
    ASSERT_TRUE(DieLines(d, 2).ends_with(line)) << DieLines(d, 2);
    // The baseline is taken in the C locale, before any comma locale is switched on. Every locale
    // must then match it byte for byte.
    const std::string inC = DieLines(d, 2);
    for (const char* name : test::kCommaLocales) {
        test::CommaLocale locale(name);
        if (!locale.active()) GTEST_SKIP() << name << " is not generated here";
        EXPECT_EQ(DieLines(d, 2), inC) << name;
    }
}

}  // namespace
}  // namespace qx::station
