// What the station is doing, in one place. The window thread is at any
// moment in one activity; every caller that must know whether something may
// happen now (START from the button, the automatic start or the command
// line; a refresh from its timer, the Refresh button or a device event; the
// close from the close box or a signal; a dialog that reaches a drive) asks
// one of the named questions below instead of keeping a flag of its own.
// Window thread only.
#pragma once

#include <cstdint>

namespace qx::station {

enum class Activity : std::uint8_t {
    Idle,        // waiting for the operator
    Refreshing,  // the device refresh: rescan, matching, kept data
    Asking,      // a bar-code prompt is open (inside a refresh or a START)
    Starting,    // START's checks and the look at the drives before a round
    Switching,   // the drives switch to vendor mode, each on a thread
    Running,     // the workers run; the results are written after them
    Stopping,    // STOP came: the round ends what it started, starts nothing
    Closing,     // the window closes once what runs has unwound
};

// When a refresh asked for now runs.
enum class RefreshWhen : std::uint8_t {
    Now,
    AfterPrompt,   // inside a refresh or under its prompt: the timer again, later
    AfterRound,    // a round uses the port records: once it has ended
    Never,         // the station closes
};

class StationActivity {
public:
    Activity Now() const { return now_; }
    static const char* Name(Activity activity);

    // Moves to next when the table allows it from the activity now; a move
    // the table does not list is refused (traced) and changes nothing.
    // Closing is entered from anywhere and never left.
    bool Enter(Activity next);

    // --- The named questions ------------------------------------------------
    // A round may start: the station is idle and no refresh is due (a drive
    // changed since the last refresh is looked at before a round).
    bool MayStartRound() const;
    RefreshWhen WhenRefresh() const;
    // The window may close now; otherwise the caller stops what runs and
    // closes again once the activity has unwound (RequestClose).
    bool MayClose() const;
    // A drive's work runs on a thread of its own (its switch or its worker):
    // the port's dialogs wait.
    bool DriveWorkInProgress() const;
    // A dialog may send a request to a drive now: nothing else speaks to the
    // drives or rewrites the port records.
    bool MayReachDrives() const { return now_ == Activity::Idle; }
    // A round is under way, from START's checks to its results.
    bool InRound() const;
    // STOP (or the close) came: the round starts nothing more.
    bool RoundStopped() const { return now_ == Activity::Stopping || now_ == Activity::Closing; }
    // A prompt may open: the station is not closing.
    bool MayPrompt() const { return now_ != Activity::Closing; }

    // --- What is remembered between activities --------------------------------
    // A refresh is armed (timer 51) and has not fired yet: whoever arms the
    // timer sets it, its firing (or its kill) clears it.
    void SetRefreshDue(bool due) { refreshDue_ = due; }
    bool RefreshDue() const { return refreshDue_; }
    // A device change, or the rescan timer, came while a round ran: one
    // refresh once the round has ended. True once.
    void NoteRefreshAfterRound() { refreshAfterRound_ = true; }
    bool TakeRefreshAfterRound();

    // The close was asked for: from now on the station is Closing. True when
    // the window may close at once.
    bool RequestClose();

private:
    friend class ActivityScope;
    void Leave(Activity back);

    Activity now_ = Activity::Idle;
    int depth_ = 0;   // scopes open (they unwind before the window may close)
    bool askingInRound_ = false;   // the open prompt is START's, not a refresh's
    bool refreshDue_ = false;
    bool refreshAfterRound_ = false;
};

// An activity for the life of a scope; back to the one before at its end
// (unless the station is closing). Entered() is false when the table
// refused the move: the scope then changes nothing.
class ActivityScope {
public:
    ActivityScope(StationActivity& activity, Activity next);
    ~ActivityScope();
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
    bool Entered() const { return entered_; }

private:
    StationActivity& activity_;
    Activity back_;
    bool entered_;
};

}  // namespace qx::station
