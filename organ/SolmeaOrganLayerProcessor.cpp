/*
 * Carries the organ layer through preparing, family changes and audio blocks. The four engines are
 * prepared together, but a block renders just the active one. processBlock applies pending
 * settings, collects MIDI and then, for each sub-block, dispatches events, renders and applies
 * gain. The flags prepared, processingSuspended and insideProcessBlock keep preparation and
 * rendering apart, and a block that finds the layer unavailable returns silence and false.
 * Counters are plain numbers while a block runs and are copied to atomics at its end, where
 * diagnostics reads them.
 */
#include "organ/SolmeaOrganLayerProcessor.h"
#include "organ/OrganMath.h"
#include "dsp/AudioSideThread.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solmeaorgan
{

namespace
{
    using math::clampUnit;

    bool finiteInRange (float v, float lo, float hi) noexcept { return std::isfinite (v) && v >= lo && v <= hi; }

    // Step of a one-pole ramp that covers about 63 % of the distance in the given time. For 0.012
    // s at 48000 Hz that is 576 samples and a coefficient of about 0.00173. Times of one sample or
    // less are treated as one sample, which gives about 0.632 and keeps the division away from 0.
    float rampCoefficient (double sampleRate, double seconds) noexcept
    {
        const auto samples = seconds * sampleRate;
        return static_cast<float> (samples > 1.0 ? 1.0 - std::exp (-1.0 / samples) : 1.0 - std::exp (-1.0));
    }

    /** Clears a buffer the way the layer engine expects: untouched when it already reports clear. */
    void clearBuffer (juce::AudioBuffer<float>* b) noexcept
    {
        if (b != nullptr)
            b->clear();
    }

    /** Releases the re-entry flag at every exit of a call that took it. */
    struct BlockGuard
    {
        // Created after the flag was won, so a refused second call returns without clearing the
        // flag of the block that is still running.
        std::atomic<bool>& flag;
        ~BlockGuard() { flag.store (false); }
    };
}

SolmeaOrganLayerProcessor::SolmeaOrganLayerProcessor()
{
    for (auto& c : publishedCounters)
        c.store (0);

    initialiseAtomicDefaults();
    clearIntake();
}

SolmeaOrganLayerProcessor::~SolmeaOrganLayerProcessor() = default;

bool SolmeaOrganLayerProcessor::validSpec (const SolmeaOrganLayerPrepareSpec& s) noexcept
{
    // The maximum block is only the host's promise: every block is rendered in sub-blocks, so any positive size a
    // buffer can have is accepted (a device block above 8192 samples must not leave the layer silent).
    return std::isfinite (s.sampleRate) && s.sampleRate >= 32000.0 && s.sampleRate <= 192000.0
        && s.maximumBlock >= 1 && s.maximumBlock <= static_cast<std::uint64_t> (std::numeric_limits<int>::max())
        && validQuality (s.quality) && validFamily (s.family)
        && finiteInRange (s.transistorEngineTrim, 0.0f, 0.25f)
        && finiteInRange (s.pipeEngineTrim, 0.0f, 0.25f)
        && finiteInRange (s.pipeTuningA, 400.0f, 480.0f)
        && finiteInRange (s.pipeStereoWidth, 0.0f, 1.0f);
}

// An index above 3 reads as the tonewheel, so the arrays indexed by family stay within bounds.
SolmeaOrganFamily SolmeaOrganLayerProcessor::activeFamily() const noexcept
{
    const auto f = activeFamilyIndex.load();
    return static_cast<SolmeaOrganFamily> (f <= 3 ? f : 0);
}

bool SolmeaOrganLayerProcessor::prepare (const SolmeaOrganLayerPrepareSpec& newSpec)
{
    return prepareEngines (newSpec, true);
}

// A bad spec or a running block returns false with the previous preparation intact. An engine that
// fails later leaves the layer unprepared and suspended, thus silent, until a later prepare
// succeeds.
bool SolmeaOrganLayerProcessor::prepareEngines (const SolmeaOrganLayerPrepareSpec& newSpec, bool resumeWhenDone)
{
    if (! validSpec (newSpec))
        return false;

    // Suspend first, then look for a running block: a block that starts after this sees the suspension, and one
    // that started before is seen here.
    const bool wasSuspended = processingSuspended.exchange (true);

    if (insideProcessBlock.load())
    {
        // Puts back the earlier suspension state rather than false, so a caller who had already
        // suspended the layer stays suspended.
        processingSuspended.store (wasSuspended);
        return false;
    }

    prepared.store (false);
    spec = newSpec;

    // A seed of 0 counts as not given. The resolved seed is kept in spec, and the engine seeds
    // below are derived from it.
    if (spec.seed == 0)
        spec.seed = defaultSeed;

    const auto subBlock = std::min<std::uint64_t> (spec.maximumBlock, subBlockLimit);

    TonewheelOrganPrepareSpec tonewheelSpec;
    tonewheelSpec.sampleRate = spec.sampleRate;
    tonewheelSpec.maximumBlock = subBlock;
    // Each engine combines the common seed with its own tag, so the engines get different seeds
    // while the same layer seed gives the same four again.
    tonewheelSpec.seed = spec.seed ^ seedTag ("TONEWHEE");
    tonewheelSpec.quality = familyQuality (spec.quality);

    TransistorOrganPrepareSpec transistorSpec;
    transistorSpec.sampleRate = spec.sampleRate;
    transistorSpec.maximumBlock = subBlock;
    transistorSpec.seed = spec.seed ^ seedTag ("TRANSIST");
    transistorSpec.profile = static_cast<TransistorOrganProfile> (std::min<std::uint32_t> (transistorProfile.load(), 2));
    transistorSpec.outputTrim = spec.transistorEngineTrim;
    transistorSpec.drive = clampUnit (transistorDrive.load());
    transistorSpec.stereoWidth = clampUnit (transistorStereoWidth.load());
    transistorSpec.vibratoDepth = clampUnit (transistorVibratoDepth.load());
    transistorSpec.vibratoEnabled = transistorVibratoEnabled.load() != 0;

    PipeOrganPrepareSpec pipeSpec;
    pipeSpec.sampleRate = spec.sampleRate;
    pipeSpec.maximumBlock = subBlock;
    pipeSpec.seed = spec.seed ^ seedTag ("PIPEORGA");
    pipeSpec.quality = familyQuality (spec.quality);
    pipeSpec.temperament = static_cast<PipeOrganTemperament> (std::min<std::uint32_t> (pipeTemperament.load(), 3));
    pipeSpec.tuningA = spec.pipeTuningA;
    pipeSpec.engineTrim = spec.pipeEngineTrim;
    pipeSpec.stereoWidth = spec.pipeStereoWidth;

    WorshipHybridPrepareSpec hybridSpec;
    hybridSpec.sampleRate = spec.sampleRate;
    hybridSpec.maximumBlock = subBlock;
    hybridSpec.seed = spec.seed ^ seedTag ("HYBRIDOR");
    hybridSpec.quality = familyQuality (spec.quality);

    // Stops at the first failure, so engines further along are not prepared. Nothing below runs in
    // that case, and prepared stays false.
    if (! tonewheel.prepare (tonewheelSpec) || ! transistor.prepare (transistorSpec)
        || ! pipe.prepare (pipeSpec) || ! hybrid.prepare (hybridSpec))
        return false;

    activeFamilyIndex.store (static_cast<std::uint32_t> (spec.family));
    store.setPlain (OrganParam::family, static_cast<float> (spec.family));
    store.setPlain (OrganParam::quality, static_cast<float> (spec.quality));

    // The engines have just been prepared anew, so what was applied to them earlier no longer
    // counts. Clearing the records makes the loop below compare from the start, for the idle
    // families as well as the active one.
    std::fill (std::begin (appliedParameterRevision), std::end (appliedParameterRevision), 0u);
    std::fill (std::begin (appliedConfigurationRevision), std::end (appliedConfigurationRevision), 0u);

    for (int f = 0; f < 4; ++f)
        applyPendingConfiguration (static_cast<SolmeaOrganFamily> (f));

    gainCoefficient = rampCoefficient (spec.sampleRate, 0.012);
    trimCoefficient = rampCoefficient (spec.sampleRate, 0.024);
    startGainsFromMidi();
    trimGain = familyOutputTrim (spec.family);

    zeroCounters();
    resetEngines();
    clearIntake();

    // Raised once engines, gains and intake are ready. With resumeWhenDone false the layer stays
    // suspended, and the caller has to lift the suspension itself.
    prepared.store (true);

    if (resumeWhenDone)
        processingSuspended.store (false);

    return true;
}

// Sets the current gains equal to their targets, so the first samples start at the right level
// instead of fading towards it.
void SolmeaOrganLayerProcessor::startGainsFromMidi() noexcept
{
    volumeTarget = volumeGain = clampUnit (midiVolume.load());
    expressionTarget = expressionGain = clampUnit (midiExpression.load());
}

void SolmeaOrganLayerProcessor::zeroCounters() noexcept
{
    renderedSamples = midiEvents = queueOverflows = rejectedEvents = ignoredChannelEvents = unsupportedEvents = nonFiniteSamples = 0;

    for (auto& c : publishedCounters)
        c.store (0);

    publishedQueuedEvents.store (0);
    publishedActiveVoices.store (0);
    publishedPeak.store (0.0f);
}

void SolmeaOrganLayerProcessor::resetEngines() noexcept
{
    tonewheel.reset();
    transistor.reset();
    pipe.reset();
    hybrid.reset();
}

// Silences the engines and empties the intake but keeps settings, family and the MIDI volume and
// expression, from which the gains restart. It refuses when the layer is unprepared or
// stateOperationAllowed says no.
bool SolmeaOrganLayerProcessor::reset()
{
    if (! prepared.load() || ! stateOperationAllowed())
        return false;

    resetEngines();
    clearIntake();
    startGainsFromMidi();
    trimGain = familyOutputTrim (activeFamily());
    zeroCounters();
    return true;
}

bool SolmeaOrganLayerProcessor::selectFamilyWhileSuspended (SolmeaOrganFamily newFamily)
{
    if (! validFamily (newFamily) || ! prepared.load() || ! stateOperationAllowed())
        return false;

    resetEngines();
    clearIntake();
    // The new index is stored after the old notes are gone. applyPendingConfiguration then brings
    // the chosen engine up to date with changes made while it was idle.
    activeFamilyIndex.store (static_cast<std::uint32_t> (newFamily));
    store.setPlain (OrganParam::family, static_cast<float> (newFamily));
    applyPendingConfiguration (newFamily);
    // The gain jumps to the new family's trim instead of ramping from the old one, which belonged
    // to another engine.
    trimGain = familyOutputTrim (newFamily);
    spec.family = newFamily;
    return true;
}

// Family and quality are put back after the reset because they describe the engines as prepared,
// and resetting parameters does not prepare them again. The other defaults reach the active engine
// with its next applyPendingConfiguration.
bool SolmeaOrganLayerProcessor::restoreDefaultSettings()
{
    if (! stateOperationAllowed())
        return false;

    const auto family = activeFamily();
    store.resetToDefaults();
    store.setPlain (OrganParam::family, static_cast<float> (family));
    store.setPlain (OrganParam::quality, static_cast<float> (spec.quality));
    initialiseAtomicDefaults();
    trimGain = familyOutputTrim (family);
    return true;
}

// The unit depends on the family: notes for the tonewheel and transistor, division voices for the
// pipe organ, organ keys for the hybrid. Figures of different families are therefore not directly
// comparable.
int SolmeaOrganLayerProcessor::activeNoteCount() const noexcept
{
    switch (activeFamily())
    {
        case SolmeaOrganFamily::tonewheel:     return tonewheel.totalActiveNotes();
        case SolmeaOrganFamily::transistor:    return static_cast<int> (transistor.activeUpperNoteCount());
        case SolmeaOrganFamily::pipe:          return static_cast<int> (pipe.activeDivisionVoiceCount());
        case SolmeaOrganFamily::worshipHybrid: return static_cast<int> (hybrid.diagnostics().activeOrganKeys);
    }

    return 0;
}

// The counter positions must match those in publishDiagnostics. Each value is loaded separately,
// so a reading taken during publishing may mix two blocks.
SolmeaOrganLayerDiagnostics SolmeaOrganLayerProcessor::diagnostics() const noexcept
{
    SolmeaOrganLayerDiagnostics d;
    d.renderedSamples = publishedCounters[0].load();
    d.midiEvents = publishedCounters[1].load();
    d.queueOverflows = publishedCounters[2].load();
    d.rejectedEvents = publishedCounters[3].load();
    d.ignoredChannelEvents = publishedCounters[4].load();
    d.unsupportedEvents = publishedCounters[5].load();
    d.nonFiniteSamples = publishedCounters[6].load();
    d.queuedEvents = publishedQueuedEvents.load();
    d.activeVoices = publishedActiveVoices.load();
    d.outputPeak = publishedPeak.load();
    d.midiVolume = midiVolume.load();
    d.midiExpression = midiExpression.load();
    d.family = activeFamily();
    d.familyTrim = familyOutputTrim (d.family);
    d.prepared = prepared.load();
    d.processingSuspended = processingSuspended.load();
    return d;
}

//==============================================================================
bool SolmeaOrganLayerProcessor::processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                              juce::AudioBuffer<float>* auxiliary) noexcept
{
    const belvarion::realtime::AudioSideScope audioSide;
    juce::ScopedNoDenormals noDenormals;

    const bool auxiliaryIsSeparate = auxiliary != nullptr && auxiliary != &buffer;

    // The flag is taken before processingSuspended is read, while prepareEngines sets the
    // suspension before it reads the flag. With these sequentially consistent atomics at least one
    // side sees the other, so engines are not prepared under a running block.
    if (insideProcessBlock.exchange (true))
    {
        clearBuffer (&buffer);
        if (auxiliaryIsSeparate)
            clearBuffer (auxiliary);
        return false;
    }

    BlockGuard guard { insideProcessBlock };
    const int total = buffer.getNumSamples();

    // The auxiliary must be a different buffer and at least as long as the main one, because both
    // are written from the same start position for the same length.
    const bool renderable = prepared.load() && ! processingSuspended.load()
                            && buffer.getNumChannels() >= 1 && total >= 1
                            && (auxiliary == nullptr || (auxiliaryIsSeparate && auxiliary->getNumSamples() >= total));

    if (! renderable)
    {
        clearBuffer (&buffer);
        if (auxiliaryIsSeparate)
            clearBuffer (auxiliary);
        return false;
    }

    const auto active = activeFamily();
    applyPendingConfiguration (active);
    // Reading the atomics again lets a volume or expression stored between blocks take effect by
    // ramp, without a MIDI event.
    volumeTarget = clampUnit (midiVolume.load());
    expressionTarget = clampUnit (midiExpression.load());

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, total);

    // The hybrid writes at most the first two auxiliary channels, so the others are cleared. The
    // remaining families do not write there at all, and old content would otherwise be heard.
    if (auxiliary != nullptr)
    {
        if (active != SolmeaOrganFamily::worshipHybrid)
            auxiliary->clear();
        else
            for (int ch = 2; ch < auxiliary->getNumChannels(); ++ch)
                auxiliary->clear (ch, 0, auxiliary->getNumSamples());
    }

    collectMidi (midi);

    const int subBlock = static_cast<int> (std::min<std::uint64_t> (spec.maximumBlock, subBlockLimit));

    // With sub-blocks of 256, a buffer of 600 samples is rendered as 256, 256 and 88. Dispatch has
    // to come before rendering so that notes are in the engine's queue, and gain after it, since
    // it scales the finished samples in place.
    for (int start = 0; start < total;)
    {
        const int length = std::min (subBlock, total - start);
        gainCount = 0;
        dispatchCurrentBlockEvents (static_cast<std::size_t> (length));

        if (! renderActiveFamily (buffer, auxiliary, start, length))
        {
            // One failed sub-block silences the whole buffer, including parts already rendered.
            // The diagnostics are not published for such a block; what was counted shows up after
            // the next complete one.
            buffer.clear();
            if (auxiliaryIsSeparate)
                auxiliary->clear();
            return false;
        }

        applyControllerGain (buffer, auxiliary, start, length);
        start += length;
    }

    renderedSamples += static_cast<std::uint64_t> (total);
    publishDiagnostics (buffer);
    return true;
}

bool SolmeaOrganLayerProcessor::renderActiveFamily (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* auxiliary,
                                                    int start, int length) noexcept
{
    float* left = buffer.getWritePointer (0, start);
    // A mono buffer passes a null right channel, which the block view allows.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr;
    const auto count = static_cast<std::uint64_t> (length);

    switch (activeFamily())
    {
        case SolmeaOrganFamily::tonewheel:
            return tonewheel.render ({ left, right, count });

        case SolmeaOrganFamily::transistor:
            return transistor.render ({ left, right, count });

        case SolmeaOrganFamily::pipe:
            return pipe.render ({ left, right, count });

        case SolmeaOrganFamily::worshipHybrid:
        {
            WorshipHybridAudioBlock block;
            block.mainLeft = left;
            block.mainRight = right;
            block.numFrames = count;

            if (auxiliary != nullptr && auxiliary->getNumChannels() > 0)
            {
                block.auxiliaryLeft = auxiliary->getWritePointer (0, start);
                block.auxiliaryRight = auxiliary->getNumChannels() > 1 ? auxiliary->getWritePointer (1, start) : nullptr;
            }

            return hybrid.render (block);
        }
    }

    return false;
}

void SolmeaOrganLayerProcessor::applyControllerGain (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* auxiliary,
                                                     int start, int length) noexcept
{
    // Read once per sub-block; the ramp below smooths a change over about 24 ms.
    auto trimTarget = familyOutputTrim (activeFamily());

    float* main[2] = { buffer.getWritePointer (0, start), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr };
    float* aux[2] = { nullptr, nullptr };

    // Only the worship hybrid writes the auxiliary pair; for the other families it stays cleared.
    if (auxiliary != nullptr && auxiliary != &buffer && activeFamily() == SolmeaOrganFamily::worshipHybrid)
    {
        if (auxiliary->getNumChannels() > 0) aux[0] = auxiliary->getWritePointer (0, start);
        if (auxiliary->getNumChannels() > 1) aux[1] = auxiliary->getWritePointer (1, start);
    }

    std::size_t nextGain = 0;

    const auto scale = [this] (float* channel, int j, float g) noexcept
    {
        if (channel == nullptr)
            return;

        const auto v = channel[j] * g;

        if (std::isfinite (v))
        {
            channel[j] = v;
        }
        else
        {
            // A NaN or infinite sample becomes silence and is counted per channel, so one bad
            // stereo frame adds 2.
            channel[j] = 0.0f;
            ++nonFiniteSamples;
        }
    };

    for (int j = 0; j < length; ++j)
    {
        // Relies on the gain events being in sample order. An expression of 64 stamped at 10 moves
        // the target to about 0.504 when j is 10, and that sample is the first to use it.
        while (nextGain < gainCount && gainQueue[nextGain].sampleOffset <= static_cast<std::uint32_t> (j))
        {
            const auto& e = gainQueue[nextGain++];

            if (e.type == AdapterEventType::volume)
                volumeTarget = e.value;
            else
                expressionTarget = e.value;
        }

        // The three ramps advance once per frame and all channels share the product, so the stereo
        // balance and the ratio of main to auxiliary are unaffected.
        volumeGain += (volumeTarget - volumeGain) * gainCoefficient;
        expressionGain += (expressionTarget - expressionGain) * gainCoefficient;
        trimGain += (trimTarget - trimGain) * trimCoefficient;
        const auto g = expressionGain * volumeGain * trimGain;

        scale (main[0], j, g);
        scale (main[1], j, g);
        scale (aux[0], j, g);
        scale (aux[1], j, g);
    }

    gainCount = 0;
}

// The peak is measured after the controller gain, over the whole buffer and its first two
// channels, so it reflects what leaves the layer.
void SolmeaOrganLayerProcessor::publishDiagnostics (const juce::AudioBuffer<float>& buffer) noexcept
{
    float peak = 0.0f;

    for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

    publishedCounters[0].store (renderedSamples);
    publishedCounters[1].store (midiEvents);
    publishedCounters[2].store (queueOverflows);
    publishedCounters[3].store (rejectedEvents);
    publishedCounters[4].store (ignoredChannelEvents);
    publishedCounters[5].store (unsupportedEvents);
    publishedCounters[6].store (nonFiniteSamples);
    publishedQueuedEvents.store (static_cast<std::uint32_t> (eventCount));
    publishedActiveVoices.store (static_cast<std::uint32_t> (activeNoteCount()));
    publishedPeak.store (peak);
}

} // namespace solmeaorgan
