/*
 * Builds the whole simulated machine from a rack folder: the SimRack is loaded first, then the
 * [usb] and [disks] sections it kept are walked to build the USB hub tree, each drive's plug point
 * and the device tree's disk and device entries. Hubs get their ids as they are added, and a local
 * map of their port counts lets a later hub or port line name only hubs and ports declared above
 * it. The device tree's removal and reread callbacks lead back into the machine. Install hands the
 * rack, hub tree and device tree to the platform, and Uninstall clears all three.
 */
#include "sim/rack/sim_machine.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "platform/device_io.h"
#include "platform/folder_lock.h"
#include "platform/device_tree.h"
#include "platform/usb_tree.h"
#include "sim/rack/ini_text.h"
#include "sim/rack/path_case.h"
#include "sim/rack/rack_places.h"
#include "sim/rack/rack_volumes.h"
#include "sim/rack/usb_device_of.h"

namespace qx::sim {
namespace {

// Callers write "return Fail(...), nullptr" so one line both records the reason and returns an
// empty machine.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// True only for a hub already declared and a port no higher than its count: hub 0 with 8 ports
// accepts 0.8 but refuses 0.9, and an unknown hub refuses every port.
bool ValidPort(const std::map<int, int>& hubPorts, int hub, int port) {
    const auto it = hubPorts.find(hub);
    return it != hubPorts.end() && port <= it->second;
}

}  // namespace

std::unique_ptr<SimMachine> SimMachine::LoadFolder(const std::string& folder, std::string* error, FolderUse use) {
    // Read while no qxrack writes: rack.ini and the state files are one rack.
    // A folder that cannot be locked (there is none) fails in the load.
    const platform::FolderLock folderLock(folder);
    return LoadLockedFolder(folder, error, use);
}

std::unique_ptr<SimMachine> SimMachine::LoadLockedFolder(const std::string& folder, std::string* error,
                                                         FolderUse use) {
    auto machine = std::make_unique<SimMachine>();
    machine->rack_ = SimRack::LoadFolder(folder, error, use);
    if (!machine->rack_) return nullptr;

    // Lines in [usb] and [disks] name drives by section, so this map turns a section name into the
    // path the rack registered.
    std::map<std::string, std::string> pathOf;   // section name → drive path
    for (const auto& path : machine->rack_->Paths()) pathOf[machine->rack_->NameOf(path)] = path;

    // The lines were checked as the rack loaded (CheckRackPlaces), with the
    // reason for each refusal; what is refused here cannot be built at all.
    // They are the rack's, read under the same lock: rack.ini is not read
    // again.
    std::map<int, int> hubPorts;   // hub id → port count
    for (const IniSection& section : machine->rack_->FolderSectionsNamed({"usb", "disks"})) {
        if (section.name == "disks") {
            for (const auto& [key, diskName] : section) {
                const std::string name(diskName);
                const auto drive = pathOf.find(name);
                // A key other than "disk" is refused as well as an unknown section name.
                if (key != "disk" || drive == pathOf.end())
                    return Fail(error, "[disks] bad disk \"" + name + "\": no drive [" + name + "]"), nullptr;
                machine->devices_.AddDisk(drive->second);
            }
            continue;
        }
        if (section.name != "usb") continue;
        for (const auto& [key, line] : section) {
            const std::string value(line);
            if (key == "root") {
                const std::optional<int> ports = HubPortCount(value);
                if (!ports) return Fail(error, "[usb] bad root \"" + value + "\": " + kHubPortCountWhy), nullptr;
                // AddRootHub returns the new hub's id, which keys its port count for the lines
                // that follow.
                hubPorts[machine->usb_.AddRootHub(*ports)] = *ports;
            } else if (key == "hub") {
                // The value is "H.P:N": the text before the colon places the hub and the text
                // after it gives its port count; without a colon both are missing.
                const auto colon = value.find(':');
                const std::optional<int> ports =
                    colon == std::string::npos ? std::nullopt : HubPortCount(value.substr(colon + 1));
                const auto at = colon == std::string::npos ? std::nullopt : ParseHubPort(value.substr(0, colon));
                // The place is checked before the count, so a bad place is the reason reported
                // even when the count is bad too.
                if (!at || !ValidPort(hubPorts, at->first, at->second))
                    return Fail(error, "[usb] bad hub \"" + value + "\": no such port, or no port count (H.P:N)"), nullptr;
                const auto [parent, port] = *at;
                if (!ports) return Fail(error, "[usb] bad hub \"" + value + "\": " + kHubPortCountWhy), nullptr;
                hubPorts[machine->usb_.PlugHub(parent, port, *ports)] = *ports;
            } else if (key == "port") {
                std::istringstream words(value);
                std::string where, name, state;
                // Words after the third are ignored; a missing state word leaves the drive
                // plugged.
                words >> where >> name >> state;
                const auto at = ParseHubPort(where);
                if (!at || !ValidPort(hubPorts, at->first, at->second) || !(state.empty() || state == "unplugged"))
                    return Fail(error, "[usb] bad port \"" + value +
                                           "\": no such port, or more than \"unplugged\" after the drive"),
                           nullptr;
                const auto [hub, port] = *at;
                const auto drive = pathOf.find(name);
                if (drive == pathOf.end()) return Fail(error, "[usb] no drive [" + name + "]"), nullptr;
                // The drive's own path must give a usbstor device id, since its USB device and
                // instance names are built from it.
                if (!UsbStorDeviceId(drive->second))
                    return Fail(error, "[" + name + "] a drive on a USB port needs a usbstor interface path"), nullptr;
                const std::string listed =
                    machine->rack_->NamesDisksByPort() ? PortDiskPath(hub, port) : drive->second;
                const auto deviceId = UsbStorDeviceId(listed);
                const DriveConfig& cfg = machine->rack_->Find(drive->second)->Config();
                SimUsbDevice usb = UsbDeviceOf(cfg);
                // The driver key joins a fixed class key with the section name, so it differs for
                // each drive section.
                usb.driverKey = "{36fc9e60-c465-11cf-8056-444553540000}\\" + name;
                const std::string instanceId = MakeUsbStorNames(usb, cfg.serial).usbInstanceId;
                machine->devices_.AddDevice(usb.driverKey, instanceId);
                machine->AddPlugPoint(drive->second,
                                      {hub, port, std::move(usb), *deviceId, instanceId, NormalPath(listed), false});
                // A drive marked "unplugged" keeps its plug point but is only flagged in the rack,
                // so opens of it fail until it is plugged.
                if (state.empty()) machine->Plug(drive->second);
                else machine->rack_->SetUnplugged(drive->second, true);
            }
        }
    }
    SimMachine* self = machine.get();
    // The callbacks keep a raw pointer to the machine; devices_ is its member, so they cannot
    // outlive it.
    machine->devices_.OnRemoved([self](const std::string& path) { self->Unplug(path); });
    // A reread finds the partitions the drive's first sector now lists.
    machine->devices_.OnReread([self](const std::string& path) -> std::optional<std::vector<platform::Volume>> {
        const SimDrive* drive = self->rack_->Find(path);
        if (!drive) return std::nullopt;
        // Rebuilt from the drive's current first sector on each reread; an unknown path gives no
        // volumes.
        return VolumesOfDriveTable(path, *drive);
    });
    return machine;
}

void SimMachine::Install() {
    platform::SetDevices(rack_.get());
    platform::SetUsbHubs(&usb_);
    platform::SetDeviceTree(&devices_);
}

void SimMachine::Uninstall() {
    platform::SetDevices(nullptr);
    platform::SetUsbHubs(nullptr);
    platform::SetDeviceTree(nullptr);
}

std::unique_ptr<SimMachine> InstallBackendFromEnvironment(bool* simulated, std::string* error) {
    const char* folder = std::getenv("QX_SIM_RACK");
    *simulated = folder != nullptr && *folder != '\0';
    if (!*simulated) return nullptr;
    auto machine = SimMachine::LoadFolder(folder, error, FolderUse::Serve);
    if (!machine) return nullptr;
    // A program asked to leave its requests in a file keeps every one of them.
    const char* requests = std::getenv("QX_SIM_REQUEST_LOG");
    // A log the folder already enabled is left as it is.
    if (requests != nullptr && *requests != '\0' && !machine->Rack().Log().Enabled())
        machine->Rack().Log().Configure({.keep = true});
    machine->Install();
    return machine;
}

}  // namespace qx::sim
