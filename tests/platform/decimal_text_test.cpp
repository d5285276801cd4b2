// Numbers with a fraction written and read with a decimal dot, as printf and
// strtod do in the C locale, whatever locale the program runs under.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/decimal_text.h"
#include "support/comma_locale.h"

namespace qx::platform {
namespace {

// Each case pairs a value, precision and width with the printf format that must yield the same
// text. Halfway values such as 0.05, 1.005 and 2.5 test rounding of the stored binary value, as
// printf rounds it.
struct FixedCase {
    double value;
    int precision, width;
    const char* format;   // what printf writes in the C locale
};
constexpr FixedCase kFixedCases[] = {
    {1.5, 1, 2, "%2.1f"},       {0.05, 1, 2, "%2.1f"},     {0.25, 1, 2, "%2.1f"},   {0.35, 1, 4, "%4.1f"},
    {119.2421875, 1, 4, "%4.1f"}, {0.0, 1, 4, "%4.1f"},    {25.5, 1, 0, "%.1f"},    {-2.25, 1, 6, "%6.1f"},
    {1.005, 2, 4, "%4.2f"},     {12345678.9, 2, 4, "%4.2f"}, {0.5, 0, 0, "%.0f"},   {1.5, 0, 0, "%.0f"},
    {2.5, 0, 0, "%.0f"},        {1e300, 1, 0, "%.1f"},
};

std::string CText(const FixedCase& c) {
    // 400 bytes hold 1e300 printed in full: 301 integer digits plus ".0" and the terminator.
    char text[400];
    std::snprintf(text, sizeof text, c.format, c.value);
    return text;
}

TEST(DecimalText, FixedIsWhatPrintfWritesInTheCLocale) {
    for (const FixedCase& c : kFixedCases) EXPECT_EQ(FixedText(c.value, c.precision, c.width), CText(c)) << c.format;
}

TEST(DecimalText, GeneralIsPrintfsG) {
    for (double v : {0.0, 1.0, 1000.0, 999999.0, 1000000.0, 1.5e7, 0.0001, 123.456789}) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        EXPECT_EQ(GeneralText(v), text);
    }
}

// Under each comma locale that is installed, the texts must be the same as in the C locale, and
// parsing must accept only the dot. A locale that is not installed skips the whole test.
TEST(DecimalText, ADotUnderALocaleWithADecimalComma) {
    std::vector<std::string> expected;
    for (const FixedCase& c : kFixedCases) expected.push_back(CText(c));
    for (const char* name : test::kCommaLocales) {
        test::CommaLocale locale(name);
        if (!locale.active()) GTEST_SKIP() << name << " is not generated here";
        for (std::size_t i = 0; i < std::size(kFixedCases); ++i) {
            const FixedCase& c = kFixedCases[i];
            EXPECT_EQ(FixedText(c.value, c.precision, c.width), expected[i]) << name << " " << c.format;
        }
        EXPECT_EQ(GeneralText(1.5e7), "1.5e+07") << name;
        double v = 0;
        EXPECT_TRUE(ParseDecimal("0.5", v)) << name;
        EXPECT_EQ(v, 0.5);
        EXPECT_FALSE(ParseDecimal("0,5", v)) << name;
    }
}

// Parsing succeeds only if every character is consumed, and on failure v keeps -7. Leading or
// trailing spaces fail, overflow gives HUGE_VAL, underflow gives 0, and hexadecimal text is read
// as strtod reads it.
TEST(DecimalText, ParsesTheWholeTextOrNothing) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0.5", true, 0.5},  {"4", true, 4},       {"+2.5", true, 2.5}, {"-1", true, -1},   {"1e3", true, 1000},
        {".25", true, 0.25}, {"0,5", false, 0},    {"", false, 0},      {"2x", false, 0},   {" 1", false, 0},
        {"1 ", false, 0},    {"+", false, 0},      {"++1", false, 0},   {"+-1", false, 0},  {"1e999", true, HUGE_VAL},
        {"0x10", true, 16},  {"1e-999", true, 0},
    };
    for (const Case& c : cases) {
        double v = -7;
        EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
}

}  // namespace
}  // namespace qx::platform
