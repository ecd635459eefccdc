// Each control of the console writes its engine parameter, carries its learn tag, and shows its value text; the
// master controls reach the master processor; undo and redo of a gesture from the keyboard.

#include "tests/ui/console/ConsoleTestRig.h"
#include "midi/BelvarionMidiLearnTarget.h"
#include "tests/support/Text.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    // Searches by exact paramID and skips parameters that are not ranged. An unknown id is
    // recorded as a non-fatal failure, and the caller still gets a usable reference, so the
    // remaining cases run.
    juce::RangedAudioParameter& parameterByBase (VedizurProcessor& engine, const juce::String& id)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
                return *ranged;

        ADD_FAILURE() << "no parameter " << id;
        // Static because the reference must outlive the call; repeated failed lookups share this
        // one object and whatever was written to it.
        static juce::AudioParameterFloat missing ("missing", "missing", 0.0f, 1.0f, 0.0f);
        return missing;
    }

    // Gives -1 for a control without a tag. That is also the index of a parameter belonging to no
    // processor, such as the placeholder above, so there only the failed lookup reports the error.
    int learnIndexOf (juce::Component& c)
    {
        return (int) c.getProperties().getWithDefault (BelvarionMidiLearnTarget::parameterIndexProperty, -1);
    }
}

TEST (ConsoleControls, EachStripSliderWritesItsParameterAndIsTagged)
{
    ConsoleRig rig;
    // Strip indices count from 0 and end the parameter ids, while the learn names count from 1:
    // strip 5 has "vol5" and "Canal 6".
    const int layer = 5;
    auto& s = rig.strip (layer);

    // Values are in the parameter's own units, not normalised.
    struct Case { const char* name; juce::Slider* slider; const char* id; double value; const char* learnName; };
    const Case cases[] {
        { "fader", &s.fader, "vol5", 1.2, "Canal 6 Volume" },
        { "transpose", &s.transposeKnob, "transp5", 5.0, "Canal 6 Transpose" },
        { "octave", &s.octaveKnob, "oct5", -2.0, "Canal 6 Oitava" },
        { "COMP", &s.toneKnobs[0], "comp5", 0.3, "Canal 6 Comp" },
        { "REVERB", &s.toneKnobs[1], "rvb5", 0.4, "Canal 6 Reverb" },
        { "DELAY", &s.toneKnobs[2], "dly5", 0.25, "Canal 6 Delay" },
        { "ROTARY", &s.toneKnobs[3], "rotAmt5", 0.65, "Canal 6 Rotary" },
        { "ATK", &s.toneKnobs[4], "attack5", 0.5, "Canal 6 Attack" },
        { "REL", &s.toneKnobs[5], "release5", 2.5, "Canal 6 Release" },
        { "LOW", &s.toneKnobs[6], "eqLow5", -3.0, "Canal 6 EQ Low" },
        { "MID", &s.toneKnobs[7], "eqMid5", 2.0, "Canal 6 EQ Mid" },
        { "HIGH", &s.toneKnobs[8], "eqHigh5", 6.0, "Canal 6 EQ High" },
    };

    for (auto& c : cases)
    {
        auto& parameter = parameterByBase (rig.engine(), c.id);
        // The synchronous notification runs the slider's listeners before setValue returns, so the
        // parameter can be read on the next line without pumping messages.
        c.slider->setValue (c.value, juce::sendNotificationSync);
        // getValue is normalised to 0..1, so it is converted back first; the tolerance is
        // therefore in the parameter's units.
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), c.value, 0.011) << c.name;
        EXPECT_EQ (learnIndexOf (*c.slider), parameter.getParameterIndex()) << c.name;
        EXPECT_EQ (c.slider->getProperties()[BelvarionMidiLearnTarget::displayNameProperty].toString(), c.learnName) << c.name;
        EXPECT_EQ (c.slider->getProperties().contains (BelvarionMidiLearnTarget::slotIndexProperty), false) << c.name;
    }

    // Value texts through the knobs' own text functions.
    EXPECT_EQ (s.toneKnobs[3].getTextFromValue (0.65), "65%");
    // Times are held in seconds and the text picks the unit: 0.003 reads in milliseconds, 2.5 in
    // seconds.
    EXPECT_EQ (s.toneKnobs[4].getTextFromValue (0.003), "3 ms");
    EXPECT_EQ (s.toneKnobs[5].getTextFromValue (2.5), "2.50 s");
    EXPECT_EQ (s.toneKnobs[8].getTextFromValue (3.0), "+3.0 dB");

    // The fader's read-out follows at once.
    s.fader.setValue (1.5, juce::sendNotificationSync);
    // The fader holds a linear gain: 20 * log10 (1.5) = 3.52, shown with one decimal.
    EXPECT_EQ (s.levelReadout.getText(), "+3.5 dB");
    EXPECT_EQ (s.levelReadout.findColour (juce::Label::textColourId), juce::Colour (0xffd83a3au));

    // Double-click values.
    EXPECT_EQ (s.toneKnobs[3].getDoubleClickReturnValue(), 0.65);
    // Exact comparison works only while the stored value comes from the same double; a float 0.55f
    // widened to double would not match.
    EXPECT_EQ (s.toneKnobs[5].getDoubleClickReturnValue(), 0.55);
    EXPECT_EQ (s.toneKnobs[4].getDoubleClickReturnValue(), 0.003);
}

TEST (ConsoleControls, EachStripButtonAndBoxWritesItsParameter)
{
    ConsoleRig rig;
    const int layer = 2;
    auto& s = rig.strip (layer);

    struct Case { const char* name; juce::Button* button; const char* id; };
    const Case cases[] {
        { "mute", &s.muteButton, "mute2" }, { "solo", &s.soloButton, "solo2" },
        { "power", &s.powerButton, "on2" }, { "auto EQ", &s.autoEqButton, "aeq2" },
    };

    for (auto& c : cases)
    {
        auto& parameter = parameterByBase (rig.engine(), c.id);
        // The state before the click is kept because the buttons need not start alike: power
        // starts on, as its "OFF" text after one click shows below.
        const bool before = parameter.getValue() >= 0.5f;
        c.button->triggerClick();
        // triggerClick only posts a message, so the parameter changes once the message loop has
        // run.
        pumpMessages (20);
        EXPECT_NE (parameter.getValue() >= 0.5f, before) << c.name;
        EXPECT_EQ (learnIndexOf (*c.button), parameter.getParameterIndex()) << c.name;
    }

    EXPECT_EQ (s.powerButton.getButtonText(), "OFF");

    auto& mode = parameterByBase (rig.engine(), "rotMode2");
    // Combo ids start at 1, since 0 means no selection, while the parameter's choices start at 0:
    // id 3 writes 2.
    s.rotaryModeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (juce::roundToInt (mode.convertFrom0to1 (mode.getValue())), 2);
    EXPECT_EQ (learnIndexOf (s.rotaryModeBox), mode.getParameterIndex());
}

TEST (ConsoleControls, GlobalControlsAndTheirLearnTags)
{
    ConsoleRig rig;
    auto& ui = rig.ui();

    ui.globalTransposeKnob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.engine().gtransp->get(), 3);
    ui.reverbReturnSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (rig.engine().rvbreturn->get(), 0.5f, 0.001f);
    EXPECT_EQ (ui.reverbReturnSlider.getTextFromValue (0.72), "72%");
    // A typed number is taken as a percentage even without the sign, so "80" gives 0.8.
    EXPECT_NEAR (ui.reverbReturnSlider.getValueFromText ("80"), 0.8, 1.0e-9);

    ui.sustainToggle.triggerClick();
    ui.pedalInvertToggle.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (rig.engine().gsus->get());
    EXPECT_TRUE (rig.engine().pedinv->get());

    // Actions are tagged by kind and argument instead of a parameter index. A missing property
    // would read as 0 here, which none of the expected values equals.
    auto kindOf = [] (juce::Component& c) { return (int) c.getProperties()[BelvarionMidiLearnTarget::actionKindProperty]; };
    auto argOf = [] (juce::Component& c) { return (int) c.getProperties()[BelvarionMidiLearnTarget::actionArgProperty]; };
    EXPECT_EQ (kindOf (ui.panicButton), 4);
    EXPECT_EQ (argOf (ui.panicButton), -1);
    EXPECT_EQ (kindOf (ui.sustainToggle), 9);
    EXPECT_EQ (kindOf (ui.masterAutoEqButton), 12);
    EXPECT_EQ (argOf (ui.masterAutoEqButton), 100);
    EXPECT_EQ (argOf (ui.masterPunchButton), 101);
    EXPECT_EQ (ui.globalTransposeKnob.getProperties()[BelvarionMidiLearnTarget::displayNameProperty].toString(), "Transpose Global");
    // The index comes from the master's parameter, not from one of the engine's.
    EXPECT_EQ (learnIndexOf (ui.masterFader), rig.master->getMasterDbParameter().getParameterIndex());
}

TEST (ConsoleControls, MasterFaderAndTogglesReachTheMasterProcessor)
{
    ConsoleRig rig;
    auto& ui = rig.ui();

    ui.masterFader.setValue (-6.0, juce::sendNotificationSync);
    // Rounding to a tenth of a dB moves a value by at most 0.05, which this tolerance admits.
    EXPECT_NEAR (rig.master->getMasterDbParameter().get(), -6.0f, 0.051f);
    EXPECT_EQ (ui.masterFader.getTextFromValue (-6.0), "-6.0 dB");
    // The space before "dB" also ends the last hex escape; without it, 'd' and 'B' would be read
    // as further hex digits.
    EXPECT_EQ (ui.masterFader.getTextFromValue (-60.0), utf8 ("\xe2\x88\x92\xe2\x88\x9e dB"));

    ui.masterFader.setValue (3.1, juce::sendNotificationSync);
    EXPECT_EQ (ui.masterFader.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffd83a3au));

    ui.masterAutoEqButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (rig.master->autoEqEnabled.load());
    ui.masterPunchButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (rig.master->punchEnabled.load());

    // The master's own changes come back to the controls without writing again.
    rig.master->setMasterDb (-12.0f);
    rig.master->setAutoEq (false);
    // The controls are brought up to date through the message loop. Both values differ from what
    // the controls held, 3.1 dB and on, so a missed update shows.
    pumpMessages (30);
    EXPECT_NEAR (ui.masterFader.getValue(), -12.0, 0.051);
    EXPECT_FALSE (ui.masterAutoEqButton.getToggleState());
}

TEST (ConsoleControls, WithoutAMasterTheControlsStillWork)
{
    ConsoleRig rig (false);
    EXPECT_EQ (rig.ui().masterMeter, nullptr);
    EXPECT_EQ (rig.ui().limiterMeter, nullptr);
    EXPECT_FALSE (rig.ui().masterFader.getProperties().contains (BelvarionMidiLearnTarget::displayNameProperty));
    rig.ui().masterFader.setValue (2.0, juce::sendNotificationSync);
    rig.ui().masterPunchButton.triggerClick();
    pumpMessages (20);
    // With no master to ask, the button's own toggle state is what can be checked.
    EXPECT_TRUE (rig.ui().masterPunchButton.getToggleState());
}

TEST (ConsoleControls, UndoAndRedoFromTheKeyboard)
{
    ConsoleRig rig;
    auto& ui = rig.ui();
    auto& mute = parameterByBase (rig.engine(), "mute0");

    rig.strip (0).muteButton.triggerClick();
    pumpMessages (20);
    // Stops the test here if the click did nothing; otherwise the check after undo would pass with
    // nothing undone.
    ASSERT_GE (mute.getValue(), 0.5f);

    const juce::KeyPress undo ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redo ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    // The handler is called directly, so no keyboard focus is needed. True means the key was
    // consumed, and the parameter has already changed on return.
    EXPECT_TRUE (ui.keyPressed (undo));
    EXPECT_LT (mute.getValue(), 0.5f);
    EXPECT_TRUE (ui.keyPressed (redo));
    EXPECT_GE (mute.getValue(), 0.5f);
    EXPECT_FALSE (ui.keyPressed (juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0)));

    // While the picker is open the keys are passed on.
    juce::Component picker;
    // Any non-null component counts as an open picker.
    ui.picker = &picker;
    EXPECT_FALSE (ui.keyPressed (undo));
    // Mute is still on from the redo, so an undo that slipped through would be seen.
    EXPECT_GE (mute.getValue(), 0.5f);
    // Cleared while the local component still exists: it is declared after the rig and so
    // destroyed before it.
    ui.picker = nullptr;
}
