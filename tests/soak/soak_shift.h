// An operator's shift on the station, drawn from one seed, on a rack that
// lists its disks under the drives' own names or under their ports': before
// each round drives are pulled, plugged back, swapped and added and faults
// set; the codes the station asks for are typed at once, slowly, wrongly
// (another port's, or longer than a drive carries) or cancelled; START is
// pressed and the round sometimes stopped, or the station ended by SIGKILL
// or SIGTERM and started again. After every
// round what the station wrote and said, and at the shift's end what the
// drives hold, are checked against what was meant:
//   - each drive carries a serial meant for it (a code typed for it, or with
//     codes off a counter serial) and no other drive carries it;
//   - no drive is produced that was not asked for its code, or that never
//     was on its port at a START; a drive that was not pulled, swapped or
//     re-plugged is not asked again while the station runs;
//   - no row number repeats; the yield counters equal the rows as the
//     station books them (a stopped round's drives may go unbooked);
//   - a START is refused only for a missing or duplicate code, and a
//     refusal leaves every produced drive in its firmware;
//   - a code longer than the 20 characters a drive carries is refused in
//     its prompt with a Warning box and asked again, and never reaches a
//     row or a drive, whole or cut;
//   - in a firmware update (the station started again with
//     EnUpdateFirmwareMode, after a few rounds of production) a passed row
//     names a serial the drive carried before (or a code typed for it),
//     never an empty one or another drive's, and a drive still in its
//     loader fails "Set Serial" (P08);
//   - the window answers.
// A violation prints "soak violation: seed=S round=R: WHAT" and the round's
// events, and ends the shift.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "soak/soak_rack.h"
#include "soak/station_channel.h"
#include "soak/station_records.h"

namespace qx::soak {

struct ShiftOptions {
    std::uint32_t seed = 1;
    int rounds = 10;
    std::string work;      // a folder of the shift's own (made afresh)
    std::string bin;       // qxrack, the images and the station's files
    std::string station;   // the soak_station program
    std::string source;    // the repository (scripts/station_folder.sh)
    int hangLimitMs = 240'000;
    bool verbose = false;   // every event printed as it comes
};

struct ShiftTally {
    int rounds = 0;
    int restarts = 0;
    int rows = 0;
    int violations = 0;
};

class Shift {
public:
    explicit Shift(ShiftOptions options);
    // True when every round kept every rule.
    bool Run();
    const ShiftTally& Tally() const { return tally_; }

private:
    enum class Ending { Round, Stop, Kill, Term };

    bool SetUp();
    bool Launch();
    bool Events();
    bool PlayRound();
    // What the station wrote and said, after every round.
    bool Check();
    // What the drives hold, read with qxrack once the station has closed (a
    // read replays everything a drive was sent: too slow for every round).
    bool CheckDrives();
    bool Settle();
    // The station closed and started again in firmware-update mode.
    bool BeginUpdate();
    // What a row in a firmware update may say of its drive; "" when it may.
    std::string UpdateRowFault(const LogRow& row, const SoakDrive& drive) const;
    bool Ping();

    // The station's next line, handled (prompts answered, activity noted);
    // false when it ended or hung.
    bool Pump(const char* waitingFor);
    void OnPrompt(const std::string& caption);
    void Answer(SoakDrive& drive, int port);
    void AnswerRight(SoakDrive& drive, const std::string& code);
    // A serial that is an over-long code, whole or cut to what a drive carries.
    bool FromOverlong(const std::string& serial) const;
    // Lines handled until one starts with one of heads.
    bool Until(const char* what, std::initializer_list<const char*> heads);
    // What an ended station said last.
    void Drain();

    std::string NewCode();
    int Draw(int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng_); }
    bool Chance(int percent) { return Draw(100) < percent; }
    void Note(const std::string& event);
    bool Violation(const std::string& what);

    ShiftOptions options_;
    std::mt19937 rng_;
    std::unique_ptr<SoakRack> rack_;
    StationChannel channel_;
    std::string stationFolder_;
    bool codes_ = true;
    bool portNames_ = false;   // the rack names its disks by port
    int updateFrom_ = 0;       // the round a firmware update starts with (0 never)
    bool updating_ = false;
    std::size_t updateRowsFrom_ = 0;   // the first row of the update
    int round_ = 0;
    int codeCount_ = 0;
    std::vector<std::string> trail_;
    ShiftTally tally_;

    // What the station said.
    std::string activity_ = "idle";
    std::string lastLine_;
    bool promptOpen_ = false;
    int promptPort_ = 0;
    int slowPing_ = -1;          // the prompt is answered once this ping comes back
    std::string slowCode_;
    int pingCount_ = 0;
    std::vector<std::string> boxes_;   // this round's
    int overlongPort_ = 0;       // its prompt was answered with an over-long code
    std::string overlongWarning_;   // the box that refusal should show
    bool overlongWarned_ = false;
    std::set<std::string> overlong_;   // every over-long code typed
    bool ended_ = false;

    // What the soak keeps between rounds.
    std::size_t rowsChecked_ = 0;
    std::vector<SoakDrive*> atStart_;   // by port - 1: the drive there at START
    long unbookable_ = 0;               // rows a stop may have left unbooked
    std::vector<std::string> plannedReplugs_;
    std::set<int> unsettled_;   // ports changed since the window last settled
};

}  // namespace qx::soak
