// The rack description's sections: lines read as written, in order, and
// changed in place (a value set, lines dropped, lines added) with every other
// line left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/rack/ini_text.h"

namespace qx::sim {
namespace {

// "key=value|key=value" of a section, in order.
std::string Lines(const IniSection& section) {
    // The bar goes only between entries, because out is still empty before the first one; a
    // section with no entries gives "".
    std::string out;
    for (const auto& [key, value] : section) out += (out.empty() ? "" : "|") + std::string(key) + "=" + std::string(value);
    return out;
}

TEST(IniText, LinesReadInOrderWhateverTheirEnds) {
    // The first line comes before any section and is dropped. CR LF, a lone CR and LF each end a
    // line. Blanks around keys and values are trimmed (" k = 1 " reads as k=1, and "x=\t" as x
    // with an empty value). Lines starting with ; or #, blank lines and "not a line" are skipped.
    // A value keeps any later '=', and the last line is read without its line feed.
    const std::vector<IniSection> sections =
        ParseIni("stray=before any section\r\n[a]\r\n k = 1 \rk=2\n; k=3\n# k=4\n\n  x=\t\r\n[b]\r\n[c]\nnot a line\ny=a=b");
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "a");
    EXPECT_EQ(Lines(sections[0]), "k=1|k=2|x=");
    EXPECT_EQ(sections[0].Find("k"), "1");
    // An empty value is found, unlike an absent key; Find gives the first of a repeated key, and
    // All gives every one in order.
    EXPECT_EQ(sections[0].Find("x"), "");
    EXPECT_FALSE(sections[0].Find("y"));
    EXPECT_EQ(sections[0].All("k"), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(sections[1].empty());
    EXPECT_EQ(Lines(sections[2]), "y=a=b");
    // Written back, each line ends with LF and a blank line separates sections; comments, skipped
    // lines and CRs are gone.
    EXPECT_EQ(WriteIni(sections), "[a]\nk=1\nk=2\nx=\n\n[b]\n\n[c]\ny=a=b\n");
}

TEST(IniText, ChangesLeaveTheOtherLinesAsTheyWere) {
    const struct {
        const char* what;
        std::function<void(IniSection&)> change;
        const char* lines;
    } cases[] = {
        {"a value longer", [](IniSection& s) { s.SetValue(1, "a much longer value"); },
         "k=1|port=a much longer value|k=3|disk=d1"},
        {"a value shorter", [](IniSection& s) { s.SetValue(1, ""); }, "k=1|port=|k=3|disk=d1"},
        {"the last value", [](IniSection& s) { s.SetValue(3, "d22"); }, "k=1|port=0.1 drive01|k=3|disk=d22"},
        {"the first and the third dropped", [](IniSection& s) { s.EraseIf([](IniEntry e) { return e.key == "k"; }); },
         "port=0.1 drive01|disk=d1"},
        {"the last dropped", [](IniSection& s) { s.EraseIf([](IniEntry e) { return e.value == "d1"; }); },
         "k=1|port=0.1 drive01|k=3"},
        {"all dropped, then one added",
         [](IniSection& s) {
             // Once every entry is erased the section can still take new lines.
             s.EraseIf([](IniEntry) { return true; });
             s.Add("root", "4");
         },
         "root=4"},
        {"a line added after a value changed",
         [](IniSection& s) {
             s.SetValue(0, "one");
             s.Add("disk", "d2");
         },
         "k=one|port=0.1 drive01|k=3|disk=d1|disk=d2"},
        // The section's store is full as parsed: the copy made from its own
        // lines must not read them from where they were before it grew.
        {"a copy of its own line added", [](IniSection& s) { s.Add(s[1].key, s[1].value); },
         "k=1|port=0.1 drive01|k=3|disk=d1|port=0.1 drive01"},
        {"a value set from its own bytes", [](IniSection& s) { s.SetValue(0, s[1].value); },
         "k=0.1 drive01|port=0.1 drive01|k=3|disk=d1"},
    };
    // Each case starts from the same parsed text. Reparsing the written text must give as many
    // entries again, and the following section must be untouched however far the changed values
    // grow or shrink.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IniSection> sections = ParseIni("[usb]\nk=1\nport=0.1 drive01\nk=3\ndisk=d1\n[after]\nz=9\n");
        c.change(sections[0]);
        EXPECT_EQ(Lines(sections[0]), c.lines);
        EXPECT_EQ(ParseIni(WriteIni(sections))[0].size(), sections[0].size());
        EXPECT_EQ(Lines(sections[1]), "z=9");
    }
}

// A section built from an initializer list and then grown by Add must write the same text a parsed
// one would, with LF after its last line.
TEST(IniText, ASectionMadeByHandWritesAsParsed) {
    IniSection made{"rack", {{"version", "1"}, {"log", "ring 8"}}};
    made.Add("scale", "2");
    const std::vector<IniSection> parsed = ParseIni(WriteIni({made}));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].name, "rack");
    EXPECT_EQ(Lines(parsed[0]), Lines(made));
    EXPECT_EQ(WriteIni(parsed), "[rack]\nversion=1\nlog=ring 8\nscale=2\n");
}

}  // namespace
}  // namespace qx::sim
