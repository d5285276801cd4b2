/*
 * Tests ProfileIniEditor, which edits ini text and writes it back. Its output is checked against a
 * worked example, a save-and-reload round trip, a slow line-list model driven by random texts, and
 * a heap budget; ParseProfileInteger, which ProfileIni::ReadInteger uses, is also tested. Edits
 * keep untouched lines in order, replace a key's line where it stands, put a new key after the
 * last non-blank line of its section, and append a missing section at the end. Text and Save end
 * every line, the last included, with CRLF, and ProfileIni must read back what Save wrote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/file_bytes.h"
#include "settings/heap_limit.h"
#include "settings/random_ini_text.h"
#include "support/temp_dir.h"
#include "ui/profile_ini.h"
#include "ui/profile_ini_editor.h"
#include "ui/profile_text.h"

namespace qx {
namespace {

TEST(ProfileIniEditor, ReplacesInPlaceAddsAtTheSectionEndKeepsTheRest) {
    ProfileIniEditor ini = ProfileIniEditor::FromText(
        "; layout\n"
        "[Style]\n"
        "PortPanel0=Left 0 Top 0 Width 1 Height 1\n"
        "[main]\n"
        "LEFT=5\n"
        "Other=keep\n"
        "\n"
        "[Extra]\n"
        "a=b\n");
    // Section matching ignores case, so "style" removes [Style] together with its PortPanel0 line.
    ini.EraseSection("style");
    // LEFT=5 is replaced in place as "Left=7": the key takes the spelling of the write, while the
    // header keeps its own "[main]".
    ini.WriteInteger("Main", "Left", 7);
    // Top is new, so it goes after Other=keep and before the blank line that closes [main].
    ini.WriteInteger("Main", "Top", -3);
    // [Style] was erased above, so this write appends the section again at the end of the text.
    ini.WriteString("Style", "PortPanel0", "Left 1 Top 2 Width 3 Height 4");
    EXPECT_EQ(ini.Text(),
              "; layout\r\n"
              "[main]\r\n"
              "Left=7\r\n"
              "Other=keep\r\n"
              "Top=-3\r\n"
              "\r\n"
              "[Extra]\r\n"
              "a=b\r\n"
              "[Style]\r\n"
              "PortPanel0=Left 1 Top 2 Width 3 Height 4\r\n");
}

TEST(ProfileIniEditor, SaveReplacesTheFileWholeAndReadsBack) {
    test::TempDir dir;
    const auto file = dir.path() / "QXSSD.log";
    // The file does not exist yet, so the editor starts empty.
    ProfileIniEditor ini = ProfileIniEditor::Load(file);
    ini.WriteInteger("TestRecord", "TotalTestCount", 12);
    ASSERT_TRUE(ini.Save(file));
    EXPECT_EQ(test::ReadBytes(file), "[TestRecord]\r\nTotalTestCount=12\r\n");
    EXPECT_EQ(ProfileIni::Load(file).ReadInteger("testrecord", "totaltestcount", 0), 12);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
    EXPECT_FALSE(ini.Save(dir.path() / "no" / "folder.ini"));
}

// The writer's rules stated the slow way: the file as a list of lines that
// every write scans from the top. The writer keeps the loaded text and its
// changes apart and must agree with this on any text and any writes.
class LineEditor {
public:
    // Splits on LF and drops one trailing CR from each line; a final LF adds no empty line, so
    // "a\r\nb\n" gives ["a", "b"].
    explicit LineEditor(std::string_view text) {
        while (!text.empty()) {
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.emplace_back(line);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
    }

    // A header line switches erasing on or off, so lines before the first header are always kept,
    // and every repeat of the section in any case is removed with its lines.
    void EraseSection(std::string_view section) {
        std::vector<std::string> kept;
        bool erasing = false;
        for (std::string& line : lines_) {
            std::string_view name;
            if (profile_text::SectionOf(profile_text::Trim(line), name))
                erasing = profile_text::EqualNoCase(name, section);
            if (!erasing) kept.push_back(std::move(line));
        }
        lines_ = std::move(kept);
    }

    // Only the first matching section is searched: the loop stops at the next header after it, and
    // any later repeat of the section is left alone.
    void WriteString(std::string_view section, std::string_view key, std::string_view value) {
        std::string entry = std::string(key) + "=" + std::string(value);
        bool inSection = false, found = false;
        std::size_t sectionEnd = lines_.size();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            std::string_view name;
            if (profile_text::SectionOf(profile_text::Trim(line), name)) {
                if (inSection) break;
                inSection = profile_text::EqualNoCase(name, section);
                // sectionEnd starts just after the header, so a section with only blank lines gets
                // its new key directly below the header.
                if (inSection) found = true, sectionEnd = i + 1;
                continue;
            }
            if (!inSection) continue;
            const auto equals = line.find('=');
            // A line counts as a key only if it has "="; the trimmed text before it must equal the
            // key, ignoring case, so ";k=6" does not match "k".
            if (equals != std::string_view::npos &&
                profile_text::EqualNoCase(profile_text::Trim(line.substr(0, equals)), key)) {
                lines_[i] = std::move(entry);
                return;
            }
            // Blank lines do not move sectionEnd, so a new key goes before any blank lines that
            // trail the section.
            if (!profile_text::Trim(line).empty()) sectionEnd = i + 1;
        }
        if (found) {
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd), std::move(entry));
            return;
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(entry));
    }

    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_) text += line + "\r\n";
        return text;
    }

private:
    // Each entry is one line of the file without its line ending.
    std::vector<std::string> lines_;
};

// Texts of the lines that test the rules (sections repeated in other cases,
// blanks, headers without "]", blank lines inside and after a section, CRs)
// under erases and writes that replace, add to a section, add a section, and
// write a key that reads as a header.
TEST(ProfileIniEditor, AgreesWithEditingTheLines) {
    const std::vector<std::string> sections = {"A", "a", "B", "C", " A", "A]x", ""};
    const std::vector<std::string> keys = {"k", "K", "kk", " k", "", "new", "[z", " [y"};
    const std::vector<std::string> lines = {
        "[A]", "[a]", " [ A ] ", "[A", "[B]x", "[]", "k=1", " K =2", "k", "=3", "kk=4", "", "  ", ";k=6",
        "x=7\r", "\r", "[C]\r",
    };
    // The fixed seed makes every round repeatable, so a failure reproduces.
    test::RandomIniText random(20261213);
    for (int round = 0; round < 400; ++round) {
        const std::string text = random.Text(lines);
        ProfileIniEditor ini = ProfileIniEditor::FromText(text);
        LineEditor slow(text);
        std::string done;
        for (int op = 0; op < 10; ++op) {
            const std::string section = random.Pick(sections), key = random.Pick(keys);
            if (random.OneIn(4)) {
                ini.EraseSection(section);
                slow.EraseSection(section);
                done += "erase [" + section + "]; ";
            } else {
                ini.WriteString(section, key, std::to_string(op));
                slow.WriteString(section, key, std::to_string(op));
                done += "write [" + section + "] '" + key + "'; ";
            }
            // The check runs after every operation, so the report shows the operations up to the
            // first divergence and the starting text.
            ASSERT_EQ(ini.Text(), slow.Text()) << done << "on\n" << text;
        }
    }
}

// A section named with 4 KiB over many key lines: writing keys into it and
// saving the file stays within four times the file.
TEST(ProfileIniEditor, LongSectionNameOverManyKeysStaysWithinFourTimesTheFile) {
    test::TempDir dir;
    const std::string name(4096, 'S');
    std::string text = "[TestRecord]\r\nTotalTestCount=5\r\n" + test::ManyKeysUnder(name, test::kManyKeys);
    test::WriteBytes(dir.file("QXSSD.log"), text);
    const std::size_t size = text.size();
    // Freeing the test's own copy here keeps it out of the heap budget measured below.
    text = std::string();

    // The load, the three writes and the save must all fit in four times the file size.
    const auto outcome = test::RunWithinHeap(4 * size, [&] {
        ProfileIniEditor ini = ProfileIniEditor::Load(dir.file("QXSSD.log"));
        ini.WriteString(name, test::LastKey(), "changed");
        ini.WriteString(name, "added", "1");
        ini.WriteInteger("TestRecord", "TotalTestCount", 6);
        return ini.Save(dir.file("QXSSD.log"));
    });
    EXPECT_EQ(outcome, test::HeapOutcome::Within);
    const ProfileIni saved = ProfileIni::Load(dir.file("QXSSD.log"));
    EXPECT_EQ(saved.ReadString(name, test::LastKey(), ""), "changed");
    // key7 must survive unchanged beside the replaced last key.
    EXPECT_EQ(saved.ReadString(name, "key7", ""), "value7");
    EXPECT_EQ(saved.ReadInteger(name, "added", 0), 1);
    EXPECT_EQ(saved.ReadInteger("TestRecord", "TotalTestCount", 0), 6);
}

TEST(ProfileIni, IntegerConversion) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // "0x", "X" and "$" all mark hex; "0xFFFFFFFF" wraps to -1 within 32 bits, while decimal
    // values above 2147483647, hex values above 32 bits, a leading blank and trailing junk all
    // give no value.
    const Case cases[] = {
        {"12", 12}, {"-7", -7}, {"+7", 7}, {"0x1F", 31}, {"X1f", 31}, {"$10", 16}, {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt},
        {"0x", std::nullopt}, {" 1", std::nullopt}, {"0x100000000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseProfileInteger(c.text), c.value) << c.text;
    const ProfileIni ini = ProfileIni::FromText("[Main]\nLeft=abc\nTop=$20\n");
    // An unparsable or missing value returns the caller's default.
    EXPECT_EQ(ini.ReadInteger("Main", "Left", 9), 9);
    EXPECT_EQ(ini.ReadInteger("Main", "Top", 9), 32);
    EXPECT_EQ(ini.ReadInteger("Main", "Width", 600), 600);
}

}  // namespace
}  // namespace qx
