/*
 * Turns timestamped note, pedal and controller events into organ audio, one block at a time. The
 * queue functions sort events into one list, and render() applies each at its sample, which
 * changes the key state held per manual. Every sample then reads the shared wheel bank through
 * those keys, adds click, percussion and leakage, and steps the bank once. The three manuals go
 * through their own scanners as whole blocks before they are mixed into the amp and the rotary.
 * prepare() has to succeed before render() produces anything, and store revisions decide when new
 * parameters are picked up.
 */
#include "organ/tonewheel/TonewheelOrganEngine.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    // These positions also order the 27 drawbar gains (nine per manual), the scanners and the
    // left/right pairs in scratch, so changing one means changing them all.
    constexpr int upperIndex = 0, lowerIndex = 1, pedalIndex = 2;

    MultiContactParameters contactRecord (std::uint8_t quality) noexcept
    {
        MultiContactParameters p;
        if (quality == 0)
        {
            p.jitterMs = 0.08f;
            p.bounceAmount = 0.025f;
        }
        return p;
    }

    KeyClickParameters clickRecord (std::uint8_t quality) noexcept
    {
        KeyClickParameters p;
        if (quality == 0)
            p.highCutHz = 5600.0f;
        return p;
    }

    // One tag per manual, mixed into the engine seed so that the three click generators do not
    // start from the same seed.
    constexpr std::uint64_t clickSeedTags[3] = { 0xDD7B30FA34193950ull, 0x7F22BA31B5C7BD6Full, 0x99EA246F368C317Aull };
    // Different start phases keep the three scanners from running in step with each other.
    constexpr float scannerPhases[3] = { 0.137f, 0.31f, 0.483f };
}

TonewheelOrganEngine::TonewheelOrganEngine() noexcept
{
    for (auto& m : manuals)
        clearManual (m);

    for (auto& row : scratch)
        std::fill (std::begin (row), std::end (row), 0.0f);
}

// One-pole coefficient for a time constant in milliseconds. At 48 kHz, 18 ms is 864 samples and
// gives 1 - exp(-1/864), about 0.00116 per step. The divisor is held at one sample or more, so a
// time of zero gives about 0.632 instead of a division by zero.
float TonewheelOrganEngine::smoothingCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / std::max (1.0, ms * sampleRate / 1000.0)));
}

// A value that is not finite becomes unity gain, so a bad parameter cannot put NaN or infinity
// into the smoothed master level. For example, -20 dB gives 0.1.
float TonewheelOrganEngine::decibelsToGain (float dB) noexcept
{
    return std::isfinite (dB) ? std::pow (10.0f, dB / 20.0f) : 1.0f;
}

bool TonewheelOrganEngine::prepare (const TonewheelOrganPrepareSpec& newSpec) noexcept
{
    // Cleared first so that any early return below leaves the engine refusing to render, even if
    // an earlier prepare() had succeeded.
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 32000.0 || newSpec.sampleRate > 384000.0
        || newSpec.maximumBlock < 1 || newSpec.maximumBlock > static_cast<std::uint64_t> (maximumRenderBlock))
        return false;

    spec = newSpec;

    if (spec.seed == 0)
        spec.seed = seedTag ("SOLMEAOR");

    const auto S = spec.seed;
    const auto rate = spec.sampleRate;

    if (! bank.prepare (rate, S, spec.quality == 0 ? 0.0 : 0.12))
        return false;

    // Foldback is resolved here for all 128 notes and nine drawbars, so the audio loop needs just
    // a table lookup. The range check also guarantees that each wheel number fits the 8-bit entry
    // and is a valid index into the bank.
    for (int note = 0; note < 128; ++note)
    {
        for (int d = 0; d < 9; ++d)
        {
            const auto r = HarmonicFoldback::map (d, note);

            if (! r.valid || r.wheel < 0 || r.wheel > 95)
                return false;

            foldbackMap[note][d] = static_cast<std::uint8_t> (r.wheel);
        }
    }

    for (int m = 0; m < 3; ++m)
    {
        // The multiplier is m + 1 because with m alone the upper manual would get the plain engine
        // seed, the one the wheel bank already uses.
        const auto keyingSeed = S ^ (static_cast<std::uint64_t> (m + 1) * goldenGamma);

        if (! manuals[m].keying.prepare (rate, keyingSeed, contactRecord (spec.quality)))
            return false;

        if (! manuals[m].click.prepare (rate, S ^ clickSeedTags[m], clickRecord (spec.quality)))
            return false;

        ScannerPrepareSpec scannerSpec;
        scannerSpec.sampleRate = rate;
        scannerSpec.maximumBlock = spec.maximumBlock;
        // Folds the upper half of the 64-bit seed into the lower, so both halves influence the
        // 32-bit scanner seed.
        scannerSpec.seed = static_cast<std::uint32_t> (keyingSeed ^ (keyingSeed >> 32));
        scannerSpec.initialPhase = scannerPhases[m];

        if (! scanners[m].prepare (scannerSpec))
            return false;
    }

    if (! percussion.prepare (rate, HarmonicPercussionParameters {}))
        return false;

    if (! character.prepare (rate, S ^ seedTag ("CHARACTE"), TonewheelCharacterParameters {}))
        return false;

    OrganAmpPrepareSpec ampSpec;
    ampSpec.sampleRate = rate;
    ampSpec.maximumBlock = spec.maximumBlock;
    ampSpec.oversampling = spec.quality == 2 ? 4 : 2;

    if (! amp.prepare (ampSpec))
        return false;

    RotaryPrepareSpec rotarySpec;
    rotarySpec.sampleRate = rate;
    rotarySpec.maximumBlock = spec.maximumBlock;
    rotarySpec.hornInitialPhase = 0.083f;
    rotarySpec.drumInitialPhase = 0.617f;

    if (! rotary.prepare (rotarySpec))
        return false;

    // Preparing discards earlier parameter edits and puts the chosen quality back over the
    // defaults. The revision is taken after these writes, so they do not count as a pending change
    // at the first block.
    store.resetToDefaults();
    store.setPlain (OrganParam::quality, static_cast<float> (spec.quality));
    appliedRevision = store.revision();
    const auto snapshot = store.snapshot();

    drawbarSmoothing = smoothingCoefficient (rate, 18.0);
    levelSmoothing = smoothingCoefficient (rate, 12.0);

    expressionCurrent = expressionTarget = snapshot[OrganParam::expression];
    masterCurrent = masterTarget = decibelsToGain (snapshot[OrganParam::masterGain]);
    volumeCurrent = volumeTarget = 1.0f;
    voiceNormalisation = 1.0f;

    updateBlockTargets (snapshot);
    std::copy (std::begin (drawbarTarget), std::end (drawbarTarget), std::begin (drawbarCurrent));

    prepared = true;
    reset();
    return true;
}

// Silences a manual at once, unlike applyAllNotesOff(), which lets contacts open and notes fade
// from the list. The note list itself needs no clearing, since activeCount = 0 puts its entries
// out of reach.
void TonewheelOrganEngine::clearManual (ManualState& m) noexcept
{
    m.keying.reset();
    m.busbar.invalidate();
    m.click.reset();
    // -1 marks a note as absent from the active list. Zero would not do, because it is a valid
    // position there.
    std::fill (std::begin (m.activeSlot), std::end (m.activeSlot), static_cast<std::int16_t> (-1));
    std::fill (std::begin (m.velocity), std::end (m.velocity), static_cast<std::uint8_t> (0));
    std::fill (std::begin (m.held), std::end (m.held), static_cast<std::uint8_t> (0));
    std::fill (std::begin (m.sustained), std::end (m.sustained), static_cast<std::uint8_t> (0));
    m.activeCount = 0;
    m.sustainDown = false;
}

void TonewheelOrganEngine::reset() noexcept
{
    // Drops queued events too, including those meant for later blocks.
    queueLength = 0;
    rejectedEvents = 0;
    bank.resetPhases();
    character.reset();
    percussion.reset();
    amp.reset();
    rotary.reset();

    for (int m = 0; m < 3; ++m)
    {
        clearManual (manuals[m]);
        scanners[m].reset();
    }

    std::fill (std::begin (pedalKeyHeld), std::end (pedalKeyHeld), static_cast<std::uint8_t> (0));
    std::fill (std::begin (pedalVelocity), std::end (pedalVelocity), static_cast<std::uint8_t> (0));
    pedalMonoNote = -1;

    // A reset keeps the configuration: rows written since the last block are applied now rather than dropped, and
    // the drawbars take their gains without a glide.
    const auto revision = store.revision();
    const auto snapshot = store.snapshot();

    if (revision != appliedRevision)
        updateBlockTargets (snapshot);

    appliedRevision = revision;
    std::copy (std::begin (drawbarTarget), std::end (drawbarTarget), std::begin (drawbarCurrent));
    percussionEnabled = snapshot[OrganParam::percussionEnabled] >= 0.5f;
    // An expression value that is not finite falls to 0, which is silence, while a bad master gain
    // falls back to unity in decibelsToGain().
    expressionCurrent = expressionTarget = std::isfinite (snapshot[OrganParam::expression]) ? std::clamp (snapshot[OrganParam::expression], 0.0f, 1.0f) : 0.0f;
    masterCurrent = masterTarget = decibelsToGain (snapshot[OrganParam::masterGain]);
    // Volume has no copy in the store, so a reset returns it to full instead of to the last volume
    // event.
    volumeCurrent = volumeTarget = 1.0f;
    voiceNormalisation = 1.0f;

    published = TonewheelOrganDiagnostics {};
    renderedCounter.store (0);
    nonFiniteCounter.store (0);
}

//==============================================================================
bool TonewheelOrganEngine::refuse() noexcept
{
    ++rejectedEvents;
    return false;
}

// Insertion sort from the back, by offset and then by priority, with lower priority numbers first.
// The comparisons are strict, so equal events keep their arrival order: with offsets 10 and 20
// queued, a new 10 of the same priority moves 20 up and lands between them. render() relies on
// this order to stop at the first event that is not yet due.
bool TonewheelOrganEngine::insertEvent (const NoteEvent& event) noexcept
{
    if (queueLength >= static_cast<std::uint64_t> (eventCapacity))
        return refuse();

    const auto priority = eventPriority (event.type);
    auto pos = queueLength;

    while (pos > 0)
    {
        const auto& prev = queue[pos - 1];

        if (prev.sampleOffset > event.sampleOffset
            || (prev.sampleOffset == event.sampleOffset && eventPriority (prev.type) > priority))
        {
            queue[pos] = prev;
            --pos;
            continue;
        }

        break;
    }

    queue[pos] = event;
    ++queueLength;
    return true;
}

bool TonewheelOrganEngine::queueNoteOn (Manual manual, int note, int velocity, std::uint32_t offset) noexcept
{
    if (! validManual (manual) || note < 0 || note > 127)
        return refuse();

    // MIDI convention: a note-on with velocity 0 is a release.
    if (velocity <= 0)
        return queueNoteOff (manual, note, offset);

    return insertEvent ({ EventType::noteOn, manual, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (std::min (velocity, 127)), offset });
}

bool TonewheelOrganEngine::queueNoteOff (Manual manual, int note, std::uint32_t offset) noexcept
{
    if (! validManual (manual) || note < 0 || note > 127)
        return refuse();

    return insertEvent ({ EventType::noteOff, manual, static_cast<std::uint8_t> (note), 0, offset });
}

bool TonewheelOrganEngine::queueAllNotesOff (Manual manual, std::uint32_t offset) noexcept
{
    if (! validManual (manual))
        return refuse();

    return insertEvent ({ EventType::allNotesOff, manual, 0, 0, offset });
}

bool TonewheelOrganEngine::queueSustain (Manual manual, bool down, std::uint32_t offset) noexcept
{
    if (! validManual (manual))
        return refuse();

    return insertEvent ({ EventType::sustain, manual, 0, static_cast<std::uint8_t> (down ? 127 : 0), offset });
}

bool TonewheelOrganEngine::queueExpression (int value, std::uint32_t offset) noexcept
{
    // The manual field is just a filler here, since applyEvent() ignores it for expression and
    // volume.
    return insertEvent ({ EventType::expression, Manual::upper, 0, static_cast<std::uint8_t> (std::clamp (value, 0, 127)), offset });
}

bool TonewheelOrganEngine::queueVolume (int value, std::uint32_t offset) noexcept
{
    return insertEvent ({ EventType::volume, Manual::upper, 0, static_cast<std::uint8_t> (std::clamp (value, 0, 127)), offset });
}

bool TonewheelOrganEngine::queueEvent (const NoteEvent& event) noexcept
{
    // Ready-made events skip the checks of the other queue functions, so they are checked here.
    // The handlers use the note and manual as array indices without testing them again.
    if (static_cast<unsigned> (event.type) > 5u || ! validManual (event.manual) || event.note > 127 || event.value > 127)
        return refuse();

    return insertEvent (event);
}

//==============================================================================
void TonewheelOrganEngine::applyEvent (const NoteEvent& e) noexcept
{
    switch (e.type)
    {
        case EventType::noteOn:      applyNoteOn (e.manual, e.note, e.value); break;
        case EventType::noteOff:     applyNoteOff (e.manual, e.note); break;
        case EventType::allNotesOff: applyAllNotesOff (e.manual); break;
        case EventType::expression:
            expressionTarget = static_cast<float> (e.value) / 127.0f;
            // Written back so that a later reset(), which takes expression from the store, keeps
            // the pedal's last position.
            store.setPlain (OrganParam::expression, expressionTarget);
            break;
        case EventType::volume:      volumeTarget = static_cast<float> (e.value) / 127.0f; break;
        // Values from 64 up count as pedal down, as for a MIDI sustain controller.
        case EventType::sustain:     applySustain (e.manual, e.value > 63); break;
        default: break;
    }
}

// activeNotes is a dense list and activeSlot its inverse, so membership is one lookup. A note
// already listed is left where it is, which makes a repeated strike harmless to the list.
bool TonewheelOrganEngine::ensureManualActive (ManualState& m, int note) noexcept
{
    if (m.activeSlot[note] >= 0)
        return true;

    if (m.activeCount >= 128)
        return false;

    m.activeSlot[note] = static_cast<std::int16_t> (m.activeCount);
    m.activeNotes[m.activeCount++] = static_cast<std::uint8_t> (note);
    return true;
}

// Constant-time removal that moves the last note into the gap. Removing index 0 from 60, 64, 67
// leaves 67, 64 with activeSlot[67] = 0 and activeSlot[60] = -1. Order is not kept, so a loop that
// removes must look at the same index again.
void TonewheelOrganEngine::removeManualActiveAt (ManualState& m, int index) noexcept
{
    const int note = m.activeNotes[index];
    const auto last = static_cast<int> (--m.activeCount);

    if (index != last)
    {
        m.activeNotes[index] = m.activeNotes[last];
        m.activeSlot[m.activeNotes[index]] = static_cast<std::int16_t> (index);
    }

    m.activeSlot[note] = -1;
}

void TonewheelOrganEngine::activateManualNote (ManualState& m, int note, int velocity, bool withClick) noexcept
{
    m.velocity[note] = static_cast<std::uint8_t> (std::clamp (velocity, 1, 127));

    if (! ensureManualActive (m, note))
        ++rejectedEvents;

    m.keying.noteOn (note, velocity);

    if (withClick)
        m.click.noteOn (note, velocity);
}

void TonewheelOrganEngine::releaseManualNote (ManualState& m, int note, bool withClick) noexcept
{
    m.keying.noteOff (note);

    if (withClick)
        m.click.noteOff (note);
}

void TonewheelOrganEngine::applyNoteOn (Manual manual, int note, int velocity) noexcept
{
    const auto mi = manualIndex (manual);

    // For the pedal this records just the key state; refreshPedalVoices() decides what sounds. The
    // pedal's held flags therefore mean "sounding", while pedalKeyHeld means "key down".
    if (mi == pedalIndex)
    {
        auto& ped = manuals[pedalIndex];
        const bool wasSustained = ped.sustained[note] != 0;
        const bool keyWasDown = pedalKeyHeld[note] != 0;
        pedalKeyHeld[note] = 1;
        pedalVelocity[note] = static_cast<std::uint8_t> (velocity);
        ped.sustained[note] = 0;

        // The note is still ringing from the sustain pedal, so refreshPedalVoices() would see no
        // change and start nothing. The new strike has to be triggered here.
        if (wasSustained && ! keyWasDown && ped.held[note] != 0)
            activateManualNote (ped, note, velocity, true);

        refreshPedalVoices();
        return;
    }

    auto& m = manuals[mi];
    m.held[note] = 1;
    m.sustained[note] = 0;
    m.velocity[note] = static_cast<std::uint8_t> (velocity);

    if (! ensureManualActive (m, note))
        ++rejectedEvents;

    m.keying.noteOn (note, velocity);
    m.click.noteOn (note, velocity);

    // Percussion belongs to the upper manual alone.
    if (mi == upperIndex && percussionEnabled)
        percussion.noteOn (note, velocity);
}

void TonewheelOrganEngine::applyNoteOff (Manual manual, int note) noexcept
{
    const auto mi = manualIndex (manual);

    if (mi == pedalIndex)
    {
        auto& ped = manuals[pedalIndex];
        pedalKeyHeld[note] = 0;
        ped.sustained[note] = ped.sustainDown ? 1 : 0;
        refreshPedalVoices();
        return;
    }

    auto& m = manuals[mi];
    m.held[note] = 0;
    // The click follows the key itself and is released even under sustain, while the contacts stay
    // closed until applySustain() lifts them.
    m.click.noteOff (note);

    if (m.sustainDown)
        m.sustained[note] = 1;
    else
        m.keying.noteOff (note);

    if (mi == upperIndex)
        percussion.noteOff (note);
}

void TonewheelOrganEngine::applySustain (Manual manual, bool down) noexcept
{
    const auto mi = manualIndex (manual);
    auto& m = manuals[mi];

    // Repeated pedal messages with the same state change nothing, so they cannot retrigger or cut
    // notes.
    if (m.sustainDown == down)
        return;

    m.sustainDown = down;

    if (mi == pedalIndex)
    {
        // Keys still down are left alone; released ones lose their last reason to sound and are
        // stopped by the refresh.
        if (! down)
            for (int n = 0; n < 128; ++n)
                if (pedalKeyHeld[n] == 0)
                    m.sustained[n] = 0;

        refreshPedalVoices();
        return;
    }

    if (! down)
    {
        for (int n = 0; n < 128; ++n)
        {
            if (m.sustained[n] != 0 && m.held[n] == 0)
            {
                m.sustained[n] = 0;
                m.keying.noteOff (n);
            }
        }
    }
}

void TonewheelOrganEngine::applyAllNotesOff (Manual manual) noexcept
{
    const auto mi = manualIndex (manual);
    auto& m = manuals[mi];

    if (mi == pedalIndex)
    {
        std::fill (std::begin (pedalKeyHeld), std::end (pedalKeyHeld), static_cast<std::uint8_t> (0));
        // Must be cleared along with the keys. If it kept the old note, the next press of that
        // same key would look like no change to refreshPedalVoices() and stay silent.
        pedalMonoNote = -1;
    }

    m.sustainDown = false;
    std::fill (std::begin (m.held), std::end (m.held), static_cast<std::uint8_t> (0));
    std::fill (std::begin (m.sustained), std::end (m.sustained), static_cast<std::uint8_t> (0));
    // Notes stay in the active list for now; renderManualSample() removes them once their contacts
    // are inaudible.
    m.keying.allNotesOff();
    m.click.allNotesOff();

    if (mi == upperIndex)
        percussion.allNotesOff();
}

// Brings the sounding pedal notes in line with the keys and sustain flags. It acts on differences
// alone, so calling it again without a change does nothing. In polyphonic mode each note is
// compared on its own; in mono mode a single note is chosen and swapped in.
void TonewheelOrganEngine::refreshPedalVoices() noexcept
{
    auto& ped = manuals[pedalIndex];

    if (polyphonicPedal)
    {
        for (int n = 0; n < 128; ++n)
        {
            const bool wanted = pedalKeyHeld[n] != 0 || ped.sustained[n] != 0;
            const bool sounding = ped.held[n] != 0;

            if (wanted && ! sounding)
            {
                ped.held[n] = 1;
                activateManualNote (ped, n, pedalVelocity[n], true);
            }
            else if (sounding && ! wanted)
            {
                ped.held[n] = 0;
                releaseManualNote (ped, n, true);
            }
        }

        pedalMonoNote = -1;
        return;
    }

    int target = -1;

    // The lowest key down wins. With 40 sounding, pressing 36 takes over, and releasing 36 while
    // 40 is still down brings 40 back, even under sustain, because pressed keys come before
    // sustained ones.
    for (int n = 0; n < 128; ++n)
    {
        if (pedalKeyHeld[n] != 0)
        {
            target = n;
            break;
        }
    }

    if (target < 0)
    {
        // With no key down, the note now sounding keeps ringing even if a lower one is also
        // flagged as sustained.
        if (pedalMonoNote >= 0 && ped.sustained[pedalMonoNote] != 0)
            return;

        // Gets past the check above when there is no current note, for example after a mode change
        // under sustain, and then picks the lowest sustained one.
        for (int n = 0; n < 128; ++n)
        {
            if (ped.sustained[n] != 0)
            {
                target = n;
                break;
            }
        }
    }

    if (target == pedalMonoNote)
        return;

    // The old note is released before the new one starts, so in mono mode at most one pedal note
    // has its held flag set.
    if (pedalMonoNote >= 0)
    {
        ped.held[pedalMonoNote] = 0;
        releaseManualNote (ped, pedalMonoNote, true);
    }

    pedalMonoNote = target;

    if (target >= 0)
    {
        ped.held[target] = 1;
        activateManualNote (ped, target, pedalVelocity[target], true);
    }
}

// Stops all pedal voices but keeps the key, velocity and sustain records, so the refresh restarts
// whatever is still wanted under the new mode.
void TonewheelOrganEngine::updatePedalMode (bool polyphonic) noexcept
{
    polyphonicPedal = polyphonic;
    auto& ped = manuals[pedalIndex];
    ped.keying.allNotesOff();
    ped.click.allNotesOff();
    std::fill (std::begin (ped.held), std::end (ped.held), static_cast<std::uint8_t> (0));
    pedalMonoNote = -1;
    refreshPedalVoices();
}

//==============================================================================
float TonewheelOrganEngine::directNoteSample (const ManualState& m, int n, const float* drawbars) const noexcept
{
    float w = 0.0f, v = 0.0f;
    const auto* wheels = foldbackMap[n];

    for (int d = 0; d < 9; ++d)
    {
        const auto D = drawbars[d];

        if (D > 1.0e-6f)
        {
            const auto dc = D * m.keying.contactGain (n, d);
            w += dc;
            v += dc * bank.sample (wheels[d]);
        }
    }

    // Crosstalk is taken around the wheel of the 8' drawbar, index 2, and grows with note number.
    // If all nine contact weights were 1, w would be 9 and the factor 1.98, just under the cap of
    // 2.
    const auto x = character.crosstalkSample (bank, wheels[2], static_cast<float> (n) / 127.0f);
    return v + std::min (0.22f * w, 2.0f) * x;
}

// Sums a manual's notes and also retires the finished ones, so the active list shrinks here and
// not at note-off. The direct path visits each active note; the busbar path takes settled notes as
// one weighted wheel sum and visits just those whose contacts are moving.
float TonewheelOrganEngine::renderManualSample (int mi, float level) noexcept
{
    auto& m = manuals[mi];
    const float* drawbars = drawbarCurrent + mi * 9;
    float sum = 0.0f;

    // A note leaves once its contacts are all open and nothing holds it; a resting note never does.
    const auto finished = [&m] (int n) { return ! m.keying.isAudible (n) && m.held[n] == 0 && m.sustained[n] == 0; };

    if (directKeyMixing)
    {
        for (int i = 0; i < static_cast<int> (m.activeCount);)
        {
            const int n = m.activeNotes[i];

            if (finished (n))
            {
                // The index is not advanced, because removal has put another note in this place.
                removeManualActiveAt (m, i);
                continue;
            }

            sum += directNoteSample (m, n, drawbars);
            ++i;
        }
    }
    else if (m.activeCount > 0)
    {
        auto& bus = m.busbar;
        const auto crosstalk = character.crosstalkLevel();

        // The cached wheel weights hold for one set of settled contacts, note count, drawbar gains
        // and crosstalk level. A gliding drawbar therefore calls for new weights while it moves.
        if (! bus.matches (m.keying.settledRevision(), m.activeCount, drawbars, crosstalk))
            bus.rebuild (m.keying, m.activeNotes, m.activeCount, drawbars, foldbackMap, crosstalk);

        sum = bus.settledSample (bank);

        for (int i = 0; i < bus.movingCount();)
        {
            const int n = bus.movingNote (i);

            if (finished (n))
            {
                // i counts through the moving notes, not the active list, so the position there
                // has to be looked up by note.
                removeManualActiveAt (m, m.activeSlot[n]);
                bus.removeMovingAt (i);
                continue;
            }

            sum += directNoteSample (m, n, drawbars);
            ++i;
        }
    }

    // The click is rendered even with no active notes, so a release click can ring on after its
    // note has left the list.
    return sum + m.click.renderSample() * std::clamp (level, 0.0f, 1.0f);
}

float TonewheelOrganEngine::renderPercussionSample() noexcept
{
    const auto note = percussion.triggeredMidiNote();
    const auto d = percussion.harmonicDrawbarIndex();
    float x = 0.0f;

    // With no valid triggered note the input is zero, but the percussion is still processed so
    // that its state moves on with time.
    if (note >= 0 && note <= 127 && d >= 0 && d <= 8)
        x = bank.sample (foldbackMap[note][d]);

    return percussion.processSample (x);
}

bool TonewheelOrganEngine::render (const AudioBlockView& view) noexcept
{
    const auto n = view.numSamples;

    // A missing right channel is allowed and means mono output. On refusal the output buffers are
    // not written and queued events stay queued.
    if (! prepared || view.left == nullptr || n == 0 || n > static_cast<std::uint64_t> (maximumRenderBlock) || n > spec.maximumBlock)
        return false;

    // Read before the snapshot: a write that lands between the two leaves a newer revision behind,
    // so it is picked up at the next block and not missed.
    const auto revision = store.revision();

    if (revision != appliedRevision)
    {
        updateBlockTargets (store.snapshot());
        appliedRevision = revision;
    }

    float* upperL = scratch[0];
    float* upperR = scratch[1];
    float* lowerL = scratch[2];
    float* lowerR = scratch[3];
    float* pedalL = scratch[4];
    float* pedalR = scratch[5];
    float* mixL = scratch[6];
    float* mixR = scratch[7];
    const auto count = static_cast<std::size_t> (n);

    std::uint64_t next = 0;

    // Drawbar targets move only between blocks: once every drawbar has glided to where one more step leaves it,
    // the block needs no steps at all.
    bool drawbarsSettled = true;
    // Each gain is compared with its own next step, not with its target, because a float glide can
    // stall just short of it. Near 1.0 with a coefficient of 0.00116, steps round away once the
    // gap is below about 0.000026.
    for (int d = 0; d < 27; ++d)
        drawbarsSettled = drawbarsSettled && drawbarCurrent[d] + (drawbarTarget[d] - drawbarCurrent[d]) * drawbarSmoothing == drawbarCurrent[d];

    std::uint64_t normalisedCount = 0;
    float normTarget = 1.0f;

    for (std::size_t j = 0; j < count; ++j)
    {
        // Events are applied before the sample is computed, so an event at offset 0 shapes the
        // first sample of the block.
        while (next < queueLength && queue[next].sampleOffset <= j)
            applyEvent (queue[next++]);

        if (! drawbarsSettled)
            for (int d = 0; d < 27; ++d)
                drawbarCurrent[d] += (drawbarTarget[d] - drawbarCurrent[d]) * drawbarSmoothing;

        expressionCurrent += (expressionTarget - expressionCurrent) * levelSmoothing;
        volumeCurrent += (volumeTarget - volumeCurrent) * levelSmoothing;
        const auto active = manuals[0].activeCount + manuals[1].activeCount + manuals[2].activeCount;
        const auto normalised = std::max<std::uint64_t> (1, active);

        // The square root is taken again just when the note count changes. normalisedCount starts
        // at 0 and the count is at least 1, so the first sample always sets the target. Four
        // active notes give 0.5, approached gradually to avoid a jump in level.
        if (normalised != normalisedCount)
        {
            normalisedCount = normalised;
            normTarget = 1.0f / std::sqrt (static_cast<float> (normalised));
        }

        voiceNormalisation += (normTarget - voiceNormalisation) * levelSmoothing;

        // Has to precede the manuals, which read this sample's smoothed crosstalk level, and the
        // leakage read below.
        character.beginSample (bank);
        const auto g = outputScale * expressionCurrent * volumeCurrent * voiceNormalisation;

        manuals[0].keying.advance();
        auto s = renderManualSample (upperIndex, clickLevel);

        if (percussionEnabled)
            s += renderPercussionSample();

        // Leakage is heard while any manual has an active note, and it travels with the upper
        // manual through that scanner.
        if (active > 0)
            s += character.leakageSample();

        upperL[j] = upperR[j] = g * s;

        manuals[1].keying.advance();
        lowerL[j] = lowerR[j] = g * renderManualSample (lowerIndex, clickLevel);

        manuals[2].keying.advance();
        pedalL[j] = pedalR[j] = g * renderManualSample (pedalIndex, clickLevel);

        // Stepped last, so all three manuals, the percussion and the leakage read the same wheel
        // positions within a sample.
        bank.advance();
    }

    // Events beyond this block move to the front with their offsets reduced by the block length.
    const auto remaining = queueLength - next;

    // The loop above consumed all events with offsets below n, so the subtraction cannot wrap. In
    // a block of 256, an event at 300 becomes 44 for the next block.
    for (std::uint64_t i = 0; i < remaining; ++i)
    {
        queue[i] = queue[next + i];
        queue[i].sampleOffset -= static_cast<std::uint32_t> (n);
    }

    queueLength = remaining;

    scanners[0].process (upperL, upperR, n);
    scanners[1].process (lowerL, lowerR, n);
    scanners[2].process (pedalL, pedalR, n);

    for (std::size_t j = 0; j < count; ++j)
    {
        mixL[j] = upperL[j] + 0.86f * lowerL[j] + 0.72f * pedalL[j];
        mixR[j] = upperR[j] + 0.86f * lowerR[j] + 0.72f * pedalR[j];
    }

    amp.process (mixL, mixR, n);
    rotary.process (mixL, mixR, n);

    // Passing the same buffer twice counts as mono; treated as stereo, the right write would
    // overwrite the left.
    const bool stereo = view.right != nullptr && view.right != view.left;
    std::uint64_t nonFinite = 0;
    float peak = 0.0f;

    for (std::size_t j = 0; j < count; ++j)
    {
        // Master gain comes after the amp and rotary, so it does not change how hard the amp is
        // driven. Expression and volume act before them and do.
        masterCurrent += (masterTarget - masterCurrent) * levelSmoothing;
        auto l = mixL[j] * masterCurrent;
        auto r = mixR[j] * masterCurrent;

        // Bad samples are replaced by silence and counted per channel, so one stereo frame can add
        // two.
        if (! std::isfinite (l)) { l = 0.0f; ++nonFinite; }
        if (! std::isfinite (r)) { r = 0.0f; ++nonFinite; }

        if (stereo)
        {
            view.left[j] = l;
            view.right[j] = r;
        }
        else
        {
            view.left[j] = (l + r) * 0.5f;
        }

        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }

    renderedCounter.fetch_add (n);
    publishDiagnostics (peak, nonFinite);
    return true;
}

// Apart from the running totals, these figures describe the block just rendered; the peak is that
// block's own and not a maximum held over time.
void TonewheelOrganEngine::publishDiagnostics (float peak, std::uint64_t nonFinite) noexcept
{
    nonFiniteCounter.fetch_add (nonFinite);
    published.rejectedEvents = rejectedEvents;
    published.upperActiveNotes = static_cast<std::uint32_t> (manuals[0].activeCount);
    published.lowerActiveNotes = static_cast<std::uint32_t> (manuals[1].activeCount);
    published.pedalActiveNotes = static_cast<std::uint32_t> (manuals[2].activeCount);
    published.queuedEvents = static_cast<std::uint32_t> (queueLength);
    published.outputPeak = peak;
    const auto rd = rotary.diagnostics();
    published.hornSpeedHz = rd.hornSpeed;
    published.drumSpeedHz = rd.drumSpeed;
}

TonewheelOrganDiagnostics TonewheelOrganEngine::diagnostics() const noexcept
{
    // Starts from the figures of the last rendered block and overlays the two totals kept in
    // separate counters.
    auto d = published;
    d.renderedSamples = renderedCounter.load();
    d.nonFiniteSamples = nonFiniteCounter.load();
    return d;
}

int TonewheelOrganEngine::totalActiveNotes() const noexcept
{
    return static_cast<int> (manuals[0].activeCount + manuals[1].activeCount + manuals[2].activeCount);
}

float TonewheelOrganEngine::drawbarTargetGain (Manual manual, int drawbar) const noexcept
{
    if (! validManual (manual) || drawbar < 0 || drawbar > 8)
        return 0.0f;

    // Gains lie flat, nine per manual: manual index 1 with drawbar 2 reads entry 11.
    return drawbarTarget[manualIndex (manual) * 9 + drawbar];
}

} // namespace solmeaorgan
