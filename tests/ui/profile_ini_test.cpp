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

TEST(ProfileIni, PlatformRules) {
    const ProfileIni ini = ProfileIni::FromText(
        "top=ignored before any section\r\n"
        "[Vendor]\r\n"
        "  Name00 =  Norvale  \r\n"
        "Name00=Second\r\n"
        "just a line\r\n"
        "Empty=\n"
        "[ other ]\n"
        "Key=a = b\n"
        "[VENDOR]\n"
        "Name01=Later\n"
        "Name00=Third");
    EXPECT_EQ(ini.ReadString("vendor", "NAME00", "No"), "Norvale") << "case-insensitive, trimmed, first wins";
    EXPECT_EQ(ini.ReadString("Vendor", "Name01", "No"), "Later") << "a repeated section adds its keys";
    EXPECT_EQ(ini.ReadString("Vendor", "just a line", "No"), "No");
    EXPECT_EQ(ini.ReadString("Vendor", "Empty", "No"), "");
    EXPECT_TRUE(ini.HasKey("Vendor", "Empty"));
    EXPECT_EQ(ini.ReadString("Other", "key", "No"), "a = b");
    EXPECT_EQ(ini.ReadString("", "top", "No"), "No");
    EXPECT_FALSE(ini.HasKey("Missing", "Name00"));
}

TEST(ProfileIni, MissingFileHasNoKeys) {
    test::TempDir dir;
    EXPECT_EQ(ProfileIni::Load(dir.path() / "none.ini").ReadString("A", "b", "d"), "d");
    test::WriteBytes(dir.file("a.ini"), "[A]\nb=1\n");
    EXPECT_EQ(ProfileIni::Load(dir.file("a.ini")).ReadString("a", "B", "d"), "1");
}

// A folder where the file should be (Style.cs, QXSSD.log, a part list) reads
// as an empty file instead of throwing out of the program.
TEST(ProfileIni, FolderInPlaceOfTheFileHasNoKeys) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("Style.cs"));
    EXPECT_EQ(ProfileIni::Load(dir.file("Style.cs")).ReadString("A", "b", "d"), "d");
    EXPECT_TRUE(ProfileIniEditor::Load(dir.file("Style.cs")).Text().empty());
}

// The reader's rules stated the slow way: every read scans the text from the
// top. The reader answers from an index and must agree with this on any text.
std::optional<std::string> ScanForValue(std::string_view text, std::string_view section, std::string_view key) {
    using namespace profile_text;
    std::string current;
    bool inSection = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::string_view name;
        if (SectionOf(line, name)) {
            current = name;
            inSection = true;
            continue;
        }
        const auto equals = line.find('=');
        if (inSection && equals != std::string_view::npos && EqualNoCase(current, section) &&
            EqualNoCase(Trim(line.substr(0, equals)), key))
            return std::string(Trim(line.substr(equals + 1)));
    }
    return std::nullopt;
}

// Texts of the lines that test the rules: repeated sections in other cases,
// blanks around names, headers without "]" or with text after it, keys in
// other cases, "=" in values, lines that are no key, CRs, a last line
// without a line feed.
TEST(ProfileIni, IndexAgreesWithScanningTheText) {
    const std::vector<std::string> sections = {"A", "a", "B", "b", "", " A", "x", "A]"};
    const std::vector<std::string> keys = {"k", "K", "kk", "", " k", "x", "k=a", ";k"};
    const std::vector<std::string> lines = {
        "[A]", "[a]", " [ A ] ", "[A", "[B]x", "[]", "[ ]", "[b]\r", "k=1", " K =2", "k", "=3", "k=a=b",
        "kk=4", "\tk\t=\t5\t", "", ";k=6", "x=7\r", "K=8", "\v k=9", "x = ",
    };
    test::RandomIniText random(20261212);
    for (int round = 0; round < 400; ++round) {
        const std::string text = random.Text(lines);
        const ProfileIni ini = ProfileIni::FromText(text);
        for (int read = 0; read < 12; ++read) {
            const std::string section = random.Pick(sections), key = random.Pick(keys);
            const auto expected = ScanForValue(text, section, key);
            ASSERT_EQ(ini.HasKey(section, key), expected.has_value())
                << "[" << section << "] '" << key << "' in\n" << text;
            EXPECT_EQ(ini.ReadString(section, key, "none"), expected.value_or("none"));
        }
    }
}

// A section named with 4 KiB over many key lines: reading it stays within
// four times the file (a copy of the name per key line alone would be 700 MB
// or more).
TEST(ProfileIni, LongSectionNameOverManyKeysStaysWithinFourTimesTheFile) {
    test::TempDir dir;
    const std::string name(4096, 'S');
    std::string text = "[Main]\r\nLeft=5\r\n" + test::ManyKeysUnder(name, test::kManyKeys) + "[Main]\r\nTop=6\r\n";
    test::WriteBytes(dir.file("Style.cs"), text);
    const std::size_t size = text.size();
    text = std::string();

    const auto outcome = test::RunWithinHeap(4 * size, [&] {
        const ProfileIni ini = ProfileIni::Load(dir.file("Style.cs"));
        // Names in another case find the same keys.
        const std::string upperKey = "KEY" + test::LastKey().substr(3);
        return ini.ReadString(name, upperKey, "") == test::LastValue() && ini.ReadInteger("main", "left", 0) == 5 &&
               ini.ReadInteger("Main", "Top", 0) == 6;
    });
    EXPECT_EQ(outcome, test::HeapOutcome::Within);
}

}  // namespace
}  // namespace qx
