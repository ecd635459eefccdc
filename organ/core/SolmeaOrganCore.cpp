/*
 * Turns queued note events and nine drawbar positions into a mono signal, written to one or two
 * channels, by summing shared tonewheels for each sounding note. A successful prepare must come
 * before render: it fixes the smoothing coefficients and the table from note and drawbar to wheel.
 * Queued events wait in offset order until render reaches their sample, where they open or close a
 * note's gate; the envelope then follows the gate, and a note leaves the active list only once it
 * has faded out. Drawbar positions are held as integers and become target gains at the start of
 * each block. Counters and levels are published at the end of a block for diagnostics to read.
 */
#include "organ/core/SolmeaOrganCore.h"

#include "organ/OrganEventQueue.h"
#include "organ/tonewheel/TonewheelOrganEngine.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
}

// Stores a position from 0 to 8 in steps of 1/8192, rounded to the nearest: 2.5 becomes 20480 and
// 8 becomes 65536. Infinity and NaN give 0, because clamp would let a NaN through to the integer
// cast.
std::uint32_t SolmeaOrganCore::quantisePosition (float position) noexcept
{
    if (! std::isfinite (position))
        return 0;

    return static_cast<std::uint32_t> (std::clamp (position, 0.0f, 8.0f) * 8192.0f + 0.5f);
}

float SolmeaOrganCore::dequantisePosition (std::uint32_t quantised) noexcept
{
    return static_cast<float> (std::min<std::uint32_t> (quantised, 65536u)) / 8192.0f;
}

float SolmeaOrganCore::gainForDrawbarPosition (float position) noexcept
{
    return TonewheelOrganEngine::drawbarGain (position);
}

// Gives the share of the remaining distance covered per sample, so that about 63 % is covered
// after ms milliseconds. At 48000 Hz, 5 ms is 240 samples and the result is about 0.0042. The
// floor of one sample avoids a division by zero and caps the result at about 0.632.
float SolmeaOrganCore::smoothingCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / std::max (1.0, ms * sampleRate / 1000.0)));
}

//==============================================================================
SolmeaOrganCore::SolmeaOrganCore() noexcept
{
    std::fill (std::begin (activePosition), std::end (activePosition), static_cast<std::int16_t> (-1));
}

// The prepared flag falls first, so after any failure render refuses to run until a later prepare
// succeeds. A bad rate, block size or non-finite output gain is an error, whereas non-finite times
// and detune are replaced by defaults.
bool SolmeaOrganCore::prepare (const PrepareSpec& newSpec) noexcept
{
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 32000.0 || newSpec.sampleRate > 384000.0
        || newSpec.maximumBlock < 1 || newSpec.maximumBlock > 16384 || ! std::isfinite (newSpec.outputGain))
        return false;

    const PrepareSpec defaults;
    spec = newSpec;
    spec.drawbarSmoothingMs = std::clamp (finiteOr (spec.drawbarSmoothingMs, defaults.drawbarSmoothingMs), 0.1f, 500.0f);
    spec.attackMs = std::clamp (finiteOr (spec.attackMs, defaults.attackMs), 0.05f, 20.0f);
    spec.releaseMs = std::clamp (finiteOr (spec.releaseMs, defaults.releaseMs), 0.05f, 100.0f);
    spec.detuneCents = finiteOr (spec.detuneCents, defaults.detuneCents);
    spec.outputGain = std::clamp (spec.outputGain, 0.0f, 0.5f);

    if (! bank.prepare (spec.sampleRate, spec.seed, spec.detuneCents))
        return false;

    for (int note = 0; note < 128; ++note)
    {
        for (int d = 0; d < 9; ++d)
        {
            const auto f = HarmonicFoldback::map (d, note);

            // Checked once for all 128 notes and nine drawbars, so render can index the bank from
            // the table without testing the wheel again.
            if (! f.valid || f.wheel < 0 || f.wheel >= TonewheelBank::numWheels)
                return false;

            foldbackMap[note][d] = static_cast<std::uint8_t> (f.wheel);
        }
    }

    drawbarCoefficient = smoothingCoefficient (spec.sampleRate, spec.drawbarSmoothingMs);
    attackCoefficient = smoothingCoefficient (spec.sampleRate, spec.attackMs);
    releaseCoefficient = smoothingCoefficient (spec.sampleRate, spec.releaseMs);
    outputGain = spec.outputGain;

    // Gains start at their targets, so the first block does not glide in from old values. The
    // drawbar positions themselves survive both prepare and reset.
    for (int d = 0; d < 9; ++d)
        currentGain[d] = targetGain[d] = gainForDrawbarPosition (dequantisePosition (positions[d]));

    prepared = true;
    reset();
    return true;
}

// Silences at once, without a release, and drops events still waiting. The counters are zeroed
// before publishing because publishDiagnostics adds to them.
void SolmeaOrganCore::reset() noexcept
{
    for (auto& n : notes)
        n = NoteState {};

    std::fill (std::begin (activePosition), std::end (activePosition), static_cast<std::int16_t> (-1));
    activeCount = 0;
    queueLength = 0;
    rejected = 0;
    bank.resetPhases();
    renderedCounter.store (0);
    nonFiniteCounter.store (0);
    publishDiagnostics (0.0f, 0.0, 0.0, 0, 0);
}

//==============================================================================
void SolmeaOrganCore::setDrawbarPosition (int drawbar, float position) noexcept
{
    // An unknown drawbar is ignored. The new position is heard from the next block, since render
    // reads the positions once at its start.
    if (drawbar >= 0 && drawbar < 9)
        positions[drawbar] = quantisePosition (position);
}

float SolmeaOrganCore::targetDrawbarPosition (int drawbar) const noexcept
{
    return drawbar >= 0 && drawbar < 9 ? dequantisePosition (positions[drawbar]) : 0.0f;
}

float SolmeaOrganCore::currentDrawbarGain (int drawbar) const noexcept
{
    return drawbar >= 0 && drawbar < 9 ? currentGain[drawbar] : 0.0f;
}

//==============================================================================
bool SolmeaOrganCore::refuse() noexcept
{
    ++rejected;
    return false;
}

bool SolmeaOrganCore::insertEvent (const NoteEvent& e) noexcept
{
    if (queueLength >= static_cast<std::uint64_t> (eventCapacity))
        return refuse();

    // render stops at the first event that is not yet due, so the queue has to stay in ascending
    // offset order.
    insertByOffset (queue, queueLength, e);
    return true;
}

bool SolmeaOrganCore::queueUpperNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127)
        return refuse();

    // Follows the MIDI convention that a note-on with velocity 0 is a note-off.
    if (velocity <= 0)
        return queueUpperNoteOff (note, sampleOffset);

    return insertEvent ({ EventType::noteOn, Manual::upper, static_cast<std::uint8_t> (note),
                          static_cast<std::uint8_t> (std::min (velocity, 127)), sampleOffset });
}

bool SolmeaOrganCore::queueUpperNoteOff (int note, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127)
        return refuse();

    return insertEvent ({ EventType::noteOff, Manual::upper, static_cast<std::uint8_t> (note), 0, sampleOffset });
}

bool SolmeaOrganCore::queueUpperAllNotesOff (std::uint32_t sampleOffset) noexcept
{
    return insertEvent ({ EventType::allNotesOff, Manual::upper, 0, 0, sampleOffset });
}

bool SolmeaOrganCore::queueEvent (const NoteEvent& event) noexcept
{
    if (event.note > 127)
        return refuse();

    return insertEvent (event);
}

// Events for other manuals are accepted by queueEvent and take up queue space until they are due,
// but have no effect here.
void SolmeaOrganCore::applyEvent (const NoteEvent& e) noexcept
{
    if (e.manual != Manual::upper)
        return;

    switch (e.type)
    {
        case EventType::noteOn:      activateNote (e.note, e.value); break;
        case EventType::noteOff:     releaseNote (e.note); break;
        case EventType::allNotesOff: releaseAllNotes(); break;
        default:                     break;
    }
}

void SolmeaOrganCore::activateNote (int note, int velocity) noexcept
{
    auto& n = notes[note];
    n.gate = 1;
    n.velocity = static_cast<std::uint8_t> (velocity);

    // A note that is still sounding or fading keeps its slot and its envelope, so striking it
    // again rises from the present level, say 0.3, without dropping to zero. This also keeps each
    // note in the list at most once.
    if (activePosition[note] >= 0)
        return;

    if (activeCount >= 128)
    {
        ++rejected;
        return;
    }

    activePosition[note] = static_cast<std::int16_t> (activeCount);
    activeNotes[activeCount++] = static_cast<std::uint8_t> (note);
}

// Only closes the gate; render removes the note once its envelope has faded.
void SolmeaOrganCore::releaseNote (int note) noexcept { notes[note].gate = 0; }

void SolmeaOrganCore::releaseAllNotes() noexcept
{
    for (std::uint64_t i = 0; i < activeCount; ++i)
        notes[activeNotes[i]].gate = 0;
}

// Fills the gap with the last entry, so removal costs the same at any length but does not keep the
// order. Removing slot 0 from 60, 64, 67 leaves 67, 64. The -1 must be written after the moved
// note's position: when the removed note is itself the last one, both writes hit the same element.
void SolmeaOrganCore::removeActiveNoteAt (int index) noexcept
{
    const auto note = activeNotes[index];
    const auto last = activeNotes[activeCount - 1];
    activeNotes[index] = last;
    activePosition[last] = static_cast<std::int16_t> (index);
    activePosition[note] = -1;
    --activeCount;
}

//==============================================================================
bool SolmeaOrganCore::render (const AudioBlockView& view) noexcept
{
    const auto n = view.numSamples;

    if (! prepared || view.left == nullptr || n == 0 || n > spec.maximumBlock)
        return false;

    for (int d = 0; d < 9; ++d)
        targetGain[d] = gainForDrawbarPosition (dequantisePosition (positions[d]));

    // A right pointer equal to the left counts as mono, so the channel is written once per sample.
    float* const right = (view.right != nullptr && view.right != view.left) ? view.right : nullptr;
    std::uint64_t next = 0, nonFinite = 0;
    float peak = 0.0f;
    double sum = 0.0, sumSquares = 0.0;

    for (std::uint64_t k = 0; k < n; ++k)
    {
        // Due events are applied before the envelopes advance, so a note at offset 10 already
        // contributes to sample 10.
        while (next < queueLength && queue[next].sampleOffset <= k)
            applyEvent (queue[next++]);

        for (int d = 0; d < 9; ++d)
            currentGain[d] += (targetGain[d] - currentGain[d]) * drawbarCoefficient;

        float voices = 0.0f;

        for (int i = 0; i < static_cast<int> (activeCount);)
        {
            const int note = activeNotes[i];
            auto& s = notes[note];
            const bool gateOn = s.gate != 0;
            const auto next = s.envelope + ((gateOn ? 1.0f : 0.0f) - s.envelope) * (gateOn ? attackCoefficient : releaseCoefficient);

            // Near 1 a float step can be too small to move the envelope at all: it has arrived then too.
            if (gateOn && (next > 0.999999f || next == s.envelope))
                s.envelope = 1.0f;
            else
                s.envelope = next;

            // From full level a release reaches this threshold after about 13.8 time constants,
            // roughly 138 ms for a setting of 10 ms. A falling exponential would otherwise linger
            // near zero and hold its slot.
            if (! gateOn && s.envelope < 1.0e-6f)
            {
                s.envelope = 0.0f;
                removeActiveNoteAt (i); // the last entry moved into slot i is processed next
                continue;
            }

            float tone = 0.0f;

            for (int d = 0; d < 9; ++d)
                tone += currentGain[d] * bank.sample (foldbackMap[note][d]);

            voices += s.envelope * tone;
            ++i;
        }

        auto out = voices * outputGain;

        if (! std::isfinite (out))
        {
            out = 0.0f;
            ++nonFinite;
        }

        view.left[k] = out;

        if (right != nullptr)
            right[k] = out;

        // The wheels advance on each sample, even with no note active, so a new note joins them at
        // their running phase instead of restarting it.
        bank.advance();
        peak = std::max (peak, std::abs (out));
        sum += out;
        sumSquares += static_cast<double> (out) * out;
    }

    // Applied events leave the queue; later ones move to the front, their offsets now counted from the next block.
    std::uint64_t kept = 0;

    for (auto i = next; i < queueLength; ++i)
    {
        auto e = queue[i];
        // After a block of 512 samples an event at offset 700 moves to 188, and one at exactly 512
        // moves to 0, the first sample of the next block.
        e.sampleOffset = e.sampleOffset > n ? static_cast<std::uint32_t> (e.sampleOffset - n) : 0u;
        queue[kept++] = e;
    }

    queueLength = kept;
    publishDiagnostics (peak, sum, sumSquares, n, nonFinite);
    return true;
}

// Rendered and non-finite samples add up since the last reset, while peak, mean and RMS describe
// this block alone. With zero samples, as in reset, mean and RMS are 0 instead of a division by
// zero.
void SolmeaOrganCore::publishDiagnostics (float peak, double sum, double sumOfSquares, std::uint64_t samples, std::uint64_t nonFinite) noexcept
{
    renderedCounter.fetch_add (samples);
    nonFiniteCounter.fetch_add (nonFinite);
    publishedRejected.store (rejected);
    publishedActive.store (static_cast<std::uint32_t> (activeCount));
    publishedQueued.store (static_cast<std::uint32_t> (queueLength));
    publishedPeak.store (floatBits (peak));
    publishedMean.store (floatBits (samples > 0 ? static_cast<float> (sum / static_cast<double> (samples)) : 0.0f));
    publishedRms.store (floatBits (samples > 0 ? static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (samples))) : 0.0f));
}

// Each value is loaded on its own, so a call during rendering can combine figures from two blocks.
// A refused event shows up only after the next publish.
SolmeaOrganCoreDiagnostics SolmeaOrganCore::diagnostics() const noexcept
{
    SolmeaOrganCoreDiagnostics d;
    d.renderedSamples = renderedCounter.load();
    d.rejectedEvents = publishedRejected.load();
    d.nonFiniteSamples = nonFiniteCounter.load();
    d.activeNotes = publishedActive.load();
    d.queuedEvents = publishedQueued.load();
    d.outputPeak = bitsFloat (publishedPeak.load());
    d.outputMean = bitsFloat (publishedMean.load());
    d.outputRms = bitsFloat (publishedRms.load());
    return d;
}

} // namespace solmeaorgan
