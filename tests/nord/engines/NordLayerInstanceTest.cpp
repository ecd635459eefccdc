/*
 * Exercises a layer that wraps either the real piano engine or a synth engine obtained from an
 * installable factory. Edits and controller moves mark the layer dirty, and the next renderAdd
 * carries the new values into the engine, so the tests typically change something, render one
 * block and then read the engine's parameters. Synth tests keep an InstanceSynthScope alive while
 * they create layers, which puts a recording synth behind each one. The closing tests run whole
 * performances to check repeatable output, the absence of heap use and locks, and edits made from
 * one thread while another renders.
 */
#include "nord/engines/NordLayerInstance.h"
#include "nord/synth/maps/NordSynthMaps.h"
#include "tests/nord/engines/PianoEngineSupport.h"
#include "tests/nord/formats/SampleTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace belvarion::nord
{

using namespace belvarion::test::pianofixture;

namespace
{
    /** A synth engine that records what the instance hands it and sounds a constant while notes are held. */
    class RecordingInstanceSynth final : public NordInstanceSynth
    {
    public:
        void prepare (double rate, int block) override { preparedRate = rate; preparedBlock = block; }
        void setSampleBank (std::shared_ptr<const NsmpBank> b) override { bank = std::move (b); }
        void setParams (const NordSynthParams& p) override { params = p; ++paramsSet; }
        // Only the number of peers is kept; the pointers themselves are dropped, so the recorder
        // never reaches into another layer.
        void setPoolPeers (NordInstanceSynth* const*, int count) override { peers = count; }
        // Counts presses rather than keys: the same key struck twice makes held 2 and needs two
        // releases. The velocity stored is what the layer passed on, after its own mapping.
        void noteOn (int, float velocity, float splitGain) override { lastVelocity = velocity; lastSplitGain = splitGain; ++held; }
        // Floored at zero, so a release without a matching press cannot make the count, and with
        // it the rendered constant, negative.
        void noteOff (int) override { held = std::max (0, held - 1); }
        void setSustainPedal (bool down) override { sustain = down; }
        void allNotesOff() override { held = 0; }
        void allSoundOff() override { held = 0; }
        // Adds to the buffers like a real engine and skips a null channel. Two held notes at level
        // 0.5 add 0.1 * 2 * 0.5 = 0.1 to each sample.
        void renderBlock (float* l, float* r, int n) override
        {
            for (int i = 0; i < n; ++i)
            {
                if (l != nullptr) l[i] += 0.1f * (float) held * params.level;
                if (r != nullptr) r[i] += 0.1f * (float) held * params.level;
            }
        }
        int getActiveVoiceCount() const override { return held; }
        void setPitchBend (float b) override { bend = b; }
        // Keeps the first input, the wheel as a fraction of 127, and ignores the other two.
        void setModulationInputs (float w, float, float) override { wheel = w; }

        double preparedRate = 0.0;
        // The -1 values cannot come from a valid call, so a test can tell a peer count of 0 that
        // was handed over from one that never arrived.
        int preparedBlock = 0, paramsSet = 0, peers = -1, held = 0;
        float lastVelocity = -1.0f, lastSplitGain = -1.0f, bend = 0.0f, wheel = 0.0f;
        bool sustain = false;
        NordSynthParams params;
        std::shared_ptr<const NsmpBank> bank;
    };

    // A free function, because the factory is installed as a plain function pointer and null
    // stands for no engine.
    std::unique_ptr<NordInstanceSynth> makeRecordingInstanceSynth()
    {
        return std::make_unique<RecordingInstanceSynth>();
    }

    /** Installs the recording synth for one test. */
    struct InstanceSynthScope
    {
        InstanceSynthScope() { setNordInstanceSynthFactory (&makeRecordingInstanceSynth); }
        ~InstanceSynthScope() { setNordInstanceSynthFactory (nullptr); }
    };

    // The cast is unchecked. It holds only for a synth layer created while an InstanceSynthScope
    // was in force; a piano layer or one built on another factory must not be passed.
    RecordingInstanceSynth& recordingSynthOf (const NordLayerInstance& instance)
    {
        return *static_cast<RecordingInstanceSynth*> (instance.getSynthEngine());
    }

    // The oscillator bank needs no sample data, so these layers can be created with a null bank.
    // The filter starts on, with resonance and envelope amount away from zero, so that a test can
    // see a preset or a morph change them.
    NordSynthParams instanceSynthParams()
    {
        NordSynthParams p;
        p.oscBank = NordSynthOscBank::analogBank;
        p.filterOn = true;
        p.filterResonance = 0.5f;
        p.filterEnvAmount = -0.5f;
        return p;
    }

    std::unique_ptr<NordLayerInstance> instancePiano (double rate = 48000.0)
    {
        return NordLayerInstance::createPiano (pianoTestBank(), pianoTestParams(), rate, 128, "/nord/Test Grand.npno", {});
    }

    // The samples are thrown away. Tests call this mainly because rendering is the step that hands
    // pending changes to the engine and clears the dirty flag.
    int instanceRender (NordLayerInstance& instance, int frames = 128)
    {
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        return instance.renderAdd (l.data(), r.data(), frames);
    }
}

//==============================================================================
TEST (NordLayerInstance, FactoriesRefuseUnusableBanksAndFloorTheRate)
{
    InstanceSynthScope scope;
    // A null bank and a bank with nothing loaded are refused alike, and the caller gets a null
    // pointer rather than a silent layer.
    EXPECT_EQ (NordLayerInstance::createPiano (nullptr, pianoTestParams(), 48000.0, 128, {}, {}), nullptr);
    EXPECT_EQ (NordLayerInstance::createPiano (std::make_shared<NpnoBank>(), pianoTestParams(), 48000.0, 128, {}, {}), nullptr);

    auto piano = instancePiano();
    ASSERT_NE (piano, nullptr);
    EXPECT_EQ (piano->getKind(), NordLayerInstance::piano);
    EXPECT_EQ (piano->getDisplayName(), "Test Grand");
    EXPECT_FALSE (piano->isDirty());

    // NaN is in the list because every ordered comparison with it is false, so a careless floor
    // could let it through. 8000 itself is the lowest rate kept unchanged.
    for (const double rate : { 4000.0, (double) std::nan (""), 8000.0 })
        EXPECT_EQ (instancePiano (rate)->getSampleRate(), 8000.0) << rate;

    // A synth on oscillators needs no bank; a sample synth needs a playable one.
    auto oscillators = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 44100.0, 256, {}, {});
    ASSERT_NE (oscillators, nullptr);
    EXPECT_EQ (oscillators->getDisplayName(), "Nord Synth");
    // Unlike the piano above, a new synth layer starts dirty, so its first render reconciles the
    // parameters. Tests that count reconciles have to render once before taking a baseline.
    EXPECT_TRUE (oscillators->isDirty());
    EXPECT_EQ (recordingSynthOf (*oscillators).preparedRate, 44100.0);

    auto sampled = instanceSynthParams();
    sampled.oscBank = NordSynthOscBank::sampleBank;
    // The bank pointer is valid here but the bank is empty, which is not enough once the
    // oscillator source is the sample bank.
    EXPECT_EQ (NordLayerInstance::createSynth (std::make_shared<NsmpBank>(), sampled, 48000.0, 128, {}, {}), nullptr);

    // Removes the factory while the scope is still alive; its destructor then sets null a second
    // time, which changes nothing.
    setNordInstanceSynthFactory (nullptr);
    EXPECT_EQ (NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {}), nullptr);
}

TEST (NordLayerInstance, SynthVelocityCurvePassesItsAnchorsAndPianoGetsTheRawVelocity)
{
    const auto& t = nordSynthKeyVelocityTable();
    struct Anchor { int index, value; };

    // The curve is soft at the bottom and reaches its ceiling early: a key velocity of 64 gives
    // 32, 96 gives 89, and from 120 up the result stays at 127.
    for (const auto& a : { Anchor { 1, 0 }, Anchor { 2, 1 }, Anchor { 32, 8 }, Anchor { 64, 32 }, Anchor { 96, 89 },
                           Anchor { 110, 117 }, Anchor { 120, 127 }, Anchor { 127, 127 } })
        EXPECT_EQ (t[(size_t) a.index], a.value) << a.index;

    // Starts at 2 so that the lowest pair compared is entries 1 and 2. Equal neighbours are
    // allowed, since the top of the curve is flat.
    for (int i = 2; i < 128; ++i)
        EXPECT_GE (t[(size_t) i], t[(size_t) i - 1]);

    struct Case { float velocity, mapped; };
    // The table holds 0 for velocity 1, yet the mapped result is a tiny positive number, so the
    // softest real note stays distinct from velocity 0. Input outside 0 to 1 is clamped first: -1
    // gives 0 and 2 gives 1.
    for (const auto& c : { Case { 1.0f / 127.0f, 0.000001f }, Case { 1.0f, 1.0f }, Case { 0.0f, 0.0f },
                           Case { -1.0f, 0.0f }, Case { 64.0f / 127.0f, 32.0f / 127.0f }, Case { 2.0f, 1.0f } })
        EXPECT_FLOAT_EQ (nordSynthMappedVelocity (c.velocity), c.mapped) << c.velocity;

    InstanceSynthScope scope;
    auto synth = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    synth->noteOn (60, 96.0f / 127.0f, -1);
    // Key velocity 96 arrives at the synth as 89, so the layer applies the table before calling
    // the engine.
    EXPECT_FLOAT_EQ (recordingSynthOf (*synth).lastVelocity, 89.0f / 127.0f);

    // The piano applies its own touch curve to the linear velocity.
    auto piano = instancePiano();
    // A bare engine with the same bank and parameters serves as the reference. If the layer also
    // applied the synth curve, 0.5 would reach its voice as a much lower value and the dynamic
    // levels would differ.
    NordPianoEngine direct;
    direct.prepare (48000.0, 128);
    direct.setBank (pianoTestBank());
    direct.setParams (pianoTestParams());
    piano->noteOn (60, 0.5f, -1);
    direct.noteOn (60, 0.5f, 1.0f);
    EXPECT_EQ (piano->getPianoEngine().getVoice (0).dynLevel, direct.getVoice (0).dynLevel);
    EXPECT_EQ (piano->getActiveVoices(), direct.getActiveVoiceCount());
}

TEST (NordLayerInstance, SplitDropsNotesOutsideTheZoneAndZoneNoteDecides)
{
    auto piano = instancePiano();
    NordSplitConfig split;
    split.on = true;
    split.midOn = true;     // split at position 4 (C4 = 60)
    piano->configureSplitRouting (split, 0);   // the low zone
    // The bounds are computed from the same configuration, so the assertion confirms that key 84
    // really lies above the low zone before the test relies on it.
    const auto lowBounds = computeNordZoneNoteBounds (split, 0);
    ASSERT_LT (nordZoneHighNote (lowBounds), 72);

    // A zone note of -1 means the played key itself is checked against the zone, so 84 is dropped
    // before it reaches the engine.
    piano->noteOn (84, 0.8f, -1);
    EXPECT_EQ (piano->getActiveVoices(), 0);
    EXPECT_EQ (piano->getPianoEngine().getActiveVoiceCount(), 0);

    piano->noteOn (84, 0.8f, 40);               // the zone note stands for the key
    EXPECT_GT (piano->getActiveVoices(), 0);

    const auto before = piano->getActiveVoices();
    // The reverse case: key 40 lies in the zone, but its zone note 100 does not, so no voice is
    // added.
    piano->noteOn (40, 0.8f, 100);
    EXPECT_EQ (piano->getActiveVoices(), before);

    // The published split reads back whole, positions and widths clamped to what they mean.
    split.lowWidth = 2;
    // 14 is beyond the last split position and is stored as 10, and so is zone 12 below. The high
    // split is not switched on, yet its position is still brought into range.
    split.highPosition = 14;
    piano->configureSplitRouting (split, 12);
    const auto slot = piano->getActiveSplit();
    EXPECT_TRUE (slot.enabled);
    EXPECT_EQ (slot.kbZone, 10);
    EXPECT_EQ (slot.config.highPosition, 10);
    EXPECT_EQ (slot.config.lowWidth, 2);
    EXPECT_EQ (slot.config.midPosition, 4);
}

TEST (NordLayerInstance, SplitWrittenWhileNotesPlayIsNeverSeenHalfWritten)
{
    // Each configuration is always written with its own zone, a with 3 and b with 7. The zone
    // therefore tells the reader which configuration must accompany it, and a mix of the two shows
    // up as a mismatch.
    auto piano = instancePiano();
    NordSplitConfig a, b;
    a.on = true; a.lowOn = true; a.lowPosition = 1; a.lowWidth = 1;
    b.on = true; b.highOn = true; b.highPosition = 9; b.highWidth = 2;
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            piano->configureSplitRouting (i % 2 == 0 ? a : b, i % 2 == 0 ? 3 : 7);
    });

    // Zone 5 is what the layer reports before the first write. Waiting for it to go away keeps
    // that initial value out of the checked reads.
    while (piano->getActiveSplit().kbZone == 5)
        std::this_thread::yield();

    int seen = 0;

    for (int i = 0; i < 200000; ++i)
    {
        const auto s = piano->getActiveSplit();
        const auto& expected = s.kbZone == 3 ? a : b;
        ASSERT_TRUE (s.kbZone == 3 || s.kbZone == 7);
        ASSERT_EQ (s.config, expected) << i;
        ++seen;
    }

    // The writer has to be stopped and joined before the piano, the configurations and the flag it
    // refers to go out of scope. A failed assertion in the loop returns before this point.
    stop = true;
    writer.join();
    EXPECT_GT (seen, 0);
}

TEST (NordLayerInstance, DirtyRisesOnlyOnRealChanges)
{
    InstanceSynthScope scope;
    auto synth = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    // Clears the dirty flag a new synth layer starts with; otherwise the later checks could not
    // tell a new change from the initial one.
    instanceRender (*synth);
    ASSERT_FALSE (synth->isDirty());
    // Baseline count of parameter sets. Changes that should not matter must leave it alone, and
    // one real change must raise it by exactly one.
    const auto reconciles = recordingSynthOf (*synth).paramsSet;

    // Wheel moves on a layer without morphs reach the engine's modulation input, never a reconcile.
    synth->setModWheel (100);
    EXPECT_FALSE (synth->isDirty());
    EXPECT_FLOAT_EQ (recordingSynthOf (*synth).wheel, 100.0f / 127.0f);

    // The host filter: the same values, or differences within tolerance, change nothing.
    auto f = synth->getAtomicFilterSettings();
    synth->syncHostFilterSettings (f);
    // Both offsets are below the comparison tolerance. Without one, rounding noise in host values
    // would cause a reconcile on block after block.
    f.cutoffHz += 0.0005f;
    f.resonance += 0.00005f;
    synth->syncHostFilterSettings (f);
    EXPECT_FALSE (synth->isDirty());
    instanceRender (*synth);
    EXPECT_EQ (recordingSynthOf (*synth).paramsSet, reconciles);

    f.cutoffHz = 2000.0f;
    synth->syncHostFilterSettings (f);
    EXPECT_TRUE (synth->isDirty());
    instanceRender (*synth);
    EXPECT_FLOAT_EQ (recordingSynthOf (*synth).params.filterCutoffHz, 2000.0f);
    EXPECT_EQ (recordingSynthOf (*synth).paramsSet, reconciles + 1);

    // Out-of-range and non-finite settings are stored sanitised.
    f.cutoffHz = std::nanf ("");
    // A release of 100 is cut to 45 and type 9 to 5, while the NaN cutoff is replaced by 18000
    // because a NaN cannot be clamped.
    f.envRelease = 100.0f;
    f.type = 9;
    synth->syncHostFilterSettings (f);
    const auto stored = synth->getAtomicFilterSettings();
    EXPECT_EQ (stored.cutoffHz, 18000.0f);
    EXPECT_EQ (stored.envRelease, 45.0f);
    EXPECT_EQ (stored.type, 5);
    EXPECT_FALSE (stored.nordMode);

    // A piano ignores host filter settings.
    auto piano = instancePiano();
    piano->syncHostFilterSettings (f);
    EXPECT_FALSE (piano->isDirty());
}

TEST (NordLayerInstance, LevelMorphRoutingAndSuspension)
{
    auto piano = instancePiano();
    // With the normal routing the engine applies the level itself, so the published gain stays at
    // 1.0 and the level is not applied twice.
    piano->setLevel (0.5f);
    instanceRender (*piano);
    EXPECT_FLOAT_EQ (piano->getPianoEngine().getParams().gain, 0.5f);
    EXPECT_EQ (piano->getPublishedLevelGain(), 1.0f);

    piano->configureMorphs ({ 40, 0, 0 }, {}, {}, {});
    // The flag is raised explicitly so that the next render works out the level again with the new
    // morphs.
    piano->raiseDirty();
    instanceRender (*piano);
    EXPECT_FLOAT_EQ (piano->getPianoEngine().getParams().gain, 0.5f);   // wheel at rest

    piano->setModWheel (127);
    EXPECT_TRUE (piano->isDirty());
    instanceRender (*piano);
    // The morph is added on the 0 to 127 knob scale, not to the linear gain: 0.5 is turned into
    // its knob position, 40 is added, the sum is capped at 127 and then turned back into a gain.
    const auto morphed = nordLevelToLinearGain (std::min (127.0f, nordLinearGainToLevelKnob (0.5f) + 40.0f));
    EXPECT_FLOAT_EQ (piano->getPianoEngine().getParams().gain, morphed);

    // Routed through the effect unit: the engine plays at 1.0 and the morphed level is published.
    piano->setLevelViaEffects (true);
    instanceRender (*piano);
    // Exactly one of the two gains carries the level. If the engine kept it while it was also
    // published, the level would count twice.
    EXPECT_FLOAT_EQ (piano->getPianoEngine().getParams().gain, 1.0f);
    EXPECT_FLOAT_EQ (piano->getPublishedLevelGain(), morphed);

    // A live level edit suspends the morph until the morphs are configured again.
    piano->setLevelViaEffects (false);
    piano->setLevel (0.25f);
    piano->setLevelMorphSuspended (true);
    // The wheel already stands at 127, so it is moved down and back up to make real changes. With
    // the morph active, that would lift the gain above 0.25.
    piano->setModWheel (0);
    piano->setModWheel (127);
    instanceRender (*piano);
    EXPECT_FLOAT_EQ (piano->getPianoEngine().getParams().gain, 0.25f);
    // Configuring the morphs ends the suspension. The wheel is still at 127, so the gain rises
    // without another wheel move.
    piano->configureMorphs ({ 40, 0, 0 }, {}, {}, {});
    piano->raiseDirty();
    instanceRender (*piano);
    EXPECT_GT (piano->getPianoEngine().getParams().gain, 0.25f);
}

TEST (NordLayerInstance, SynthMorphsMoveTheLayersOwnValues)
{
    InstanceSynthScope scope;
    auto synth = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    NordSynthLayerState layer;
    // The first of the three amounts follows the wheel. 64 stands for 64/127 of the parameter's
    // range at full wheel, and -127 for the whole range downwards.
    layer.filterResonanceMorph = { 64, 0, 0 };
    layer.filterEnvAmountMorph = { -127, 0, 0 };
    synth->configureSynthExtraMorphs (layer, 120);
    synth->raiseDirty();

    struct Case { int wheel; float resonance, envAmount; };
    // At rest the program keeps its own resonance and envelope amount; a full wheel adds to them, clamped.
    const Case cases[] = { { 0, 0.5f, -0.5f }, { 127, 1.0f, -1.0f }, { 32, 0.5f + 64.0f / 127.0f * (32.0f / 127.0f), -0.5f - 32.0f / 127.0f } };

    // At full wheel the sums are 0.5 + 0.504 = 1.004 and -0.5 - 1 = -1.5, which are clamped to 1
    // and -1. At wheel 32 they stay in range, at about 0.627 and -0.752. Each row starts from the
    // layer's own values, not from the previous row's result.
    for (const auto& c : cases)
    {
        synth->setModWheel (c.wheel);
        instanceRender (*synth);
        EXPECT_NEAR (recordingSynthOf (*synth).params.filterResonance, c.resonance, 1e-5) << c.wheel;
        EXPECT_NEAR (recordingSynthOf (*synth).params.filterEnvAmount, c.envAmount, 1e-5) << c.wheel;
    }
}

TEST (NordLayerInstance, AToneInstalledLayerLeavesTheFilterToItsHostParameters)
{
    InstanceSynthScope scope;
    NordStyPresetValues preset;
    preset.valid = true;
    preset.voiceMode = 1;
    preset.vibrato = 3;
    // This entry sets the release of the amplitude envelope, given as a knob position that is
    // converted to seconds.
    preset.envelope[1] = 90;

    auto early = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    EXPECT_TRUE (early->applyStyPreset (preset));
    instanceRender (*early);
    // The layer was created with its filter on, so the false here comes from the preset: before
    // installation it may write the filter too.
    EXPECT_FALSE (recordingSynthOf (*early).params.filterOn);
    EXPECT_EQ (recordingSynthOf (*early).params.voiceMode, 1);
    EXPECT_EQ (recordingSynthOf (*early).params.vibratoMode, 3);
    EXPECT_TRUE (recordingSynthOf (*early).params.ampDecayHold);
    EXPECT_FLOAT_EQ (recordingSynthOf (*early).params.ampRelease, nordKnobToDecayReleaseSeconds (90));

    // Installed: the rendering thread's host filter sync is the filter's only writer, so the preset's filter
    // cannot be overwritten by a sync that raced it; the caller switches the host parameter off instead.
    auto installed = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    instanceRender (*installed);
    // From here on applyStyPreset still changes voice mode, vibrato and envelope but leaves the
    // filter alone.
    installed->markInstalled();
    EXPECT_TRUE (installed->applyStyPreset (preset));
    instanceRender (*installed);
    EXPECT_TRUE (recordingSynthOf (*installed).params.filterOn);
    auto host = installed->getAtomicFilterSettings();
    // Stands in for the host parameter being switched off; only the sync that follows makes the
    // filter change.
    host.enabled = 0;
    installed->syncHostFilterSettings (host);
    instanceRender (*installed);
    EXPECT_FALSE (recordingSynthOf (*installed).params.filterOn);
    EXPECT_EQ (recordingSynthOf (*installed).params.voiceMode, 1);

    auto piano = instancePiano();
    EXPECT_FALSE (piano->applyStyPreset (preset));
}

TEST (NordLayerInstance, ASampleFilesTonePresetReachesTheLayer)
{
    // A sample file whose version-17 tone preset asks for legato, the slowest velocity setting, vibrato 4 and a
    // held envelope whose release comes from the largest of its three release bytes.
    using namespace belvarion::test::nsmp;
    Bytes sty (90, 0);
    sty[2] = 2;
    sty[3] = 3;
    sty[4] = 4;
    // The largest of the three values sits in the middle, so a reader that took just the first or
    // the last byte would not get 90.
    sty[79] = 30;
    sty[80] = 90;
    sty[81] = 10;
    NsmpBank file;
    ASSERT_TRUE (loadSample (file, currentFile ({}, mapZoneTable ({ zone (60, 0, 127, 1) }), 20, 400, "S", { { "sty ", 17, sty } }),
                             false));
    const auto values = NordStyPresetValues::fromSampleFile (file.style);
    EXPECT_TRUE (values.valid);
    EXPECT_EQ (values.voiceMode, 2);
    EXPECT_EQ (values.ampVelocity, 3);
    EXPECT_EQ (values.vibrato, 4);
    EXPECT_EQ (values.envelope[1], 90);

    InstanceSynthScope scope;
    auto params = instanceSynthParams();
    // Shared modulation and vibrato 1 are chosen to differ from what the preset brings, so the
    // checks below see a real change.
    params.sharedModulation = true;
    params.vibratoMode = 1;
    auto synth = NordLayerInstance::createSynth (nullptr, params, 48000.0, 128, {}, {});
    EXPECT_TRUE (synth->applyStyPreset (values));
    instanceRender (*synth);
    const auto& applied = recordingSynthOf (*synth).params;
    EXPECT_EQ (applied.voiceMode, 2);
    EXPECT_EQ (applied.ampVelocity, 3);
    EXPECT_EQ (applied.vibratoMode, 4);
    EXPECT_FALSE (applied.sharedModulation);   // the preset's vibrato is each voice's own
    EXPECT_FALSE (applied.modEnvVelocity);
    EXPECT_TRUE (applied.ampDecayHold);
    EXPECT_FLOAT_EQ (applied.ampRelease, nordKnobToDecayReleaseSeconds (90));

    // A rate change keeps it.
    auto clone = synth->cloneForSampleRate (96000.0, 256);
    // The clone has an engine of its own, so its recorder is read only after the clone itself has
    // rendered a block.
    instanceRender (*clone);
    EXPECT_FALSE (recordingSynthOf (*clone).params.sharedModulation);
    EXPECT_EQ (recordingSynthOf (*clone).params.vibratoMode, 4);

    // An older chunk carries no vibrato (selector 6): the layer's vibrato and its shared switch stay as they were;
    // a file without a tone preset applies nothing.
    NsmpBank older;
    // The shortened chunk still contains the byte that gave vibrato 4 above. The vibrato staying
    // at 1 therefore shows that the chunk's version decides whether the byte is used, while the
    // voice mode is still taken.
    ASSERT_TRUE (loadSample (older, currentFile ({}, mapZoneTable ({ zone (60, 0, 127, 1) }), 20, 400, "S",
                                                { { "sty ", 6, Bytes (sty.begin(), sty.begin() + 80) } }),
                             false));
    auto keeps = NordLayerInstance::createSynth (nullptr, params, 48000.0, 128, {}, {});
    EXPECT_TRUE (keeps->applyStyPreset (NordStyPresetValues::fromSampleFile (older.style)));
    instanceRender (*keeps);
    EXPECT_TRUE (recordingSynthOf (*keeps).params.sharedModulation);
    EXPECT_EQ (recordingSynthOf (*keeps).params.vibratoMode, 1);
    EXPECT_EQ (recordingSynthOf (*keeps).params.voiceMode, 2);
    // A default style yields values that are not valid, and the false result tells the caller that
    // nothing was applied.
    EXPECT_FALSE (keeps->applyStyPreset (NordStyPresetValues::fromSampleFile (NsmpStyPreset())));
}

TEST (NordLayerInstance, RenderDeltasPedalsAndPeers)
{
    auto piano = instancePiano();
    piano->noteOn (60, 0.9f, -1);
    std::vector<float> l (128, 0.0f), r (128, 0.0f);

    for (int i = 0; i < 8; ++i)
        piano->renderAdd (l.data(), r.data(), 128);

    // Neither a call for zero frames nor one without buffers may disturb the remembered delta.
    const auto deltaL = piano->getLastDeltaLeft();
    piano->renderAdd (l.data(), r.data(), 0);
    piano->renderAdd (nullptr, nullptr, 128);
    EXPECT_EQ (piano->getLastDeltaLeft(), deltaL);

    // With one buffer passed for both sides, the left and right deltas come out equal.
    piano->renderAdd (l.data(), l.data(), 128);
    EXPECT_EQ (piano->getLastDeltaRight(), piano->getLastDeltaLeft());
    EXPECT_NE (piano->getLastDeltaLeft(), 0.0f);

    piano->setSustain (true);
    EXPECT_EQ (piano->getPianoEngine().getPedalState(), 4);
    // 9 is beyond the fully pressed state 4 that setSustain gives, and the engine still reports 4.
    piano->setPedalState (9);
    EXPECT_EQ (piano->getPianoEngine().getPedalState(), 4);
    piano->setSoftPedal (true);
    EXPECT_TRUE (piano->getPianoEngine().isSoftPedalDown());
    piano->allSoundOff();
    EXPECT_EQ (piano->getLastDeltaLeft(), 0.0f);
    EXPECT_EQ (piano->getActiveVoices(), 0);

    InstanceSynthScope scope;
    auto synth = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    synth->setSostenuto (true);
    synth->setSoftPedal (true);
    // The recorder knows the pedal only as up or down, so the intermediate state 3 arrives as
    // down.
    synth->setPedalState (3);
    EXPECT_TRUE (recordingSynthOf (*synth).sustain);
    // 0 is the bottom of the 14-bit wheel range, whose centre is 8192, and maps to a full downward
    // bend of -1.
    synth->pitchWheel (0);
    EXPECT_FLOAT_EQ (recordingSynthOf (*synth).bend, -1.0f);

    // Peers are kept by kind, up to three, never itself.
    auto synth2 = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    // The list deliberately mixes both kinds, the layer itself, a null and a repeated entry. For
    // synth the two entries of synth2 remain, which gives 2; for the piano nothing remains but
    // itself, which gives 0.
    NordLayerInstance* all[] = { piano.get(), synth.get(), synth2.get(), nullptr, synth2.get() };
    synth->setVoicePoolPeers (all, 5);
    EXPECT_EQ (recordingSynthOf (*synth).peers, 2);
    piano->setVoicePoolPeers (all, 5);
    EXPECT_EQ (piano->getPianoEngine().getPeerCount(), 0);
    synth->setVoicePoolPeers (nullptr, 0);
    EXPECT_EQ (recordingSynthOf (*synth).peers, 0);
}

TEST (NordLayerInstance, PooledPianoLayersShareOneBudget)
{
    std::vector<std::unique_ptr<NordLayerInstance>> layers;

    for (int i = 0; i < 3; ++i)
        layers.push_back (instancePiano());

    NordLayerInstance* pool[] = { layers[0].get(), layers[1].get(), layers[2].get() };
    std::vector<float> l (128), r (128);

    for (int block = 0; block < 60; ++block)
    {
        // Peers are linked before any note starts, so each note-on can already take the other
        // layers' voices into account.
        for (auto& layer : layers)
            layer->setVoicePoolPeers (pool, 3);

        // Keys stay between 30 and 99 and differ between layers: block 0 plays 30, 47 and 64,
        // block 1 plays 33, 50 and 67. No key is ever released, so demand keeps growing to 180
        // note-ons.
        for (int j = 0; j < 3; ++j)
            layers[(size_t) j]->noteOn (30 + (block * 3 + j * 17) % 70, 0.8f, -1);

        int total = 0;

        for (auto& layer : layers)
        {
            layer->renderAdd (l.data(), r.data(), 128);
            total += layer->getPianoEngine().getDspVoicesInUse();
        }

        // The limit is the budget of a single engine, compared with the sum over all three layers.
        ASSERT_LE (total, NordPianoEngine::kDspBudget) << block;

        // Peers are passed as raw pointers. Unlinking them after each block means no layer still
        // refers to another when the vector destroys them one by one.
        for (auto& layer : layers)
            layer->setVoicePoolPeers (nullptr, 0);
    }
}

TEST (NordLayerInstance, CloneCarriesOverridesSplitAndMorphs)
{
    auto piano = instancePiano();
    NordLayerInstance::PianoOverrides o;
    o.voicing = 2;
    o.touch = 2;
    o.unison = 1;
    // The clone reports this as 1.5, and the octave shift of 7 below as 4, so it carries the
    // adjusted values rather than the numbers passed in.
    o.stringResLevel = 3.0f;
    piano->setPianoOverrides (o);
    piano->setOctaveShift (7);
    NordSplitConfig split;
    split.on = true;
    split.lowOn = true;
    piano->configureSplitRouting (split, 2);
    piano->configureMorphs ({ 10, 20, 30 }, {}, {}, {});
    piano->setLevelViaEffects (true);

    auto clone = piano->cloneForSampleRate (96000.0, 64);
    ASSERT_NE (clone, nullptr);
    EXPECT_EQ (clone->getSampleRate(), 96000.0);
    EXPECT_EQ (clone->getPianoBase().voicing, 2);
    EXPECT_EQ (clone->getPianoBase().kbTouch, 2);
    EXPECT_EQ (clone->getPianoBase().octaveShift, 4);
    EXPECT_EQ (clone->getPianoBase().stringResonanceAmount, 1.5f);
    EXPECT_EQ (clone->getActiveSplit().kbZone, 2);
    EXPECT_TRUE (clone->hasAnyMorph());
    EXPECT_TRUE (clone->isLevelViaEffects());
    // The level is routed through the effects, so the clone's engine has to play at unity as the
    // original's does.
    EXPECT_EQ (clone->getPianoEngine().getParams().gain, 1.0f);
    EXPECT_EQ (clone->getSourcePath(), piano->getSourcePath());
}

//==============================================================================
namespace
{
    // Plays one fixed script on a new piano and synth and returns the interleaved sum of both.
    // When trap is true, both pointers must be given, because the counts are written through them
    // unconditionally.
    std::vector<float> instancePerformance (bool trap, int* heap = nullptr, int* locks = nullptr)
    {
        InstanceSynthScope scope;
        auto piano = instancePiano();
        auto synth = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
        piano->configureMorphs ({ 30, 0, 0 }, {}, {}, {});
        NordSynthLayerState layer;
        layer.filterResonanceMorph = { 50, 0, 0 };
        layer.lfoRateMorph = { 20, 0, 0 };
        layer.arpRateMorph = { 0, 0, 40 };
        synth->configureMorphs ({}, { 30, 0, 0 }, { 10, 0, 0 }, { 20, 0, 0 });
        synth->configureSynthExtraMorphs (layer, 100);
        // Rendering once here brings the initial configuration into both engines before any
        // counting starts.
        instanceRender (*piano);
        instanceRender (*synth);

        std::vector<float> out;
        // 200 blocks of 128 stereo frames make 51200 floats, reserved up front so that collecting
        // the output does not allocate inside the loop.
        out.reserve (200 * 128 * 2);
        std::vector<float> l (128), r (128);
        auto f = synth->getAtomicFilterSettings();
        std::unique_ptr<test::AllocationTrap> guard;

        // Created after the layers, buffers and filter settings, so their allocations are not
        // counted against rendering.
        if (trap)
            guard = std::make_unique<test::AllocationTrap>();

        for (int block = 0; block < 200; ++block)
        {
            if (block % 4 == 0) { piano->noteOn (40 + block % 40, 0.6f, -1); synth->noteOn (60, 0.5f, -1); }
            // Releases the key pressed two blocks earlier: block 4 presses 44, and block 6
            // computes 40 + (6 - 2) % 40 = 44 again.
            if (block % 4 == 2) { piano->noteOff (40 + (block - 2) % 40); synth->noteOff (60); }
            // Moves the morph sources while the trap is active, so recalculating morphed
            // parameters has to do without heap and locks as well. At block 9 the piano wheel is
            // 9, the synth wheel 27 and the pedal 9.
            if (block % 9 == 0) { piano->setModWheel (block % 128); synth->setModWheel ((block * 3) % 128); synth->setControlPedal (block % 100); }
            if (block == 50) { piano->setSustain (true); piano->pitchWheel (12000); synth->pitchWheel (3000); }
            // The new cutoff is a real filter change, so it forces a synth reconcile inside the
            // counted part.
            if (block == 100) { piano->setSostenuto (true); piano->setPedalState (2); f.cutoffHz = 900.0f; synth->syncHostFilterSettings (f); }
            if (block == 150) { piano->allNotesOff(); synth->allNotesOff(); piano->setSoftPedal (true); }
            if (block == 180) { piano->allSoundOff(); synth->allSoundOff(); }

            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            // Both layers add into the same pair of buffers, so the order of these calls and the
            // clearing above are part of the result being compared.
            piano->renderAdd (l.data(), r.data(), 128);
            synth->renderAdd (l.data(), r.data(), 128);

            for (int i = 0; i < 128; ++i)
            {
                out.push_back (l[(size_t) i]);
                out.push_back (r[(size_t) i]);
            }
        }

        if (guard != nullptr)
        {
            *heap = guard->count();
            *locks = guard->locks();
        }

        return out;
    }
}

TEST (NordLayerInstance, IdenticalInputGivesIdenticalFiniteOutputWithoutHeapOrLocks)
{
    const auto first = instancePerformance (false);
    const auto second = instancePerformance (false);
    // Each run builds its own layers, so equal output means the result depends on the script alone
    // and not on anything left by the earlier run.
    EXPECT_EQ (first, second);

    for (auto x : first)
        ASSERT_TRUE (std::isfinite (x));

    // -1 is not a possible count, so the checks for 0 also prove that the counts were written.
    int heap = -1, locks = -1;
    instancePerformance (true, &heap, &locks);
    EXPECT_EQ (heap, 0);
    EXPECT_EQ (locks, 0);
}

TEST (NordLayerInstance, MessageThreadEditsMeetRenderingWithoutRaces)
{
    // Under the thread sanitizer this shows any field the two threads share without an atomic.
    InstanceSynthScope scope;
    auto piano = instancePiano();
    auto synth = NordLayerInstance::createSynth (nullptr, instanceSynthParams(), 48000.0, 128, {}, {});
    // Both layers are marked installed before the renderer starts, so every preset applied below
    // takes the path that leaves the filter to the rendering thread.
    synth->markInstalled();
    piano->markInstalled();
    std::atomic<bool> stop { false };

    std::thread renderer ([&]
    {
        std::vector<float> l (128), r (128);
        auto f = synth->getAtomicFilterSettings();

        for (int block = 0; ! stop.load(); ++block)
        {
            piano->noteOn (40 + block % 50, 0.7f, -1);
            piano->setModWheel (block % 128);
            // The cutoff steps from 500 to 5400 Hz in 100 Hz steps, far beyond the tolerance, so
            // each block brings a new filter change to reconcile while the other thread edits.
            f.cutoffHz = 500.0f + (float) (block % 50) * 100.0f;
            synth->syncHostFilterSettings (f);
            synth->noteOn (60, 0.5f, -1);
            piano->renderAdd (l.data(), r.data(), 128);
            synth->renderAdd (l.data(), r.data(), 128);
            piano->noteOff (40 + block % 50);
            synth->noteOff (60);
        }
    });

    NordStyPresetValues preset;
    preset.valid = true;

    // Each round touches overrides, level, morphs, split, envelope, vibrato and preset, so the
    // renderer can meet any of these edits between or during its blocks.
    for (int i = 0; i < 300; ++i)
    {
        NordLayerInstance::PianoOverrides o;
        o.voicing = i % 6;
        o.touch = i % 3;
        piano->setPianoOverrides (o);
        piano->setLevel ((float) (i % 10) / 10.0f);
        piano->configureMorphs ({ i % 40, 0, 0 }, {}, {}, {});
        piano->raiseDirty();
        NordSplitConfig split;
        split.on = (i % 2) == 0;
        // Zones run from 0 to 10, the full range the layer keeps without clamping.
        piano->configureSplitRouting (split, i % 11);
        synth->setSynthAmpEnvelope (0.01f, 1.0f, 0.5f, 0.2f, false);
        synth->setSynthVibrato (i % 6, 5.0f, 20.0f, 10);
        synth->applyStyPreset (preset);
        std::this_thread::yield();
    }

    stop = true;
    renderer.join();
    // Edits reach the engine only when a block is rendered, and the renderer may have stopped
    // before the last ones. This render, made after the join, picks them up.
    instanceRender (*piano);
    // The last round has i = 299, which leaves voicing 5 and level 0.9. Any other value would mean
    // that a late edit was lost.
    EXPECT_EQ (piano->getPianoEngine().getParams().voicing, 299 % 6);
    EXPECT_FLOAT_EQ (piano->getLevel(), 0.9f);
}

} // namespace belvarion::nord
