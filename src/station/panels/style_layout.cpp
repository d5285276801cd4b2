/*
 * Reads and writes the layout file as an INI through ProfileIni and ProfileIniEditor. Each panel
 * value is split into word/number pairs and bounds-checked, and [Main] integers out of bounds fall
 * back to the MainGeometry defaults. LoadStyleLayout returns one optional rectangle per port.
 * ApplyStyleLayout lays these over the computed grid and rebuilds the scroll ranges.
 * SaveStyleLayout rewrites [Style] from the built panels and sets the [Main] keys.
 */
#include "station/panels/style_layout.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "ui/profile_ini.h"
#include "ui/profile_ini_editor.h"

namespace qx::station {
namespace {

constexpr std::size_t kMaxWord = 11;
constexpr std::size_t kMaxValue = 256;
constexpr std::string_view kBlanks = " \t";
constexpr char kStyle[] = "Style";
constexpr char kMain[] = "Main";

// Skips spaces and tabs, takes the run up to the next blank or the end, and moves text past it. It
// returns false when only blanks remain. For example, "  Left 10" gives the token "Left" and
// leaves " 10".
bool NextToken(std::string_view& text, std::string_view& token) {
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    const auto end = text.find_first_of(kBlanks);
    token = text.substr(0, end);
    text.remove_prefix(token.size());
    return true;
}

// from_chars does not take a leading '+', so one is dropped first. The whole token must convert,
// so "12px" is rejected, and so is a value beyond int.
bool Decimal(std::string_view token, int& value) {
    if (token.starts_with('+')) token.remove_prefix(1);
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    return ec == std::errc{} && end == token.data() + token.size();
}

std::string PanelKey(int port) { return "PortPanel" + std::to_string(port); }

bool PositionInBounds(int value) { return value >= -kMaxLayoutCoordinate && value <= kMaxLayoutCoordinate; }
bool SizeInBounds(int value) { return value >= 0 && value <= kMaxLayoutCoordinate; }

// An out-of-bounds value is treated like a missing key. For example, Width -5 reads as 600.
int BoundedInteger(const ProfileIni& ini, const char* key, int fallback, bool (*inBounds)(int)) {
    const int value = ini.ReadInteger(kMain, key, fallback);
    return inBounds(value) ? value : fallback;
}

}  // namespace

std::optional<PanelRect> ParseStylePanelValue(std::string_view value) {
    // The length cap is checked before any tokenizing.
    if (value.size() > kMaxValue) return std::nullopt;
    int numbers[4];
    // Each pass takes one word and then one number. Text after the fourth number is ignored. "Left
    // 10 Top 20 Width 300 Height 200" gives {10, 20, 300, 200}, while a value with only three
    // pairs gives nothing.
    for (int& n : numbers) {
        std::string_view word;
        std::string_view number;
        if (!NextToken(value, word) || word.size() > kMaxWord) return std::nullopt;
        if (!NextToken(value, number) || !Decimal(number, n)) return std::nullopt;
    }
    if (!PositionInBounds(numbers[0]) || !PositionInBounds(numbers[1]) || !SizeInBounds(numbers[2]) ||
        !SizeInBounds(numbers[3]))
        return std::nullopt;
    return PanelRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Writes the words and numbers in the order the parser reads them, so a saved value reads back as
// the same rectangle.
std::string FormatStylePanelValue(const PanelRect& p) {
    return "Left " + std::to_string(p.Left) + " Top " + std::to_string(p.Top) + " Width " + std::to_string(p.Width) +
           " Height " + std::to_string(p.Height);
}

std::optional<StyleLayout> LoadStyleLayout(const std::filesystem::path& file, int panelCount) {
    std::error_code ec;
    // The error_code form makes a path that cannot be checked count as missing instead of
    // throwing.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    const ProfileIni ini = ProfileIni::Load(file);
    StyleLayout layout;
    const int count = PanelLoopCount(panelCount);
    for (int i = 0; i < count; ++i) {
        // "NULL" marks a missing key; a key whose text is exactly NULL is treated the same way.
        const std::string value = ini.ReadString(kStyle, PanelKey(i), "NULL");
        std::optional<PanelRect> rect;
        if (value != "NULL") rect = ParseStylePanelValue(value);
        // An entry is pushed for every port, even when it is nullopt, so the index stays the port
        // index.
        layout.Panels.push_back(rect);
    }
    const MainGeometry defaults;
    layout.Main.Left = BoundedInteger(ini, "Left", defaults.Left, PositionInBounds);
    layout.Main.Top = BoundedInteger(ini, "Top", defaults.Top, PositionInBounds);
    layout.Main.Width = BoundedInteger(ini, "Width", defaults.Width, SizeInBounds);
    layout.Main.Height = BoundedInteger(ini, "Height", defaults.Height, SizeInBounds);
    return layout;
}

PanelPlacement ApplyStyleLayout(PanelPlacement grid, const StyleLayout& layout) {
    // The ranges are rebuilt from the final rectangles, whether moved or left on the grid.
    grid.Range = {};
    for (std::size_t i = 0; i < grid.Panels.size(); ++i) {
        // Saved entries beyond the grid's panels are ignored.
        if (i < layout.Panels.size() && layout.Panels[i]) grid.Panels[i] = *layout.Panels[i];
        grid.Range.Raise(grid.Panels[i]);
    }
    return grid;
}

bool SaveStyleLayout(const std::filesystem::path& file, const std::vector<PanelRect>& panels,
                     const MainGeometry& main, std::string* error) {
    ProfileIniEditor ini = ProfileIniEditor::Load(file);
    // Erasing first drops keys for panels no longer built. A file holding PortPanel0 to
    // PortPanel49, saved with 10 panels, keeps only PortPanel0 to PortPanel9.
    ini.EraseSection(kStyle);
    // Capped at 50 even when more rectangles are passed.
    const int count = PanelLoopCount(static_cast<int>(panels.size()));
    for (int i = 0; i < count; ++i) {
        ini.WriteString(kStyle, PanelKey(i), FormatStylePanelValue(panels[static_cast<std::size_t>(i)]));
    }
    ini.WriteInteger(kMain, "Left", main.Left);
    ini.WriteInteger(kMain, "Top", main.Top);
    ini.WriteInteger(kMain, "Width", main.Width);
    ini.WriteInteger(kMain, "Height", main.Height);
    // Nothing reaches the disk before Save, and its result is the function's result.
    return ini.Save(file, error);
}

}  // namespace qx::station
