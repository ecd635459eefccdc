#include "nord/synth/NordSynthPad.h"

#include "nord/synth/NordSynthEngine.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    constexpr int renderBlockSize = 256;

    bool isValidBank (const std::shared_ptr<const NsmpBank>& bank) noexcept
    {
        return bank != nullptr && bank->loaded && ! bank->samples.empty();
    }
}

SynthPadRenderLengths SynthPadRenderLengths::forRate (double sampleRate, double seconds) noexcept
{
    SynthPadRenderLengths l;
    l.loop = std::max (1024, (int) std::lround (seconds * sampleRate));
    l.preRoll = std::max (256, (int) std::lround (0.45 * sampleRate));
    l.seam = (int) std::lround (1.2 * sampleRate);
    l.seam = l.seam < 64 ? 64 : std::min (l.seam, l.loop / 3);
    return l;
}

bool renderSynthContinuousPadBuffer (const NordSynthParams& params, std::shared_ptr<const NsmpBank> bank,
                                     juce::AudioBuffer<float>& out, double sampleRate, double seconds, int note,
                                     const std::function<bool()>& shouldStop)
{
    if (! (sampleRate >= 8000.0) || ! (seconds >= 1.0))
        return false;

    const auto lengths = SynthPadRenderLengths::forRate (sampleRate, seconds);
    const int total = lengths.preRoll + lengths.loop + lengths.seam;

    // The engine's voice pool is large: it lives on the heap, one per render, and touches nothing shared.
    auto engine = std::make_unique<NordSynthEngine>();
    engine->prepare (sampleRate, renderBlockSize);

    if (isValidBank (bank))
        engine->setSampleBank (bank);

    engine->setParams (params);

    struct ChordNote { int offset; float velocity; };
    static constexpr ChordNote chord[] = { { -12, 0.72f }, { 0, 0.82f }, { 7, 0.70f }, { 12, 0.62f } };

    for (const auto& c : chord)
        engine->noteOn (std::clamp (note + c.offset, 12, 108), c.velocity, 1.0f);

    juce::AudioBuffer<float> rendered (2, total);
    rendered.clear();
    auto* left = rendered.getWritePointer (0);
    auto* right = rendered.getWritePointer (1);

    // Eight seconds at a high rate is a long loop on the loader thread: it looks at the stop request between
    // blocks, so that closing the pad never waits for a render to finish.
    for (int done = 0; done < total;)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        const int n = std::min (renderBlockSize, total - done);
        engine->renderBlock (left + done, right + done, n);
        done += n;
    }

    const int lp = lengths.loop, p = lengths.preRoll, x = lengths.seam;
    out.setSize (2, lp, false, false, false);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* src = rendered.getReadPointer (ch);
        auto* dst = out.getWritePointer (ch);
        std::copy (src + p, src + p + lp, dst);

        // The audio that followed the loop's end is blended into the loop's beginning with equal power, so the
        // jump from the last sample back to the first continues the sound as it went on.
        for (int i = 0; i < x; ++i)
        {
            const auto theta = (double) i / (double) x * juce::MathConstants<double>::halfPi;
            dst[i] = (float) (dst[i] * std::sin (theta) + src[p + lp + i] * std::cos (theta));
        }
    }

    float peak = 0.0f, tailPeak = 0.0f;
    const int tailFrom = 3 * lp / 4;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* d = out.getReadPointer (ch);

        for (int i = 0; i < lp; ++i)
        {
            const auto a = std::abs (d[i]);

            if (! std::isfinite (a))
                return false;

            peak = std::max (peak, a);

            if (i >= tailFrom)
                tailPeak = std::max (tailPeak, a);
        }
    }

    // A sound that has died away before the last quarter would loop as a swell and a gap: refuse it.
    if (! (tailPeak > 0.02f * peak && peak > 1.0e-6f))
        return false;

    if (peak > 0.85f)
        out.applyGain (0.85f / peak);

    return true;
}

NordSynthPadRenderSource::NordSynthPadRenderSource (const NordSynthParams& p, std::shared_ptr<const NsmpBank> b,
                                                    juce::String n)
    : params (p), bank (std::move (b)), name (std::move (n))
{
}

bool NordSynthPadRenderSource::renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds,
                                                    int midiNote, const std::function<bool()>& shouldStop) const
{
    return renderSynthContinuousPadBuffer (params, bank, out, sampleRate, seconds, midiNote, shouldStop);
}

} // namespace belvarion::nord
