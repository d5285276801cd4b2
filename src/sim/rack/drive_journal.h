// A drive's change journal, "<name>.journal" beside its state file. A
// program serving the rack's drives appends to it, after each request that
// changed what the state file keeps, one entry with those changes (written
// a piece at a time, no flush: the system's page cache keeps it when the
// program is killed, as a real drive keeps what it was sent). A load replays it over
// the state file; a fold writes the two as one new state file and empties
// the journal, at a program's clean exit and whenever the journal grows
// past kFoldJournalAt.
//
// An entry is its length, its records (kept_changes.h) and a checksum. An
// entry cut short or damaged at the end (a power cut in the middle of a
// write) ends the replay there, and a program that keeps the journal cuts
// it off: the drive is as it was before that write.
//
// Each journal has its own lock (flock on the file), never one for the
// rack: the drives never wait on each other. Appends, loads and folds take
// it exclusive, so the pieces of one entry follow each other, no entry
// comes between reading the state file and the journal, and none between
// a fold's read and its emptying. qxrack removes a
// drive's files under the same lock, and a program whose journal is no
// longer the one its drive's name has (the drive removed, or another added
// under its name) writes nothing more there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/rack/kept_changes.h"

namespace qx::sim {

class DriveModel;

inline constexpr std::uint64_t kFoldJournalAt = std::uint64_t{64} << 20;

std::string StateFileOf(const std::string& folder, const std::string& name);
std::string JournalFileOf(const std::string& folder, const std::string& name);

class DriveJournal {
public:
    enum class Use { Read, Keep };
    // Opens the journal and takes its lock, exclusive to keep it (made when
    // missing), shared to read it. To read, none (and no error) when there
    // is no journal.
    static std::unique_ptr<DriveJournal> Open(const std::string& folder, const std::string& name, Use use,
                                              std::string* error);
    ~DriveJournal();
    DriveJournal(const DriveJournal&) = delete;
    DriveJournal& operator=(const DriveJournal&) = delete;

    // Replays the entries over the drive (its state file loaded), then lets
    // the lock go; to keep, cuts off a torn end first and starts tracking
    // the drive's changes.
    bool Replay(DriveModel& m, std::string* error);
    // One entry with what changed since the last (nothing when nothing
    // did); folds when the journal has grown past kFoldJournalAt. The
    // caller holds the drive's lock.
    void Append(DriveModel& m);
    // Writes the state file anew with everything the journal holds, and
    // empties the journal (nothing to do when it is empty). False, with the
    // reason, when it could not; *gone when the drive's files are no longer
    // this journal's (nothing is written then). A journal that could not be
    // written (a full disk) is folded from the drive as it is: the state
    // file then holds what the journal missed. The caller holds the
    // drive's lock.
    bool Fold(const DriveModel& m, bool* gone, std::string* error);
    // Whether the replay left it to keep the drive's changes.
    bool Kept() const { return keep_ && !broken_; }

private:
    DriveJournal(int fd, std::string stateFile, std::string file);
    bool ReplayFromStart(DriveModel& m, std::uint64_t* good, std::string* error) const;
    void Lock(int how) const;

    int fd_;
    std::string stateFile_;
    std::string file_;
    bool keep_ = false;
    bool broken_ = false;        // an append failed: no more appends
    KeptMode mode_;               // the drive's mode as the journal has it
    std::vector<std::uint8_t> piece_;   // the part of an entry not yet written
    std::uint64_t expected_ = 0;  // the size the journal has if only this program wrote to it
};

// qxrack's removal of a drive's state file and journal, under the journal's
// lock: a program serving the drive writes nothing into a drive added later
// under the same name.
void RemoveDriveFiles(const std::string& folder, const std::string& name);

}  // namespace qx::sim
