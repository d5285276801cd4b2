// The fonts a form test runs under: one of the sets a Debian machine
// commonly resolves, named by QX_TEST_FONT_SET ("dejavu" when none is asked).
// Each set is a fontconfig file of the tests' own that names only the set's
// folders and which of its fonts stand for the generic families, so the
// machine's other fonts and its own font settings play no part: a test
// gives the same result on every machine that carries the set, and fails on
// one that does not.
//
// Header only, like layout_check.h: each form test program calls
// UseTestFontSet() before its QApplication exists.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qx::test {

struct FontSet {
    const char* name;
    std::vector<std::string> folders;
    const char* sans;   // the window text
    const char* mono;   // the desktop's fixed font and "Courier New"
};

// DejaVu alone (the developers' machines), Noto Sans Mono as the fixed font
// beside DejaVu Sans (the Noto fonts or LibreOffice installed), Liberation
// (metric-compatible with the Windows fonts the forms name) and URW's fonts
// (Ghostscript's).
inline const std::vector<FontSet>& FontSets() {
    static const std::vector<FontSet> sets = {
        {"dejavu", {"/usr/share/fonts/truetype/dejavu"}, "DejaVu Sans", "DejaVu Sans Mono"},
        {"noto", {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/noto"}, "DejaVu Sans",
         "Noto Sans Mono"},
        {"liberation", {"/usr/share/fonts/truetype/liberation2"}, "Liberation Sans", "Liberation Mono"},
        {"urw", {"/usr/share/fonts/opentype/urw-base35"}, "Nimbus Sans", "Nimbus Mono PS"},
    };
    return sets;
}

inline std::string TestFontSetName() {
    const QByteArray asked = qgetenv("QX_TEST_FONT_SET");
    return asked.isEmpty() ? std::string("dejavu") : asked.toStdString();
}

// The set QX_TEST_FONT_SET names, or nullptr for a name no set has.
inline const FontSet* TestFontSet() {
    const std::string name = TestFontSetName();
    for (const FontSet& s : FontSets())
        if (name == s.name) return &s;
    return nullptr;
}

namespace font_detail {

inline std::string Alias(const std::string& generic, const char* family) {
    return "  <alias binding=\"same\"><family>" + generic + "</family><prefer><family>" + family +
           "</family></prefer></alias>\n";
}

// The set's fontconfig file: its folders, a cache in the build folder, a
// family that names no generic one gets sans-serif after it (as the
// distribution's own rules do), the generic names resolve to the set's
// fonts, "Courier New" to its fixed font as the distribution's rules have
// it (a form that names it without a style hint draws in a fixed font on
// every Debian machine), and glyphs are hinted lightly, the distribution's
// default.
inline std::string ConfigText(const FontSet* set, const std::string& cache) {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig>\n";
    if (set)
        for (const std::string& folder : set->folders) text += "  <dir>" + folder + "</dir>\n";
    text += "  <cachedir>" + cache + "</cachedir>\n"
            "  <match target=\"pattern\">\n"
            "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>sans-serif</string></test>\n"
            "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>serif</string></test>\n"
            "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>monospace</string></test>\n"
            "    <edit name=\"family\" mode=\"append_last\"><string>sans-serif</string></edit>\n"
            "  </match>\n";
    if (set) {
        for (const char* generic : {"sans-serif", "sans", "Sans Serif", "serif"}) text += Alias(generic, set->sans);
        for (const char* generic : {"monospace", "mono", "Courier New"}) text += Alias(generic, set->mono);
    }
    text += "  <match target=\"font\">\n"
            "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
            "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
            "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
            "  </match>\n</fontconfig>\n";
    return text;
}

}  // namespace font_detail

// Call before the QApplication exists (fontconfig reads its file once):
// writes the asked set's file under the build folder and points fontconfig
// at it. A name no set has gets a file without fonts, which the check below
// reports.
inline void UseTestFontSet() {
    const std::filesystem::path dir = std::filesystem::path(QX_BIN_DIR).parent_path() / "font_sets";
    std::filesystem::create_directories(dir / "cache");
    const std::filesystem::path file = dir / (TestFontSetName() + ".conf");
    // Test programs run in parallel: each writes its own copy and renames it
    // into place, so no reader sees half a file.
    const std::filesystem::path own = file.string() + "." + std::to_string(QCoreApplication::applicationPid());
    std::ofstream(own) << font_detail::ConfigText(TestFontSet(), (dir / "cache").string());
    std::filesystem::rename(own, file);
    qputenv("FONTCONFIG_FILE", QByteArray::fromStdString(file.string()));
}

// What differs from the asked set, one line each: a set that does not
// exist, a folder the machine lacks, a font that resolves to another
// family. Empty when the forms are drawn in the set's fonts.
inline std::vector<std::string> FontSetFaults() {
    const FontSet* set = TestFontSet();
    if (!set) return {"no font set is named \"" + TestFontSetName() + "\""};
    std::vector<std::string> faults;
    for (const std::string& folder : set->folders)
        if (!std::filesystem::is_directory(folder))
            faults.push_back(folder + " is missing: the set's package is not installed (scripts/deps.sh)");
    QFont courier("Courier New");
    courier.setStyleHint(QFont::TypeWriter);
    const std::pair<const char*, QFont> uses[] = {{set->sans, QApplication::font()},
                                                  {set->sans, QFont("Tahoma")},
                                                  {set->mono, QFontDatabase::systemFont(QFontDatabase::FixedFont)},
                                                  {set->mono, courier},
                                                  {set->mono, QFont("Courier New")}};
    for (const auto& [wanted, font] : uses) {
        // Qt names the foundry too ("Nimbus Sans [UKWN]") where one family
        // comes from more than one.
        const QString got = QFontInfo(font).family().section(QLatin1String(" ["), 0, 0);
        if (got != QLatin1String(wanted))
            faults.push_back("\"" + font.family().toStdString() + "\"" +
                             (font.styleHint() == QFont::TypeWriter ? " asked as a fixed font" : "") +
                             " resolves to " + got.toStdString() + ", not " + wanted);
    }
    return faults;
}

}  // namespace qx::test
