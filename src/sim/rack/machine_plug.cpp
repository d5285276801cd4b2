// A drive taken off its USB port and put back while a program runs: what
// the host sees of it (the USB device on the hub port, the disk interface
// under it) goes and comes as one, while the drive keeps its state.
#include "sim/rack/sim_machine.h"

#include <string>

#include "sim/rack/path_case.h"
#include "sim/rack/rack_volumes.h"

namespace qx::sim {
namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// A loaded rack keeps its paths in their normal form; a caller may give
// any case.
// A port's path (a rack that names its disks by port) is the drive
// plugged there now.
std::map<std::string, SimMachine::PlugPoint>::iterator SimMachine::PlugAt(const std::string& path) {
    auto it = plugs_.find(path);
    if (it == plugs_.end()) it = plugs_.find(NormalPath(path));
    for (auto p = plugs_.begin(); it == plugs_.end() && p != plugs_.end(); ++p)
        if (p->second.plugged && p->second.listed == NormalPath(path)) it = p;
    return it;
}

void SimMachine::AddPlugPoint(const std::string& path, PlugPoint point) {
    std::lock_guard<std::mutex> hold(plugLock_);
    plugs_[path] = std::move(point);
}

bool SimMachine::Plugged(const std::string& path) const {
    std::lock_guard<std::mutex> hold(plugLock_);
    auto it = plugs_.find(path);
    if (it == plugs_.end()) it = plugs_.find(NormalPath(path));
    return it != plugs_.end() && it->second.plugged;
}

std::string SimMachine::DiskPathOf(const std::string& path) {
    std::lock_guard<std::mutex> hold(plugLock_);
    const auto it = PlugAt(path);
    return it == plugs_.end() ? path : it->second.listed;
}

bool SimMachine::Plug(const std::string& given, std::string* error) {
    std::lock_guard<std::mutex> hold(plugLock_);
    const auto it = PlugAt(given);
    const std::string& path = it == plugs_.end() ? given : it->first;
    if (it == plugs_.end()) return Fail(error, "no drive on a USB port at " + path);
    PlugPoint& p = it->second;
    if (p.plugged) return Fail(error, "already plugged: " + path);
    // Another drive may wait beside a port; one at a time is on it.
    for (const auto& [other, point] : plugs_)
        if (point.plugged && point.hub == p.hub && point.port == p.port)
            return Fail(error, "USB port " + std::to_string(p.hub) + "." + std::to_string(p.port) + " holds " + other +
                                   ": unplug it first");
    // A fresh device node, as the system gives a re-enumerated device.
    devices_.AddDisk(p.listed, p.deviceId, p.instanceId);
    // Its volumes: the one its description gives, else those its partition
    // table lists, as the system reads them on arrival.
    if (const SimDrive* drive = rack_->Find(path)) {
        if (drive->Config().volume) ListDriveVolume(devices_, p.listed, drive->Config());
        else devices_.SetVolumes(p.listed, VolumesOfDriveTable(p.listed, *drive));
    }
    usb_.PlugDevice(p.hub, p.port, p.usb);
    if (p.listed != path) rack_->SetPortPath(p.listed, path);
    rack_->SetUnplugged(path, false);
    p.plugged = true;
    return true;
}

bool SimMachine::Unplug(const std::string& given, std::string* error) {
    std::lock_guard<std::mutex> hold(plugLock_);
    const auto it = PlugAt(given);
    const std::string& path = it == plugs_.end() ? given : it->first;
    if (it == plugs_.end()) return Fail(error, "no drive on a USB port at " + path);
    PlugPoint& p = it->second;
    if (!p.plugged) return Fail(error, "not plugged: " + path);
    rack_->SetUnplugged(path, true);
    if (p.listed != path) rack_->SetPortPath(p.listed, "");
    usb_.Unplug(p.hub, p.port);
    devices_.RemoveDisk(p.listed);
    p.plugged = false;
    return true;
}

}  // namespace qx::sim
