#include "sim/rack/sim_drive.h"

#include "sim/rack/device_time.h"
#include "sim/rack/host_bus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "platform/sat_ata.h"
#include "platform/trace_sink.h"
#include "sim/model/drive_model.h"
#include "sim/rack/drive_journal.h"
#include "sim/front_ends/front_ends.h"
#include "sim/front_ends/scsi_reply.h"

namespace qx::sim {

using namespace platform;

namespace {

// What a request whose answer would come after its time-out fails with: the
// host gives up on it when the time-out passes and aborts the command, as a
// kernel does (SG_IO's host time-out), and no status comes back. The
// command is taken back before the drive ran it: a late request changes
// nothing on the drive.
constexpr int kHostTimedOut = ETIMEDOUT;

// A request's time-out on the clock; none (no limit) for a time-out of 0.
std::uint64_t TimeoutMs(std::chrono::seconds timeout) {
    return timeout.count() > 0 ? static_cast<std::uint64_t>(timeout.count()) * 1000 : UINT64_MAX;
}

// Latency and hangs happen outside the drive's lock, on the current clock.
// Returns the errno the request fails with, 0 when it goes on to the drive.
int Delay(const FaultPlan& plan, std::chrono::seconds timeout) {
    const FaultRule* hang = plan.fault && plan.fault->kind == FaultKind::Hang ? &*plan.fault : nullptr;
    if (!hang && plan.latencyMs > TimeoutMs(timeout))
        return CurrentClock().Wait(TimeoutMs(timeout)) ? kHostTimedOut : EINTR;
    if (plan.latencyMs && !CurrentClock().Wait(plan.latencyMs)) return hang ? hang->errorCode : EINTR;
    if (!hang) return 0;
    // Said in the trace, so a script knows the program now waits on a drive
    // that will not answer.
    DebugOutput("Simulated drive: the request hangs until its time-out (" + std::to_string(timeout.count()) +
                " s) or its cancel\r\n");
    if (!CancelRequested()) CurrentClock().Wait(static_cast<std::uint64_t>(timeout.count()) * 1000);
    return hang->errorCode;
}

ScsiResult ScsiFault(const FaultRule& f, const RequestKey& key, SenseFormat format) {
    if (f.kind == FaultKind::SyscallFails) return ScsiSyscallFailed(f.errorCode);
    if (f.kind == FaultKind::AtaError) {
        if (key.ataCommand) return ScsiAtaReturn(AtaError(f.ataError), false, format);
        return ScsiCheck(kKeyAborted, 0x00);
    }
    ScsiResult r = ScsiCheck(kKeyIllegalRequest, kAscInvalidField);
    if (!f.sense.empty()) {
        r.sense = {};
        r.senseLength = static_cast<std::uint8_t>(std::min(f.sense.size(), r.sense.size()));
        std::copy_n(f.sense.begin(), r.senseLength, r.sense.begin());
    }
    return r;
}

}  // namespace

SimDrive::SimDrive(const DriveConfig& config) : model_(std::make_unique<DriveModel>(config)) {}
SimDrive::~SimDrive() = default;

void SimDrive::KeepChangesIn(std::unique_ptr<DriveJournal> journal) {
    auto g = Lock();
    journal_ = std::move(journal);
}

void SimDrive::KeepLocked() {
    if (journal_) journal_->Append(*model_);
}

const DriveConfig& SimDrive::Config() const { return model_->cfg; }

void SimDrive::AddFault(const FaultRule& rule) {
    const ChangeMark mark(*this);
    auto g = Lock();
    model_->faults.Add(rule);
}

void SimDrive::ClearFaults() {
    const ChangeMark mark(*this);
    auto g = Lock();
    model_->faults.Clear();
}

std::vector<FaultRule> SimDrive::Faults() const {
    auto g = Lock();
    return model_->faults.Rules();
}

ControllerState SimDrive::State() const {
    auto g = Lock();
    return model_->state;
}

void SimDrive::SetState(ControllerState state) {
    const ChangeMark mark(*this);
    auto g = Lock();
    model_->ChangeState(state);
    if (state == ControllerState::ProgramRunning) model_->program = model_->cfg.program;
    KeepLocked();
}

void SimDrive::RunProgram(ProgramKind kind) {
    const ChangeMark mark(*this);
    auto g = Lock();
    model_->ChangeState(ControllerState::ProgramRunning);
    model_->program = kind;
    KeepLocked();
}

bool SimDrive::VendorMode() const {
    auto g = Lock();
    return model_->vendorMode;
}

void SimDrive::SetVendorMode(bool on) {
    const ChangeMark mark(*this);
    auto g = Lock();
    model_->vendorMode = on;
    KeepLocked();
}

// A boot may end on the tick: that is a change.
void SimDrive::TickLocked() {
    const bool booting = model_->Booting();
    model_->Tick(TickMs());
    if (!booting) return;
    Touch();
    KeepLocked();
}

bool SimDrive::Present() {
    auto g = Lock();
    TickLocked();
    return model_->present;
}

std::vector<std::uint8_t> SimDrive::ReadUserSectors(std::uint64_t lba, std::uint32_t count) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count) * kSectorSize);
    auto g = Lock();
    model_->sectors.Read(lba, out);
    return out;
}

void SimDrive::WriteUserSectors(std::uint64_t lba, const std::vector<std::uint8_t>& data) {
    const ChangeMark mark(*this);
    auto g = Lock();
    model_->sectors.Write(lba, data);
    KeepLocked();
}

std::size_t SimDrive::StoredSectorCount() const {
    auto g = Lock();
    return model_->sectors.Stored().size();
}

std::uint64_t SimDrive::CapacitySectors() const {
    auto g = Lock();
    return model_->AccessibleSectors();
}

int SimDrive::OpenError() {
    auto g = Lock();
    TickLocked();
    if (!model_->present) return ENOENT;
    return model_->faults.MatchOpen();
}

ScsiResult SimDrive::Scsi(const ScsiCommand& cmd) {
    const ChangeMark mark(*this);
    FaultPlan plan;
    RequestKey key;
    SenseFormat format = SenseFormat::Descriptor;
    {
        auto g = Lock();
        TickLocked();
        if (!model_->present) return ScsiSyscallFailed(ENODEV);
        key = model_->cfg.frontEnd == FrontEnd::Bridge ? BridgeRequestKey(*model_, cmd) : NativeUsbRequestKey(cmd);
        plan = model_->faults.Match(key);
        format = model_->cfg.senseFormat;
    }
    if (const int err = Delay(plan, cmd.timeout)) return ScsiSyscallFailed(err);
    // The modelled time of the transfer, on the real clock: past what the
    // time-out leaves, the host has given up on it.
    const DeviceTimeModel time = DeviceTime();
    const auto spent = std::chrono::steady_clock::now();
    SpendDeviceTime(cmd.data.size());
    SpendBusTime(cmd.data.size());
    const std::uint64_t limit = TimeoutMs(cmd.timeout);
    if ((time.real || time.busMbps > 0) && limit != UINT64_MAX &&
        std::chrono::steady_clock::now() - spent >
            std::chrono::milliseconds(static_cast<std::int64_t>(limit - std::min(plan.latencyMs, limit))))
        return ScsiSyscallFailed(kHostTimedOut);
    if (plan.fault && plan.fault->kind != FaultKind::Latency) return ScsiFault(*plan.fault, key, format);
    auto g = Lock();
    TickLocked();
    if (!model_->present) return ScsiSyscallFailed(ENODEV);
    ScsiResult r = model_->cfg.frontEnd == FrontEnd::Bridge ? BridgeScsi(*model_, cmd) : NativeUsbScsi(*model_, cmd);
    KeepLocked();
    return r;
}

// A task file reaches the drive as the host's SAT layer carries it, in the
// ATA PASS-THROUGH(16) block the Linux backend sends, and its answer is read
// the way that backend reads it: so the rack's sense formats, and the
// controller's own USB interface refusing the block (no ATA route there),
// reach the library exactly as a kernel hands them over.
AtaResult SimDrive::Ata(const AtaCommand& cmd) {
    const auto cdb = BuildAtaPassThrough16(cmd);
    return AtaResultFromScsi(cmd, Scsi(ScsiCommand{cdb, cmd.dir, cmd.data, cmd.timeout}));
}

}  // namespace qx::sim
