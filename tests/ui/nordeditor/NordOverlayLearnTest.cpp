// MIDI learn from the overlay: which target a clicked control arms (stepped dials, SHIFT functions, continuous
// controls through the real engine's panel parameters), the canvas status line, and the mirror of the host's learn
// mode on the "Mapear MIDI" button.

#include "engine/state/NordPanelParameter.h"
#include "ui/nordeditor/NordOverlayLearn.h"
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

struct RecordingHost final : BelvarionMidiLearnTarget::Host
{
    bool learning = false;
    bool accept = true;
    juce::uint32 serial = 7;
    juce::String mappedText;
    std::vector<std::tuple<juce::String, int, juce::String>> arms; // ("param"/"action", index or arg, name)
    int actionKind = -1;

    bool isMidiLearnModeActive() const override { return learning; }
    void setMidiLearnModeActive (bool a) override { learning = a; }
    bool armMidiLearnParameterTarget (juce::AudioProcessor&, int index, const juce::String& name) override
    {
        arms.emplace_back ("param", index, name);
        return accept;
    }
    bool armMidiLearnActionTarget (int kind, int arg, const juce::String& name) override
    {
        actionKind = kind;
        arms.emplace_back ("action", arg, name);
        return accept;
    }
    juce::uint32 getMidiLearnMappedSerial() const override { return serial; }
    juce::String getMidiLearnMappedText() const override { return mappedText; }
};

/** The canvas's learn display fields. */
struct FakeCanvas
{
    bool learnMode = false;
    faithful::Id learnTargetId = 0;
    juce::String learnText;
    bool learnConfirmed = false;
    double learnShownAt = 0.0;
    int repaints = 0;
    void repaint() { ++repaints; }
};

/** The first listed control of a kind that matches. */
faithful::Id firstControl (std::function<bool (const faithful::Item&)> match)
{
    for (const auto& [code, id] : panelmap::codes())
        if (match (faithful::item (id)))
            return id;
    return 0;
}

} // namespace

TEST (NordOverlayLearn, TargetOfAClickedControl)
{
    const auto dial = firstControl ([] (auto& i) { return i.kind == faithful::Kind::Dial; });
    const auto drawbar = firstControl ([] (auto& i) { return i.kind == faithful::Kind::Drawbar; });
    const auto withShift = firstControl ([] (auto& i) { return ! faithful::isContinuous (i.kind) && i.kind != faithful::Kind::Dial
                                                               && panelmap::shiftName (i.id).isNotEmpty(); });
    const auto plain = firstControl ([] (auto& i) { return ! faithful::isContinuous (i.kind) && i.kind != faithful::Kind::Dial
                                                           && panelmap::shiftName (i.id).isEmpty(); });
    ASSERT_NE (dial, 0);
    ASSERT_NE (drawbar, 0);
    ASSERT_NE (withShift, 0);
    ASSERT_NE (plain, 0);

    struct Case { faithful::Id id; bool alternate; int mode; int argOffset; };
    const Case cases[] = {
        { dial, false, panelmap::stepUp, 3000 },
        { dial, true, panelmap::stepDown, 2000 },
        { withShift, true, panelmap::shift, 1000 },
        { withShift, false, panelmap::press, 0 },
        { plain, true, panelmap::press, 0 },      // no SHIFT function: the plain press
        { drawbar, true, panelmap::continuous, -1 },
    };

    for (const auto& c : cases)
    {
        const auto t = panelLearnTarget (c.id, c.alternate);
        ASSERT_TRUE (t.has_value()) << c.id;
        EXPECT_EQ ((int) t->mode, c.mode) << c.id << " alternate " << c.alternate;
        EXPECT_EQ (t->id, c.id);
        if (c.argOffset >= 0)
            EXPECT_EQ (panelmap::encodeActionArg (t->code, t->mode), t->code + c.argOffset);
    }

    EXPECT_FALSE (panelLearnTarget (faithful::keyboardId, false).has_value());
    EXPECT_FALSE (panelLearnTarget (0, false).has_value());
}

TEST (NordOverlayLearn, ArmingThroughTheRealEngine)
{
    belvarion::test::EngineRig rig;
    auto& engine = *rig.engine;
    RecordingHost host;
    FakeCanvas canvas;
    juce::uint32 lastSerial = 0;

    const auto dial = firstControl ([] (auto& i) { return i.kind == faithful::Kind::Dial; });
    const auto drawbar = firstControl ([] (auto& i) { return i.kind == faithful::Kind::Drawbar; });

    // A drawbar arms the engine's panel parameter of its code, not an action.
    ASSERT_TRUE (armPanelMidiLearn (&host, engine, canvas, drawbar, false, lastSerial));
    ASSERT_EQ (host.arms.size(), 1u);
    EXPECT_EQ (std::get<0> (host.arms[0]), "param");
    auto* parameter = engine.nordPanelParameters[0];
    for (auto* p : engine.nordPanelParameters)
        if (p->getCode() == panelLearnTarget (drawbar, false)->code)
            parameter = p;
    EXPECT_EQ (std::get<1> (host.arms[0]), parameter->getParameterIndex());
    EXPECT_TRUE (std::get<2> (host.arms[0]).startsWith ("Nord "));
    EXPECT_EQ (canvas.learnTargetId, drawbar);
    EXPECT_TRUE (canvas.learnText.startsWith (juce::String::fromUTF8 ("mexa no controle f\xc3\xadsico \xc2\xb7 ")));
    EXPECT_EQ (lastSerial, 7u);

    // A right click on the program dial arms step − as a Nord panel action.
    ASSERT_TRUE (armPanelMidiLearn (&host, engine, canvas, dial, true, lastSerial));
    EXPECT_EQ (host.actionKind, nordPanelLearnActionKind);
    EXPECT_EQ (std::get<1> (host.arms[1]), panelLearnTarget (dial, true)->code + 2000);

    // Refusals and missing hosts leave the canvas alone.
    const auto shownBefore = canvas.learnText;
    host.accept = false;
    EXPECT_FALSE (armPanelMidiLearn (&host, engine, canvas, drawbar, false, lastSerial));
    BelvarionMidiLearnTarget::Host* noHost = nullptr;
    EXPECT_FALSE (armPanelMidiLearn (noHost, engine, canvas, dial, false, lastSerial));
    EXPECT_FALSE (armPanelMidiLearn (&host, engine, canvas, faithful::keyboardId, false, lastSerial));
    EXPECT_EQ (canvas.learnText, shownBefore);
    EXPECT_EQ (canvas.learnTargetId, dial);
}

TEST (NordOverlayLearn, ButtonAndStatusFollowTheHost)
{
    RecordingHost host;
    FakeCanvas canvas;
    juce::TextButton button ("Mapear MIDI");
    juce::uint32 lastSerial = 0;
    int raised = 0;
    auto raise = [&raised] { ++raised; };

    host.learning = true;
    syncPanelMidiLearn (&host, canvas, button, lastSerial, raise);
    EXPECT_TRUE (canvas.learnMode);
    EXPECT_EQ (button.getButtonText(), "Concluir mapa");
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (lastSerial, 7u);
    EXPECT_EQ (raised, 1);

    // A mapping completes: the status line confirms it and the highlighted control stays.
    canvas.learnTargetId = 42;
    host.serial = 8;
    host.mappedText = "CC 74 canal 1";
    syncPanelMidiLearn (&host, canvas, button, lastSerial, raise);
    EXPECT_EQ (canvas.learnText, juce::String::fromUTF8 ("\xe2\x9c\x93 CC 74 canal 1"));
    EXPECT_TRUE (canvas.learnConfirmed);
    EXPECT_EQ (canvas.learnTargetId, 42);

    // Nothing new: no repaint.
    const int repaints = canvas.repaints;
    syncPanelMidiLearn (&host, canvas, button, lastSerial, raise);
    EXPECT_EQ (canvas.repaints, repaints);

    // Learn mode ended elsewhere: the next tick turns the button back.
    host.learning = false;
    syncPanelMidiLearn (&host, canvas, button, lastSerial, raise);
    EXPECT_FALSE (canvas.learnMode);
    EXPECT_EQ (button.getButtonText(), "Mapear MIDI");
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (canvas.learnTargetId, 0);

    // The host gone while the canvas still shows learn mode: switched back.
    canvas.learnMode = true;
    syncPanelMidiLearn (nullptr, canvas, button, lastSerial, raise);
    EXPECT_FALSE (canvas.learnMode);
    EXPECT_EQ (button.getButtonText(), "Mapear MIDI");
}

