/*
 * Keeps the drive list and reads the selected drive. A scan fills a copy of the device table on
 * the worker and installs it on the window thread. Selecting a row sets current_ and starts a
 * Refresh job that reads the drive's pages and acts on the command-line test and dump words.
 * Device events raise deviceGeneration_; a job whose list generation lags it is not tested or
 * dumped. busy_, rescanPending_ and stopping_ hold one operation at a time, and defer a scan that
 * arrives while one runs.
 */
#include "utility/main_form_logic.h"

#include <cstring>

#include "qxlib/base/debug_print.h"
#include "qxlib/base/switches.h"
#include "qxlib/programs/program_paths.h"
#include "qxlib/settings/global_parameter.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/transport/slot_transfer.h"
#include "qxlib/transport/vendor_builders.h"
#include "qxlib/rw/rw_steps.h"
#include "qxlib/vendor_access/firmware_mode.h"
#include "ui/prompter.h"
#include "utility/dpd_ftl_dump.h"
#include "utility/drive_worker.h"
#include "utility/page_index.h"
#include "utility/pages/saved_page_text.h"
#include "utility/ssd_info_dump.h"
#include "utility/utility_view.h"

namespace qx::utility {
namespace {

constexpr std::uint8_t kMemorySpace = 3;
// Sectors read from address 0 into the work buffer for the DPD/FTL memo.
constexpr int kDpdFtlSectors = 8;
// Offsets into SystemHeaderCopy: three model characters at 36, one version character at 6.
constexpr std::size_t kHeaderModelAt = 36;
constexpr std::size_t kHeaderVersionAt = 6;
constexpr char kDrivesChangedError[] = "the drives changed while the drive was read";

// True for "849" at offset 36 with '3' at offset 6; only then does the refresh show the firmware
// debug log read from memory.
bool IsDramLayoutModel(const SystemInfo& info) {
    return std::memcmp(info.SystemHeaderCopy.data() + kHeaderModelAt, "849", 3) == 0 &&
           info.SystemHeaderCopy[kHeaderVersionAt] == '3';
}

// Only the first two characters are compared, so a variant "420" matches "42"; a match gives
// QueryDramLayout 0, otherwise 1.
bool HasFixedLogAddresses(const SystemInfo& info) {
    for (const char* v : {"42", "43", "44"})
        if (std::strncmp(info.HeaderVariant, v, 2) == 0) return true;
    return false;
}

}  // namespace

// {"a", "b", "c"} gives "a, b, c"; an empty list gives "".
std::string JoinedNotRead(const std::vector<std::string>& notRead) {
    std::string text;
    for (const std::string& n : notRead) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// Without a worker passed in, the logic owns an inline one and worker_ refers to it. Four pages
// start hidden; the special-mode corner shows the UART log page again.
MainFormLogic::MainFormLogic(UtilityEnvironment env, UtilityView& view, ui::Prompter& prompter, PageSet& pages,
                             DriveWorker* worker)
    : env_(std::move(env)),
      view_(view),
      prompter_(prompter),
      pages_(pages),
      ownWorker_(worker ? nullptr : std::make_unique<InlineDriveWorker>()),
      worker_(worker ? *worker : *ownWorker_),
      workBuffer_(kWorkBufferSize),
      config_(std::make_unique<FlashConfig>()),
      binFiles_(std::make_unique<BinFileList>()),
      info_(std::make_unique<SystemInfo>()),
      library_(std::make_unique<GlobalParameter>()),
      saveDialog_(std::make_unique<SaveDialogState>()) {
    view_.SetPageVisible(kPageRandomRw, false);
    view_.SetPageVisible(kPageDebugTool, false);
    view_.SetPageVisible(kPageUartLog, false);
    view_.SetPageVisible(kPageDiagnose, false);
}

MainFormLogic::~MainFormLogic() {
    // The slots name this window's drives: none is addressed after it.
    for (int i = 0; i < kMaxDevices; ++i) {
        // Only a slot whose path still equals this window's entry is cleared, so a slot holding
        // another path keeps it.
        DeviceSlot& s = DeviceSlots[static_cast<std::size_t>(i)];
        if (s.InterfacePath == entries_[static_cast<std::size_t>(i)].Path.data()) s.InterfacePath.clear();
    }
}

std::string MainFormLogic::FolderText() const {
    std::string folder = env_.ProgramFolder.string();
    // Always ends with '/': "/opt/x" gives "/opt/x/", "" gives "/", so file names are appended
    // directly.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// --- The drive list.

void MainFormLogic::FormShow() { Scan(false); }

// The button rescans the device tree first and says when it has finished; the window's first scan
// does not.
void MainFormLogic::ScanBnClick() { Scan(true); }

void MainFormLogic::Scan(bool rescanFirst) {
    // The worker fills this copy of the table; entries_ and list_ change only in the after step,
    // on the window thread.
    auto found = std::make_shared<std::pair<DeviceTable, DeviceListModel>>(entries_, DeviceListModel{});
    // Read before the job starts: an event during the scan leaves listGeneration_ behind, and a
    // later test or dump is refused.
    const std::uint64_t generation = deviceGeneration_.load();
    StartJob(
        JobKind::Scan,
        [this, found, rescanFirst](DriveJob& job, PageContext&) {
            if (rescanFirst) {
                RescanDeviceTree(env_.Rescan);
                job.Prompter.Message(kScanFinishedMessage);
            }
            found->second = ScanDevices(found->first, env_.Scan);
        },
        [this, found, generation](DriveJob&) {
            entries_ = found->first;
            list_ = found->second;
            listGeneration_ = generation;
            view_.ShowDeviceList(list_);
            view_.SetActivePage(kPageSsdInfo);
            if (!list_.Lines.empty()) {
                // Value 0 only clears the fields and the grid: no drive is read until a row is
                // selected.
                UpdateInfo(0);
                view_.SetActivePage(kPageSsdInfo);
            }
        });
}

void MainFormLogic::DevicesChanged(const std::function<std::size_t()>& readEvents) {
    // Counted before the events are taken: the simulated rack changes its
    // drives as it reads them, and a read under way must see the change.
    ++deviceGeneration_;
    // Zero events change only the count. While an operation runs, the scan waits in
    // rescanPending_, which EndJob starts.
    if (readEvents() == 0 || stopping_) return;
    if (busy_) {
        rescanPending_ = true;
        return;
    }
    Scan(false);
}

void MainFormLogic::ListView1SelectItem(int row, bool selected) {
    // The list is held while a drive operation runs.
    if (busy_ || row < 0 || static_cast<std::size_t>(row) >= list_.Rows.size()) return;
    current_ = static_cast<std::uint8_t>(list_.Rows[static_cast<std::size_t>(row)].Entry);
    // A row that is deselected only clears the window.
    UpdateInfo(selected ? 1 : 0);
}

// --- The refresh.

void MainFormLogic::UpdateInfo(std::uint8_t value) {
    view_.ClearFields();
    smart_.StringGrid1 = {};   // the grid's rows, emptied with the window's
    // Zero stops after the clearing; any other value starts a Refresh job, which begins with empty
    // records.
    if (value == 0) return;
    // Nothing of the drive read before: what this drive does not give stays
    // unknown, never the last drive's value.
    StartJob(JobKind::Refresh, [this](DriveJob& job, PageContext& ctx) { ReadDrive(job, ctx); }, {});
}

void MainFormLogic::ReadDrive(DriveJob& job, PageContext& ctx) {
    const std::uint8_t device = job.Device;
    SetVendorFeature(device, true);
    if (!AllocDeviceSlotBuffers()) {
        ctx.Prompter.Message(kNoBufferMessage);
        return;
    }
    const bool loader = IsLoaderDevice(device);
    // A loader device is read only in special mode, through the GDP image.
    if (loader && !job.SpecialMode) {
        ctx.Prompter.Message(kLoaderMessage);
    } else if (loader) {
        LoaderRoute(ctx);
    } else {
        ReadSystemPages(job, ctx);
    }
    FreeDeviceSlotBuffers();
}

void MainFormLogic::LoaderRoute(PageContext& ctx) {
    const std::string gdp = FolderText() + kGdpFileName;
    SetGdpImagePath(gdp);
    std::error_code ec;
    // The error_code overload turns a failed check into "missing" rather than an exception.
    if (std::filesystem::is_regular_file(gdp, ec)) {
        pages_.ShowFWDebugMessage(ctx, kLogsThroughGdp);
        ctx.View.SetActivePage(kPageUartLog);
    } else {
        ctx.Prompter.Message(kMissingFileMessage + gdp);
    }
}

void MainFormLogic::ReadSystemPages(DriveJob& job, PageContext& ctx) {
    const std::uint8_t device = job.Device;
    DeviceSlot& slot = DeviceSlots[device];
    UtilityView& view = ctx.View;
    // The USB or SATA fields are filled before the system info is read, so a failed read still
    // leaves them.
    if (slot.UsbPath == 1)
        pages_.ParseUSBInfo(ctx);
    else
        pages_.ParseInfo(ctx);
    if (!ReadSystemInfo(device, job.Config, job.BinFiles, job.Info, job.WorkBuffer)) {
        ctx.Prompter.Message(kNoCodeBlockMessage);
        return;
    }
    pages_.ShowSSDInfo(ctx);
    // The splash appears only after the SSD info page, and every later return closes it.
    view.ShowSplash();
    PaserCmdLine(job, ctx);

    // The bad-block map lives only across the bad-block and erase-count pages.
    if (!slot.BadBlockMap.Allocate(kBadBlockMapSize)) {
        view.CloseSplash();
        ctx.Prompter.Message(kNoBufferMessage);
        return;
    }
    pages_.ProcessBadBlockInfo(ctx);
    pages_.GetEraseCount(ctx);
    slot.BadBlockMap.Release();

    // Only a result of 1 fills the DPD/FTL memo; otherwise it stays as the clearing left it.
    if (VC_ReadMemory(device, kMemorySpace, 0, job.WorkBuffer.data(), kDpdFtlSectors) == 1)
        view.SetLines(MemoId::DpdFTLMemo, DpdFTLDump(job.WorkBuffer));

    view.SetPageVisible(kPageUartLog, false);
    if (IsDramLayoutModel(job.Info)) {
        job.QueryDramLayout = HasFixedLogAddresses(job.Info) ? 0 : 1;
        // Copied into ctx so ShowFWDebugMessage sees it now; the job's copy returns to the window
        // in EndJob.
        ctx.QueryDramLayout = job.QueryDramLayout;
        pages_.ShowFWDebugMessage(ctx, kLogsFromMemory);
    }
    view.CloseSplash();
    view.SetPageVisible(kPageDiagnose, false);
    view.SetActivePage(kPageSsdInfo);
    if (!ctx.NotRead.empty()) ctx.Prompter.Message(kNotReadMessage + JoinedNotRead(ctx.NotRead) + ".");
}

void MainFormLogic::PaserCmdLine(DriveJob& job, const PageContext& ctx) {
    CommandOutcome& outcome = job.Outcome;
    outcome.ReachedCommandLine = true;
    const bool test = env_.Words.Has(kWordRwTest);
    const bool dump = env_.Words.Has(kWordDumpSsdInfo);
    // The drive at the read's path may be another since the list was made:
    // nothing is written to it, nor dumped as the listed drive's.
    if ((test || dump) && deviceGeneration_.load() != job.ListGeneration) {
        outcome.DrivesChanged = true;
        if (dump) {
            outcome.DumpRan = true;
            outcome.DumpError = kDrivesChangedError;
        }
        ctx.View.CloseMainWindow();
        return;
    }
    // Both words may be present: the test runs, then the dump, and each closes the main window.
    if (test) {
        RwTest(job, ctx);
        ctx.View.CloseMainWindow();
    }
    if (dump) {
        outcome.DumpRan = true;
        outcome.DumpWritten = DumpSSDInfo(ctx.View, env_.ProgramFolder, env_.Words.SecondArgument(),
                                          &outcome.DumpPath, &outcome.DumpError);
        outcome.DumpNotRead = ctx.NotRead;
        ctx.View.CloseMainWindow();
    }
    if (env_.Words.Has(kWordDumpSsdRaw)) DumpDebugFile = true;
}

void MainFormLogic::RwTest(DriveJob& job, const PageContext& ctx) {
    const StepContext step{job.Config, *library_, job.WorkBuffer, 0};
    // Records pass or fail in the outcome, tells it, then reports any dump the test left
    // unwritten.
    const bool passed = ReadWriteTest(job.Device, step);
    job.Outcome.RwTestRan = true;
    job.Outcome.RwTestPassed = passed;
    ctx.Prompter.Message(passed ? kRwTestPassMessage : kRwTestFailMessage);
    TellUnwrittenDumps(job);
}

void MainFormLogic::RwTestBnClick() {
    // Runs on the worker as an ordinary drive job, so it is ignored while another runs.
    StartJob(JobKind::OnDrive, [this](DriveJob& job, PageContext& ctx) { RwTest(job, ctx); }, {});
}

void MainFormLogic::DpdFTLSaveBnClick() {
    // Saves the memo's text on the window thread; no drive is addressed.
    SavePageText(prompter_, *saveDialog_, FolderText(), kDpdFtlFileName, view_.Lines(MemoId::DpdFTLMemo));
}

void MainFormLogic::SpecialTipShapeMouseDown(bool ctrlDown) {
    // Only a ctrl-click enters special mode; specialMode_ is copied into each later job and lets a
    // loader device be read.
    if (!ctrlDown) return;
    DumpDebugFile = true;
    view_.SetPageVisible(kPageUartLog, true);
    DebugToFile = true;
    specialMode_ = true;
    prompter_.Message(kSpecialModeMessage);
}

}  // namespace qx::utility
