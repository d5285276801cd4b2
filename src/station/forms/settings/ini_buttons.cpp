// The settings-file row: loading and saving the settings file, "Load INI"
// and "Save INI" with their dialogs or the custom path.
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "qxlib/base/settings_fixed_text.h"
#include "qxlib/settings/global_parameter.h"
#include "station/forms/form_text.h"
#include "station/forms/settings/caps_lock.h"
#include "station/forms/settings/settings_area.h"
#include "station/results/write_failures.h"
#include "station/settings/settings_window_state.h"
#include "ui/file_name_text.h"
#include "ui/prompter.h"

namespace qx::station {
namespace {

// Equal when the lengths match and each pair of bytes matches after tolower. The cast to unsigned
// char keeps bytes above 0x7F inside tolower's domain. For example "Flash.INI" and "flash.ini" are
// equal, but "a.ini" and "a.ini " are not.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The error_code overload reports a missing or unreadable path as false instead of throwing; a
// folder is not a regular file, so it is false too.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The folder of the chosen file, with a trailing slash, where the next dialog opens:
// "/data/set/a.ini" gives "/data/set/".
std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string() + "/"; }

}  // namespace

// The edit shows the file name before the load, and the CRC label shows whatever crc holds after
// it, so both change even when the load fails. Only a load that succeeded refreshes the volume
// label and the controls, in that order, and then finishes with caps lock switched off.
int SettingsArea::LoadIniFile(const std::string& path) {
    Find<QLineEdit>("INIFileEdit")->setText(ui::FileNameText(std::filesystem::path(path).filename().string()));
    std::string crc;
    const bool loaded = LoadSettingsFile(path, stores_, prompter_, crc);
    Find<QLabel>("CRC32Label")->setText(Q(crc));
    if (!loaded) return 0;
    Find<QLineEdit>("VolumeLabeledEdit")->setText(Q(std::string(FixedTextView(stores_.Settings.DiskLabel))));
    GlobalParameterToForm();
    FinishSettingsLoad(stores_, SwitchCapsLockOff);
    return 1;
}

bool SettingsArea::SaveIniFile(const std::string& path) {
    if (SaveSettingsFile(path, stores_, prompter_)) return true;
    // Noted only when ReportFailuresTo has given a WriteFailures.
    if (failures_) failures_->settings = true;
    return false;
}

void SettingsArea::TellIniNotSaved(const std::string& path, const std::string& reason) {
    TellSettingsNotSaved(stores_, path, prompter_, reason);
    if (failures_) failures_->settings = true;
}

void SettingsArea::AfterLoadFromButton() {
    FlashInfoChange();
    ApplySettingsLock();
    emit settingsLockRequested();
    FunCheckListBoxClickCheck();
}

void SettingsArea::INILoadBtnClick() {
    SettingsWindowState& w = stores_.Window;
    GlobalParameter& s = stores_.Settings;
    if (s.SupportCustIniFilePath) {
        // The custom path becomes IniPath before the existence check, so it stays the current path
        // even when the file is missing.
        w.IniPath = std::string(FixedTextView(s.CustIniFilePath));
        if (!FileExists(w.IniPath)) {
            prompter_.Box({"Confirm", "File " + w.IniPath + " does not exist.", ui::BoxIcon::Question, ui::BoxButtons::Ok});
            return;
        }
        // A failed load has shown its box and changed nothing.
        if (!LoadIniFile(w.IniPath)) return;
        // "Save INI" follows the settings lock the load just applied: a
        // locked station keeps it disabled until the password opens it.
        AfterLoadFromButton();
        // The load replaced the record, and the file may hold other values for these two fields.
        // Setting both again keeps the custom path in force for the next click.
        s.SupportCustIniFilePath = 1;
        CopyFixedText(s.CustIniFilePath, w.IniPath);
        return;
    }
    // The first dialog opens in the program folder; later ones open where the last chosen file
    // was.
    if (openFolder_.empty()) openFolder_ = w.ProgramFolder;
    const auto chosen = prompter_.File({ui::FileDialogKind::Open, "", openFolder_, "", "INI file(*.ini)|*.ini", ".ini"});
    if (!chosen) return;
    openFolder_ = FolderOf(*chosen);
    // The flash settings file in the program folder is refused. The comparison ignores case, so a
    // differently cased spelling of the same name is refused too.
    if (SameIgnoringCase(*chosen, w.ProgramFolder + std::string(FixedTextView(s.ExtFlashFile)))) {
        prompter_.Message("The file is a setting file for flash, please choose a correct setting file for MP tool");
        return;
    }
    // The values are imported; the current settings file stays the one saved at exit.
    if (!LoadIniFile(*chosen)) return;
    AfterLoadFromButton();
}

void SettingsArea::INISaveBtnClick() {
    SettingsWindowState& w = stores_.Window;
    // The controls go to the record first. A numeric edit that does not convert throws out of
    // here, and then nothing is saved.
    FormToGlobalParameter();
    if (stores_.Settings.SupportCustIniFilePath) {
        w.IniPath = std::string(FixedTextView(stores_.Settings.CustIniFilePath));
        SaveIniFile(w.IniPath);
        return;
    }
    if (saveFolder_.empty()) saveFolder_ = w.ProgramFolder;
    const auto chosen =
        prompter_.File({ui::FileDialogKind::Save, "", saveFolder_, "", "EEPROM INI file(*.ini)|*.ini", ".ini"});
    if (!chosen) return;
    saveFolder_ = FolderOf(*chosen);
    w.IniPath = *chosen;
    SaveIniFile(w.IniPath);
    // The chosen file only took a copy: the current settings file goes back to the one in the
    // program folder.
    w.IniPath = w.ProgramFolder + kSettingsFileName;
}

}  // namespace qx::station
