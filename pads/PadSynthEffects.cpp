/*
 * Processes stereo blocks in place through chorus, cross-fed delay, tone stage and reverb.
 * prepare() sizes the ring lines from the sample rate and has to come first; the write positions,
 * chorus phase and filter memories then carry over from block to block, so that block borders
 * leave no seam. The settings are read anew with each call, and a switched-off chorus, delay or
 * reverb gets a wet amount of zero while its stage keeps running.
 */
#include "pads/PadSynthEffects.h"

#include <algorithm>
#include <cmath>

namespace belvarion::pads
{

namespace
{

    // Reads a line at a fractional position, wrapping the position into the line first.
    inline float readWrapped (const std::vector<float>& line, float position) noexcept
    {
        const auto length = (float) line.size();

        // The line must not be empty, as adding a length of zero would never end this loop. In a
        // line of 8, position -1.5 becomes 6.5 and yields the mean of samples 6 and 7.
        while (position < 0.0f)
            position += length;

        while (position >= length)
            position -= length;

        const auto index = (int) position;
        const auto frac = position - (float) index;
        const auto next = (index + 1) % (int) line.size();
        const auto a = line[(size_t) index];
        return a + frac * (line[(size_t) next] - a);
    }

    // Angular frequencies of the tone stage's four one-pole low-passes: 180, 260, 2200 and 4800 Hz.
    constexpr float toneOmega[4] { 1130.9734f, 1633.6282f, 13823.008f, 30159.291f };
}

PadSynthEffects::PadSynthEffects()
{
    reverb.setEnabled (true);
}

// With macroAmbience 0.5, a chorusMix of 0.6 gives 0.95 * 0.6 = 0.57, while a mix of 1 would give
// 0.95 and is capped at 0.78.
float PadSynthEffects::chorusWet (const PadSynthBlockSettings& s) noexcept
{
    const auto mix = s.chorusOn ? s.chorusMix : 0.0f;
    return std::min (0.78f, (s.macroAmbience * 0.8f + 0.55f) * mix);
}

float PadSynthEffects::delayWet (const PadSynthBlockSettings& s) noexcept
{
    const auto mix = s.delayOn ? s.delayMix : 0.0f;
    // For xyY 0.5, macroDelay 0.4 and delayMix 0.5 this is 0.975 * 0.78 * 0.5, about 0.38.
    return std::min (0.82f, (s.xyY * 0.65f + 0.65f) * (s.macroDelay * 1.45f + 0.2f) * mix);
}

void PadSynthEffects::prepare (double newSampleRate, const PadSynthBlockSettings& settings)
{
    sampleRate = newSampleRate;

    // At 48 kHz the lines hold 3840 and 120000 samples. The lower bounds keep them from being
    // empty at very low rates.
    const auto chorusLength = (size_t) std::max (256.0, std::ceil (0.08 * sampleRate));
    const auto delayLength = (size_t) std::max (512.0, std::ceil (2.5 * sampleRate));
    chorusLeft.assign (chorusLength, 0.0f);
    chorusRight.assign (chorusLength, 0.0f);
    delayLeft.assign (delayLength, 0.0f);
    delayRight.assign (delayLength, 0.0f);

    chorusWrite = 0;
    delayWrite = 0;
    chorusPhase = 0.0f;
    std::fill (std::begin (toneLeft), std::end (toneLeft), 0.0f);
    std::fill (std::begin (toneRight), std::end (toneRight), 0.0f);

    reverb.prepare ({ sampleRate, 4096u, 2u });
    reverb.reset();
    setReverbParameters (settings);
}

void PadSynthEffects::release()
{
    chorusLeft = {};
    chorusRight = {};
    delayLeft = {};
    delayRight = {};
    reverb.reset();
}

void PadSynthEffects::flushSilence() noexcept
{
    std::fill (chorusLeft.begin(), chorusLeft.end(), 0.0f);
    std::fill (chorusRight.begin(), chorusRight.end(), 0.0f);
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    std::fill (std::begin (toneLeft), std::end (toneLeft), 0.0f);
    std::fill (std::begin (toneRight), std::end (toneRight), 0.0f);
    reverb.reset();
}

void PadSynthEffects::processChorusAndDelay (juce::AudioBuffer<float>& buffer, int numSamples,
                                             const PadSynthBlockSettings& s) noexcept
{
    if (chorusLeft.empty() || delayLeft.empty() || buffer.getNumChannels() < 2)
        return;

    const auto c = chorusWet (s);
    const auto w = delayWet (s);
    const auto f = s.delayFeedback;
    const auto sr = (float) sampleRate;
    const auto delaySamples = s.delayTime * sr;
    // 1.068 radians per second is 0.17 Hz, so one chorus sweep takes about 5.9 seconds.
    const auto phaseStep = 1.0681416f / sr;
    const auto chorusLength = (int) chorusLeft.size();
    const auto delayLength = (int) delayLeft.size();

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto xL = left[i];
        const auto xR = right[i];

        // Both sweeps lie in 0 .. 1; the offset of 1.9 radians keeps the two channels from moving
        // together.
        const auto s1 = 0.5f + 0.5f * std::sin (chorusPhase);
        const auto s2 = 0.5f + 0.5f * std::sin (chorusPhase + 1.9f);

        // The left tap moves between 12 and 21 ms behind the write position, the right one between
        // 14 and 22 ms, well within the 80 ms line.
        const auto tapL = readWrapped (chorusLeft, (float) chorusWrite - (0.012f + 0.009f * s1) * sr);
        const auto tapR = chorusRight.empty() ? 0.0f
                                              : readWrapped (chorusRight, (float) chorusWrite - (0.014f + 0.008f * s2) * sr);

        chorusLeft[(size_t) chorusWrite] = xL;
        chorusRight[(size_t) chorusWrite] = xR;
        chorusWrite = (chorusWrite + 1) % chorusLength;

        chorusPhase += phaseStep;

        if (chorusPhase > twoPi)
            chorusPhase -= twoPi;

        const auto yL = xL + c * (tapL - xL);
        const auto yR = xR + c * (tapR - xR);

        // Both taps are read before either line is written, because each write needs the other
        // side's echo. The right tap is 1.3 % longer: 24312 samples against 24000 for half a
        // second at 48 kHz.
        const auto dL = readWrapped (delayLeft, (float) delayWrite - delaySamples);
        const auto dR = delayRight.empty() ? 0.0f : readWrapped (delayRight, (float) delayWrite - 1.013f * delaySamples);

        // Each side stores the other side's echo, so repeats alternate between left and right. The
        // wet amount is not part of the feedback, so echoes build up in the lines even while they
        // are not heard.
        delayLeft[(size_t) delayWrite] = yL + f * dR;
        delayRight[(size_t) delayWrite] = yR + f * dL;
        delayWrite = (delayWrite + 1) % delayLength;

        left[i] = yL + w * dL;
        right[i] = yR + w * dR;
    }
}

void PadSynthEffects::processTone (juce::AudioBuffer<float>& buffer, int numSamples, const PadSynthBlockSettings& s) noexcept
{
    if (! s.eqOn)
        return;

    // Each gain is what the band adds to the dry signal: 0 dB gives 0 and leaves the input as it
    // is, +6 dB gives about 0.995.
    const auto gLow = std::pow (10.0f, s.toneLow / 20.0f) - 1.0f;
    const auto gMid = std::pow (10.0f, s.toneMid / 20.0f) - 1.0f;
    const auto gHigh = std::pow (10.0f, s.toneHigh / 20.0f) - 1.0f;

    float k[4];

    for (int n = 0; n < 4; ++n)
        k[n] = 1.0f - std::exp (-toneOmega[n] / (float) sampleRate);

    const auto channels = std::min (2, buffer.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* y = ch == 0 ? toneLeft : toneRight;
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];

            for (int n = 0; n < 4; ++n)
                y[n] += k[n] * (x - y[n]);

            // y[0] holds what lies below 180 Hz, y[2] - y[1] the range from 260 to 2200 Hz, and x
            // - y[3] what lies above 4800 Hz.
            data[i] = x + gLow * y[0] + gMid * (y[2] - y[1]) + gHigh * (x - y[3]);
        }
    }
}

void PadSynthEffects::setReverbParameters (const PadSynthBlockSettings& s) noexcept
{
    const auto r = s.reverbOn ? s.reverbMix : 0.0f;
    // The amount is capped at 1, which keeps the room size within 0.45 .. 0.96. With macroReverb,
    // reverbMix and xyY all at 0.5 it is 0.9 * 0.5 * 0.975, about 0.44, for a room size near 0.67
    // and a wet level near 0.21.
    const auto a = std::min (1.0f, (s.macroReverb * 1.3f + 0.25f) * r * (s.xyY * 0.55f + 0.7f));

    juce::Reverb::Parameters p;
    p.roomSize = a * 0.51f + 0.45f;
    p.damping = 0.72f - 0.44f * s.xyX;
    p.wetLevel = a * 0.48f;
    p.dryLevel = 1.0f;
    p.width = 0.92f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);
}

void PadSynthEffects::processReverb (juce::AudioBuffer<float>& buffer, int numSamples, const PadSynthBlockSettings& s) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    // Set for each block so that moved controls reach the reverb; the block below wraps the
    // buffer's own channels, so nothing is copied back.
    setReverbParameters (s);
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) numSamples);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
}

} // namespace belvarion::pads
