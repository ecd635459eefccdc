// The continuous pad's playback: parameters, preparation, key changes and crossfades, voice stealing,
// transposition, the volume ramp and the output low-pass.

#include "pads/PadProcessor.h"
#include "dsp/AudioSideThread.h"
#include "pads/PadVoicePick.h"

#include <cfloat>
#include <cmath>

namespace
{
    // Relative comparison, so neighbouring floats count as equal: near 0.9 the tolerance is about
    // 1.07e-7, one float step about 6e-8. The FLT_MIN test covers values at or next to zero, where
    // the relative tolerance shrinks to nothing.
    bool nearlyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= FLT_MIN || difference <= std::max (std::abs (a), std::abs (b)) * FLT_EPSILON;
    }

    float clampVolume (float v) noexcept
    {
        // jlimit lets a NaN through, so finiteness is tested first. An infinite volume also
        // becomes 0 (silence), not 1.5.
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.5f, v) : 0.0f;
    }
}

//==============================================================================
bool PadProcessor::TomSettings::operator== (const TomSettings& o) const noexcept
{
    return oitava == o.oitava && nota == o.nota && teclaPc == o.teclaPc && modoVel == o.modoVel
        && velFixa == o.velFixa && disparo == o.disparo && entrada == o.entrada;
}

// Relies on operator== covering each field: a field added to the struct but not to the comparison
// would be ignored here.
bool PadProcessor::TomSettings::isDefault() const noexcept
{
    return *this == TomSettings {};
}

//==============================================================================
PadProcessor::PadProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Pad", juce::AudioChannelSet::stereo(), true)),
      juce::Thread ("PadLoader")
{
    cutoffParam = new juce::AudioParameterFloat (juce::ParameterID { "padCutoff", 1 }, "Pad Cutoff",
                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f);
    // addParameter hands ownership to the processor; cutoffParam and volumeParam stay as plain
    // pointers and must not be deleted.
    addParameter (cutoffParam);
    volumeParam = new juce::AudioParameterFloat (juce::ParameterID { "padVolume", 1 }, "Pad Volume",
                                                 juce::NormalisableRange<float> (0.0f, 1.5f), 0.9f);
    addParameter (volumeParam);

    // Called here so that the tables are built on the constructing thread rather than at the first
    // resampled sample on the audio thread. The loader thread starts last, once parameters, tables
    // and formats are in place.
    tabelaAntiAlias();
    formatManager.registerBasicFormats();
    startThread();
}

PadProcessor::~PadProcessor()
{
    // A Nord pad still being read lands nowhere; the read in hand is waited for.
    padAlive->store (false);
    nordPadReader.reset();

    signalThreadShouldExit();
    loaderWakeEvent.signal();
    // The loader checks the exit flag between files and is woken above: wait for it however long the file in
    // hand takes. A thread killed by force aborts the whole program.
    stopThread (-1);

    for (auto& v : voices)
        releaseVoice (v);
}

bool PadProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// Packs both values into one atomic word, so a reader can't see a letter with the wrong
// generation. Generation 3 and 'C' (67) give 3 * 256 + 67 = 835. The cast to uint8_t keeps a
// negative char from spreading into the generation bits, and the result is never negative, so -1
// stays free for "none".
int64_t PadProcessor::packFailure (uint32_t generation, char letter) noexcept
{
    return ((int64_t) generation << 8) | (int64_t) (uint8_t) letter;
}

// Voices still fading out count too; they stay active until processBlock releases them.
int PadProcessor::getActiveVoiceCount() const noexcept
{
    int count = 0;

    for (const auto& v : voices)
        count += v.active ? 1 : 0;

    return count;
}

bool PadProcessor::isSelectedKeyUnavailable() const noexcept
{
    const auto key = selectedKey.load();

    if (key < 0)
        return false;

    // A failure needs no reset when the source changes: the new generation no longer matches the
    // packed one. Keys that share a letter fail together, so a failed 'C' marks keys 0 and 1.
    return failedPreparation.load() == packFailure (sourceGeneration.load(), kLetter[std::min (key, 11)]);
}

PadProcessor::UnavailableKey PadProcessor::selectedKeyFailure() const
{
    const auto key = std::min ((int) selectedKey.load(), 11);

    if (key < 0)
        return {};

    const auto failure = packFailure (sourceGeneration.load(), kLetter[key]);

    if (failedPreparation.load() != failure)
        return {};

    const juce::ScopedLock lock (failureLock);

    // The note and the atomic are separate, so the note may belong to another failure than the one
    // just checked. Comparing its own tag under the lock keeps a wrong file name or reason from
    // being reported.
    if (noteFailure != failure)
        return {};

    return { key, failureNote.file, failureNote.reason };
}

int PadProcessor::getSoundingKey() const noexcept
{
    const auto sounding = soundingKey.load();

    // The generation sits above the low byte: key 4 of generation 3 is stored as 772, and 772 >> 8
    // gives 3 again. A key of a replaced source therefore reads as -1 at once, even before the
    // next block runs.
    if (sounding < 0 || (uint32_t) (sounding >> 8) != sourceGeneration.load())
        return -1;

    return (int) (sounding & 0xff);
}

void PadProcessor::FailureCall::handleAsyncUpdate()
{
    if (owner.onSelectedKeyUnavailable != nullptr)
        owner.onSelectedKeyUnavailable();
}

//==============================================================================
float PadProcessor::targetCutoffHz() const noexcept
{
    const auto c = cutoffParam != nullptr ? cutoffParam->get() : 1.0f;
    // Exponential mapping, so equal control steps are equal pitch ratios: 0 gives 120 Hz, 0.5
    // about 1518 Hz and 1 gives 19200 Hz. A NaN fails the comparison and falls to 120 Hz.
    return c >= 0.0f ? 120.0f * std::pow (160.0f, std::min (c, 1.0f)) : 120.0f;
}

// Gives back the use counted in processBlock. From then on the entry may be freed, so call this
// only after the last read of the buffer; the reset drops both pointers.
void PadProcessor::releaseVoice (Voice& v) noexcept
{
    if (v.entry != nullptr)
        v.entry->users.fetch_sub (1);

    v = Voice {};
}

void PadProcessor::prepareToPlay (double sampleRate, int)
{
    const auto sr = sampleRate >= 1000.0 ? sampleRate : 44100.0;
    currentSampleRate.store (sr);

    // The voices' increments were worked out for the old sample rate, so they are dropped rather
    // than converted.
    for (auto& v : voices)
        releaseVoice (v);

    declickValue[0] = declickValue[1] = 0.0f;
    declickStep[0] = declickStep[1] = 0.0f;
    declickRemaining = 0;
    loaderWakeEvent.signal();

    // With no playing key, the next block sees a selected key as a change and starts it again from
    // silence.
    playingKey = -1;
    playingGeneration = sourceGeneration.load();
    soundingKey.store (-1);

    std::fill (std::begin (filterState), std::end (filterState), 0.0f);
    // Starts at the target, so that playback doesn't open with a filter sweep.
    smoothedCutoffHz = std::min ((float) (0.45 * sr), targetCutoffHz());

    const auto volume = clampVolume (volumeParam != nullptr ? volumeParam->get() : gain.load());
    // A 25 ms ramp: 1200 samples at 48 kHz.
    volumeSmoother.length = (int) std::floor (0.025 * sr);
    volumeSmoother.current = volume;
    volumeSmoother.target = volume;
    volumeSmoother.step = 0.0f;
    volumeSmoother.remaining = 0;
}

//==============================================================================
void PadProcessor::startVoiceForKey (int k, uint32_t g, CacheEntry& entry, const juce::AudioBuffer<float>& buffer,
                                     double sourceRate, int32_t entryLoopStart, int32_t entryLoopEnd)
{
    const auto sr = currentSampleRate.load();
    bool wasAudible = false;

    for (auto& v : voices)
    {
        // Audibility is gathered before a voice is stolen, since releasing one clears its level.
        // Every older voice is sent towards zero, which makes the fade-out half of the crossfade.
        wasAudible = wasAudible || (v.active && v.level > 0.0001f);
        v.targetLevel = 0.0f;
    }

    Voice* chosen = &belvarion::pads::freeVoiceOrLowest (voices, [] (const Voice& v) { return v.level; });

    if (chosen->active)
    {
        // The stolen voice's last output decays linearly to zero instead of stopping with a click.
        const auto length = std::max (1L, std::lround (0.005 * sr));
        declickRemaining = (int32_t) length;
        // Added to whatever is left of an earlier tail, so two quick steals don't jump; the steps
        // are then recomputed to bring the sum to zero. At 48 kHz the tail lasts 240 samples, so
        // 0.3 falls by 0.00125 per sample.
        declickValue[0] += chosen->lastLeft;
        declickValue[1] += chosen->lastRight;
        declickStep[0] = -declickValue[0] / (float) length;
        declickStep[1] = -declickValue[1] / (float) length;
        releaseVoice (*chosen);
    }

    auto& v = *chosen;
    const auto n = buffer.getNumSamples();
    v.entry = &entry;
    v.buffer = &buffer;
    // Source samples per output sample, without transposition. A 44100 Hz sample at 48000 Hz for
    // key 1 (one semitone up) gives 0.91875 * 1.05946 = 0.9734. It is kept apart from `increment`
    // so that repeated transpositions start from it and don't accumulate.
    v.baseIncrement = (sourceRate / sr) * std::pow (2.0, kSemis[k] / 12.0);
    v.increment = v.baseIncrement * transposeRatio;
    v.level = 0.0f;
    v.targetLevel = 1.0f;
    v.lastLeft = v.lastRight = 0.0f;
    v.active = true;
    // Missing or out-of-range loop points fall back to the whole buffer. The end is settled first
    // because the start is checked against it.
    v.loopEnd = entryLoopEnd > 0 && entryLoopEnd < n ? entryLoopEnd : n;
    v.loopStart = entryLoopStart >= 0 && entryLoopStart < v.loopEnd ? entryLoopStart : 0;

    // From silence the sample starts with its attack; a key change starts the new sound inside its loop.
    v.position = wasAudible ? (double) v.loopStart : 0.0;

    playingKey = k;
    playingGeneration = g;
}

void PadProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const belvarion::realtime::AudioSideScope audioSide;
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    const auto n = buffer.getNumSamples();

    // An empty block must stop here: aplicarCutoff divides by the number of samples.
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    const auto sr = currentSampleRate.load();

    // Volume: retarget the ramp on a real change only.
    const auto volume = clampVolume (volumeParam != nullptr ? volumeParam->get() : gain.load());

    // Retargeting on every block would restart the ramp each time, and with blocks shorter than
    // the ramp it would never arrive.
    if (! nearlyEqual (volume, volumeSmoother.target))
    {
        if (volumeSmoother.length > 0)
        {
            volumeSmoother.target = volume;
            volumeSmoother.remaining = volumeSmoother.length;
            // Measured from the current value, so a change in the middle of a ramp carries on
            // without a step.
            volumeSmoother.step = (volume - volumeSmoother.current) / (float) volumeSmoother.length;
        }
        else
        {
            volumeSmoother.current = volumeSmoother.target = volume;
        }
    }

    // Transposition re-pitches the sounding voices at once, without a crossfade.
    const auto transpose = juce::jlimit (-12, 12, (int) transposeSemitones.load());

    if (transpose != appliedTranspose)
    {
        appliedTranspose = transpose;
        transposeRatio = std::pow (2.0, transpose / 12.0);

        for (auto& v : voices)
            if (v.active)
                v.increment = v.baseIncrement * transposeRatio;
    }

    const auto fadeLength = std::max (sr * 1.6, 1.0);

    // Key logic.
    const auto k = std::min ((int) selectedKey.load(), 11);
    const auto g = sourceGeneration.load();

    // playingKey changes only when a voice starts or the pad is let go, so while a key waits for
    // its buffer this holds and the cache is tried again each block. Going back to the key still
    // playing restarts nothing.
    if (! (k == playingKey && (k < 0 || g == playingGeneration)))
    {
        if (k < 0)
        {
            for (auto& v : voices)
                v.targetLevel = 0.0f;

            playingKey = -1;
            playingGeneration = g;
        }
        else
        {
            const auto letter = kLetter[k];
            CacheEntry* entry = nullptr;
            const juce::AudioBuffer<float>* entryBuffer = nullptr;
            double sourceRate = 44100.0;
            int32_t entryLoopStart = 0, entryLoopEnd = 0;

            // If the loader or message thread holds the lock, the block goes on with the present
            // voices and the next one tries again.
            if (cacheLock.tryEnter())
            {
                const auto it = cache.find (letter);

                if (it != cache.end() && it->second.generation == g && it->second.buffer != nullptr
                    && it->second.buffer->getNumSamples() >= 1)
                {
                    entry = &it->second;
                    // Counted before the lock is left: from here the count, not the lock, keeps
                    // the entry and its buffer alive. The map's nodes don't move, so the pointer
                    // stays valid when other letters are inserted.
                    entry->users.fetch_add (1);
                    entryBuffer = entry->buffer.get();
                    sourceRate = entry->sourceSampleRate;
                    entryLoopStart = entry->loopStart;
                    entryLoopEnd = entry->loopEnd;
                }

                cacheLock.exit();
            }

            if (entry != nullptr)
            {
                startVoiceForKey (k, g, *entry, *entryBuffer, sourceRate, entryLoopStart, entryLoopEnd);
            }
            else if (g != playingGeneration && failedPreparation.load() == packFailure (g, letter))
            {
                // A new source that cannot be prepared fades out: what sounds belongs to the source the player
                // replaced. A key of the same source that cannot be prepared leaves the sounding pad alone (below).
                for (auto& v : voices)
                    v.targetLevel = 0.0f;

                playingKey = -1;
                playingGeneration = g;
            }

            // Otherwise the voices sounding now go on. On stage a pad that drops to silence in the middle of a song
            // is worse than the previous key holding on: the host says that the new key cannot play and shows the
            // key that still sounds (getSoundingKey), and the key starts once its sample can be prepared.
        }
    }

    // The key takes the place of the letter in the low byte. Relaxed order is enough, as the word
    // carries everything its reader needs.
    soundingKey.store (playingKey >= 0 ? packFailure (playingGeneration, (char) playingKey) : -1, std::memory_order_relaxed);

    // Voices.
    auto* outLeft = buffer.getWritePointer (0);
    auto* outRight = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;
    // The step for a full fade from 0 to 1: 1/76800 per sample at 48 kHz. A voice caught at level
    // 0.5 fades out in 0.8 s.
    const auto levelStep = (float) (1.0 / fadeLength);

    for (auto& v : voices)
    {
        if (! v.active || v.buffer == nullptr || v.buffer->getNumSamples() < 1)
            continue;

        const auto numSource = v.buffer->getNumSamples();
        const auto* srcLeft = v.buffer->getReadPointer (0);
        const auto* srcRight = v.buffer->getNumChannels() >= 2 ? v.buffer->getReadPointer (1) : srcLeft;
        const auto loopEnd = v.loopEnd > 0 && v.loopEnd < numSource ? v.loopEnd : numSource;
        const auto loopStart = v.loopStart >= 0 && v.loopStart < loopEnd ? v.loopStart : 0;
        const auto loopLength = (double) (loopEnd - loopStart);

        for (int i = 0; i < n; ++i)
        {
            if (v.level < v.targetLevel)
                v.level = std::min (v.targetLevel, v.level + levelStep);
            else if (v.level > v.targetLevel)
                v.level = std::max (v.targetLevel, v.level - levelStep);

            const auto s = lerReamostradoStereo (srcLeft, srcRight, numSource, loopStart, loopEnd, v.position, v.increment);
            // Remembered after the fade level but before volume and filter, because the tail of a
            // stolen voice is mixed in at that same point.
            v.lastLeft = s.left * v.level;
            v.lastRight = s.right * v.level;
            outLeft[i] += v.lastLeft;

            if (outRight != nullptr)
                outRight[i] += v.lastRight;

            v.position += v.increment;

            if (v.position >= (double) loopEnd)
            {
                // Subtracting the length keeps the fraction, so the loop stays in tune: with a
                // loop of 1000 to 5000, position 5000.3 becomes 1000.3. If the step is longer than
                // the loop, one subtraction may not suffice and the voice goes to the loop start.
                v.position -= loopLength;

                if (! (v.position >= (double) loopStart && v.position < (double) loopEnd))
                    v.position = (double) loopStart;
            }
        }
    }

    // Released only after the block has read its buffers. A new voice at level 0 is spared by its
    // target of 1.
    for (auto& v : voices)
        if (v.active && v.targetLevel <= 0.0f && v.level <= 0.0001f)
            releaseVoice (v);

    // The tail of a stolen voice.
    const auto declickSamples = std::min (n, (int) declickRemaining);

    for (int i = 0; i < declickSamples; ++i)
    {
        outLeft[i] += declickValue[0];

        if (outRight != nullptr)
            outRight[i] += declickValue[1];

        declickValue[0] += declickStep[0];
        declickValue[1] += declickStep[1];
        --declickRemaining;
    }

    if (declickRemaining <= 0)
    {
        // Clears the rounding residue of the steps, which the next steal would otherwise add to
        // its tail.
        declickValue[0] = declickValue[1] = 0.0f;
        declickStep[0] = declickStep[1] = 0.0f;
        declickRemaining = 0;
    }

    // Volume ramp.
    for (int i = 0; i < n; ++i)
    {
        float value = volumeSmoother.target;

        if (volumeSmoother.remaining > 0)
        {
            --volumeSmoother.remaining;
            // The last step lands exactly on the target instead of on a sum of rounded steps.
            volumeSmoother.current = volumeSmoother.remaining == 0 ? volumeSmoother.target
                                                                   : volumeSmoother.current + volumeSmoother.step;
            value = volumeSmoother.current;
        }
        else
        {
            volumeSmoother.current = value;
        }

        outLeft[i] *= value;

        if (outRight != nullptr)
            outRight[i] *= value;
    }

    aplicarCutoff (buffer, n);
}

//==============================================================================
void PadProcessor::aplicarCutoff (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto sr = currentSampleRate.load();
    const auto ceiling = (float) (0.45 * sr);
    const auto target = std::min (targetCutoffHz(), ceiling);

    // The filter is skipped only when the target is held down to the ceiling and the smoothing is
    // there too, as at 32 kHz, where the ceiling is 14400 Hz. Clearing the state keeps old audio
    // from leaking in when filtering resumes.
    if (target == ceiling && smoothedCutoffHz >= ceiling)
    {
        std::fill (std::begin (filterState), std::end (filterState), 0.0f);
        return;
    }

    const auto a = (float) std::exp (-1.0 / (sr * 0.03));
    const auto startHz = smoothedCutoffHz;
    auto f = startHz;

    // Smoothing with a 30 ms time constant, stepped once per sample so that the speed of a sweep
    // doesn't depend on the block size.
    for (int i = 0; i < n; ++i)
        f += (target - f) * (1.0f - a);

    smoothedCutoffHz = f;

    const auto coefficient = [sr, ceiling] (float hz)
    {
        // The upper limit keeps the tangent's argument at or below 0.45 pi, clear of its pole at
        // half the sample rate; there g is about 6.3 and the coefficient about 0.86.
        const auto limited = std::min (std::max (hz, 20.0f), ceiling);
        const auto g = (float) std::tan (juce::MathConstants<double>::pi * limited / sr);
        return g / (1.0f + g);
    };

    const auto ga = coefficient (startHz);
    const auto gb = coefficient (f);
    // The tangent is computed twice per block and the coefficient interpolated between. The last
    // sample stops one step short of gb, which is where the next block begins.
    const auto slope = (gb - ga) / (float) n;
    const auto channels = std::min (2, buffer.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto s1 = filterState[ch * 2];
        auto s2 = filterState[ch * 2 + 1];

        for (int i = 0; i < n; ++i)
        {
            // Two one-pole low-passes in series, together 12 dB per octave. Each state moves by
            // twice u, the trapezoidal integrator form, which allows the coefficient to change
            // from sample to sample.
            const auto G = ga + (float) i * slope;
            const auto u1 = (data[i] - s1) * G;
            auto y1 = s1 + u1;
            s1 = y1 + u1;

            if (! std::isfinite (y1))
                y1 = 0.0f;

            const auto u2 = (y1 - s2) * G;
            const auto y2 = s2 + u2;
            s2 = y2 + u2;

            data[i] = std::isfinite (y2) ? y2 : 0.0f;

            // A NaN or infinity left in a state would feed back into all later samples, so the
            // states are repaired as well as the output.
            if (! std::isfinite (s1))
                s1 = 0.0f;

            if (! std::isfinite (s2))
                s2 = 0.0f;
        }

        filterState[ch * 2] = s1;
        filterState[ch * 2 + 1] = s2;
    }
}
