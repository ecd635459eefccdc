// The quick mix of section levels: balance kept while pinned, ratios re-derived after outside changes, the silent
// and single-layer cases, the slider left alone while dragged; over a recording fake engine and over the real
// layer engine with a program session.

#include "ui/nordeditor/NordQuickMix.h"
#include "ui/nordeditor/NordQuickMixSession.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace belvarion::nord;

namespace
{

/** Sub-layers with a stored level and an on switch; setting a level switches the layer on, as the engine does.
    Every set is recorded. */
struct FakeMixEngine final : NordQuickMix::Engine
{
    struct Layer { bool on = false; int level = 0; bool morph = false; int morphBoost = 0; };
    std::map<std::pair<int, int>, Layer> layers;
    std::vector<std::tuple<int, int, int>> sets;

    Layer& at (int s, int i) { return layers[{ s, i }]; }
    Layer get (int s, int i) const { auto it = layers.find ({ s, i }); return it == layers.end() ? Layer {} : it->second; }

    bool isOn (int s, int i) const override { return get (s, i).on; }
    int effectiveLevel (int s, int i) const override { return juce::jlimit (0, 127, get (s, i).level + get (s, i).morphBoost); }
    int storedLevel (int s, int i) const override { return get (s, i).level; }
    bool hasLevelMorph (int s, int i) const override { return get (s, i).morph; }
    void setLevel (int s, int i, int level) override
    {
        sets.emplace_back (s, i, level);
        at (s, i).level = level;
        at (s, i).on = true;
    }
};

} // namespace

TEST (NordQuickMix, BalanceIsKeptWhilePinnedAndRestoredOnTheWayBack)
{
    FakeMixEngine e;
    e.at (0, 0) = { true, 100 };
    e.at (0, 1) = { true, 50 };
    NordQuickMix mix;

    mix.lockRatiosIfUnpinned (0, e);
    mix.setDragging (0, true);
    mix.applySectionLevel (0, 60, 0, e);
    EXPECT_EQ (e.at (0, 0).level, 60);
    EXPECT_EQ (e.at (0, 1).level, 30);
    EXPECT_EQ (mix.refreshStep (0, e), 60); // what the slider would show (the refresh skips it while dragged)

    mix.applySectionLevel (0, 100, 0, e);
    mix.setDragging (0, false);
    EXPECT_EQ (e.at (0, 0).level, 100);
    EXPECT_EQ (e.at (0, 1).level, 50);
    EXPECT_TRUE (mix.quickMixPinned[0]);
    EXPECT_FLOAT_EQ (mix.quickMixRatios[0][1], 0.5f);

    // With nothing changed elsewhere the pin survives refreshes, so the 2:1 balance comes back even after a level
    // where rounding broke it.
    EXPECT_EQ (mix.refreshStep (0, e), 100);
    EXPECT_TRUE (mix.quickMixPinned[0]);
    mix.applySectionLevel (0, 25, 0, e);
    EXPECT_EQ (e.at (0, 0).level, 25);
    EXPECT_EQ (e.at (0, 1).level, 12); // 12.5 to the even 12
    mix.applySectionLevel (0, 100, 0, e);
    EXPECT_EQ (e.at (0, 1).level, 50);  // ratio pinned at 0.5, not re-derived from 12/25
}

TEST (NordQuickMix, OutsideChangesUnpinTheRatios)
{
    struct Case { const char* what; std::function<void (FakeMixEngine&)> change; float ratioB; };
    const Case cases[] = {
        { "a canvas knob moves B", [] (FakeMixEngine& e) { e.at (0, 1).level = 80; }, 1.0f },
        { "B switched off", [] (FakeMixEngine& e) { e.at (0, 1).on = false; }, 0.0f },
        { "A quieter than B", [] (FakeMixEngine& e) { e.at (0, 0).level = 30; }, 1.0f },
    };

    for (const auto& c : cases)
    {
        FakeMixEngine e;
        e.at (0, 0) = { true, 100 };
        e.at (0, 1) = { true, 50 };
        NordQuickMix mix;
        mix.applySectionLevel (0, 60, 0, e);
        ASSERT_TRUE (mix.quickMixPinned[0]) << c.what;

        c.change (e);
        mix.refreshStep (0, e);
        EXPECT_FALSE (mix.quickMixPinned[0]) << c.what;
        EXPECT_FLOAT_EQ (mix.quickMixRatios[0][1], c.ratioB) << c.what;
    }

    // Dragging protects the pin from the refresh, whatever the engine says meanwhile.
    FakeMixEngine e;
    e.at (0, 0) = { true, 100 };
    e.at (0, 1) = { true, 50 };
    NordQuickMix mix;
    mix.lockRatiosIfUnpinned (0, e);
    mix.setDragging (0, true);
    e.at (0, 1).level = 90;
    mix.refreshStep (0, e);
    EXPECT_TRUE (mix.quickMixPinned[0]);
    EXPECT_FLOAT_EQ (mix.quickMixRatios[0][1], 0.5f);

    // A scene change or sub-layer toggle forgets every pin.
    mix.setDragging (0, false);
    mix.resetLocks();
    EXPECT_FALSE (mix.quickMixPinned[0]);
    EXPECT_EQ (mix.quickMixLockedLevels[0][0], -1);
}

TEST (NordQuickMix, SilentSingleAndEmptySections)
{
    {   // Both silent: layers without a level morph rise equally, a morph-driven one stays.
        FakeMixEngine e;
        e.at (2, 0) = { true, 0 };
        e.at (2, 1) = { true, 0, true };
        e.at (2, 2) = { true, 0 };
        NordQuickMix mix;
        mix.applySectionLevel (2, 70, 0, e);
        EXPECT_EQ (e.at (2, 0).level, 70);
        EXPECT_EQ (e.at (2, 1).level, 0);
        EXPECT_EQ (e.at (2, 2).level, 70);
    }
    {   // Nothing on: the selected sub-layer is brought in and the section pinned.
        FakeMixEngine e;
        NordQuickMix mix;
        mix.applySectionLevel (1, 80, 1, e);
        ASSERT_EQ (e.sets.size(), 1u);
        EXPECT_EQ (e.sets[0], std::make_tuple (1, 1, 80));
        EXPECT_TRUE (mix.quickMixPinned[1]);
        EXPECT_EQ (mix.quickMixLockedLevels[1][1], 80);
        EXPECT_EQ (mix.quickMixLockedLevels[1][0], -1);
    }
    {   // One layer on at 0 driven by a morph: a zero request leaves it to the morph; a real level sets it.
        FakeMixEngine e;
        e.at (0, 1) = { true, 0, true };
        NordQuickMix mix;
        mix.applySectionLevel (0, 0, 0, e);
        EXPECT_TRUE (e.sets.empty());
        mix.applySectionLevel (0, 40, 0, e);
        EXPECT_EQ (e.at (0, 1).level, 40);
        EXPECT_EQ (e.at (0, 0).on, false);
    }
    {   // A sub-layer with ratio 0 keeps its level.
        FakeMixEngine e;
        e.at (2, 0) = { true, 90 };
        e.at (2, 1) = { true, 0 };
        NordQuickMix mix;
        mix.applySectionLevel (2, 45, 2, e);
        EXPECT_EQ (e.at (2, 0).level, 45);
        EXPECT_EQ (e.at (2, 1).level, 0);
        EXPECT_EQ (std::count_if (e.sets.begin(), e.sets.end(), [] (auto& t) { return std::get<1> (t) == 1; }), 0);
    }
    {   // Sections outside 0..2 are ignored.
        FakeMixEngine e;
        NordQuickMix mix;
        mix.applySectionLevel (3, 80, 0, e);
        mix.applySectionLevel (-1, 80, 0, e);
        EXPECT_TRUE (e.sets.empty());
    }
}

TEST (NordQuickMix, RefreshShowsTheLoudestLayerThatIsOn)
{
    FakeMixEngine e;
    e.at (0, 0) = { true, 40, false, 30 }; // a morph lifts the effective level to 70
    e.at (0, 1) = { false, 120 };
    NordQuickMix mix;
    EXPECT_EQ (mix.refreshStep (0, e), 70);
    EXPECT_FLOAT_EQ (mix.quickMixRatios[0][0], 1.0f);
    EXPECT_FLOAT_EQ (mix.quickMixRatios[0][1], 0.0f);
    EXPECT_FALSE (mix.quickMixPinned[0]); // the refresh follows the engine, it never pins
}

TEST (NordQuickMix, RealEngineKeepsTheOrganBalance)
{
    belvarion::test::canvas::EngineWithProgram rig;
    auto& program = rig.engine.nordSession.program;
    program.activeScene = 0;
    program.organ.sectionOn[0] = true;
    program.organ.layers[0].on[0] = true;
    program.organ.layers[1].on[0] = true;
    program.organ.layers[0].level = 100;
    program.organ.layers[1].level = 50;
    program.organ.layers[0].levelMorph = {};
    program.organ.layers[1].levelMorph = {};
    rig.engine.publishNordSessionAtomics();

    SessionQuickMixEngine<VedizurProcessor> engine (rig.engine, 0);
    ASSERT_TRUE (engine.isOn (0, 0));
    ASSERT_TRUE (engine.isOn (0, 1));

    NordQuickMix mix;
    mix.applySectionLevel (0, 60, 0, engine);
    EXPECT_EQ (program.organ.layers[0].level, 60);
    EXPECT_EQ (program.organ.layers[1].level, 30);
    EXPECT_EQ (mix.refreshStep (0, engine), 60);
    EXPECT_TRUE (mix.quickMixPinned[0]);

    mix.applySectionLevel (0, 100, 0, engine);
    EXPECT_EQ (program.organ.layers[0].level, 100);
    EXPECT_EQ (program.organ.layers[1].level, 50);

    // An edit from elsewhere (the canvas's level knob) unpins at the next refresh.
    rig.engine.setNordProgramSubLayerLevel (0, 0, 1, 100);
    mix.refreshStep (0, engine);
    EXPECT_FALSE (mix.quickMixPinned[0]);
    EXPECT_FLOAT_EQ (mix.quickMixRatios[0][1], 1.0f);
}

