// The station's activity: what each activity lets happen, the moves it
// allows, and the scopes that go back when they end.
#include <gtest/gtest.h>

#include <vector>

#include "station/activity/station_activity.h"

namespace qx::test {
namespace {

using station::Activity;
using station::ActivityScope;
using station::RefreshWhen;
using station::StationActivity;

// Puts the activity into `target` the way the station gets there.
void Reach(StationActivity& a, Activity target) {
    const std::vector<std::vector<Activity>> paths = {
        {},
        {Activity::Refreshing},
        {Activity::Refreshing, Activity::Asking},
        {Activity::Starting},
        {Activity::Starting, Activity::Switching},
        {Activity::Starting, Activity::Running},
        {Activity::Starting, Activity::Running, Activity::Stopping},
        {Activity::Closing},
    };
    for (Activity step : paths[static_cast<std::size_t>(target)]) ASSERT_TRUE(a.Enter(step));
}

TEST(StationActivityTest, EachActivityAnswersTheNamedQuestions) {
    const struct {
        Activity activity;
        bool startRound;
        RefreshWhen refresh;
        bool close;
        bool driveWork;
        bool reachDrives;
        bool inRound;
    } cases[] = {
        {Activity::Idle, true, RefreshWhen::Now, true, false, true, false},
        {Activity::Refreshing, false, RefreshWhen::AfterPrompt, false, false, false, false},
        {Activity::Asking, false, RefreshWhen::AfterPrompt, false, false, false, false},
        {Activity::Starting, false, RefreshWhen::AfterRound, false, false, false, true},
        {Activity::Switching, false, RefreshWhen::AfterRound, false, true, false, true},
        {Activity::Running, false, RefreshWhen::AfterRound, false, true, false, true},
        {Activity::Stopping, false, RefreshWhen::AfterRound, false, true, false, true},
        {Activity::Closing, false, RefreshWhen::Never, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StationActivity::Name(c.activity));
        StationActivity a;
        Reach(a, c.activity);
        EXPECT_EQ(a.Now(), c.activity);
        EXPECT_EQ(a.MayStartRound(), c.startRound);
        EXPECT_EQ(a.WhenRefresh(), c.refresh);
        EXPECT_EQ(a.MayClose(), c.close);
        EXPECT_EQ(a.DriveWorkInProgress(), c.driveWork);
        EXPECT_EQ(a.MayReachDrives(), c.reachDrives);
        EXPECT_EQ(a.InRound(), c.inRound);
        // A refresh armed and not yet run holds START back, whatever else.
        a.SetRefreshDue(true);
        EXPECT_FALSE(a.MayStartRound());
    }
}

TEST(StationActivityTest, OnlyTheTablesMovesAreTaken) {
    StationActivity a;
    EXPECT_FALSE(a.Enter(Activity::Running)) << "no round without its start";
    EXPECT_FALSE(a.Enter(Activity::Asking)) << "a prompt belongs to a refresh or a START";
    EXPECT_EQ(a.Now(), Activity::Idle);
    ASSERT_TRUE(a.Enter(Activity::Refreshing));
    EXPECT_FALSE(a.Enter(Activity::Starting)) << "no round inside a refresh";
    ASSERT_TRUE(a.Enter(Activity::Idle));
    ASSERT_TRUE(a.Enter(Activity::Starting));
    ASSERT_TRUE(a.Enter(Activity::Stopping));
    EXPECT_FALSE(a.Enter(Activity::Switching)) << "a stopped round makes no drive ready";
    EXPECT_FALSE(a.Enter(Activity::Asking)) << "nor asks for codes";
    EXPECT_FALSE(a.Enter(Activity::Idle)) << "the round ends first";
}

// A prompt under START's checks belongs to the round: a refresh asked for
// meanwhile waits for the round's end, not for the prompt's.
TEST(StationActivityTest, ScopesGoBackAndAPromptKnowsWhoseItIs) {
    StationActivity a;
    {
        ActivityScope refreshing(a, Activity::Refreshing);
        {
            ActivityScope asking(a, Activity::Asking);
            EXPECT_EQ(a.WhenRefresh(), RefreshWhen::AfterPrompt);
        }
        EXPECT_EQ(a.Now(), Activity::Refreshing);
        ActivityScope refused(a, Activity::Starting);
        EXPECT_FALSE(refused.Entered());
        EXPECT_EQ(a.Now(), Activity::Refreshing);
    }
    EXPECT_EQ(a.Now(), Activity::Idle);
    {
        ActivityScope starting(a, Activity::Starting);
        ActivityScope asking(a, Activity::Asking);
        EXPECT_EQ(a.WhenRefresh(), RefreshWhen::AfterRound);
        EXPECT_TRUE(a.InRound());
    }
    EXPECT_EQ(a.Now(), Activity::Idle);
}

// STOP holds until its round has ended; the close holds for ever, and the
// window may close once every scope has unwound.
TEST(StationActivityTest, StopAndCloseOutlastTheScopesInsideThem) {
    StationActivity a;
    {
        ActivityScope starting(a, Activity::Starting);
        {
            ActivityScope running(a, Activity::Running);
            ASSERT_TRUE(a.Enter(Activity::Stopping));
        }
        EXPECT_EQ(a.Now(), Activity::Stopping) << "the running scope's end does not undo the stop";
        EXPECT_TRUE(a.RoundStopped());
        ASSERT_TRUE(a.Enter(Activity::Starting));   // the round has ended
        ActivityScope running(a, Activity::Running);
        EXPECT_FALSE(a.MayClose());
        EXPECT_FALSE(a.RequestClose()) << "a round is on the stack";
        EXPECT_TRUE(a.RoundStopped());
        EXPECT_FALSE(a.MayClose());
    }
    EXPECT_EQ(a.Now(), Activity::Closing);
    EXPECT_TRUE(a.MayClose());
    EXPECT_TRUE(a.RequestClose());
    EXPECT_EQ(a.WhenRefresh(), RefreshWhen::Never);
    EXPECT_FALSE(a.MayPrompt());

    StationActivity idle;
    EXPECT_TRUE(idle.RequestClose());
    // A refresh noted during a round is taken once.
    idle.NoteRefreshAfterRound();
    EXPECT_TRUE(idle.TakeRefreshAfterRound());
    EXPECT_FALSE(idle.TakeRefreshAfterRound());
}

}  // namespace
}  // namespace qx::test
