// Where the overlay's mirror takes each thing it shows: a piano or synth that really plays on the channel (its bank,
// its settings), the program's synth line (oscillator, sample, the host's continuous pad) and the filter and EQ
// controls while no host parameters drive them.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "nord/library/NordSoundNames.h"
#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/maps/NordSynthCatalogue.h"
#include "nord/synth/maps/NordSynthMaps.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/engine/NordStageRig.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

namespace
{

using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;
using belvarion::nord::NordLayerInstance;
using belvarion::test::canvas::EngineWithProgram;
namespace pianofixture = belvarion::test::pianofixture;

// U+00B7, the middle dot, as its two UTF-8 bytes. fromUTF8 matters here, since a juce::String
// built from a plain char pointer expects ASCII only.
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

// Gives a test one engine with a real instance playing in it. Members are built top to bottom, so
// the places and the synth scope exist before the rig starts, and they are torn down only after
// the rig has gone. The engine reference is bound from rig and has to stay below it.
struct LiveRig
{
    belvarion::test::nordlib::ScopedNordPlaces places;
    belvarion::test::NordSynthFactoryScope synths { true };
    belvarion::test::NordStageRig rig;
    VedizurProcessor& engine = *rig.engine;

    // Installs at index 0, the same number the tests pass to the Overlay constructor, so the
    // overlay finds this instance. The returned pointer is not owned by the caller; tests check it
    // for null before using it.
    NordLayerInstance* piano (const pianofixture::PianoBankOptions& options, const juce::String& name = {})
    {
        return rig.install (0, NordLayerInstance::createPiano (pianofixture::pianoTestBank (options), pianofixture::pianoTestParams(),
                                                               rig.sampleRate, 128, "/nord/Test Grand.npno", name));
    }
};

bool lit (const juce::TextButton& b) { return b.getToggleState(); }

} // namespace

//==============================================================================
TEST (NordOverlayRefreshSources, APlayingPianoShowsItsBankAndItsOwnSettings)
{
    LiveRig f;
    auto* instance = f.piano ({});
    ASSERT_NE (instance, nullptr);
    NordLayerInstance::PianoOverrides o;
    o.voicing = 4;
    o.touch = 2;
    o.dynComp = 9;     // beyond the row: the last LED
    o.unison = 2;
    o.stringRes = true;
    o.stringResLevel = 0.8f;
    o.softRelease = true;
    o.pedalNoise = false;
    // Set before the overlay exists, and this test never calls refreshStateFromEngine itself: the
    // values checked below have to arrive through construction alone.
    instance->setPianoOverrides (o);

    Overlay overlay (f.engine, 0);
    ASSERT_EQ (overlay.currentSection, 1) << "a piano on the channel opens the piano section";
    const auto* bank = instance->getCreatedPianoBank();
    // The bank's own name wins and the display name is only the fallback. The same choice is made
    // here, so the test holds whether or not the test bank carries a name.
    const auto name = bank->name.isNotEmpty() ? bank->name : instance->getDisplayName();
    ASSERT_TRUE (name.isNotEmpty());

    const auto& s = overlay.canvas.snapshot;
    EXPECT_EQ (overlay.programText, name);
    EXPECT_EQ (s.programName, name);
    EXPECT_EQ (overlay.pianoText, name);
    EXPECT_EQ (s.pianoName, name);
    EXPECT_EQ (s.location, "LIVE");
    EXPECT_EQ (s.pianoType, 0);
    const auto info = bank->informationLine();
    // The separator belongs to the information line: when that line is empty, the text starts
    // straight at the zone count with no leading dot.
    EXPECT_EQ (overlay.engineInfoText, (info.isNotEmpty() ? info + dot : juce::String())
                                           + juce::String ((int) bank->zones.size()) + " Keyzones" + dot + "35.0 kHz Native");

    // The overrides arrive as row positions. Voicing 4 and touch 2 pass through unchanged, while
    // the dynComp of 9 stops at 3, the last position, on the canvas and on the button row alike.
    EXPECT_EQ (s.pianoTimbre, 4);
    EXPECT_EQ (s.kbTouch, 2);
    EXPECT_EQ (s.dynComp, 3);
    EXPECT_EQ (s.pianoUnison, 2);
    EXPECT_TRUE (lit (overlay.voicingButtons[4]) && ! lit (overlay.voicingButtons[0]));
    EXPECT_TRUE (lit (overlay.touchButtons[2]));
    EXPECT_TRUE (lit (overlay.dynCompButtons[3]));
    EXPECT_TRUE (lit (overlay.unisonButtons[2]));
    EXPECT_TRUE (s.stringResonance && s.softRelease && ! s.pedalNoise);
    EXPECT_TRUE (lit (overlay.softReleaseButton));
    EXPECT_FALSE (lit (overlay.pedalNoiseButton));
    EXPECT_TRUE (overlay.resLevelSlider.isEnabled());
    // The engine holds the level as 0 to 1 and the slider shows percent: 0.8 becomes 80. The
    // tolerance absorbs float and slider rounding.
    EXPECT_NEAR (overlay.resLevelSlider.getValue(), 80.0, 0.5);
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefreshSources, WhatAPianoSupportsFollowsItsBank)
{
    // pedalNoise is what goes into the bank, pedal is what the overlay should then offer. The two
    // differ for the grand and the upright, which offer the control although their banks are built
    // without the strokes.
    struct Case { uint8_t typeCode; bool pedalNoise; int pianoType; bool electric; bool stringRes; bool pedal; };
    const Case cases[] = {
        { 5, false, 0, false, true, true },    // grand: string resonance, pedal noise even without the strokes
        { 6, false, 1, false, true, true },    // upright
        { 2, true, 2, true, false, true },     // electric piano with pedal-noise strokes
        { 2, false, 2, true, false, false },   // and without them
        { 4, false, 3, true, false, false },   // clavinet
        { 14, false, 4, true, false, false },  // digital piano (counted with the electric ones)
    };
    for (const auto& c : cases)
    {
        // A fresh rig for each row, so no instance, bank or override carries over from the
        // previous piano type.
        LiveRig f;
        pianofixture::PianoBankOptions options;
        options.typeCode = c.typeCode;
        options.pedalNoise = c.pedalNoise;
        auto* instance = f.piano (options);
        ASSERT_NE (instance, nullptr) << (int) c.typeCode;
        NordLayerInstance::PianoOverrides o;
        // Both switches are on in every row, so any control that ends up unavailable was ruled out
        // by the bank and not by a switch left off.
        o.stringRes = true;
        o.pedalNoise = true;
        instance->setPianoOverrides (o);

        Overlay overlay (f.engine, 0);
        const auto& s = overlay.canvas.snapshot;
        EXPECT_EQ (s.pianoType, c.pianoType) << (int) c.typeCode;
        EXPECT_EQ (overlay.pianoCategory, c.pianoType) << (int) c.typeCode;
        EXPECT_EQ (overlay.pianoIsElectricOrClav, c.electric) << (int) c.typeCode;
        EXPECT_EQ (overlay.stringResAvailable, c.stringRes) << (int) c.typeCode;
        EXPECT_EQ (overlay.pedalNoiseAvailable, c.pedal) << (int) c.typeCode;
        EXPECT_EQ (overlay.stringResButton.getButtonText(), c.stringRes ? "STRING RES" : "STRING RES (N/A)") << (int) c.typeCode;
        EXPECT_EQ (overlay.stringResButton.isEnabled(), c.stringRes) << (int) c.typeCode;
        // The slider needs both the switch and a piano that supports resonance. With the switch on
        // throughout, type code 5 enables it and type code 2 leaves it disabled.
        EXPECT_EQ (overlay.resLevelSlider.isEnabled(), c.stringRes) << "the engine's switch is on, the piano decides";
        EXPECT_EQ (overlay.pedalNoiseButton.getButtonText(), c.pedal ? "PEDAL NOISE" : "PEDAL NOISE (N/A)") << (int) c.typeCode;
        overlay.detachFromProcessor();
    }
}

TEST (NordOverlayRefreshSources, APlayingSynthShowsItsEngineNameAndUnison)
{
    LiveRig f;
    belvarion::nord::NordSynthParams p;
    p.oscBank = belvarion::nord::NordSynthOscBank::analogBank;
    auto* instance = f.rig.install (0, NordLayerInstance::createSynth (nullptr, p, f.rig.sampleRate, 128, {}, "Bright Pad"));
    instance->setSynthUnison (3);

    Overlay overlay (f.engine, 0);
    ASSERT_EQ (overlay.currentSection, 2) << "a synth on the channel opens the synth section";
    EXPECT_EQ (overlay.engineInfoText, "Nord Stage 4 Synth Engine");
    EXPECT_EQ (overlay.canvas.snapshot.synthUnison, 3);
    EXPECT_TRUE (lit (overlay.unisonButtons[3]) && ! lit (overlay.unisonButtons[0]));
    EXPECT_EQ (overlay.canvas.snapshot.synthName, "Bright Pad");
    EXPECT_EQ (overlay.programText, "Bright Pad");

    // Changes the instance while the overlay is already open. The refresh has to light LED 1 and
    // also put out LED 3, since the row shows one choice at a time.
    instance->setSynthUnison (1);
    overlay.refreshStateFromEngine();
    EXPECT_TRUE (lit (overlay.unisonButtons[1]) && ! lit (overlay.unisonButtons[3]));
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayRefreshSources, TheProgramsSynthLineNamesOscillatorSampleOrTheHostsPad)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.synthLayer = 0;
    // A reference into the session's program, so each write below is what the next refresh reads;
    // nothing has to be loaded again.
    auto& synth = f.engine.nordSession.program.synth.layers[0];
    // Depends on the machine running the test, so the expected text is worked out for both
    // situations instead of assuming one.
    const bool wavesLoaded = belvarion::nord::NordFirmwareWaves::slot().load() != nullptr;

    struct Case { bool osc; int bank; int type; int wave; const char* prefix; };
    const Case cases[] = {
        { true, 4, 0, 0, "Wave" },            // needs the instrument's own waves
        { true, 1, 6, 2, "Analog" },          // a super wave needs them too
        { true, 1, 0, 0, "Analog" },
        { true, 2, 0, 3, "FM-H" },
        { false, 0, 0, 0, "SAMPLE" },
    };
    for (const auto& c : cases)
    {
        synth.useOscillator = c.osc;
        synth.oscBank = c.bank;
        synth.oscType = c.type;
        synth.oscWave = c.wave;
        overlay.refreshStateFromEngine();
        overlay.refreshStateFromEngine();   // the line quotes the cutoff knob as the previous pass left it
        // Bank 4 needs the waves for every type, bank 1 only for type 6 from wave 2 up. Without
        // them the row 1/6/2 reads "Analog aprox." while 1/0/0 stays plain "Analog".
        const bool needsWaves = c.osc && (c.bank == 4 || (c.bank == 1 && c.type == 6 && c.wave >= 2));
        const auto expected = juce::String (c.prefix) + (needsWaves && ! wavesLoaded ? " aprox." : "") + dot
                            + Overlay::formatHzValue (overlay.cutoffSlider.getValue());
        EXPECT_EQ (overlay.canvas.snapshot.synthInfo, expected) << c.bank << "/" << c.type << "/" << c.wave;
        if (c.osc)
        {
            EXPECT_EQ (overlay.canvas.snapshot.synthName, belvarion::nord::nordOscWaveName (c.bank, c.type, c.wave));
        }
        // The mode is not the bank number: a sample gives 0, bank 1 gives 1, bank 4 gives 2, and
        // any other bank, such as 2 in the table, gives 3.
        EXPECT_EQ (overlay.canvas.snapshot.synthOscMode, ! c.osc ? 0 : c.bank == 1 ? 1 : c.bank == 4 ? 2 : 3);
    }

    // A program made from a layer leaves synth A free for the host's continuous pad.
    f.engine.nordSession.loadedFromProgram = false;
    belvarion::engine::ExternalPadBridge bridge;
    bool padOn = true;
    // Captures padOn by reference, so changing the variable later switches the pad off without
    // installing another bridge.
    bridge.padActive = [&padOn] { return padOn; };
    bridge.padLabel = [] { return juce::String ("Pad Culto"); };
    f.engine.hostHooks.setExternalPadBridge (bridge);
    overlay.refreshStateFromEngine();
    EXPECT_EQ (overlay.canvas.snapshot.synthName, "Pad Culto");
    // Either wording is accepted, depending on entry 4 of the canvas's layer lights: the pad keeps
    // its name when that layer is off and only the info line turns to MUTE.
    EXPECT_EQ (overlay.canvas.snapshot.synthInfo,
               overlay.canvas.snapshot.layerOn[4] ? "PAD WORSHIP EXTERNO" : "PAD EXTERNO (MUTE)");

    overlay.synthLayer = 1;   // only synth A stands for the pad
    overlay.refreshStateFromEngine();
    EXPECT_NE (overlay.canvas.snapshot.synthName, "Pad Culto");

    overlay.synthLayer = 0;
    // The bridge stays installed and synth A is selected again, so the inactive pad is the only
    // reason left for its name to disappear.
    padOn = false;
    overlay.refreshStateFromEngine();
    EXPECT_NE (overlay.canvas.snapshot.synthName, "Pad Culto");
    // Has to happen before the test ends: padOn is destroyed ahead of the engine in f, and a
    // bridge left installed would still refer to it.
    f.engine.hostHooks.setExternalPadBridge ({});
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefreshSources, FilterAndEqFollowTheProgramWhileNoParametersDriveThem)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    overlay.currentSection = 1;
    overlay.pianoLayer = 0;
    overlay.synthLayer = 0;
    overlay.refreshStateFromEngine();
    // Negative means no layer's host parameters are attached. The rest of the test relies on that,
    // because it expects the controls to take their values from the program.
    ASSERT_LT (overlay.filterAttachmentLayer, 0);
    ASSERT_LT (overlay.eqAttachmentLayer, 0);

    auto& synth = f.engine.nordSession.program.synth.layers[0];
    synth.filterType = 9;       // beyond HP: the last LED
    synth.filterOn = false;
    synth.filterBright = true;
    synth.filterCutoff = 64;
    synth.filterResonance = 127;
    synth.filterEnvAmount = 0;
    // With section 1 and piano layer 0 selected, the EQ controls show this layer's values, while
    // the filter controls keep following synth layer 0.
    auto& fx = f.engine.nordSession.program.piano.layers[0].fx;
    fx.ampEqOn = true;
    fx.eqBass = 24;             // quarter decibels: +6 dB
    fx.eqTreble = -100;         // beyond the knob: -15 dB
    fx.eqMidFreq = 127;
    overlay.refreshStateFromEngine();

    const auto& s = overlay.canvas.snapshot;
    EXPECT_TRUE (lit (overlay.filterTypeButtons[5]) && ! lit (overlay.filterTypeButtons[1]));
    EXPECT_EQ (s.filterType, 5);
    EXPECT_FALSE (s.filterOn);
    EXPECT_TRUE (s.sampleBright);
    EXPECT_NEAR (overlay.cutoffSlider.getValue(), belvarion::nord::nordKnobToCutoffHz (64.0f), 0.1);
    EXPECT_NEAR (overlay.resonanceSlider.getValue(), 1.0, 1e-9);
    // The slider works in Hz but the canvas knob in 0 to 1, so cutoff 64 has to come back as
    // 64/127, about 0.504.
    EXPECT_NEAR (s.synthKnobs[0], 64.0 / 127.0, 0.01);
    EXPECT_NEAR (s.synthKnobs[1], 1.0, 1e-6);

    EXPECT_TRUE (overlay.eqOnButton.getToggleState());
    EXPECT_TRUE (s.eqOn);
    EXPECT_NEAR (overlay.eqBassSlider.getValue(), 6.0, 1e-9);
    EXPECT_NEAR (overlay.eqTrebleSlider.getValue(), -15.0, 1e-9);
    EXPECT_NEAR (overlay.eqMidFreqSlider.getValue(), 8000.0, 1e-9);
    // The canvas takes the knob's position over its -15 to +15 dB travel: +6 dB is (6 + 15) / 30 =
    // 0.7.
    EXPECT_NEAR (s.eqBass, 21.0f / 30.0f, 1e-6);
    EXPECT_NEAR (s.eqMidFreq, 1.0f, 1e-6);
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefreshSources, AMissingPianoShowsItsNameWithThePianoPlayingInItsPlace)
{
    EngineWithProgram f;
    constexpr uint32_t missingGrand = 0x20000002u;
    // The catalogue knows a name for this hash, but no file scanned below carries it. That pairing
    // makes the piano missing yet still nameable.
    auto resolver = std::make_shared<belvarion::nord::NordLibraryResolver> (std::make_shared<const belvarion::nord::NordSoundCatalog> (
        belvarion::nord::NordSoundCatalog::fromText ("0x20000002\tbright grand\n")));
    const auto folder = f.places.nordFolder().getChildFile ("Pianos");
    belvarion::test::nordlib::writeFileBytes (folder.getChildFile ("Tines EP1.npno"), belvarion::test::nordlib::headerOnly ("npno", 2, 0, 0));
    resolver->scanDirectory (folder, 0);
    f.engine.nordResolver = resolver;

    auto& piano = f.engine.nordSession.program.piano.layers[0];
    piano.pianoHash = missingGrand;
    piano.category = 2;
    Overlay overlay (f.engine, 0);
    overlay.pianoLayer = 0;
    overlay.refreshStateFromEngine();

    const auto& s = overlay.canvas.snapshot;
    EXPECT_TRUE (s.pianoMissing);
    // The catalogue text is lower case and the canvas shows it capitalised. The canvas keeps the
    // wanted and the playing piano apart, while the overlay's own pianoText names the one playing.
    EXPECT_EQ (s.pianoName, "Bright Grand");
    EXPECT_EQ (s.pianoStandIn, "Tines EP1");
    EXPECT_EQ (overlay.pianoText, "Tines EP1");
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefreshSources, OnScreenThePianoCardNamesThePlayingPianosKeyzones)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    // JUCE asks this function pointer for an application object; returning null lets the window
    // run without one.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    LiveRig f;
    ASSERT_NE (f.piano ({}, "Grand Culto"), nullptr);
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    overlay.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    overlay.setVisible (true);
    overlay.refreshStateFromEngine();
    // Lays the panels out again now that the refresh has filled in the playing piano; panelAreas
    // is read further down.
    overlay.resized();
    overlay.repaint();
    // Lets messages already posted run before the picture is taken.
    belvarion::test::pumpPosted();

    ASSERT_EQ (overlay.currentSection, 1);
    EXPECT_TRUE (overlay.engineInfoText.contains ("Keyzones"));
    const auto image = belvarion::test::app::keepWindowSnapshot (overlay, "overlay-live-piano");

    // The first card's second line is the keyzone line: text on the card's right half.
    const auto card = overlay.panelAreas[0];
    // An empty area would make the loops below count nothing and blame the text for what is a
    // layout problem.
    ASSERT_FALSE (card.isEmpty());
    // Counts light pixels in the top 40 rows of the card's right half. All three channels must
    // exceed 120, so dark background and strongly coloured pixels stay out, and both loops stop at
    // the image's edge.
    int bright = 0;
    for (int y = card.getY(); y < card.getY() + 40 && y < image.getHeight(); ++y)
        for (int x = card.getCentreX(); x < card.getRight() && x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            bright += p.getRed() > 120 && p.getGreen() > 120 && p.getBlue() > 120 ? 1 : 0;
        }
    EXPECT_GT (bright, 10);
    overlay.detachFromProcessor();
}

TEST (NordOverlayRefreshSources, AnUnlistedProgramShowsThePlaceItStores)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    // A program inside a bundle: the list does not hold it, and the file is the archive, not the program.
    f.engine.nordSession.programFile = f.places.nordFolder().getChildFile ("Pacote.ns4b");
    f.engine.nordSession.containerPath = f.engine.nordSession.programFile.getFullPathName();
    f.engine.nordSession.baseSubpath = "Culto.ns4p";

    // A null location marks the row that is out of range, whose expected text is computed in the
    // loop.
    struct Case { uint32_t bank, slot; const char* location; };
    for (const auto& c : { Case { 2, 9, "C:22" }, Case { 0, 0, "A:11" }, Case { 10, 200, nullptr } })
    {
        // The slot sits in the upper 16 bits and the bank in the lower: bank 2 with slot 9 packs
        // to 0x00090002 and reads C:22, as slots count in eights and both digits start at 1.
        f.engine.nordSession.program.word12 = (c.slot << 16) | c.bank;
        overlay.refreshStateFromEngine();
        // Out of range, the two halves behave differently: bank 10 wraps to 10 & 7 = 2, while slot
        // 200 stops at 63, the last one. Masking the slot as well would give 8.
        const auto expected = c.location != nullptr ? juce::String (c.location)
                                                    : belvarion::nord::NordPaths::formatStage4Location ((uint8_t) (c.bank & 7), 63);
        EXPECT_EQ (overlay.canvas.snapshot.location, expected) << c.bank << ":" << c.slot;
    }
    overlay.detachFromProcessor();
}
