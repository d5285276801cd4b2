#include "station/activity/station_activity.h"

#include <array>

#include "qxlib/base/debug_print.h"

namespace qx::station {
namespace {

constexpr std::uint16_t Bit(Activity a) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(a)); }

template <typename... A>
constexpr std::uint16_t Bits(A... a) {
    return static_cast<std::uint16_t>((Bit(a) | ... | 0));
}

using enum Activity;

// Each activity: what may happen in it and what it moves to. An activity
// entered for a scope goes back to the one before at the scope's end; that
// way back is listed too.
struct Row {
    Activity activity;
    const char* name;
    bool startRound;         // START may start a round
    RefreshWhen refresh;     // a refresh asked for runs
    bool close;              // the window may close at once
    bool driveWork;          // a drive's work runs on its own thread
    bool round;              // part of a round
    std::uint16_t next;      // the activities it may move to
};

constexpr std::array<Row, 8> kTable{{
    {Idle, "idle", true, RefreshWhen::Now, true, false, false, Bits(Refreshing, Starting, Closing)},
    {Refreshing, "refreshing", false, RefreshWhen::AfterPrompt, false, false, false, Bits(Asking, Idle, Closing)},
    {Asking, "asking", false, RefreshWhen::AfterPrompt, false, false, false, Bits(Refreshing, Starting, Closing)},
    {Starting, "starting", false, RefreshWhen::AfterRound, false, false, true,
     Bits(Asking, Switching, Running, Stopping, Idle, Closing)},
    {Switching, "switching", false, RefreshWhen::AfterRound, false, true, true, Bits(Starting, Stopping, Closing)},
    {Running, "running", false, RefreshWhen::AfterRound, false, true, true, Bits(Starting, Stopping, Closing)},
    {Stopping, "stopping", false, RefreshWhen::AfterRound, false, true, true, Bits(Starting, Closing)},
    {Closing, "closing", false, RefreshWhen::Never, false, false, false, 0},
}};

const Row& RowOf(Activity a) { return kTable[static_cast<std::size_t>(a)]; }

static_assert([] {
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].activity) != i) return false;
    return true;
}(), "the table lists the activities in their order");

}  // namespace

const char* StationActivity::Name(Activity activity) { return RowOf(activity).name; }

bool StationActivity::Enter(Activity next) {
    if (next == now_) return true;
    if (next != Closing && (RowOf(now_).next & Bit(next)) == 0) {
        DebugPrint("Station %s: not %s now\r\n", Name(now_), Name(next));
        return false;
    }
    if (next == Asking) askingInRound_ = RowOf(now_).round;
    now_ = next;
    return true;
}

void StationActivity::Leave(Activity back) {
    // Closing is never left; a stop holds until its round has ended (the
    // round moves on from it itself).
    if (now_ == Closing || (now_ == Stopping && RowOf(back).round)) return;
    now_ = back;
}

bool StationActivity::MayStartRound() const { return RowOf(now_).startRound && !refreshDue_; }

RefreshWhen StationActivity::WhenRefresh() const {
    if (now_ == Asking && askingInRound_) return RefreshWhen::AfterRound;
    return RowOf(now_).refresh;
}

bool StationActivity::MayClose() const {
    if (now_ == Closing) return depth_ == 0;
    return RowOf(now_).close;
}

bool StationActivity::DriveWorkInProgress() const { return RowOf(now_).driveWork; }

bool StationActivity::InRound() const { return RowOf(now_).round || (now_ == Asking && askingInRound_); }

bool StationActivity::TakeRefreshAfterRound() {
    const bool due = refreshAfterRound_;
    refreshAfterRound_ = false;
    return due;
}

bool StationActivity::RequestClose() {
    Enter(Closing);
    // Outside every scope the station was idle (or has unwound since).
    return depth_ == 0;
}

ActivityScope::ActivityScope(StationActivity& activity, Activity next)
    : activity_(activity), back_(activity.Now()), entered_(activity.Enter(next)) {
    if (entered_) ++activity_.depth_;
}

ActivityScope::~ActivityScope() {
    if (!entered_) return;
    --activity_.depth_;
    activity_.Leave(back_);
}

}  // namespace qx::station
