/*
 * Wires the settings area's table-file buttons, run-mode radios and key-file button to handlers
 * that find their controls by object name. A table-file button asks for a file through
 * ChooseTableFile, shows the chosen name in that button's edit and stores the path into the
 * settings. Each run-mode radio click decides again whether "RebuildCloseChk" may be used. The
 * key-file button writes the text of "LeEncryption" through WriteKeyFile. WireFileControls must
 * run after the area's controls exist, and the area, prompter and folders it gets must outlive the
 * connections, because the lambdas hold references to them.
 */
#include "station/forms/engineering/file_handlers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "station/forms/form_text.h"
#include "station/forms/settings/settings_area.h"
#include "station/settings/settings_window_state.h"
#include "ui/file_name_text.h"

namespace qx::station {

namespace {

// findChild returns null when no child of that type and name exists, and the results are used
// without a check, so every name passed here must exist in the area.
template <class T>
T* Named(const SettingsArea& area, const char* name) {
    return area.findChild<T*>(QString::fromLatin1(name));
}

// The four table-file buttons; TableFileButtonOf gives each one's button and edit object names.
constexpr TableFileButton kButtons[] = {TableFileButton::GetDefTab, TableFileButton::PutDefTab,
                                        TableFileButton::GetLaterTab, TableFileButton::PutLaterTab};
// All five run-mode radios; a click on any of them re-runs RDPageClick.
constexpr const char* kRunModeRadios[] = {"GetDefTabChk", "PutDefTabChk", "ClaimNewChk", "GetLaterTabChk",
                                          "PutLaterTabChk"};

}  // namespace

void TableFileButtonClick(SettingsArea& area, ui::Prompter& prompter, TableFileFolders& folders,
                          TableFileButton button) {
    const auto chosen = ChooseTableFile(button, folders, area.Stores().Window.ProgramFolder, prompter);
    // A cancelled choice leaves both the edit and the stored path as they were.
    if (!chosen) return;
    QLineEdit* edit = Named<QLineEdit>(area, TableFileButtonOf(button).EditName);
    edit->setText(ui::FileNameText(*chosen));
    // The stored path is read back from the edit's text and encoded as a local file name by
    // QFile::encodeName.
    StoreTablePath(button, QFile::encodeName(edit->text()).toStdString(), area.Stores().Settings);
}

void RDPageClick(SettingsArea& area) {
    const auto* claim = Named<QRadioButton>(area, "ClaimNewChk");
    // The rebuild-and-close box is enabled only while "ClaimNewChk" is checked.
    Named<QCheckBox>(area, "RebuildCloseChk")->setEnabled(claim->isChecked());
}

void BnKeyFileClick(SettingsArea& area, ui::Prompter& prompter, const ByteGenerator& filler) {
    const std::string text = S(Named<QLineEdit>(area, "LeEncryption")->text());
    WriteKeyFile(area.Stores().Window.ProgramFolder, text, filler, prompter);
}

void WireFileControls(SettingsArea& area, ui::Prompter& prompter, TableFileFolders& folders) {
    for (TableFileButton button : kButtons) {
        auto* b = Named<QPushButton>(area, TableFileButtonOf(button).ButtonName);
        // The area is the connection context, so the connections end when the area is destroyed;
        // button is captured by value, so each lambda keeps its own button.
        QObject::connect(b, &QPushButton::clicked, &area,
                         [&area, &prompter, &folders, button] { TableFileButtonClick(area, prompter, folders, button); });
    }
    for (const char* name : kRunModeRadios)
        QObject::connect(Named<QRadioButton>(area, name), &QRadioButton::clicked, &area, [&area] { RDPageClick(area); });
    QObject::connect(Named<QPushButton>(area, "BnKeyFile"), &QPushButton::clicked, &area,
                     [&area, &prompter] { BnKeyFileClick(area, prompter, ProcessKeyFiller()); });
}

}  // namespace qx::station
