// The run engine with the window's side recorded: a station view and port
// view that log every call (and check it arrives on the window thread), a
// result writer that logs its calls, a rescan over the ports the test
// connects, the scripted prompter and a scripted drive; on the virtual clock
// with a fresh program folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "qxlib/diagnostics/diagnostic_steps.h"
#include "qxlib/discovery/port_record.h"
#include "qxlib/programs/program_paths.h"
#include "qxlib/settings/settings_switches.h"
#include "qxlib/transport/device_slot.h"
#include "station/identity/barcode_buffers.h"
#include "station/run/station_identity.h"
#include "station/run/run_start.h"
#include "station/scripted_ops.h"
#include "support/temp_dir.h"
#include "ui/scripted_prompter.h"

namespace qx::test {

// A bank total both builds accept.
inline constexpr std::uint8_t kBuildBanks = kSingleBankBuild ? 1 : 2;

// The tests' window thread needs an application for its event loops.
inline void EnsureQtApp() {
    // QCoreApplication requires argc and argv to stay valid for its whole life, so they are
    // static; the static initializer runs once per process and creates an application only when
    // none exists yet, so a test binary that already made one keeps it.
    static int argc = 1;
    static char name[] = "qx_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Compares the calling thread with the application's thread, so EnsureQtApp must already have run;
// without an application, instance() is null.
inline void ExpectWindowThread() {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << "a window call off the window thread";
}

// Every override turns its call into one text event through Log. Tests look these up by exact
// string with Has or CountOf, so the formats below are part of what the tests check.
class RecordingStationView : public station::StationView {
public:
    std::vector<std::string> events;
    // Tests set these before a press; both ReadRunControls and ReadRoundControls hand back this
    // same value.
    station::RoundControls controls;
    bool startEnabled = true;
    // Called after the event is stored and on the window thread; IdentityRunsTest uses it to write
    // the settings file when "SaveSettings" arrives.
    std::function<void(const std::string&)> onEvent;

    // Checks the thread first, then stores the event, then runs the hook, so a hook already finds
    // its own event in events.
    void Log(const std::string& e) {
        ExpectWindowThread();
        events.push_back(e);
        if (onEvent) onEvent(e);
    }
    // Exact whole-string match: "Counters QX0005" does not match the event "Counters QX0005 504".
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    int CountOf(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }

    void LockForRun() override { Log("Lock"); }
    void RestoreAfterRun() override { Log("Restore"); }
    // Keeps the flag so that StartEnabled returns whatever the engine last set; it starts out
    // true.
    void SetStartEnabled(bool e) override {
        startEnabled = e;
        Log(e ? "Start on" : "Start off");
    }
    void SetRoundText(const std::string& t) override { Log("Round " + t); }
    void SetBatchPanelColor(std::uint32_t c) override { Log("Batch " + std::to_string(c)); }
    void SetElapsedText(const std::string& t) override { Log("Elapsed " + t); }
    void SetWaitAnimation(bool r) override { Log(r ? "Wait on" : "Wait off"); }
    void SetSafeRemoveColor(std::uint32_t c) override { Log("SafeRm " + std::to_string(c)); }
    void UpdateDrawPanel() override { Log("UpdateDrawPanel"); }
    void SaveYieldCounters() override { Log("SaveYieldCounters"); }
    void ArmTimer(int id, int ms) override { Log("Arm " + std::to_string(id) + " " + std::to_string(ms)); }
    void KillTimer(int id) override { Log("Kill " + std::to_string(id)); }
    station::RunControls ReadRunControls() override { return controls; }
    station::RoundControls ReadRoundControls() override { return controls; }
    void FormToGlobalParameter() override { Log("FormToGlobalParameter"); }
    void ChangeGlobalParameter() override { Log("ChangeGlobalParameter"); }
    void GlobalParameterToForm() override { Log("GlobalParameterToForm"); }
    void SaveSettings() override { Log("SaveSettings"); }
    // For example, serial "QX0005" and UID "504" are recorded as "Counters QX0005 504", the text
    // the identity tests look for.
    void ShowSerialCounters(const std::string& s, const std::string& u) override { Log("Counters " + s + " " + u); }
    bool StartEnabled() override { return startEnabled; }
    void FocusStart() override { Log("Focus"); }
    void SetAutoStartTimer(bool e) override { Log(e ? "Auto on" : "Auto off"); }
    void CloseWindow() override { Log("Close"); }
    void QuitApplication() override { Log("Quit"); }
};

// Keeps one event list per port, indexed directly by the port number, so a port must lie in [0,
// kPortCount).
class RecordingPortView : public station::PortView {
public:
    std::vector<std::string> events[kPortCount];
    void Log(int port, const std::string& e) {
        ExpectWindowThread();
        events[port].push_back(e);
    }
    void SetCaption(int p, const std::string& t, std::uint32_t c) override { Log(p, "Caption " + t + " " + std::to_string(c)); }
    void SetGauge(int p, int w, int v) override { Log(p, "Gauge " + std::to_string(w) + " " + std::to_string(v)); }
    void SetCycleText(int p, const std::string& t) override { Log(p, "Cycle " + t); }
    void SetSerialText(int p, const std::string& t) override { Log(p, "Serial " + t); }
    void SetWwnText(int p, const std::string& t) override { Log(p, "Wwn " + t); }
    void ShowRwProgress(int p, bool s) override { Log(p, s ? "Rw shown" : "Rw hidden"); }
    // Only the last count is recorded; the other two values are dropped.
    void SetRwGauge(int p, std::uint32_t m, std::uint32_t v, std::uint32_t c) override {
        (void)m, (void)v;
        Log(p, "RwGauge " + std::to_string(c));
    }
};

// Stands in for the production-log writer: it records each call and, on the log call, gathers the
// serials of failed downloads into the run it is given.
class RecordingResults : public station::ResultWriter {
public:
    std::vector<std::string> calls;
    bool logOk = true;
    bool logDirMissing = false;
    station::RunInfo lastRun;
    std::function<void()> onLog;
    // Order matters: the call is counted and onLog runs before the throw, so a missing log
    // directory still shows up as "Log" in calls. Failed-download serials are added in port order,
    // then run is copied into lastRun and logOk is returned.
    bool WriteProductionLog(station::RunInfo& run) override {
        ExpectWindowThread();
        calls.push_back("Log");
        if (onLog) onLog();
        if (logDirMissing) throw station::CannotCreateLogDirectory();
        for (int p = 0; p < station::PortLimit(); ++p) {
            const PortRecord& r = ActivePortTable[static_cast<std::size_t>(p)];
            // For example, if port 1 is connected with StepStatus[8] equal to kStepFailed and
            // serial "QX0002", then "QX0002" is appended. A port that is not connected is skipped
            // whatever its status.
            if (r.Connected && r.StepStatus[8] == kStepFailed) run.failedDownloadSerials.push_back(r.SerialNumber);
        }
        lastRun = run;
        return logOk;
    }
    void WriteErrorDumps(const station::RunInfo&) override { calls.push_back("Dumps"); }
    void CaptureWindowImage(const station::RunInfo&) override { calls.push_back("Capture"); }
};

// Counts how often the engine waits for, refreshes or asks about the devices, and lets tests run
// code at those moments.
class FakeRescan : public station::DeviceRescan {
public:
    int waits = 0;
    int refreshes = 0;
    // -1 means every port was scanned.
    int unscannedPort = -1;         // what LookBeforeRound reports
    int codeAsks = 0;
    std::vector<std::pair<int, std::string>> givenSerials;   // NoteSerialGiven, in order
    // What the window does while the drives are made ready (it handles
    // its events meanwhile).
    std::function<void()> onWait;
    void WaitDevicesReady() override {
        ++waits;
        if (onWait) onWait();
    }
    void RefreshDevices() override { ++refreshes; }
    std::function<void()> onAskCodes;   // the operator scanning meanwhile
    // Counts the ask, runs the scanning hook and then reports unscannedPort, so a hook can change
    // that value before it is returned.
    int LookBeforeRound() override {
        ++codeAsks;
        if (onAskCodes) onAskCodes();
        return unscannedPort;
    }
    void NoteSerialGiven(int port, std::string_view serial) override { givenSerials.emplace_back(port, serial); }
    // Sums the Connected flags over the first PortLimit() ports; LastDeviceCount gives this same
    // live count.
    int ConnectedCount() const override {
        int n = 0;
        for (int p = 0; p < station::PortLimit(); ++p) n += ActivePortTable[static_cast<std::size_t>(p)].Connected;
        return n;
    }
    int LastDeviceCount() const override { return ConnectedCount(); }
};

// Ties the recording parts into one RunStart on a virtual clock. It saves the global port tables,
// port count, batch switch and program-image path, and puts them back after each test.
class EngineFixture : public ::testing::Test {
protected:
    // The application comes first because the views check its thread. The tables are saved before
    // they are cleared, and a failed buffer allocation ends SetUp before the engine is made.
    void SetUp() override {
        EnsureQtApp();
        platform::SetClock(&clock_);
        savedTables_ = PortRecordTables;
        savedPortCount_ = PortCount;
        ClearPortTable(ActivePortTable);
        PortCount = 8;
        ASSERT_TRUE(AllocDeviceSlotBuffers());
        savedBatch_ = EnBatchMode.load();
        EnBatchMode = 0;
        // A run points the program download at its own folder's GDP.bin.
        savedGdp_ = GdpImagePath();
        settings_.Channel = 4;
        settings_.Bank = kBuildBanks;
        settings_.TimeOut = 300'000;
        // Defaults that subclasses may overwrite in their own SetUp before a press.
        std::snprintf(settings_.SerialNum, sizeof settings_.SerialNum, "QX0001");
        std::snprintf(settings_.UID, sizeof settings_.UID, "A0");
        config_.FlashGeometry.PagesPerBlock = 256;
        state_.programFolder = dir_.path().string() + "/";
        state_.sataBinName = "SYS_S.bin";
        state_.usbBinName = "SYS_U.bin";
        // Writes a 2049-byte SATA program image of 'S' bytes; if the file cannot be opened,
        // nothing is written and nothing fails here.
        if (std::FILE* f = std::fopen(dir_.file("SYS_S.bin").c_str(), "wb")) {
            std::fputs(std::string(2049, 'S').c_str(), f);
            std::fclose(f);
        }
        // MakeEngine runs last, so the engine is built over the settings and state set above.
        view_.controls.checkedCount = 4;
        view_.controls.sataBin = true;
        MakeEngine();
    }

    // The engine goes first because it refers to the slots, tables and fixture members restored
    // below.
    void TearDown() override {
        engine_.reset();
        for (int p = 0; p < kPortCount; ++p) {
            DeviceSlots[static_cast<std::size_t>(p)].UsbPath = 0;
            DeviceSlots[static_cast<std::size_t>(p)].SataSpeedBits = 0;
            DeviceSlots[static_cast<std::size_t>(p)].EraseCountsKept = 0;
        }
        FreeDeviceSlotBuffers();
        EnBatchMode = savedBatch_;
        SetGdpImagePath(savedGdp_);
        PortRecordTables = savedTables_;
        PortCount = savedPortCount_;
        platform::SetClock(nullptr);
    }

    // The old engine is destroyed before the new one is built, so only one exists at a time over
    // the shared parts.
    void MakeEngine() {
        engine_.reset();
        engine_ = std::make_unique<station::RunStart>(
            station::EngineParts{view_, ports_, results_, rescan_, identity_, prompter_, ops_, state_, activity_});
    }

    // A drive on the port: behind a bridge (SATA path) or on its own USB.
    void Connect(int port, bool usbPath = false) {
        // BridgeType is 10 on the own-USB path and 4 otherwise, and the slot's UsbPath flag is set
        // to match.
        PortRecord& r = Rec(port);
        r.Present = r.Connected = 1;
        r.BridgeType = usbPath ? 10 : 4;
        // The port number is written as four digits, so port 3 gives a path ending in "#0003".
        std::snprintf(r.DiskPath, sizeof r.DiskPath, "\\\\?\\usbstor#disk&ven_qx#%04d", port);
        DeviceSlots[static_cast<std::size_t>(port)].UsbPath = usbPath ? 1 : 0;
    }

    void Enable(std::initializer_list<int> items) {
        for (int i : items) settings_.TestItemEnable[static_cast<std::size_t>(i)] = 1;
    }

    static PortRecord& Rec(int port) { return ActivePortTable[static_cast<std::size_t>(port)]; }
    static int Status(int port, int item) { return Rec(port).StepStatus[static_cast<std::size_t>(item)]; }
    // Copies exactly the first 8 characters of the item's text, including any NULs inside them.
    static std::string Detail(int port, int item) {
        const std::span<char> t = ItemText(port, item);
        return std::string(t.data(), 8);
    }

    // One press of START, run to its end.
    void Press() { engine_->ExecuteBtnClick(); }

    // Members are built in declaration order: settings_, config_ and bins_ must come before
    // state_, and barcodes_ before steps_ and identity_, which keep references to them.
    platform::VirtualClock clock_;
    TempDir dir_;
    GlobalParameter settings_{};
    FlashConfig config_{};
    BinFileList bins_{};
    station::StationState state_{settings_, config_, bins_};
    station::StationActivity activity_;
    RecordingStationView view_;
    RecordingPortView ports_;
    RecordingResults results_;
    FakeRescan rescan_;
    station::BarcodeState barcodes_;
    station::IdentitySteps steps_{settings_, barcodes_};
    station::StationIdentity identity_{steps_};
    ui::ScriptedPrompter prompter_;
    ScriptedOps ops_;
    // Declared after every part it refers to, so it is destroyed before them.
    std::unique_ptr<station::RunStart> engine_;
    // The global tables and switches as they were before SetUp; TearDown writes them back.
    PortTables savedTables_;
    int savedPortCount_ = 0;
    std::uint8_t savedBatch_ = 0;
    std::string savedGdp_;
};

}  // namespace qx::test
