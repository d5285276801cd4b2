/*
 * Builds the station's main window and carries it through its life: the constructor lays out the
 * widgets and wires the engineering buttons, StartUp loads the settings, scans the ports and
 * starts the run engine, FormShow does the first showing, and ShutDown stops the engine and saves.
 * StationCore holds the settings, tables, results and engine; the window reads and writes them
 * through the references declared in the header. Timers are routed through a TimerTable into
 * OnTimer, which hands them to the engine once it exists. A close is deferred while the core
 * reports an activity under way, and ShutDown runs at most once whichever path reaches it first.
 */
#include "station/forms/main/main_form.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <span>
#include <filesystem>

#include "qxlib/base/build_variant.h"
#include "qxlib/diagnostics/diagnostic_steps.h"
#include "qxlib/discovery/port_record.h"
#include "qxlib/settings/settings_switches.h"
#include "qxlib/transport/device_slot.h"
#include "station/devices/device_event_watcher.h"
#include "station/devices/port_rescan.h"
#include "station/entry/close_saves.h"
#include "station/entry/headless_start.h"
#include "station/entry/operator_settings.h"
#include "station/entry/start_texts.h"
#include "station/entry/title_serial.h"
#include "station/images/gen_image.h"
#include "station/forms/detail_form.h"
#include "station/forms/engineering/access_handlers.h"
#include "station/forms/engineering/flash_detect_handler.h"
#include "station/forms/engineering/file_handlers.h"
#include "station/forms/engineering/flash_info_form.h"
#include "station/forms/engineering/pattern_form.h"
#include "station/forms/engineering/read_flash_form.h"
#include "station/forms/error_form.h"
#include "station/forms/form_text.h"
#include "station/forms/main/port_panel.h"
#include "station/forms/settings/settings_area.h"
#include "station/forms/workorder_form.h"
#include "station/panels/panel_grid.h"
#include "station/panels/style_layout.h"
#include "station/panels/yield_file.h"
#include "station/results/log_directory.h"
#include "station/run/production_hooks.h"
#include "station/run/run_start.h"
#include "station/run/timer_table.h"
#include "ui/window_capture.h"
#include "ui/prompter.h"

namespace qx::station {
namespace {

// How soon a close put off by a round or a refresh comes again.
constexpr int kCloseRetryMs = 100;

}  // namespace

// env arrives by value and is moved into env_, so core_ must be built from env_.programFolder; the
// header declares env_ and prompter_ before core_, so both are already set here.
TMainForm::TMainForm(MainFormEnv env, ui::Prompter& prompter, QWidget* parent)
    : QWidget(parent),
      env_(std::move(env)),
      prompter_(prompter),
      core_(env_.programFolder, prompter_) {
    setObjectName("MainForm");
    BuildLayout();
    resize(1192, 755);
    // Each id armed through ArmTimer comes back to OnTimer through this table; ShutDown later
    // kills the per-port ids through it.
    timers_ = std::make_unique<TimerTable>([this](int id) { OnTimer(id); });
    WireAccessControls(*area_, prompter_);
    WireFileControls(*area_, prompter_, tableFolders_);
    // Buttons are found by object name inside the settings area; if a name is absent, that button
    // is simply left unwired.
    if (auto* gen = area_->findChild<QAbstractButton*>("GenImageBn"))
        connect(gen, &QAbstractButton::clicked, this, [this] {
            GenImage(prompter_, core_.Tables().ScannedActive(), env_.programFolder);
        });
    if (auto* detect = area_->findChild<QPushButton*>("FlashAutoDetectBtn"))
        connect(detect, &QPushButton::clicked, this, [this] { FlashAutoDetectClick(); });
    RegisterHiddenModeHotKeys(*this, [this](int id) { OnHotKey(id); });
    WireEngineeringTools();
    InstallWaitPanel();
    connect(area_, &SettingsArea::settingsLockRequested, this, [this] { ShowLoadedSettings(); });
    // The results code saves window captures through this callback, which grabs the whole main
    // window at the moment it is called.
    core_.Results().SetWindowCapture([this](const std::string& path, std::string* error) {
        return ui::CaptureWindowImage(path, [this] { return grab().toImage(); }, error);
    });
}

// ShutDown guards itself with shutDown_, so after main's explicit call the destructor's call
// returns at once and nothing is saved twice.
TMainForm::~TMainForm() { ShutDown(); }

// port is a 0-based index into panels_; anything outside [0, BuiltPanels()) gives nullptr, e.g.
// port 4 with four panels built.
PortPanel* TMainForm::Panel(int port) const {
    if (port < 0 || port >= BuiltPanels()) return nullptr;
    return panels_[static_cast<std::size_t>(port)];
}

StartOutcome TMainForm::StartUp() {
    ShowCaptionString();
    autoTestTimer_->setInterval(1000);
    flags_ = ParseCommandLine(env_.arguments);
    // With no display, the parsed flags are replaced by their headless form before the core sees
    // them.
    if (env_.unattended) flags_ = HeadlessFlags(flags_);
    core_.TakeCommandLine(flags_);
    windowState_.StartAllowed = 1;
    area_->CheckProgramImages();
    core_.DownloadFiles() = BinFileList{};
    // The settings are reset here so that LoadIniFile fills a fresh record rather than leftovers
    // from a previous load.
    settings_ = GlobalParameter{};
    try {
        // A load returning 0 ends start-up with no window and, because started_ stays false, no
        // save at shutdown either.
        if (area_->LoadIniFile(windowState_.IniPath) == 0) return StartOutcome::Aborted;
        // The remote-disk check runs only when the setting asks for it and the program supplied a
        // hook; the hook itself prints the reason.
        if (settings_.EnCheckToolOnRemoteDisk && env_.hooks.programOnRemoteDisk && env_.hooks.programOnRemoteDisk())
            return StartOutcome::Aborted;
        if (env_.unattended) {
            // Before any drive is scanned: nothing of a round happens.
            const auto names = SettingsNeedingOperator(settings_, EnableWorkOrder.load() != 0);
            if (!names.empty()) {
                prompter_.Error(NeedsOperatorText(names));
                return StartOutcome::NeedsOperator;
            }
        }
        area_->CheckProgramImages();
        // The rescan fills the port tables, and the limit check right after reads their count
        // before any panel is built.
        core_.MakeRescan(*this, *this).RescanPorts();
        if (const auto message = PortLimitMessage(core_.Tables().Count())) {
            prompter_.Error(*message);
            return StartOutcome::TooManyPorts;
        }
        // The arrival rescan timer is armed before the engine exists; OnTimer handles it itself
        // until then.
        ArmTimer(kRescanTimerId, kArrivalRescanDelayMs);
        core_.Activity().SetRefreshDue(true);
        BuildPortPanels();
        UpdateDrawPanel();
        area_->SetPortCount(core_.Tables().Count());
        waitPanel_->hide();
        core_.Results().SetLogDir(windowState_.LogDir);
        if (!settings_.EnWriteLogFileNameEnd) core_.Results().SelectProductionLogFile();
    } catch (const CannotCreateLogDirectory& e) {
        // The window never appears: the box is all the operator gets.
        prompter_.Error(e.what());
        return StartOutcome::Aborted;
    }
    ApplySettingsLock(LockCaller::Window);
    SeedRandomByTime();
    // autoExecute only starts the one-second timer set in StartUp; the runs themselves follow on
    // its ticks.
    if (flags_.autoExecute) autoTestTimer_->start();

    core_.StartEngine(*this, *this).SetUnattended(env_.unattended);
    // started_ is set only after every early return above, which is what lets ShutDown tell an
    // aborted start-up from a real one.
    started_ = true;
    return StartOutcome::Ready;
}

void TMainForm::FormShow() {
    const std::string partList = env_.programFolder + settings_.ExtFlashFile;
    // The flash part list is loaded only if its file exists in the program folder.
    if (std::filesystem::exists(partList)) area_->Guarded([this] { area_->FlashInfoChange(); });
    ApplyInitFunc();
    area_->FunCheckListBoxClickCheck();
    if (EnableWorkOrder.load()) {
        TWorkorderForm form(prompter_, this);
        form.exec();
        const WorkOrderTexts& t = form.Texts();
        workOrder_ = t.number;
        partNo_ = t.partNumber;
        weekCode_ = t.weekCode;
        // The entered texts are kept even when incomplete; the close is posted with a zero delay
        // so it happens once the event loop is running, not inside FormShow.
        if (!WorkOrderComplete(t)) {
            QTimer::singleShot(0, this, [this] { close(); });
            return;
        }
        ShowCaptionString();
    }
    if (auto* list = area_->findChild<QListWidget*>("FunCheckListBox"); list && list->count() > 0)
        list->setCurrentRow(0);
    area_->SubPageControl();
    // Tab index 7 is hidden only when the tab control has at least eight tabs.
    if (auto* pages = area_->findChild<QTabWidget*>("PageControl1"); pages && pages->count() > 7)
        pages->setTabVisible(7, false);
    for (const char* name : {"SataLBAModeGroupBox", "LPMCheckBox"})
        if (auto* w = area_->findChild<QWidget*>(name)) w->hide();
    if (!settings_.EnCRCLabel)
        if (auto* w = area_->findChild<QWidget*>("CRC32Label")) w->hide();
    stopButton_->show();
    batchPanel_->setVisible(EnBatchMode.load() != 0);
    ApplyRunLabels();
    PlaceFirstLayout();
    FocusStart();
}

// "ClearInitFunc" and "InitFunc<n>" act on the list before its click handler
// takes the marks into the record.
void TMainForm::ApplyInitFunc() {
    auto* list = area_->findChild<QListWidget*>("FunCheckListBox");
    if (!list) return;
    // Clearing comes before checking, so "ClearInitFunc InitFunc2" leaves only row 2 checked; rows
    // are 0-based, and an index past the end is ignored.
    if (env_.initFunc.clearAll)
        for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Unchecked);
    for (int n : env_.initFunc.checkItems)
        if (n >= 0 && n < list->count()) list->item(n)->setCheckState(Qt::Checked);
}

void TMainForm::ApplyRunLabels() {
    // Takes a snapshot for the results: FormShow makes the first one and ExecuteBtnClick another
    // before each round, so edits made between rounds are seen.
    RunLabels labels;
    labels.workOrder = workOrder_;
    labels.partNo = partNo_;
    labels.weekCode = weekCode_;
    if (auto* list = area_->findChild<QListWidget*>("FunCheckListBox"))
        for (int row = 0; row < list->count(); ++row)
            labels.checkListItems.push_back(S(list->item(row)->text()));
    labels.singleExecuteResult = flags_.singleExecuteResult;
    labels.captureAppImage = flags_.captureAppImage;
    core_.Results().SetRunLabels(std::move(labels));
}

void TMainForm::ShutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The auto-test timer is stopped even after an aborted start-up; nothing else is touched in
    // that case.
    autoTestTimer_->stop();
    if (!started_) return;   // an aborted start-up saves nothing
    // A worker still running: its watchdog goes, it is cancelled and its
    // thread joined before anything it uses is freed.
    for (int p = 0; p < PanelLoopCount(core_.Tables().Count()); ++p) timers_->Kill(p + 1);
    bool resultsLost = false;
    // The engine's round and result state is read before StopEngine, while the engine is still
    // there to ask.
    if (const RunStart* engine = core_.Engine()) {
        endOfRun_.needsOperator = engine->RoundNotRun();
        resultsLost = engine->ResultsLost();
    }
    core_.StopEngine();
    SaveLayout();
    NoteSaved(CloseSaves::kLayout);
    area_->TryFormToGlobalParameter();
    area_->SaveIniFile(windowState_.IniPath);
    // When the settings came from another file, the program folder's own settings file is written
    // as well.
    if (windowState_.IniPath.find(kSettingsFileName) == std::string::npos)
        area_->SaveIniFile(env_.programFolder + kSettingsFileName);
    NoteSaved(CloseSaves::kSettings);
    SaveYieldOrTell();
    NoteSaved(CloseSaves::kYield);
    // After the saves: a settings file or yield counters not written count.
    endOfRun_.writes = core_.Failures();
    endOfRun_.writes.results = endOfRun_.writes.results || resultsLost;
}

// Without a CloseSaves in the environment, saves are not reported to anyone.
void TMainForm::NoteSaved(unsigned part) {
    if (env_.closeSaves) env_.closeSaves->Saved(static_cast<CloseSaves::Part>(part));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Never from inside a handler that runs the window's events (a round's
    // poll, a refresh and its prompts): the station stops what runs and the
    // close comes again once the activity has unwound.
    if (!core_.Activity().RequestClose()) {
        // The running round is asked to stop, and the close is retried every 100 ms until the core
        // allows it.
        if (RunStart* engine = core_.Engine()) engine->StopClick();
        QTimer::singleShot(kCloseRetryMs, this, [this] { close(); });
        event->ignore();
        return;
    }
    ShutDown();
    event->accept();
}

void TMainForm::ShowCaptionString() {
    const CaptionTexts texts = station::ShowCaptionString(kSingleBankBuild, interfaceWord_, workOrder_, partNo_, weekCode_);
    setWindowTitle(Q(texts.caption));
    title_ = texts.title;
    QCoreApplication::setApplicationName(Q(texts.title));
}

// The settings lock of the access levels; a hook given by the program
// replaces it.
void TMainForm::ApplySettingsLock(LockCaller caller) {
    if (env_.hooks.applySettingsLock) {
        env_.hooks.applySettingsLock();
        return;
    }
    SpeedButton8Click(*area_, prompter_, caller, lockButton_);
}

void TMainForm::FlashAutoDetectClick() {
    if (!flashInfoForm_) flashInfoForm_ = std::make_unique<TFlashInfoFrom>(*area_, prompter_, this);
    // With no rescan object yet, the detector is told there are zero devices.
    const FlashDetectHooks hooks{core_.Rescan() ? core_.Rescan()->LastDeviceCount() : 0,
                                 [this] { RestoreAfterRun(); },
                                 [] { QCoreApplication::processEvents(); }, core_.Tables(),
                                 [this] { return MayReachDrives(); }};
    FlashAutoDetectBtnClick(*area_, prompter_, *flashInfoForm_, hooks);
}

void TMainForm::ShowYield() { yield_->setText(Q(YieldText(settings_))); }

void TMainForm::ExecuteBtnClick() {
    // Before StartUp reaches Ready there is no engine, and the button does nothing.
    if (!core_.Engine()) return;
    ApplyRunLabels();
    core_.Engine()->ExecuteBtnClick();
}

void TMainForm::RefreshBtnClick() {
    // Pending bar-code prompts are cleared before the rescan, so answers from before the refresh
    // are not applied to the new devices.
    core_.ClearBarcodePrompts();
    if (core_.Rescan()) core_.Rescan()->RefreshDevices();
    if (StartEnabled()) FocusStart();
}

void TMainForm::ResetYieldBtnClick() {
    // The yield text is redrawn even when the reset failed, so it shows what the settings now
    // hold.
    if (std::string why; !ResetYield(LogDir(), settings_, &why)) TellYieldNotSaved(why);
    ShowYield();
}

void TMainForm::SaveYieldOrTell() {
    if (std::string why; !SaveYield(LogDir(), settings_, &why)) TellYieldNotSaved(why);
}

// The counters' file is replaced whole, so a failed save keeps the last
// counters written; the failure is a result that did not reach the disk.
void TMainForm::TellYieldNotSaved(const std::string& reason, TellWhen when) {
    // The failure is recorded before it is shown, so the end-of-run report includes it even if the
    // box is never answered.
    core_.Failures().results = true;
    const std::string text = kYieldWriteFailText + YieldFilePath(LogDir()) + " (" + reason + ")";
    if (when == TellWhen::Now) {
        prompter_.Error(text);
        return;
    }
    // Later posts the box to the window thread's queue, so the handler that saved returns before
    // any box opens.
    QMetaObject::invokeMethod(this, [this, text] { prompter_.Error(text); }, Qt::QueuedConnection);
}

void TMainForm::SafeRmBtnClick() {
    RunStart* engine = core_.Engine();
    if (!core_.Rescan() || !engine || !core_.Activity().MayReachDrives()) return;
    // Every port's worker is joined before safe removal, so no worker is still using a drive when
    // it is removed.
    for (int p = 0; p < PanelLoopCount(core_.Tables().Count()); ++p) engine->JoinPort(p);
    core_.Rescan()->SafeRmBtnClick();
}

void TMainForm::OnTimer(int id) {
    if (core_.Engine()) {
        core_.Engine()->OnTimer(id);
    } else if (id == kRescanTimerId) {
        // The rescan timer acts once: it is killed, the refresh flag is cleared, and the devices
        // are refreshed.
        KillTimer(id);
        core_.Activity().SetRefreshDue(false);
        if (core_.Rescan()) core_.Rescan()->RefreshDevices();
    }
}

bool TMainForm::PortBusy(int port) const {
    // Its switch to vendor mode runs on a thread of its own.
    if (core_.Activity().Now() == Activity::Switching) return true;
    if (!core_.Engine()) return false;
    const WorkerState s = core_.Engine()->Controller().Workers()[port].State();
    // Killed counts as busy, the same as Running, for as long as the worker's state stays at
    // Killed.
    return s == WorkerState::Running || s == WorkerState::Killed;
}

}  // namespace qx::station
