// The simulated drive rack: a backend of the platform's device I/O. Drives are
// registered by interface path; every request can be logged and made to
// fail. Tests install a SimRack with platform::SetDevices.
//
// Fifty drives run in parallel: each drive has its own lock and counts its
// own handles, and an open finds its drive without writing anything the
// other drives' requests read (see Lookup). Adding and removing drives take
// the registry's lock exclusively.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/device_io.h"
#include "sim/config/faults.h"
#include "sim/rack/ini_text.h"
#include "sim/rack/request_log.h"
#include "sim/rack/sim_drive.h"

namespace qx::sim {

// How a program loads a rack folder: to read it (qxrack, a look at the
// drives), or to serve its drives, every change kept as it happens.
enum class FolderUse { Read, Serve };

class SimRack final : public platform::DeviceIo {
public:
    SimRack();
    ~SimRack() override;

    // Registers a drive at an interface path (Windows-shaped paths keep the
    // library's "usb"/"usbstor" text rules working, e.g.
    // "\\\\?\\usbstor#disk&ven_qx&prod_ssd#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}").
    SimDrive& AddDrive(const std::string& path, const DriveConfig& config);
    void RemoveDrive(const std::string& path);       // unplugged: opens fail
    // Off its port for a while: opens fail, the drive and its state stay.
    void SetUnplugged(const std::string& path, bool unplugged);
    // A second interface path that reaches the drive at drivePath while it
    // is plugged: a USB disk named by its hub port, as Linux names it (see
    // NamesDisksByPort); an empty drivePath drops it.
    void SetPortPath(const std::string& portPath, const std::string& drivePath);
    // "[rack] disk_names=port": each USB disk is listed and opened under its
    // hub port's path, whichever drive is plugged there (default "drive":
    // under the drive's own path).
    bool NamesDisksByPort() const { return namesByPort_; }
    SimDrive* Find(const std::string& path);
    std::string NameOf(const std::string& path) const;   // its section in rack.ini
    std::vector<std::string> Paths() const;

    platform::OpenResult Open(std::string_view path, platform::ShareMode mode) override;

    // Handles opened and not yet closed, over all drives.
    int OpenHandles() const;
    // Off until configured (see LogOptions); a folder's [rack] log key sets it.
    RequestLog& Log() const;

    // Rack folder: "rack.ini" describes the drives (one section each, named
    // for the drive, with its path, configuration and standing faults); each
    // drive keeps its persistent state in "<name>.state" beside it. Sections
    // without a path belong to others and are written back as they were read,
    // in the order they were read, so a load and a save leave the file as it
    // was. The [rack] section is the rack's own: "version=1" and
    // "log=off|all|ring N" (the request log of a rack loaded from the folder).
    // A save writes each drive's state file on a thread of its own, and only
    // for drives changed since their file was last read or written there.
    // Every file is replaced whole: a write that fails leaves the old one.
    //
    // A load replays each drive's journal over its state file; loaded to
    // serve, the drives keep their journals (drive_journal.h).
    //
    // Neither takes the folder's lock (platform::FolderLock): a caller that
    // changes the folder holds it from the load to the save, so no other
    // writer's change comes in between and is lost.
    static std::unique_ptr<SimRack> LoadFolder(const std::string& folder, std::string* error = nullptr,
                                               FolderUse use = FolderUse::Read);
    bool SaveState(const std::string& folder, std::string* error = nullptr) const;
    // The two halves of SaveState: the changed drives' state files, and
    // rack.ini's sections as this rack would write them.
    bool SaveStateFiles(const std::string& folder, std::string* error = nullptr) const;
    std::vector<IniSection> FolderSections() const;
    // Copies of the sections without a path that bear one of the names, in
    // the order read, as this rack keeps them to write back (none for a rack
    // not read from a folder): what else the folder describes, without
    // reading it again.
    std::vector<IniSection> FolderSectionsNamed(std::initializer_list<std::string_view> names) const;
    // A program's save of what its run changed, into the folder it was
    // loaded from, while qxrack may have changed the folder since: under the
    // folder's lock, each drive's journal folded into its state file (a
    // rack loaded to serve, FolderUse::Serve, keeps its drives' changes in
    // their journals as they happen); a drive without a journal, its state
    // file written when it changed and nobody replaced the file since this
    // rack read or wrote it. Never into a drive the folder no longer
    // describes, or one added in its place. rack.ini is left as it is found.
    bool SaveRunChanges(const std::string& folder, std::string* error = nullptr) const;
    // Sets the request log now and as the [rack] log key of the next save.
    void SetFolderLog(const LogOptions& options);
    // Starts the thread of one state file's write; throws std::system_error
    // when it cannot, and that file is then written on the saving thread
    // itself. Tests put one that refuses.
    using ThreadStarter = std::function<std::jthread(std::function<void()>)>;
    void SetThreadStarter(ThreadStarter start) { startThread_ = std::move(start); }

    // Writes the drive's user sectors as a raw image (sparse where unwritten).
    bool ExportImage(const std::string& path, const std::string& imageFile) const;

    // What the handles share with the rack; they may outlive it.
    struct Shared;

    // Handles of one path: an exclusive open wants the drive alone.
    struct OpenCount;

private:
    struct Entry {
        std::shared_ptr<SimDrive> drive;
        std::shared_ptr<OpenCount> opens;
    };
    std::shared_ptr<SimDrive> DriveAt(std::string_view path) const;
    Entry Lookup(std::string_view path) const;
    void Changed() { generation_.fetch_add(1, std::memory_order_release); }
    void Retire(std::shared_ptr<OpenCount> opens);

    const std::uint64_t id_;                                  // unique in the process
    // Apart from each other and from the object's head, so that a request
    // reading one does not fight over a line with another writing the other.
    alignas(64) std::atomic<std::uint64_t> generation_{0};   // moves on every change of drives_
    alignas(64) mutable std::shared_mutex lock_;
    std::map<std::string, Entry, std::less<>> drives_;
    std::vector<std::shared_ptr<OpenCount>> retired_;    // of drives gone, handles still open
    std::map<std::string, std::string> names_;           // path -> section name
    std::set<std::string, std::less<>> unplugged_;
    std::map<std::string, std::string, std::less<>> portPaths_;   // port path -> drive path
    bool namesByPort_ = false;
    // The folder's sections in the order read: a drive's by its name (written
    // afresh from the drive), the others whole.
    struct FolderSection {
        IniSection text;
        bool drive = false;
    };
    std::vector<FolderSection> sections_;
    std::vector<FolderSection> SavedLayout() const;
    std::shared_ptr<Shared> shared_;
    struct StateJob;
    bool WriteStateJobs(std::vector<StateJob>& jobs, std::string* error) const;
    // Which file a drive's state file was when this rack last read or wrote
    // it (or that there was none): another file there now is another writer's.
    struct FileStamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const std::string& file);
    // The folder the drives' state files were last read from or written to:
    // a save there writes only the drives changed since.
    mutable std::mutex savedFolderLock_;
    mutable std::string savedFolder_;
    mutable std::map<std::string, FileStamp> stamps_;   // by drive path; guarded by savedFolderLock_
    ThreadStarter startThread_ = [](std::function<void()> body) { return std::jthread(std::move(body)); };
};

// Installs a rack as the device backend for the scope's life.
class ScopedRack {
public:
    explicit ScopedRack(SimRack& rack);
    ~ScopedRack();
    ScopedRack(const ScopedRack&) = delete;
    ScopedRack& operator=(const ScopedRack&) = delete;
};

}  // namespace qx::sim
