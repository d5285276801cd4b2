/*
 * Keeps the yield counters and the last row number in [TestRecord] of one INI file in the log
 * folder. Loads read straight into GlobalParameter. Every save goes through WriteKeys, which loads
 * the file, sets only the keys given and saves it, so keys written by other calls survive.
 * ResetYield zeroes the counters in memory before writing, so they are 0 even when the write
 * fails.
 */
#include "station/panels/yield_file.h"

#include <cstdio>
#include <initializer_list>

#include "qxlib/settings/global_parameter.h"
#include "ui/profile_ini.h"
#include "ui/profile_ini_editor.h"

namespace qx::station {
namespace {

constexpr char kSection[] = "TestRecord";
constexpr char kLastRowKey[] = "LastRowNumber";

// long long holds both the unsigned row number and the 32-bit counters.
struct Key {
    const char* name;
    long long value;
};

// The keys given are written; the rest of the file stays.
bool WriteKeys(const std::string& logDir, std::initializer_list<Key> keys, std::string* error) {
    // Loading before writing keeps the keys not listed; SaveLastRowNumber, for example, leaves
    // both counters as they were.
    ProfileIniEditor ini = ProfileIniEditor::Load(YieldFilePath(logDir));
    for (const Key& k : keys) ini.WriteInteger(kSection, k.name, k.value);
    return ini.Save(YieldFilePath(logDir), error);
}

}  // namespace

// Plain concatenation: "logs/" gives "logs/QXSSD.log", but "logs" gives "logsQXSSD.log".
std::string YieldFilePath(const std::string& logDir) { return logDir + kYieldFileName; }

void LoadYield(const std::string& logDir, GlobalParameter& settings) {
    const ProfileIni ini = ProfileIni::Load(YieldFilePath(logDir));
    settings.TotalTestCount = static_cast<std::uint32_t>(ini.ReadInteger(kSection, "TotalTestCount", 0));
    settings.NumberOfPass = static_cast<std::uint32_t>(ini.ReadInteger(kSection, "NumberOfPass", 0));
}

bool SaveYield(const std::string& logDir, const GlobalParameter& settings, std::string* error) {
    return WriteKeys(logDir,
                     {{"TotalTestCount", static_cast<std::int32_t>(settings.TotalTestCount)},
                      {"NumberOfPass", static_cast<std::int32_t>(settings.NumberOfPass)}},
                     error);
}

bool ResetYield(const std::string& logDir, GlobalParameter& settings, std::string* error) {
    settings.TotalTestCount = 0;
    settings.NumberOfPass = 0;
    return WriteKeys(logDir, {{"TotalTestCount", 0}, {"NumberOfPass", 0}, {kLastRowKey, 0}}, error);
}

std::uint32_t LoadLastRowNumber(const std::string& logDir) {
    const int row = ProfileIni::Load(YieldFilePath(logDir)).ReadInteger(kSection, kLastRowKey, 0);
    // A zero or negative stored value reads as 0.
    return row > 0 ? static_cast<std::uint32_t>(row) : 0;
}

bool SaveLastRowNumber(const std::string& logDir, std::uint32_t row, std::string* error) {
    return WriteKeys(logDir, {{kLastRowKey, row}}, error);
}

std::string YieldText(const GlobalParameter& settings) {
    char text[48];
    // 45 passed out of 50 finished gives "45 / 50".
    std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(settings.NumberOfPass),
                  static_cast<int>(settings.TotalTestCount));
    return text;
}

}  // namespace qx::station
