// The Nord editor overlay on the real layer engine, without a window: construction, the layout's rectangles at the
// sizes that change its plan, the mirror of the engine (empty engine, a program session, the 859/860 text switch, the
// transpose line), formatters, the canvas's hooks, the pedal bar, the LIVE store before program steps and detaching.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;
using belvarion::test::canvas::EngineWithProgram;

using belvarion::test::canvas::EmptyEngine;

juce::Rectangle<int> boundsOf (const juce::Component& c) { return c.getBounds(); }

} // namespace

//==============================================================================
TEST (NordOverlayConstruction, OnlyTheCanvasShowsUntilTheFirstLayoutAndControlsStartAtTheirDefaults)
{
    EmptyEngine f;
    // The overlay works on the fixture's engine, so the fixture is declared first and destroyed
    // last. The tests below keep the same order.
    Overlay overlay (f.engine, 0);

    // The overlay has been given no size yet. A count of one together with the visible canvas
    // means that the canvas is that one child.
    int visible = 0;
    for (auto* c : overlay.getChildren())
        visible += c->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 1);
    EXPECT_TRUE (overlay.canvas.isVisible());
    EXPECT_TRUE (overlay.isOpaque());
    // JUCE delivers key presses to the focused component, and Escape and the arrow keys are
    // handled by the overlay itself.
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());
    EXPECT_TRUE ((bool) overlay.getProperties()["belvarionMidiLearnSelfHandled"]);
    EXPECT_EQ (overlay.panicButton.getComponentID(), "nordBarPanic");

    // Nothing in an empty engine writes these: they hold their construction values. The EQ has no layer to
    // follow, so it shows the default effect state (mid frequency knob 64).
    const std::vector<std::pair<const juce::Slider*, double>> defaults {
        { &overlay.resLevelSlider, 45.0 }, { &overlay.decaySlider, 127.0 }, { &overlay.releaseSlider, 45.0 },
        { &overlay.attackSlider, 0.0 }, { &overlay.cutoffSlider, 13.97 },
        { &overlay.eqMidFreqSlider, std::round (200.0 * std::pow (40.0, 64.0 / 127.0)) },
    };
    // The middle frequency rises exponentially from 200 at knob 0 to 8000 at knob 127; knob 64
    // gives 200 × 40^0.504, about 1283 after rounding. The tolerance leaves room for
    // floating-point error only.
    for (const auto& [slider, value] : defaults)
        EXPECT_NEAR (slider->getValue(), value, 1e-9) << slider->getTextValueSuffix();

    // -1 stands for a pedal that has not been dragged. A dragged one stores its place as fractions
    // of the overlay's width and height.
    EXPECT_EQ (overlay.reverbPedalPosition[0], -1.0f);
    EXPECT_EQ (overlay.padPedalPosition[1], -1.0f);
    // Detaching drops the timers, attachments and callbacks while the engine is still there.
    overlay.detachFromProcessor();
}

TEST (NordOverlayConstruction, SubLayerHookClampsToTheSectionsLayers)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);

    struct Case { int section, index, organ, piano, synth; };
    // The rows run in order on one overlay, so each expects the choices of the rows before it.
    // Piano index 5 stops at 1, synth 7 stops at 2 and synth -3 at 0, while the other sections
    // keep their layers. Section 3 has no layers, so its row changes nothing.
    const Case cases[] = { { 1, 5, 0, 1, 0 }, { 2, 7, 0, 1, 2 }, { 2, -3, 0, 1, 0 }, { 0, 1, 1, 1, 0 }, { 3, 1, 1, 1, 0 } };
    for (const auto& c : cases)
    {
        overlay.canvas.onSubLayerSelect (c.section, c.index);
        EXPECT_EQ (overlay.organLayer, c.organ) << c.section << " " << c.index;
        EXPECT_EQ (overlay.pianoLayer, c.piano) << c.section << " " << c.index;
        EXPECT_EQ (overlay.synthLayer, c.synth) << c.section << " " << c.index;
    }
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayLayout, StudioViewAt1400x900PlacesHeaderCanvasStripAndPanels)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    // Both are set before setSize, because setSize calls resized() at once and the strip and
    // panels are laid out for the section in force at that moment.
    overlay.currentSection = 1;
    overlay.sectionChosenByUser = true;
    overlay.setSize (1400, 900);

    // The header, planned from the right.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> header {
        { &overlay.backButton, { 1298, 6, 90, 32 } },      { &overlay.importButton, { 1190, 6, 102, 32 } },
        { &overlay.auditionButton, { 1096, 6, 88, 32 } },  { &overlay.releaseNotesButton, { 1006, 6, 84, 32 } },
        { &overlay.fullNordButton, { 904, 6, 96, 32 } },   { &overlay.consoleButton, { 806, 6, 92, 32 } },
        { &overlay.sceneButton, { 718, 6, 82, 32 } },      { &overlay.nextButton, { 684, 6, 28, 32 } },
        { &overlay.catalogButton, { 536, 6, 144, 32 } },   { &overlay.prevButton, { 504, 6, 28, 32 } },
        { &overlay.pedalBar, { 386, 7, 112, 30 } },
    };
    // Reading from the right, the back button ends at 1298 + 90 = 1388, 12 short of the edge. The
    // gaps are 6 pixels, except for 4 on both sides of the catalogue button, which sits between
    // its arrows. The pedal bar is 2 lower in height and 1 further down, so it shares the buttons'
    // centre line at 22.
    for (const auto& [c, r] : header)
    {
        EXPECT_EQ (boundsOf (*c), r) << c->getName() << " " << boundsOf (*c).toString();
        EXPECT_TRUE (c->isVisible());
    }
    EXPECT_FALSE (overlay.programsButton.isVisible()) << "no program list: the catalogue takes the place";
    EXPECT_FALSE (overlay.moreButton.isVisible());
    EXPECT_FALSE (overlay.panicButton.isVisible());

    // The area keeps 14 pixels free at each side (1400 - 28 = 1372) and ends at 448, 10 above the
    // section strip.
    EXPECT_EQ (overlay.canvasArea, juce::Rectangle<int> (14, 54, 1372, 394));
    // The canvas is centred in its area, with 2 pixels left over at each side and 1 above and
    // below, so its bounds and canvasArea are not interchangeable.
    EXPECT_EQ (boundsOf (overlay.canvas), juce::Rectangle<int> (16, 55, 1368, 392));

    // The section strip of PIANO.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (boundsOf (overlay.sectionButtons[(size_t) i]), juce::Rectangle<int> (14 + 190 * i, 458, 184, 28)) << i;
    // One quick-mix group is a 30-pixel label, a 92-pixel slider and a gap of 6, hence the step of
    // 128. The first starts at 778, 4 after the 190-pixel steps of the four section buttons end at
    // 774.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (overlay.quickMixLabelAreas[(size_t) i], juce::Rectangle<int> (778 + 128 * i, 458, 30, 28)) << i;
        EXPECT_EQ (boundsOf (overlay.quickMixSliders[(size_t) i]), juce::Rectangle<int> (808 + 128 * i, 458, 92, 28)) << i;
    }
    EXPECT_EQ (boundsOf (overlay.layerButtons[0]), juce::Rectangle<int> (1166, 458, 108, 28));
    // The last layer button ends at 1278 + 108 = 1386, flush with the right edge of the canvas
    // area.
    EXPECT_EQ (boundsOf (overlay.layerButtons[1]), juce::Rectangle<int> (1278, 458, 108, 28));
    EXPECT_FALSE (overlay.layerButtons[2].isVisible());

    // The panels of each section.
    struct Panels { int section; std::array<juce::Rectangle<int>, 4> areas; };
    // An empty rectangle is a panel that the section does not have. The panels start 10 below the
    // strip (458 + 28 + 10 = 496), keep 10 between them and end at 890 and 1386. For ORGAN, 14 +
    // 708 + 10 = 732 starts the right column, and 496 + 192 + 10 = 698 its lower panel.
    const Panels panels[] = {
        { 0, { { { 14, 496, 708, 394 }, { 732, 496, 654, 192 }, {}, { 732, 698, 654, 192 } } } },
        { 2, { { { 14, 496, 762, 145 }, { 14, 651, 776, 239 }, { 786, 496, 600, 145 }, { 800, 651, 586, 239 } } } },
        { 3, { { { 14, 496, 1372, 199 }, { 14, 705, 653, 185 }, {}, { 677, 705, 709, 185 } } } },
    };
    for (const auto& p : panels)
    {
        overlay.currentSection = p.section;
        // The size stays the same here, so setSize would not lay anything out again; the changed
        // section takes effect only through this call.
        overlay.resized();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (overlay.panelAreas[(size_t) i], p.areas[(size_t) i]) << "section " << p.section << " panel " << i;
    }

    // ORGAN's controls inside its panels.
    overlay.currentSection = 0;
    overlay.resized();
    EXPECT_EQ (overlay.organModelButtons[0].getY(), 527);
    EXPECT_EQ (overlay.organModelButtons[0].getHeight(), 26);
    EXPECT_EQ (overlay.organModelButtons[0].getWidth(), 110);
    // The first and the sixth button differ by 5 pixels, so code that lines something up with this
    // row cannot assume equal widths.
    EXPECT_EQ (overlay.organModelButtons[5].getWidth(), 115);
    EXPECT_EQ (boundsOf (overlay.drawbarSliders[0]).getY(), 559);
    EXPECT_EQ (boundsOf (overlay.drawbarSliders[0]).getWidth(), 71);
    EXPECT_EQ (boundsOf (overlay.drawbarSliders[0]).getHeight(), 307);
    EXPECT_EQ (boundsOf (overlay.rotaryDriveSlider), juce::Rectangle<int> (1276, 542, 94, 94));
    // The switch lies in the panel at 732, 698 that is 654 wide: its right edge, 1302 + 70 = 1372,
    // is 14 inside the panel's 1386.
    EXPECT_EQ (boundsOf (overlay.eqOnButton), juce::Rectangle<int> (1302, 703, 70, 21));
    EXPECT_EQ (boundsOf (overlay.eqBassSlider).getY(), 731);
    EXPECT_EQ (boundsOf (overlay.eqBassSlider).getWidth(), 123);

    overlay.currentSection = 3;
    overlay.resized();
    EXPECT_EQ (boundsOf (overlay.fxAmountSliders[0]).getY(), 559);
    EXPECT_EQ (boundsOf (overlay.fxAmountSliders[0]).getWidth(), 100);
    EXPECT_FALSE (overlay.layerButtons[0].isVisible()) << "FX & SPLITS has no sub-layers";
    overlay.detachFromProcessor();
}

TEST (NordOverlayLayout, SizeClassesConsoleViewAndEmptySizes)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;

    // 800 wide uses the wide sizes, 799 the narrow ones.
    overlay.setSize (800, 900);
    EXPECT_EQ (overlay.backButton.getWidth(), 90);
    // One pixel less changes the size class. The quick mix has a limit of its own, measured on the
    // main width and not on the overlay.
    overlay.setSize (799, 900);
    EXPECT_EQ (overlay.backButton.getWidth(), 68);
    EXPECT_FALSE (overlay.quickMixSliders[0].isVisible()) << "quick mix needs a main width of 820";
    // The label areas are plain rectangles without a visibility of their own, so hiding the
    // sliders is not enough: the areas have to be emptied too.
    EXPECT_TRUE (overlay.quickMixLabelAreas[0].isEmpty());

    // A short window has no strip; its header is planned again with "Mais" for what does not fit.
    overlay.setSize (1000, 400);
    EXPECT_FALSE (overlay.sectionButtons[0].isVisible());
    EXPECT_TRUE (overlay.moreButton.isVisible());
    EXPECT_TRUE (overlay.sceneButton.isVisible());
    // From the right: "← Mesa", "Mais ▾", then "Full Nord"; listen and import did not fit.
    EXPECT_LT (overlay.fullNordButton.getRight(), overlay.moreButton.getX());
    EXPECT_LT (overlay.moreButton.getRight(), overlay.backButton.getX());
    // A flag marks an action that moved into the "Mais" menu. A button that is hidden for lack of
    // room needs its flag set, or its action could be reached nowhere.
    EXPECT_TRUE (overlay.headerOverflow[4]);
    EXPECT_TRUE (overlay.headerOverflow[5]);
    EXPECT_FALSE (overlay.importButton.isVisible());
    overlay.setSize (600, 400);
    EXPECT_TRUE (overlay.headerOverflow[0]) << "Scene I went into the menu";
    EXPECT_FALSE (overlay.sceneButton.isVisible());
    EXPECT_TRUE (overlay.fullNordButton.isVisible());

    // Console view: the canvas takes 78 % of the available height.
    overlay.setSize (1400, 900);
    // The handler is called directly because JUCE's triggerClick() only posts a message, which
    // nothing here would deliver before the checks.
    overlay.consoleButton.onClick();
    EXPECT_TRUE (overlay.consoleMode);
    // The button names the view that a press leads to, not the current one. The literal is split
    // because "d" is a hex digit and would otherwise be read as part of the escape before it.
    EXPECT_EQ (overlay.consoleButton.getButtonText(), juce::String::fromUTF8 ("Est\xc3\xba" "dio"));
    // From the top at 54 to a margin of 10 at the bottom there are 836 pixels; 78 % of that is
    // 652.08, cut to 652.
    EXPECT_EQ (overlay.canvasArea.getHeight(), 652);
    EXPECT_TRUE (overlay.compactPanels);

    // A zero size lays out nothing and leaves the earlier bounds alone.
    const auto before = overlay.canvas.getBounds();
    overlay.setSize (0, 900);
    EXPECT_EQ (overlay.canvas.getBounds(), before);
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayRefresh, AnEmptyEngineNamesNoInstrumentAndLightsNoLayer)
{
    // Nothing is loaded: the instrument and the header must not name a program or a pad that is not there.
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    // No refresh is called in this test: the constructor has to fill the snapshot by itself, so
    // the editor opens with the right texts.
    const auto& s = overlay.canvas.snapshot;
    EXPECT_EQ (s.location, "LIVE");
    EXPECT_EQ (s.programName, "");
    EXPECT_EQ (s.pianoName, "");
    EXPECT_EQ (s.synthName, "");
    EXPECT_EQ (s.synthInfo, "");
    EXPECT_EQ (s.organText, "");

    for (size_t i = 0; i < std::size (s.layerOn); ++i)
        EXPECT_FALSE (s.layerOn[i]) << "layer " << i;

    EXPECT_EQ (overlay.programText, "");
    EXPECT_TRUE (overlay.nothingLoaded);
    // With nothing loaded and no choice by the player, the editor starts on PIANO.
    EXPECT_EQ (overlay.currentSection, 1);
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefresh, ProgramSessionNamesTheProgramAndTextsFollowTheWidth)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    // A program without a name of its own is shown under the fallback "Nord Stage 4", so the
    // header is not left blank during a session.
    EXPECT_EQ (overlay.canvas.snapshot.programName, f.engine.nordSession.program.name.isNotEmpty()
                                                        ? f.engine.nordSession.program.name : juce::String ("Nord Stage 4"));
    EXPECT_NE (overlay.canvas.snapshot.location, "LIVE");

    // 859 is narrow: plain unit and split captions; 860 names the effect and the split note.
    auto& program = f.engine.nordSession.program;
    program.split.lowPosition = 2;
    struct Case { int width; bool narrow; };
    // Width 0, an overlay not laid out yet, counts as wide. The narrow range is therefore 1 to
    // 859, not simply everything under 860.
    for (const auto& c : { Case { 859, true }, Case { 860, false }, Case { 0, false } })
    {
        overlay.setSize (c.width, 700);
        // Refreshing after the size change has the captions chosen for the new width.
        overlay.refreshStateFromEngine();
        EXPECT_EQ (overlay.fxButtons[0].getButtonText().startsWith ("FX1 "), ! c.narrow) << c.width;
        EXPECT_EQ (overlay.fxButtons[0].getButtonText() == "FX 1", c.narrow) << c.width;
        EXPECT_EQ (overlay.splitLowButton.getButtonText() == "LOW", c.narrow) << c.width;
        if (! c.narrow)
            EXPECT_TRUE (overlay.splitLowButton.getButtonText().startsWith (juce::String::fromUTF8 ("LOW \xc2\xb7 "))) << c.width;
        EXPECT_EQ (overlay.layerButtons[0].getButtonText().startsWith ("LAYER "), ! c.narrow) << c.width;
    }

    // The keyboard line: split state, then the transpose when it is on and not zero.
    struct Line { bool split; bool on; int semis; const char* text; };
    const Line lines[] = {
        { false, true, -3, "FULL KEYBOARD  \xc2\xb7  TRANSPOSE -3" },
        { true, true, 2, "SPLITS ATIVOS  \xc2\xb7  TRANSPOSE +2" },
        { false, true, 0, "FULL KEYBOARD" },
        { false, false, 4, "FULL KEYBOARD" },
    };
    for (const auto& l : lines)
    {
        program.split.on = l.split;
        program.transposeOn = l.on;
        program.transpose = l.semis;
        // The fields were written straight into the program, which tells the overlay nothing; this
        // refresh rebuilds the line from them.
        overlay.refreshStateFromEngine();
        EXPECT_EQ (overlay.splitText, juce::String::fromUTF8 (l.text));
    }
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefresh, PianoSwitchesFollowWhatThePianoTypeSupports)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    struct Case { int type; const char* stringRes; bool stringResEnabled; const char* pedalNoise; bool pedalNoiseEnabled; };
    // Type 0 has both features, type 2 loses string resonance, and type 3 loses pedal noise as
    // well. An absent feature is marked in the caption as well as disabled.
    const Case cases[] = { { 0, "STRING RES", true, "PEDAL NOISE", true }, { 2, "STRING RES (N/A)", false, "PEDAL NOISE", true },
                           { 3, "STRING RES (N/A)", false, "PEDAL NOISE (N/A)", false } };
    for (const auto& c : cases)
    {
        auto& piano = f.engine.nordSession.program.piano.layers[0];
        piano.category = c.type;
        // The program asks for string resonance in all three cases. For types 2 and 3 the button
        // must stay dark all the same, because the type wins over the stored switch.
        piano.stringResonance = true;
        // The controls show the layer chosen in the overlay, so it has to be the one edited here.
        overlay.pianoLayer = 0;
        overlay.refreshStateFromEngine();
        EXPECT_EQ (overlay.stringResButton.getButtonText(), c.stringRes) << c.type;
        EXPECT_EQ (overlay.stringResButton.isEnabled(), c.stringResEnabled) << c.type;
        EXPECT_EQ (overlay.stringResButton.getToggleState(), c.stringResEnabled) << "lit only where it exists";
        EXPECT_EQ (overlay.resLevelSlider.isEnabled(), c.stringResEnabled) << c.type;
        EXPECT_EQ (overlay.pedalNoiseButton.getButtonText(), c.pedalNoise) << c.type;
        EXPECT_EQ (overlay.pedalNoiseButton.isEnabled(), c.pedalNoiseEnabled) << c.type;
        EXPECT_EQ (overlay.pianoIsElectricOrClav, c.type == 2 || c.type == 3) << c.type;
        EXPECT_TRUE (overlay.pianoCategoryButtons[(size_t) c.type].getToggleState()) << c.type;
    }
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefresh, Formatters)
{
    // The octave is note / 12 - 1: 60 gives 4, and 127 gives 10 - 1 = 9 with remainder 7, a G.
    // Notes outside 0 to 127 are clamped first, so -5 reads as 0 and 200 as 127.
    struct Note { int note; const char* text; };
    for (const auto& n : { Note { 60, "C4" }, Note { 0, "C-1" }, Note { 127, "G9" }, Note { -5, "C-1" }, Note { 200, "G9" }, Note { 61, "C#4" } })
        EXPECT_EQ (Overlay::formatSplitNoteName (n.note), n.text) << n.note;

    // The unit changes at 1000: 999.4 is still written in whole hertz, while kilohertz values have
    // two decimals.
    struct Value { double value; const char* text; };
    for (const auto& v : { Value { 440.0, "440 Hz" }, Value { 999.4, "999 Hz" }, Value { 1000.0, "1.00 kHz" }, Value { 12345.0, "12.35 kHz" } })
        EXPECT_EQ (Overlay::formatHzValue (v.value), v.text) << v.value;
    // A half is rounded away from zero on both sides. 3.25 is exact in binary, so rounding to even
    // would give 3.2 here. Positive values carry a plus sign and zero carries none.
    for (const auto& v : { Value { 0.0, "0.0 dB" }, Value { 3.25, "+3.3 dB" }, Value { -3.25, "-3.3 dB" }, Value { 15.0, "+15.0 dB" } })
        EXPECT_EQ (Overlay::formatDbValue (v.value), v.text) << v.value;

    EXPECT_FALSE (Overlay::isNarrowForText (0));
    EXPECT_TRUE (Overlay::isNarrowForText (1));
    EXPECT_TRUE (Overlay::isNarrowForText (859));
    EXPECT_FALSE (Overlay::isNarrowForText (860));
}

TEST (NordOverlayRefresh, TwoQuickPressesOfACyclicCanvasControlStepTwice)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);

    // VIB / CHORUS on the drawn panel cycles from what the canvas shows; the refresh after each press must show the
    // engine's new setting, or the second press starts again from the old one.
    auto expected = belvarion::nord::canvasview::vibCycle (overlay.canvas.snapshot.organModel, overlay.canvas.snapshot.vibratoChorusOn,
                                                           overlay.canvas.snapshot.vibratoChorusMode, +1);
    // The second step starts from the result of the first. Both are worked out before any press,
    // because the presses change the snapshot they are computed from.
    expected = belvarion::nord::canvasview::vibCycle (overlay.canvas.snapshot.organModel, expected.on, expected.mode, +1);

    // Nothing runs between the two calls, neither a timer nor the message loop, so the refresh has
    // to happen within the press itself.
    overlay.canvas.handleButtonPress (23, juce::ModifierKeys());
    overlay.canvas.handleButtonPress (23, juce::ModifierKeys());
    EXPECT_EQ (overlay.canvas.snapshot.vibratoChorusOn, expected.on);
    EXPECT_EQ (overlay.canvas.snapshot.vibratoChorusMode, expected.mode);
    // The snapshot alone could be right while the program was never changed, so the engine's own
    // value is checked too.
    EXPECT_EQ (f.engine.nordSession.program.organ.layers[0].vibratoOn, expected.on);
    EXPECT_EQ (overlay.currentSection, 0) << "the press chose the organ section";
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayCommands, EffectUnitsGetTheirDefaultAmountsAndTypesWrap)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 1;
    overlay.sectionChosenByUser = true;
    overlay.pianoLayer = 0;
    // Returns a copy, so a test can edit it freely; nothing reaches the program until
    // setNordProgramLayerFx writes it back. A new call is needed to see later changes.
    auto fx = [&] { return f.engine.nordSession.program.piano.layers[0].fx; };

    // Switching on a unit whose amount is 0 gives it the unit's default amount; switching off keeps the amount.
    struct Unit { int unit; int defaultAmount; };
    // Number 2 is left out of the cases. The arrays below keep a filler in that place so that they
    // can be indexed by the unit number.
    for (const auto& u : { Unit { 0, 64 }, Unit { 1, 64 }, Unit { 3, 58 }, Unit { 4, 46 }, Unit { 5, 54 } })
    {
        // Everything is switched off and set to zero before each unit, because the default amount
        // is given only to a unit whose amount is 0.
        auto state = fx();
        state.mod1On = state.mod2On = state.compOn = state.delayOn = state.reverbOn = false;
        state.mod1Amount = state.mod2Amount = state.compAmount = state.delayMix = state.reverbAmount = 0;
        f.engine.setNordProgramLayerFx (0, 1, 0, state);

        overlay.toggleHardwareFxUnit (u.unit);
        const auto on = fx();
        const bool unitOn[] = { on.mod1On, on.mod2On, false, on.compOn, on.delayOn, on.reverbOn };
        const int amount[] = { on.mod1Amount, on.mod2Amount, 0, on.compAmount, on.delayMix, on.reverbAmount };
        EXPECT_TRUE (unitOn[u.unit]) << u.unit;
        EXPECT_EQ (amount[u.unit], u.defaultAmount) << u.unit;
        // There are no buttons for number 2, so later units move down by one: unit 3 is button 2
        // and unit 5 is button 4.
        EXPECT_TRUE (overlay.fxButtons[(size_t) (u.unit < 2 ? u.unit : u.unit - 1)].getToggleState()) << u.unit;

        // The second toggle switches the unit off. Its amount must survive, or a setting made by
        // the player would be lost whenever the effect is bypassed.
        overlay.toggleHardwareFxUnit (u.unit);
        const auto off = fx();
        const int kept[] = { off.mod1Amount, off.mod2Amount, 0, off.compAmount, off.delayMix, off.reverbAmount };
        EXPECT_EQ (kept[u.unit], u.defaultAmount) << u.unit;
    }

    // The FX 1 type wraps at both ends and the unit comes on.
    struct Cycle { int from, direction, to; };
    // The types run from 0 to 11, so 11 + 1 comes back to 0 and 0 - 1 goes to 11.
    for (const auto& c : { Cycle { 11, +1, 0 }, Cycle { 0, -1, 11 }, Cycle { 5, +1, 6 } })
    {
        auto state = fx();
        state.mod1Type = c.from;
        state.mod1On = false;
        state.mod1Amount = 0;
        f.engine.setNordProgramLayerFx (0, 1, 0, state);
        // Choosing a type also switches the unit on, and as its amount was set to 0 above, it gets
        // the same default of 64 as a toggle gives.
        overlay.cycleFxUnitMode (0, c.direction);
        EXPECT_EQ (fx().mod1Type, c.to) << c.from << " " << c.direction;
        EXPECT_TRUE (fx().mod1On);
        EXPECT_EQ (fx().mod1Amount, 64);
    }
    overlay.detachFromProcessor();
}

TEST (NordOverlayCommands, PanelPianoCommandsClampIntoTheProgramsPianoLayer)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 1;
    overlay.sectionChosenByUser = true;
    using Cmd = Overlay::Canvas::PanelCmd;
    // A reference into the program, so it shows what each command wrote without being read again.
    const auto& piano = f.engine.nordSession.program.piano.layers[0];

    struct Case { Cmd command; int arg; int voicing, touch, dynComp, unison; };
    // -1 means that the row does not check that value. Timbre 9 stops at 5 and -2 at 0, touch 7
    // stops at 2, unison 8 at 3. The last row sends the synth's unison command while PIANO is the
    // current section, and the value 1 lands on the piano layer, which held 3 from the row before.
    const Case cases[] = {
        { Cmd::PianoTimbre, 9, 5, -1, -1, -1 }, { Cmd::PianoTimbre, -2, 0, -1, -1, -1 },
        { Cmd::PianoKbTouch, 7, -1, 2, -1, -1 }, { Cmd::PianoDynComp, 2, -1, -1, 2, -1 },
        { Cmd::PianoUnison, 8, -1, -1, -1, 3 }, { Cmd::SynthUnison, 1, -1, -1, -1, 1 },
    };
    for (const auto& c : cases)
    {
        overlay.handlePanelCommand (c.command, c.arg);
        if (c.voicing >= 0) EXPECT_EQ (piano.voicing, c.voicing) << (int) c.command << " " << c.arg;
        if (c.touch >= 0) EXPECT_EQ (piano.kbTouch, c.touch) << (int) c.command;
        if (c.dynComp >= 0) EXPECT_EQ (piano.dynComp, c.dynComp) << (int) c.command;
        if (c.unison >= 0) EXPECT_EQ (piano.unison, c.unison) << (int) c.command << " " << c.arg;
    }
    // Button 0 is lit because the last timbre command was -2, clamped to 0; touch button 2 comes
    // from the clamped 7.
    EXPECT_TRUE (overlay.voicingButtons[0].getToggleState());
    EXPECT_TRUE (overlay.touchButtons[2].getToggleState());

    const bool softRelease = piano.softRelease;
    // This command flips the switch and does not set it: the argument 0 does not mean off.
    overlay.handlePanelCommand (Cmd::PianoSoftRelease, 0);
    EXPECT_NE (piano.softRelease, softRelease);
    EXPECT_EQ (overlay.softReleaseButton.getToggleState(), piano.softRelease);
    overlay.detachFromProcessor();
}

TEST (NordOverlayCommands, TransposeStepsStopAtSixAndZeroSwitchesItOff)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    const auto& p = f.engine.nordSession.program;
    // A known start, off and at 0, makes the count of presses below meaningful.
    f.engine.setNordProgramTranspose (0, false, 0);

    // Six presses go from 0 to -6, and the seventh has to leave it there.
    for (int i = 0; i < 7; ++i)
        overlay.transposeDownButton.onClick();
    EXPECT_TRUE (p.transposeOn);
    EXPECT_EQ (p.transpose, -6);

    // From -1, one step up reaches 0 and switches the transpose off; the next starts at 0,
    // switches it on again and gives 1. So on and zero do not occur together after a step.
    f.engine.setNordProgramTranspose (0, true, -1);
    overlay.transposeUpButton.onClick();
    EXPECT_FALSE (p.transposeOn);
    overlay.transposeUpButton.onClick();
    EXPECT_TRUE (p.transposeOn);
    EXPECT_EQ (p.transpose, 1);
    // The press refreshes the text as well, with no separate call from here.
    EXPECT_TRUE (overlay.splitText.endsWith ("TRANSPOSE +1"));
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayPedalBar, PointerPositionsGiveControllerValues)
{
    struct Case { int x, width, value; };
    // The value is x × 127 / width, with x first clamped to 0 … width. 99 of 100 is 125.73 and
    // gives 126, so it is rounded and not cut. Exact halves go to the even number: 1 of 254 is 0.5
    // and gives 0, 3 of 254 is 1.5 and gives 2. A width of 0 gives 0 and never divides.
    const Case cases[] = { { 0, 100, 0 }, { 99, 100, 126 }, { 100, 100, 127 }, { 500, 100, 127 }, { -20, 100, 0 },
                           { 1, 254, 0 }, { 3, 254, 2 }, { 5, 1, 127 }, { 0, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (Overlay::PedalBar::valueAt (c.x, c.width), c.value) << c.x << " of " << c.width;
}

TEST (NordOverlayPedalBar, APressSendsControllerElevenOnChannelOneOnlyWhenTheValueChanges)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    std::vector<juce::MidiMessage> sent;
    // The overlay's own handler is copied before it is replaced, so the wrapper can count the
    // calls and still pass the value on to the engine.
    const auto inject = overlay.pedalBar.onValueChanged;
    overlay.pedalBar.onValueChanged = [&] (int v)
    {
        sent.push_back (juce::MidiMessage::controllerEvent (1, 11, v));
        inject (v);
    };

    auto press = [&] (int x)
    {
        const juce::Point<float> p ((float) x, 10.0f);
        // Builds a single click without a drag, in the bar's own coordinates; only x matters for
        // the value.
        overlay.pedalBar.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0,
                                                      &overlay.pedalBar, &overlay.pedalBar, juce::Time(), p, juce::Time(), 1, false));
    };
    press (0);
    EXPECT_TRUE (sent.empty()) << "0 was the value already";
    // The bar is 112 wide at this window size, so 56 is the middle: 56 × 127 / 112 = 63.5, rounded
    // to 64.
    press (56);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (overlay.pedalBar.value, 64);
    // The same spot gives the same value, so the handler must not run; otherwise a pedal held
    // still would keep filling the engine's queue.
    press (56);
    EXPECT_EQ (sent.size(), 1u);

    // The message is queued for the engine's next block: controller 11, channel 1.
    ASSERT_EQ (f.engine.liveMidiFifo.getNumReady(), 1);
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // The queue is a ring, so JUCE reports ready items as up to two stretches. With a single item
    // the first stretch is enough. The read is not finished here, so the message stays queued.
    f.engine.liveMidiFifo.prepareToRead (1, start1, size1, start2, size2);
    const auto& cell = f.engine.liveMidiCells[(size_t) start1];
    ASSERT_EQ (cell.length, 3);
    // 0xB0 is a control change whose low four bits hold the channel counted from 0, so this is
    // channel 1.
    EXPECT_EQ (cell.bytes[0], 0xB0);
    EXPECT_EQ (cell.bytes[1], 11);
    EXPECT_EQ (cell.bytes[2], 64);
    overlay.detachFromProcessor();
}

TEST (NordOverlayPedalBar, TheFilledPartStartsAtFourPixelsAndFollowsTheValue)
{
    // The track runs from x 2 over width − 4 at the bar's bottom (y h − 7, 4 high); the red part is value × track
    // ÷ 127 wide, never under 4 pixels, and absent at 0.
    const auto isRed = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90; };
    struct Case { int width, value; std::vector<int> redColumns, plainColumns; };
    // At a width of 131 the track is 127 pixels, one per step of the value. Value 64 fills x 2 to
    // 65, so 60 is red and 70 is not. Value 1 would be a single pixel and is raised to 4, which
    // covers 2 to 5 and leaves 8 plain.
    const std::vector<Case> cases {
        { 131, 0, {}, { 3, 5, 60 } },
        { 131, 1, { 3, 5 }, { 8, 60 } },
        { 131, 64, { 3, 40, 60 }, { 70, 120 } },
        { 131, 127, { 3, 70, 127 }, {} },
        { 3, 9, { 2 }, {} }, // narrower than 4: the track has no width, the filled part still shows
    };
    for (const auto& c : cases)
    {
        Overlay::PedalBar bar;
        bar.setSize (c.width, 24);
        bar.value = c.value;
        // The image starts out cleared, so a pixel that paint leaves alone is transparent and does
        // not count as red.
        juce::Image image (juce::Image::ARGB, c.width, 24, true);
        {
            // The inner block ends the Graphics object before the pixels are read, so its drawing
            // is complete by then.
            juce::Graphics g (image);
            bar.paint (g);
        }
        // Row 19 lies in the track, which covers rows 17 to 20 of the 24.
        const int row = 24 - 5; // the middle of the track
        for (int x : c.redColumns)
            EXPECT_TRUE (isRed (image.getPixelAt (x, row))) << c.width << " / " << c.value << " at " << x;
        for (int x : c.plainColumns)
            EXPECT_FALSE (isRed (image.getPixelAt (x, row))) << c.width << " / " << c.value << " at " << x;
    }
}

//==============================================================================
TEST (NordOverlayLifecycle, PendingLiveStoreIsMadeBeforeAProgramStepAndAtDetach)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    int stored = 0;
    // An ASSERT inside a lambda leaves only the lambda, not the test. The counter is raised as its
    // last step, so the final count of 6 shows that all the steps ran to their end.
    const auto stepTarget = [&] (auto&& step)
    {
        overlay.canvas.liveMode = true;
        const auto before = f.programFile.getLastModificationTime();
        // An edit in live mode does not write the file at once; it sets a due time, and 0.0 there
        // means that no store is waiting.
        overlay.canvas.notifyMutated();
        ASSERT_GT (overlay.canvas.liveStoreDueMs, 0.0);
        // The file is dated back an hour so that a write shows even where file times are coarse.
        // Left alone, it stays 60 minutes behind the earlier time and fails the one-minute limit
        // below; rewritten, it carries the current time.
        f.programFile.setLastModificationTime (before - juce::RelativeTime::hours (1));
        step();
        EXPECT_EQ (overlay.canvas.liveStoreDueMs, 0.0);
        EXPECT_GT (f.programFile.getLastModificationTime(), before - juce::RelativeTime::minutes (1)) << "the store wrote the file";
        ++stored;
    };

    stepTarget ([&] { overlay.nextButton.onClick(); });
    stepTarget ([&] { overlay.prevButton.onClick(); });
    stepTarget ([&] { overlay.canvas.onProgramStep (1); });
    stepTarget ([&] { overlay.canvas.onProgramSlot (3); });
    stepTarget ([&] { overlay.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); });
    // Detaching comes last because the overlay cannot step programs afterwards. It has to store
    // too, or an edit made just before closing would be lost.
    stepTarget ([&] { overlay.detachFromProcessor(); });
    EXPECT_EQ (stored, 6);
}

TEST (NordOverlayLifecycle, NothingStaysAttachedAfterDetach)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    overlay.canvas.onSubLayerSelect (2, 0);
    // The callbacks are filled so that finding them empty later shows that detach dropped them.
    // They belong to the owner and may capture things that do not outlive it.
    overlay.onCloseRequest = [] {};
    overlay.onImportRequest = [] (int) {};
    overlay.onProgramsChanged = [] {};

    overlay.detachFromProcessor();
    EXPECT_TRUE (overlay.detached);
    EXPECT_TRUE (overlay.canvas.detached);
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_FALSE (overlay.reverbPedal.isTimerRunning());
    EXPECT_FALSE (overlay.padPedal.isTimerRunning());
    // An empty std::function converts to false. The pedals' hooks have to go along with their
    // timers, so that neither reads the engine later.
    EXPECT_FALSE (overlay.reverbPedal.getState);
    EXPECT_FALSE (overlay.padPedal.getState);
    EXPECT_FALSE (overlay.onCloseRequest);
    EXPECT_FALSE (overlay.onImportRequest);
    EXPECT_FALSE (overlay.onProgramsChanged);
    EXPECT_EQ (overlay.eqOnAttachment, nullptr);
    EXPECT_EQ (overlay.cutoffAttachment, nullptr);
    // -1 means attached to no layer and to no section.
    EXPECT_EQ (overlay.filterAttachmentLayer, -1);
    EXPECT_EQ (overlay.eqAttachmentSection, -1);

    // The refresh and the panel's mapped input do nothing any more.
    const auto before = overlay.canvas.snapshot.programName;
    // The name changes behind the overlay's back, so a refresh that still worked would show it in
    // the snapshot.
    f.engine.nordSession.program.name = "Outro";
    overlay.refreshStateFromEngine();
    EXPECT_EQ (overlay.canvas.snapshot.programName, before);
    const int level = f.engine.getEffectiveNordSubLayerLevel (0, 0, 0);
    // The value is picked far from the current level: above 60 it sends 0, otherwise 1. A command
    // that still got through would therefore have to change the level, and an unchanged level
    // cannot be a coincidence.
    overlay.applyMappedPanelValue (9, level > 60 ? 0.0f : 1.0f);
    EXPECT_EQ (f.engine.getEffectiveNordSubLayerLevel (0, 0, 0), level);
}

TEST (NordOverlayLifecycle, EscapeLeavesFullNordFirstThenAsksToClose)
{
    EmptyEngine f;
    // JUCE parents do not own their children. Both are declared before the overlay, so it is
    // destroyed while they still exist.
    juce::Component shell, home;
    // This property marks the component that the overlay moves into for Full Nord; here it is the
    // parent of home, not home itself.
    shell.getProperties().set ("solmeaDesktopShell", true);
    shell.setSize (1600, 1000);
    shell.addAndMakeVisible (home);
    home.setBounds (0, 0, 1200, 800);
    Overlay overlay (f.engine, 0);
    home.addAndMakeVisible (overlay);
    overlay.setBounds (home.getLocalBounds());
    int closes = 0;
    overlay.onCloseRequest = [&] { ++closes; };

    overlay.setFullNordMode (true);
    EXPECT_EQ (overlay.getParentComponent(), &shell);
    EXPECT_EQ (overlay.getBounds(), shell.getLocalBounds());
    EXPECT_EQ (overlay.fullNordButton.getButtonText(), "Console");
    // Asking again must change nothing. If the second call noted the current parent as the place
    // to return to, Escape would leave the overlay in the shell.
    overlay.setFullNordMode (true);
    EXPECT_EQ (overlay.getParentComponent(), &shell);

    // Returning true tells JUCE that the key was used, so it goes no further. The first Escape
    // only undoes Full Nord, as the close count of 0 below confirms.
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.fullNordMode);
    EXPECT_EQ (overlay.getParentComponent(), &home);
    EXPECT_EQ (overlay.fullNordButton.getButtonText(), "Full Nord");
    EXPECT_TRUE (overlay.canvas.twoRowAllowed) << "leaving Full Nord brings back the two-row panel";
    EXPECT_EQ (closes, 0);

    // The overlay does not close itself; it calls onCloseRequest and leaves the rest to its owner.
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
    overlay.detachFromProcessor();
    home.removeChildComponent (&overlay);
}

//==============================================================================
TEST (NordOverlayPedals, PedalsTakeAPedalShapeInsideTheCanvasAndADraggedPedalKeepsItsSpot)
{
    EmptyEngine f;
    belvarion::engine::ExternalPadBridge bridge;
    // A bridge whose setPadKey does nothing is enough for the pad pedal to appear in the Full Nord
    // cases below. It is set before the overlay is built.
    bridge.setPadKey = [] (int) {};
    f.engine.hostHooks.setExternalPadBridge (bridge);
    Overlay overlay (f.engine, 0);

    // A pedal is (s + 14) × (round(s × ratio) + 18) for the tall (1.45) or the wide (0.4) shape.
    const auto isPedalShape = [] (juce::Rectangle<int> r)
    {
        // The size s is recovered from the width, and the height must fit one of the two shapes. A
        // pedal 114 wide has s = 100, so it is 145 + 18 = 163 high in the tall shape or 40 + 18 =
        // 58 in the wide one.
        const int s = r.getWidth() - 14;
        return r.getHeight() == juce::roundToInt (s * 1.45) + 18 || r.getHeight() == juce::roundToInt (s * 0.4) + 18;
    };

    // The studio view has no room for them (and no buttons to hide them): they belong to Full Nord.
    overlay.setSize (1400, 900);
    EXPECT_FALSE (overlay.reverbPedal.isVisible());
    EXPECT_FALSE (overlay.padPedal.isVisible());

    struct Case { bool fullNord; int w, h; };
    for (const auto& c : { Case { true, 1400, 900 }, Case { true, 1000, 620 }, Case { true, 700, 500 } })
    {
        // The flag is set directly and not through setFullNordMode, so the overlay needs no shell
        // to move into; only the layout is under test.
        overlay.fullNordMode = c.fullNord;
        overlay.setSize (c.w, c.h);
        // The first case has the size that is already set, so setSize does nothing there and this
        // call makes the layout read the new mode.
        overlay.resized();
        const auto canvas = overlay.canvas.getBounds();
        SCOPED_TRACE (testing::Message() << (c.fullNord ? "Full Nord " : "studio ") << c.w << "x" << c.h);
        ASSERT_TRUE (overlay.reverbPedal.isVisible());
        ASSERT_TRUE (overlay.padPedal.isVisible());
        for (const auto* pedal : { (juce::Component*) &overlay.reverbPedal, (juce::Component*) &overlay.padPedal })
        {
            EXPECT_TRUE (canvas.contains (pedal->getBounds())) << pedal->getBounds().toString() << " in " << canvas.toString();
            EXPECT_TRUE (isPedalShape (pedal->getBounds())) << pedal->getBounds().toString();
        }
        EXPECT_FALSE (overlay.reverbPedal.getBounds().intersects (overlay.padPedal.getBounds()));
    }

    // Hiding the pad leaves the reverb alone, lit, and the pad's LED dark.
    overlay.padPedalShown = false;
    // padPedalShown is only a flag; the layout turns it into the pedal's visibility and the
    // button's light.
    overlay.resized();
    EXPECT_FALSE (overlay.padPedal.isVisible());
    EXPECT_FALSE (overlay.padButton.getToggleState());
    EXPECT_TRUE (overlay.reverbButton.getToggleState());

    // A dragged pedal keeps its fraction of the overlay through a resize, kept inside the canvas.
    overlay.reverbPedalPosition[0] = 0.25f;
    overlay.reverbPedalPosition[1] = 0.5f;
    // The stored fractions apply to the overlay's new size: 0.25 × 1200 = 300 and 0.5 × 800 = 400.
    overlay.setSize (1200, 800);
    overlay.resized();
    EXPECT_EQ (overlay.reverbPedal.getPosition(), juce::Point<int> (300, 400));
    overlay.reverbPedalPosition[0] = 0.99f;
    overlay.reverbPedalPosition[1] = 0.99f;
    // 0.99 would put the top left corner at 1188, 792 in an overlay of 1200 × 800, with most of
    // the pedal outside; the layout moves it back into the canvas.
    overlay.resized();
    EXPECT_TRUE (overlay.canvas.getBounds().contains (overlay.reverbPedal.getBounds()));
    overlay.detachFromProcessor();
}

TEST (NordOverlayCommands, FilterControlsIgnoreWhatARefreshWritesAndActOnAClick)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    auto& layer = f.engine.nordSession.program.synth.layers[0];
    const int type = layer.filterType;
    // Adding 3 modulo 6 gives a type that differs from the current one and stays within 0 to 5; 4,
    // for example, becomes 1.
    const int other = (type + 3) % 6;

    // While the overlay writes the engine's values into its controls, a button firing is not the player's edit.
    overlay.refreshing = true;
    overlay.filterTypeButtons[(size_t) other].onClick();
    // The state is flipped without a notification and the handler is then called by hand, so it
    // runs exactly once, at a time when the flag is known to be set.
    overlay.filterOnButton.setToggleState (! layer.filterOn, juce::dontSendNotification);
    overlay.filterOnButton.onClick();
    overlay.refreshing = false;
    EXPECT_EQ (layer.filterType, type);

    // A click by the player reaches the program, through the playing layer's parameter or directly.
    overlay.filterTypeButtons[(size_t) other].onClick();
    EXPECT_EQ (layer.filterType, other);
    overlay.detachFromProcessor();
}
