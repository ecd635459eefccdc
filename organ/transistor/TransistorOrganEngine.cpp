/*
 * Plays one manual of the transistor organ from a queue of timed key events. For each sample
 * render applies the events due, glides the tab levels, advances the divider bank with the
 * vibrato's pitch, sums the sounding notes and shapes the sum into one or two channels. Sounding
 * notes stand in activeList, with activePosition as its inverse; a change to the list rebuilds the
 * bank's tap mask, so the taps the voices read are the ones being computed. Events are refused and
 * render fails until prepare has succeeded.
 */
#include "organ/transistor/TransistorOrganEngine.h"
#include "organ/OrganMath.h"

#include "organ/OrganEventQueue.h"
#include "organ/OrganTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    using math::twoPi;

    constexpr double ln2 = 0.69314718055994530942;
    constexpr std::uint64_t releaseNoiseTag = 0xD1B54A32D192ED03ull;

    using math::clampUnit;
    bool settingWithin (double v, double lo, double hi) noexcept { return std::isfinite (v) && v >= lo && v <= hi; }

    // The first three numbers of each tab add up to 1 in all three profiles, which leaves the
    // tab's overall level to the fourth.
    const TransistorProfileRecord profiles[3] = {
        { { { 0.82f, 0.05f, 0.13f, 0.78f }, { 0.72f, 0.1f, 0.18f, 0.82f }, { 0.08f, 0.76f, 0.16f, 0.74f }, { 0.74f, 0.03f, 0.23f, 0.54f },
            { 0.18f, 0.67f, 0.15f, 0.57f }, { 0.52f, 0.2f, 0.28f, 0.45f }, { 0.4f, 0.26f, 0.34f, 0.35f }, { 0.22f, 0.42f, 0.36f, 0.26f } },
          { 0.0f, 0.88f, 0.62f, 0.5f, 0.7f, 0.25f, 0.35f, 0.15f },
          7600.0f, 7.1f, 13.5f, 1.0f, 0.38f },
        { { { 0.56f, 0.18f, 0.26f, 0.82f }, { 0.42f, 0.24f, 0.34f, 0.84f }, { 0.04f, 0.76f, 0.2f, 0.8f }, { 0.34f, 0.14f, 0.52f, 0.58f },
            { 0.09f, 0.55f, 0.36f, 0.62f }, { 0.26f, 0.34f, 0.4f, 0.52f }, { 0.18f, 0.38f, 0.44f, 0.43f }, { 0.08f, 0.48f, 0.44f, 0.33f } },
          { 0.2f, 0.75f, 0.85f, 0.4f, 0.65f, 0.42f, 0.5f, 0.28f },
          8900.0f, 6.3f, 17.5f, 0.96f, 0.46f },
        { { { 0.76f, 0.04f, 0.2f, 0.78f }, { 0.63f, 0.05f, 0.32f, 0.8f }, { 0.24f, 0.5f, 0.26f, 0.68f }, { 0.5f, 0.01f, 0.49f, 0.56f },
            { 0.32f, 0.42f, 0.26f, 0.52f }, { 0.48f, 0.1f, 0.42f, 0.4f }, { 0.36f, 0.16f, 0.48f, 0.31f }, { 0.2f, 0.22f, 0.58f, 0.22f } },
          { 0.35f, 0.82f, 0.45f, 0.62f, 0.4f, 0.3f, 0.28f, 0.12f },
          6800.0f, 5.7f, 10.5f, 0.92f, 0.33f },
    };

    // Each tab sounds one or two notes at semitone offsets from the key, with weights that add up
    // to 1; a second weight of 0 means a single note. Key 60 on tab 6 sounds 79 at 0.62 and 88 at
    // 0.38. The offsets must stay in step with the two tables below.
    const TransistorRankDefinition rankDefinitions[transistorTabCount] = {
        { -12, 1.0f, 0, 0.0f }, { 0, 1.0f, 0, 0.0f }, { 0, 0.82f, 12, 0.18f }, { 12, 1.0f, 0, 0.0f },
        { 12, 0.8f, 24, 0.2f }, { 24, 1.0f, 0, 0.0f }, { 19, 0.62f, 28, 0.38f }, { 31, 0.58f, 36, 0.42f },
    };

    // The eight distinct offsets and, per tab, the offset index of each component (for the per-tap aggregation).
    constexpr int distinctOffsets[8] = { -12, 0, 12, 24, 19, 28, 31, 36 };
    // A tab with one component repeats its index; its second weight is 0, so the repeat adds
    // nothing.
    constexpr int componentOffsetIndex[transistorTabCount][2] = { { 0, 0 }, { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 3 }, { 3, 3 }, { 4, 5 }, { 6, 7 } };

    // One floor, -120 dB, decides when a tab, an envelope or a click counts as silent.
    constexpr float audible = 1.0e-6f;

    // The generator in nextNoise can never leave a state of zero, so the input whose sum with
    // goldenGamma wraps to zero gets state 1 instead of its hash.
    std::uint64_t noiseSeed (std::uint64_t input) noexcept
    {
        return input + goldenGamma == 0 ? 1u : TransistorDividerBank::mixedHash (input);
    }
}

//==============================================================================
TransistorOrganEngine::TransistorOrganEngine() noexcept
{
    // Setting every byte to -1 makes each 8-bit route read as "no route" until prepare fills the
    // table.
    std::memset (routes, -1, sizeof routes);
    std::fill (std::begin (activePosition), std::end (activePosition), static_cast<std::int16_t> (-1));
    const auto defaults = defaultTabLevels (spec.profile);
    std::copy (defaults.begin(), defaults.end(), tabTarget);
    std::copy (defaults.begin(), defaults.end(), tabCurrent);
}

const char* TransistorOrganEngine::tabName (TransistorOrganTab tab) noexcept
{
    static const char* const names[transistorTabCount] = { "Bass 16", "Principal 8", "Reed 8", "Flute 4",
                                                           "String 4", "Bright 2", "Mixture", "Brilliance" };
    return tab < transistorTabCount ? names[tab] : "";
}

const TransistorProfileRecord& TransistorOrganEngine::profileRecord (TransistorOrganProfile profile) noexcept
{
    return profiles[profile <= 2 ? profile : 0];
}

const TransistorRankDefinition& TransistorOrganEngine::rankDefinition (TransistorOrganTab tab) noexcept
{
    return rankDefinitions[tab < transistorTabCount ? tab : 0];
}

std::array<float, transistorTabCount> TransistorOrganEngine::defaultTabLevels (TransistorOrganProfile profile) noexcept
{
    std::array<float, transistorTabCount> out {};
    const auto& levels = profileRecord (profile).defaultLevels;
    std::copy (std::begin (levels), std::end (levels), out.begin());
    return out;
}

bool TransistorOrganEngine::validSpec (const TransistorOrganPrepareSpec& s) noexcept
{
    return settingWithin (s.sampleRate, 32000.0, 384000.0) && s.maximumBlock >= 1 && s.maximumBlock <= 8192 && s.profile <= 2
        && settingWithin (s.outputTrim, 0.0, 0.25) && settingWithin (s.drive, 0.0, 1.0) && settingWithin (s.vibratoDepth, 0.0, 1.0)
        && settingWithin (s.stereoWidth, 0.0, 1.0);
}

// One-pole step that covers 63 % of the remaining distance in the given time. 12 ms at 48000 Hz is
// 576 samples, giving about 0.00173 per sample.
float TransistorOrganEngine::smoothingCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (ms * sampleRate / 1000.0)));
}

float TransistorOrganEngine::onePoleCoefficient (double sampleRate, double hz) noexcept
{
    // The corner is held just below half the sample rate, so a high corner at a low rate stays
    // usable.
    return static_cast<float> (1.0 - std::exp (-twoPi * std::min (hz, 0.499 * sampleRate) / sampleRate));
}

// Factor per sample that brings a level down to a thousandth (-60 dB) in the given time: 5.8 ms at
// 48000 Hz gives about 0.9755.
float TransistorOrganEngine::envelopeDecayCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (std::exp (-std::log (1000.0) / (ms * sampleRate / 1000.0)));
}

float TransistorOrganEngine::nextNoise (std::uint64_t& state) noexcept
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The top 24 bits of the product, times about 2^-23 and less 1, give a value from -1 to just
    // under 1.
    return static_cast<float> ((state * 0x2545F4914F6CDD1Dull) >> 40) * 1.192093e-7f - 1.0f;
}

// Moves a note by whole octaves into 24..119, rounding the number of octaves up: 17 becomes 29 and
// 163 becomes 115. The range spans eight octaves, so the second step never undoes the first.
int TransistorOrganEngine::foldToDividerRange (int note) noexcept
{
    if (note < TransistorDividerBank::lowestMidi)
        note += 12 * ((TransistorDividerBank::lowestMidi - note + 11) / 12);

    if (note > TransistorDividerBank::highestMidi)
        note -= 12 * ((note - TransistorDividerBank::highestMidi + 11) / 12);

    return note;
}

int TransistorOrganEngine::routeFor (int note, TransistorOrganTab tab, int component) const noexcept
{
    // -1 answers both an argument out of range and a tab without a second component.
    if (note < 0 || note > 127 || tab >= transistorTabCount || component < 0 || component > 1)
        return -1;

    return routes[note][tab][component];
}

//==============================================================================
bool TransistorOrganEngine::prepare (const TransistorOrganPrepareSpec& newSpec) noexcept
{
    // Both checks come before any member of the engine is written, so a refused spec leaves the
    // previous setup playable.
    if (! validSpec (newSpec) || ! bank.prepare (newSpec.sampleRate, newSpec.seed))
        return false;

    spec = newSpec;
    buildRankRoutes();
    computeCoefficients();
    prepared = true;

    const auto defaults = defaultTabLevels (spec.profile);
    // reset copies the targets into the current levels, so the defaults must be in place first;
    // the tabs then start at their levels without a glide.
    std::copy (defaults.begin(), defaults.end(), tabTarget);
    reset();
    return true;
}

void TransistorOrganEngine::buildRankRoutes() noexcept
{
    for (int n = 0; n < 128; ++n)
    {
        for (int t = 0; t < transistorTabCount; ++t)
        {
            const auto& def = rankDefinitions[t];
            routes[n][t][0] = static_cast<std::int8_t> (foldToDividerRange (n + def.offsetA));
            // The -1 keeps a component without weight out of the tap mask and out of the direct
            // mix.
            routes[n][t][1] = def.weightB > 0.0f ? static_cast<std::int8_t> (foldToDividerRange (n + def.offsetB)) : std::int8_t (-1);
        }

        // The same folding sorted by offset instead of by tab, as tap indices, for
        // renderVoicesAggregated.
        for (int o = 0; o < 8; ++o)
            tapTable[o][n] = static_cast<std::uint8_t> (foldToDividerRange (n + distinctOffsets[o]) - TransistorDividerBank::lowestMidi);
    }
}

void TransistorOrganEngine::computeCoefficients() noexcept
{
    const auto fs = spec.sampleRate;
    // Every prepare brings back these standard key times. setPerformanceEnvelopeMilliseconds is
    // ignored before prepare, so an owner with its own times has to set them again afterwards.
    keyAttack = smoothingCoefficient (fs, 0.38);
    keyRelease = smoothingCoefficient (fs, 1.45);
    tabSmoothing = smoothingCoefficient (fs, 12.0);
    clickLowpass = onePoleCoefficient (fs, 720.0);
    clickBand = onePoleCoefficient (fs, 7200.0);
    clickDecayHeld = envelopeDecayCoefficient (fs, 5.8);
    clickDecayReleased = envelopeDecayCoefficient (fs, 3.6);
    dcPole = static_cast<float> (std::exp (-twoPi * 18.0 / fs));
    refreshProfileCoefficients();
}

void TransistorOrganEngine::refreshProfileCoefficients() noexcept
{
    const auto& p = profileRecord (spec.profile);
    const auto fs = spec.sampleRate;
    toneLeft = onePoleCoefficient (fs, p.toneCornerHz);
    // The right channel's corner lies 6 % lower, 7144 Hz against 7600, so the channels differ
    // slightly even at zero width.
    toneRight = onePoleCoefficient (fs, 0.94 * p.toneCornerHz);
    allpassK = p.allpassCoefficient;
    // Sine and cosine of the vibrato's angle per sample; render turns its oscillator by them
    // instead of calling sin each time.
    vibratoStepSin = std::sin (twoPi * p.vibratoRateHz / fs);
    vibratoStepCos = std::cos (twoPi * p.vibratoRateHz / fs);
}

// Silences the organ and clears the queue, filters and counters, but keeps the spec, the
// coefficients and the tab targets.
void TransistorOrganEngine::reset() noexcept
{
    bank.resetPhases();

    for (auto& n : notes)
        n = NoteState {};

    activeCount = 0;
    std::fill (std::begin (activePosition), std::end (activePosition), static_cast<std::int16_t> (-1));
    activeMaskLow = 0;
    activeMaskHigh = 0;
    bank.setActiveTapMask (0, 0);
    queueCount = 0;
    droppedCount = 0;
    std::copy (std::begin (tabTarget), std::end (tabTarget), tabCurrent);
    vibratoSin = 0.0;
    vibratoCos = 1.0;
    vibratoCounter = 0;
    dc1In = dc1Out = dc2In = dc2Out = allpassState = lowLeft = lowRight = 0.0f;
    totalFrames = nonFiniteFrames = 0;
    published = TransistorOrganDiagnostics {};
}

//==============================================================================
bool TransistorOrganEngine::insertEvent (const TransistorOrganEvent& e) noexcept
{
    // The actual block may turn out shorter than the maximum, so render checks the offsets a
    // second time.
    if (! prepared || e.sampleOffset >= spec.maximumBlock || queueCount >= eventCapacity)
    {
        ++droppedCount;
        return false;
    }

    // render takes events from the front and compares offsets for equality, so the queue must stay
    // in ascending order of offset.
    insertByOffset (queue, queueCount, e);
    return true;
}

bool TransistorOrganEngine::queueUpperNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    // Velocity 0 is refused here, not read as a note-off. These range refusals do not add to the
    // dropped count.
    if (note < 0 || note > 127 || velocity < 1 || velocity > 127)
        return false;

    return insertEvent ({ 0, 0, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity), sampleOffset });
}

bool TransistorOrganEngine::queueUpperNoteOff (int note, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127)
        return false;

    return insertEvent ({ 1, 0, static_cast<std::uint8_t> (note), 0, sampleOffset });
}

bool TransistorOrganEngine::queueUpperAllNotesOff (std::uint32_t sampleOffset) noexcept
{
    return insertEvent ({ 2, 0, 0, 0, sampleOffset });
}

bool TransistorOrganEngine::queueEvent (const TransistorOrganEvent& event) noexcept
{
    // Only the note is checked: an event with an unknown type or manual still takes a place in the
    // queue, and applyEvent then ignores it.
    if (event.note > 127)
    {
        ++droppedCount;
        return false;
    }

    return insertEvent (event);
}

void TransistorOrganEngine::applyEvent (const TransistorOrganEvent& e) noexcept
{
    if (e.manual != 0)
        return;

    switch (e.type)
    {
        case 0: noteOn (e.note & 127, e.velocity); break;
        case 1: noteOff (e.note & 127); break;
        case 2:
            // Going through noteOff gives each held key its own release and click; keys already
            // releasing are left alone.
            for (int n = 0; n < 128; ++n)
                if (notes[n].held != 0)
                    noteOff (n);
            break;
        default: break;
    }
}

// The envelope is not touched, so a key struck again during its release rises from where it
// stands. Velocity reaches only the click, never the tone.
void TransistorOrganEngine::noteOn (int note, int velocity) noexcept
{
    auto& n = notes[note];

    // A note enters the list only when it is not there yet, so the list holds no duplicates and at
    // most 128 entries.
    if (activePosition[note] < 0)
    {
        activePosition[note] = static_cast<std::int16_t> (activeCount);
        activeList[activeCount++] = static_cast<std::uint8_t> (note);
        rebuildActiveTapMask();
    }

    n.held = 1;
    n.velocity = static_cast<std::uint8_t> (velocity);
    // Velocity moves the click by no more than a tenth: about 0.045 at velocity 1 and 0.05 at 127.
    n.transientAmplitude = 0.05f * (0.9f + 0.1f * static_cast<float> (velocity) / 127.0f);
    n.noiseLow = n.noiseBand = 0.0f;
    ++n.triggerCount;
    // Key, engine seed and strike count together make the noise repeatable from run to run, yet
    // different from one strike to the next.
    n.noiseState = noiseSeed ((static_cast<std::uint64_t> (note + 1) << 32) ^ spec.seed ^ n.triggerCount);
}

void TransistorOrganEngine::noteOff (int note) noexcept
{
    auto& n = notes[note];

    // A second note-off must not start another click.
    if (n.held == 0)
        return;

    n.held = 0;
    n.transientAmplitude = 0.02f;
    n.noiseLow = n.noiseBand = 0.0f;
    ++n.triggerCount;
    // The tag and the different shift keep release noise apart from the noise of a key press.
    n.noiseState = noiseSeed ((static_cast<std::uint64_t> (note + 1) << 31) ^ spec.seed ^ releaseNoiseTag ^ n.triggerCount);
}

// Collects the taps of all tabs, silent ones included, so a tab can be raised later without a
// rebuild. Only a change in the list of notes calls for one.
void TransistorOrganEngine::rebuildActiveTapMask() noexcept
{
    std::uint64_t low = 0;
    std::uint32_t high = 0;

    for (int i = 0; i < activeCount; ++i)
    {
        const auto note = activeList[i];

        for (int t = 0; t < transistorTabCount; ++t)
        {
            for (int c = 0; c < 2; ++c)
            {
                const int d = routes[note][t][c];

                if (d < 0)
                    continue;

                // Route 48 sets bit 24 of low; route 88 sets bit 0 of high.
                if (d <= 87)
                    low |= std::uint64_t (1) << (d - 24);
                else
                    high |= std::uint32_t (1) << (d - 88);
            }
        }
    }

    activeMaskLow = low;
    activeMaskHigh = high;
    bank.setActiveTapMask (low, high);
}

// Fills the gap with the last entry, so removing position 0 from 60, 64, 67 leaves 67, 64. The
// order of the two activePosition writes matters: when the removed note is itself the last entry,
// the -1 must be the one that stays.
void TransistorOrganEngine::removeActiveAt (int position) noexcept
{
    const auto note = activeList[position];
    const auto last = activeList[activeCount - 1];
    activeList[position] = last;
    activePosition[last] = static_cast<std::int16_t> (position);
    activePosition[note] = -1;
    --activeCount;
    notes[note] = NoteState {};
    rebuildActiveTapMask();
}

//==============================================================================
void TransistorOrganEngine::setProfile (TransistorOrganProfile p, bool loadDefaults) noexcept
{
    if (p > 2)
        return;

    spec.profile = p;
    refreshProfileCoefficients();

    // On a prepared engine only the targets move and the levels glide to them. Before that nothing
    // renders, so the current levels are set at once.
    if (loadDefaults)
    {
        const auto defaults = defaultTabLevels (p);
        std::copy (defaults.begin(), defaults.end(), tabTarget);

        if (! prepared)
            std::copy (defaults.begin(), defaults.end(), tabCurrent);
    }
}

void TransistorOrganEngine::setTabLevel (TransistorOrganTab tab, float level) noexcept
{
    if (tab < transistorTabCount)
        tabTarget[tab] = clampUnit (level);
}

void TransistorOrganEngine::setVibratoDepth (float depth) noexcept { spec.vibratoDepth = clampUnit (depth); }
void TransistorOrganEngine::setDrive (float d) noexcept { spec.drive = clampUnit (d); }
void TransistorOrganEngine::setStereoWidth (float w) noexcept { spec.stereoWidth = clampUnit (w); }

void TransistorOrganEngine::setOutputTrim (float trim) noexcept
{
    if (std::isfinite (trim))
        spec.outputTrim = std::clamp (trim, 0.0f, 0.25f);
}

void TransistorOrganEngine::setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept
{
    if (! prepared)
        return;

    // Zero, negative or non-finite times mean the standard 0.38 ms and 1.45 ms; other values are
    // held within the limits.
    const auto attack = (std::isfinite (attackMs) && attackMs > 0.0f) ? std::clamp (attackMs, 0.02f, 2000.0f) : 0.38f;
    const auto release = (std::isfinite (releaseMs) && releaseMs > 0.0f) ? std::clamp (releaseMs, 0.02f, 12000.0f) : 1.45f;
    keyAttack = smoothingCoefficient (spec.sampleRate, attack);
    keyRelease = smoothingCoefficient (spec.sampleRate, release);
}

//==============================================================================
void TransistorOrganEngine::computeTabMix() noexcept
{
    const auto& p = profileRecord (spec.profile);

    for (int t = 0; t < transistorTabCount; ++t)
    {
        tabCurrent[t] += (tabTarget[t] - tabCurrent[t]) * tabSmoothing;
        const auto level = tabCurrent[t];
        tabAudible[t] = level >= audible;
        const auto g = tabAudible[t] ? level * p.tabs[t].gain : 0.0f;
        mixSquare[t] = p.tabs[t].square * g;
        mixPulse[t] = p.tabs[t].pulse * g;
        mixRamp[t] = p.tabs[t].ramp * g;
    }
}

float TransistorOrganEngine::updateNote (NoteState& n, bool& finished) noexcept
{
    const bool held = n.held != 0;
    // The envelope closes in on 1 or 0 without a fixed end. At the standard release a full
    // envelope needs about 20 ms to fall below the floor.
    n.envelope += ((held ? 1.0f : 0.0f) - n.envelope) * (held ? keyAttack : keyRelease);

    float click = 0.0f;

    if (n.transientAmplitude >= audible)
    {
        const auto noise = nextNoise (n.noiseState);
        n.noiseLow += (noise - n.noiseLow) * clickLowpass;
        // Taking away the 720 Hz lowpass and then smoothing at 7200 Hz leaves the band between
        // them as the click.
        n.noiseBand += ((noise - n.noiseLow) - n.noiseBand) * clickBand;
        click = n.noiseBand * n.transientAmplitude;
        n.transientAmplitude *= held ? clickDecayHeld : clickDecayReleased;
    }
    else
    {
        n.transientAmplitude = 0.0f;
    }

    // Both parts have to be silent, otherwise a short release would cut off the click, or a short
    // click the tone.
    finished = ! held && n.envelope < audible && n.transientAmplitude < audible;
    return click;
}

float TransistorOrganEngine::renderVoices() noexcept
{
    if (activeCount == 0)
        return 0.0f;

    // With many notes several keys share taps, so the other path visits each tap once instead of
    // once per key and tab.
    if (activeCount >= aggregationThreshold)
        return renderVoicesAggregated();

    float sum = 0.0f;

    for (int i = 0; i < activeCount;)
    {
        const int note = activeList[i];
        auto& n = notes[note];
        bool finished = false;
        const auto click = updateNote (n, finished);

        float tone = 0.0f;

        for (int t = 0; t < transistorTabCount; ++t)
        {
            if (! tabAudible[t])
                continue;

            const auto& def = rankDefinitions[t];
            // The tap is fresh for this sample because the mask covers every route of a listed
            // note and the bank has already advanced.
            const auto& a = bank.tap (routes[note][t][0] - TransistorDividerBank::lowestMidi);
            float v = (a.square * mixSquare[t] + a.pulse * mixPulse[t] + a.ramp * mixRamp[t]) * def.weightA;

            if (routes[note][t][1] >= 0)
            {
                const auto& b = bank.tap (routes[note][t][1] - TransistorDividerBank::lowestMidi);
                v += (b.square * mixSquare[t] + b.pulse * mixPulse[t] + b.ramp * mixRamp[t]) * def.weightB;
            }

            tone += v;
        }

        // The click stands outside the envelope and the tab levels, so a key clicks even with all
        // tabs down.
        sum += tone * n.envelope + click;

        if (finished)
            removeActiveAt (i); // the last entry moved into slot i is processed next
        else
            ++i;
    }

    return sum * profileRecord (spec.profile).outputScale;
}

float TransistorOrganEngine::renderVoicesAggregated() noexcept
{
    // The bins are all zero between samples: only the taps of active notes are ever filled, and those are cleared
    // again below, so the cost stays that of the active taps whatever the number of notes.
    float sum = 0.0f;

    for (int i = 0; i < activeCount;)
    {
        const int note = activeList[i];
        auto& n = notes[note];
        bool finished = false;
        sum += updateNote (n, finished);

        // The bins must be skipped here: removal shortens the tap list, and a bin filled for a tap
        // no longer listed would not be cleared below and would sound in a later sample.
        if (finished)
        {
            removeActiveAt (i); // a note removed now adds its click only
            continue;
        }

        // Column o of a tap holds the summed envelopes of the notes that reach it through offset
        // o. Keys 48 and 60 both reach note 60, one through +12 and the other through 0. Keys 0
        // and 12 both fold to 24 at offset 0, which is why the envelopes are added.
        for (int o = 0; o < 8; ++o)
            bins[tapTable[o][note]][o] += n.envelope;

        ++i;
    }

    // Regrouped once more by offset: each bin's weight in each waveform, summed over the tabs that use it.
    float bySquare[8] {}, byPulse[8] {}, byRamp[8] {};

    // Offset +12, index 2, gathers tab 2 at 0.18, tab 3 at 1.0 and tab 4 at 0.8, each times that
    // tab's factors.
    for (int t = 0; t < transistorTabCount; ++t)
    {
        const auto& def = rankDefinitions[t];
        const int a = componentOffsetIndex[t][0], b = componentOffsetIndex[t][1];
        bySquare[a] += def.weightA * mixSquare[t];
        byPulse[a] += def.weightA * mixPulse[t];
        byRamp[a] += def.weightA * mixRamp[t];
        bySquare[b] += def.weightB * mixSquare[t];
        byPulse[b] += def.weightB * mixPulse[t];
        byRamp[b] += def.weightB * mixRamp[t];
    }

    const int taps = bank.activeTapCount();

    // The eight offsets are exactly those the routes use, so the list contains every tap filled
    // above and no bin is left over.
    for (int e = 0; e < taps; ++e)
    {
        const int tap = bank.activeTapIndex (e);
        auto* bin = bins[tap];
        float square = 0.0f, pulse = 0.0f, ramp = 0.0f;

        for (int o = 0; o < 8; ++o)
        {
            square += bin[o] * bySquare[o];
            pulse += bin[o] * byPulse[o];
            ramp += bin[o] * byRamp[o];
            bin[o] = 0.0f;
        }

        const auto& v = bank.tap (tap);
        sum += v.square * square + v.pulse * pulse + v.ramp * ramp;
    }

    return sum * profileRecord (spec.profile).outputScale;
}

//==============================================================================
bool TransistorOrganEngine::render (const TransistorAudioBlockView& view) noexcept
{
    // A block of zero samples is accepted even without a left pointer; it plays nothing, and
    // events still queued are dropped and counted.
    if (! prepared || view.numSamples > spec.maximumBlock || (view.numSamples > 0 && view.left == nullptr))
        return false;

    const auto n = static_cast<std::uint32_t> (view.numSamples);

    // An event beyond this block cannot be placed: drop it alone and count it, so the note-offs and other events of
    // the block still play (throwing the whole queue away would leave keys stuck).
    {
        int kept = 0;

        for (int i = 0; i < queueCount; ++i)
        {
            // Kept events move forward in place, which preserves their order.
            if (queue[i].sampleOffset < n)
                queue[kept++] = queue[i];
            else
                ++droppedCount;
        }

        queueCount = kept;
    }

    float* const left = view.left;
    // A right pointer equal to the left one counts as mono; otherwise the right channel would
    // overwrite the left.
    float* const right = (view.right != nullptr && view.right != view.left) ? view.right : nullptr;
    const auto& profile = profileRecord (spec.profile);
    // Turns cents into the exponent x of e^x: a depth of 12 cents gives 12 / 1200 * ln2, about
    // 0.00693.
    const auto vibratoScale = static_cast<double> (spec.vibratoDepth) * profile.vibratoDepthCents / 1200.0 * ln2;
    const bool vibratoOn = spec.vibratoEnabled && spec.vibratoDepth > 0.0f;
    // Drive raises the gain into tanh up to 4.2 times; with trim 0.25 and full drive it is 1.05.
    const auto driveGain = spec.outputTrim * (1.0f + 3.2f * spec.drive);
    const auto width = spec.stereoWidth;

    int next = 0;
    float peak = 0.0f;
    double sum = 0.0, sumSquares = 0.0;

    for (std::uint32_t i = 0; i < n; ++i)
    {
        // Events are applied before their sample is computed, so a new note's taps are in the mask
        // when the bank advances. Equality is enough because events past the block are already
        // gone.
        while (next < queueCount && queue[next].sampleOffset == i)
            applyEvent (queue[next++]);

        computeTabMix();

        // The value before the turn is used, so the first sample after a reset has a sine of 0 and
        // an unshifted pitch. The oscillator also turns while the vibrato is off.
        const auto s = vibratoSin;
        const auto rotatedSin = vibratoSin * vibratoStepCos + vibratoCos * vibratoStepSin;
        const auto rotatedCos = vibratoCos * vibratoStepCos - vibratoSin * vibratoStepSin;
        vibratoSin = rotatedSin;
        vibratoCos = rotatedCos;

        if (++vibratoCounter >= 4096)
        {
            // Rounding slowly changes the length of the sine and cosine pair, and with it the
            // vibrato's depth; now and then it is brought back to 1. The floor prevents a division
            // by zero.
            const auto g = 1.0 / std::sqrt (std::max (vibratoSin * vibratoSin + vibratoCos * vibratoCos, 1.0e-6));
            vibratoSin *= g;
            vibratoCos *= g;
            vibratoCounter = 0;
        }

        double multiplier = 1.0;

        if (vibratoOn)
        {
            const auto x = vibratoScale * s;
            // First terms of e^x, close enough for such small x: 0.00693 gives 1.00696, which is
            // 12 cents up.
            multiplier = 1.0 + x + x * x * 0.5 + x * x * x / 6.0;
        }

        bank.advanceActive (multiplier);
        const auto v = renderVoices();

        // Output stage: DC blocker, drive, second DC blocker, allpass widening, tone lowpass and a soft ceiling.
        const auto y = dcPole * dc1Out + (v - dc1In);
        dc1In = v;
        dc1Out = y;
        // The offset of the pulse wave has to be gone before tanh, or it would bend the two halves
        // of the wave unequally. The curve can create a new offset, which the second blocker
        // removes.
        const auto d = std::tanh (driveGain * y);
        const auto z = dcPole * dc2Out + (d - dc2In);
        dc2In = d;
        dc2Out = z;
        // First-order allpass: it passes all frequencies at the same level and shifts only their
        // phase.
        const auto a = allpassState - allpassK * z;
        allpassState = allpassK * a + z;
        // Width 0 feeds the right channel the plain signal, width 1 the allpass output alone.
        const auto r = z + width * (a - z);
        lowLeft += (z - lowLeft) * toneLeft;
        lowRight += (r - lowRight) * toneRight;

        const auto shape = [] (float lowpass) noexcept
        {
            const auto h = 0.92f * lowpass;
            // The result stays below 0.98 however large the input is; a lowpass value of 1 gives
            // about 0.66.
            return 0.98f * h / std::sqrt (h * h + 1.0f);
        };

        auto outLeft = shape (lowLeft);
        auto outRight = shape (lowRight);

        if (! std::isfinite (outLeft) || ! std::isfinite (outRight))
        {
            // Filter states that went non-finite would silence the organ for good: start them again from rest.
            outLeft = outRight = 0.0f;
            ++nonFiniteFrames;
            dc1In = dc1Out = dc2In = dc2Out = allpassState = lowLeft = lowRight = 0.0f;
        }

        outLeft = std::clamp (outLeft, -0.999f, 0.999f);
        outRight = std::clamp (outRight, -0.999f, 0.999f);
        left[i] = outLeft;

        // Mean and RMS use the average of both channels, while the peak follows the louder one.
        float mono = outLeft;
        peak = std::max (peak, std::abs (outLeft));

        if (right != nullptr)
        {
            right[i] = outRight;
            mono = 0.5f * (outLeft + outRight);
            peak = std::max (peak, std::abs (outRight));
        }

        sum += mono;
        sumSquares += static_cast<double> (mono) * mono;
    }

    // Every event that was left had an offset inside the block and has been applied, so the next
    // block starts with an empty queue.
    queueCount = 0;
    totalFrames += n;

    published.totalFrames = totalFrames;
    published.droppedEvents = droppedCount;
    published.nonFiniteFrames = nonFiniteFrames;
    published.activeNotes = static_cast<std::uint32_t> (activeCount);
    published.peak = peak;
    // An empty block reports 0 instead of dividing by zero.
    published.mean = n > 0 ? static_cast<float> (sum / n) : 0.0f;
    published.rms = n > 0 ? static_cast<float> (std::sqrt (sumSquares / n)) : 0.0f;
    return true;
}

} // namespace solmeaorgan
