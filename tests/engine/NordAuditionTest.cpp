// The Nord audition: the phrase a piano file is heard with, the drawbar sketch of an organ program, cancellation,
// and a preview that leaves the running layers and the program session alone.

#include "engine/realtime/TimbreAudition.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace belvarion::test
{
namespace
{
// The helpers below turn seconds into sample indices with this rate, so their windows are right
// only while a render reports 48000, which the piano test checks.
constexpr double nordAuditionRate = 48000.0;
const std::function<bool()> nordAuditionNeverCancel = [] { return false; };

// Pools channels 0 and 1 into one RMS, so the buffer must have at least two channels. The window
// from 0.5 to 1.5 seconds reads samples 24000 up to 72000 of each channel and divides the sum by 2
// * 48000. Only the end is clamped to the buffer; a window that comes out empty gives 0.0.
double nordAuditionRms (const juce::AudioBuffer<float>& b, double fromSeconds, double toSeconds)
{
    const int from = (int) (fromSeconds * nordAuditionRate), to = std::min (b.getNumSamples(), (int) (toSeconds * nordAuditionRate));
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return to > from ? std::sqrt (sum / (2.0 * (to - from))) : 0.0;
}

bool nordAuditionFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Correlates channel 0 with a cosine and a sine of the given frequency and returns the squared
// length of the result over length squared. A steady sine of amplitude A gives about A * A / 16,
// since the window halves the sum and the correlation halves it again. The stretch is not clamped:
// start plus length must lie inside the buffer, and length must be above 1.
double nordAuditionPowerAt (const juce::AudioBuffer<float>& b, double frequency, double fromSeconds, double seconds)
{
    const int start = (int) (fromSeconds * nordAuditionRate), length = (int) (seconds * nordAuditionRate);
    const double w = juce::MathConstants<double>::twoPi * frequency / nordAuditionRate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // A Hann window brings both ends of the stretch to zero. Without it a strong fundamental
        // would leak into the reading an octave below, which one case needs to be ten thousand
        // times weaker.
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
        re += b.getSample (0, start + i) * window * std::cos (w * i);
        im -= b.getSample (0, start + i) * window * std::sin (w * i);
    }
    return (re * re + im * im) / ((double) length * length);
}

/** A program with only organ A switched on in scene 1, its nine drawbars as given. */
nordfiles::Bytes nordAuditionOrganProgram (std::array<int, 9> drawbars)
{
    // The same bytes serve twice, as the program that is parsed and edited and as the template the
    // edits are written back into.
    const auto base = nordfiles::stage4Program (nordfiles::stage4ProgramBlocks());
    auto program = nord::NordStage4Program::parseFromMemory (base.data(), base.size(), "Organ.ns4p");
    // The section and the layer have a switch each, and both are set here; the drawbar test checks
    // that the layer then counts as active.
    program.organ.sectionOn[0] = true;
    program.organ.layers[0].on[0] = true;
    program.organ.layers[0].level = 100;
    for (int k = 0; k < 9; ++k)
        program.organ.layers[0].drawbars[k] = drawbars[(size_t) k];
    return program.encodeEditsInto (base);
}
} // namespace

TEST (NordAudition, APianoFileIsHeardAsFourNotesEnteringUnderThePedal)
{
    nordlib::ScopedNordPlaces places;
    const auto file = nordlib::writeFileBytes (places.data.getChildFile ("Grand.npno"), nordlib::playablePiano());

    juce::AudioBuffer<float> out;
    double rate = 0.0;
    ASSERT_TRUE (VedizurProcessor::renderNordAuditionBuffer (file, {}, nullptr, out, rate, nordAuditionNeverCancel));

    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), (int) (2.6 * 48000.0));
    EXPECT_TRUE (nordAuditionFinite (out));

    // Each note's short stroke sounds right after its entry; the stretch after the last one has died away.
    const double quiet = nordAuditionRms (out, 0.8, 1.9);
    // The 30 ms windows are far shorter than the 140 ms between entries, so each one measures the
    // onset of its own note. The added 1.0e-6 keeps the check meaningful when the quiet stretch is
    // exactly zero: a missing note would then give 0 > 1.0e-6 and fail.
    for (double entry : { 0.0, 0.14, 0.28, 0.42 })
        EXPECT_GT (nordAuditionRms (out, entry, entry + 0.03), 10.0 * quiet + 1.0e-6) << entry;
}

TEST (NordAudition, AnOrganProgramIsSketchedFromItsDrawbarsAndTheEmptyRegistrationFallsBack)
{
    nordlib::ScopedNordPlaces places;
    // Equal temperament from A at 440 Hz: note 60 lies nine semitones lower, 440 * 2^(-0.75),
    // about 261.63 Hz. Half of it, about 130.81 Hz, is where a 16' drawbar sounds.
    const double c3 = 440.0 * std::pow (2.0, (60 - 69) / 12.0);

    // The second case leaves all nine drawbars at 0 yet expects a tone with a sub-octave, so it
    // passes only if the render replaces the empty registration with one that has the 16' drawbar
    // in.
    struct Case { const char* what; std::array<int, 9> drawbars; bool subOctave; };
    const Case cases[] = {
        { "8' only", { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, false },
        { "every drawbar in: 16', 5 1/3' and 8'", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = nordAuditionOrganProgram (c.drawbars);
        ASSERT_FALSE (bytes.empty());
        // Checks that the switches survived the encoding, so that a failure further down points at
        // the render and not at the prepared bytes.
        ASSERT_TRUE (nord::NordStage4Program::parseFromMemory (bytes.data(), bytes.size(), "Organ.ns4p").isOrganLayerActive (0));

        juce::AudioBuffer<float> out;
        double rate = 0.0;
        ASSERT_TRUE (VedizurProcessor::renderNordAuditionFromBytes (bytes.data(), bytes.size(), "Organ.ns4p", {}, {},
                                                                     nullptr, out, rate, nordAuditionNeverCancel));
        EXPECT_EQ (out.getNumSamples(), (int) (2.6 * 48000.0));
        EXPECT_TRUE (nordAuditionFinite (out));

        // Alone the sketch plays at 0.45 over the registration's weight: never above 0.45 in all.
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 0.45f * 1.0001f);
        // The level bound above would hold for silence too; this one, taken in the middle of the
        // sound, rules that out.
        EXPECT_GT (nordAuditionRms (out, 0.5, 1.5), 0.02);

        // Reads samples 24000 up to 72000, well inside the rendered length. One second is long
        // enough to keep 130.81 Hz and 261.63 Hz clearly apart. The floor of 1.0e-4 matches a
        // steady sine of amplitude 0.04.
        const double fundamental = nordAuditionPowerAt (out, c3, 0.5, 1.0);
        const double sub = nordAuditionPowerAt (out, c3 * 0.5, 0.5, 1.0);
        EXPECT_GT (fundamental, 1.0e-4);
        // These are ratios of power: 0.1 asks for a sub-octave of at least about a third of the
        // fundamental's amplitude, and 1.0e-4 allows less than a hundredth of it.
        if (c.subOctave)
            EXPECT_GT (sub, 0.1 * fundamental);
        else
            EXPECT_LT (sub, 1.0e-4 * fundamental);

        // Silent again once the release ends.
        EXPECT_LT (nordAuditionRms (out, 2.59, 2.6), 0.01);
    }
}

TEST (NordAudition, ABundleIsHeardByItsEntryOrItsFirstPlayableOne)
{
    nordlib::ScopedNordPlaces places;
    // The order of the entries matters: a text file and a broken piano come before the playable
    // one, so the empty path succeeds only if the render passes over both instead of giving up at
    // the first failure.
    const auto bundle = nordlib::writeZip (places.data.getChildFile ("Set.zip"),
                                           { { "Leia-me.txt", nordlib::textBytes ("nada para ouvir") },
                                             { "Broken.npno", nordlib::textBytes ("CBIN but not a piano") },
                                             { "Pianos/Grand.npno", nordlib::playablePiano() } });

    const struct { const char* subPath; bool heard; } cases[] = {
        { "", true },                          // the first entry that renders
        { "Pianos\\Grand.npno", true },        // "\" separates like "/"
        { "Pianos/Missing.npno", false },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out;
        double rate = 0.0;
        // A named entry that is absent has to fail even though the bundle holds a playable piano;
        // there is no fall back to another entry.
        EXPECT_EQ (VedizurProcessor::renderNordAuditionBuffer (bundle, c.subPath, nullptr, out, rate, nordAuditionNeverCancel),
                   c.heard) << c.subPath;
        if (c.heard)
            EXPECT_GT (nordAuditionRms (out, 0.0, 0.03), 0.0) << c.subPath;
    }
}

TEST (NordAudition, CancellingOrMissingInputRendersNothing)
{
    nordlib::ScopedNordPlaces places;
    const auto file = nordlib::writeFileBytes (places.data.getChildFile ("Grand.npno"), nordlib::playablePiano());
    juce::AudioBuffer<float> out;
    double rate = 0.0;

    // The callback answers false three times and true from the fourth call on. The same file
    // renders to its end when nobody cancels, so a false result here means that the render went on
    // asking after it had begun.
    int asked = 0;
    EXPECT_FALSE (VedizurProcessor::renderNordAuditionBuffer (file, {}, nullptr, out, rate, [&] { return ++asked > 3; }));
    EXPECT_FALSE (VedizurProcessor::renderNordAuditionBuffer (places.data.getChildFile ("gone.npno"), {}, nullptr, out,
                                                              rate, nordAuditionNeverCancel));
    // The name ends like a program's, so the refusal has to come from the bytes themselves.
    const uint8_t tiny[15] = {};
    EXPECT_FALSE (VedizurProcessor::renderNordAuditionFromBytes (tiny, sizeof (tiny), "x.ns4p", {}, {}, nullptr, out, rate,
                                                                 nordAuditionNeverCancel));
    // A phrase without a layer to play it counts as a failure and not as a silent success.
    std::vector<std::unique_ptr<nord::NordLayerInstance>> none;
    EXPECT_FALSE (VedizurProcessor::renderNordAuditionPhrase (none, true, false, false, out, 48000.0, nordAuditionNeverCancel));
}

TEST (NordAudition, APreviewLeavesTheRunningLayersAndTheSessionUntouched)
{
    nordlib::ScopedNordPlaces places;
    EngineRig rig (48000.0, 256);
    auto& e = *rig.engine;
    // Marks the library as already walked, so the default program made below does not set off a
    // walk in the middle of the comparison.
    e.nordLibraryIndexed = true;

    const auto pianoBytes = nordlib::playablePiano();
    auto bank = std::make_shared<nord::NpnoBank>();
    ASSERT_TRUE (bank->loadFromMemory (pianoBytes.data(), pianoBytes.size(), "Grand.npno"));
    auto instance = nord::NordLayerInstance::createPiano (bank, {}, 48000.0, 256, "Grand.npno", "Grand");
    // Ownership moves to the engine in the next statement; the raw pointer is kept only to compare
    // addresses at the end.
    auto* running = instance.get();
    ASSERT_TRUE (e.commitNordLayerInstance (3, std::move (instance), "Grand.npno", {}, "Grand", "Nord", "PIANOS", true));
    *e.layers[3].vol = 0.6f;
    // Makes the session active for layer 3. The copies below are taken after it, so they describe
    // the state that the preview must leave alone.
    e.ensureActiveNordProgramForLayer (3);
    const auto sessionBefore = e.nordSession.sectionLayers;
    const auto gainBefore = e.nordSession.primarySubGain;
    const auto nameBefore = e.nordSession.program.name;

    const auto program = nordlib::writeFileBytes (places.data.getChildFile ("Organ.ns4p"),
                                                  nordAuditionOrganProgram ({ 8, 8, 8, 0, 0, 0, 0, 0, 0 }));
    auto* player = e.timbreAudition();
    ASSERT_NE (player, nullptr);
    e.requestNordAudition (program, {});
    ASSERT_TRUE (pumpUntil ([&] { return player->status() == engine::TimbreAudition::playing; }, 20000));

    // The preview is heard through the engine's output while nothing of the layers changed.
    double energy = 0.0;
    // Forty blocks of 256 samples are about 0.21 seconds of sound; summing their levels makes the
    // check independent of the block in which the preview enters.
    for (int b = 0; b < 40; ++b)
        energy += rig.render().getRMSLevel (0, 0, 256);
    EXPECT_GT (energy, 0.0);

    EXPECT_EQ (e.layerNordInstance[3].load(), running);
    EXPECT_EQ (e.nordSession.sectionLayers, sessionBefore);
    EXPECT_EQ (e.nordSession.primarySubGain, gainBefore);
    EXPECT_EQ (e.nordSession.program.name, nameBefore);
    // The previewed program has organ A switched on, so an active organ here would mean that it
    // had leaked into the session.
    EXPECT_FALSE (e.nordSession.program.isOrganLayerActive (0));
    EXPECT_TRUE (e.nordSessionActive.load());
    EXPECT_EQ (e.nordSessionLayerMask.load(), 1u << 3);
    for (int layer = 0; layer < VedizurProcessor::numLayers; ++layer)
        if (layer != 3)
            EXPECT_EQ (e.layerNordInstance[(size_t) layer].load(), nullptr) << layer;

    // A file that no longer exists stops the preview.
    e.requestNordAudition (places.data.getChildFile ("gone.ns4p"), {});
    // Nothing is pumped between the request and this check, so the old preview has to stop inside
    // the call itself.
    EXPECT_EQ (player->status(), engine::TimbreAudition::idle);
}

} // namespace belvarion::test
