// qxrack: makes and changes simulated rack folders.
//
//   qxrack create FOLDER
//   qxrack list   FOLDER
//   qxrack add    FOLDER PATH [key=value ...] [--port H.P|none] [--unplugged]
//                 (keys as in rack.ini; a USB disk goes on the next free port
//                 of the rack's USB tree, or on the one named, or on none;
//                 unplugged it waits off its port, beside the drive on it:
//                 unplug that one and plug this to swap drives on the port)
//   qxrack remove FOLDER PATH                   (its port is free again)
//   qxrack break  FOLDER PATH FAULT...          (e.g. hang opcode=0x28 count=1)
//   qxrack mend   FOLDER PATH                   (drops the drive's faults)
//   qxrack plug|unplug FOLDER PATH              (in the folder, and to every running program)
//   qxrack log    FOLDER off|all|ring N         (the request log of programs run on the rack)
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_lock.h"
#include "sim/model/drive_model.h"
#include "sim/model/sim_firmware_image.h"
#include "sim/control/rack_control.h"
#include "sim/control/rack_usb_ports.h"
#include "sim/rack/drive_config_text.h"
#include "sim/rack/drive_journal.h"
#include "sim/rack/ini_text.h"
#include "sim/rack/log_options_text.h"
#include "sim/rack/path_case.h"
#include "sim/rack/same_drive_path.h"
#include "sim/rack/sim_machine.h"
#include "sim/rack/sim_rack.h"
#include "sim/rack/state_file.h"

namespace {

using qx::sim::SimRack;

int Usage() {
    std::fputs("usage: qxrack create|list FOLDER\n"
               "       qxrack add FOLDER PATH [key=value ...] [--port H.P|none] [--unplugged]\n"
               "       qxrack remove|mend|show FOLDER PATH\n"
               "       qxrack plug|unplug FOLDER PATH\n"
               "       qxrack break FOLDER PATH KIND [opcode=.. sub=.. skip=.. count=.. errno=.. ata=.. ms=..]\n"
               "       qxrack log FOLDER off|all|ring N\n",
               stderr);
    return 2;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "qxrack: %s\n", text.c_str());
    return 1;
}

int UsageWhy(const std::string& text) {
    std::fprintf(stderr, "qxrack: %s\n", text.c_str());
    return Usage();
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// What a program run on the rack keeps, said where the setting is made: the
// environment's request-log file outranks "off".
std::string LogSettingText(const qx::sim::LogOptions& options) {
    const std::string setting = "request log " + qx::sim::LogOptionsToText(options) + ": ";
    if (!options.keep)
        return setting + "programs run on this rack keep no request, but one run with QX_SIM_REQUEST_LOG set "
                         "keeps every request and appends them to that file at exit (the variable wins over off)";
    const std::string kept = options.ringSize == 0
                                 ? "every request"
                                 : "each drive's last " + std::to_string(options.ringSize) + " requests";
    return setting + "programs run on this rack keep " + kept +
           "; one run with QX_SIM_REQUEST_LOG set appends them to that file at exit";
}

// rack.ini records the change (the truth for a program started later), and
// every running program applies it to its machine and sees the device come
// or go.
int PlugOrUnplug(const std::string& verb, const std::string& folder, const std::string& path) {
    std::string error;
    // The path is checked first: a running program would only trace a line
    // it cannot apply.
    std::vector<qx::sim::IniSection> sections;
    if (!qx::sim::ReadRackIni(folder, sections, &error)) return Fail(error);
    const std::string name = qx::sim::DriveSectionAt(sections, path);
    if (name.empty()) return Fail("no drive at " + path);
    if (qx::sim::UsbPortOf(sections, name).empty()) return Fail("[" + name + "] sits on no USB port");
    if (!qx::sim::SetPluggedInFolder(folder, path, verb == "plug", &error)) return Fail(error);
    int listeners = 0;
    const auto sent = qx::sim::SendRackCommand(folder, verb + " " + path, &error, &listeners);
    if (!error.empty())
        std::fprintf(stderr, "qxrack: rack.ini records %s, but a running program was not told: %s\n", verb.c_str(),
                     error.c_str());
    if (sent == qx::sim::SendResult::Delivered && listeners == 1)
        std::printf("sent to the running program: %s %s\n", verb.c_str(), path.c_str());
    else if (sent == qx::sim::SendResult::Delivered)
        std::printf("sent to %d running programs: %s %s\n", listeners, verb.c_str(), path.c_str());
    return sent == qx::sim::SendResult::Failed ? 1 : 0;
}

// A USB disk goes on a port of the rack's USB tree, or no program would see
// it: the one named, or the next free one. "--port none" keeps it off the
// tree (a caller that lists it under [disks], or wants it unplugged for good).
int Add(SimRack& rack, const std::string& folder, const std::string& path, const std::vector<std::string>& args) {
    std::string error;
    if (path.size() > qx::sim::kLongestDrivePath)
        return Fail("bad path \"" + qx::sim::EscapeBytes(path) + "\": " + std::to_string(path.size()) +
                    " characters, and the programs take a path of at most " +
                    std::to_string(qx::sim::kLongestDrivePath) + " (no program would list the drive)");
    qx::sim::IniSection section{"args", {}};
    std::optional<std::string> port;   // as given
    bool unplugged = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--unplugged") {
            unplugged = true;
            continue;
        }
        if (args[i] == "--port") {
            if (i + 1 == args.size()) return UsageWhy("--port needs a port (H.P, e.g. 0.1) or none");
            port = args[++i];
            continue;
        }
        const auto eq = args[i].find('=');
        if (eq == std::string::npos) return UsageWhy("\"" + args[i] + "\" is no key=value (nor --port)");
        const std::string key = args[i].substr(0, eq);
        if (!qx::sim::IsDriveConfigKey(key)) return Fail("unknown key: " + key);
        if (section.Find(key)) return Fail(key + ": given twice (one value only)");
        section.Add(key, std::string_view(args[i]).substr(eq + 1));
    }
    qx::sim::DriveConfig cfg;
    if (!qx::sim::ConfigFromIni(section, cfg, &error)) return Fail(error);
    // A drive at that path already is one with a state of its own (what a
    // round made of it): adding over it would start it afresh.
    if (rack.Find(path))
        return Fail("[" + rack.NameOf(path) + "] has that path already (paths compare without regard to case): "
                    "qxrack remove it first to put a new drive there");
    // Nor beside a drive the programs would take it for: one of the two would
    // be produced on the other's port and the other left out of the round.
    if (const std::string same = qx::sim::PathTakenForSameDrive(rack, path); !same.empty())
        return Fail("[" + rack.NameOf(same) + "] is at \"" + qx::sim::EscapeBytes(same) +
                    "\", which the programs would take for the same drive (they find a USB disk's port by the "
                    "device ID its path holds, and one path holds the other's): qxrack remove it first to put a "
                    "new drive there");
    std::vector<qx::sim::IniSection> lines;
    if (!qx::sim::ReadRackIni(folder, lines, &error)) return Fail(error);
    rack.AddDrive(path, cfg);
    const std::string name = rack.NameOf(path);
    const std::string where = port && *port != "none" ? *port : "";
    bool place = false;
    if (unplugged && (!port || *port == "none")) return UsageWhy("--unplugged needs the port it waits beside (--port H.P)");
    if (port ? *port != "none" : qx::sim::UsbDiskPath(path)) {
        if (!qx::sim::UsbDiskPath(path)) return Fail("a drive on a USB port needs a usbstor interface path");
        // Refused before anything is written.
        if (!qx::sim::PlaceOnUsbPort(lines, name, where, &error, unplugged)) return Fail(error);
        place = true;
    }
    // A state file or journal left under the new drive's name (by a drive
    // removed, or a rack created over an old one) is another drive's: it must not be
    // loaded as this one's.
    qx::sim::RemoveDriveFiles(folder, name);
    // The drive's section and its port line go in one write of rack.ini.
    // Its state is written whole beside its state file first and takes that
    // name only once rack.ini describes the new drive: a failure on the way
    // leaves rack.ini as it was and no state file under the name.
    lines = rack.FolderSections();
    std::optional<std::string> at;
    if (place && !(at = qx::sim::PlaceOnUsbPort(lines, name, where, &error, unplugged))) return Fail(error);
    const std::filesystem::path state = qx::sim::StateFileOf(folder, name);
    const std::string next = state.string() + ".next";
    const qx::sim::SimDrive& drive = *rack.Find(path);
    bool saved = false;
    {
        const auto lock = drive.Lock();
        saved = qx::sim::SaveDriveState(drive.Model(), next, &error);
    }
    saved = saved && qx::sim::WriteRackIni(folder, lines, &error);
    std::error_code ec;
    if (!saved) {
        std::filesystem::remove(next, ec);
        return Fail(error);
    }
    std::filesystem::rename(next, state, ec);
    if (ec) return Fail("[" + name + "] is in rack.ini, but its fresh state could not replace " + state.string() + ": " +
                        ec.message());
    if (at) std::printf("%s on USB port %s%s\n", name.c_str(), at->c_str(), unplugged ? ", unplugged" : "");
    else std::printf("%s on no USB port\n", name.c_str());
    return 0;
}

// The drive's section goes with the save; its port and [disks] lines go too,
// or the rack would name a drive it no longer has.
// The state file goes only once rack.ini no longer names the drive.
int Remove(SimRack& rack, const std::string& folder, const std::string& path) {
    std::string error;
    const std::string name = rack.NameOf(path);
    rack.RemoveDrive(path);
    std::vector<qx::sim::IniSection> lines = rack.FolderSections();
    qx::sim::DropDriveLines(lines, name);
    if (!qx::sim::WriteRackIni(folder, lines, &error)) return Fail(error);
    qx::sim::RemoveDriveFiles(folder, name);
    return 0;
}

// The levels of folder that are not there yet, deepest first.
std::vector<std::filesystem::path> MissingLevels(std::filesystem::path folder) {
    namespace fs = std::filesystem;
    if (!folder.has_filename()) folder = folder.parent_path();   // "rack/" is "rack"
    std::vector<fs::path> missing;
    std::error_code ec;
    for (; !folder.empty() && fs::symlink_status(folder, ec).type() == fs::file_type::not_found;
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path()) break;
    }
    return missing;
}

// A new rack only where there is none: an existing one would lose its
// drives and leave their state files to the next drives given their names.
// A create that fails leaves no folder it made (a full disk would otherwise
// leave an empty one, which the next create takes for a rack's place), and
// says the system's reason for the step that failed.
int Create(const std::string& folder) {
    namespace fs = std::filesystem;
    const std::vector<fs::path> made = MissingLevels(folder);
    const auto undo = [&made](const std::string& why) {
        std::error_code ignored;
        for (const fs::path& level : made) fs::remove(level, ignored);   // only while empty
        return Fail(why);
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return undo("cannot make the folder " + folder + ": " + ec.message());
    // One writer at a time, with every other qxrack and a program's save.
    const qx::platform::FolderLock lock(folder);
    if (!lock.Held()) return undo(lock.Error());
    const auto ini = fs::path(folder) / "rack.ini";
    if (fs::symlink_status(ini, ec).type() != fs::file_type::not_found)
        return Fail(ini.string() + " exists: the folder already holds a rack (qxrack add and remove change its "
                                   "drives; for a new rack use another folder, or delete this one first)");
    std::string error;
    return SimRack().SaveState(folder, &error) ? 0 : undo(error);
}

bool IsCommand(const std::string& verb) {
    for (const char* known : {"create", "list", "add", "remove", "break", "mend", "show", "plug", "unplug", "log"})
        if (verb == known) return true;
    return false;
}

// What a drive holds now: its controller's state and the serial the
// firmware in its code blocks answers with (none when they hold no
// firmware), as the drive would show them when next powered.
int Show(SimRack& rack, const std::string& path) {
    qx::sim::SimDrive* drive = rack.Find(path);
    if (!drive) return Fail("no drive at " + path);
    auto lock = drive->Lock();
    const qx::sim::DriveModel& m = std::as_const(*drive).Model();
    const auto serial = qx::sim::CarriedSerial(m);
    std::printf("state=%s serial=%s\n", qx::sim::StateText(m.state).c_str(), serial ? serial->c_str() : "");
    return 0;
}

int Run(const std::string& verb, const std::string& folder, std::vector<std::string> rest) {
    // A word that is no command is a wrong command line, whatever the folder holds.
    if (!IsCommand(verb)) return UsageWhy("no command \"" + verb + "\"");
    std::string error;
    const bool withPath = verb == "plug" || verb == "unplug" || verb == "add" || verb == "remove" ||
                          verb == "break" || verb == "mend";
    if (withPath && !rest.empty()) {
        // One form of each path, the one the programs compare by.
        if (const auto why = qx::sim::PathFault(rest[0]))
            return Fail("bad path \"" + qx::sim::EscapeBytes(rest[0]) + "\": " + *why);
        rest[0] = qx::sim::NormalPath(rest[0]);
    }
    if (verb == "create") return Create(folder);
    // One writer at a time, from the read to the write, with every other
    // qxrack and a program's save: none loses another's change. A folder
    // that is not there has nothing to lock; the command then says why.
    std::error_code ec;
    const qx::platform::FolderLock lock(folder);
    if (!lock.Held() && std::filesystem::exists(folder, ec)) return Fail(lock.Error());
    if (verb == "plug" || verb == "unplug") return rest.size() == 1 ? PlugOrUnplug(verb, folder, rest[0]) : Usage();
    // Loaded as a program loads it, so a rack qxrack accepts is one the
    // programs accept.
    auto machine = qx::sim::SimMachine::LoadLockedFolder(folder, &error);
    if (!machine) return Fail(error);
    SimRack* rack = &machine->Rack();
    if (verb == "list") {
        for (const auto& path : rack->Paths()) {
            const auto faults = rack->Find(path)->Faults();
            std::printf("%s  %s  %zu fault(s)\n", rack->NameOf(path).c_str(), path.c_str(), faults.size());
        }
        return 0;
    }
    if (rest.empty()) return Usage();
    if (verb == "log") {
        const auto options = qx::sim::LogOptionsFromText(Join(rest));
        if (!options) return Fail("bad log setting: " + Join(rest));
        rack->SetFolderLog(*options);
        if (!qx::sim::WriteRackIni(folder, rack->FolderSections(), &error)) return Fail(error);
        std::printf("%s\n", LogSettingText(*options).c_str());
        return 0;
    }
    const std::string& path = rest[0];
    const std::vector<std::string> args(rest.begin() + 1, rest.end());
    if (verb == "show") return args.empty() ? Show(*rack, path) : Usage();
    if (verb == "add") return Add(*rack, folder, path, args);
    if (verb == "remove" || verb == "break" || verb == "mend") {
        qx::sim::SimDrive* drive = rack->Find(path);
        if (!drive) return Fail("no drive at " + path);
        if (verb == "remove") return Remove(*rack, folder, path);
        if (verb == "mend") drive->ClearFaults();
        if (verb == "break") {
            std::string why;
            const auto rule = qx::sim::FaultFromText(Join(args), &why);
            if (!rule) return Fail("bad fault \"" + Join(args) + "\": " + why);
            drive->AddFault(*rule);
        }
    } else {
        return Usage();
    }
    // Faults live in rack.ini; the drive's state file stays as it is.
    return qx::sim::WriteRackIni(folder, rack->FolderSections(), &error) ? 0 : Fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    return Run(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
}
