/*
 * Runs one flash auto-detection for the settings area. It checks the drive gate and the device
 * count, resets the bank map, detects on the first connected port, then looks up matching parts in
 * the flash part list. On success it selects the matches on the page, applies the report to the
 * settings and the page controls, and saves the ini file. It then shows the candidates in the
 * result dialog, or messages with the flash ID when nothing matched; an NTFS outcome stops with
 * its own message instead.
 */
#include "station/forms/engineering/flash_detect_handler.h"

#include <QComboBox>
#include <QPushButton>

#include <cstdio>

#include "qxlib/discovery/port_record.h"
#include "qxlib/programs/bin_file_header.h"
#include "qxlib/settings/flash_config.h"
#include "qxlib/settings/global_parameter.h"
#include "station/forms/engineering/flash_info_form.h"
#include "station/forms/settings/settings_area.h"
#include "station/settings/settings_window_state.h"
#include "ui/prompter.h"

namespace qx::station {

namespace {

// Selects the item whose text is value in decimal; when no item matches, item 0 is selected. For
// example, value 3 with items "1" and "2" selects "1".
void SelectValue(const SettingsArea& area, const char* box, int value) {
    auto* combo = area.findChild<QComboBox*>(box);
    const int item = combo->findText(QString::number(value));
    combo->setCurrentIndex(item < 0 ? 0 : item);
}

// The search selects each matching part on the page, so the last match is
// the one shown.
void SelectCandidates(SettingsArea& area, const FlashCandidates& found) {
    // Each pass sets the vendor and the code index and then refreshes the list. With candidates
    // (vendor 2, code 5) and (vendor 4, code 1), the page ends on vendor 4 with
    // ChosenFlashCodeIndex 1.
    auto* vendors = area.findChild<QComboBox*>("FlashVendorCmbx");
    for (int i = 0; i < found.Count; ++i) {
        vendors->setCurrentIndex(found.Vendor[static_cast<std::size_t>(i)]);
        area.Stores().Window.ChosenFlashCodeIndex = found.Code[static_cast<std::size_t>(i)];
        area.UpdateFlashList(false);
    }
}

void ApplyReport(SettingsArea& area, const FlashDetectResult& result) {
    // ApplyFlashReport writes the report into the live settings store first; the combo boxes below
    // are then set from its Channel, Bank and DrvCurrent.
    GlobalParameter& s = area.Stores().Settings;
    ApplyFlashReport(result, CheckGdpVersionSupport(), s);
    SelectValue(area, "FlashChanCmBx", s.Channel);
    SelectValue(area, "FlashBankCmBx", s.Bank);
    // Unlike channel and bank, the drive current is an item index, not a number looked up by text.
    area.findChild<QComboBox*>("DrvCurrentCmBx")->setCurrentIndex(s.DrvCurrent);
    area.FlashInfoChange();
    // A failed save only tells the user; the settings applied above stay in place.
    if (std::string why; !SaveFlashSettingToIni(area.Stores().Window.ProgramFolder, kSettingsFileName, s, &why))
        area.TellIniNotSaved(kSettingsFileName, why);
}

}  // namespace

void FlashAutoDetectBtnClick(SettingsArea& area, ui::Prompter& prompter, TFlashInfoFrom& dialog,
                             const FlashDetectHooks& hooks) {
    // Both early returns come before the button is disabled or the bank map is touched, so nothing
    // changes.
    if (!MayReachDrive(hooks.MayReachDrive, prompter)) return;
    if (hooks.LastDeviceCount == 0) {
        prompter.Message("No connected device for detecting!!");
        return;
    }
    auto* button = area.findChild<QPushButton*>("FlashAutoDetectBtn");
    // The button stays disabled for the whole run and is enabled again on each way out below, the
    // NTFS one included.
    button->setEnabled(false);
    FlashConfig& config = area.Stores().Config;
    // Sets each bank map entry to its own index, e.g. entry 3 becomes 3, before detecting.
    for (std::size_t b = 0; b < config.FlashGeometry.BankMap.size(); ++b)
        config.FlashGeometry.BankMap[b] = static_cast<std::uint8_t>(b);
    // Each detection starts from nothing: no earlier candidates or report.
    FlashCandidates found;
    dialog.SetCandidates(found);
    // found is filled only for a Detected outcome, so after any other outcome it still holds no
    // candidates.
    const FlashDetection d = DetectFlashOnFirstPort(hooks.Tables.Count(), config, area.Stores().Settings, hooks.Tables);
    const bool applied = d.Outcome == DetectOutcome::Detected;
    if (applied) {
        found = FindFlashCandidates(area.Stores().Parts, d.Result.FlashId());
        area.Guarded([&] {
            SelectCandidates(area, found);
            ApplyReport(area, d.Result);
        });
        if (hooks.ProcessEvents) hooks.ProcessEvents();
    } else {
        // The detection's boot values must not stay in the configuration.
        area.ChangeGlobalParameter();
    }
    // d.Port counts from 0, so port 2 is shown as "#3". This path returns without the result
    // dialog and before the not-found messages.
    if (d.Outcome == DetectOutcome::Ntfs) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Please remove the #%d SSD's disk partition (NTFS) before initialize the SSD.", d.Port + 1);
        prompter.Message(text);
        if (hooks.MakeWindowUsable) hooks.MakeWindowUsable();
        area.ApplySettingsLock();
        button->setEnabled(true);
        return;
    }
    // Count is nonzero only when detection succeeded and the part list held a match; a failed
    // detection also ends in the two messages below.
    if (found.Count > 0) {
        dialog.SetCandidates(found);
        dialog.exec();
        // Runs after the modal dialog has closed.
        area.BinFileChkClick();
    } else {
        prompter.Message("Not found, check your flash list!!");
        prompter.Message(FlashIdMessage(d.Result));
    }
    button->setEnabled(true);
}

}  // namespace qx::station
