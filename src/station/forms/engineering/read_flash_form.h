// "ReadFlash": raw flash pages of the selected port's drive through the
// diagnostic program, one tab per channel, and disk sectors by LBA through
// its firmware. No control opens it; it works on slot SelectedPort - 1.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/engineering/drive_access.h"
#include "station/engineering/flash_page_reads.h"
#include "station/ports/port_tables.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qx {
struct FlashConfig;
struct GlobalParameter;
}
namespace qx::ui {
class Prompter;
}

namespace qx::station {

struct ReadFlashContext {
    const FlashConfig& Config;
    const GlobalParameter& Settings;
    std::function<int()> SelectedPort;   // counted from 1; 0 none chosen
    std::string ProgramFolder;
    const PortTableHandle& Tables;
    DriveAccessGate MayReachDrive = {};  // asked before every read; none: always
};

class TReadFlashForm final : public QDialog {
    Q_OBJECT
public:
    TReadFlashForm(ReadFlashContext context, ui::Prompter& prompter, QWidget* parent = nullptr);

    void FormShow();
    void ReadDataButtonClick();
    void SaveToFilesButtonClick();
    void CloseButton1Click() { close(); }
    void ReadSectorButtonClick();
    void SaveSectorDataButtonClick();
    // The two read buttons, held while a round has the drives; a press
    // that comes anyway is refused by the gate.
    void HoldDriveButtons(bool held);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Saves a dump whole; an "Error" box names the file and why when it
    // cannot.
    bool SaveOrTell(const std::string& path, const std::vector<std::string>& lines);

    // The slot of the selected, connected port; -1 after a message.
    int SelectedSlot();
    std::string SaveFolder();

    ReadFlashContext context_;
    ui::Prompter& prompter_;
    std::string saveFolder_;
    FlashReadRequest last_;          // the position of the last page read
    std::uint64_t lba_ = 0;
    std::uint32_t sectorCount_ = 0;
    QTabWidget* pages_ = nullptr;
    QTabWidget* channels_ = nullptr;
    std::array<QPlainTextEdit*, kMaxViewerChannels> memos_{};
    QPlainTextEdit* sectorMemo_ = nullptr;
    QLineEdit* bank_ = nullptr;
    QLineEdit* block_ = nullptr;
    QLineEdit* page_ = nullptr;
    QLineEdit* count_ = nullptr;
    QLineEdit* lbaEdit_ = nullptr;
    QLineEdit* sectorsEdit_ = nullptr;
    QRadioButton* custom_ = nullptr;
    std::array<QPushButton*, 2> readButtons_{};
};

}  // namespace qx::station
