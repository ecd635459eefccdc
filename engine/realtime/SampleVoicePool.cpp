/*
 * Turns key events into sounding voices and back. A note-on takes a held-key record with a fresh
 * serial, and each matching layer starts a voice carrying that serial; a note-off frees the oldest
 * record of the key and finds the voices to release or pedal-hold by the same serial. Three views
 * of the held keys move together: the records with their counts, the channel masks, and the atomic
 * note set. The audit, the pedal release and the reconcile step compare voices with those views
 * and settle what the events left behind. The block start must be marked before its notes, because
 * the voice choice treats older and newer voices differently.
 */
#include "engine/realtime/SampleVoicePool.h"
#include "dsp/BlockTimeRecorder.h"

#include <algorithm>
#include <cmath>

namespace
{
    // 10^(-4/20), the base level that startVoice gives a voice before zone and category gain.
    constexpr float minusFourDb = 0.6309573f;

    // The upper bits choose the word and the lower five the bit: note 60 is word 1, bit 28. The
    // atomic AND leaves the other 31 notes of the word untouched, and relaxed order is enough
    // because no other data is published through the bit.
    inline void clearNoteBit (std::array<std::atomic<uint32_t>, 4>& set, int note) noexcept
    {
        set[(size_t) (note >> 5)].fetch_and (~(1u << (note & 31)), std::memory_order_relaxed);
    }

    inline void setNoteBit (std::array<std::atomic<uint32_t>, 4>& set, int note) noexcept
    {
        set[(size_t) (note >> 5)].fetch_or (1u << (note & 31), std::memory_order_relaxed);
    }

    /** A choice or integer parameter's index: its value to the nearest integer (halves to even), or the default
        when the parameter is missing or not finite. */
    int indexOr (float value, int fallback, int low, int high) noexcept
    {
        // The fallback goes back as it stands, without being held to low and high.
        if (! std::isfinite (value))
            return fallback;

        // The inner clamp comes before the cast because converting a float outside the int range
        // is undefined. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        return std::clamp ((int) std::nearbyint (std::clamp (value, -1.0e6f, 1.0e6f)), low, high);
    }
}

SampleVoicePool::SampleVoicePool (SampleStreamer& s)
    : streamer (s)
{
}

SampleStreamer::VoiceStream* SampleVoicePool::streamFor (int index) noexcept
{
    // A voice may have no stream of its own, so callers test the pointer before they use it.
    return index >= 0 && index < streamer.getNumStreams() ? &streamer.getStream (index) : nullptr;
}

void SampleVoicePool::detachStream (SampleVoice& voice) noexcept
{
    // indexOf subtracts addresses, so the voice must be an element of `voices`, not a copy.
    if (auto* stream = streamFor (indexOf (voice)))
        stream->retarget (nullptr);
}

void SampleVoicePool::prepare (double rate)
{
    // startVoice divides by this rate, so zero, negative, NaN and infinite rates are replaced
    // here.
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;

    for (auto& voice : voices)
    {
        detachStream (voice);
        voice.active = false;
        voice.noteSerial = 0;
        voice.keyRecord = -1;
        voice.filter.reset();
        voice.lastOutput[0] = voice.lastOutput[1] = 0.0f;
        voice.stealTail[0] = voice.stealTail[1] = 0.0f;
        voice.envelope.sampleRate = sampleRate;
    }

    // The serial counter keeps running across this reset, so a later press can't be mistaken for
    // one from before it.
    forgetHeldKeys();
}

//==============================================================================
// Held-key records and their per-note indexes

int SampleVoicePool::fillKeyRecord (int channel, int note) noexcept
{
    // Takes the lowest free slot; -1 tells the caller that every record is in use.
    for (int i = 0; i < numKeyRecords; ++i)
    {
        auto& record = keyPressRecords[(size_t) i];

        if (record.inUse)
            continue;

        // Serial 0 means "no press" to the lookups and the audit, so the counter steps over it if
        // it wraps.
        if (++noteSerialCounter == 0)
            ++noteSerialCounter;

        record.serial = noteSerialCounter;
        record.note = (uint8_t) note;
        record.channel = (uint8_t) channel;
        record.inUse = true;
        // The two counts must change together with inUse, since recordHolds answers from them
        // alone. The indexes rely on noteOn having checked note 0–127 and channel 1–16.
        ++recordsByNoteChannel[note][channel - 1];
        ++recordsByNote[note];
        return i;
    }

    return -1;
}

void SampleVoicePool::freeKeyRecord (int index) noexcept
{
    auto& record = keyPressRecords[(size_t) index];

    // Freeing a record twice would take the unsigned counts below zero, where they wrap to 65535
    // and the key would look held for good.
    if (! record.inUse)
        return;

    record.inUse = false;
    --recordsByNoteChannel[record.note][record.channel - 1];
    --recordsByNote[record.note];
}

void SampleVoicePool::clearAllKeyRecords() noexcept
{
    for (auto& record : keyPressRecords)
        record.inUse = false;

    // Both tables are cleared whole, the first as one run of 2048 counters, to match the records
    // that have just been dropped.
    std::fill (&recordsByNoteChannel[0][0], &recordsByNoteChannel[0][0] + 128 * 16, (uint16_t) 0);
    std::fill (std::begin (recordsByNote), std::end (recordsByNote), (uint16_t) 0);
}

void SampleVoicePool::forgetHeldKeys() noexcept
{
    // Only the pedal state goes; globalSustain is a setting and stays. The voices aren't touched
    // here, so each caller silences or resets them itself.
    sustainPedalDown = false;

    for (auto& counts : heldNoteCounts)
        counts.fill (0);

    std::fill (std::begin (noteChannelMask), std::end (noteChannelMask), (uint16_t) 0);

    for (auto& word : heldNoteSet)
        word.store (0, std::memory_order_relaxed);

    clearAllKeyRecords();
}

int SampleVoicePool::findRecordBySerial (uint64_t serial) const noexcept
{
    if (serial == 0)
        return -1;

    for (int i = 0; i < numKeyRecords; ++i)
        if (keyPressRecords[(size_t) i].inUse && keyPressRecords[(size_t) i].serial == serial)
            return i;

    return -1;
}

bool SampleVoicePool::recordHolds (int note, int channel) const noexcept
{
    if (note < 0 || note > 127)
        return false;

    // Channels 1–16 ask about that one channel, 0 asks about any channel, and every other value is
    // answered with false.
    if (channel >= 1 && channel <= 16)
        return recordsByNoteChannel[note][channel - 1] > 0;

    return channel == 0 && recordsByNote[note] > 0;
}

bool SampleVoicePool::recordWithSerialInUse (const SampleVoice& voice) const noexcept
{
    // Serials never repeat, so the record that carried the voice's serial is the only one that can.
    if (voice.keyRecord < 0 || voice.keyRecord >= numKeyRecords)
        return false;

    // The slot may have been refilled since the voice started. If slot 5 held serial 40 and now
    // holds 41, a voice with serial 40 gets false although the slot is in use.
    const auto& record = keyPressRecords[(size_t) voice.keyRecord];
    return record.inUse && record.serial == voice.noteSerial;
}

bool SampleVoicePool::isKeyHeld (int note, int channel) const noexcept
{
    return recordHolds (note, channel);
}

void SampleVoicePool::clearHeldNote (int note) noexcept
{
    // Clears the mask, counts and note bit but no records. The note indexes the tables unchecked,
    // so it must be 0–127.
    noteChannelMask[note] = 0;
    heldNoteCounts[(size_t) note].fill (0);
    clearNoteBit (heldNoteSet, note);
}

//==============================================================================
// Laws

float SampleVoicePool::attackTimeFor (float attack) noexcept
{
    return std::isfinite (attack) ? std::clamp (attack, 0.001f, 2.0f) : 0.003f;
}

float SampleVoicePool::releaseTimeFor (int key, float releaseParameter) noexcept
{
    const int k = std::clamp (key, 21, 108);
    // Linear over the 87 semitones from key 21 to 108. Key 64 gives 1.3636364 - 0.8545455 * 43 /
    // 87 = about 0.941, so a release of 0.55 becomes about 0.518 s.
    const float factor = 1.3636364f - 0.8545455f * (float) (k - 21) / 87.0f;
    const float release = std::isfinite (releaseParameter) ? std::clamp (releaseParameter, 0.05f, 12.0f) : 0.55f;
    // The product needs its own limits: key 21 with 12 s would give 16.4 s and is held to 15, and
    // key 108 with 0.05 s would give 0.025 s and is raised to 0.03.
    return std::clamp (factor * release, 0.03f, 15.0f);
}

BelvarionNordSample::FilterSettings SampleVoicePool::filterSettingsFrom (const SampleFilterParameters& p) noexcept
{
    BelvarionNordSample::FilterSettings s;
    // A comparison with NaN is false, so a missing switch reads as off; `velocity` and `bright`
    // below work the same way.
    s.enabled = p.on >= 0.5f ? 1 : 0;
    s.type = indexOr (p.type, 1, 0, 5);
    s.cutoffHz = std::isfinite (p.cutoff) ? std::clamp (p.cutoff, 13.97f, 32000.0f) : 18000.0f;
    s.resonance = std::isfinite (p.resonance) ? std::clamp (p.resonance, 0.0f, 1.0f) : 0.0f;
    s.keyTrack = indexOr (p.keyTrack, 0, 0, 3);
    s.drive = indexOr (p.drive, 0, 0, 3);
    s.envAmount = std::isfinite (p.envAmount) ? std::clamp (p.envAmount, -1.0f, 1.0f) : 0.0f;
    s.envAttack = std::isfinite (p.envAttack) ? std::clamp (p.envAttack, 0.0005f, 45.0f) : 0.001f;
    s.envDecay = std::isfinite (p.envDecay) ? std::clamp (p.envDecay, 0.001f, 45.0f) : 45.0f;
    s.envRelease = std::isfinite (p.envRelease) ? std::clamp (p.envRelease, 0.003f, 45.0f) : 0.55f;
    s.velocity = p.velocity >= 0.5f;
    s.bright = p.bright >= 0.5f;
    s.nordMode = false;
    return s;
}

BelvarionNordSample::FilterSettings SampleVoicePool::nordFilterSettingsFor (int layer) const noexcept
{
    if (layer < 0 || layer >= numLayers)
        return filterSettingsFrom ({});

    return filterSettingsFrom (layers[(size_t) layer].filter);
}

void SampleVoicePool::prepareNativeAntiAlias (SampleVoice& voice) noexcept
{
    // History is cleared even when the filter stays off, so a reused voice can't carry over
    // samples of its previous note.
    std::fill (&voice.antiAliasState[0][0][0], &voice.antiAliasState[0][0][0] + 16, 0.0f);

    for (auto& slot : voice.antiAliasRing)
        slot = {};

    voice.antiAliasCursor = voice.antiAliasValidFrom = 0;
    // Only a voice that steps through its source faster than one sample per output frame can alias
    // this way. The margin above 1 keeps rounding in the pitch calculation from switching the
    // filter on at unity. The increment must be set before this call.
    voice.antiAlias = std::isfinite (voice.increment) && voice.increment > 1.000000001;

    if (! voice.antiAlias)
        return;

    // The cutoff is in cycles per source sample. At increment 2, an octave up, it is 0.225, which
    // becomes 0.45 of the output rate once every second sample is skipped.
    const double fc = 0.45 / voice.increment;
    // The floor keeps the angle above zero for huge increments, so the coefficients don't
    // collapse.
    const double w = 2.0 * M_PI * (fc < 1.0e-6 ? 1.0e-6 : fc);
    const double cosw = std::cos (w), sinw = std::sin (w);
    // The Q values of an eighth-order Butterworth low-pass split into four second-order sections.
    static constexpr double q[] = { 0.50979558, 0.60134489, 0.89997622, 2.5629154 };

    for (int s = 0; s < 4; ++s)
    {
        const double alpha = sinw / (2.0 * q[s]);
        const double a0 = 1.0 + alpha;
        auto& section = voice.antiAliasSections[s];
        // Each coefficient is divided by a0 here, so running the section needs no division.
        section.b0 = (float) ((1.0 - cosw) / (2.0 * a0));
        section.b1 = (float) ((1.0 - cosw) / a0);
        section.b2 = section.b0;
        section.a1 = (float) (-2.0 * cosw / a0);
        section.a2 = (float) ((1.0 - alpha) / a0);
    }
}

//==============================================================================
// Note-on and voice start

void SampleVoicePool::noteOn (int channel, int note, int velocity) noexcept
{
    // Velocity isn't tested: 0 still counts as a press, and startVoice then looks up its zone at
    // velocity 1.
    if (note < 0 || note > 127 || channel < 1 || channel > 16)
        return;

    // The record comes first because the voices started below carry its serial and index, by which
    // the note-off and the audit find them.
    const int record = fillKeyRecord (channel, note);

    if (record < 0)
        return; // 616 keys held: the note-on is dropped

    const uint64_t serial = keyPressRecords[(size_t) record].serial;
    auto& count = heldNoteCounts[(size_t) note][(size_t) channel - 1];

    // Stops at 255, since wrapping to 0 would make a key that is still down look released.
    if (count < 255)
        ++count;

    noteChannelMask[note] = (uint16_t) (noteChannelMask[note] | (1u << (channel - 1)));
    setNoteBit (heldNoteSet, note);

    // Every voice of this press shares one serial, so a single note-off reaches them on all
    // layers.
    for (int layer = 0; layer < numLayers; ++layer)
    {
        const auto& settings = layers[(size_t) layer];

        if ((settings.listenChannel == 0 || settings.listenChannel == channel)
            && note >= settings.noteLow && note <= settings.noteHigh)
            startVoice (layer, note, velocity, channel, serial, record);
    }
}

void SampleVoicePool::startVoiceForLayer (int layer, int note, int velocity, int channel, uint64_t noteSerial) noexcept
{
    // An unknown serial gives record -1 and the voice still starts. The audit then treats a
    // nonzero serial as not held, while serial 0 is judged by note and channel alone.
    startVoice (layer, note, velocity, channel, noteSerial, findRecordBySerial (noteSerial));
}

bool SampleVoicePool::startVoiceForHeldKey (int layer, int note, int velocity, int channel) noexcept
{
    if (note < 0 || note > 127 || channel < 1 || channel > 16 || ! recordHolds (note, channel))
        return false;

    int found = -1;

    for (int i = 0; i < numKeyRecords; ++i)
    {
        const auto& r = keyPressRecords[(size_t) i];

        // The highest serial is the latest press; noteOff does the reverse and takes the lowest.
        if (r.inUse && r.note == note && r.channel == channel
            && (found < 0 || r.serial > keyPressRecords[(size_t) found].serial))
            found = i;
    }

    if (found < 0)
        return false;

    startVoice (layer, note, velocity, channel, keyPressRecords[(size_t) found].serial, found);
    return true;
}

int SampleVoicePool::chooseVoice (int layer) noexcept
{
    constexpr float initialScore = 1.0e9f;
    int firstFree = -1, quietest = -1, quietestOld = -1, layerQuietest = -1, layerQuietestOld = -1;
    float quietestScore = initialScore, quietestOldScore = initialScore;
    float layerScore = initialScore, layerOldScore = initialScore;
    int layerCount = 0;

    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = voices[(size_t) i];

        if (! v.active)
        {
            if (firstFree < 0)
                firstFree = i;

            continue;
        }

        // A voice's score is its envelope level at the last block end times its gain, and the
        // lowest score is taken first.
        float score = v.blockEndLevel * v.gain;

        // Fading voices go before pedal-held ones and those before keys still down: at level 0.5 a
        // released voice scores 0.025 and a pedal-held one 0.125, so a held voice at 0.1 ranks
        // between them.
        if (v.released)
            score *= 0.05f;

        if (v.pedalHeld)
            score *= 0.25f;

        // A voice started in this block still has level 0 and would always look quietest, so the
        // notes of one chord would take each other's voices. Older voices are therefore tracked
        // apart and preferred.
        const bool old = v.startSerial <= blockStartVoiceSerial;

        if (score < quietestScore) { quietestScore = score; quietest = i; }
        if (old && score < quietestOldScore) { quietestOldScore = score; quietestOld = i; }

        if (v.layer == layer)
        {
            ++layerCount;

            if (score < layerScore) { layerScore = score; layerQuietest = i; }
            if (old && score < layerOldScore) { layerOldScore = score; layerQuietestOld = i; }
        }
    }

    const int cap = layer == 0 ? layerZeroVoiceCap : layerVoiceCap;

    // The cap is tested before free slots: a layer other than 0 with 40 active voices, fading ones
    // included, reuses one of its own even when the pool has room.
    if (layerCount >= cap && (layerQuietestOld >= 0 || layerQuietest >= 0))
    {
        steals.fetch_add (1, std::memory_order_relaxed);
        return layerQuietestOld >= 0 ? layerQuietestOld : layerQuietest;
    }

    // Below the cap the order is a free slot, then the quietest older voice, then the quietest of
    // all.
    if (firstFree >= 0)   return firstFree;
    if (quietestOld >= 0) return quietestOld;
    if (quietest >= 0)    return quietest;
    // Reached when no score compares below the starting one, as with NaN; the caller still gets a
    // valid index.
    return 0;
}

void SampleVoicePool::startVoice (int layer, int note, int velocity, int channel, uint64_t noteSerial, int keyRecord) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto& settings = layers[(size_t) layer];

    if (! settings.on || settings.zones == nullptr || settings.zones->zoneCount <= 0)
        return;

    // Note 60 with global transpose 2, layer transpose -1 and octave 1 plays 73. Results beyond
    // the MIDI range stick at 0 or 127.
    const int played = std::clamp (note + globalTranspose + settings.transpose + 12 * settings.octave, 0, 127);
    const int zoneVelocity = std::clamp (velocity, 1, 127);
    const SampleZone* zone = nullptr;

    for (const auto* candidate : settings.zones->byNote[(size_t) played])
    {
        // The first zone whose velocity range fits wins, so the order in byNote decides between
        // overlapping zones.
        if (candidate != nullptr && zoneVelocity >= candidate->velLo && zoneVelocity <= candidate->velHi)
        {
            zone = candidate;
            break;
        }
    }

    if (zone == nullptr)
        return;

    // The first note on new content reads samples no earlier note brought into the caches.
    if (playedContentSerial[(size_t) layer] != settings.zones->contentSerial)
    {
        playedContentSerial[(size_t) layer] = settings.zones->contentSerial;
        belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::coldNote);
    }

    // Striking a key again releases its earlier voice on this layer when only the pedal still held it.
    for (auto& v : voices)
    {
        // Compares the struck note, not the transposed one, so the match holds even if the
        // transposition changed between the two presses.
        if (v.active && v.pedalHeld && v.layer == layer && v.note == note && v.channel == channel)
        {
            v.pedalHeld = false;
            releaseVoice (v);
        }
    }

    // Chosen after the release above, because the released voice now scores lower and is more
    // readily reused.
    auto& voice = voices[(size_t) chooseVoice (layer)];

    // Taking a sounding voice would drop its output to zero at once, so its last samples are saved
    // before the line below clears them.
    if (voice.active)
    {
        voice.stealTail[0] = voice.lastOutput[0];
        voice.stealTail[1] = voice.lastOutput[1];
    }

    voice.lastOutput[0] = voice.lastOutput[1] = 0.0f;
    voice.zone = zone;
    voice.blockEndLevel = 0.0f;
    voice.layer = layer;
    voice.position = 0.0;
    const double zoneRate = zone->sampleRate > 0.0 ? zone->sampleRate : 44100.0;
    // Twelve semitones double the step and detune counts in cents: played 72 on root 60 without
    // detune, both rates 48000, gives 2.0.
    voice.increment = std::pow (2.0, ((double) zone->toneDefaults.globalDetune / 100.0 + played - zone->rootNote) / 12.0)
                      * zoneRate / sampleRate;
    prepareNativeAntiAlias (voice);

    // Level: velocity (unless the timbre is an organ), zone level, velocity shaping and category.
    float v = minusFourDb, shaping = 1.0f;

    // An organ-like layer skips this block and keeps the fixed base level at every velocity.
    if (! settings.organLike)
    {
        const float velocityGain = settings.velocityGain != nullptr ? settings.velocityGain[std::clamp (velocity, 0, 127)] : 1.0f;
        v = velocityGain * minusFourDb;
        const float db = zone->levelMatchCorrectionDb (velocity);
        // Converts decibels to a factor, 6 dB being about 2.0; the zero case gives the same 1.0
        // without calling pow.
        shaping = db == 0.0f ? 1.0f : std::pow (10.0f, db / 20.0f);
    }

    voice.gain = settings.categoryGain * v * zone->toneDefaults.globalGain * shaping;

    // The struck key is kept for matching note-offs and records, the transposed one for the
    // release time.
    voice.note = note;
    voice.playedNote = played;
    voice.channel = channel;
    voice.velocity = velocity;
    voice.released = false;
    voice.pedalHeld = false;
    voice.noteSerial = noteSerial;
    voice.keyRecord = keyRecord;
    voice.fadeIn = 1.0f;
    voice.prefetchRequested = false;
    voice.wasAudible = false;
    voice.inaudibleFrames = 0;
    // Now above blockStartVoiceSerial, which marks the voice as new until the next beginBlock.
    voice.startSerial = ++voiceStartSerial;

    voice.envelope.level = 0.0f;
    voice.envelope.sampleRate = sampleRate;
    voice.envelope.setParameters (attackTimeFor (settings.attack), 0.0f, 1.0f, releaseTimeFor (played, settings.release));
    voice.envelope.noteOn();

    voice.filter.start (sampleRate, nordFilterSettingsFor (layer));

    // Retargeted even for a zone without streaming, since the stream could otherwise stay on the
    // source of the slot's previous voice.
    if (auto* stream = streamFor (indexOf (voice)))
        stream->retarget (zone->streams ? zone->source.get() : nullptr);

    voice.active = true;
    // Makes poolIsIdle false; without it the audit and the pedal release would return early and
    // skip this voice.
    voiceStartEpoch.fetch_add (1, std::memory_order_relaxed);
}

//==============================================================================
// Note-off, release, silence

void SampleVoicePool::holdOrRelease (SampleVoice& voice, bool sustain) noexcept
{
    // A pedal-held voice keeps its envelope running and isn't marked released, so a later
    // pedal-up, audit or repeated strike has to release it.
    if (sustain)
        voice.pedalHeld = true;
    else
        releaseVoice (voice);
}

void SampleVoicePool::noteOff (int channel, int note) noexcept
{
    if (note < 0 || note > 127)
        return;

    int found = -1;

    if (recordHolds (note, channel) && channel >= 1)
        for (int i = 0; i < numKeyRecords; ++i)
        {
            const auto& r = keyPressRecords[(size_t) i];

            // With presses 7 and 9 of one key down, the first note-off ends 7 and leaves 9
            // sounding.
            if (r.inUse && r.note == note && r.channel == channel
                && (found < 0 || r.serial < keyPressRecords[(size_t) found].serial))
                found = i;
        }

    const bool sustain = sustainPedalDown || globalSustain;

    if (found >= 0)
    {
        // Copied out before the slot is freed, as the voices are matched by it below.
        const uint64_t serial = keyPressRecords[(size_t) found].serial;
        freeKeyRecord (found);
        const int ci = channel >= 1 && channel <= 16 ? channel - 1 : 0;
        auto& count = heldNoteCounts[(size_t) note][(size_t) ci];

        if (count > 0)
            --count;

        bool last = count == 0;

        // The records decide: once none holds this key and channel, the count is forced to 0
        // whatever it had reached.
        if (! recordHolds (note, channel))
        {
            count = 0;
            last = true;
        }

        if (last)
        {
            noteChannelMask[note] = (uint16_t) (noteChannelMask[note] & ~(1u << ci));

            // The note's bit covers all channels, so it goes out only when the last channel has
            // left the mask.
            if (noteChannelMask[note] == 0)
                clearNoteBit (heldNoteSet, note);
        }
        else if (noteChannelMask[note] == 0)
        {
            clearNoteBit (heldNoteSet, note);
        }

        for (auto& v : voices)
            if (v.active && v.noteSerial == serial && ! v.released && ! v.pedalHeld)
                holdOrRelease (v, sustain);

        // Another press still holds this key, so only the voices of the freed press were let go.
        if (count > 0 && recordHolds (note, channel))
            return;

        // With the last press gone, voices of this key under any other serial are let go too, so
        // none is left sounding without a key.
        for (auto& v : voices)
            if (v.active && v.note == note && v.channel == channel && ! v.released && ! v.pedalHeld)
                holdOrRelease (v, sustain);

        return;
    }

    // A stray note-off: forget the key's held state on that channel (on every channel when it has none).
    if (channel < 1 || channel > 16)
    {
        clearHeldNote (note);
    }
    else
    {
        heldNoteCounts[(size_t) note][(size_t) channel - 1] = 0;
        noteChannelMask[note] = (uint16_t) (noteChannelMask[note] & ~(1u << (channel - 1)));

        if (noteChannelMask[note] == 0)
            clearNoteBit (heldNoteSet, note);
    }

    for (auto& v : voices)
    {
        if (! v.active || v.note != note || v.released || v.pedalHeld)
            continue;

        // A stray note-off on channel 2 spares a channel 5 voice whose key is down, but lets go
        // one whose key no record holds. Channel 0 spares none.
        if (channel != 0 && v.channel != channel && recordHolds (note, v.channel))
            continue;

        holdOrRelease (v, sustain);
    }
}

void SampleVoicePool::releaseVoice (SampleVoice& voice) noexcept
{
    // A second call would send the envelope another noteOff and start the release over.
    if (! voice.active || voice.released)
        return;

    const int layer = std::clamp (voice.layer, 0, numLayers - 1);
    const auto& settings = layers[(size_t) layer];
    const int key = voice.playedNote >= 0 ? voice.playedNote : voice.note;
    // Times come from the layer's present settings, so a release changed while the note sounds
    // takes effect. They are set before noteOff so the release begins with them.
    voice.envelope.setParameters (attackTimeFor (settings.attack), 0.0f, 1.0f, releaseTimeFor (key, settings.release));
    voice.released = true;
    voice.envelope.noteOff();
    voice.filter.releaseEnvelope (nordFilterSettingsFor (layer));
}

void SampleVoicePool::silenceVoiceWithoutClick (SampleVoice& voice) noexcept
{
    if (voice.active && voice.layer >= 0 && voice.layer < numLayers)
    {
        // Residues add up because several voices of a layer may be cut in the same block, and the
        // sum is held within -1 to 1. This must run before lastOutput is cleared below.
        for (int side = 0; side < 2; ++side)
        {
            auto& tail = declickTail[voice.layer][side];
            tail = std::clamp (tail + voice.lastOutput[side], -1.0f, 1.0f);
        }
    }

    detachStream (voice);
    voice.active = false;
    voice.noteSerial = 0;
    voice.keyRecord = -1;
    voice.filter.reset();
    voice.lastOutput[0] = voice.lastOutput[1] = 0.0f;
    voice.stealTail[0] = voice.stealTail[1] = 0.0f;
}

void SampleVoicePool::handOverDeclick (int layer, float left, float right) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return;

    const float values[2] = { left, right };

    for (int side = 0; side < 2; ++side)
    {
        // A NaN would pass through the clamp and stay in the sum, so a non-finite side is left
        // out.
        if (! std::isfinite (values[side]))
            continue;

        auto& pending = pendingDeclick[(size_t) layer][(size_t) side];
        float current = pending.load (std::memory_order_relaxed);

        // On failure compare_exchange_weak reloads `current`, so the sum is worked out again from
        // the other thread's value and no contribution is lost. 0.8 pending plus 0.5 gives 1.0.
        while (! pending.compare_exchange_weak (current, std::clamp (current + values[side], -1.0f, 1.0f),
                                                std::memory_order_acq_rel))
        {
        }
    }
}

void SampleVoicePool::endVoice (SampleVoice& voice) noexcept
{
    // Serial, record and last output stay in the slot; the loops over voices check `active` before
    // they use them.
    voice.active = false;
    detachStream (voice);
}

void SampleVoicePool::updateIdleEpoch() noexcept
{
    const uint32_t epoch = voiceStartEpoch.load (std::memory_order_relaxed);

    if (epoch == voiceIdleEpoch)
        return;

    for (const auto& v : voices)
        if (v.active)
            return;

    // Recorded only after a full pass found no active voice. The epochs then match until
    // startVoice raises the shared one.
    voiceIdleEpoch = epoch;
}

bool SampleVoicePool::liberarVozInaudivel (SampleVoice& voice, const float* left, const float* right, int first,
                                           int last, int frameCount) noexcept
{
    if (voice.released)
        return false;

    float peak = 0.0f;

    // Every eighth frame is enough for a level estimate; an empty range leaves the peak at 0.
    for (int i = first; i <= last; i += 8)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));

    const float level = voice.blockEndLevel * voice.gain * peak;

    // About -55 dB. It is noted even while the key is down, because the test further below needs
    // to know that the voice was once heard.
    if (level >= 0.0018f)
        voice.wasAudible = true;

    // A held key is never freed for silence, as its sample may have a quiet passage before more
    // sound.
    if (voice.note >= 0 && voice.note <= 127 && recordHolds (voice.note, voice.channel) && noteChannelMask[voice.note] != 0)
    {
        voice.inaudibleFrames = 0;
        return false;
    }

    // About -76 dB. Any block at or above it restarts the count, so only unbroken silence adds up.
    if (level >= 0.00016f)
    {
        voice.inaudibleFrames = 0;
        return false;
    }

    voice.inaudibleFrames += frameCount;

    // At 48000 Hz the wait is 19200 frames, or 38 blocks of 512. A voice that was never audible is
    // kept, so a slow attack isn't cut off before it is heard.
    if (! voice.wasAudible || (double) voice.inaudibleFrames < 0.4 * sampleRate)
        return false;

    const auto& settings = layers[(size_t) std::clamp (voice.layer, 0, numLayers - 1)];
    // A 20 ms release replaces the layer's own. The flags are set here directly because
    // releaseVoice would put the layer's release time back.
    voice.envelope.setParameters (attackTimeFor (settings.attack), 0.0f, 1.0f, 0.02f);
    voice.released = true;
    voice.pedalHeld = false;
    voice.envelope.noteOff();
    return true;
}

//==============================================================================
// Pedal, audit and reconciliation

void SampleVoicePool::releasePedalHeldVoices() noexcept
{
    if (poolIsIdle())
        return;

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        // The pedal flags aren't consulted, so the caller must have decided that the pedal no
        // longer holds anything.
        if (v.pedalHeld)
        {
            v.pedalHeld = false;
            releaseVoice (v);
            continue;
        }

        if (v.released || v.note < 0 || v.note > 127)
            continue;

        const bool noKey = ! recordHolds (v.note, v.channel);
        // A voice with serial 0 belongs to no particular press and is judged by its note and
        // channel only.
        const bool serialGone = v.noteSerial != 0 && ! recordWithSerialInUse (v);
        const bool noChannel = noteChannelMask[v.note] == 0;

        if (noKey || serialGone || noChannel)
            releaseVoice (v);
    }
}

void SampleVoicePool::auditVoices() noexcept
{
    if (poolIsIdle())
        return;

    const bool sustain = sustainPedalDown || globalSustain;

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        // Catches voices still marked as held by a pedal that is up, whichever of the two sustain
        // sources had held them.
        if (v.pedalHeld && ! sustain)
        {
            v.pedalHeld = false;

            if (! v.released)
                releaseVoice (v);
        }

        bool held = false;

        if (v.note >= 0 && v.note <= 127 && recordHolds (v.note, v.channel))
        {
            held = v.noteSerial == 0 || recordWithSerialInUse (v);

            // The channel's mask bit must agree with the records; if either says the key is up,
            // the voice counts as not held.
            if (held && v.channel >= 1 && v.channel <= 16)
                held = (noteChannelMask[v.note] & (1u << (v.channel - 1))) != 0;
        }

        if (v.released || held || v.pedalHeld)
            continue;

        if (sustain)
            v.pedalHeld = true;
        else
            releaseVoice (v);
    }
}

void SampleVoicePool::reconcileHeldState() noexcept
{
    // Works in one direction only: a mask without records is cleared, while records without a mask
    // bit are left alone.
    for (int note = 0; note < 128; ++note)
        if (noteChannelMask[note] != 0 && recordsByNote[note] == 0)
            clearHeldNote (note);
}

void SampleVoicePool::stopAllNotes() noexcept
{
    forgetHeldKeys();

    // A free voice is silent and holds no stream already, and its next note starts its filter afresh: only the
    // sounding ones need the work. (A full MIDI panic stops all notes for every channel, twice each, in one block.)
    for (auto& v : voices)
        if (v.active)
            silenceVoiceWithoutClick (v);
}
