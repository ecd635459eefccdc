// How a session import's notice keeps back the notices that would cover it: for its time, and no longer once
// another notice has covered it anyway.

#include "app/StageNotices.h"

#include <gtest/gtest.h>

using belvarion::stagenotice::ImportNoticeHold;

TEST (ImportNoticeHold, NoticesWaitForTheImportsTimeAndThenShowInTheirOrder)
{
    ImportNoticeHold hold;
    EXPECT_FALSE (hold.holds (1000)) << "nothing imported: nothing waits";

    hold.begin (7000);
    EXPECT_TRUE (hold.holds (1000));
    EXPECT_EQ (hold.remainingMs (1000), 6000);
    const auto scene = hold.turn();
    const auto later = hold.turn();

    // Their wait over, each kept back notice shows; showing the first one drops nothing.
    EXPECT_TRUE (hold.release (scene));
    hold.covered (7000);
    EXPECT_TRUE (hold.release (later));
    EXPECT_FALSE (hold.holds (7000));
    EXPECT_EQ (hold.remainingMs (7000), 0);
}

TEST (ImportNoticeHold, ANoticeOverTheImportsOwnEndsTheWaitAndDropsWhatItKeptBack)
{
    ImportNoticeHold hold;
    hold.begin (7000);
    const auto reconciled = hold.turn();

    // The player records a scene: its notice covers the import's.
    hold.covered (2000);
    EXPECT_FALSE (hold.holds (2000)) << "what follows is said at once";
    EXPECT_FALSE (hold.release (reconciled)) << "the notice kept back is older than the one that covered it";

    // A later import waits again; what the first one kept back stays dropped.
    hold.begin (9000);
    EXPECT_TRUE (hold.holds (3000));
    EXPECT_FALSE (hold.release (reconciled));
    EXPECT_TRUE (hold.release (hold.turn()));
}

TEST (ImportNoticeHold, ANoticeAfterTheImportsTimeDropsNothing)
{
    ImportNoticeHold hold;
    hold.begin (7000);
    const auto kept = hold.turn();
    hold.covered (7500);
    EXPECT_TRUE (hold.release (kept));
}
