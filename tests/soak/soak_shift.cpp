/*
 * Runs one seeded soak shift against a station process and checks what it records. SetUp builds
 * the work folder, environment, station folder and simulated rack, and Launch starts the station
 * over a line channel. Each round, Events changes the drives, PlayRound presses START and may stop
 * or signal the station, and Check compares the station's log rows and yield counters with what
 * was typed. Pump is the only reader of station lines: it keeps the shared state (activity, open
 * prompt, boxes, a pending slow answer) and answers prompts through OnPrompt and Answer. The first
 * Violation makes every later Pump fail, so the shift stops there. At the end the station is
 * closed and each drive that took part is read back.
 */
#include "soak/soak_shift.h"

#include <QThread>

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace qx::soak {
namespace {

// Prefix of the serials the station's own counter hands out when codes are off. SetUp seeds the
// counter with it plus "000001", and Check and CheckDrives accept only serials that begin with it.
constexpr char kCounterPrefix[] = "QXSOAK";

// rfind from position 0 can only match at the start, so this is a prefix test; an empty head
// always matches.
bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Joins the set's entries in sorted order with single spaces; an empty set gives "none", so
// messages never show a blank list.
std::string Joined(const std::set<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : " ") + t;
    return out.empty() ? "none" : out;
}

// Adds lines after [Setting] in the settings file (a line ending as the
// station wrote it).
bool AddSettings(const std::string& file, const std::string& lines) {
    // Read in binary so the station's line endings survive the rewrite. A missing file reads as
    // empty, has no section, and gives false.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    const auto at = all.find("[Setting]");
    // end is the newline closing the "[Setting]" header. It is npos when there is no section or
    // the header has no newline after it, and both cases return false. The new lines go right
    // after that newline, first in the section.
    const auto end = at == std::string::npos ? at : all.find('\n', at);
    if (end == std::string::npos) return false;
    all.insert(end + 1, lines);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << all;
    return true;
}

// Sets a key of [Setting], in place of any line the station saved for it.
bool SetSetting(const std::string& file, const std::string& key, const std::string& value) {
    // Drops every line that begins with "key=" anywhere in the file, not only inside [Setting].
    // getline keeps a trailing '\r', so CRLF lines keep their ending. If AddSettings then finds no
    // section, the file has already lost the key and false is returned.
    std::ifstream in(file, std::ios::binary);
    std::string all, line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) != 0) all += line + "\n";
    in.close();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << all;
    return AddSettings(file, key + "=" + value + "\n");
}

// Strips spaces only, not tabs: "  AB " gives "AB", and an all-space or empty text gives "".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A serial a drive may carry: one typed for it, or one an earlier row already gave it.
bool MayCarry(const SoakDrive& drive, const std::string& serial) {
    return drive.meant.count(serial) || drive.logged.count(serial);
}

}  // namespace

// rng_ is seeded from the options' seed, so the same seed replays the same draws while the calls
// stay in the same order.
Shift::Shift(ShiftOptions options) : options_(std::move(options)), rng_(options_.seed) {}

// trail_ is cleared at each round in Run, so a violation prints only the current round's events.
void Shift::Note(const std::string& event) {
    trail_.push_back(event);
    if (options_.verbose) {
        std::printf("  [%d] %s\n", round_, event.c_str());
        std::fflush(stdout);
    }
}

// Returns false so callers can write "return Violation(...)". Because Pump returns false once any
// violation is counted, the whole shift unwinds after the first one.
bool Shift::Violation(const std::string& what) {
    ++tally_.violations;
    std::printf("soak violation: seed=%u round=%d: %s\n", options_.seed, round_, what.c_str());
    std::printf("  the round's events (\"<\" what the station said):\n");
    for (const auto& e : trail_) std::printf("    %s\n", e.c_str());
    std::fflush(stdout);
    return false;
}

// Example: seed 123456 and the third code gives "SK" + "3456" + "00003" = "SK345600003", 11
// characters, well under the 20 a drive carries.
std::string Shift::NewCode() {
    char code[32];
    std::snprintf(code, sizeof code, "SK%04u%05d", options_.seed % 10000, ++codeCount_);
    return code;
}

// --- The set-up ---------------------------------------------------------------

bool Shift::SetUp() {
    namespace fs = std::filesystem;
    // The error_code overloads keep a missing or busy folder from throwing; their errors are not
    // checked.
    std::error_code ec;
    fs::remove_all(options_.work, ec);
    for (const char* sub : {"", "/locks", "/runtime"}) fs::create_directories(options_.work + sub, ec);
    fs::permissions(options_.work + "/runtime", fs::perms::owner_all, ec);
    // The station's single-instance lock is in the lock folder: one of the
    // shift's own.
    ::setenv("QX_LOCK_DIR", (options_.work + "/locks").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (options_.work + "/runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QX_SIM_RACK", (options_.work + "/rack").c_str(), 1);
    ::unsetenv("QX_TRACE_STDERR");

    // Every Chance and Draw consumes the generator, so reordering these calls changes what a given
    // seed sets up.
    codes_ = Chance(70);
    // A shift that ends in a firmware update formats its drives while it
    // produces them: the format leaves a drive running its firmware, whose
    // serial the update reads.
    if (Chance(30)) updateFrom_ = 2 + Draw(3);
    stationFolder_ = options_.work + "/station";
    std::string out;
    // The station folder gets the counter's first serial, the listed tests switched off, and
    // formatting only when an update is planned.
    const int made = RunProgram("bash",
                                {options_.source + "/scripts/station_folder.sh", stationFolder_, "--bin", options_.bin,
                                 "--serial", std::string(kCounterPrefix) + "000001", "EnSataTest=0", "EnFlashTest=0",
                                 "EnDramTest=0", "EnRWTest=0", "EnCheckTables=0",
                                 updateFrom_ ? "EnFormat=1" : "EnFormat=0"},
                                &out);
    if (made != 0) return Violation("the station folder was not made: " + out);
    // Only with codes on does the station get barcode input, and so ask for a code per port.
    if (codes_ && !AddSettings(stationFolder_ + "/QXMPTOOL.ini", "EnBarCode=1\nBarCodeInputMode=0\n"))
        return Violation("the settings file has no [Setting] section");

    rack_ = std::make_unique<SoakRack>(options_.bin + "/qxrack", options_.work + "/rack");
    // Three to five ports. plugged is ports-1 or ports-2, so at least one port starts empty and
    // gets a new drive when plugged. For example, 3 ports with a draw of 1 gives 1 plugged, and 5
    // ports with 0 gives 4.
    const int ports = 3 + Draw(3);
    const int plugged = std::max(1, ports - 1 - Draw(2));
    std::string why;
    if (!rack_->Make(ports, plugged, rng_, &why)) return Violation("the rack was not made: " + why);
    portNames_ = Chance(50);
    if (portNames_ && !rack_->NameDisksByPort(&why)) return Violation("the rack's disks were not named by port: " + why);
    // One slot per port, filled with the drive on it at each START.
    atStart_.assign(static_cast<std::size_t>(ports), nullptr);
    Note("set-up: codes " + std::string(codes_ ? "typed per port" : "off (the counter's serials)") + ", " +
         std::to_string(ports) + " ports, " + std::to_string(plugged) + " drives plugged, disks named by " +
         (portNames_ ? "port" : "drive") +
         (updateFrom_ ? ", a firmware update from round " + std::to_string(updateFrom_) : std::string()));
    return true;
}

// Everything the soak tracks about the station process is reset here, because a new process starts
// with no state.
bool Shift::Launch() {
    if (!channel_.Start(options_.station, stationFolder_, options_.work + "/station.err"))
        return Violation("the station did not start");
    ended_ = false;
    activity_ = "idle";
    promptOpen_ = false;
    slowPing_ = -1;
    overlongPort_ = 0;
    // A new station knows no code typed for the one before it.
    for (auto& d : rack_->Drives()) {
        d.code.clear();
        d.wrong = false;
        d.asked = false;
    }
    Note("station started, pid " + std::to_string(channel_.Pid()));
    // Nothing is sent until the window reports "shown".
    if (!Until("the window to show", {"shown"})) return false;
    return true;
}

// --- The station's lines -----------------------------------------------------

bool Shift::Pump(const char* waitingFor) {
    // An empty result means the station either ended or sent nothing within hangLimitMs; the two
    // are told apart by whether it still runs.
    const auto line = channel_.Next(options_.hangLimitMs);
    if (!line) {
        if (!channel_.Running()) {
            ended_ = true;
            return Violation(std::string("the station ended by itself while the soak waited for ") + waitingFor);
        }
        return Violation(std::string("the window did not answer within ") +
                         std::to_string(options_.hangLimitMs / 1000) + " s while the soak waited for " + waitingFor);
    }
    lastLine_ = *line;
    // "state" and "pong" replies stay out of the trail; every other line is recorded with a
    // leading "<".
    if (!StartsWith(lastLine_, "state ") && !StartsWith(lastLine_, "pong ")) Note("< " + lastLine_);
    if (StartsWith(lastLine_, "activity ")) {
        // Takes the word after "activity ": "activity running 2" gives "running". With no further
        // space, find returns npos and the rest of the line is taken.
        activity_ = lastLine_.substr(9, lastLine_.find(' ', 9) - 9);
    } else if (StartsWith(lastLine_, "prompt ")) {
        // The text after "prompt " is the caption that names the port.
        OnPrompt(lastLine_.substr(7));
    } else if (lastLine_ == "prompt-cancelled" || StartsWith(lastLine_, "prompt-answered")) {
        promptOpen_ = false;
    } else if (StartsWith(lastLine_, "box ")) {
        boxes_.push_back(lastLine_.substr(4));
        // The Warning counts only when a refusal is pending and the box text matches the one
        // Answer expected, character for character.
        if (overlongPort_ && boxes_.back() == overlongWarning_) overlongWarned_ = true;
    } else if (StartsWith(lastLine_, "pong ") && slowPing_ >= 0 && std::atoi(lastLine_.c_str() + 5) == slowPing_) {
        slowPing_ = -1;
        channel_.Send(slowCode_.empty() ? "cancel" : "answer " + slowCode_);
    }
    // This also catches a violation raised by OnPrompt or another handler while the line was
    // processed.
    return tally_.violations == 0;   // one found while handling the line ends the shift
}

// Every line before the wanted one still goes through Pump, so prompts and boxes are handled while
// waiting.
bool Shift::Until(const char* what, std::initializer_list<const char*> heads) {
    for (;;) {
        if (!Pump(what)) return false;
        for (const char* head : heads)
            if (StartsWith(lastLine_, head)) return true;
    }
}

// Collects what is left after the station ended, until a second passes with no line.
void Shift::Drain() {
    while (const auto line = channel_.Next(1000)) Note("< " + *line);
}

// The port is read from the caption: "... (Port 3)" gives atoi(" 3)") = 3, since atoi skips
// leading blanks. A caption without "(Port" gives 0, no drive, and a cancel.
void Shift::OnPrompt(const std::string& caption) {
    promptOpen_ = true;
    const auto at = caption.find("(Port");
    const int port = at == std::string::npos ? 0 : std::atoi(caption.c_str() + at + 5);
    SoakDrive* drive = port > 0 ? rack_->On(port) : nullptr;
    // A pending over-long refusal must be followed by a prompt for the same port, after its
    // Warning box; otherwise a violation is counted.
    if (overlongPort_) {
        // The over-long code's prompt comes again, after its Warning; the
        // operator types a right code this time.
        const int refusedOn = overlongPort_;
        overlongPort_ = 0;
        if (port != refusedOn)
            return void(Violation("port " + std::to_string(refusedOn) + "'s over-long code was not asked again; port " +
                                  std::to_string(port) + " was asked next"));
        if (!overlongWarned_)
            return void(Violation("port " + std::to_string(port) + "'s over-long code was asked again without the box \"" +
                                  overlongWarning_ + "\""));
        // With no drive now on that port, this falls through to the cancel below.
        if (drive) return AnswerRight(*drive, NewCode());
    }
    if (!drive) {
        Note("> cancel (no drive on that port now)");
        channel_.Send("cancel");
        return;
    }
    // A port changed since the window last settled may be asked once for
    // the drive that was there at the refresh and again for the one there now.
    if (drive->asked && !drive->wrong && !drive->code.empty() && !unsettled_.count(port))
        Violation("port " + std::to_string(port) + "'s drive is asked again for its code, though it was not pulled, "
                  "swapped or re-plugged (it has " + drive->code + ")");
    Answer(*drive, port);
}

void Shift::Answer(SoakDrive& drive, int port) {
    // r picks the reply. 0–7 cancels, 8–17 types a duplicate, 18–29 answers slowly, 30–89 answers
    // right away, and 90–99 types an over-long code. With no duplicate on hand, 8–17 also becomes
    // a slow answer.
    const int r = Draw(100);
    // A duplicate is another port's code the station holds now.
    std::string duplicate;
    // The last other plugged drive that holds a code of its own supplies the duplicate; none gives
    // "".
    for (auto& other : rack_->Drives())
        if (&other != &drive && other.plugged && other.asked && !other.wrong) duplicate = other.code;
    if (r < 8) {
        drive.code.clear();
        drive.wrong = false;
        drive.asked = false;
        Note("> cancel");
        channel_.Send("cancel");
        return;
    }
    if (r < 18 && !duplicate.empty()) {
        // The duplicate is not added to meant, so a row naming it for this drive is a violation.
        // asked stays false so the drive may be asked again.
        drive.code = duplicate;
        drive.wrong = true;
        drive.asked = false;
        Note("> answer " + duplicate + " (wrong: another port's code)");
        channel_.Send("answer " + duplicate);
        return;
    }
    if (r >= 90) {
        // Longer than the 20 characters a drive carries: refused where it
        // is typed, with a Warning, and asked again.
        std::string code = NewCode();
        // Pads the 11-character code with random capitals to 21–30 characters. It is kept in
        // overlong_ so that any serial later cut from it is caught.
        const std::size_t length = 21 + static_cast<std::size_t>(Draw(10));
        while (code.size() < length) code += static_cast<char>('A' + Draw(26));
        overlong_.insert(code);
        overlongPort_ = port;
        overlongWarned_ = false;
        overlongWarning_ = "Warning | The SN is longer than 20 characters (" + std::to_string(length) +
                           ")!! Please Input the SN again.";
        Note("> answer " + code + " (over-long: " + std::to_string(length) + " characters)");
        channel_.Send("answer " + code);
        return;
    }
    const std::string code = NewCode();
    // The drive's bookkeeping is set now, as if the code were already typed, although it is sent
    // only once the slow ping comes back.
    if (r < 30) {
        // Slow: the code comes once the window has served other orders, and
        // maybe after a drive on another port was pulled or plugged.
        drive.meant.insert(code);
        drive.code = code;
        drive.wrong = false;
        drive.asked = true;
        slowCode_ = code;
        slowPing_ = ++pingCount_;
        Note("> answer " + code + " slowly");
        if (Chance(30)) {
            // Picks any port 1..Ports; the prompt's own port or an empty one leaves the rack as it
            // is.
            const int other = 1 + Draw(rack_->Ports());
            std::string why;
            if (other != port) {
                if (SoakDrive* there = rack_->On(other)) {
                    Note("pull port " + std::to_string(other) + " under the prompt");
                    unsettled_.insert(other);
                    if (!rack_->Plug(*there, false, &why)) Note(why);
                    // The pulled drive forgets its code, so the station may ask for it again once
                    // it is back.
                    there->asked = false;
                    there->code.clear();
                    there->wrong = false;
                }
            }
        }
        // The window answers pings in order, so the three fillers make it handle other orders
        // before the slow answer is released.
        for (int i = 0; i < 3; ++i) channel_.Send("ping " + std::to_string(++pingCount_ + 1000000));
        channel_.Send("ping " + std::to_string(slowPing_));
        return;
    }
    AnswerRight(drive, code);
}

// Used for every right answer, including the retype after an over-long refusal.
void Shift::AnswerRight(SoakDrive& drive, const std::string& code) {
    drive.meant.insert(code);
    drive.code = code;
    drive.wrong = false;
    drive.asked = true;
    Note("> answer " + code);
    channel_.Send("answer " + code);
}

// An over-long code shortened by the station: the serial is a prefix of one of them. An empty
// serial never counts as one.
bool Shift::FromOverlong(const std::string& serial) const {
    if (serial.empty()) return false;
    for (const auto& code : overlong_)
        if (StartsWith(code, serial)) return true;
    return false;
}

// Settled means exactly "state idle due=0 prompt=0" with no slow answer held back. Otherwise it
// waits for the next activity or prompt line and asks again.
bool Shift::Settle() {
    for (;;) {
        channel_.Send("state");
        if (!Until("the station's state", {"state "})) return false;
        if (lastLine_ == "state idle due=0 prompt=0" && slowPing_ < 0) {
            if (overlongPort_)
                return Violation("port " + std::to_string(overlongPort_) +
                                 "'s over-long code was taken: the station settled without asking again");
            // Every changed port has now been seen by a settled window, so asking again for its
            // code becomes a violation.
            unsettled_.clear();
            return true;
        }
        // Whatever it does next (a refresh armed, a prompt open) is told.
        if (!Until("the station to settle", {"activity ", "prompt-"})) return false;
    }
}

// Other lines met on the way are handled by Pump; only the pong with this number ends the wait.
bool Shift::Ping() {
    const int n = ++pingCount_;
    channel_.Send("ping " + std::to_string(n));
    do {
        if (!Pump("the window's answer to a ping")) return false;
    } while (lastLine_ != "pong " + std::to_string(n));
    return true;
}

// --- Before the round ----------------------------------------------------------

bool Shift::Events() {
    // Clears a changed drive's code, so the station may and must ask for it again.
    std::string why;
    const auto changed = [](SoakDrive& d) {
        d.code.clear();
        d.wrong = false;
        d.asked = false;
    };
    // A code typed twice is told at START; the drives stay as they are
    // until then (a pull would make the duplicate no longer one).
    bool duplicatePending = false;
    // A plugged drive holding another port's code stops all changes for this round, so START can
    // be refused for it.
    for (auto& d : rack_->Drives()) duplicatePending = duplicatePending || (d.plugged && d.wrong);
    if (duplicatePending) return true;
    // What the last refusal asked for: the drive re-plugged, so it is asked again.
    for (const auto& path : plannedReplugs_)
        for (auto& d : rack_->Drives())
            if (d.path == path && d.plugged) {
                Note("re-plug port " + std::to_string(d.port));
                unsettled_.insert(d.port);
                if (!rack_->Plug(d, false, &why) || !rack_->Plug(d, true, &why)) return Violation(why);
                changed(d);
            }
    plannedReplugs_.clear();

    // Zero to two changes. The port is marked unsettled even when the draw leaves it as it was.
    for (int n = Draw(3); n > 0; --n) {
        const int port = 1 + Draw(rack_->Ports());
        SoakDrive* there = rack_->On(port);
        unsettled_.insert(port);
        std::vector<SoakDrive*> waiting;
        for (auto& d : rack_->Drives())
            if (d.port == port && !d.plugged) waiting.push_back(&d);
        switch (Draw(4)) {
        case 0:   // pulled
            if (!there) break;
            Note("pull port " + std::to_string(port));
            if (!rack_->Plug(*there, false, &why)) return Violation(why);
            changed(*there);
            break;
        case 1:   // plugged: back, or a new drive on an empty port
            if (there || waiting.empty()) break;
            // One of the drives waiting beside the port is chosen at random; for a port empty at
            // the start, that is the new drive.
            there = waiting[static_cast<std::size_t>(Draw(static_cast<int>(waiting.size())))];
            Note("plug " + there->path + " on port " + std::to_string(port));
            if (!rack_->Plug(*there, true, &why)) return Violation(why);
            changed(*there);
            break;
        case 2: {   // swapped for the drive beside it, or re-plugged
            if (!there) break;
            SoakDrive* next = there;
            if (!waiting.empty() && Chance(60)) next = waiting[static_cast<std::size_t>(Draw(static_cast<int>(waiting.size())))];
            Note((next == there ? "re-plug port " : "swap on port ") + std::to_string(port));
            if (!rack_->Plug(*there, false, &why) || !rack_->Plug(*next, true, &why)) return Violation(why);
            changed(*there);
            changed(*next);
            break;
        }
        // Any drive may be chosen here, plugged or not. A latency fault of 20 ms applies to its
        // next 5–44 operations.
        default: {   // slowed (from the station's next start), or mended
            SoakDrive& d = rack_->Drives()[static_cast<std::size_t>(Draw(static_cast<int>(rack_->Drives().size())))];
            if (Chance(50)) {
                Note("slow " + d.path);
                if (!rack_->Break(d, {"latency", "ms=20", "count=" + std::to_string(5 + Draw(40))}, &why))
                    return Violation(why);
            } else {
                Note("mend " + d.path);
                if (!rack_->Mend(d, &why)) return Violation(why);
            }
        }
        }
    }
    // Mostly the operator waits for the window; sometimes START comes at
    // once after the drives changed.
    if (Chance(70) && !Settle()) return false;
    bool missing = false;
    // Only with codes on: some plugged drive has no code yet.
    for (auto& d : rack_->Drives()) missing = missing || (codes_ && d.plugged && d.code.empty());
    if (missing && Chance(50)) {
        if (!Settle()) return false;
        // A pressed refresh ends with "refresh-returned"; any other "refresh-" or "refused-modal"
        // reply ends the wait at once.
        channel_.Send("refresh");
        if (!Until("the refresh", {"refresh-", "refused-modal"})) return false;
        if (lastLine_ == "refresh-pressed" && !Until("the refresh's end", {"refresh-returned"})) return false;
    }
    return true;
}

// --- The round -----------------------------------------------------------------

bool Shift::PlayRound() {
    // Boxes are gathered from here to form the refusal text.
    boxes_.clear();
    // The row count before START shows afterwards whether the round wrote anything.
    const std::size_t rowsBefore = ReadLogRows(stationFolder_).size();
    bool duplicate = false, missing = false;
    int plugged = 0;
    for (int p = 1; p <= rack_->Ports(); ++p) {
        SoakDrive* d = rack_->On(p);
        // Check maps each row's port to the drive in this snapshot, so the snapshot must stay
        // unchanged until Check has run.
        atStart_[static_cast<std::size_t>(p - 1)] = d;
        if (!d) continue;
        ++plugged;
        d->inRound = true;
        duplicate = duplicate || (codes_ && d->wrong);
        missing = missing || (codes_ && d->code.empty());
    }
    const int r = Draw(100);
    // 0–9 stops, 10–16 sends SIGKILL, 17–23 sends SIGTERM, and 24–99 lets the round end. kEndings
    // is indexed by the enum's value, so its order must follow the enum's.
    const Ending ending = r < 10 ? Ending::Stop : r < 17 ? Ending::Kill : r < 24 ? Ending::Term : Ending::Round;
    static const char* const kEndings[] = {"to its end", "STOP", "SIGKILL", "SIGTERM"};
    Note("START (the round runs " + std::string(kEndings[static_cast<int>(ending)]) + ")");

    // produced is marked only before the update; in the update, UpdateRowFault uses it to tell
    // which drives run their firmware.
    if (!updating_)
        for (auto* d : atStart_)
            if (d) d->produced = true;
    bool acted = false, returned = false;
    // Up to three presses. A reply other than "start-pressed" settles the window and tries again;
    // three misses end in "START never ran".
    for (int tries = 0; tries < 3 && !returned; ++tries) {
        channel_.Send("start");
        if (!Until("START", {"start-", "refused-modal"})) return false;
        if (lastLine_ != "start-pressed") {   // disabled, or under a prompt: the window first
            if (!Settle()) return false;
            continue;
        }
        while (!returned) {
            if (!Pump("the round's end")) return false;
            returned = lastLine_ == "start-returned";
            // The operator acts at most once per round, and only while the activity is "running".
            if (returned || acted || ending == Ending::Round || activity_ != "running") continue;
            acted = true;
            // The operator's hand: a moment into the round.
            QThread::msleep(static_cast<unsigned long>(Draw(1500)));
            if (ending == Ending::Stop) {
                Note("STOP");
                channel_.Send("stop");
                // A stopped round may leave its drives out of the tested counter; Check allows
                // that many fewer.
                unbookable_ += plugged;
                continue;
            }
            const bool term = ending == Ending::Term;
            Note(term ? "SIGTERM" : "SIGKILL");
            channel_.Signal(term ? SIGTERM : SIGKILL);
            // The limit only catches a hang: the rack's save at the end
            // replays what the drives were sent.
            const auto status = channel_.WaitEnded(options_.hangLimitMs);
            if (!status) return Violation(term ? "SIGTERM did not end the station" : "SIGKILL did not end it");
            Drain();
            Note("station ended: " + std::to_string(*status));
            // A SIGTERM also widens the allowed gap in the tested counter; a SIGKILL does not.
            if (term) unbookable_ += plugged;
            // A drive with no logged result must not be held to its last pass in CheckDrives.
            for (auto* d : atStart_)
                if (d) d->passedLast = false;   // what a killed round did to it is not logged
            ++tally_.restarts;
            // The restart replaces the rest of the round, so the refusal checks below are skipped;
            // Run still calls Check.
            return Launch();
        }
    }
    if (!returned) {
        Note("START never ran");
        return true;
    }
    // A drive changed during the round is looked at once it has ended.
    if (!Settle()) return false;
    // The round counts as run only if the log gained rows.
    const bool ran = ReadLogRows(stationFolder_).size() > rowsBefore;
    std::string refusal;
    for (const auto& b : boxes_) refusal += (refusal.empty() ? "" : " / ") + b;
    // A refusal is a violation only for a round left to end by itself, with drives plugged, none
    // holding a duplicate and none missing a code.
    if (!ran && plugged > 0 && !duplicate && !missing && ending == Ending::Round)
        return Violation("START was refused though every drive had a code of its own: " + refusal);
    if (ran && duplicate) return Violation("a round ran with one code typed for two drives");
    // After a justified refusal, the offending drives are re-plugged in the next Events so they
    // are asked again.
    if (!ran && (duplicate || missing))
        for (auto* d : atStart_)
            if (d && (d->wrong || d->code.empty())) plannedReplugs_.push_back(d->path);

    // Now and then the station is ended between rounds, and started again.
    if (Chance(8)) {
        const bool term = Chance(60);
        Note(term ? "SIGTERM between rounds" : "SIGKILL between rounds");
        channel_.Signal(term ? SIGTERM : SIGKILL);
        if (!channel_.WaitEnded(options_.hangLimitMs)) return Violation("the station did not end after the signal");
        Drain();
        ++tally_.restarts;
        return Launch();
    }
    return true;
}

// --- After the round -------------------------------------------------------------

bool Shift::Check() {
    // Every row is read again each time: numbers and counter serials are checked over the whole
    // log, the per-drive rules only on new rows.
    const std::vector<LogRow> rows = ReadLogRows(stationFolder_);
    std::map<std::string, const LogRow*> numbers;
    std::map<std::string, std::string> serialRows;   // serial -> its first row's number
    long passRows = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LogRow& row = rows[i];
        // Row numbers must be unique across all rows in the log.
        if (!numbers.emplace(row.number, &row).second)
            return Violation("row number " + row.number + " repeats (" + numbers[row.number]->file + " and " + row.file +
                             ")");
        if (row.result == "Pass") ++passRows;
        const bool isNew = i >= rowsChecked_;
        // Rows from updateRowsFrom_ on belong to the firmware update.
        const bool update = updating_ && i >= updateRowsFrom_;   // a drive keeps its serial: rows repeat it
        // With codes off, each production row's serial must differ from every earlier row's.
        if (!codes_ && !update && !serialRows.emplace(row.serial, row.number).second)
            return Violation("serial " + row.serial + " was handed out twice (rows " + serialRows[row.serial] + " and " +
                             row.number + ")");
        if (!isNew) continue;
        ++tally_.rows;
        // A port outside 1..Ports, or one empty at START, has no drive here.
        SoakDrive* d = row.port >= 1 && row.port <= rack_->Ports() ? atStart_[static_cast<std::size_t>(row.port - 1)]
                                                                   : nullptr;
        if (!d) return Violation("row " + row.number + " is for port " + std::to_string(row.port) + ", empty at START");
        if (FromOverlong(row.serial))
            return Violation("row " + row.number + " names the serial '" + row.serial + "', from an over-long code");
        if (update) {
            if (const std::string fault = UpdateRowFault(row, *d); !fault.empty())
                return Violation("row " + row.number + " (port " + std::to_string(row.port) + ", " + row.result +
                                 ", serial '" + row.serial + "') in a firmware update: " + fault);
            d->passedLast = row.result == "Pass";
            continue;
        }
        // The trimmed serial is kept for the update's MayCarry, while meant is checked against the
        // untrimmed one.
        d->logged.insert(Trimmed(row.serial));
        if (codes_ && !d->meant.count(row.serial))
            return Violation("row " + row.number + " gives port " + std::to_string(row.port) + "'s drive the serial '" +
                             row.serial + "', not a code typed for it (its codes: " + Joined(d->meant) + ")");
        if (!codes_ && !StartsWith(row.serial, kCounterPrefix))
            return Violation("row " + row.number + " gives the serial '" + row.serial + "', not the counter's");
        d->passedLast = row.result == "Pass";
    }
    // The next Check judges only rows after these.
    rowsChecked_ = rows.size();

    const YieldCounters counters = ReadYieldCounters(stationFolder_);
    const long total = static_cast<long>(rows.size());
    if (counters.passed != passRows)
        return Violation("the counters give " + std::to_string(counters.passed) + " passed, the rows " +
                         std::to_string(passRows));
    // For example, with 10 rows and one stopped round of 3 drives, tested must lie between 7 and
    // 10.
    if (counters.tested > total || counters.tested < total - unbookable_)
        return Violation("the counters give " + std::to_string(counters.tested) + " tested, the rows " +
                         std::to_string(total) + " (of which a stop may have left " + std::to_string(unbookable_) +
                         " unbooked)");

    return true;
}

// The checks run in order. A drive never produced may only give result "P08". A pass needs a
// serial, and any other result may have none. A serial given must be one this drive may carry and
// no other drive may.
std::string Shift::UpdateRowFault(const LogRow& row, const SoakDrive& drive) const {
    const std::string serial = Trimmed(row.serial);
    if (!drive.produced && row.result != "P08") return "the drive was never produced, so it is in its loader";
    if (row.result == "Pass" && serial.empty()) return "passed with no serial";
    if (serial.empty()) return "";
    if (!MayCarry(drive, serial))
        return "not a serial the drive carried or was typed for it (its codes: " + Joined(drive.meant) +
               "; its rows': " + Joined(drive.logged) + ")";
    for (const auto& other : rack_->Drives())
        if (&other != &drive && MayCarry(other, serial)) return "the serial of " + other.path;
    return "";
}

// The order matters: settle, close, wait and drain; Check then judges the production rows; then
// the plugged drives are powered again, update mode is set, and the station relaunched.
bool Shift::BeginUpdate() {
    Note("the station closed, to start again for a firmware update");
    if (!Settle()) return false;
    channel_.Send("close");
    if (!channel_.WaitEnded(120'000)) return Violation("the window did not close within 120 s");
    Drain();
    if (!Check()) return false;
    // The drives are taken to the update as they left production: powered
    // again, so a produced one runs its firmware.
    std::string why;
    for (auto& d : rack_->Drives())
        if (d.plugged && (!rack_->Plug(d, false, &why) || !rack_->Plug(d, true, &why))) return Violation(why);
    if (!SetSetting(stationFolder_ + "/QXMPTOOL.ini", "EnUpdateFirmwareMode", "1"))
        return Violation("the settings file has no [Setting] section");
    updating_ = true;
    // Taken after Check, so every row from here on is an update row.
    updateRowsFrom_ = rowsChecked_;
    ++tally_.restarts;
    return Launch();
}

// Reads back every drive that was at some START, plugged or not.
bool Shift::CheckDrives() {
    std::map<std::string, std::string> carriers;   // serial -> drive path
    for (auto& d : rack_->Drives()) {
        // A drive never on its port at a START holds what the rack gave it
        // (reading a drive replays all it was sent: only those that may
        // have changed are read).
        if (!d.inRound) continue;
        const DriveHolds holds = ShowDrive(rack_->Tool(), rack_->Folder(), d.path);
        if (!holds.read) return Violation("qxrack show " + d.path + ": " + holds.error);
        const std::string where = d.path + " (port " + std::to_string(d.port) + (d.plugged ? "" : ", off it") + ")";
        if (d.passedLast && (holds.state == "loader" || holds.serial.empty()))
            return Violation(where + " passed its last round but is now in state " + holds.state + " with serial '" +
                             holds.serial + "'");
        if (holds.serial.empty()) continue;
        if (FromOverlong(holds.serial))
            return Violation(where + " carries " + holds.serial + ", from an over-long code");
        if (codes_ && !d.meant.count(holds.serial))
            return Violation(where + " carries " + holds.serial + ", not a code typed for it (its codes: " +
                             Joined(d.meant) + ")");
        if (!codes_ && !StartsWith(holds.serial, kCounterPrefix))
            return Violation(where + " carries " + holds.serial + ", not a serial of the counter");
        // emplace fails when an earlier drive already carries this serial.
        if (const auto [at, added] = carriers.emplace(holds.serial, d.path); !added)
            return Violation("two drives carry " + holds.serial + ": " + at->second + " and " + d.path);
    }
    return true;
}

// A failed set-up or first launch ends the shift at once.
bool Shift::Run() {
    if (!SetUp() || !Launch()) return false;
    for (round_ = 1; round_ <= options_.rounds; ++round_) {
        trail_.clear();
        Note("round " + std::to_string(round_));
        if (round_ == updateFrom_ && !BeginUpdate()) return false;
        // Each round runs in this order, and the first failure ends the shift.
        if (!Events() || !PlayRound() || !Check() || !Ping()) return false;
        ++tally_.rounds;
    }
    trail_.clear();
    Note("close");
    if (!Settle()) return false;
    channel_.Send("close");
    if (!channel_.WaitEnded(120'000)) return Violation("the window did not close within 120 s");
    Drain();
    // The last Check covers the rows written before the close, and CheckDrives the drives' final
    // state.
    return Check() && CheckDrives() && tally_.violations == 0;
}

}  // namespace qx::soak
