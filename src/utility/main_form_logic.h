// The utility's main window without its widgets: the drive list, the refresh
// that reads the selected drive, the command-line words, the special mode
// and the buttons the refresh owns. The window thread runs the handlers and
// never sends a request to a drive: the scan, the refresh and every page
// operation on a drive run on the drive worker (one at a time), with records
// of their own, and post what they show back to the window. What one
// refresh changes lives here, never in process-wide state (the library's
// slot table and switches aside, which the utility drives one drive at a
// time).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxlib/programs/info_page.h"
#include "qxlib/programs/system_info.h"
#include "qxlib/settings/flash_config.h"
#include "utility/command_line.h"
#include "utility/command_outcome.h"
#include "utility/device_entry.h"
#include "utility/device_scan.h"
#include "utility/drive_job.h"
#include "utility/page_set.h"
#include "utility/pages/smart_page.h"
#include "utility/utility_settings.h"
#include "utility/window_steps.h"

namespace qx {
struct GlobalParameter;
}

namespace qx::ui {
class Prompter;
}

namespace qx::utility {

class DriveWorker;
class UtilityView;
struct SaveDialogState;

inline constexpr char kCaption[] = "Quorlix 843/844/840/847/849/849K/818/819 Utility A.1.51";
inline constexpr char kGdpFileName[] = "GDP.bin";
inline constexpr char kLoaderMessage[] = "FAIL!!!. The SSD doesn't run on system mode now.";
inline constexpr char kMissingFileMessage[] = "<WARNING> Can't find file : ";
inline constexpr char kNoCodeBlockMessage[] = "Can't find code block.";
inline constexpr char kNoBufferMessage[] = "Not enough memory to read the drive.";
inline constexpr char kScanFinishedMessage[] = "Device scan is finished";
inline constexpr char kSpecialModeMessage[] = "Enter Special mode";
inline constexpr char kRwTestPassMessage[] = "R/W Test successfully";
inline constexpr char kRwTestFailMessage[] = "R/W Test Fail";
// After a read that left fields without the drive's values: what they were.
inline constexpr char kNotReadMessage[] = "Not read from the drive: ";
inline constexpr char kDpdFtlFileName[] = "DPDFTL";

struct UtilityEnvironment {
    std::filesystem::path ProgramFolder;        // GDP.bin, the dump, the save dialog
    UtilitySettings Settings;                    // read from the folder's Sondrel.ini before the window
    CommandLine Words;
    ScanOptions Scan;
    std::function<int()> Rescan;                 // the backend's device rescan; 0 or an error code
};

class MainFormLogic {
public:
    // worker: where drive operations run; none runs each at once on the
    // calling thread.
    MainFormLogic(UtilityEnvironment env, UtilityView& view, ui::Prompter& prompter, PageSet& pages,
                  DriveWorker* worker = nullptr);
    ~MainFormLogic();

    // Window handlers. Each that reaches a drive returns at once with the
    // operation started; the window shows its outcome when it has ended.
    void FormShow();
    void ScanBnClick();
    // row: position in the list; its entry becomes the current device.
    void ListView1SelectItem(int row, bool selected);
    void UpdateInfo(std::uint8_t value);
    void RwTestBnClick();
    void DpdFTLSaveBnClick();
    void SpecialTipShapeMouseDown(bool ctrlDown);
    // Devices may have come or gone. readEvents takes what the system
    // reports (the simulated rack applies each change as it is read) and
    // says how many changes there were; with any, the list is scanned again
    // (once the operation under way has ended), and a read under way writes
    // no dump and runs no test, since the drive at its path may be another.
    void DevicesChanged(const std::function<std::size_t()>& readEvents);

    // A drive operation runs, or its posted boxes wait for an answer.
    bool Busy() const { return busy_; }
    // The window is closing: the operation under way gives up its requests
    // and its boxes are no longer shown.
    void Stop();
    // The operation's thread has not returned (a request the kernel holds).
    bool DriveThreadRunning() const;

    const DeviceListModel& List() const { return list_; }
    const DeviceTable& Entries() const { return entries_; }
    std::uint8_t CurrentDevice() const { return current_; }
    bool SpecialMode() const { return specialMode_; }
    std::uint8_t QueryDramLayout() const { return queryDramLayout_; }
    const UtilitySettings& Settings() const { return env_.Settings; }
    const CommandOutcome& Outcome() const { return outcome_; }
    // What the SMART page shows, kept here rather than read back from the
    // window: a read keeps the rows it does not fill, a refresh empties them.
    SmartPage& Smart() { return smart_; }
    const UtilityEnvironment& Environment() const { return env_; }
    // The program folder as text, ending with '/'.
    std::string FolderText() const;
    // The window's own context, for what runs on the window thread and
    // sends nothing to a drive (the page saves, the log decoder).
    PageContext WindowContext();
    // A page operation on the current drive: work runs on the drive worker
    // with a context of its own (the last refresh's records, a copy of the
    // window's texts, boxes posted); then `after` runs on the window thread.
    void RunOnDrive(std::function<void(PageContext&)> work, std::function<void()> after = {});

private:
    using JobWork = std::function<void(DriveJob&, PageContext&)>;
    // A scan reaches every drive; a refresh reads the current drive from
    // empty records; a page operation works on the last refresh's.
    enum class JobKind { Scan, Refresh, OnDrive };
    void StartJob(JobKind kind, JobWork work, std::function<void(DriveJob&)> after);
    void EndJob(DriveJob& job, const std::function<void(DriveJob&)>& after);
    void PostChange(PostedView::Change change);
    void PostBox(const ui::BoxRequest& request);
    void Scan(bool rescanFirst);
    void ReadDrive(DriveJob& job, PageContext& ctx);
    void ReadSystemPages(DriveJob& job, PageContext& ctx);
    void LoaderRoute(PageContext& ctx);
    void PaserCmdLine(DriveJob& job, const PageContext& ctx);
    void RwTest(DriveJob& job, const PageContext& ctx);
    // The dumps the operation could not write, in one "Error" box.
    void TellUnwrittenDumps(DriveJob& job);
    PageContext Context(DriveJob& job);

    UtilityEnvironment env_;
    UtilityView& view_;
    ui::Prompter& prompter_;
    PageSet& pages_;
    std::unique_ptr<DriveWorker> ownWorker_;
    DriveWorker& worker_;
    WindowSteps steps_;
    DeviceTable entries_{};
    DeviceListModel list_;
    std::uint8_t current_ = 0;
    std::vector<std::uint8_t> workBuffer_;
    std::unique_ptr<FlashConfig> config_;
    std::unique_ptr<BinFileList> binFiles_;
    std::unique_ptr<SystemInfo> info_;
    std::unique_ptr<GlobalParameter> library_;
    std::unique_ptr<SaveDialogState> saveDialog_;   // the window's one save dialog
    bool specialMode_ = false;
    std::uint8_t queryDramLayout_ = 0;
    CommandOutcome outcome_;
    SmartPage smart_;
    bool busy_ = false;
    bool stopping_ = false;
    bool rescanPending_ = false;
    // Counts the device changes seen; the list and each read carry the count
    // they started with. Read by the drive thread.
    std::atomic<std::uint64_t> deviceGeneration_{0};
    std::uint64_t listGeneration_ = 0;
};

}  // namespace qx::utility
