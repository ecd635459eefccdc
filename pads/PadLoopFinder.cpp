// Loop finding for WAV pad samples: the file's own sampler loop when it is usable, otherwise a loop inferred from
// the loudness envelope with both ends moved to the best-matching seam; then the seam is cross-faded in place so
// that the jump from the loop end back to its start cannot be heard.

#include "pads/PadProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    int32_t roundHalfAway (double x) noexcept
    {
        // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
        return (int32_t) std::lround (x);
    }

    bool stopRequested (const std::function<bool()>& shouldStop)
    {
        // An empty function means that the work cannot be interrupted.
        return shouldStop != nullptr && shouldStop();
    }

    // Statistics of one pair of windows. varX, varY and cov are sums over the window, not divided
    // by its length; the length cancels out in corr and in the ratios taken later.
    struct PairStats
    {
        double varX = 0.0, varY = 0.0, cov = 0.0, corr = 0.0;
    };

    PairStats statsOf (double sx, double sy, double sxx, double syy, double sxy, double w) noexcept
    {
        PairStats p;
        // The sum of squared deviations from the mean: for 1, 2, 3 it is 14 - 36 / 3 = 2. Rounding
        // can push a constant window slightly below zero, which would break the square root, hence
        // the floor.
        p.varX = std::max (sxx - sx * sx / w, 0.0);
        p.varY = std::max (syy - sy * sy / w, 0.0);
        p.cov = sxy - sx * sy / w;
        const auto denominator = std::sqrt (p.varX * p.varY);
        // A window without variation has no defined correlation and counts as 0.
        p.corr = denominator > 1.0e-15 ? juce::jlimit (-1.0, 1.0, p.cov / denominator) : 0.0;
        return p;
    }
}

//==============================================================================
PadProcessor::LoopPoints PadProcessor::lerSmpl (const juce::StringPairArray& metadata, int32_t numSamples)
{
    LoopPoints none;

    if (metadata.getValue ("NumSampleLoops", "0").getIntValue() <= 0)
        return none;

    // Read as 64 bits, so that a large value in the file is not wrapped into a plausible position.
    // A missing tag gives -1 and is refused below.
    const auto s = metadata.getValue ("Loop0Start", "-1").getLargeIntValue();
    const auto e = metadata.getValue ("Loop0End", "-1").getLargeIntValue();

    if (! (s >= 0 && e > s && s < numSamples))
        return none;

    LoopPoints result;
    result.loopStart = (int32_t) s;
    // The file's end is the last frame played, while loopEnd is one past it: 99999 becomes 100000.
    // An end beyond the sample is cut to its length.
    result.loopEnd = (int32_t) std::min<juce::int64> (e + 1, numSamples);
    return result;
}

PadProcessor::LoopPoints PadProcessor::detectarPorEnvelope (const juce::AudioBuffer<float>& buffer, double sr)
{
    const auto n = buffer.getNumSamples();
    // Windows of 50 ms, 2400 frames at 48 kHz. Frames left over after the last full window are not
    // measured.
    const auto hop = std::max (1, (int) (0.05 * sr));
    const auto frames = n / hop;
    LoopPoints whole;
    whole.loopStart = 0;
    whole.loopEnd = n;

    // With fewer than eight windows, under about 0.4 seconds, there is too little envelope to
    // judge.
    if (frames <= 7)
        return whole;

    const auto channels = std::max (1, buffer.getNumChannels());
    std::vector<float> envelope ((size_t) frames);

    for (int f = 0; f < frames; ++f)
    {
        double sum = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* x = buffer.getReadPointer (ch, f * hop);

            for (int i = 0; i < hop; ++i)
                sum += (double) x[i] * x[i];
        }

        envelope[(size_t) f] = (float) std::sqrt (sum / hop / channels);
    }

    // The second half stands for the settled level, away from the attack. It is a copy because
    // nth_element reorders what it is given, and the envelope is still needed in order.
    std::vector<float> secondHalf (envelope.begin() + frames / 2, envelope.end());
    const auto middle = secondHalf.begin() + (std::ptrdiff_t) (secondHalf.size() / 2);
    std::nth_element (secondHalf.begin(), middle, secondHalf.end());
    const auto median = *middle;

    if (median <= 0.0f)
        return whole;

    const auto threshold = 0.85f * median;

    int endFrame = 0;

    // The last window still loud enough marks the end, which leaves a fade-out outside the loop.
    // One is always found, since the median itself lies above 85 % of its value.
    for (int f = frames - 1; f >= 0; --f)
    {
        if (envelope[(size_t) f] >= threshold)
        {
            endFrame = f + 1;
            break;
        }
    }

    // The lowest start of 40 consecutive windows (2 s) at or above the threshold, below the end.
    int stableStart = -1, run = 0;

    for (int f = 0; f < endFrame; ++f)
    {
        run = envelope[(size_t) f] >= threshold ? run + 1 : 0;

        if (run >= 40)
        {
            stableStart = f - 39;
            break;
        }
    }

    LoopPoints result;
    // When the last window is loud enough, the unmeasured frames after it belong to the loop too.
    result.loopEnd = endFrame == frames ? n : endFrame * hop;
    // One more second is skipped after the level settles: at 48 kHz, window 10 gives 24,000 +
    // 48,000 = 72,000. A level steady from the first window, or never steady for long enough,
    // gives 0.
    result.loopStart = stableStart >= 1 ? stableStart * hop + (int) sr : 0;
    return result;
}

//==============================================================================
PadProcessor::SeamScore PadProcessor::analisarEmenda (const juce::AudioBuffer<float>& buffer, int32_t s, int32_t e, int32_t w)
{
    // Scores a seam by comparing the w frames before the loop end with the w frames before its
    // start, the same two stretches that prepararLoop() blends.
    SeamScore invalid;
    const auto n = buffer.getNumSamples();

    // Both windows must lie inside the buffer, so a loop starting closer than w to the beginning
    // cannot be scored.
    if (! (s < e && e >= w && w >= 8 && s >= w && e <= n))
        return invalid;

    const bool stereo = buffer.getNumChannels() >= 2;
    const auto* xl = buffer.getReadPointer (0, e - w);
    const auto* yl = buffer.getReadPointer (0, s - w);
    // For mono the right pointers alias the left ones, so the summing loop needs no branch; the
    // right sums are then unused.
    const auto* xr = stereo ? buffer.getReadPointer (1, e - w) : xl;
    const auto* yr = stereo ? buffer.getReadPointer (1, s - w) : yl;

    // Sums of the end window (x) and the start window (y), left and right, with the cross terms that give the mid
    // and side signals without a second pass.
    double sxl = 0, sxr = 0, syl = 0, syr = 0;
    double sxlxl = 0, sxrxr = 0, sylyl = 0, syryr = 0;
    double sxlyl = 0, sxryr = 0, sxlxr = 0, sylyr = 0, sxlyr = 0, sxryl = 0;

    for (int i = 0; i < w; ++i)
    {
        const double a = xl[i], b = xr[i], c = yl[i], d = yr[i];
        sxl += a; sxr += b; syl += c; syr += d;
        sxlxl += a * a; sxrxr += b * b; sylyl += c * c; syryr += d * d;
        sxlyl += a * c; sxryr += b * d;
        sxlxr += a * b; sylyr += c * d; sxlyr += a * d; sxryl += b * c;
    }

    const double ww = w;
    const auto left = statsOf (sxl, syl, sxlxl, sylyl, sxlyl, ww);
    PairStats pairs[4] { left };
    int numPairs = 1;
    auto vx = left.varX, vy = left.varY, c = left.cov;
    PairStats right;

    if (stereo)
    {
        right = statsOf (sxr, syr, sxrxr, syryr, sxryr, ww);
        // Mid is (L + R) / 2, so its sum of squares is (LL + 2LR + RR) / 4, and the cross terms
        // follow the same way.
        const auto mid = statsOf ((sxl + sxr) * 0.5, (syl + syr) * 0.5, (sxlxl + 2.0 * sxlxr + sxrxr) * 0.25,
                                  (sylyl + 2.0 * sylyr + syryr) * 0.25, (sxlyl + sxlyr + sxryl + sxryr) * 0.25, ww);
        const auto side = statsOf ((sxl - sxr) * 0.5, (syl - syr) * 0.5, (sxlxl - 2.0 * sxlxr + sxrxr) * 0.25,
                                   (sylyl - 2.0 * sylyr + syryr) * 0.25, (sxlyl - sxlyr - sxryl + sxryr) * 0.25, ww);
        pairs[1] = right;
        pairs[2] = mid;
        pairs[3] = side;
        numPairs = 4;
        vx += right.varX;
        vy += right.varY;
        c += right.cov;
    }

    const auto denominator = std::sqrt (vx * vy);

    if (denominator <= 1.0e-15)
        return invalid;

    const auto correlation = juce::jlimit (-1.0, 1.0, c / denominator);
    auto minCorrelation = correlation;
    // A pair counts towards the minimum only above 0.5 % of the total energy. Otherwise the faint
    // side signal of a nearly mono file would decide the score by its noise.
    const auto energyFloor = 0.005 * std::min (vx, vy);

    for (int i = 0; i < numPairs; ++i)
        if (std::min (pairs[i].varX, pairs[i].varY) > energyFloor)
            minCorrelation = std::min (minCorrelation, pairs[i].corr);

    // The natural logarithm of the amplitude ratio between the windows: a doubling gives 0.69 and
    // costs about 0.083 of the score.
    const auto level = std::abs (0.5 * std::log ((vy + 1.0e-20) / (vx + 1.0e-20)));
    const auto balance = stereo ? std::abs (0.5 * std::log ((left.varX + 1.0e-20) / (right.varX + 1.0e-20))
                                            - 0.5 * std::log ((left.varY + 1.0e-20) / (right.varY + 1.0e-20)))
                                : 0.0;

    SeamScore result;
    result.correlation = (float) correlation;
    result.minCorrelation = (float) minCorrelation;
    // Identical windows score 1 and inverted ones -1. Both penalties are capped, so a large level
    // difference cannot grow without bound.
    result.score = 0.75 * correlation + 0.25 * minCorrelation - 0.12 * std::min (level, 2.0) - 0.05 * std::min (balance, 2.0);
    result.valid = true;
    return result;
}

// Moves one end of the loop, the start or the end, within from..to: first in coarse steps, then
// frame by frame around the best position. The chosen position is written back through the
// reference.
PadProcessor::SeamScore PadProcessor::buscarEmenda (const juce::AudioBuffer<float>& buffer, int32_t& loopStart,
                                                    int32_t& loopEnd, int32_t window, int32_t from, int32_t to,
                                                    int32_t step, bool moveStart, const std::function<bool()>& shouldStop)
{
    auto best = analisarEmenda (buffer, loopStart, loopEnd, window);
    auto bestPos = moveStart ? loopStart : loopEnd;
    step = std::max (1, step);

    const auto consider = [&] (int32_t p)
    {
        const auto candidate = moveStart ? analisarEmenda (buffer, p, loopEnd, window)
                                         : analisarEmenda (buffer, loopStart, p, window);

        // The small margin keeps the earlier position when two score practically the same.
        if ((candidate.valid && ! best.valid) || candidate.score > best.score + 1.0e-8)
        {
            best = candidate;
            bestPos = p;
        }
    };

    bool stopped = false;

    if (from <= to)
    {
        // Counted in 64 bits, so adding the step near the top of the range cannot overflow.
        for (auto p = (int64_t) from; p <= to; p += step)
        {
            if (stopRequested (shouldStop))
            {
                stopped = true;
                break;
            }

            consider ((int32_t) p);
        }
    }

    // The upper limit is worked out again at each turn, so a better position found here extends
    // the pass beyond it, as far as `to`.
    if (! stopped)
        for (auto p = std::max (from, bestPos - step); p <= std::min (to, bestPos + step); ++p)
            consider (p);

    (moveStart ? loopStart : loopEnd) = bestPos;
    return best;
}

PadProcessor::SeamScore PadProcessor::alinharLoopInferido (const juce::AudioBuffer<float>& buffer, double sr,
                                                           int32_t minimumLength, int32_t& loopStart, int32_t& loopEnd,
                                                           const std::function<bool()>& shouldStop)
{
    // 0.12 seconds, 5760 frames at 48 kHz, as long as the longest fade prepararLoop() chooses. The
    // coarse step there is 69 frames.
    const auto window = std::max (32, roundHalfAway (0.12 * sr));
    const auto step = std::max (1, roundHalfAway (sr / 700.0));
    const auto s0 = loopStart;
    const auto e0 = loopEnd;
    const auto startRange = (int32_t) (2.0 * sr);

    // With less than a window before the start there is nothing to compare, so the start stays
    // where it is.
    if (s0 >= window)
    {
        // The start only moves later, by at most two seconds, and the end only earlier, by at most
        // 1.5. Both limits keep minimumLength between them.
        const auto hi = std::min (s0 + startRange, e0 - minimumLength);

        if (s0 <= hi)
            buscarEmenda (buffer, loopStart, loopEnd, window, s0, hi, step, true, shouldStop);
    }

    const auto lo = std::max (e0 - (int32_t) (1.5 * sr), loopStart + minimumLength);

    if (lo <= e0 && ! stopRequested (shouldStop))
        buscarEmenda (buffer, loopStart, loopEnd, window, lo, e0, step, false, shouldStop);

    // The end may have moved, so the start is searched again over its whole range from s0.
    if (s0 >= window && ! stopRequested (shouldStop))
    {
        const auto hi = std::min (s0 + startRange, loopEnd - minimumLength);

        if (s0 <= hi)
            buscarEmenda (buffer, loopStart, loopEnd, window, s0, hi, step, true, shouldStop);
    }

    // Scored afresh, because each of the searches above may have been skipped.
    return analisarEmenda (buffer, loopStart, loopEnd, window);
}

//==============================================================================
PadProcessor::LoopPoints PadProcessor::prepararLoop (juce::AudioBuffer<float>& buffer, double sr,
                                                     const juce::StringPairArray& metadata,
                                                     const std::function<bool()>& shouldStop)
{
    const auto n = buffer.getNumSamples();

    if (n < 1 || sr < 1000.0)
        return { 0, std::max (n, 0), 0, 0.0f, 0.0f };

    const auto minimumLength = (int32_t) (5.0 * sr);
    auto loop = lerSmpl (metadata, n);
    // A file loop shorter than five seconds is treated like a missing one, and the loop is
    // inferred instead.
    const bool fileLoop = loop.loopStart >= 0 && loop.loopEnd - loop.loopStart >= minimumLength;

    if (! fileLoop)
        loop = detectarPorEnvelope (buffer, sr);

    auto end = loop.loopEnd <= 0 ? 1 : std::min (loop.loopEnd, n);
    auto start = loop.loopStart < 0 ? 0 : std::min (loop.loopStart, end - 1);

    // No loop of five seconds remains, so the whole sample repeats without a cross-fade. Past this
    // point the loop has at least 5000 frames, which the neighbour reads below rely on.
    if (end - start < minimumLength)
        return { 0, n, 0, 0.0f, 0.0f };

    int32_t crossfade = 0;
    float correlation = 0.0f, minCorrelation = 0.0f;

    if (fileLoop)
    {
        // The jump across the seam, less three times the steeper neighbouring slope: a clean loop is left alone.
        float click = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* x = buffer.getReadPointer (ch);
            const auto jump = std::abs (x[start] - x[end - 1]);
            const auto slope = std::max (std::abs (x[start + 1] - x[start]), std::abs (x[end - 2] - x[end - 3]));
            click = std::max (click, jump - 3.0f * slope);
        }

        // A jump of 0.05 beside a slope of 0.01 leaves 0.02, so the seam gets a 20 ms fade.
        crossfade = click >= 0.0001f ? roundHalfAway (0.02 * sr) : 0;
    }
    else
    {
        const auto seam = alinharLoopInferido (buffer, sr, minimumLength, start, end, shouldStop);
        // The weakest channel pair decides. A poor match gets a shorter fade, so that the
        // mismatched material overlaps for less time.
        const auto quality = seam.valid ? (double) seam.minCorrelation : -1.0;
        crossfade = quality >= 0.65 ? roundHalfAway (sr * 0.12)
                  : quality >= 0.3  ? roundHalfAway (sr * 0.08)
                                    : roundHalfAway (sr * 0.04);

        if (seam.valid)
        {
            correlation = seam.correlation;
            minCorrelation = seam.minCorrelation;
        }
    }

    // The blend reads the frames before the start, so the fade cannot be longer than the start
    // position: a loop from 0 gets none. Half the loop length is the other limit.
    crossfade = std::min ({ crossfade, start, (end - start) / 2 });

    if (crossfade < 16)
        return { start, end, 0, correlation, minCorrelation };

    // Measured again over the real fade length, because the gain below must fit exactly the frames
    // being blended.
    const auto seam = analisarEmenda (buffer, start, end, crossfade);
    correlation = seam.valid ? seam.correlation : 0.0f;
    minCorrelation = seam.valid ? seam.minCorrelation : 0.0f;

    // Blend the loop's last samples into the ones just before its start, keeping the power constant: the norm
    // makes up the dip of uncorrelated material and stays near 1 for correlated material.
    const auto rho = seam.correlation < 0.0f ? 0.0 : 2.0 * std::min (0.999, (double) seam.correlation);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);

        for (int i = 0; i < crossfade; ++i)
        {
            // t ends at exactly 1, so the last loop frame becomes x[start - 1] and the jump to
            // x[start] continues as in the recording.
            const auto t = (double) (i + 1) / crossfade;
            const auto fadeIn = t * t * (3.0 - 2.0 * t);
            const auto fadeOut = 1.0 - fadeIn;
            // Halfway both gains are 0.5: uncorrelated material gives 0.5 and a norm of 1.41,
            // fully correlated material gives about 1 and a norm near 1. The floor of 0.5 caps the
            // boost at 1.41.
            const auto norm = 1.0 / std::sqrt (std::max (fadeOut * fadeOut + fadeIn * fadeIn + rho * fadeOut * fadeIn, 0.5));
            const auto blended = fadeOut * norm * x[end - crossfade + i] + fadeIn * norm * x[start - crossfade + i];
            // Only the loop's tail is written. The limits on the fade keep it clear of the frames
            // read before the start, so no blended frame is read again.
            x[end - crossfade + i] = (float) blended;
        }
    }

    return { start, end, crossfade, correlation, minCorrelation };
}
