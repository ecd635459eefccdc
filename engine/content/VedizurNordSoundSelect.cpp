// The second half of the session's panel edits: which piano, sample or oscillator a section layer plays, the synth
// panel values, effect states, copying a layer onto its siblings and bringing a section in from another program.

#include "engine/state/VedizurProcessor.h"

#include "engine/content/NordSessionFields.h"
#include "engine/content/ProgrammaticChange.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/synth/maps/NordSynthCatalogue.h"

namespace fields = belvarion::engine::nord_session;

namespace vedizur_nord_select_detail
{
/** `cur` moved by `step` around a list of `count`, or the first entry when the current one is not in the list. */
static int steppedIndex (int cur, int step, int count) noexcept
{
    // The inner remainder keeps the sign of its dividend, so count is added and the result reduced
    // again to land in 0..count - 1. With count 5, cur 0 and step -1: -1 % 5 is -1, 5 - 1 is 4,
    // the last entry. A count of 0 would divide by zero, so both callers return on an empty list
    // first.
    return cur >= 0 ? (count + (cur + step) % count) % count : 0;
}
} // namespace vedizur_nord_select_detail

// Prefers the layer the section already plays on, then a free one, then startLayer forced into
// range, so the result is always a usable layer index. Kind and index must name an existing
// section layer, because nordSectionSlot gives -1 for others and that is used as an array index
// here.
int VedizurProcessor::nordSelectionTargetLayer (int startLayer, int kind, int index) const
{
    const int mapped = nordSession.sectionLayers[(size_t) nordSectionSlot (kind, index)];
    if (mapped >= 0 && mapped < numLayers)
        return mapped;
    const int free = findFreeNordSectionLayer();
    return free >= 0 ? free : juce::jlimit (0, numLayers - 1, startLayer);
}

// A valid index picks the list entry directly; otherwise step moves from the current piano. The
// return value is that of the materialising call, or of the queued request while the library is
// not indexed.
bool VedizurProcessor::selectNordPianoBankModel (int startLayer, int piano, int bank, int step, int index)
{
    namespace detail = vedizur_nord_select_detail;
    const int p = piano <= 0 ? 0 : 1;

    // The step needs the library's list: before anything indexed it, the select waits for the walk on the pool.
    if (! nordLibraryIndexed)
        return selectOnceNordLibraryIndexed (startLayer, 1, p, [this, startLayer, piano, bank, step, index]
                                             { selectNordPianoBankModel (startLayer, piano, bank, step, index); });

    bank = juce::jlimit (0, 5, bank);
    auto list = nordResolver->getAvailablePianos (bank);
    // An empty bank falls back to the list for -1, a value the clamped bank can never have. The
    // layer's category still records the requested bank.
    if (list.empty())
        list = nordResolver->getAvailablePianos (-1);
    if (list.empty())
        return false;

    // Reached only when there is a piano to choose, so an empty library leaves the program as it
    // was.
    ensureActiveNordProgramForLayer (startLayer);
    auto& program = nordSession.program;
    auto& layer = program.piano.layers[p];
    layer.category = bank;

    const int count = (int) list.size();
    // Stays -1 when the layer's piano is not in this list, as can happen after a change of bank;
    // stepping then starts at the first entry. The stored hash may match either hash of an entry,
    // but the header hash is what gets written back.
    int cur = -1;
    for (int i = 0; i < count && cur < 0; ++i)
        if (list[(size_t) i].headerHash == layer.pianoHash || list[(size_t) i].nameHash == layer.pianoHash)
            cur = i;

    // An index outside 0..count - 1 is ignored in favour of the step. With count 4, cur 3 and step
    // 1 the selection wraps to 0.
    const int d = index >= 0 && index < count ? index : detail::steppedIndex (cur, step, count);
    layer.pianoHash = list[(size_t) d].headerHash;

    if (! program.isPianoLayerActive (p))
        fields::switchOnInActiveScene (program, 1, p);

    return materializeNordSessionSubLayer (nordSelectionTargetLayer (startLayer, 1, p), 1, p);
}

// Both paths first edit the session's program and then make it sound. The sample path always
// materialises the layer, while the oscillator path can retune a synth instance that is already
// playing.
bool VedizurProcessor::selectNordSynthSampleOrOsc (int startLayer, int synth, bool useOscillator, int oscBank,
                                                   int oscStep, int sampleStep)
{
    namespace detail = vedizur_nord_select_detail;
    using namespace belvarion::nord;

    // The sample bank (0) has no oscillator categories to step through: refuse before anything changes.
    const int n = useOscillator ? nordOscCategoryCount (oscBank) : 0;
    if (useOscillator && n <= 0)
        return false;

    const int s = juce::jlimit (0, 2, synth);

    // A sample step needs the library's list, as a piano's does; an oscillator needs nothing of the library.
    if (! useOscillator && ! nordLibraryIndexed)
        return selectOnceNordLibraryIndexed (startLayer, 2, s, [this, startLayer, synth, oscBank, oscStep, sampleStep]
                                             { selectNordSynthSampleOrOsc (startLayer, synth, false, oscBank, oscStep, sampleStep); });

    ensureActiveNordProgramForLayer (startLayer);

    auto& program = nordSession.program;
    auto& layer = program.synth.layers[s];

    if (! useOscillator)
    {
        const auto list = nordResolver->getAvailableSamples();
        if (list.empty())
            return false;

        // Written only after the list proved non-empty, so a failed sample select does not take
        // the layer off its oscillator.
        layer.useOscillator = false;
        if (! program.isSynthLayerActive (s))
            fields::switchOnInActiveScene (program, 2, s);

        const int count = (int) list.size();
        // A sample missing from the list leaves this at -1, and the first sample is taken whatever
        // the step. A step of 0 keeps a sample that is found.
        int cur = -1;
        for (int i = 0; i < count && cur < 0; ++i)
            if (list[(size_t) i].headerHash == layer.sampleHash)
                cur = i;

        const auto& chosen = list[(size_t) detail::steppedIndex (cur, sampleStep, count)];
        layer.sampleHash = chosen.headerHash;
        layer.sampleId = chosen.sampleId;
        // Marks the layer as coming from samples, which the oscillator path reads as its previous
        // bank. The oscillator category and wave are left alone, so they can be picked up again
        // later.
        layer.oscBank = NordSynthOscBank::sampleBank;
        return materializeNordSessionSubLayer (nordSelectionTargetLayer (startLayer, 2, s), 2, s);
    }

    layer.useOscillator = true;
    if (! program.isSynthLayerActive (s))
        fields::switchOnInActiveScene (program, 2, s);

    // At least 1 per category, because the carry loops below add or subtract this count and would
    // never end on a 0.
    const auto waves = [oscBank] (int category) { return std::max (1, nordOscWaveCount (oscBank, category)); };

    // Read before it is overwritten, since the starting point below depends on the bank being
    // left.
    const int previous = layer.oscBank;
    layer.oscBank = oscBank;
    int g = 0, w = 0;
    // Moving between two different oscillator banks starts at category 0, as old positions mean
    // nothing in the new bank. Staying in the bank, or returning from samples, keeps the stored
    // category and wave, clamped to what the bank has.
    if (previous != oscBank && previous != NordSynthOscBank::sampleBank)
    {
        w = oscBank == NordSynthOscBank::analogBank ? 2 : 0;
    }
    else
    {
        g = juce::jlimit (0, n - 1, (int) layer.oscType);
        w = juce::jlimit (0, waves (g) - 1, (int) layer.oscWave);
    }

    // The step runs through the waves and carries into neighbouring categories, wrapping at both
    // ends. If category 0 has 3 waves, wave 2 plus 1 gives 3, which becomes wave 0 of category 1;
    // wave 0 minus 1 becomes the last wave of the last category.
    w += oscStep;
    while (w < 0)
    {
        g = (g + n - 1) % n;
        w += waves (g);
    }
    while (w >= waves (g))
    {
        // The count of the category being left must be subtracted before g moves on; the backward
        // loop does the reverse and adds the count of the category it enters.
        w -= waves (g);
        g = (g + 1) % n;
    }
    layer.oscType = g;
    layer.oscWave = w;

    // A synth instance already on the mapped layer only needs its oscillator mode changed, so
    // nothing is rebuilt. No mapping, no instance or one of another kind falls through to
    // materialising.
    const int mapped = nordSession.sectionLayers[(size_t) nordSectionSlot (2, s)];
    if (mapped >= 0 && mapped < numLayers)
        if (auto* instance = layerNordInstance[(size_t) mapped].load (std::memory_order_acquire);
            instance != nullptr && instance->getKind() == NordLayerInstance::synth)
        {
            instance->setSynthOscMode ((NordSynthOscBank) oscBank, g, w);
            return true;
        }

    return materializeNordSessionSubLayer (nordSelectionTargetLayer (startLayer, 2, s), 2, s);
}

// With an active session the values are stored in its program and also sent to the playing
// instance. Without one they go through a temporary layer state and reach only the instance.
void VedizurProcessor::setNordProgramSynthLiveParams (int startLayer, int synth, int ampAttack, int ampDecay,
                                                      int ampRelease, int oscControl, int unison, int voiceMode,
                                                      int glide, int vibratoMode)
{
    using namespace belvarion::nord;
    const int s = juce::jlimit (0, 2, synth);

    NordSynthLayerState scratch;
    // Binds to the program's layer or to the scratch state, so the clamped writes below need no
    // second branch.
    auto& layer = nordSession.active ? nordSession.program.synth.layers[s] : scratch;
    int m = nordSession.active ? nordSession.sectionLayers[(size_t) nordSectionSlot (2, s)]
                               : resolveStandaloneNordSectionChannel (startLayer, 2, s);

    layer.ampEnvAttack = juce::jlimit (0, 127, ampAttack);
    layer.ampEnvDecay = juce::jlimit (0, 127, ampDecay);
    layer.ampEnvRelease = juce::jlimit (0, 127, ampRelease);
    layer.oscControl = juce::jlimit (0, 127, oscControl);
    layer.unison = juce::jlimit (0, 3, unison);
    layer.voiceMode = juce::jlimit (0, 2, voiceMode);
    layer.glide = juce::jlimit (0, 127, glide);
    layer.vibratoMode = juce::jlimit (0, 5, vibratoMode);

    const auto p = layer.toDspParams (120);
    // The program already holds the new values here, so a section layer without a playing synth
    // still keeps the edit.
    if (m < 0 || m >= numLayers)
        return;
    auto* instance = layerNordInstance[(size_t) m].load (std::memory_order_acquire);
    if (instance == nullptr || instance->getKind() != NordLayerInstance::synth)
        return;

    instance->setSynthAmpEnvelope (p.ampAttack, p.ampDecay, p.ampSustain, p.ampRelease, p.ampDecayHold);
    instance->setSynthOscControl (juce::jlimit (0.0f, 1.0f, p.oscControl));
    instance->setSynthUnison (juce::jlimit (0, 3, (int) p.unison));
    instance->setSynthVoiceAndGlide (p.voiceMode, p.glide);
    // The delay is sent in tenths, rounded to the nearest: 0.25 becomes 2.5 and then 3.
    instance->setSynthVibrato (p.vibratoMode, p.vibratoRateHz, (float) p.vibratoAmount,
                               (int) std::lround (p.vibratoDelay * 10.0f));
    instance->raiseDirty();
}

// Stores the state twice, in the section layer and in sceneFxCopies, and the two must stay equal.
// The copies are laid out as organ 0, pianos 1 and 2, synths 3 to 5. An unknown kind or index
// changes nothing.
void VedizurProcessor::setNordProgramLayerFx (int startLayer, int kind, int index,
                                              const belvarion::nord::NordLayerFxState& state)
{
    if (! nordSession.active)
    {
        const int target = resolveStandaloneNordSectionChannel (startLayer, kind, index);
        if (target >= 0 && target < numLayers)
            applyNordFxOnlyToLayer (target, state, 120);
        return;
    }

    auto& program = nordSession.program;
    int target = -1;

    if (kind == 2 && index >= 0 && index <= 2)
    {
        program.synth.layers[index].fx = state;
        program.sceneFxCopies[3 + index] = state;
        publishNordClockAtomics(); // FX1 may follow the master clock
        target = nordSession.sectionLayers[(size_t) nordSectionSlot (2, index)];
    }
    else if (kind == 1 && index >= 0 && index <= 1)
    {
        program.piano.layers[index].fx = state;
        program.sceneFxCopies[1 + index] = state;
        target = nordSession.sectionLayers[(size_t) nordSectionSlot (1, index)];
    }
    else if (kind == 0)
    {
        program.organ.fx = state;
        program.sceneFxCopies[0] = state;
        // The organ has one effect state for both of its layers, which may sit on two mapped
        // layers. The first is served here and the second by the common call at the end.
        if (const int a = mappedNordOrganLayer (0); a >= 0)
            applyNordFxOnlyToLayer (a, state, program.masterClockBpm);
        target = mappedNordOrganLayer (1);
    }
    else
    {
        return;
    }

    if (target >= 0 && target < numLayers)
        applyNordFxOnlyToLayer (target, state, program.masterClockBpm);
}

// Returns how many siblings were overwritten, counting those without a mapped layer: synth layer 0
// onto 1 and 2 gives 2.
int VedizurProcessor::copyNordProgramLayerToSiblings (int startLayer, int kind, int index)
{
    ensureActiveNordProgramForLayer (startLayer);
    const int count = fields::sectionLayerCount (kind);
    if (count == 0)
        return 0;

    auto& program = nordSession.program;
    const int s = juce::jlimit (0, count - 1, index);
    int copied = 0;

    // The whole state is assigned, so what belongs to the target, its switch in both scenes and
    // its keyboard zone, must be saved before and put back after.
    const auto keepAndCopy = [] (auto& target, const auto& source)
    {
        const bool on0 = target.on[0], on1 = target.on[1];
        const int zone = target.kbZone;
        target = source;
        target.on[0] = on0;
        target.on[1] = on1;
        target.kbZone = zone;
    };

    for (int j = 0; j < count; ++j)
    {
        if (j == s)
            continue;

        if (kind == 0)
            keepAndCopy (program.organ.layers[j], program.organ.layers[s]);
        else if (kind == 1)
        {
            keepAndCopy (program.piano.layers[j], program.piano.layers[s]);
            program.sceneFxCopies[1 + j] = program.piano.layers[s].fx;
        }
        else
        {
            keepAndCopy (program.synth.layers[j], program.synth.layers[s]);
            program.sceneFxCopies[3 + j] = program.synth.layers[s].fx;
        }
        ++copied;

        // Only a sibling with a mapped layer is made to sound again; for the others the change
        // stays in the program.
        const int m = nordSession.sectionLayers[(size_t) nordSectionSlot (kind, j)];
        if (m >= 0 && m < numLayers)
            materializeNordSessionSubLayer (m, kind, j);
    }

    sendChangeMessage();
    return copied;
}

// Works in three ways: verbatim takes the section untouched, a negative layerIndex or the organ
// takes the whole section but merges the scene switches, and otherwise one source layer lands on
// one session layer. True means the section was taken over, even if some layer then failed to
// materialise.
bool VedizurProcessor::applyNordSectionFrom (int startLayer, int kind, const belvarion::nord::NordStage4Program& source,
                                             int layerIndex, uint32_t presetHash, bool verbatim)
{
    if (kind < 0 || kind > 2 || ! source.parsed)
        return false;

    ensureActiveNordProgramForLayer (startLayer);
    auto& program = nordSession.program;
    const int sc = fields::activeSceneIndex (program);
    const int other = 1 - sc;
    const int count = fields::sectionLayerCount (kind);

    // The whole section from the source, but the active scene's switches from the source's scene 1 and the other
    // scene's switches kept from the session.
    const auto wholeSection = [&] (auto& mine, const auto& theirs, int layers)
    {
        // Must be saved before the assignment below overwrites it. With scene index 1 active, a
        // source layer on in its scene 0 ends up on in scene 1, while its switch in scene 0
        // remains the session's.
        const bool keptSection = mine.sectionOn[other];
        bool keptOn[3] = {};
        for (int i = 0; i < layers; ++i)
            keptOn[i] = mine.layers[i].on[other];

        mine = theirs;
        mine.sectionOn[sc] = true;
        mine.sectionOn[other] = keptSection;
        for (int i = 0; i < layers; ++i)
        {
            mine.layers[i].on[sc] = theirs.layers[i].on[0];
            mine.layers[i].on[other] = keptOn[i];
        }
    };

    // One source layer (the first switched on in scene 1, else A) onto one session layer.
    const auto oneLayer = [&] (auto& mine, const auto& theirs, int layers)
    {
        int from = 0;
        // Counting down lets the lowest switched-on layer win: with 1 and 2 on, from becomes 2 and
        // then 1. With none on it stays 0.
        for (int i = layers - 1; i >= 0; --i)
            if (theirs.layers[i].on[0])
                from = i;
        // Only the upper end is limited, because the callers get here with layerIndex at 0 or
        // above. A layerIndex of 5 with 3 layers gives 2.
        const int to = std::min (layerIndex, layers - 1);
        auto& target = mine.layers[to];
        const int zone = target.kbZone;
        const bool keptOther = target.on[other];
        target = theirs.layers[from];
        target.kbZone = zone;
        target.on[other] = keptOther;
        target.on[sc] = true;
        mine.sectionOn[sc] = true;
        return to;
    };

    // Here the source's switches for both scenes and its preset hashes are kept too, and
    // presetHash is not used.
    if (verbatim)
    {
        if (kind == 0)
            program.organ = source.organ;
        else if (kind == 1)
            program.piano = source.piano;
        else
            program.synth = source.synth;
    }
    else if (kind == 0)
    {
        wholeSection (program.organ, source.organ, 2);
    }
    else if (layerIndex < 0)
    {
        if (kind == 1)
        {
            wholeSection (program.piano, source.piano, 2);
            std::fill (std::begin (program.piano.presetNameHash), std::end (program.piano.presetNameHash), presetHash);
        }
        else
        {
            wholeSection (program.synth, source.synth, 3);
            std::fill (std::begin (program.synth.presetNameHash), std::end (program.synth.presetNameHash), presetHash);
        }
    }
    else if (kind == 1)
    {
        // The subscript does the work: oneLayer copies the layer and returns its index, where the
        // preset hash is then stored.
        program.piano.presetNameHash[oneLayer (program.piano, source.piano, 2)] = presetHash;
    }
    else
    {
        program.synth.presetNameHash[oneLayer (program.synth, source.synth, 3)] = presetHash;
    }

    // The scene base copies follow the section's new effect states.
    if (kind == 0)
        program.sceneFxCopies[0] = program.organ.fx;
    else if (kind == 1)
        for (int i = 0; i < 2; ++i)
            program.sceneFxCopies[1 + i] = program.piano.layers[i].fx;
    else
        for (int i = 0; i < 3; ++i)
            program.sceneFxCopies[3 + i] = program.synth.layers[i].fx;

    // Layers that fail at once are collected and switched off only after the scene states have
    // been synchronised below.
    std::vector<int> failed;
    for (int i = 0; i < count; ++i)
    {
        if (! nordSession.active)
            break;
        const int slot = nordSectionSlot (kind, i);
        const int m = nordSession.sectionLayers[(size_t) slot];
        if (m < 0 || m >= numLayers)
            continue;

        // The base layer is materialised even when its section layer is off, so it is never
        // cleared and given back here.
        if (fields::isSectionLayerActive (program, kind, i) || m == nordSession.baseLayer)
        {
            // A section whose bank is read on the library pool is switched off the same way if it does not land.
            const auto switchOffIfFailed = [this, m] (bool landed)
            {
                // This may run after a wait on the pool, so the session and the base layer are
                // checked again at that time.
                if (landed || ! nordSession.active || m == nordSession.baseLayer)
                    return;

                const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);

                if (auto* on = layers[(size_t) m].on)
                    *on = false;
            };

            if (! materializeNordSessionSubLayer (m, kind, i, switchOffIfFailed) && m != nordSession.baseLayer)
                failed.push_back (m);
            continue;
        }

        // A section layer the new section leaves off gives its layer back.
        const bool wasBusy = nordSessionBusy;
        nordSessionBusy = true;
        clearLayer (m, false, false, false, false);
        setLayerNoteZone (m, 0, 127);
        nordSessionBusy = wasBusy;
        // Ownership and mapping are dropped together: for m = 3 bit 8 leaves the mask, and -1
        // makes later lookups treat the section layer as unmapped.
        nordSession.ownedLayerMask &= ~(1u << m);
        nordSession.sectionLayers[(size_t) slot] = -1;
    }

    syncActiveNordProgramSceneStates();

    const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
    for (const int m : failed)
        if (auto* on = layers[(size_t) m].on)
            *on = false;
    return true;
}

// Sends arpeggiator, LFO and vibrato values of the given state to a playing synth at the current
// clock tempo. The program is not written, so storing the edit is up to the caller.
void VedizurProcessor::pushNordSynthLayerLiveEdit (int layer, const belvarion::nord::NordSynthLayerState& synthLayer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto* instance = layerNordInstance[(size_t) layer].load (std::memory_order_acquire);

    if (instance == nullptr || instance->getKind() != NordLayerInstance::synth)
        return;

    const auto p = synthLayer.toDspParams (nordClockBpm.load (std::memory_order_relaxed));
    instance->setSynthArpLfo (p);
    instance->setSynthVibrato (p.vibratoMode, p.vibratoRateHz, (float) p.vibratoAmount,
                               (int) std::lround (p.vibratoDelay * 10.0f));
}

