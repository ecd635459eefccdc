/*
 * Builds and runs one sounding layer, either a piano engine or a synth engine behind
 * NordInstanceSynth, fixed by its kind at creation. Setters put values into atomics and raise a
 * dirty flag; renderAdd takes the flag at the start of a block and reconcileAtomicParams folds
 * base parameters, overrides and morphs into one set for the engine. Notes, pedals and pitch bend
 * go straight to the engine. Cloning folds the current overrides into a new base, runs the same
 * create functions, and copies the routing, morphs and controllers afterwards.
 */
#include "nord/engines/NordLayerInstance.h"

#include "nord/engines/NordPianoTables.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    // Parameter values need no order among themselves. A release store on the dirty flag, met by
    // the acquiring exchange in renderAdd, is what makes the values written before it visible to
    // the renderer.
    constexpr auto instanceRelaxed = std::memory_order_relaxed;

    // Null until a factory is installed; createSynth answers null during that time.
    std::atomic<NordInstanceSynthFactory> instanceSynthFactory { nullptr };

    // Replaces NaN and infinity before a clamp. std::clamp would pass NaN through, because both of
    // its comparisons are false; an infinity takes the fallback here, not the end of the range.
    float instanceFinite (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    /** The split routing in one word: switches, positions 0..10, widths 0..3 and the zone 0..10. */
    uint32_t packInstanceSplit (const NordSplitConfig& c, int kbZone) noexcept
    {
        // The clamp keeps a field from spilling into its neighbours. Bits 0..3 hold the switches,
        // 4..15 the positions, 16..21 the widths and 22..25 the zone. With on and lowOn set, the
        // other switches clear, low position 4, zone 5 and the rest 0, the word is 1 + 2 + 64 +
        // 20971520 = 20971587.
        auto field = [] (int value, int high) { return (uint32_t) std::clamp (value, 0, high); };
        return (c.on ? 1u : 0u) | (c.lowOn ? 2u : 0u) | (c.midOn ? 4u : 0u) | (c.highOn ? 8u : 0u)
             | field (c.lowPosition, 10) << 4 | field (c.midPosition, 10) << 8 | field (c.highPosition, 10) << 12
             | field (c.lowWidth, 3) << 16 | field (c.midWidth, 3) << 18 | field (c.highWidth, 3) << 20
             | field (kbZone, 10) << 22;
    }

    NordLayerInstance::SplitSlot unpackInstanceSplit (uint32_t w) noexcept
    {
        // Undoes packInstanceSplit, so shifts and masks must change together with it: 15 for the
        // four-bit positions and zone, 3 for the two-bit widths. enabled repeats the on switch for
        // noteOn to test.
        NordLayerInstance::SplitSlot s;
        s.config.on = (w & 1u) != 0;
        s.config.lowOn = (w & 2u) != 0;
        s.config.midOn = (w & 4u) != 0;
        s.config.highOn = (w & 8u) != 0;
        s.config.lowPosition = (int32_t) ((w >> 4) & 15u);
        s.config.midPosition = (int32_t) ((w >> 8) & 15u);
        s.config.highPosition = (int32_t) ((w >> 12) & 15u);
        s.config.lowWidth = (int32_t) ((w >> 16) & 3u);
        s.config.midWidth = (int32_t) ((w >> 18) & 3u);
        s.config.highWidth = (int32_t) ((w >> 20) & 3u);
        s.kbZone = (int32_t) ((w >> 22) & 15u);
        s.enabled = s.config.on;
        return s;
    }
}

void setNordInstanceSynthFactory (NordInstanceSynthFactory factory)
{
    instanceSynthFactory.store (factory);
}

NordInstanceSynthFactory getNordInstanceSynthFactory()
{
    return instanceSynthFactory.load();
}

const std::array<uint8_t, 128>& nordSynthKeyVelocityTable()
{
    // A function-local static is built once, on the first call, even if threads arrive together;
    // later calls return the finished table.
    static const auto table = []
    {
        // A slow start, through the instrument's points.
        const double xs[] = { 0.0, 1.0, 2.0, 32.0, 64.0, 96.0, 110.0, 120.0, 127.0 };
        // Input 64 maps to 32 and input 96 to 89. Inputs 0 and 1 both map to 0, which is why
        // nordSynthMappedVelocity needs a floor.
        const double ys[] = { 0.0, 0.0, 1.0, 8.0, 32.0, 89.0, 117.0, 127.0, 127.0 };
        std::array<uint8_t, 128> t {};

        // The clamp comes before the narrowing cast, where a value outside 0..255 would wrap.
        for (int i = 0; i < 128; ++i)
            t[(size_t) i] = (uint8_t) std::clamp (std::lround (nordMonotoneCurve (xs, ys, 9, i)), 0L, 127L);

        return t;
    }();

    return table;
}

// Bends a 0..1 velocity through the key table. 0.5 becomes 63.5, rounds to index 64, reads 32 and
// returns 32 / 127, about 0.252.
float nordSynthMappedVelocity (float velocity01) noexcept
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (! (velocity01 > 0.0f))
        return 0.0f;

    // A positive velocity uses at least index 1, so a very soft note is not looked up as 0.
    const auto index = (int) std::clamp (std::nearbyint (velocity01 * 127.0f), 1.0f, 127.0f);
    // The table holds 0 at index 1. The floor keeps such a note's velocity above zero, distinct
    // from no velocity at all.
    return std::max (0.000001f, nordSynthKeyVelocityTable()[(size_t) index] / 127.0f);
}

//==============================================================================
void NordLayerInstance::AtomicTriple::store (const NordMorphTriple& t)
{
    wheel.store (t.wheel, instanceRelaxed);
    aftertouch.store (t.aftertouch, instanceRelaxed);
    pedal.store (t.pedal, instanceRelaxed);
}

NordMorphTriple NordLayerInstance::AtomicTriple::load() const
{
    return { wheel.load (instanceRelaxed), aftertouch.load (instanceRelaxed), pedal.load (instanceRelaxed) };
}

bool NordLayerInstance::AtomicTriple::any() const
{
    // Tells whether a morph has an amount assigned, not whether a controller is moved: true with
    // the wheel at rest if its amount is not 0.
    const auto t = load();
    return t.wheel != 0 || t.aftertouch != 0 || t.pedal != 0;
}

NordLayerInstance::~NordLayerInstance() = default;

//==============================================================================
std::unique_ptr<NordLayerInstance> NordLayerInstance::createPiano (std::shared_ptr<const NpnoBank> bank,
                                                                   const NordPianoParams& params, double rate, int block,
                                                                   const juce::String& path, const juce::String& name)
{
    // A piano needs a loaded bank with both zones and strokes; otherwise the caller gets null and
    // no layer.
    if (bank == nullptr || ! bank->loaded || bank->zones.empty() || bank->strokes.empty())
        return nullptr;

    std::unique_ptr<NordLayerInstance> instance (new NordLayerInstance());
    auto& x = *instance;
    x.kind = piano;
    x.sourcePath = path;
    x.displayName = name.isNotEmpty() ? name : bank->name;
    // Rates up to 8000 are raised to 8000. NaN fails the comparison and ends there too.
    x.sampleRate = rate > 8000.0 ? rate : 8000.0;
    x.blockSize = block;
    x.pianoBase = params;
    // The instance keeps its own reference, which cloneForSampleRate later hands to the new layer.
    x.pianoBank = bank;
    // A default routing with zone 5 stands until configureSplitRouting replaces it.
    x.splitWord.store (packInstanceSplit ({}, 5));

    x.voicing.store (params.voicing);
    x.touch.store (params.kbTouch);
    x.dynComp.store (params.dynComp);
    x.unison.store (params.unison);
    x.stringRes.store (params.stringResonance);
    // An amount is kept if resonance is on or the amount is above 0.001; otherwise 0.45 is stored,
    // so switching resonance on later has a level to work with. Off with 0 gives 0.45, off with
    // 0.3 keeps 0.3, on with 0 keeps 0.
    x.stringResLevel.store ((params.stringResonanceAmount > 0.001f || params.stringResonance)
                                ? std::clamp (instanceFinite (params.stringResonanceAmount, 0.45f), 0.0f, 1.5f)
                                : 0.45f);
    x.softRelease.store (params.softRelease);
    x.pedalNoise.store (params.pedalNoise);
    x.octaveShift.store (params.octaveShift);
    x.level.store (std::clamp (instanceFinite (params.gain, 1.0f), 0.0f, 1.5f));

    // The engine is prepared, given its bank and then its parameters. The local bank pointer is
    // moved from here, so the display name and pianoBank have to be taken before this point.
    x.pianoEngine.prepare (x.sampleRate, block);
    x.pianoEngine.setBank (std::move (bank));
    x.pianoEngine.setParams (params);
    return instance;
}

std::unique_ptr<NordLayerInstance> NordLayerInstance::createSynth (std::shared_ptr<const NsmpBank> bank,
                                                                   const NordSynthParams& params, double rate, int block,
                                                                   const juce::String& path, const juce::String& name)
{
    // Read once, so the pointer tested here is the one called below, even if the factory is
    // replaced in between.
    const auto factory = getNordInstanceSynthFactory();

    if (factory == nullptr)
        return nullptr;

    // Just the sample oscillator needs a playable bank; with another oscillator bank a null or
    // empty one is accepted.
    if (params.oscBank == NordSynthOscBank::sampleBank && (bank == nullptr || ! bank->loaded || bank->zones.empty()))
        return nullptr;

    // The velocity table is built on first use: build it here, never at the first note on the audio thread.
    nordSynthKeyVelocityTable();

    std::unique_ptr<NordLayerInstance> instance (new NordLayerInstance());
    auto& x = *instance;
    x.synthEngine = factory();

    // The factory itself may answer null; the half-built instance is then destroyed with its
    // unique_ptr.
    if (x.synthEngine == nullptr)
        return nullptr;

    x.kind = synth;
    x.sourcePath = path;
    // The given name wins, then the bank's own name, then the fixed text.
    x.displayName = name.isNotEmpty() ? name : (bank != nullptr && bank->name.isNotEmpty() ? bank->name : juce::String ("Nord Synth"));
    x.sampleRate = rate > 8000.0 ? rate : 8000.0;
    x.blockSize = block;
    x.synthBase = params;
    x.synthSampleBank = bank;
    x.splitWord.store (packInstanceSplit ({}, 5));
    // Seeds the overrides from the given parameters. Without this the first reconcile would
    // replace them with the overrides' initial values.
    x.storeSynthOverridesFrom (params);
    // Octave, unison and level live in the instance's own words, shared with the piano kind, and
    // are stored apart from the synth overrides.
    x.octaveShift.store (std::clamp (params.octaveShift, -6, 6));
    x.unison.store (params.unison);
    x.level.store (std::clamp (instanceFinite (params.level, 1.0f), 0.0f, 1.5f));

    // The order matters: prepare, then the bank if there is one, then the parameters, all on the
    // creating thread.
    x.synthEngine->prepare (x.sampleRate, block);

    if (bank != nullptr)
        x.synthEngine->setSampleBank (bank);

    x.synthEngine->setParams (params);
    x.lastSynthParams = params;
    // Raised last, because storeSynthOverridesFrom clears the flag. The first rendered block then
    // sends the engine the reconciled set in place of the raw parameters given above.
    x.dirty.store (true, std::memory_order_release);
    return instance;
}

// Splits one parameter set into the atomics that foldSynthOverrides later gathers again.
// ampVelocity is not stored here, so the base value stays in force until a preset sets an
// override.
void NordLayerInstance::storeSynthOverridesFrom (const NordSynthParams& p)
{
    auto& o = synthOverrides;
    o.ampAttack.store (p.ampAttack);
    o.ampDecay.store (p.ampDecay);
    o.ampSustain.store (p.ampSustain);
    o.ampRelease.store (p.ampRelease);
    o.ampDecayHold.store (p.ampDecayHold);
    o.modEnvVelocity.store (p.modEnvVelocity);
    o.oscControl.store (p.oscControl);
    o.oscBank.store (p.oscBank);
    o.oscCategory.store (p.oscCategory);
    o.oscWave.store (p.oscWave);
    o.unison.store (p.unison);
    o.voiceMode.store (p.voiceMode);
    o.glide.store (p.glide);
    o.vibratoMode.store (p.vibratoMode);
    o.vibratoRateHz.store (p.vibratoRateHz);
    o.vibratoAmount.store (p.vibratoAmount);
    o.vibratoDelay.store (p.vibratoDelay);
    o.sharedVibrato.store (p.sharedModulation);
    setSynthArpLfo (p);
    // Must come after setSynthArpLfo, which raises the flag. Seeding alone requests no reconcile;
    // createSynth raises the flag itself when it is done.
    dirty.store (false);

    BelvarionNordSample::FilterSettings f;
    f.enabled = p.filterOn ? 1 : 0;
    f.type = p.filterType;
    f.cutoffHz = p.filterCutoffHz;
    f.resonance = p.filterResonance;
    f.keyTrack = p.filterKeyTrack;
    f.drive = p.filterDrive;
    f.envAmount = p.filterEnvAmount;
    f.envAttack = p.filterEnvAttack;
    f.envDecay = p.filterEnvDecay;
    f.envRelease = p.filterEnvRelease;
    f.velocity = p.filterEnvVelocity;
    f.bright = p.filterBright;
    // The sanitiser runs before storing, so the filter atomics start inside their ranges.
    storeFilter (sanitiseFilter (f));
}

// Overwrites the fields that have an override and leaves the rest of p as the caller filled it, so
// p must hold the base parameters on entry.
void NordLayerInstance::foldSynthOverrides (NordSynthParams& p) const
{
    const auto& o = synthOverrides;
    p.ampAttack = o.ampAttack.load (instanceRelaxed);
    p.ampDecay = o.ampDecay.load (instanceRelaxed);
    p.ampSustain = o.ampSustain.load (instanceRelaxed);
    p.ampRelease = o.ampRelease.load (instanceRelaxed);
    p.ampDecayHold = o.ampDecayHold.load (instanceRelaxed);
    p.modEnvVelocity = o.modEnvVelocity.load (instanceRelaxed);

    // A negative value means that no override is set, and the base's velocity setting stays.
    if (const auto v = o.ampVelocity.load (instanceRelaxed); v >= 0)
        p.ampVelocity = v;

    p.oscControl = o.oscControl.load (instanceRelaxed);
    // Limits the stored number to the five bank values 0..4.
    p.oscBank = std::clamp (o.oscBank.load (instanceRelaxed), 0, 4);
    p.oscCategory = o.oscCategory.load (instanceRelaxed);
    p.oscWave = o.oscWave.load (instanceRelaxed);
    p.unison = std::clamp (unison.load (instanceRelaxed), 0, 3);
    p.voiceMode = o.voiceMode.load (instanceRelaxed);
    p.glide = o.glide.load (instanceRelaxed);
    p.vibratoMode = o.vibratoMode.load (instanceRelaxed);
    p.vibratoRateHz = o.vibratoRateHz.load (instanceRelaxed);
    p.vibratoAmount = o.vibratoAmount.load (instanceRelaxed);
    p.vibratoDelay = o.vibratoDelay.load (instanceRelaxed);
    p.sharedModulation = o.sharedVibrato.load (instanceRelaxed);
    p.arpOn = o.arpOn.load (instanceRelaxed);
    p.arpVoiceMode = o.arpVoiceMode.load (instanceRelaxed);
    p.arpPatternOn = o.arpPatternOn.load (instanceRelaxed);
    p.arpKbSync = o.arpKbSync.load (instanceRelaxed);
    p.arpAlternate = o.arpAlternate.load (instanceRelaxed);
    p.arpDirection = o.arpDirection.load (instanceRelaxed);
    p.arpRangeSemitones = o.arpRangeSemitones.load (instanceRelaxed);
    p.arpPatternSteps = o.arpPatternSteps.load (instanceRelaxed);
    p.arpRateHz = o.arpRateHz.load (instanceRelaxed);
    p.arpClockSync = o.arpClockSync.load (instanceRelaxed);
    p.arpAccentBits = o.arpAccentBits.load (instanceRelaxed);
    p.arpStepTypeBits = o.arpStepTypeBits.load (instanceRelaxed);
    p.arpStepPanBits = o.arpStepPanBits.load (instanceRelaxed);
    p.arpRangeAmount = o.arpRangeAmount.load (instanceRelaxed);
    p.lfoWave = o.lfoWave.load (instanceRelaxed);
    p.lfoDestination = o.lfoDestination.load (instanceRelaxed);
    p.lfoRateHz = o.lfoRateHz.load (instanceRelaxed);
    p.lfoAmount = o.lfoAmount.load (instanceRelaxed);
    p.lfoClockSync = o.lfoClockSync.load (instanceRelaxed);

    // Read through the sanitising getter, so the engine gets filter values in range whichever path
    // stored them.
    const auto f = getAtomicFilterSettings();
    p.filterOn = f.enabled != 0;
    p.filterType = f.type;
    p.filterCutoffHz = f.cutoffHz;
    p.filterResonance = f.resonance;
    p.filterKeyTrack = f.keyTrack;
    p.filterDrive = f.drive;
    p.filterEnvAmount = f.envAmount;
    p.filterEnvAttack = f.envAttack;
    p.filterEnvDecay = f.envDecay;
    p.filterEnvRelease = f.envRelease;
    p.filterEnvVelocity = f.velocity;
    p.filterBright = f.bright;
    // The synth allows six octaves either way, where the piano allows four.
    p.octaveShift = std::clamp (octaveShift.load (instanceRelaxed), -6, 6);
}

//==============================================================================
BelvarionNordSample::FilterSettings NordLayerInstance::sanitiseFilter (const BelvarionNordSample::FilterSettings& s)
{
    // Brings each numeric setting into its range. Running it on its own result changes nothing,
    // which lets syncHostFilterSettings compare sanitised values with stored ones.
    BelvarionNordSample::FilterSettings f;
    f.enabled = s.enabled != 0 ? 1 : 0;
    f.type = std::clamp (s.type, 0, 5);
    // NaN becomes 18000 Hz, while a finite 5 Hz is raised to 13.97 and 40000 is lowered to 32000.
    f.cutoffHz = std::clamp (instanceFinite (s.cutoffHz, 18000.0f), 13.97f, 32000.0f);
    f.resonance = std::clamp (instanceFinite (s.resonance, 0.0f), 0.0f, 1.0f);
    f.keyTrack = std::clamp (s.keyTrack, 0, 3);
    f.drive = std::clamp (s.drive, 0, 3);
    // The envelope amount is signed, unlike resonance; a negative one must survive the clamp.
    f.envAmount = std::clamp (instanceFinite (s.envAmount, 0.0f), -1.0f, 1.0f);
    f.envAttack = std::clamp (instanceFinite (s.envAttack, 0.001f), 0.0005f, 45.0f);
    f.envDecay = std::clamp (instanceFinite (s.envDecay, 45.0f), 0.001f, 45.0f);
    f.envRelease = std::clamp (instanceFinite (s.envRelease, 0.55f), 0.003f, 45.0f);
    f.velocity = s.velocity;
    f.bright = s.bright;
    // Set to false whatever the caller passed in, so nordMode does not travel through this path.
    f.nordMode = false;
    return f;
}

void NordLayerInstance::storeFilter (const BelvarionNordSample::FilterSettings& f)
{
    // Expects sanitised settings and does not raise the dirty flag; that is left to the caller.
    auto& o = synthOverrides;
    o.filterOn.store (f.enabled != 0, instanceRelaxed);
    o.filterType.store (f.type, instanceRelaxed);
    o.cutoffHz.store (f.cutoffHz, instanceRelaxed);
    o.resonance.store (f.resonance, instanceRelaxed);
    // filterModeA carries keyTrack and filterModeB carries drive, and further down filterFlagA
    // carries velocity and filterFlagB bright. getAtomicFilterSettings has to use the same pairs.
    o.filterModeA.store (f.keyTrack, instanceRelaxed);
    o.filterModeB.store (f.drive, instanceRelaxed);
    o.filterEnvAmount.store (f.envAmount, instanceRelaxed);
    o.filterAttack.store (f.envAttack, instanceRelaxed);
    o.filterDecay.store (f.envDecay, instanceRelaxed);
    o.filterRelease.store (f.envRelease, instanceRelaxed);
    o.filterFlagA.store (f.velocity, instanceRelaxed);
    o.filterFlagB.store (f.bright, instanceRelaxed);
}

BelvarionNordSample::FilterSettings NordLayerInstance::getAtomicFilterSettings() const
{
    const auto& o = synthOverrides;
    BelvarionNordSample::FilterSettings f;
    f.enabled = o.filterOn.load (instanceRelaxed) ? 1 : 0;
    f.type = o.filterType.load (instanceRelaxed);
    f.cutoffHz = o.cutoffHz.load (instanceRelaxed);
    f.resonance = o.resonance.load (instanceRelaxed);
    f.keyTrack = o.filterModeA.load (instanceRelaxed);
    f.drive = o.filterModeB.load (instanceRelaxed);
    f.envAmount = o.filterEnvAmount.load (instanceRelaxed);
    f.envAttack = o.filterAttack.load (instanceRelaxed);
    f.envDecay = o.filterDecay.load (instanceRelaxed);
    f.envRelease = o.filterRelease.load (instanceRelaxed);
    f.velocity = o.filterFlagA.load (instanceRelaxed);
    f.bright = o.filterFlagB.load (instanceRelaxed);
    // Sanitised again on reading, because some members, such as applyStyPreset, write a filter
    // atomic directly.
    return sanitiseFilter (f);
}

void NordLayerInstance::syncHostFilterSettings (const BelvarionNordSample::FilterSettings& settings)
{
    // A piano layer has no filter here, so the host's settings are ignored.
    if (kind != synth)
        return;

    // The incoming values are limited before the comparison. A host value of 40000 Hz becomes
    // 32000 and equals a stored 32000, so repeating it does not count as a change.
    const auto incoming = sanitiseFilter (settings);
    const auto stored = getAtomicFilterSettings();
    // Floats are compared with a tolerance, 0.001 Hz for the cutoff and 0.0001 for the others, so
    // rounding noise does not cause a reconcile.
    const auto near = [] (float a, float b, float tolerance) { return std::abs (a - b) <= tolerance; };
    const auto same = incoming.enabled == stored.enabled && incoming.type == stored.type
                   && incoming.keyTrack == stored.keyTrack && incoming.drive == stored.drive
                   && incoming.velocity == stored.velocity && incoming.bright == stored.bright
                   && near (incoming.cutoffHz, stored.cutoffHz, 0.001f) && near (incoming.resonance, stored.resonance, 0.0001f)
                   && near (incoming.envAmount, stored.envAmount, 0.0001f) && near (incoming.envAttack, stored.envAttack, 0.0001f)
                   && near (incoming.envDecay, stored.envDecay, 0.0001f) && near (incoming.envRelease, stored.envRelease, 0.0001f);

    if (same)
        return;

    storeFilter (incoming);
    // The values are stored first and the flag released after them, so the renderer that takes the
    // flag sees the new filter.
    dirty.store (true, std::memory_order_release);
}

//==============================================================================
void NordLayerInstance::configureSplitRouting (const NordSplitConfig& config, int kbZone)
{
    // One store publishes the whole routing, so a reader cannot see the new positions with the old
    // widths. No dirty flag is needed, because noteOn reads the word for each note.
    splitWord.store (packInstanceSplit (config, kbZone), std::memory_order_release);
}

NordLayerInstance::SplitSlot NordLayerInstance::getActiveSplit() const
{
    return unpackInstanceSplit (splitWord.load (std::memory_order_acquire));
}

void NordLayerInstance::configureMorphs (const NordMorphTriple& lvl, const NordMorphTriple& cutoff,
                                         const NordMorphTriple& osc, const NordMorphTriple& pan)
{
    // Nothing here raises the dirty flag; the triples are used at the next reconcile, which a
    // setter or a controller move requests.
    levelMorph.store (lvl);
    cutoffMorph.store (cutoff);
    oscControlMorph.store (osc);
    panMorph.store (pan);
    // New morphs end a suspension that was set for the previous ones.
    levelMorphSuspended.store (false, instanceRelaxed);
}

void NordLayerInstance::configureSynthExtraMorphs (const NordSynthLayerState& layer, int tempo)
{
    resonanceMorph.store (layer.filterResonanceMorph);
    filterEnvMorph.store (layer.filterEnvAmountMorph);
    modEnvMorph.store (layer.oscEnvAmountMorph);
    lfoRateMorph.store (layer.lfoRateMorph);
    lfoAmountMorph.store (layer.lfoAmountMorph);
    arpRangeMorph.store (layer.arpRangeMorph);
    arpRateMorph.store (layer.arpRateMorph);
    // The rate, amount and range knobs are kept next to their triples because reconcile adds the
    // morph to the knob position and converts the sum, not the finished Hz or semitone value.
    lfoRateKnob.store (std::clamp (layer.lfoRate, 0, 127), instanceRelaxed);
    lfoAmountKnob.store (std::clamp (layer.lfoAmount, 0, 127), instanceRelaxed);
    arpRangeKnob.store (std::clamp (layer.arpRange, 0, 127), instanceRelaxed);
    arpRateKnob.store (std::clamp (layer.arpRate, 0, 127), instanceRelaxed);
    lfoTargetSetting.store (std::clamp (layer.lfoDestination, 0, 3), instanceRelaxed);
    lfoSync.store (layer.lfoMasterClock, instanceRelaxed);
    arpSync.store (layer.arpMasterClock, instanceRelaxed);
    // The tempo is held in 30..300 and goes into the LFO and arpeggiator rate conversions.
    tempoBpm.store (std::clamp (tempo, 30, 300), instanceRelaxed);
}

bool NordLayerInstance::hasAnyMorph() const
{
    // Lets the controller setters skip a reconcile when no morph would react to the movement.
    if (levelMorph.any() || cutoffMorph.any() || oscControlMorph.any() || panMorph.any())
        return true;

    // These triples are applied in the synth branch of reconcile, so on a piano they do not count.
    return kind == synth
        && (resonanceMorph.any() || filterEnvMorph.any() || modEnvMorph.any() || lfoRateMorph.any()
            || lfoAmountMorph.any() || arpRangeMorph.any() || arpRateMorph.any());
}

//==============================================================================
void NordLayerInstance::setSynthAmpEnvelope (float attackSec, float decaySec, float sustain, float releaseSec, bool decayInfinite)
{
    auto& o = synthOverrides;
    // Each time has its own fallback for NaN and its own lower bound above zero: an attack of 0
    // becomes 0.0005 s, and a decay of 100 becomes 45 s.
    o.ampAttack.store (std::clamp (instanceFinite (attackSec, 0.0005f), 0.0005f, 45.0f), instanceRelaxed);
    o.ampDecay.store (std::clamp (instanceFinite (decaySec, 45.0f), 0.001f, 45.0f), instanceRelaxed);
    o.ampSustain.store (std::clamp (instanceFinite (sustain, 1.0f), 0.0f, 1.0f), instanceRelaxed);
    o.ampRelease.store (std::clamp (instanceFinite (releaseSec, 0.35f), 0.002f, 45.0f), instanceRelaxed);
    // The hold flag is stored beside the decay time and does not change it, so the time is still
    // there when the hold is switched off.
    o.ampDecayHold.store (decayInfinite, instanceRelaxed);
    raiseDirty();
}

bool NordLayerInstance::synthHasPlayableSampleBank() const
{
    return synthSampleBank != nullptr && synthSampleBank->loaded && ! synthSampleBank->zones.empty();
}

void NordLayerInstance::setSynthOscMode (NordSynthOscBank bank, int type, int wave)
{
    auto b = std::clamp ((int) bank, 0, 4);

    // Without playable samples the request falls back to the analog bank; type and wave are still
    // stored as requested.
    if (b == NordSynthOscBank::sampleBank && ! synthHasPlayableSampleBank())
        b = NordSynthOscBank::analogBank;

    synthOverrides.oscBank.store (b, instanceRelaxed);
    synthOverrides.oscCategory.store (std::clamp (type, 0, 15), instanceRelaxed);
    synthOverrides.oscWave.store (std::clamp (wave, 0, 255), instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setSynthVoiceAndGlide (int voiceMode, float glide)
{
    // Voice modes run 0..2, so a mode of 5 becomes 2; a glide that is not finite becomes 0.
    synthOverrides.voiceMode.store (std::clamp (voiceMode, 0, 2), instanceRelaxed);
    synthOverrides.glide.store (std::clamp (instanceFinite (glide, 0.0f), 0.0f, 1.0f), instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setSynthOscControl (float amount01)
{
    synthOverrides.oscControl.store (std::clamp (instanceFinite (amount01, 0.0f), 0.0f, 1.0f), instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setSynthUnison (int newUnison)
{
    // The synth's fold reads the instance's own unison word, the one the piano overrides share.
    unison.store (std::clamp (newUnison, 0, 3), instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setSynthVibrato (int mode, float rateHz, float amount, int delay)
{
    // The delay knob counts tenths of a second.
    synthOverrides.vibratoMode.store (std::clamp (mode, 0, 5), instanceRelaxed);
    synthOverrides.vibratoRateHz.store (std::clamp (instanceFinite (rateHz, 5.6f), 0.5f, 14.0f), instanceRelaxed);
    // The amount is stored as a whole number 0..100, so 18.6 becomes 19.
    synthOverrides.vibratoAmount.store ((int32_t) std::lround (std::clamp (instanceFinite (amount, 18.0f), 0.0f, 100.0f)), instanceRelaxed);
    // The knob is limited to 0..50, which gives 0 to 5 seconds: 25 is stored as 2.5.
    synthOverrides.vibratoDelay.store ((float) std::clamp (delay, 0, 50) / 10.0f, instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setSynthArpLfo (const NordSynthParams& p)
{
    // Copies the values as they are, without limits, so the caller has to pass them in the units
    // and ranges the engine expects. storeSynthOverridesFrom uses the same path at creation.
    auto& o = synthOverrides;
    o.arpOn.store (p.arpOn, instanceRelaxed);
    o.arpVoiceMode.store (p.arpVoiceMode, instanceRelaxed);
    o.arpPatternOn.store (p.arpPatternOn, instanceRelaxed);
    o.arpKbSync.store (p.arpKbSync, instanceRelaxed);
    o.arpAlternate.store (p.arpAlternate, instanceRelaxed);
    o.arpDirection.store (p.arpDirection, instanceRelaxed);
    o.arpRangeSemitones.store (p.arpRangeSemitones, instanceRelaxed);
    o.arpPatternSteps.store (p.arpPatternSteps, instanceRelaxed);
    o.arpRateHz.store (p.arpRateHz, instanceRelaxed);
    o.arpClockSync.store (p.arpClockSync, instanceRelaxed);
    o.arpAccentBits.store (p.arpAccentBits, instanceRelaxed);
    o.arpStepTypeBits.store (p.arpStepTypeBits, instanceRelaxed);
    o.arpStepPanBits.store (p.arpStepPanBits, instanceRelaxed);
    o.arpRangeAmount.store (p.arpRangeAmount, instanceRelaxed);
    o.lfoWave.store (p.lfoWave, instanceRelaxed);
    o.lfoDestination.store (p.lfoDestination, instanceRelaxed);
    o.lfoRateHz.store (p.lfoRateHz, instanceRelaxed);
    o.lfoAmount.store (p.lfoAmount, instanceRelaxed);
    o.lfoClockSync.store (p.lfoClockSync, instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setPianoOverrides (const PianoOverrides& o)
{
    // The integer settings are stored as given; reconcile limits them when it builds the engine's
    // parameters. unison is the same word that the synth fold reads.
    voicing.store (o.voicing, instanceRelaxed);
    touch.store (o.touch, instanceRelaxed);
    dynComp.store (o.dynComp, instanceRelaxed);
    unison.store (o.unison, instanceRelaxed);
    stringRes.store (o.stringRes, instanceRelaxed);
    // Just NaN and infinity are removed here; the range 0..1.5 is applied when the value is used.
    stringResLevel.store (instanceFinite (o.stringResLevel, 0.45f), instanceRelaxed);
    softRelease.store (o.softRelease, instanceRelaxed);
    pedalNoise.store (o.pedalNoise, instanceRelaxed);
    raiseDirty();
}

NordLayerInstance::PianoOverrides NordLayerInstance::getPianoOverrides() const
{
    // Returns what is stored, before the limits that reconcile applies, so cloning limits the
    // resonance level again.
    PianoOverrides o;
    o.voicing = voicing.load (instanceRelaxed);
    o.touch = touch.load (instanceRelaxed);
    o.dynComp = dynComp.load (instanceRelaxed);
    o.unison = unison.load (instanceRelaxed);
    o.stringRes = stringRes.load (instanceRelaxed);
    o.stringResLevel = stringResLevel.load (instanceRelaxed);
    o.softRelease = softRelease.load (instanceRelaxed);
    o.pedalNoise = pedalNoise.load (instanceRelaxed);
    return o;
}

void NordLayerInstance::setOctaveShift (int octaves)
{
    // Stored without a limit because the kinds differ. A shift of 6 reaches a synth as 6 and a
    // piano as 4.
    octaveShift.store (octaves, instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setLevel (float linearGain)
{
    level.store (std::clamp (instanceFinite (linearGain, 1.0f), 0.0f, 1.5f), instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setLevelMorphSuspended (bool suspended)
{
    // Keeps the level triple and just makes reconcile pass over it, so ending the suspension
    // restores the morph without configuring it again.
    levelMorphSuspended.store (suspended, instanceRelaxed);
    raiseDirty();
}

void NordLayerInstance::setLevelViaEffects (bool viaEffects)
{
    // Decides where reconcile puts the level: into the engine, or into publishedLevelGain with the
    // engine held at 1.
    levelViaEffects.store (viaEffects, instanceRelaxed);
    raiseDirty();
}

NordStyPresetValues NordStyPresetValues::fromSampleFile (const NsmpStyPreset& preset) noexcept
{
    NordStyPresetValues values;
    // The flag is carried over, not acted on; applyStyPreset refuses a preset that is not valid.
    values.valid = preset.present;
    values.voiceMode = std::clamp<int32_t> (preset.modeA, 0, 2);
    values.ampVelocity = std::clamp<int32_t> (preset.modeB, 0, 3);
    // Taken without a limit: applyStyPreset acts on 1..5 and leaves the vibrato alone for other
    // values.
    values.vibrato = preset.selector;
    for (int i = 0; i < 3; ++i)
        values.envelope[i] = preset.tail[i];
    return values;
}

bool NordLayerInstance::applyStyPreset (const NordStyPresetValues& preset)
{
    // A refused preset returns before the first store, so the layer is left as it was.
    if (kind != synth || ! preset.valid)
        return false;

    auto& o = synthOverrides;
    o.voiceMode.store (std::clamp (preset.voiceMode, 0, 2), instanceRelaxed);
    o.modEnvVelocity.store (false, instanceRelaxed);
    // The stored number is 0 or more, so from now on foldSynthOverrides uses it instead of the
    // base value.
    o.ampVelocity.store (std::clamp (preset.ampVelocity, 0, 3), instanceRelaxed);

    // A preset vibrato is the voice's own vibrato: the shared one is switched off with it.
    if (preset.vibrato >= 1 && preset.vibrato <= 5)
    {
        o.vibratoMode.store (preset.vibrato, instanceRelaxed);
        o.sharedVibrato.store (false, instanceRelaxed);
    }

    // The preset's three envelope values are reduced to their largest. With 0, 40 and 20, the
    // release is taken from knob position 40.
    const auto largest = std::max ({ preset.envelope[0], preset.envelope[1], preset.envelope[2] });

    // All zeros leave the current envelope as it is. Otherwise the note attacks at knob position
    // 0, holds at full level and ends with the release chosen above.
    if (largest != 0)
    {
        o.ampAttack.store (nordKnobToAttackSeconds (0), instanceRelaxed);
        o.ampDecay.store (45.0f, instanceRelaxed);
        o.ampSustain.store (1.0f, instanceRelaxed);
        o.ampRelease.store (nordKnobToDecayReleaseSeconds (largest), instanceRelaxed);
        o.ampDecayHold.store (true, instanceRelaxed);
    }

    // Before installation nothing renders: the filter can be switched off here. Afterwards its one writer is the
    // rendering thread, fed by the layer's host filter parameters.
    if (! isInstalled())
        o.filterOn.store (false, instanceRelaxed);

    raiseDirty();
    return true;
}

//==============================================================================
float NordLayerInstance::morphAmount (const AtomicTriple& t, float w, float a, float p, bool normalised) const
{
    // Sums the three controllers, each scaled by its amount. A wheel amount of 64 with the wheel
    // halfway gives 32 knob steps, or about 0.252 when normalised; callers pick the form that fits
    // the unit they add it to.
    const auto m = t.load();
    const auto scale = normalised ? 1.0f / 127.0f : 1.0f;
    return (float) m.wheel * scale * w + (float) m.aftertouch * scale * a + (float) m.pedal * scale * p;
}

void NordLayerInstance::reconcileAtomicParams()
{
    // Each controller is read once, so the morphs of one pass work from the same positions even if
    // a controller moves meanwhile.
    const auto w = std::clamp (modWheel.load (instanceRelaxed), 0.0f, 1.0f);
    const auto a = std::clamp (aftertouch.load (instanceRelaxed), 0.0f, 1.0f);
    const auto p = std::clamp (controlPedal.load (instanceRelaxed), 0.0f, 1.0f);

    auto lvl = std::clamp (level.load (instanceRelaxed), 0.0f, 1.5f);

    // The level morph works in knob steps: the gain is turned into a knob position, the amount is
    // added, the sum is held in 0..127 and turned back into a gain.
    if (levelMorph.any() && ! levelMorphSuspended.load (instanceRelaxed))
    {
        const auto amount = morphAmount (levelMorph, w, a, p, false);

        // Skipped for an amount near 0, so a level with its controllers at rest is not altered by
        // the trip through the two conversions.
        if (std::abs (amount) > 0.000001f)
            lvl = nordLevelToLinearGain (std::clamp (nordLinearGainToLevelKnob (lvl) + amount, 0.0f, 127.0f));
    }

    const auto viaEffects = levelViaEffects.load (instanceRelaxed);
    // The level is applied in one place. A level of 0.8 through the effects publishes 0.8 and
    // gives the engine 1; otherwise 1 is published and the engine gets 0.8. Setting both would
    // apply it twice.
    publishedLevelGain.store (viaEffects ? lvl : 1.0f, instanceRelaxed);
    const auto engineLevel = viaEffects ? 1.0f : lvl;

    if (kind == piano)
    {
        // Starts from a fresh copy of the base on each pass, so repeated reconciles do not pile up
        // on earlier results.
        auto params = pianoBase;
        params.voicing = std::clamp (voicing.load (instanceRelaxed), 0, 5);
        params.kbTouch = std::clamp (touch.load (instanceRelaxed), 0, 2);
        params.dynComp = std::clamp (dynComp.load (instanceRelaxed), 0, 3);
        params.unison = std::clamp (unison.load (instanceRelaxed), 0, 3);
        params.stringResonance = stringRes.load (instanceRelaxed);
        // The amount is sent as 0 while resonance is off, but the stored level is kept for when it
        // is switched on again.
        params.stringResonanceAmount = params.stringResonance ? std::clamp (stringResLevel.load (instanceRelaxed), 0.0f, 1.5f) : 0.0f;
        params.softRelease = softRelease.load (instanceRelaxed);
        params.pedalNoise = pedalNoise.load (instanceRelaxed);
        params.octaveShift = std::clamp (octaveShift.load (instanceRelaxed), -4, 4);
        params.gain = engineLevel;
        pianoEngine.setParams (params);
        return;
    }

    // The same rule for the synth: base first, then the overrides, then the morphs. The morphs add
    // to folded values, so they have to come after the fold.
    auto params = synthBase;
    foldSynthOverrides (params);
    params.level = engineLevel;

    if (oscControlMorph.any())
        params.oscControl = std::clamp (params.oscControl + morphAmount (oscControlMorph, w, a, p, true), 0.0f, 1.0f);

    // Pan is moved in sixtieths: a pan of 0.5 is 30 steps, an amount of 15 makes 45, and the
    // result is 0.75. The clamp holds larger sums at the ends.
    if (const auto amount = morphAmount (panMorph, w, a, p, false); std::abs (amount) > 0.000001f)
        params.pan = std::clamp ((params.pan * 60.0f + amount) / 60.0f, -1.0f, 1.0f);

    // Added on the knob scale and converted back to Hz, so equal controller moves give equal knob
    // steps.
    if (const auto amount = morphAmount (cutoffMorph, w, a, p, false); std::abs (amount) > 0.000001f)
    {
        params.filterCutoffHz = nordKnobToCutoffHz (std::clamp (nordCutoffHzToKnob (params.filterCutoffHz) + amount, 0.0f, 127.0f));
        // A cutoff morph switches the filter on while it acts, even if the layer's own filter is
        // off. The stored switch is not changed, so the filter is off again at a reconcile with
        // the controllers at rest.
        params.filterOn = true;
    }

    // Resonance and filter-envelope morphs move the layer's own value, as every other morph does.
    if (resonanceMorph.any())
        params.filterResonance = std::clamp (params.filterResonance + morphAmount (resonanceMorph, w, a, p, true), 0.0f, 1.0f);

    if (filterEnvMorph.any())
        params.filterEnvAmount = std::clamp (params.filterEnvAmount + morphAmount (filterEnvMorph, w, a, p, true), -1.0f, 1.0f);

    if (const auto amount = morphAmount (modEnvMorph, w, a, p, false); std::abs (amount) > 0.000001f)
        params.modEnvAmount = std::clamp ((params.modEnvAmount * 60.0f + amount) / 60.0f, -1.0f, 1.0f);

    const auto tempo = (float) tempoBpm.load (instanceRelaxed);

    // The rate is worked out anew from the knob plus the amount: knob 60 and amount 20 use
    // position 80. With the amount near 0, the folded rate in Hz stays.
    if (const auto amount = morphAmount (lfoRateMorph, w, a, p, false); std::abs (amount) > 0.000001f)
        params.lfoRateHz = nordLfoRateHz (std::clamp (amount + (float) lfoRateKnob.load (instanceRelaxed), 0.0f, 127.0f),
                                          lfoSync.load (instanceRelaxed), tempo);

    // Tests for an assigned morph, not for its current amount, so with the controllers at rest the
    // value comes from the knob: position 64 gives about 0.504. A target setting of 0 leaves the
    // folded amount alone.
    if (lfoAmountMorph.any() && lfoTargetSetting.load (instanceRelaxed) != 0)
        params.lfoAmount = std::clamp (morphAmount (lfoAmountMorph, w, a, p, true) + (float) lfoAmountKnob.load (instanceRelaxed) / 127.0f,
                                       0.0f, 1.0f);

    if (const auto amount = morphAmount (arpRangeMorph, w, a, p, false); std::abs (amount) > 0.000001f)
    {
        // One position feeds both fields, so semitones and amount agree. Knob 32 plus an amount of
        // 32 gives 64, and an arpRangeAmount of about 0.504.
        const auto k = std::clamp (amount + (float) arpRangeKnob.load (instanceRelaxed), 0.0f, 127.0f);
        params.arpRangeSemitones = nordArpRangeSemitones (k);
        params.arpRangeAmount = k / 127.0f;
    }

    if (const auto amount = morphAmount (arpRateMorph, w, a, p, false); std::abs (amount) > 0.000001f)
        params.arpRateHz = nordArpStepHz (std::clamp (amount + (float) arpRateKnob.load (instanceRelaxed), 0.0f, 127.0f),
                                          arpSync.load (instanceRelaxed), tempo);

    // Keeps a copy of the set as it is sent, with the morphs included; the overrides and the base
    // stay without them.
    lastSynthParams = params;

    if (synthEngine != nullptr)
        synthEngine->setParams (params);
}

//==============================================================================
void NordLayerInstance::noteOn (int note, float velocity01, int zoneNote)
{
    // The routing is unpacked once per note, so the whole note is judged by one consistent split.
    const auto split = getActiveSplit();
    auto gain = 1.0f;

    if (split.enabled)
    {
        // A negative zoneNote means that the sounding note also decides the zone. Passing another
        // key lets a shifted note be judged by the key that was pressed.
        gain = computeNordSplitNoteGain (split.config, split.kbZone, zoneNote < 0 ? note : zoneNote);

        // Outside the layer's zone no voice is started. In a crossfade the gain lies between and
        // is handed to the engine with the note.
        if (gain <= 0.00001f)
            return;
    }

    if (kind == synth)
    {
        if (synthEngine != nullptr)
            synthEngine->noteOn (note, nordSynthMappedVelocity (velocity01), gain);
    }
    else
    {
        pianoEngine.noteOn (note, velocity01, gain);
    }

    // Updates the cached count at once, so isQuiet on a synth layer does not have to wait for the
    // next block.
    refreshActiveVoiceCount();
}

void NordLayerInstance::noteOff (int note)
{
    // No split test here: a note that began before the split was changed must still get its
    // release.
    if (kind == synth)
    {
        if (synthEngine != nullptr)
            synthEngine->noteOff (note);
    }
    else
    {
        pianoEngine.noteOff (note);
    }

    refreshActiveVoiceCount();
}

void NordLayerInstance::setSustain (bool down)
{
    if (kind == synth)
    {
        if (synthEngine != nullptr)
            synthEngine->setSustainPedal (down);
    }
    else
    {
        // The piano takes a pedal position, so a switched pedal is sent as fully down, 4, or fully
        // up, 0.
        pianoEngine.setPedalState (down ? 4 : 0);
    }

    refreshActiveVoiceCount();
}

void NordLayerInstance::setPedalState (int pedalLevel)
{
    const auto l = std::clamp (pedalLevel, 0, 4);

    if (kind == synth)
    {
        // The synth knows just up and down: positions 3 and 4 hold the notes, 0 to 2 release them.
        if (synthEngine != nullptr)
            synthEngine->setSustainPedal (l > 2);
    }
    else
    {
        pianoEngine.setPedalState (l);
    }

    refreshActiveVoiceCount();
}

void NordLayerInstance::setSostenuto (bool down)
{
    // A synth layer ignores this pedal, and the soft pedal below as well.
    if (kind == piano)
        pianoEngine.setSostenutoPedal (down);
}

void NordLayerInstance::setSoftPedal (bool down)
{
    if (kind == piano)
        pianoEngine.setSoftPedal (down);
}

void NordLayerInstance::pitchWheel (int value)
{
    // Centre 8192 gives 0 and 0 gives -1, while the top value 16383 gives 0.9999, since there is
    // one step less above the centre.
    const auto bend = std::clamp ((float) (value - 8192) / 8192.0f, -1.0f, 1.0f);

    if (kind == synth)
    {
        // With bend switched off a 0 is still sent, so the engine is held at the centre.
        if (synthEngine != nullptr)
            synthEngine->setPitchBend (synthBase.pitchBendOn ? bend : 0.0f);
    }
    else
    {
        // The full wheel covers two semitones either way: 12288 gives a bend of 0.5 and one
        // semitone.
        pianoEngine.setBendSemitones (pianoBase.flag9 ? 2.0f * bend : 0.0f);
    }
}

void NordLayerInstance::setModWheel (int value)
{
    modWheel.store (std::clamp ((float) value / 127.0f, 0.0f, 1.0f), instanceRelaxed);

    // The interface takes the three inputs together, so the other two are sent again with their
    // stored positions. A piano layer has no synth engine and skips this.
    if (synthEngine != nullptr)
        synthEngine->setModulationInputs (modWheel.load (instanceRelaxed), aftertouch.load (instanceRelaxed), controlPedal.load (instanceRelaxed));

    // The engine already has the raw wheel; the flag is for the morphs, which need a new parameter
    // set at the next block.
    if (hasAnyMorph())
        dirty.store (true, std::memory_order_release);
}

void NordLayerInstance::setAftertouch (int value)
{
    aftertouch.store (std::clamp ((float) value / 127.0f, 0.0f, 1.0f), instanceRelaxed);

    if (synthEngine != nullptr)
        synthEngine->setModulationInputs (modWheel.load (instanceRelaxed), aftertouch.load (instanceRelaxed), controlPedal.load (instanceRelaxed));

    if (hasAnyMorph())
        dirty.store (true, std::memory_order_release);
}

void NordLayerInstance::setControlPedal (int value)
{
    controlPedal.store (std::clamp ((float) value / 127.0f, 0.0f, 1.0f), instanceRelaxed);

    if (synthEngine != nullptr)
        synthEngine->setModulationInputs (modWheel.load (instanceRelaxed), aftertouch.load (instanceRelaxed), controlPedal.load (instanceRelaxed));

    if (hasAnyMorph())
        dirty.store (true, std::memory_order_release);
}

void NordLayerInstance::allSoundOff()
{
    if (kind == synth)
    {
        if (synthEngine != nullptr)
            synthEngine->allSoundOff();
    }
    else
    {
        // The piano is silenced by a reset, in contrast to allNotesOff, which calls the engine's
        // own note release.
        pianoEngine.reset();
    }

    // The last sample contributions are cleared too, since they describe sound that has just been
    // cut.
    lastDeltaLeft.store (0.0f, instanceRelaxed);
    lastDeltaRight.store (0.0f, instanceRelaxed);
    refreshActiveVoiceCount();
}

void NordLayerInstance::allNotesOff()
{
    if (kind == synth)
    {
        if (synthEngine != nullptr)
            synthEngine->allNotesOff();
    }
    else
    {
        pianoEngine.allNotesOff();
    }

    refreshActiveVoiceCount();
}

void NordLayerInstance::setVoicePoolPeers (NordLayerInstance* const* peers, int count)
{
    // The lists are fixed arrays on the stack, so collecting the peers allocates nothing.
    std::array<NordPianoEngine*, NordPianoEngine::kMaxPeers> pianos {};
    std::array<NordInstanceSynth*, 3> synths {};
    int pianoCount = 0, synthCount = 0;

    if (peers != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            auto* peer = peers[i];

            // Null entries, this layer itself and layers of the other kind are passed over; notes
            // are shared among engines of one kind.
            if (peer == nullptr || peer == this || peer->kind != kind)
                continue;

            // Once the list is full, further peers are ignored instead of writing past the array.
            if (kind == piano && pianoCount < (int) pianos.size())
                pianos[(size_t) pianoCount++] = &peer->pianoEngine;
            else if (kind == synth && synthCount < (int) synths.size() && peer->synthEngine != nullptr)
                synths[(size_t) synthCount++] = peer->synthEngine.get();
        }
    }

    // Also called on a synth layer, with a count of 0, because pianoCount stays 0 there.
    pianoEngine.setPoolPeers (pianos.data(), pianoCount);

    if (synthEngine != nullptr)
        synthEngine->setPoolPeers (synths.data(), synthCount);
}

int NordLayerInstance::renderAdd (float* left, float* right, int n)
{
    // The flag is cleared before the values are read. A setter that strikes during the reconcile
    // raises it again, so its change is taken in the next block and not lost.
    if (dirty.exchange (false, std::memory_order_acq_rel))
        reconcileAtomicParams();

    if (n > 0 && (left != nullptr || right != nullptr))
    {
        // The engines add to the buffers, so the last sample is noted first. If it goes from 0.25
        // to 0.40, this layer's own share is 0.15.
        const auto beforeL = left != nullptr ? left[n - 1] : 0.0f;
        const auto beforeR = right != nullptr ? right[n - 1] : 0.0f;

        if (kind == synth)
        {
            if (synthEngine != nullptr)
                synthEngine->renderBlock (left, right, n);
        }
        else
        {
            pianoEngine.renderBlock (left, right, n);
        }

        const auto deltaL = left != nullptr ? left[n - 1] - beforeL : 0.0f;
        // With no right buffer, or one shared with the left, the left difference stands for both
        // sides.
        const auto deltaR = (right == nullptr || right == left) ? deltaL : right[n - 1] - beforeR;
        lastDeltaLeft.store (deltaL, instanceRelaxed);
        lastDeltaRight.store (deltaR, instanceRelaxed);
    }

    // The count is refreshed and returned even when n is 0 or both buffers are null.
    return refreshActiveVoiceCount();
}

bool NordLayerInstance::isQuiet() const
{
    // The synth answers from the cached count, which is as fresh as the last refresh; the piano
    // asks its engine whether audio is still active.
    if (kind == synth)
        return activeVoices.load (instanceRelaxed) < 1;

    return ! pianoEngine.hasActiveAudio();
}

int NordLayerInstance::refreshActiveVoiceCount()
{
    // A synth layer without an engine counts as 0 voices.
    const auto count = kind == synth ? (synthEngine != nullptr ? synthEngine->getActiveVoiceCount() : 0)
                                     : pianoEngine.getActiveVoiceCount();
    activeVoices.store (count, instanceRelaxed);
    return count;
}

//==============================================================================
void NordLayerInstance::copyConfigurationInto (NordLayerInstance& c) const
{
    const auto split = getActiveSplit();

    // A routing that is off is not copied; the clone then keeps the default one from its creation.
    if (split.enabled)
        c.configureSplitRouting (split.config, split.kbZone);

    c.levelMorph.store (levelMorph.load());
    c.cutoffMorph.store (cutoffMorph.load());
    c.oscControlMorph.store (oscControlMorph.load());
    c.panMorph.store (panMorph.load());
    c.resonanceMorph.store (resonanceMorph.load());
    c.filterEnvMorph.store (filterEnvMorph.load());
    c.modEnvMorph.store (modEnvMorph.load());
    c.lfoRateMorph.store (lfoRateMorph.load());
    c.lfoAmountMorph.store (lfoAmountMorph.load());
    c.arpRangeMorph.store (arpRangeMorph.load());
    c.arpRateMorph.store (arpRateMorph.load());
    c.lfoRateKnob.store (lfoRateKnob.load());
    c.lfoAmountKnob.store (lfoAmountKnob.load());
    c.arpRangeKnob.store (arpRangeKnob.load());
    c.arpRateKnob.store (arpRateKnob.load());
    c.lfoTargetSetting.store (lfoTargetSetting.load());
    c.lfoSync.store (lfoSync.load());
    c.arpSync.store (arpSync.load());
    c.tempoBpm.store (tempoBpm.load());
    // The controller positions go along, so the morphs start from where the wheel, aftertouch and
    // pedal stand now.
    c.modWheel.store (modWheel.load());
    c.aftertouch.store (aftertouch.load());
    c.controlPedal.store (controlPedal.load());
    c.levelMorphSuspended.store (levelMorphSuspended.load());
    c.levelViaEffects.store (levelViaEffects.load());
    // Comes last: with the morphs and controllers in place, the clone's engine gets its full
    // parameters here, before its first block.
    c.reconcileAtomicParams();
}

std::unique_ptr<NordLayerInstance> NordLayerInstance::cloneForSampleRate (double newRate, int newBlock) const
{
    std::unique_ptr<NordLayerInstance> c;

    if (kind == piano)
    {
        // The current overrides are written into a copy of the base, so the clone starts from the
        // present settings and not from those the layer was created with.
        auto base = pianoBase;
        const auto o = getPianoOverrides();
        base.voicing = o.voicing;
        base.kbTouch = o.touch;
        base.dynComp = o.dynComp;
        base.unison = o.unison;
        base.stringResonance = o.stringRes;
        base.stringResonanceAmount = std::clamp (o.stringResLevel, 0.0f, 1.5f);
        base.softRelease = o.softRelease;
        base.pedalNoise = o.pedalNoise;
        base.octaveShift = std::clamp (octaveShift.load(), -4, 4);
        // The unmorphed level is passed on. copyConfigurationInto applies the level morph
        // afterwards; passing a morphed gain would count it twice.
        base.gain = level.load();
        c = createPiano (pianoBank, base, newRate, newBlock, sourcePath, displayName);
    }
    else
    {
        auto base = synthBase;
        // The fold also writes a preset's velocity setting into the base. That keeps it in the
        // clone, although the override itself is not copied.
        foldSynthOverrides (base);
        base.level = level.load();
        c = createSynth (synthSampleBank, base, newRate, newBlock, sourcePath, displayName);
    }

    // Creation can be refused, for example when the synth factory has been removed; the caller
    // then gets null. The clone has a new engine, so held notes are not carried over.
    if (c != nullptr)
        copyConfigurationInto (*c);

    return c;
}

} // namespace belvarion::nord
