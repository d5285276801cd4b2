// Plugging and unplugging simulated drives while programs run. Every
// program serving the rack listens on a FIFO of its own in the rack folder
// ("control-PID-N.fifo"); qxrack records each change in rack.ini (the truth
// for programs started later) and writes one line ("plug PATH", "unplug
// PATH") to every listener's FIFO. Each program applies it to its loaded
// machine and reports it as the arrival or removal a real USB device would
// cause. A FIFO no program reads any more (its program killed) is removed
// by the next qxrack that finds it; a listener that does not read never
// holds qxrack up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_events.h"
#include "sim/rack/sim_machine.h"

namespace qx::sim {

inline constexpr char kControlFifoPrefix[] = "control-";
inline constexpr char kControlFifoSuffix[] = ".fifo";

class RackControl final : public platform::DeviceEventSource {
public:
    // Makes this listener's FIFO (removed again with it). Empty, with the
    // reason, when it cannot be made or opened. The machine may be given as
    // a function, for a program that loads its machine anew (a rescan): each
    // line goes to the machine loaded then.
    using MachineOf = std::function<SimMachine&()>;
    static std::unique_ptr<RackControl> Open(const std::string& folder, SimMachine& machine,
                                             std::string* error = nullptr);
    static std::unique_ptr<RackControl> Open(const std::string& folder, MachineOf machine,
                                             std::string* error = nullptr);
    ~RackControl() override;
    RackControl(const RackControl&) = delete;
    RackControl& operator=(const RackControl&) = delete;

    int Descriptor() const override { return readFd_; }
    // Applies every complete line that has arrived; a line that names no
    // drive of the machine, or a change already made, is traced and gives
    // no event.
    std::vector<platform::DeviceEvent> ReadEvents() override;

private:
    RackControl(MachineOf machine, int readFd, int keepFd, std::string path);
    std::optional<platform::DeviceEvent> Apply(const std::string& line);

    MachineOf machine_;
    int readFd_;
    int keepFd_;          // our own writer, so the FIFO never reads as ended
    std::string path_;    // the FIFO, removed with the listener
    std::string partial_;
};

// Makes the rack's control channel the platform's device-event source.
void InstallRackControl(const std::string& folder, SimMachine& machine);
void InstallRackControl(const std::string& folder, RackControl::MachineOf machine);

enum class SendResult { Delivered, NoListener, Failed };
// qxrack's side: one command line to every running program. Delivered when
// at least one took it (*listeners says how many); Failed, with the
// reasons, when one could not be written to (its FIFO full, say) and none
// took it.
SendResult SendRackCommand(const std::string& folder, const std::string& line, std::string* error = nullptr,
                           int* listeners = nullptr);

// With no program running: marks the drive's port line in the folder's
// rack.ini as unplugged, or plugged again (the caller holds the folder's lock).
bool SetPluggedInFolder(const std::string& folder, const std::string& path, bool plugged,
                        std::string* error = nullptr);

}  // namespace qx::sim
