/*
 * Resamples between the host rate and an engine rate by convolving stored frames with one
 * tabulated windowed sinc. prepare has to come first: it derives the values for the two rates and
 * sets the kernel pointer, and until then hostTaps and readEngine give silence. hostTaps
 * interpolates host input at an engine frame's time, readEngine interpolates finished engine
 * frames at a host time, and both take their weights from kernelAt.
 */
#include "nord/engines/NordRateBridge.h"

namespace belvarion::nord
{

namespace
{
double bridgeBesselI0 (double x)
{
    // Power series sum ((x/2)^k / k!)^2 over forty terms: exact to double precision for the window's range.
    double sum = 0.0, term = 1.0;
    const double half = 0.5 * x;

    for (int k = 0; k < 40; ++k)
    {
        if (k > 0)
            term *= half / (double) k;
        sum += term * term;
    }

    return sum;
}

double bridgeKernelValue (double t)
{
    constexpr double pi = 3.14159265358979323846;

    // At t = 0 sinc and window are both 1, so the limit 0.9 is returned directly instead of
    // dividing zero by zero.
    if (t <= 0.0)
        return 0.9;
    if (t > 8.0)
        return 0.0;

    const double x = 0.9 * t;
    const double sinc = std::sin (pi * x) / (pi * x);
    const double window = bridgeBesselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - (t / 8.0) * (t / 8.0))))
                        / bridgeBesselI0 (8.0);
    return 0.9 * sinc * window;
}
} // namespace

const NordRateBridge::Kernel& NordRateBridge::sharedKernel()
{
    static const Kernel built = []
    {
        Kernel k {};
        for (int i = 0; i < 2048; ++i)
        {
            const double v = bridgeKernelValue ((double) i / kKernelSteps);
            const double next = bridgeKernelValue ((double) (i + 1) / kKernelSteps);
            k.table[(size_t) i] = { (float) v, (float) (next - v) };
        }
        for (int i = 2048; i < kKernelEntries; ++i)
            k.table[(size_t) i] = { 0.0f, 0.0f };
        return k;
    }();
    return built;
}

NordRateBridge::NordRateBridge()
{
    ratio = 48000.0 / kNordEngineRate;
    kernelScale = 1.0;
    halfWidth = 8.0;
    outputDelay = 2.0 * halfWidth + 1.0;
    directDelay = halfWidth + 1.0;
    tableStep = 256.0;
    inputGain = 1.0f;
    outputGain = (float) ratio;
}

void NordRateBridge::prepare (double hostRate, double engineRate)
{
    bypass = std::abs (hostRate - engineRate) < 0.01;
    ratio = hostRate / engineRate;
    kernelScale = std::min (1.0, engineRate / hostRate);
    halfWidth = 8.0 / kernelScale;
    // Leaves room for both half windows plus the largest gap between frames, so the newest frame
    // readEngine needs is already rendered. With a 96000 Hz host and kNordEngineRate, halfWidth is
    // about 8.85 and the delay about 18.80.
    outputDelay = 2.0 * halfWidth + std::max (ratio, 1.0);
    directDelay = halfWidth + std::max (ratio, 1.0);
    tableStep = 256.0 * kernelScale;
    inputGain = (float) kernelScale;
    outputGain = (float) (kernelScale * ratio);
    kernel = &sharedKernel();
    resetState();
}

void NordRateBridge::resetState()
{
    inputHistory.fill ({});
    engineHistory.fill ({});
    inputIndex = engineIndex = 0;
    // A full silent run marks the histories as all zero, so the convolutions are skipped until a
    // non-zero frame arrives.
    inputSilentRun = engineSilentRun = kHistory;
    phase = 0.0;
    lastEngineTime = -1.0e9;
}

float NordRateBridge::kernelAt (double distance) const
{
    const double p = distance * (double) kKernelSteps;
    const int i = (int) p;

    if (i < 0 || i >= 2048)
        return 0.0f;

    const float f = (float) (p - (double) i);
    const auto& e = kernel->table[(size_t) i];
    return e.value + f * e.slope;
}

void NordRateBridge::hostTaps (double t, float& outL, float& outR) const
{
    outL = outR = 0.0f;
    if (kernel == nullptr)
        return;

    // k counts host frames back from the newest, and the lower bound keeps out frames that have
    // not arrived. With t = -9 and halfWidth 8, k runs from 1 to 17.
    const int kStart = std::max (0, (int) std::ceil (-t - halfWidth));
    const int kEnd = (int) std::floor (halfWidth - t);

    if (kStart > kEnd)
        return;

    float sumL = 0.0f, sumR = 0.0f;

    // Within the mirrored ring every tap is read without a wrap test; a window longer than the history (host
    // rates more than about eight times the engine rate) runs over the ring modulo its length.
    for (int k = kStart; k <= kEnd; ++k)
    {
        const float w = kernelAt (std::abs ((double) k + t) * kernelScale);
        const int idx = kEnd < kHistory ? inputIndex + kHistory - k : ((inputIndex - k) % kHistory + kHistory) % kHistory;
        const auto& x = inputHistory[(size_t) idx];
        sumL += x.l * w;
        sumR += x.r * w;
    }

    outL = sumL;
    outR = sumR;
}

void NordRateBridge::readEngine (double delay, float& outL, float& outR) const
{
    outL = outR = 0.0f;
    if (engineSilentRun >= kHistory || kernel == nullptr)
        return;

    const double e = -delay;
    int j = 0;

    // Skips frames too new for the window. With delay 17, newest frame at -9, ratio 0.553 and
    // halfWidth 8, j = 0 lies on the edge and j = 1 to 28 are summed.
    while (j < kHistory - 1 && e - (lastEngineTime - (double) j * ratio) <= -halfWidth)
        ++j;

    float sumL = 0.0f, sumR = 0.0f;

    for (; j <= kHistory - 2; ++j)
    {
        const double d = e - (lastEngineTime - (double) j * ratio);
        if (d >= halfWidth)
            break;

        const float w = kernelAt (std::abs (d) * kernelScale);
        const auto& x = engineHistory[(size_t) (engineIndex + kHistory - j)];
        sumL += x.l * w;
        sumR += x.r * w;
    }

    outL = outputGain * sumL;
    outR = outputGain * sumR;
}

} // namespace belvarion::nord
