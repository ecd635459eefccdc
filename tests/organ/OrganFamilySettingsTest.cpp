// How settings reach the organ families: the channel envelope mapping, the direct family setters and their
// sanitising, and the hand-over to the engines, including a family catching up when it becomes active.

#include "tests/organ/OrganTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace solmeaorgan;
using organtest::preparedOrgan;

// Writes settings through the organ's setters and reads them back from its parameters, its state
// or its engines, to pin down when and in what form they arrive. The first two tests use
// unprepared organs and look at stored values and revision counters. The others use prepared
// organs, where a setting reaches the active family's engine with the next block and another
// family's engine on selection. Selecting a family happens while processing is suspended, and the
// hand-over is complete before any block runs.
TEST (OrganFamilySettings, ChannelEnvelopeMapsOntoThePerformanceRows)
{
    // Inputs are in seconds and stored values in milliseconds, so 0.2 becomes 200.
    struct Case { float attack, release, storedAttack, storedRelease; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first pair is the untouched envelope and stores 0 for both, as NaN does. Long times are
    // capped: 5 s stores 2000 and 20 s stores 12000. A real zero is raised to 1 and 50, which
    // keeps it distinct from the stored 0 of an untouched envelope.
    const Case cases[] = {
        { 0.003f, 0.55f, 0.0f, 0.0f },
        { 0.2f, 3.0f, 200.0f, 3000.0f },
        { 5.0f, 20.0f, 2000.0f, 12000.0f },
        { nan, nan, 0.0f, 0.0f },
        { 0.0f, 0.0f, 1.0f, 50.0f },
    };

    for (const auto& c : cases)
    {
        SolmeaOrganLayerProcessor organ;
        organ.setChannelPerformanceEnvelopeSeconds (c.attack, c.release);
        EXPECT_FLOAT_EQ (organ.parameters().getPlain (OrganParam::performanceAttack), c.storedAttack) << c.attack;
        EXPECT_FLOAT_EQ (organ.parameters().getPlain (OrganParam::performanceRelease), c.storedRelease) << c.release;
    }

    // An untouched channel envelope, written every block, does not move the revision.
    SolmeaOrganLayerProcessor organ;
    // The parameters already hold 0 for both rows, so storing 0 again is no change.
    const auto revision = organ.parameters().revision();
    organ.setChannelPerformanceEnvelopeSeconds (0.003f, 0.55f);
    organ.setChannelPerformanceEnvelopeSeconds (0.003f, 0.55f);
    EXPECT_EQ (organ.parameters().revision(), revision);
}

TEST (OrganFamilySettings, DirectSettersSanitiseAndCountRevisions)
{
    SolmeaOrganLayerProcessor organ;
    const auto r0 = organ.configurationRevision();

    // None of these six calls is accepted: a division coupled to itself, then indices or choices
    // just past what is allowed or further out. The revision must not move for them, or the
    // engines would be handed a configuration that has not changed.
    organ.setPipeCoupler (1, 1, true);
    organ.setPipeCoupler (3, 0, true);
    organ.setPipeRankLevel (0, 11, 1.0f);
    organ.setTransistorProfile (3);
    organ.setTransistorTabLevel (8, 1.0f);
    organ.setPipeTemperament (4);
    EXPECT_EQ (organ.configurationRevision(), r0);

    // A trim of 3 is capped at 2, NaN becomes 0, and a family value of 7 reads as unity.
    organ.setFamilyOutputTrim (SolmeaOrganFamily::transistor, 3.0f);
    EXPECT_FLOAT_EQ (organ.familyOutputTrim (SolmeaOrganFamily::transistor), 2.0f);
    organ.setFamilyOutputTrim (SolmeaOrganFamily::transistor, std::nanf (""));
    EXPECT_FLOAT_EQ (organ.familyOutputTrim (SolmeaOrganFamily::transistor), 0.0f);
    EXPECT_FLOAT_EQ (organ.familyOutputTrim (static_cast<SolmeaOrganFamily> (7)), 1.0f);
    EXPECT_EQ (organ.configurationRevision(), r0); // trims are read by the gain stage, not handed over

    organ.setPipeTremulant (2, true, 0.5f, std::nanf (""));
    organ.setPipeTremulant (1, true, 2.0f, 0.01f);
    // Both calls had a value corrected, yet each still counts as one change.
    EXPECT_EQ (organ.configurationRevision(), r0 + 2);

    // The stored values show up in the state without preparing the organ. NaN falls back to a rate
    // of 4.8, while 0.01 is raised to 0.1 and a depth of 2 is cut to 1. If the child were missing,
    // its properties would read as 0 and these checks would fail.
    const auto pipe = organ.createState().getChildWithName ("Pipe");
    EXPECT_FLOAT_EQ (static_cast<float> (pipe["tremRate2"]), 4.8f);
    EXPECT_FLOAT_EQ (static_cast<float> (pipe["tremRate1"]), 0.1f);
    EXPECT_FLOAT_EQ (static_cast<float> (pipe["tremDepth1"]), 1.0f);
    EXPECT_TRUE (static_cast<bool> (pipe["tremEnabled2"]));

    AutoMixParameters mix;
    mix.reaction = 100.0f;
    mix.maximumAttenuation = 9.0f;
    mix.amount = std::nanf ("");
    mix.soloRoomLift = std::nanf ("");
    // 0x35 is binary 110101; bits 0 and 2 survive, giving 5, and bits 4 and 5 are dropped.
    mix.sidechainMask = 0x35;
    organ.setHybridAutoMixParameters (mix);
    const auto stored = organ.atomicAutoMixParameters();
    EXPECT_FLOAT_EQ (stored.reaction, 250.0f);
    EXPECT_FLOAT_EQ (stored.maximumAttenuation, 6.0f);
    EXPECT_FLOAT_EQ (stored.amount, 0.0f);
    // NaN has no common fallback: here it gives 0.45, while for the amount it gives 0.
    EXPECT_FLOAT_EQ (stored.soloRoomLift, 0.45f);
    EXPECT_EQ (stored.sidechainMask, 5u);
}

TEST (OrganFamilySettings, PendingConfigurationReachesTheActiveFamilyAtTheNextBlock)
{
    auto organ = preparedOrgan (1, 512, SolmeaOrganFamily::pipe);
    organ->setPipeSwell (1, 0.25f);
    organ->setPipeCoupler (0, 2, true);
    organ->setPipeTemperament (0);
    // The engine still holds its old value, because the setters only leave the change pending.
    EXPECT_FLOAT_EQ (organ->pipeEngine().targetSwell (1), 0.86f);

    // One short block is enough for the hand-over; the checks read targets, so no glide has to
    // finish first.
    organtest::render (*organ, 1, 64);
    EXPECT_FLOAT_EQ (organ->pipeEngine().targetSwell (1), 0.25f);
    EXPECT_TRUE (organ->pipeEngine().couplerEnabled (0, 2));
    EXPECT_EQ (organ->pipeEngine().temperament(), 0);

    // The transistor family is not active: its settings wait until it is selected.
    organ->setTransistorDrive (0.7f);
    organ->setTransistorTabLevel (0, 0.9f);
    organtest::render (*organ, 1, 64);
    // A block has run, but the pipe family took it, so the transistor engine keeps its earlier
    // drive.
    EXPECT_FLOAT_EQ (organ->transistorEngine().drive(), 0.18f);

    organ->setProcessingSuspended (true);
    ASSERT_TRUE (organ->selectFamilyWhileSuspended (SolmeaOrganFamily::transistor));
    // No block is rendered in between: the selection itself hands over the waiting settings.
    EXPECT_FLOAT_EQ (organ->transistorEngine().drive(), 0.7f);
    EXPECT_FLOAT_EQ (organ->transistorEngine().targetTabLevel (0), 0.9f);
}

TEST (OrganFamilySettings, DrawbarChangesWaitWhileAnotherFamilyPlays)
{
    auto organ = preparedOrgan (2, 512, SolmeaOrganFamily::pipe);
    organ->setParameterPlain (OrganParam::upper8, 3.0f);
    organtest::render (*organ, 2, 512);
    // Two blocks have passed and the tonewheel engine still has 8, although the organ's own
    // parameter is already 3.
    EXPECT_FLOAT_EQ (organ->tonewheelEngine().parameters().getPlain (OrganParam::upper8), 8.0f);

    organ->setProcessingSuspended (true);
    ASSERT_TRUE (organ->selectFamilyWhileSuspended (SolmeaOrganFamily::tonewheel));
    EXPECT_FLOAT_EQ (organ->tonewheelEngine().parameters().getPlain (OrganParam::upper8), 3.0f);
    organ->setProcessingSuspended (false);

    organtest::render (*organ, 2, 512);
    // Drawbar index 2 is the one upper8 controls. The blocks before this let the new setting of 3
    // reach the gain target.
    EXPECT_FLOAT_EQ (organ->tonewheelEngine().drawbarTargetGain (Manual::upper, 2), TonewheelOrganEngine::drawbarGain (3.0f));
    EXPECT_FLOAT_EQ (organ->tonewheelEngine().parameters().getPlain (OrganParam::family), 0.0f);
}

TEST (OrganFamilySettings, PerformanceAttackOverridesTheWorshipLayers)
{
    auto organ = preparedOrgan (3, 512, SolmeaOrganFamily::worshipHybrid);
    organtest::render (*organ, 1, 64);

    // The performance attack is still 0 here, which must leave the layers at 850 ms rather than
    // force them to 0.
    for (int layer = 0; layer < worshipLayerCount; ++layer)
        EXPECT_FLOAT_EQ (organ->worshipHybridEngine().worshipLayer().layerParameters (static_cast<WorshipLayer> (layer)).attackMs, 850.0f);

    organ->setParameterPlain (OrganParam::performanceAttack, 150.0f);
    organ->setParameterPlain (OrganParam::worshipPad, 0.9f);
    organtest::render (*organ, 1, 64);

    const auto& layers = organ->worshipHybridEngine().worshipLayer();
    // One performance attack replaces the attack of every layer.
    for (int layer = 0; layer < worshipLayerCount; ++layer)
        EXPECT_FLOAT_EQ (layers.layerParameters (static_cast<WorshipLayer> (layer)).attackMs, 150.0f);

    // The pad level belongs to layer 0 alone; layer 4 shows that the other levels are not swept
    // along.
    EXPECT_FLOAT_EQ (layers.layerParameters (0).level, 0.9f);
    EXPECT_FLOAT_EQ (layers.layerParameters (4).level, WorshipLayerEngine::defaultParameters (4).level);
    EXPECT_FLOAT_EQ (organ->worshipHybridEngine().tonewheel().parameters().getPlain (OrganParam::family), 3.0f);
}
