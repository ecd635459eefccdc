/*
 * Plays a tonewheel organ and a worship layer as one instrument, with an auto-mix that holds both
 * back when other music is loud. Queued events wait in time order until render hands those due in
 * the block to both engines. The organ then fills the scratch buffers and is filtered in three
 * bands, the layer is added, and the output stage applies gain, DC removal and a soft ceiling. The
 * key and pedal state in performance decides which notes the layer hears. A second engine state
 * can be prepared with the active one's settings; setters keep it in step while it is ready.
 */
#include "organ/hybrid/WorshipHybridEngine.h"
#include "organ/OrganMath.h"

#include "organ/hybrid/SoftProtect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    using math::smoothstep;

    constexpr float twoPiFloat = 6.2831855f;
    constexpr std::uint64_t stateBSeedTag = 0x4253544154455345ull;

    float unitOrDefault (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.35f; }
    // Filter memories fading towards silence would otherwise reach subnormal floats, which many
    // processors handle slowly; 1e-20 lies far above that range.
    float flushTiny (float v) noexcept { return std::abs (v) < 1.0e-20f ? 0.0f : v; }

    // At equal offsets an all-notes-off sorts after everything else, so a note-on queued for the
    // same sample is still silenced by it.
    int hybridEventPriority (EventType type) noexcept { return type == EventType::allNotesOff ? 1 : 0; }

    /** One smoothing step; within 1e-8 of the target, or once a float step no longer moves it, it has arrived. */
    float glide (float current, float target, float coefficient) noexcept
    {
        const auto next = current + (target - current) * coefficient;
        return (std::abs (target - next) < 1.0e-8f || next == current) ? target : next;
    }
}

WorshipHybridEngine::WorshipHybridEngine() noexcept
{
    std::memset (scratchMain, 0, sizeof scratchMain);
    std::memset (scratchAux, 0, sizeof scratchAux);
}

// Makes room for the layer at high intensity: the organ keeps a gain of 1 up to 0.55 and comes
// down to 0.92 at 1.0.
float WorshipHybridEngine::organTrimForIntensity (float value) noexcept
{
    const auto i = unitOrDefault (value);
    return 1.0f - 0.08f * smoothstep (std::clamp ((i - 0.55f) / 0.45f, 0.0f, 1.0f));
}

//==============================================================================
bool WorshipHybridEngine::prepare (const WorshipHybridPrepareSpec& newSpec) noexcept
{
    // Cleared first, so that any early return below leaves the engine refusing events and
    // rendering only silence.
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 32000.0 || newSpec.sampleRate > 192000.0
        || newSpec.maximumBlock < 1 || newSpec.maximumBlock > static_cast<std::uint64_t> (maximumRenderBlock))
        return false;

    spec = newSpec;

    // The corrected quality and seed must be in spec before prepareState runs, because it reads
    // the quality from there and is given the seed.
    if (spec.quality >= 3)
        spec.quality = 1;

    if (spec.seed == 0)
        spec.seed = defaultSeed;

    activeIndex = 0;
    stateBIsReady = false;

    if (! prepareState (states[0], spec.seed))
        return false;

    const auto fs = std::isfinite (spec.sampleRate) ? std::clamp (spec.sampleRate, 8000.0, 384000.0) : 48000.0;
    const auto g = 0.45 * fs;
    // One-pole smoothing coefficient for a corner frequency: at 48000 Hz, 180 Hz gives about 0.023
    // and 3200 Hz about 0.342.
    const auto corner = [fs, g] (double f) noexcept { return static_cast<float> (1.0 - std::exp (-twoPiFloat * std::min (g, f) / fs)); };
    c180 = corner (180.0);
    c900 = corner (900.0);
    c3200 = corner (3200.0);
    // Pole of the DC blocker in outputStage, with its corner at 8 Hz; at 48000 Hz it is about
    // 0.99895.
    dcPole = static_cast<float> (std::exp (-twoPiFloat * 8.0 / spec.sampleRate));

    intensity = unitOrDefault (intensity);
    outputGainSetting = std::isfinite (outputGainSetting) ? std::clamp (outputGainSetting, 0.0f, 1.5f) : 0.92f;
    // Per-sample coefficients with time constants of 90 ms for the intensity trim and 45 ms for
    // the output gain, used by glide.
    trimCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.090 * fs)));
    gainCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.045 * fs)));
    // Current and target start equal, so the first block does not fade in from an older value.
    trimCurrent = trimTarget = organTrimForIntensity (intensity);
    gainCurrent = gainTarget = outputGainSetting;

    applyIntensityTo (states[0], intensity);
    states[0].autoMix.setParameters (autoMixSettings);
    // Read back because setAutoMixParameters stores raw values while unprepared; from here on the
    // engine's copy holds the clamped ones. The control frame below is treated alike.
    autoMixSettings = states[0].autoMix.parameters();
    states[0].autoMix.setControlFrame (controls);
    controls = states[0].autoMix.controlFrame();

    queueCount = 0;
    renderedFrames = droppedEvents = rejectedEvents = nonFiniteSamples = 0;
    clearPerformanceState();
    std::memset (scratchMain, 0, sizeof scratchMain);
    std::memset (scratchAux, 0, sizeof scratchAux);
    lastGains = AutoMixGains {};
    lastMainPeak = lastAuxPeak = 0.0f;
    prepared = true;
    publishDiagnostics();
    return true;
}

// Brings one state up from the engine's current settings; both prepare and prepareStateB use it.
// The state's own flag is raised only at the very end, so a part that fails to prepare leaves it
// down.
bool WorshipHybridEngine::prepareState (EngineState& state, std::uint64_t seed) noexcept
{
    if (seed == 0)
        seed = defaultSeed;

    state.prepared = false;
    const auto quality = tonewheelQuality (spec.quality);

    TonewheelOrganPrepareSpec organSpec;
    organSpec.sampleRate = spec.sampleRate;
    organSpec.maximumBlock = spec.maximumBlock;
    // Different tags mixed into the one seed give the organ and the layer different seeds that are
    // still repeatable from run to run.
    organSpec.seed = seed ^ seedTag ("TONEWHEE");
    organSpec.quality = quality;

    WorshipPrepareSpec layerSpec;
    layerSpec.sampleRate = spec.sampleRate;
    layerSpec.maximumBlock = spec.maximumBlock;
    layerSpec.quality = quality;
    layerSpec.seed = seed ^ seedTag ("WORSHIPL");

    if (! state.tonewheel.prepare (organSpec) || ! state.worshipLayer.prepare (layerSpec)
        || ! state.autoMix.prepare ({ spec.sampleRate, spec.maximumBlock }))
        return false;

    // Set after the organ's prepare, together with quality and intensity, so these values are the
    // last ones written.
    state.tonewheel.parameters().setPlain (OrganParam::family, 3.0f);
    state.tonewheel.parameters().setPlain (OrganParam::quality, static_cast<float> (spec.quality));
    state.autoMix.setParameters (autoMixSettings);
    state.autoMix.setControlFrame (controls);
    applyIntensityTo (state, unitOrDefault (intensity));
    state.filters[0] = state.filters[1] = ContextFilterState {};
    state.prepared = true;
    return true;
}

// Drops queued events, held keys, counters and filter memories, but keeps the settings. Trim and
// gain jump to their targets, as there is no sound left to smooth.
void WorshipHybridEngine::reset() noexcept
{
    queueCount = 0;
    renderedFrames = droppedEvents = rejectedEvents = nonFiniteSamples = 0;
    clearPerformanceState();
    lastGains = AutoMixGains {};

    const auto resetState = [] (EngineState& s) noexcept
    {
        s.tonewheel.reset();
        s.worshipLayer.reset();
        s.autoMix.reset();
        s.filters[0] = s.filters[1] = ContextFilterState {};
    };

    resetState (active());

    // The second state is touched only when ready, since otherwise it may never have been
    // prepared.
    if (stateBIsReady)
        resetState (states[1]);

    trimCurrent = trimTarget = organTrimForIntensity (intensity);
    gainCurrent = gainTarget = outputGainSetting;
    publishDiagnostics();
}

void WorshipHybridEngine::clearPerformanceState() noexcept
{
    for (auto& p : performance)
        p = ManualPerformance {};
}

//==============================================================================
void WorshipHybridEngine::applyIntensityTo (EngineState& state, float value) noexcept
{
    state.tonewheel.parameters().setPlain (OrganParam::family, 3.0f);
    state.tonewheel.parameters().setPlain (OrganParam::worshipIntensity, value);
    state.worshipLayer.setWorshipIntensity (value);
}

void WorshipHybridEngine::setWorshipIntensity (float value) noexcept
{
    intensity = unitOrDefault (value);
    // Only the target moves here; contextualOrganPass glides the trim towards it sample by sample.
    // While unprepared, the stored intensity waits for prepare.
    trimTarget = organTrimForIntensity (intensity);

    if (! prepared)
        return;

    applyIntensityTo (active(), intensity);

    if (stateBIsReady)
        applyIntensityTo (states[1], intensity);
}

void WorshipHybridEngine::setOutputGain (float gain) noexcept
{
    // A non-finite gain leaves the last one in force, unlike a non-finite intensity, which falls
    // back to 0.35.
    if (! std::isfinite (gain))
        return;

    outputGainSetting = std::clamp (gain, 0.0f, 1.5f);
    gainTarget = outputGainSetting;
}

void WorshipHybridEngine::setAutoMixParameters (const AutoMixParameters& parameters) noexcept
{
    autoMixSettings = parameters;

    if (! prepared)
        return;

    active().autoMix.setParameters (parameters);
    // Keeps the clamped values rather than the raw ones, so the engine's copy matches what the
    // auto-mix really uses.
    autoMixSettings = active().autoMix.parameters();

    if (stateBIsReady)
        states[1].autoMix.setParameters (parameters);
}

void WorshipHybridEngine::setAutoMixControlFrame (const AutoMixControlFrame& frame) noexcept
{
    controls = frame;

    if (! prepared)
        return;

    active().autoMix.setControlFrame (frame);
    controls = active().autoMix.controlFrame();

    if (stateBIsReady)
        states[1].autoMix.setControlFrame (frame);
}

// Looks at notes only: a pedal that is down with no key held or sustained still counts as idle.
bool WorshipHybridEngine::performanceIsIdle() const noexcept
{
    for (const auto& p : performance)
        for (int n = 0; n < 128; ++n)
            if (p.held[n] || p.sustained[n])
                return false;

    return true;
}

// Refused while a note is held, sustained or an event is queued. dispatchEvent finds the layer's
// note-offs by comparing the mirrored manuals before and after an event, so dropping a manual in
// between would leave its notes sounding in the layer.
bool WorshipHybridEngine::setLayerManualMask (std::uint8_t mask) noexcept
{
    if (mask > 7 || queueCount != 0 || ! performanceIsIdle())
        return false;

    manualMask = mask;
    return true;
}

//==============================================================================
bool WorshipHybridEngine::prepareStateB (std::uint64_t seed) noexcept
{
    if (! prepared)
        return false;

    // Without a seed of its own, the second state takes one derived from the main seed, so the two
    // states differ but stay repeatable.
    if (seed == 0)
        seed = spec.seed ^ stateBSeedTag;

    // Lowered before the work begins, so a failed attempt does not leave a half-prepared state
    // marked as ready.
    stateBIsReady = false;

    if (! prepareState (states[1], seed))
        return false;

    // Follows prepareState, so the active state's settings replace the ones written there.
    cloneActiveConfigurationTo (states[1]);
    states[1].filters[0] = states[1].filters[1] = ContextFilterState {};
    stateBIsReady = true;
    publishDiagnostics();
    return true;
}

// Copies settings only: organ parameters, layer parameters, intensity and auto-mix inputs. Held
// notes, envelopes and filter memories are not carried over.
void WorshipHybridEngine::cloneActiveConfigurationTo (EngineState& target) noexcept
{
    auto& source = active();

    if (&target == &source)
        return;

    const auto values = source.tonewheel.parameters().snapshot();

    for (int id = 0; id < organParameterCount; ++id)
        target.tonewheel.parameters().setPlain (id, values[id]);

    target.tonewheel.parameters().setPlain (OrganParam::family, 3.0f);

    for (int layer = 0; layer < worshipLayerCount; ++layer)
        target.worshipLayer.setLayerParameters (static_cast<WorshipLayer> (layer),
                                                source.worshipLayer.layerParameters (static_cast<WorshipLayer> (layer)));

    // Hands over the intensity being aimed at, not a value caught halfway through a glide.
    target.worshipLayer.setWorshipIntensity (source.worshipLayer.targetWorshipIntensity());
    target.autoMix.setParameters (source.autoMix.parameters());
    target.autoMix.setControlFrame (source.autoMix.controlFrame());
}

void WorshipHybridEngine::discardStateB() noexcept
{
    if (stateBIsReady)
    {
        states[1].tonewheel.reset();
        states[1].worshipLayer.reset();
        states[1].autoMix.reset();
        states[1].filters[0] = states[1].filters[1] = ContextFilterState {};
    }

    stateBIsReady = false;
    published.stateBReady = false;
}

//==============================================================================
bool WorshipHybridEngine::refuse() noexcept
{
    // Counts events that never entered the queue; events taken from the queue but turned down by
    // an engine go to rejectedEvents in render.
    ++droppedEvents;
    return false;
}

bool WorshipHybridEngine::insertEvent (const NoteEvent& e) noexcept
{
    if (! prepared || queueCount >= static_cast<std::uint64_t> (eventCapacity))
        return refuse();

    const auto priority = hybridEventPriority (e.type);
    auto pos = queueCount;

    // Walks back from the end, shifting later events up by one. Equal events keep their arrival
    // order, and one that arrives in order costs a single comparison. With offsets 10, 20 and an
    // all-notes-off at 20, a new note-on at 20 lands between the last two.
    while (pos > 0)
    {
        const auto& prev = queue[pos - 1];

        if (prev.sampleOffset > e.sampleOffset || (prev.sampleOffset == e.sampleOffset && hybridEventPriority (prev.type) > priority))
        {
            queue[pos] = prev;
            --pos;
            continue;
        }

        break;
    }

    queue[pos] = e;
    ++queueCount;
    return true;
}

bool WorshipHybridEngine::queueNoteOn (Manual manual, int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    if (! validManual (manual) || note < 0 || note > 127)
        return refuse();

    // MIDI treats a note-on with velocity 0 as a note-off; negative values go the same way.
    if (velocity <= 0)
        return queueNoteOff (manual, note, sampleOffset);

    return insertEvent ({ EventType::noteOn, manual, static_cast<std::uint8_t> (note),
                          static_cast<std::uint8_t> (std::min (velocity, 127)), sampleOffset });
}

bool WorshipHybridEngine::queueNoteOff (Manual manual, int note, std::uint32_t sampleOffset) noexcept
{
    if (! validManual (manual) || note < 0 || note > 127)
        return refuse();

    return insertEvent ({ EventType::noteOff, manual, static_cast<std::uint8_t> (note), 0, sampleOffset });
}

bool WorshipHybridEngine::queueSustain (Manual manual, bool down, std::uint32_t sampleOffset) noexcept
{
    if (! validManual (manual))
        return refuse();

    return insertEvent ({ EventType::sustain, manual, 0, static_cast<std::uint8_t> (down ? 127 : 0), sampleOffset });
}

bool WorshipHybridEngine::queueAllNotesOff (Manual manual, std::uint32_t sampleOffset) noexcept
{
    if (! validManual (manual))
        return refuse();

    return insertEvent ({ EventType::allNotesOff, manual, 0, 0, sampleOffset });
}

bool WorshipHybridEngine::queueExpression (int value, std::uint32_t sampleOffset) noexcept
{
    // The manual is only a filler: expression and volume are dispatched by value alone.
    return insertEvent ({ EventType::expression, Manual::upper, 0, static_cast<std::uint8_t> (std::clamp (value, 0, 127)), sampleOffset });
}

bool WorshipHybridEngine::queueVolume (int value, std::uint32_t sampleOffset) noexcept
{
    return insertEvent ({ EventType::volume, Manual::upper, 0, static_cast<std::uint8_t> (std::clamp (value, 0, 127)), sampleOffset });
}

bool WorshipHybridEngine::queueAllNotesOffAll (std::uint32_t sampleOffset) noexcept
{
    // Room for all three is checked first, so either each manual gets its all-notes-off or none
    // does, and a refusal counts once.
    if (! prepared || queueCount + 3 > static_cast<std::uint64_t> (eventCapacity))
        return refuse();

    for (int m = 0; m < 3; ++m)
        insertEvent ({ EventType::allNotesOff, static_cast<Manual> (m), 0, 0, sampleOffset });

    return true;
}

bool WorshipHybridEngine::queueEvent (const NoteEvent& event) noexcept
{
    // The note and the manual later index the performance arrays, so both are checked before the
    // event is stored.
    if (! validManual (event.manual) || event.note > 127)
        return refuse();

    return insertEvent (event);
}

//==============================================================================
bool WorshipHybridEngine::effectiveLayerHeld (int note) const noexcept
{
    if (note < 0 || note > 127)
        return false;

    // A note counts once however many mirrored manuals hold or sustain it.
    for (int m = 0; m < 3; ++m)
        if (layerMirrors (m) && (performance[m].held[note] || performance[m].sustained[note]))
            return true;

    return false;
}

bool WorshipHybridEngine::dispatchTonewheelEvent (TonewheelOrganEngine& organ, const NoteEvent& e) noexcept
{
    switch (e.type)
    {
        case EventType::noteOn:      return organ.queueNoteOn (e.manual, e.note, e.value, e.sampleOffset);
        case EventType::noteOff:     return organ.queueNoteOff (e.manual, e.note, e.sampleOffset);
        case EventType::allNotesOff: return organ.queueAllNotesOff (e.manual, e.sampleOffset);
        case EventType::expression:  return organ.queueExpression (e.value, e.sampleOffset);
        case EventType::volume:      return organ.queueVolume (e.value, e.sampleOffset);
        case EventType::sustain:     return organ.queueSustain (e.manual, e.value != 0, e.sampleOffset);
    }

    // Reached only by a type outside the enumeration; render then counts the event as rejected.
    return false;
}

bool WorshipHybridEngine::dispatchWorshipEvent (WorshipLayerEngine& worship, const NoteEvent& e) noexcept
{
    switch (e.type)
    {
        case EventType::noteOn:      return worship.queueNoteOn (e.note, e.value, e.sampleOffset);
        case EventType::noteOff:     return worship.queueNoteOff (e.note, e.sampleOffset);
        case EventType::allNotesOff: return worship.queueAllNotesOff (e.sampleOffset);
        case EventType::expression:  return worship.queueExpression (static_cast<float> (e.value) / 127.0f, e.sampleOffset);
        case EventType::volume:
        case EventType::sustain:     return true;
    }

    return false;
}

// Gives the organ the event as it is, manual by manual, but the layer only the changes in the
// merged set of sounding notes. The pedal is worked out here, so the layer receives plain note-ons
// and note-offs. The result is false if either engine turned something down.
bool WorshipHybridEngine::dispatchEvent (EngineState& state, const NoteEvent& e) noexcept
{
    bool ok = dispatchTonewheelEvent (state.tonewheel, e);
    auto& worship = state.worshipLayer;

    // Volume reaches the organ only; the layer is not told.
    if (e.type == EventType::volume)
        return ok;

    // The layer call stands before ok, so it still runs when the organ has refused its part.
    if (e.type == EventType::expression)
        return worship.queueExpression (static_cast<float> (e.value) / 127.0f, e.sampleOffset) && ok;

    // Guards the index into performance below.
    if (static_cast<unsigned> (e.type) > 5u || ! validManual (e.manual))
        return ok;

    auto& p = performance[manualIndex (e.manual)];
    const auto offset = e.sampleOffset;

    // A pedal that stays where it is changes no note: the engine's full panic sends the pedal's state for every
    // channel and every reset, hundreds of times in one block, and each walk below over every note costs as much as
    // a short block's sound.
    if (e.type == EventType::sustain && p.pedalDown == (e.value != 0))
        return ok;

    // One note-on when a note first sounds on any mirrored manual, one note-off when the last one lets it go.
    bool before[128];

    for (int note = 0; note < 128; ++note)
        before[note] = effectiveLayerHeld (note);

    switch (e.type)
    {
        case EventType::noteOn:
            p.held[e.note] = true;
            // The key itself now holds the note, so the pedal's claim is dropped; the next
            // note-off decides it afresh.
            p.sustained[e.note] = false;
            break;

        case EventType::noteOff:
            p.held[e.note] = false;
            p.sustained[e.note] = p.pedalDown;
            break;

        case EventType::allNotesOff:
            std::fill (std::begin (p.held), std::end (p.held), false);
            std::fill (std::begin (p.sustained), std::end (p.sustained), false);
            // The pedal counts as up too, so a later pedal-down is a change again and is not
            // skipped by the check above.
            p.pedalDown = false;
            break;

        case EventType::sustain:
            p.pedalDown = e.value != 0;

            // Lifting the pedal ends only the notes whose key is already up.
            if (! p.pedalDown)
                for (int note = 0; note < 128; ++note)
                    if (! p.held[note])
                        p.sustained[note] = false;

            break;

        default:
            break;
    }

    // With note 60 down on two mirrored manuals, the second note-on and the first note-off send
    // nothing; only the last release yields a note-off. One pedal or all-notes-off event can end
    // many notes here, all at its own offset.
    for (int note = 0; note < 128; ++note)
    {
        const bool after = effectiveLayerHeld (note);

        if (after && ! before[note] && e.type == EventType::noteOn)
            ok = worship.queueNoteOn (note, e.value, offset) && ok;
        else if (before[note] && ! after)
            ok = worship.queueNoteOff (note, offset) && ok;
    }

    return ok;
}

// Drops the first entries, already dispatched, and moves the rest to the front with offsets
// counted from the next block: 700 after a block of 512 becomes 188. The write index never passes
// the read index, and equal shifts keep the queue sorted.
void WorshipHybridEngine::carryEvents (std::size_t first, std::uint64_t frames) noexcept
{
    std::uint64_t kept = 0;

    for (auto i = static_cast<std::uint64_t> (first); i < queueCount; ++i)
    {
        auto e = queue[i];
        e.sampleOffset = e.sampleOffset > frames ? static_cast<std::uint32_t> (e.sampleOffset - frames) : 0u;
        queue[kept++] = e;
    }

    queueCount = kept;
}

//==============================================================================
void WorshipHybridEngine::clearOutput (const WorshipHybridAudioBlock& block) noexcept
{
    // Capped at the scratch size, so a refused block with a larger count has just its first
    // maximumRenderBlock frames cleared.
    const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (block.numFrames, maximumRenderBlock));

    if (n == 0)
        return;

    const auto clear = [n] (float* p) noexcept { std::fill (p, p + n, 0.0f); };

    if (block.mainLeft != nullptr)
        clear (block.mainLeft);

    if (block.mainRight != nullptr && block.mainRight != block.mainLeft)
        clear (block.mainRight);

    if (block.auxiliaryLeft != nullptr)
        clear (block.auxiliaryLeft);

    if (block.auxiliaryRight != nullptr && block.auxiliaryRight != block.auxiliaryLeft)
        clear (block.auxiliaryRight);
}

// The order of steps is fixed: events first, then the gains, the organ, its filters, the layer and
// the output. A refused block is filled with silence and leaves the queue as it was.
bool WorshipHybridEngine::render (const WorshipHybridAudioBlock& block) noexcept
{
    const auto n = block.numFrames;

    if (block.mainLeft == nullptr || ! prepared || n == 0 || n > static_cast<std::uint64_t> (maximumRenderBlock) || n > spec.maximumBlock)
    {
        clearOutput (block);
        return false;
    }

    auto& state = active();

    std::size_t dispatched = 0;

    // The queue is sorted, so the loop can stop at the first later event. In a block of 512,
    // offset 511 is sent now and 512 waits to become offset 0 of the next block.
    while (dispatched < queueCount && queue[dispatched].sampleOffset < n)
    {
        if (! dispatchEvent (state, queue[dispatched]))
            ++rejectedEvents;

        ++dispatched;
    }

    carryEvents (dispatched, n);

    // The auto-mix moves once per block, and its gains hold for the whole block.
    const auto gains = state.autoMix.advance (n);
    lastGains = gains;
    state.worshipLayer.setAutoMixLayerGain (gains.layerGain);

    // The organ is given only the main pair, so the auxiliary pair would otherwise still hold the
    // last block when renderAdd receives it.
    std::fill (scratchAux[0], scratchAux[0] + n, 0.0f);
    std::fill (scratchAux[1], scratchAux[1] + n, 0.0f);

    if (! state.tonewheel.render ({ scratchMain[0], scratchMain[1], n }))
    {
        clearOutput (block);
        return false;
    }

    // Runs before the layer is added, so the band gains, protection and trim act on the organ
    // alone.
    contextualOrganPass (state, n, gains);

    WorshipAudioBlock layerBlock;
    layerBlock.mainLeft = scratchMain[0];
    layerBlock.mainRight = scratchMain[1];
    layerBlock.auxiliaryLeft = scratchAux[0];
    layerBlock.auxiliaryRight = scratchAux[1];
    layerBlock.numFrames = n;
    state.worshipLayer.renderAdd (layerBlock);

    outputStage (state, block, gains);
    renderedFrames += n;
    publishDiagnostics();
    return true;
}

void WorshipHybridEngine::contextualOrganPass (EngineState& state, std::uint64_t frames, const AutoMixGains& gains) noexcept
{
    const auto protection = std::isfinite (gains.protectionGain) ? gains.protectionGain : 1.0f;
    // The square root halves the protection in decibels: a gain of 0.81 is applied as 0.9.
    const auto p = protection < 0.0f ? 0.0f : std::sqrt (std::min (protection, 1.25f));
    const auto lowMid = gains.lowMidGain;
    const auto mid = gains.midGain;

    for (std::uint64_t i = 0; i < frames; ++i)
    {
        // Stepped once per frame, outside the channel loop, so both channels get the same trim and
        // the glide keeps its speed.
        trimCurrent = glide (trimCurrent, trimTarget, trimCoefficient);

        for (int c = 0; c < 2; ++c)
        {
            auto& f = state.filters[c];
            auto& sample = scratchMain[c][i];
            // A non-finite sample must not reach the filters, because their memories would carry
            // it into every later sample.
            const auto x = std::isfinite (sample) ? sample : 0.0f;
            f.low3200 += (x - f.low3200) * c3200;
            f.low180 += (x - f.low180) * c180;
            f.low900 += (x - f.low900) * c900;
            // The differences between the low-passes split the signal into bands that add up
            // again: with both band gains at 1 the sum is x itself, so an idle auto-mix does not
            // colour the organ.
            auto y = (f.low180 + lowMid * (f.low900 - f.low180) + mid * (f.low3200 - f.low900) + (x - f.low3200)) * p;
            f.low180 = flushTiny (f.low180);
            f.low900 = flushTiny (f.low900);
            f.low3200 = flushTiny (f.low3200);

            if (! std::isfinite (y))
                y = 0.0f;

            sample = y * trimCurrent;
        }
    }
}

void WorshipHybridEngine::outputStage (EngineState& state, const WorshipHybridAudioBlock& block, const AutoMixGains& gains) noexcept
{
    // A missing right pointer, or one equal to the left, means mono; the left buffer then gets the
    // mean of both channels.
    const bool stereoMain = block.mainRight != nullptr && block.mainRight != block.mainLeft;
    const bool hasAux = block.auxiliaryLeft != nullptr;
    const bool stereoAux = block.auxiliaryRight != nullptr && block.auxiliaryRight != block.auxiliaryLeft;
    float mainPeak = 0.0f, auxPeak = 0.0f;

    for (std::uint64_t i = 0; i < block.numFrames; ++i)
    {
        gainCurrent = glide (gainCurrent, gainTarget, gainCoefficient);

        const auto g = gainCurrent * gains.masterGain;
        float main[2], aux[2];

        for (int c = 0; c < 2; ++c)
        {
            main[c] = g * scratchMain[c][i];
            // The lift applies to the auxiliary path only, on top of the gain it shares with the
            // main path.
            aux[c] = g * gains.liftGain * scratchAux[c][i];

            for (auto* v : { &main[c], &aux[c] })
            {
                if (! std::isfinite (*v))
                {
                    *v = 0.0f;
                    ++nonFiniteSamples;
                }
            }

            auto& f = state.filters[c];
            // DC blocker: a steady input cancels in the difference, and what remains in the output
            // dies away through dcPole. Only the main path has one.
            auto y = (main[c] - f.dcInput) + dcPole * f.dcOutput;
            f.dcInput = main[c];

            if (! std::isfinite (y))
                y = 0.0f;

            y = flushTiny (y);
            // The memory keeps the value from before the soft ceiling, so limiting does not feed
            // back into the filter.
            f.dcOutput = y;
            // At 0.985 the main path gives 0.82 + 0.165 / 2 = 0.9025; the auxiliary path bends
            // much earlier, turning 0.5 into 0.42.
            main[c] = softProtect (y, 0.82f, 0.985f);
            aux[c] = softProtect (aux[c], 0.34f, 0.5f);
            // Measured per channel before any mono mix, so in mono the reported peak can exceed
            // the largest sample written.
            mainPeak = std::max (mainPeak, std::abs (main[c]));
            auxPeak = std::max (auxPeak, std::abs (aux[c]));
        }

        if (stereoMain)
        {
            block.mainLeft[i] = main[0];
            block.mainRight[i] = main[1];
        }
        else
        {
            block.mainLeft[i] = 0.5f * (main[0] + main[1]);
        }

        if (hasAux)
        {
            if (stereoAux)
            {
                block.auxiliaryLeft[i] = aux[0];
                block.auxiliaryRight[i] = aux[1];
            }
            else
            {
                block.auxiliaryLeft[i] = 0.5f * (aux[0] + aux[1]);
            }
        }
    }

    lastMainPeak = mainPeak;
    lastAuxPeak = auxPeak;
}

// Copies the working counters and the active state's figures into published in one go. An event
// refused between blocks therefore shows up only at the next call.
void WorshipHybridEngine::publishDiagnostics() noexcept
{
    const auto& state = active();
    const auto layerDiagnostics = state.worshipLayer.diagnostics();

    published.renderedFrames = renderedFrames;
    published.droppedEvents = droppedEvents;
    published.rejectedEvents = rejectedEvents;
    published.nonFiniteSamples = nonFiniteSamples;
    published.pendingEvents = static_cast<std::uint32_t> (queueCount);
    published.activeOrganKeys = static_cast<std::uint32_t> (state.tonewheel.totalActiveNotes());
    published.heldWorshipVoices = layerDiagnostics.heldVoices;
    published.releasingWorshipVoices = layerDiagnostics.releasingVoices;
    published.mainPeak = lastMainPeak;
    published.auxiliaryPeak = lastAuxPeak;
    published.worshipIntensity = intensity;
    published.gains = lastGains;
    published.stateBReady = stateBIsReady;
}

} // namespace solmeaorgan
