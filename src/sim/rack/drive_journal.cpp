/*
 * Keeps a drive's change journal beside its state file. Open takes the file and its flock. Replay
 * applies each whole, checksummed entry over a drive already loaded from its state file; when
 * keeping, it also cuts off a torn end and starts change tracking. Append writes one entry per
 * batch of tracked changes, and Fold turns the state file plus the journal into a new state file
 * and empties the journal. expected_ follows this program's own appends so that Fold can tell
 * whether another program wrote to the file too, and broken_ stops all appends after one fails.
 */
#include "sim/rack/drive_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/trace_sink.h"
#include "sim/model/drive_model.h"
#include "sim/rack/state_file.h"

namespace qx::sim {
namespace {

// The bytes every journal starts with; a file shorter than them only has to match as far as it
// goes.
constexpr char kMagic[8] = {'Q', 'X', 'J', 'O', 'U', 'R', 'N', '1'};
// An entry: its records' length, the records, and a checksum of the two.
constexpr std::size_t kEntryHead = 4;
constexpr std::size_t kEntryTail = 4;
// An entry goes to the file a piece at a time: a large one (a format's
// writes) is never held whole.
constexpr std::size_t kPiece = 64 * 1024;

// Each byte is folded in with an XOR and then a multiply, and calls chain: the head and the
// records of an entry summed piece by piece give the same value as one pass over both.
constexpr std::uint32_t kChecksumStart = 2166136261u;
std::uint32_t Checksum(std::uint32_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// write may take fewer bytes than asked, so this loops until all are written, retrying on EINTR;
// it is false on an error or on a write of zero bytes.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t wrote = ::write(fd, p, n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        p += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Little-endian, the order Append writes the length and the checksum in.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Reads from a given offset with pread, which leaves the file offset alone; reaching the end of
// the file before n bytes is false.
bool ReadAt(int fd, std::uint8_t* p, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A failed fstat reads as an empty file.
std::uint64_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

std::string StateFileOf(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / (name + ".state")).string();
}

std::string JournalFileOf(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / (name + ".journal")).string();
}

DriveJournal::DriveJournal(int fd, std::string stateFile, std::string file)
    : fd_(fd), stateFile_(std::move(stateFile)), file_(std::move(file)) {}

DriveJournal::~DriveJournal() { ::close(fd_); }

// Retries only when a signal interrupts; any other flock failure is ignored, and the caller goes
// on without the lock.
void DriveJournal::Lock(int how) const {
    while (::flock(fd_, how) != 0 && errno == EINTR) {
    }
}

std::unique_ptr<DriveJournal> DriveJournal::Open(const std::string& folder, const std::string& name, Use use,
                                                 std::string* error) {
    const std::string file = JournalFileOf(folder, name);
    const int flags = use == Use::Keep ? O_RDWR | O_CREAT | O_APPEND : O_RDONLY;
    // O_NOFOLLOW refuses a symbolic link at the name, and O_NONBLOCK keeps the open from waiting
    // on a FIFO, which the regular-file check below then refuses.
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        // When only reading, a missing journal is not an error: nullptr is returned and error is
        // left untouched.
        if (use == Use::Read && errno == ENOENT) return nullptr;
        Fail(error, "drive journal " + file + ": " + std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<DriveJournal> journal(new DriveJournal(fd, StateFileOf(folder, name), file));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(error, "drive journal " + file + ": not a regular file");
        return nullptr;
    }
    journal->keep_ = use == Use::Keep;
    // The lock is held until Replay lets it go, so no append or fold by another program comes
    // between the replay's reads.
    journal->Lock(use == Use::Keep ? LOCK_EX : LOCK_SH);
    return journal;
}

// Entries up to the first one cut short or damaged; *good is where that one
// starts (the end of the file when there is none).
bool DriveJournal::ReplayFromStart(DriveModel& m, std::uint64_t* good, std::string* error) const {
    const std::uint64_t size = SizeOf(fd_);
    *good = 0;
    std::uint8_t magic[sizeof kMagic] = {};
    const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof kMagic));
    if (!ReadAt(fd_, magic, start, 0) || std::memcmp(magic, kMagic, start) != 0)
        return Fail(error, "drive journal " + file_ + ": not a drive journal");
    // An empty file also passes: nothing is compared and *good stays 0.
    if (size < sizeof kMagic) return true;   // its first write cut short
    std::uint64_t at = sizeof kMagic;
    std::vector<std::uint8_t> body;
    for (;;) {
        *good = at;
        std::uint8_t head[kEntryHead], tail[kEntryTail];
        // Too few bytes are left for even an empty entry's head and tail: this is the clean end,
        // or a torn head.
        if (size - at < kEntryHead + kEntryTail || !ReadAt(fd_, head, kEntryHead, at)) return true;
        const std::uint32_t length = Le32(head);
        // No underflow is possible here because the check above left at least 8 bytes. For
        // example, with size 100, at 8 and a length of 90, only 84 bytes are left, so the replay
        // stops with *good at 8.
        if (length == 0 || size - at - kEntryHead - kEntryTail < length) return true;
        body.resize(length);
        if (!ReadAt(fd_, body.data(), length, at + kEntryHead) ||
            !ReadAt(fd_, tail, kEntryTail, at + kEntryHead + length) ||
            Checksum(Checksum(kChecksumStart, head, kEntryHead), body.data(), length) != Le32(tail))
            return true;
        // fmemopen gives Reader a stdio stream over the entry's bytes. A record that
        // ReplayKeptChanges refuses fails the whole replay, whereas a bad checksum only ends it.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(::fmemopen(body.data(), length, "rb"), &std::fclose);
        if (!f) return Fail(error, "drive journal " + file_ + ": " + std::strerror(errno));
        Reader r(f.get());
        if (const Refusal why = ReplayKeptChanges(m, r)) return Fail(error, "drive journal " + file_ + ": " + why);
        at += kEntryHead + length + kEntryTail;
    }
}

bool DriveJournal::Replay(DriveModel& m, std::string* error) {
    std::uint64_t good = 0;
    const bool ok = ReplayFromStart(m, &good, error);
    if (ok && keep_) {
        // What follows a torn entry would never be read: it goes, and a
        // journal without its head gets one.
        if (SizeOf(fd_) != good && ::ftruncate(fd_, static_cast<off_t>(good)) != 0) broken_ = true;
        // good 0 means the file is empty or, after the truncation above, holds nothing; with
        // O_APPEND the head lands at offset 0.
        if (good == 0 && ::write(fd_, kMagic, sizeof kMagic) != static_cast<ssize_t>(sizeof kMagic)) {
            // A full disk: no journal is left behind that holds nothing.
            broken_ = true;
            if (SizeOf(fd_) == 0) ::unlink(file_.c_str());
        }
        // The size this program expects from here on; it is never below the head, even when the
        // head's write failed.
        expected_ = std::max<std::uint64_t>(good, sizeof kMagic);
        mode_ = KeptModeOf(m);
        m.TrackKeptChanges(!broken_);
    }
    // Even a keeper lets the lock go: each later append and fold takes it again for its own
    // duration.
    Lock(LOCK_UN);
    return ok;
}

void DriveJournal::Append(DriveModel& m) {
    if (broken_) return;
    const KeptChanges changes = TakeKeptChanges(m, mode_);
    if (changes.Empty()) return;
    // A first pass into a counting Writer gives the length that heads the entry, because the entry
    // goes out in pieces and the head leaves with the first one.
    Writer counter;
    PutKeptChanges(m, changes, counter);
    const auto length = static_cast<std::uint32_t>(counter.Count());
    // One writer at a time, of every program: the pieces of an entry follow
    // each other in the file.
    Lock(LOCK_EX);
    std::uint32_t sum = kChecksumStart;
    bool ok = true;
    // After the first failed write, ok stays false and the short-circuit stops further writes; the
    // sum is still computed but goes unused.
    const auto spill = [&](const std::vector<std::uint8_t>& bytes) {
        sum = Checksum(sum, bytes.data(), bytes.size());
        ok = ok && WriteAll(fd_, bytes.data(), bytes.size());
    };
    piece_.clear();
    Writer w(piece_);
    // The U32 length is put first, so the running checksum covers head then records, the same
    // order ReplayFromStart checks them in.
    w.SpillAt(kPiece, spill);
    w.U32(length);
    PutKeptChanges(m, changes, w);
    // Whatever is left after the last full piece.
    spill(piece_);
    const std::uint8_t tail[kEntryTail] = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                                           static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)};
    ok = ok && WriteAll(fd_, tail, kEntryTail);
    // Saved before the unlock, whose flock call may change errno.
    const int err = errno;
    Lock(LOCK_UN);
    // A buffer grown well past kPiece by one large entry is released rather than kept for the next
    // append.
    if (piece_.capacity() > 2 * kPiece) std::vector<std::uint8_t>().swap(piece_);
    if (!ok) {
        // A full disk: the drive still answers, and its exit save is the
        // last chance to keep what it holds.
        broken_ = true;
        m.TrackKeptChanges(false);
        platform::DebugOutput("rack: " + file_ + " could not be appended to (" + std::strerror(err) +
                              "): the drive's changes are kept only at the program's exit\n");
        return;
    }
    // For example, a 100-byte entry into a fresh journal takes expected_ from 8 to 8 + 4 + 100 + 4
    // = 116.
    expected_ += kEntryHead + length + kEntryTail;
    if (expected_ < kFoldJournalAt) return;
    bool gone = false;
    std::string why;
    // A failed fold is only logged; the journal stays over the limit, so the next append tries
    // again. Here *gone is not looked at.
    if (!Fold(m, &gone, &why)) platform::DebugOutput("rack: " + why + "\n");
}

bool DriveJournal::Fold(const DriveModel& m, bool* gone, std::string* error) {
    Lock(LOCK_EX);
    // Releases the lock on every return path.
    struct Unlock {
        const DriveJournal& j;
        ~Unlock() { j.Lock(LOCK_UN); }
    } unlock{*this};
    struct stat st {};
    *gone = ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Only the head means there is nothing to fold, unless appends broke: then the drive holds
    // changes the journal never got.
    if (*gone || (size <= sizeof kMagic && !broken_)) return true;
    std::vector<std::uint8_t> bytes;
    if (broken_ || size == expected_) {
        bytes = DriveStateBytes(m);   // every entry is this program's: the drive holds them all
    } else {
        // Another program wrote to it too: the files hold what both did.
        DriveModel both(m.cfg);
        std::error_code ec;
        if (std::filesystem::exists(stateFile_, ec) && !LoadDriveState(both, stateFile_, error)) return false;
        std::uint64_t good = 0;
        if (!ReplayFromStart(both, &good, error)) return false;
        bytes = DriveStateBytes(both);
    }
    if (!WriteDriveState(bytes, stateFile_, error)) return false;
    // The state file is written first, so a failure between the two steps leaves the journal's
    // entries still on disk.
    if (size > sizeof kMagic && ::ftruncate(fd_, sizeof kMagic) != 0)
        return Fail(error, file_ + ": " + std::strerror(errno));
    expected_ = sizeof kMagic;
    return true;
}

void RemoveDriveFiles(const std::string& folder, const std::string& name) {
    const std::string file = JournalFileOf(folder, name);
    // Held exclusive: no program's fold is half-way through these files.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // If the journal cannot be opened, the files are removed without the lock; otherwise the lock
    // is held until the close after both removals.
    if (fd >= 0)
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    std::error_code ec;
    std::filesystem::remove(StateFileOf(folder, name), ec);
    std::filesystem::remove(file, ec);
    if (fd >= 0) ::close(fd);
}

}  // namespace qx::sim
