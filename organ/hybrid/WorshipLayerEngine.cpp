#include "organ/hybrid/WorshipLayerEngine.h"

#include "organ/hybrid/SoftProtect.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr std::uint64_t defaultSeed = 0x574F52534849504Cull;
    constexpr float voiceScale = 0.105f;
    constexpr float invSqrt2 = 0.70710677f;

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

    constexpr double detuneRatio[3] = { 1.00066447, 1.00135839, 1.0021106 };

    float clampFinite (float v, float fallback, float lo, float hi) noexcept
    {
        return std::clamp (std::isfinite (v) ? v : fallback, lo, hi);
    }

    float smooth01 (float x) noexcept
    {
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
        s.lowNote = std::min (p.lowNote, p.highNote);
        s.highNote = std::max (p.lowNote, p.highNote);
        s.velocityDepth = clampFinite (p.velocityDepth, 0.0f, 0.0f, 1.0f);
        s.expressionDepth = clampFinite (p.expressionDepth, 0.8f, 0.0f, 1.0f);
        s.width = clampFinite (p.width, 0.5f, 0.0f, 1.0f);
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
    const auto i = std::isfinite (intensity) ? std::clamp (intensity, 0.0f, 1.0f) : 0.0f;
    IntensityProfile p;
    p.values[0] = 0.975f * smooth01 ((i - 0.12f) / 0.52f) + 0.025f;
    p.values[1] = 0.994f * smooth01 ((i - 0.49f) / 0.39f) + 0.006f;
    p.values[2] = 0.994f * smooth01 ((i - 0.46f) / 0.38f) + 0.006f;
    p.values[3] = smooth01 ((i - 0.76f) / 0.24f);
    p.values[4] = 0.78f * smooth01 ((i - 0.25f) / 0.48f) + 0.018f;
    p.values[5] = 0.82f * smooth01 ((i - 0.34f) / 0.54f) + 0.004f;
    p.values[6] = 0.88f * smooth01 ((i - 0.31f) / 0.48f) + 0.006f;
    p.values[7] = 0.82f * smooth01 ((i - 0.10f) / 0.81f) + 0.18f;
    p.values[8] = 0.9f * smooth01 ((i - 0.43f) / 0.57f) + 0.1f;
    p.values[9] = 0.92f * smooth01 ((i - 0.21f) / 0.70f) + 0.08f;
    p.values[10] = 1.0f / std::sqrt (0.22f * i * i + 0.38f * i + 1.0f);
    return p;
}

int WorshipLayerEngine::limitForQuality (WorshipQuality q) noexcept { return q == 0 ? 16 : (q == 2 ? 48 : 32); }
float WorshipLayerEngine::densityForQuality (WorshipQuality q) noexcept { return q == 0 ? 0.84f : (q == 2 ? 1.08f : 1.0f); }

float WorshipLayerEngine::smoothingFor (double sampleRate, double ms) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * ms / 1000.0)));
}

double WorshipLayerEngine::clampedRate() const noexcept
{
    return std::isfinite (spec.sampleRate) ? std::clamp (spec.sampleRate, 8000.0, 384000.0) : 48000.0;
}

std::uint64_t WorshipLayerEngine::hash (std::uint64_t x) noexcept
{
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

    if (x == 0)
        x = 0x9E3779B9u;

    state = x;
    return x;
}

//==============================================================================
bool WorshipLayerEngine::prepare (const WorshipPrepareSpec& newSpec) noexcept
{
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 8000.0 || newSpec.sampleRate > 384000.0 || newSpec.maximumBlock == 0)
        return false;

    spec = newSpec;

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
        fundamentalAllowed[n] = f <= 0.45 * sr;
        octaveAllowed[n] = 2.0 * f <= 0.45 * sr;
        twelfthAllowed[n] = 3.0 * f <= 0.45 * sr;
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
    ducking.target = duckingSetting;
    autoMixGain.target = autoMixGainSetting;
    updateAllTargets();
    reset();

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

    keep (l.level.target, settings.enabled ? settings.level : 0.0f);
    keep (l.weight.target, p[k]);
    keep (l.width.target, settings.width * (0.72f + 0.28f * p[8]));
    keep (l.send.target, settings.send * (0.7f + 0.3f * p[9]));
    keep (l.highPass.target, corner (settings.highPassHz * (1.08 - 0.08 * p[7])));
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
    autoMixGainSetting = clampFinite (gain, 1.0f, 0.5f, 1.05f);

    if (prepared)
        autoMixGain.target = autoMixGainSetting;
}

//==============================================================================
bool WorshipLayerEngine::insertEvent (const WorshipEvent& e) noexcept
{
    if (eventCount >= eventCapacity)
    {
        ++droppedEvents;
        return false;
    }

    int pos = eventCount;

    while (pos > 0 && queue[pos - 1].sampleOffset > e.sampleOffset)
    {
        queue[pos] = queue[pos - 1];
        --pos;
    }

    queue[pos] = e;
    ++eventCount;
    return true;
}

bool WorshipLayerEngine::queueNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127 || velocity < 0 || velocity > 127)
        return false;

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

void WorshipLayerEngine::applyEvent (const WorshipEvent& e) noexcept
{
    switch (e.type)
    {
        case 0: activateNote (e.note, e.velocity); break;
        case 1: releaseNote (e.note); break;
        case 2: releaseAllNotes(); break;
        case 3: expression.target = clampFinite (e.value, 1.0f, 0.0f, 1.0f); break;
        default: break;
    }
}

int WorshipLayerEngine::chooseVoice (int note) const noexcept
{
    for (int i = 0; i < limit; ++i)
        if (voices[i].active && voices[i].note == note)
            return i;

    for (int i = 0; i < limit; ++i)
        if (! voices[i].active)
            return i;

    int best = 0;
    float bestScore = 0.0f;

    for (int i = 0; i < limit; ++i)
    {
        float score = voices[i].keyHeld ? 2.0f : 0.0f;

        for (const auto e : voices[i].envelopes)
            score += e;

        if (i == 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }

    return best;
}

void WorshipLayerEngine::activateNote (int note, int velocity) noexcept
{
    const int index = chooseVoice (note);
    auto& v = voices[index];

    if (v.active && v.note == note)
    {
        v.keyHeld = true;
        v.velocity = static_cast<std::uint8_t> (velocity);
        return;
    }

    if (v.active)
    {
        // The stolen sound carries on in the layers' tails, fading within a few milliseconds.
        for (int k = 0; k < worshipLayerCount; ++k)
        {
            tailLeft[k] += v.lastLeft[k];
            tailRight[k] += v.lastRight[k];
        }

        ++stolenVoices;
    }

    initialiseVoice (v, index, note, velocity);
}

void WorshipLayerEngine::initialiseVoice (Voice& v, int index, int note, int velocity) noexcept
{
    v = Voice {};
    v.active = true;
    v.keyHeld = true;
    v.octaveAllowed = octaveAllowed[note];
    v.twelfthAllowed = twelfthAllowed[note];
    v.note = static_cast<std::uint8_t> (note);
    v.velocity = static_cast<std::uint8_t> (velocity);

    const auto x = static_cast<std::uint64_t> (index) ^ spec.seed ^ (voiceStarts << 7) ^ (static_cast<std::uint64_t> (note) << 32);
    const auto h1 = hash (x);
    const auto h2 = hash (h1 ^ 0x9E3779B97F4A7C15ull);
    v.first.setState (sineTable[h1 % 1024], cosineTable[h1 % 1024]);
    v.first.stepSine = noteStep[0][note][0];
    v.first.stepCosine = noteStep[0][note][1];
    v.second.setState (sineTable[h2 % 1024], cosineTable[h2 % 1024]);
    v.second.stepSine = noteStep[1][note][0];
    v.second.stepCosine = noteStep[1][note][1];
    const auto noise = static_cast<std::uint32_t> (h2);
    v.noiseState = noise != 0 ? noise : 1u;
    v.spread = static_cast<float> (static_cast<double> (static_cast<std::uint32_t> (h1)) * (1.0 / 2147483648.0) - 1.0);
    ++voiceStarts;
}

void WorshipLayerEngine::releaseNote (int note) noexcept
{
    for (int i = 0; i < limit; ++i)
        if (voices[i].active && voices[i].note == note)
            voices[i].keyHeld = false;
}

void WorshipLayerEngine::releaseAllNotes() noexcept
{
    for (auto& v : voices)
        v.keyHeld = false;
}

bool WorshipLayerEngine::envelopeTarget (const Voice& v, int k) const noexcept
{
    const auto& s = layers[static_cast<std::size_t> (k)];
    return v.keyHeld && s.enabled && v.note >= s.lowNote && v.note <= s.highNote;
}

void WorshipLayerEngine::componentSample (int k, const Voice& v, float nL, float nR, float env, float width,
                                          float& left, float& right) const noexcept
{
    const auto s1 = v.first.sine, c1 = v.first.cosine;
    const bool single = spec.quality == 0;
    const auto s2 = single ? s1 : v.second.sine;
    const auto c2 = single ? c1 : v.second.cosine;
    const auto o = v.octaveAllowed ? 2.0f * s1 * c1 : 0.0f;
    const auto t = v.twelfthAllowed ? 3.0f * s1 - 4.0f * s1 * s1 * s1 : 0.0f;

    switch (k)
    {
        case 0: left = 0.67f * s1 + 0.33f * s2; right = 0.67f * s2 + 0.33f * s1; break;
        case 1: left = 0.34f * nL + 0.055f * o; right = 0.34f * nR + 0.055f * o; break;
        case 2:
            left = 0.58f * s1 + 0.14f * s2 + 0.12f * t + 0.22f * o;
            right = 0.58f * s2 + 0.14f * s1 + 0.12f * t + 0.22f * o;
            break;
        case 3: left = 0.08f * s2 + 0.7f * o + 0.22f * t; right = 0.08f * s1 + 0.7f * o + 0.22f * t; break;
        case 4: left = 0.08f * s2 + o; right = 0.08f * s1 + o; break;
        case 5:
        {
            const auto beat = 0.2f * (c1 * c2 + s1 * s2);
            left = 0.08f * t + 0.22f * nL + beat;
            right = 0.08f * t + 0.22f * nR - beat;
            break;
        }
        default:
        {
            const auto bloom = 0.84f * env * env + 0.16f;
            left = bloom * (0.62f * s1 + 0.38f * s2);
            right = bloom * (0.62f * s2 + 0.38f * s1);
            break;
        }
    }

    const auto p = width * v.spread * 0.42f;
    left *= invSqrt2 * (1.0f - p);
    right *= invSqrt2 * (1.0f + p);
}

//==============================================================================
void WorshipLayerEngine::renderAdd (const WorshipAudioBlock& block) noexcept
{
    if (! prepared || block.mainLeft == nullptr || block.numFrames == 0)
        return;

    const bool monoMain = block.mainRight == nullptr || block.mainRight == block.mainLeft;
    const bool hasAux = block.auxiliaryLeft != nullptr;
    const bool monoAux = block.auxiliaryRight == nullptr || block.auxiliaryRight == block.auxiliaryLeft;

    int next = 0;
    float mainPeak = 0.0f, auxPeak = 0.0f;
    float gain[worshipLayerCount];

    const auto addTo = [] (float* destination, std::uint64_t i, float value, float& peak) noexcept
    {
        const auto existing = std::isfinite (destination[i]) ? destination[i] : 0.0f;
        destination[i] = existing + value;
        peak = std::max (peak, std::abs (value));
    };

    for (std::uint64_t m = 0; m < block.numFrames; ++m)
    {
        while (next < eventCount && queue[next].sampleOffset <= m)
            applyEvent (queue[next++]);

        intensity.advance();
        loudness.advance();
        expression.advance();
        outputGain.advance();
        ducking.advance();
        autoMixGain.advance();

        for (int k = 0; k < worshipLayerCount; ++k)
        {
            auto& l = layerStates[k];
            l.level.advance();
            l.weight.advance();
            l.width.advance();
            l.lowPass.advance();
            l.highPass.advance();
            l.send.advance();
            gain[k] = l.level.current * l.weight.current * (1.0f - 0.36f * ducking.current * layers[static_cast<std::size_t> (k)].duckingDepth)
                    * autoMixGain.current;
        }

        float sumLeft[worshipLayerCount] {}, sumRight[worshipLayerCount] {};
        const auto expressionNow = expression.current;

        for (int vi = 0; vi < limit; ++vi)
        {
            auto& v = voices[vi];

            if (! v.active)
                continue;

            const auto noiseLeft = static_cast<float> (nextNoise (v.noiseState) * (1.0 / 2147483648.0) - 1.0);
            const auto noiseRight = static_cast<float> (nextNoise (v.noiseState) * (1.0 / 2147483648.0) - 1.0);
            const bool sounds = fundamentalAllowed[v.note];
            bool allFinished = true;

            for (int k = 0; k < worshipLayerCount; ++k)
            {
                const bool held = envelopeTarget (v, k);
                const auto target = held ? 1.0f : 0.0f;
                auto& env = v.envelopes[k];
                env += (target - env) * (target > env ? layerStates[k].attackCoefficient : layerStates[k].releaseCoefficient);

                if (! held && env < 1.0e-7f)
                {
                    env = 0.0f;
                    v.lastLeft[k] = v.lastRight[k] = 0.0f;
                    continue;
                }

                float wl = 0.0f, wr = 0.0f;

                if (sounds)
                    componentSample (k, v, noiseLeft, noiseRight, env, layerStates[k].width.current, wl, wr);

                const auto& s = layers[static_cast<std::size_t> (k)];
                const auto amplitude = (1.0f - s.velocityDepth * (1.0f - v.velocity / 127.0f)) * env
                                     * (1.0f - s.expressionDepth * (1.0f - expressionNow)) * density * voiceScale;
                v.lastLeft[k] = amplitude * wl;
                v.lastRight[k] = amplitude * wr;
                sumLeft[k] += v.lastLeft[k];
                sumRight[k] += v.lastRight[k];

                if (env >= 1.0e-5f)
                    allFinished = false;
            }

            v.first.advance();

            if (spec.quality != 0)
                v.second.advance();

            if (++v.counter % 2048u == 0)
            {
                v.first.stabilise();
                v.second.stabilise();
            }

            if (! v.keyHeld && allFinished)
                v = Voice {};
        }

        float mainLeft = 0.0f, mainRight = 0.0f, sendLeft = 0.0f, sendRight = 0.0f;

        for (int k = 0; k < worshipLayerCount; ++k)
        {
            auto& l = layerStates[k];
            const auto xl = sumLeft[k] + tailLeft[k];
            const auto xr = sumRight[k] + tailRight[k];
            tailLeft[k] *= tailDecay;
            tailRight[k] *= tailDecay;
            l.lowLeft += (xl - l.lowLeft) * l.lowPass.current;
            l.lowRight += (xr - l.lowRight) * l.lowPass.current;
            l.highLeft += (l.lowLeft - l.highLeft) * l.highPass.current;
            l.highRight += (l.lowRight - l.highRight) * l.highPass.current;

            for (auto* state : { &l.lowLeft, &l.lowRight, &l.highLeft, &l.highRight })
                if (std::abs (*state) < 1.0e-20f)
                    *state = 0.0f;

            const auto bandLeft = l.lowLeft - l.highLeft;
            const auto bandRight = l.lowRight - l.highRight;
            mainLeft += gain[k] * bandLeft;
            mainRight += gain[k] * bandRight;
            sendLeft += l.send.current * gain[k] * bandLeft;
            sendRight += l.send.current * gain[k] * bandRight;
        }

        const auto d = loudness.current * outputGain.current;
        const auto finiteOrZero = [] (float v) noexcept { return std::isfinite (v) ? v : 0.0f; };
        mainLeft = finiteOrZero (d * mainLeft);
        mainRight = finiteOrZero (d * mainRight);
        sendLeft = finiteOrZero (d * sendLeft);
        sendRight = finiteOrZero (d * sendRight);

        if (monoMain)
        {
            addTo (block.mainLeft, m, softProtect ((mainLeft + mainRight) * invSqrt2, 0.48f, 0.68f), mainPeak);
        }
        else
        {
            addTo (block.mainLeft, m, softProtect (mainLeft, 0.48f, 0.68f), mainPeak);
            addTo (block.mainRight, m, softProtect (mainRight, 0.48f, 0.68f), mainPeak);
        }

        if (hasAux)
        {
            if (monoAux)
            {
                addTo (block.auxiliaryLeft, m, softProtect ((sendLeft + sendRight) * invSqrt2, 0.34f, 0.5f), auxPeak);
            }
            else
            {
                addTo (block.auxiliaryLeft, m, softProtect (sendLeft, 0.34f, 0.5f), auxPeak);
                addTo (block.auxiliaryRight, m, softProtect (sendRight, 0.34f, 0.5f), auxPeak);
            }
        }
    }

    carryUnprocessedEvents (next, block.numFrames);
    renderedFrames += block.numFrames;
    publishDiagnostics (mainPeak, auxPeak);
}

void WorshipLayerEngine::carryUnprocessedEvents (int applied, std::uint64_t frames) noexcept
{
    int kept = 0;

    for (int i = applied; i < eventCount; ++i)
    {
        auto e = queue[i];
        e.sampleOffset = e.sampleOffset > frames ? static_cast<std::uint32_t> (e.sampleOffset - frames) : 0u;
        queue[kept++] = e;
    }

    eventCount = kept;
}

void WorshipLayerEngine::publishDiagnostics (float mainPeak, float auxiliaryPeak) noexcept
{
    std::uint32_t held = 0, releasing = 0;

    for (int i = 0; i < limit; ++i)
    {
        if (! voices[i].active)
            continue;

        if (voices[i].keyHeld)
            ++held;
        else
            ++releasing;
    }

    published.renderedFrames = renderedFrames;
    published.droppedEvents = droppedEvents;
    published.stolenVoices = stolenVoices;
    published.heldVoices = held;
    published.releasingVoices = releasing;
    published.pendingEvents = static_cast<std::uint32_t> (eventCount);
    published.intensity = intensity.current;
    published.mainPeak = std::isfinite (mainPeak) ? mainPeak : 0.0f;
    published.auxiliaryPeak = std::isfinite (auxiliaryPeak) ? auxiliaryPeak : 0.0f;
}

} // namespace solmeaorgan
