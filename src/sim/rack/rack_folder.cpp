// The rack as a folder: "rack.ini" plus one state file per drive, and the
// raw image export of a drive's user sectors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/folder_lock.h"
#include "platform/trace_sink.h"
#include "sim/rack/drive_config_text.h"
#include "sim/rack/log_options_text.h"
#include "sim/model/drive_model.h"
#include "sim/rack/sim_rack.h"

#include "sim/rack/device_time.h"
#include "sim/rack/drive_journal.h"
#include "sim/rack/path_case.h"
#include "sim/rack/rack_keys.h"
#include "sim/rack/rack_ini_file.h"
#include "sim/rack/rack_places.h"
#include "sim/rack/state_file.h"

namespace qx::sim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRackSection = "rack";

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The section name becomes a file name: keep it to a plain word.
bool PlainName(const std::string& name) {
    if (name.empty() || name == "rack") return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// A program serving the drives keeps their journals; one that cannot (a
// folder it may only read) serves them as before, its changes saved at exit
// as far as it can. Empty, with no error, for a journal not to be had.
std::unique_ptr<DriveJournal> OpenJournal(const std::string& folder, const std::string& name, FolderUse use,
                                          std::string* error) {
    if (use == FolderUse::Serve) {
        std::string why;
        if (auto kept = DriveJournal::Open(folder, name, DriveJournal::Use::Keep, &why)) return kept;
        platform::DebugOutput("rack: " + why + ": the drive's changes are kept only at the program's exit\n");
    }
    return DriveJournal::Open(folder, name, DriveJournal::Use::Read, error);
}

}  // namespace

SimRack::FileStamp SimRack::StampOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

std::unique_ptr<SimRack> SimRack::LoadFolder(const std::string& folder, std::string* error, FolderUse use) {
    std::vector<IniSection> sections;
    {
        // The text goes once parsed: the sections hold all it says.
        const auto text = ReadRackIniText(folder, error);
        if (!text) return nullptr;
        sections = ParseIni(*text);
    }
    auto rack = std::make_unique<SimRack>();
    // The device time is the process's: set only once the whole rack loaded.
    std::optional<DeviceTimeModel> time;
    std::map<std::string, std::string> sectionOf;   // drive path -> section
    if (!CheckRackKeys(sections, error) || !CheckRackPlaces(sections, error)) return nullptr;
    for (IniSection& section : sections) {
        const std::optional<std::string_view> path = section.Find("path");
        if (section.name == "rack") {
            time.emplace();
            if (!DeviceTimeFromIni(section, *time, error)) return nullptr;
        }
        if (!path) {
            if (section.name == kRackSection) {
                const std::optional<std::string_view> log = section.Find("log");
                const auto options = log ? LogOptionsFromText(*log) : std::optional<LogOptions>(LogOptions{});
                if (!options) {
                    Fail(error, "[rack] bad log \"" + std::string(*log) + "\"");
                    return nullptr;
                }
                rack->Log().Configure(*options);
                const std::optional<std::string_view> names = section.Find("disk_names");
                if (names && *names != "drive" && *names != "port") {
                    Fail(error, "[rack] bad disk_names \"" + std::string(*names) +
                                    "\": drive (each USB disk under its own path) or port (under its hub port's, "
                                    "as Linux names it)");
                    return nullptr;
                }
                rack->namesByPort_ = names == "port";
            }
            // Kept whole, not copied: a large section is held once.
            rack->sections_.push_back({std::move(section), false});
            continue;
        }
        DriveConfig cfg;
        if (!PlainName(section.name)) {
            Fail(error, "bad drive name [" + section.name + "]");
            return nullptr;
        }
        if (!ConfigFromIni(section, cfg, error)) return nullptr;
        // Kept in the one form the programs compare paths by.
        const std::string written = UnescapeBytes(*path);
        if (const auto why = PathFault(written)) {
            Fail(error, "[" + section.name + "] path=" + std::string(*path) + ": " + *why);
            return nullptr;
        }
        const std::string drivePath = NormalPath(written);
        // One section per drive: a second with its name would share its
        // state file, a second with its path would be the same drive twice.
        for (const auto& [otherPath, other] : sectionOf)
            if (other == section.name) {
                Fail(error, "[" + section.name + "] is described twice");
                return nullptr;
            }
        if (const auto it = sectionOf.find(drivePath); it != sectionOf.end()) {
            Fail(error, "[" + section.name + "] path=" + std::string(*path) + ": the drive of [" + it->second +
                            "] already has it (paths compare without regard to case)");
            return nullptr;
        }
        sectionOf[drivePath] = section.name;
        {
            std::unique_lock g(rack->lock_);
            rack->names_[drivePath] = section.name;
        }
        rack->sections_.push_back({{section.name, {}}, true});
        SimDrive& drive = rack->AddDrive(drivePath, cfg);
        for (const std::string& line : section.All("fault")) {
            std::string why;
            const auto rule = FaultFromText(line, &why);
            if (!rule) {
                Fail(error, "[" + section.name + "] bad fault \"" + line + "\": " + why);
                return nullptr;
            }
            drive.AddFault(*rule);
        }
        const fs::path state = StateFileOf(folder, section.name);
        {
            std::lock_guard s(rack->savedFolderLock_);
            rack->stamps_[drivePath] = StampOf(state.string());
        }
        std::string why;
        // The journal's lock before the state file is read: no fold comes
        // in between.
        auto journal = OpenJournal(folder, section.name, use, &why);
        if (!journal && !why.empty()) {
            Fail(error, "[" + section.name + "] " + why);
            return nullptr;
        }
        {
            auto lock = drive.Lock();
            std::error_code ec;
            // Anything under the state's name but nothing at all is read (and
            // refused there when it is no state file).
            if ((fs::symlink_status(state, ec).type() != fs::file_type::not_found &&
                 !LoadDriveState(drive.Model(), state.string(), &why)) ||
                (journal && !journal->Replay(drive.Model(), &why))) {
                Fail(error, "[" + section.name + "] " + why);
                return nullptr;
            }
        }
        // A journal that cannot be kept (a full disk) leaves the drive saved
        // at exit, as a rack read from the folder is.
        if (journal && journal->Kept()) drive.KeepChangesIn(std::move(journal));
        // As the folder has it: a drive without a state file is the drive
        // its section describes, and a save that did not change it writes
        // nothing for it (another writer's file may come meanwhile).
        drive.MarkSaved(drive.Changes());
    }
    if (time) SetDeviceTime(*time);
    std::lock_guard g(rack->savedFolderLock_);
    rack->savedFolder_ = folder;
    return rack;
}

void SimRack::SetFolderLog(const LogOptions& options) {
    Log().Configure(options);
    std::unique_lock g(lock_);
    for (FolderSection& s : sections_) {
        if (s.drive || s.text.name != kRackSection) continue;
        for (std::size_t i = 0; i < s.text.size(); ++i)
            if (s.text[i].key == "log") {
                s.text.SetValue(i, LogOptionsToText(options));
                return;
            }
        s.text.Add("log", LogOptionsToText(options));
        return;
    }
    sections_.insert(sections_.begin(), {{kRackSection, {{"version", "1"}, {"log", LogOptionsToText(options)}}}, false});
}

std::vector<IniSection> SimRack::FolderSectionsNamed(std::initializer_list<std::string_view> names) const {
    std::shared_lock g(lock_);
    std::vector<IniSection> out;
    for (const FolderSection& s : sections_)
        if (!s.drive && std::find(names.begin(), names.end(), s.text.name) != names.end()) out.push_back(s.text);
    return out;
}

// The sections to write, in the order read; the caller holds the lock.
std::vector<SimRack::FolderSection> SimRack::SavedLayout() const {
    // A rack that was not read from a folder starts its file with its own section.
    std::vector<FolderSection> layout = sections_;
    if (layout.empty()) layout.push_back({{kRackSection, {{"version", "1"}}}, false});
    // Drives plugged since the load follow the last drive read.
    std::set<std::string> listed;
    auto newAt = layout.end();
    for (auto it = layout.begin(); it != layout.end(); ++it) {
        if (!it->drive) continue;
        listed.insert(it->text.name);
        newAt = it + 1;
    }
    std::vector<FolderSection> added;
    for (const auto& [path, entry] : drives_) {
        const std::string& name = names_.at(path);
        if (!listed.contains(name)) added.push_back({{name, {}}, true});
    }
    layout.insert(newAt, added.begin(), added.end());
    return layout;
}

// One drive's state file to write: its bytes are taken under the drive's own
// lock, then written with no lock held.
struct SimRack::StateJob {
    SimDrive* drive;
    std::string path;   // the drive's
    std::string file;
    std::string error;
    bool ok = true;
    bool fold = false;   // the drive's journal folded into its state file
};

// Each drive on its own thread (one alone on the caller's). The caller keeps
// the registry read-locked, so no drive goes away meanwhile.
bool SimRack::WriteStateJobs(std::vector<StateJob>& jobs, std::string* error) const {
    const auto write = [](StateJob& job) {
        if (job.fold) {
            auto lock = job.drive->Lock();
            bool gone = false;
            job.ok = job.drive->Journal()->Fold(std::as_const(*job.drive).Model(), &gone, &job.error);
            if (gone) platform::DebugOutput("rack: " + job.file + " is another drive's now; nothing is saved there\n");
            return;
        }
        std::vector<std::uint8_t> bytes;
        std::uint64_t changes = 0;
        {
            auto lock = job.drive->Lock();
            changes = job.drive->Changes();
            bytes = DriveStateBytes(std::as_const(*job.drive).Model());
        }
        job.ok = WriteDriveState(bytes, job.file, &job.error);
        if (job.ok) job.drive->MarkSaved(changes);
    };
    if (jobs.size() == 1) {
        write(jobs.front());
    } else {
        std::vector<std::jthread> threads;
        threads.reserve(jobs.size());
        std::string unthreaded, why;   // the drives saved without a thread of their own
        for (StateJob& job : jobs) {
            try {
                threads.push_back(startThread_([&write, &job] { write(job); }));
            } catch (const std::system_error& e) {
                // No thread (a process limit): the file is written here,
                // and nothing waits for a thread that never started.
                unthreaded += (unthreaded.empty() ? "" : " ") + fs::path(job.file).filename().string();
                why = e.code().message();
                write(job);
            }
        }
        if (!unthreaded.empty()) {
            const std::string text =
                "rack: no thread could be started to save " + unthreaded + " (" + why + "): saved without one";
            std::fprintf(stderr, "%s\n", text.c_str());
            platform::DebugOutput(text + "\n");
        }
    }
    std::lock_guard s(savedFolderLock_);
    for (const StateJob& job : jobs)
        if (job.ok) stamps_[job.path] = StampOf(job.file);
    for (const StateJob& job : jobs)
        if (!job.ok) return Fail(error, job.error);
    return true;
}

std::vector<IniSection> SimRack::FolderSections() const {
    std::shared_lock g(lock_);
    std::map<std::string, std::string> pathOf;   // name -> path of the drives plugged now
    for (const auto& [path, entry] : drives_) pathOf[names_.at(path)] = path;
    std::vector<IniSection> sections;
    for (FolderSection& s : SavedLayout()) {
        if (!s.drive) {
            sections.push_back(std::move(s.text));
            continue;
        }
        const auto at = pathOf.find(s.text.name);
        if (at == pathOf.end()) continue;   // removed since the load
        IniSection out{s.text.name, {{"path", EscapeBytes(at->second)}}};
        SimDrive& drive = *drives_.find(at->second)->second.drive;
        {
            auto lock = drive.Lock();
            const DriveModel& m = std::as_const(drive).Model();
            ConfigToIni(m.cfg, out);
            for (const FaultRule& rule : m.faults.Rules()) out.Add("fault", FaultToText(rule));
        }
        sections.push_back(std::move(out));
    }
    return sections;
}

bool SimRack::SaveStateFiles(const std::string& folder, std::string* error) const {
    std::shared_lock g(lock_);
    const bool sameFolder = [&] {
        std::lock_guard s(savedFolderLock_);
        return savedFolder_ == folder;
    }();
    std::vector<StateJob> jobs;
    for (const auto& [path, entry] : drives_) {
        if (!sameFolder || entry.drive->SavedChanges() != entry.drive->Changes())
            jobs.push_back({entry.drive.get(), path, StateFileOf(folder, names_.at(path)), {}});
    }
    if (!WriteStateJobs(jobs, error)) return false;
    std::lock_guard s(savedFolderLock_);
    savedFolder_ = folder;
    return true;
}

bool SimRack::SaveState(const std::string& folder, std::string* error) const {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return SaveStateFiles(folder, error) && WriteRackIniText(folder, WriteIni(FolderSections()), error);
}

bool SimRack::SaveRunChanges(const std::string& folder, std::string* error) const {
    const platform::FolderLock folderLock(folder);
    if (!folderLock.Held()) return Fail(error, folderLock.Error());
    // The rack as it is now: drives may have come and gone since the load.
    const auto text = ReadRackIniText(folder, error);
    if (!text) return false;
    std::set<std::string> described;
    for (const IniSection& section : ParseIni(*text))
        if (section.Find("path")) described.insert(section.name);
    std::shared_lock g(lock_);
    std::vector<StateJob> jobs;
    for (const auto& [path, entry] : drives_) {
        const std::string& name = names_.at(path);
        // A journal holds every change already: folded, it is the state
        // file, unless qxrack removed the drive (its files are then gone).
        if (entry.drive->Journal()) {
            if (described.contains(name)) jobs.push_back({entry.drive.get(), path, StateFileOf(folder, name), {}, true, true});
            continue;
        }
        if (entry.drive->SavedChanges() == entry.drive->Changes()) continue;
        const std::string file = StateFileOf(folder, name);
        const FileStamp seen = [&] {
            std::lock_guard s(savedFolderLock_);
            const auto it = stamps_.find(path);
            return it == stamps_.end() ? FileStamp{} : it->second;
        }();
        // A drive removed meanwhile, or removed and another added under its
        // name (its state file is then a new one), is no longer this drive.
        if (!described.contains(name) || StampOf(file) != seen) {
            platform::DebugOutput("rack: [" + name + "] changed in " + folder + " meanwhile; its state is not saved\n");
            continue;
        }
        jobs.push_back({entry.drive.get(), path, file, {}});
    }
    return WriteStateJobs(jobs, error);
}

bool SimRack::ExportImage(const std::string& path, const std::string& imageFile) const {
    const std::shared_ptr<SimDrive> drive = DriveAt(path);
    if (!drive) return false;
    const int fd = ::open(imageFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    auto lock = drive->Lock();
    const DriveModel& m = drive->Model();
    // The file gets the drive's size first, so unwritten sectors stay holes.
    bool ok = ::ftruncate(fd, static_cast<off_t>(m.AccessibleSectors() * kSectorSize)) == 0;
    for (const auto& [lba, sector] : m.sectors.Stored()) {
        if (!ok || lba >= m.AccessibleSectors()) break;
        ok = ::pwrite(fd, sector.data(), kSectorSize, static_cast<off_t>(lba * kSectorSize)) ==
             static_cast<ssize_t>(kSectorSize);
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace qx::sim
