/*
 * Turns seven sets of layer settings and one intensity value into smoothed control targets, and
 * queues note and expression events by sample offset. Setters clean and store their value at any
 * time, but move targets only once prepared; preparation builds the sine, pitch-step and
 * coefficient tables from the sample rate, then applies whatever was stored earlier. Each smoothed
 * control has a target, a current value and a coefficient, so a setter changes just the target.
 * The intensity curve feeds every layer's weight, width, send and filter corners, which is why
 * changing intensity recomputes all layers while changing one layer recomputes that layer alone.
 */
#include "organ/hybrid/WorshipLayerEngine.h"
#include "organ/OrganMath.h"

#include "organ/OrganEventQueue.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::twoPi;
    using math::clampFinite;

    constexpr std::uint64_t defaultSeed = 0x574F52534849504Cull;

    // level, attack, release, low note, high note, velocity depth, expression depth, width, high-pass, low-pass,
    // ducking depth, send
    constexpr float builtInLayers[worshipLayerCount][12] = {
        { 0.46f, 420, 2400, 24, 112, 0.14f, 0.84f, 0.58f, 105, 7800, 0.72f, 0.36f },
        { 0.16f, 680, 3100, 36, 127, 0.04f, 0.92f, 0.88f, 1750, 16500, 0.86f, 0.64f },
        { 0.29f, 285, 1850, 36, 112, 0.24f, 0.78f, 0.72f, 165, 10600, 0.66f, 0.40f },
        { 0.12f, 930, 4100, 48, 127, 0.02f, 0.96f, 0.92f, 620, 17200, 0.92f, 0.80f },
        { 0.18f, 190, 1250, 36, 100, 0.12f, 0.86f, 0.38f, 135, 9200, 0.58f, 0.30f },
        { 0.105f, 1250, 4600, 24, 127, 0.0f, 0.72f, 1.0f, 480, 6800, 1.0f, 0.68f },
        { 0.17f, 1080, 2900, 36, 112, 0.08f, 0.90f, 0.82f, 185, 11600, 0.82f, 0.58f },
    };

    // Indexed by quality, so quality must be 0 to 2 before this is read. The ratios raise the
    // second oscillator by about 1.15, 2.35 and 3.65 cents: at quality 0, 440 Hz becomes about
    // 440.29 Hz.
    constexpr double detuneRatio[3] = { 1.00066447, 1.00135839, 1.0021106 };

    float smooth01 (float x) noexcept
    {
        // The clamp matters because the intensity curves pass values below 0 and above 1, where
        // the cubic would turn back. The slope is zero at both ends; 0.25 gives 0.0625 * 2.5 =
        // 0.156.
        const auto c = std::clamp (x, 0.0f, 1.0f);
        return c * c * (3.0f - 2.0f * c);
    }

    WorshipLayerParameters sanitise (const WorshipLayerParameters& p) noexcept
    {
        WorshipLayerParameters s;
        s.enabled = p.enabled;
        s.level = clampFinite (p.level, 0.0f, 0.0f, 1.2f);
        s.attackMs = clampFinite (p.attackMs, 250.0f, 0.5f, 10000.0f);
        s.releaseMs = clampFinite (p.releaseMs, 1600.0f, 5.0f, 30000.0f);
        // Reversed bounds are swapped, not refused: low 96 with high 36 becomes 36 to 96.
        s.lowNote = std::min (p.lowNote, p.highNote);
        s.highNote = std::max (p.lowNote, p.highNote);
        s.velocityDepth = clampFinite (p.velocityDepth, 0.0f, 0.0f, 1.0f);
        s.expressionDepth = clampFinite (p.expressionDepth, 0.8f, 0.0f, 1.0f);
        s.width = clampFinite (p.width, 0.5f, 0.0f, 1.0f);
        // The low-pass must be settled before the high-pass, whose upper limit derives from it and
        // keeps the band open. A low-pass of 1000 Hz caps the high-pass at 880 Hz; even the
        // lowest, 100 Hz, leaves 88 Hz, above the 10 Hz minimum.
        s.lowPassHz = clampFinite (p.lowPassHz, 12000.0f, 100.0f, 22000.0f);
        s.highPassHz = clampFinite (p.highPassHz, 120.0f, 10.0f, std::min (16000.0f, 0.88f * s.lowPassHz));
        s.duckingDepth = clampFinite (p.duckingDepth, 0.7f, 0.0f, 1.0f);
        s.send = clampFinite (p.send, 0.35f, 0.0f, 1.0f);
        return s;
    }
}

void WorshipLayerEngine::Oscillator::setState (float s, float c) noexcept
{
    if (std::isfinite (s) && std::isfinite (c))
    {
        sine = s;
        cosine = c;
    }
    else
    {
        // Phase zero at unit length, so a non-finite value never enters the oscillator through
        // this call.
        sine = 0.0f;
        cosine = 1.0f;
    }
}

//==============================================================================
WorshipLayerEngine::WorshipLayerEngine() noexcept
{
    for (int i = 0; i < worshipLayerCount; ++i)
        layers[static_cast<std::size_t> (i)] = defaultParameters (static_cast<WorshipLayer> (i));
}

WorshipLayerParameters WorshipLayerEngine::defaultParameters (WorshipLayer layer) noexcept
{
    // An out-of-range layer gets the last row here, whereas layerParameters answers it with a
    // default-constructed set.
    const auto* row = builtInLayers[layer < worshipLayerCount ? layer : worshipLayerCount - 1];
    WorshipLayerParameters p;
    p.level = row[0];
    p.attackMs = row[1];
    p.releaseMs = row[2];
    p.lowNote = static_cast<std::uint8_t> (row[3]);
    p.highNote = static_cast<std::uint8_t> (row[4]);
    p.velocityDepth = row[5];
    p.expressionDepth = row[6];
    p.width = row[7];
    p.highPassHz = row[8];
    p.lowPassHz = row[9];
    p.duckingDepth = row[10];
    p.send = row[11];
    return p;
}

IntensityProfile WorshipLayerEngine::intensityProfile (float intensity) noexcept
{
    // Entries 0 to 6 are the layer weights, 7 opens the filters, 8 scales width, 9 scales the send
    // and 10 is the loudness trim. A non-finite intensity counts as 0 here, while
    // setWorshipIntensity replaces it before it is stored.
    const auto i = std::isfinite (intensity) ? std::clamp (intensity, 0.0f, 1.0f) : 0.0f;
    IntensityProfile p;
    // In these curves the subtracted number is the intensity where the rise starts and the divisor
    // is its length. At 0.35 this one gives smooth01 (0.442) = 0.414, so a weight of about 0.43.
    p.values[0] = 0.975f * smooth01 ((i - 0.12f) / 0.52f) + 0.025f;
    p.values[1] = 0.994f * smooth01 ((i - 0.49f) / 0.39f) + 0.006f;
    p.values[2] = 0.994f * smooth01 ((i - 0.46f) / 0.38f) + 0.006f;
    // The one weight without a floor: this layer stays at exactly zero up to intensity 0.76.
    p.values[3] = smooth01 ((i - 0.76f) / 0.24f);
    p.values[4] = 0.78f * smooth01 ((i - 0.25f) / 0.48f) + 0.018f;
    p.values[5] = 0.82f * smooth01 ((i - 0.34f) / 0.54f) + 0.004f;
    p.values[6] = 0.88f * smooth01 ((i - 0.31f) / 0.48f) + 0.006f;
    p.values[7] = 0.82f * smooth01 ((i - 0.10f) / 0.81f) + 0.18f;
    p.values[8] = 0.9f * smooth01 ((i - 0.43f) / 0.57f) + 0.1f;
    p.values[9] = 0.92f * smooth01 ((i - 0.21f) / 0.70f) + 0.08f;
    // Offsets the level gained as more layers come in: 1.0 at intensity 0, about 0.93 at 0.35 and
    // 0.79 at 1.
    p.values[10] = 1.0f / std::sqrt (0.22f * i * i + 0.38f * i + 1.0f);
    return p;
}

int WorshipLayerEngine::limitForQuality (WorshipQuality q) noexcept { return q == 0 ? 16 : (q == 2 ? 48 : 32); }
float WorshipLayerEngine::densityForQuality (WorshipQuality q) noexcept { return q == 0 ? 0.84f : (q == 2 ? 1.08f : 1.0f); }

float WorshipLayerEngine::smoothingFor (double sampleRate, double ms) noexcept
{
    // One-pole coefficient for a time constant in milliseconds: after that time about 63 percent
    // of a step is covered. 34 ms at 48000 Hz is 1632 samples, giving about 0.000613.
    return static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * ms / 1000.0)));
}

double WorshipLayerEngine::clampedRate() const noexcept
{
    return std::isfinite (spec.sampleRate) ? std::clamp (spec.sampleRate, 8000.0, 384000.0) : 48000.0;
}

std::uint64_t WorshipLayerEngine::hash (std::uint64_t x) noexcept
{
    // Each step is reversible, so different inputs always give different results; zero maps to
    // zero.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

std::uint32_t WorshipLayerEngine::nextNoise (std::uint32_t& state) noexcept
{
    auto x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;

    // Zero is a fixed point of the shifts above, so a zero state would otherwise produce zeros
    // forever.
    if (x == 0)
        x = 0x9E3779B9u;

    state = x;
    return x;
}

//==============================================================================
bool WorshipLayerEngine::prepare (const WorshipPrepareSpec& newSpec) noexcept
{
    // Cleared first, so a refused specification leaves the engine unprepared and later setters
    // only store their values.
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 8000.0 || newSpec.sampleRate > 384000.0 || newSpec.maximumBlock == 0)
        return false;

    spec = newSpec;

    // Quality selects the detune ratio from a three-entry table, so larger values fall back to 1
    // before anything uses them.
    if (spec.quality >= 3)
        spec.quality = 1;

    if (spec.seed == 0)
        spec.seed = defaultSeed;

    limit = limitForQuality (spec.quality);
    density = densityForQuality (spec.quality);

    for (int k = 0; k < 1024; ++k)
    {
        sineTable[k] = static_cast<float> (std::sin (twoPi * k / 1024.0));
        cosineTable[k] = static_cast<float> (std::cos (twoPi * k / 1024.0));
    }

    const auto sr = spec.sampleRate;

    for (int n = 0; n < 128; ++n)
    {
        const auto f = 440.0 * std::pow (2.0, (n - 69) / 12.0);
        // Partials above 0.45 of the sample rate are barred to avoid aliasing. At 48000 Hz the
        // limit is 21600 Hz: note 117 (7040 Hz) keeps its twelfth at 21120 Hz, note 118 loses it.
        fundamentalAllowed[n] = f <= 0.45 * sr;
        octaveAllowed[n] = 2.0 * f <= 0.45 * sr;
        twelfthAllowed[n] = 3.0 * f <= 0.45 * sr;
        // A barred fundamental gets a step of zero, stored as sine 0 and cosine 1, a rotation that
        // does not move; the detuned step is then zero too.
        const auto w = fundamentalAllowed[n] ? twoPi * f / sr : 0.0;
        const auto w2 = w * detuneRatio[spec.quality];
        noteStep[0][n][0] = static_cast<float> (std::sin (w));
        noteStep[0][n][1] = static_cast<float> (std::cos (w));
        noteStep[1][n][0] = static_cast<float> (std::sin (w2));
        noteStep[1][n][1] = static_cast<float> (std::cos (w2));
    }

    const auto fs = clampedRate();

    for (auto& l : layerStates)
    {
        l.level.coefficient = smoothingFor (fs, 34.0);
        l.weight.coefficient = smoothingFor (fs, 95.0);
        l.width.coefficient = smoothingFor (fs, 90.0);
        l.lowPass.coefficient = smoothingFor (fs, 85.0);
        l.highPass.coefficient = smoothingFor (fs, 85.0);
        l.send.coefficient = smoothingFor (fs, 110.0);
    }

    intensity.coefficient = smoothingFor (fs, 120.0);
    loudness.coefficient = smoothingFor (fs, 140.0);
    expression.coefficient = smoothingFor (fs, 18.0);
    outputGain.coefficient = smoothingFor (fs, 45.0);
    ducking.coefficient = smoothingFor (fs, 160.0);
    autoMixGain.coefficient = smoothingFor (fs, 240.0);
    tailDecay = static_cast<float> (std::exp (-1.0 / std::max (0.004 * sr, 1.0)));

    prepared = true;
    // updateAllTargets does not touch these two targets, so they are loaded from the stored
    // settings here, before reset copies them into their current values.
    ducking.target = duckingSetting;
    autoMixGain.target = autoMixGainSetting;
    updateAllTargets();
    reset();

    // reset brings just expression, ducking and auto-mix gain to their targets. The rest are
    // snapped here, after the targets are computed, so sound starts at the configured values
    // instead of gliding from old ones.
    const auto snap = [] (Smoothed& s) noexcept { s.current = std::isfinite (s.target) ? s.target : 0.0f; };
    snap (intensity);
    snap (loudness);
    snap (outputGain);

    for (auto& l : layerStates)
    {
        snap (l.level);
        snap (l.weight);
        snap (l.width);
        snap (l.lowPass);
        snap (l.highPass);
        snap (l.send);
    }

    return true;
}

void WorshipLayerEngine::reset() noexcept
{
    // Voices are cleared outright, without a release, and queued events are discarded. Settings
    // survive, but expression returns to full.
    for (auto& v : voices)
        v = Voice {};

    eventCount = 0;
    voiceStarts = renderedFrames = droppedEvents = stolenVoices = 0;
    std::fill (std::begin (tailLeft), std::end (tailLeft), 0.0f);
    std::fill (std::begin (tailRight), std::end (tailRight), 0.0f);
    published = WorshipLayerDiagnostics {};
    expression.current = expression.target = 1.0f;
    ducking.current = std::isfinite (ducking.target) ? ducking.target : 0.0f;
    autoMixGain.current = std::isfinite (autoMixGain.target) ? autoMixGain.target : 0.0f;

    for (auto& l : layerStates)
        l.lowLeft = l.lowRight = l.highLeft = l.highRight = 0.0f;
}

//==============================================================================
void WorshipLayerEngine::updateAllTargets() noexcept
{
    const auto p = intensityProfile (intensitySetting);
    intensity.target = intensitySetting;
    loudness.target = p[10];

    if (std::isfinite (outputGainSetting))
        outputGain.target = outputGainSetting;

    for (int k = 0; k < worshipLayerCount; ++k)
        updateLayerTargets (k);
}

void WorshipLayerEngine::updateLayerTargets (int k) noexcept
{
    const auto p = intensityProfile (intensitySetting);
    const auto& settings = layers[static_cast<std::size_t> (k)];
    auto& l = layerStates[k];
    const auto fs = clampedRate();

    // A non-finite result leaves the previous target in place.
    const auto keep = [] (float& target, double value) noexcept
    {
        if (std::isfinite (value))
            target = static_cast<float> (value);
    };

    const auto corner = [fs] (double hz) noexcept
    {
        const auto f = hz < 1.0 ? 1.0 : hz;
        return 1.0 - std::exp (-twoPi * std::min (f, 0.45 * fs) / fs);
    };

    // Disabling a layer sends its level to zero through the 34 ms smoother, so it fades instead of
    // cutting off.
    keep (l.level.target, settings.enabled ? settings.level : 0.0f);
    keep (l.weight.target, p[k]);
    keep (l.width.target, settings.width * (0.72f + 0.28f * p[8]));
    keep (l.send.target, settings.send * (0.7f + 0.3f * p[9]));
    keep (l.highPass.target, corner (settings.highPassHz * (1.08 - 0.08 * p[7])));
    // Lower intensity darkens the layer. With a 7800 Hz setting at intensity 0.35, p[7] is about
    // 0.366 and the scale 0.759, so the corner is about 5921 Hz, a coefficient near 0.54 at 48000
    // Hz.
    keep (l.lowPass.target, corner (settings.lowPassHz * (0.62 + 0.38 * p[7])));

    const auto envelopeCoefficient = [fs] (float ms) noexcept
    {
        const auto a = std::clamp (static_cast<double> (ms), 0.05, 30000.0);
        return 1.0 - std::exp (-1.0 / (fs * a / 1000.0));
    };

    float attack = l.attackCoefficient, release = l.releaseCoefficient;
    keep (attack, envelopeCoefficient (settings.attackMs));
    keep (release, envelopeCoefficient (settings.releaseMs));
    l.attackCoefficient = attack;
    l.releaseCoefficient = release;
}

WorshipLayerParameters WorshipLayerEngine::layerParameters (WorshipLayer layer) const noexcept
{
    return layer < worshipLayerCount ? layers[layer] : WorshipLayerParameters {};
}

void WorshipLayerEngine::setLayerParameters (WorshipLayer layer, const WorshipLayerParameters& parameters) noexcept
{
    if (layer >= worshipLayerCount)
        return;

    layers[layer] = sanitise (parameters);

    if (prepared)
        updateLayerTargets (layer);
}

void WorshipLayerEngine::setWorshipIntensity (float value) noexcept
{
    intensitySetting = clampFinite (value, 0.35f, 0.0f, 1.0f);

    if (prepared)
        updateAllTargets();
}

void WorshipLayerEngine::setOutputGain (float gain) noexcept
{
    outputGainSetting = clampFinite (gain, 0.72f, 0.0f, 1.0f);

    if (prepared)
        outputGain.target = outputGainSetting;
}

void WorshipLayerEngine::setExternalDucking (float amount) noexcept
{
    duckingSetting = clampFinite (amount, 0.0f, 0.0f, 1.0f);

    if (prepared)
        ducking.target = duckingSetting;
}

void WorshipLayerEngine::setAutoMixLayerGain (float gain) noexcept
{
    // The floor of 0.5 means the auto-mix can at most halve the layers, never mute them.
    autoMixGainSetting = clampFinite (gain, 1.0f, 0.5f, 1.05f);

    if (prepared)
        autoMixGain.target = autoMixGainSetting;
}

//==============================================================================
bool WorshipLayerEngine::insertEvent (const WorshipEvent& e) noexcept
{
    // Only a full queue counts as a drop; the queue calls refuse bad arguments earlier, without
    // counting them.
    if (eventCount >= eventCapacity)
    {
        ++droppedEvents;
        return false;
    }

    insertByOffset (queue, eventCount, e);
    return true;
}

bool WorshipLayerEngine::queueNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127 || velocity < 0 || velocity > 127)
        return false;

    // A note-on with velocity 0 is a note-off, as in MIDI.
    if (velocity == 0)
        return queueNoteOff (note, sampleOffset);

    return insertEvent ({ 0, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity), 0.0f, sampleOffset });
}

bool WorshipLayerEngine::queueNoteOff (int note, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127)
        return false;

    return insertEvent ({ 1, static_cast<std::uint8_t> (note), 0, 0.0f, sampleOffset });
}

bool WorshipLayerEngine::queueAllNotesOff (std::uint32_t sampleOffset) noexcept
{
    return insertEvent ({ 2, 0, 0, 0.0f, sampleOffset });
}

bool WorshipLayerEngine::queueExpression (float value, std::uint32_t sampleOffset) noexcept
{
    if (! std::isfinite (value))
        return false;

    return insertEvent ({ 3, 0, 0, std::clamp (value, 0.0f, 1.0f), sampleOffset });
}

bool WorshipLayerEngine::queueEvent (const WorshipEvent& event) noexcept
{
    if (event.note > 127)
        return false;

    return insertEvent (event);
}

} // namespace solmeaorgan
