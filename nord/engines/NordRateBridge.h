#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>

namespace belvarion::nord
{

/** The two fixed rates of every Nord model: organ engines and piano voices run at the voice rate, the piano's
    doubled output, the amp stage and the reverbs at the engine rate. */
constexpr double kNordVoiceRate = 43402.34375;
constexpr double kNordEngineRate = 86804.6875;

/** Runs a stage that works at a fixed engine rate inside a host-rate stream, one host frame at a time, with one
    windowed-sinc kernel (Kaiser, beta 8, half-width 8, cut-off 0.9 of the lower Nyquist) in both directions.
    Threads: every member runs on the thread that owns the bridge's stage (the audio thread once installed);
    prepare also on the message thread before installation. sharedKernel: any thread. Nothing allocates. */
class NordRateBridge
{
public:
    struct KernelEntry
    {
        float value, slope;
    };

    static constexpr int kKernelSteps = 256;
    static constexpr int kKernelEntries = 2056;
    static constexpr int kHistory = 128;

    struct Kernel
    {
        std::array<KernelEntry, kKernelEntries> table;
    };

    /** The one kernel of the program, built on first use and read-only afterwards. */
    static const Kernel& sharedKernel();

    NordRateBridge();

    /** Derives every field for the two rates, takes the shared kernel and silences the state. */
    void prepare (double hostRate, double engineRate);

    /** Silences the state as prepare does, keeping the derived fields. */
    void resetState();

    bool isBypassed() const { return bypass; }
    double getRatio() const { return ratio; }
    double getKernelScale() const { return kernelScale; }
    double getHalfWidth() const { return halfWidth; }
    double getOutputDelay() const { return outputDelay; }
    double getDirectDelay() const { return directDelay; }
    double getTableStep() const { return tableStep; }
    float getInputGain() const { return inputGain; }
    float getOutputGain() const { return outputGain; }
    const Kernel* getKernel() const { return kernel; }

    /** One host frame in, one host frame out. engineStep (inL, inR, outL, outR) runs once per engine frame. */
    template <typename F>
    void process (float inL, float inR, float& outL, float& outR, F&& engineStep)
    {
        if (bypass)
        {
            engineStep (inL, inR, outL, outR);
            return;
        }

        inputIndex = (inputIndex + 1) % kHistory;
        inputHistory[(size_t) inputIndex] = { inL, inR };
        inputHistory[(size_t) (inputIndex + kHistory)] = { inL, inR };
        inputSilentRun = (inL == 0.0f && inR == 0.0f) ? std::min (inputSilentRun, kHistory - 1) + 1 : 0;

        lastEngineTime -= 1.0;

        while (phase < 1.0)
        {
            const double t = phase - halfWidth - 1.0;
            float engineInL = 0.0f, engineInR = 0.0f;

            if (inputSilentRun < kHistory)
                hostTaps (t, engineInL, engineInR);

            engineIndex = (engineIndex + 1) % kHistory;
            auto& slot = engineHistory[(size_t) engineIndex];
            engineStep (engineInL * inputGain, engineInR * inputGain, slot.l, slot.r);
            engineHistory[(size_t) (engineIndex + kHistory)] = slot;
            noteEngineFrame (slot.l, slot.r);
            lastEngineTime = t;
            phase += ratio;
        }

        phase -= 1.0;
        readEngine (outputDelay, outL, outR);
    }

    /** The output half alone, for an owner that renders its engine-rate frames itself: produce (l, r) is called
        once per engine frame that falls into this host frame, and the host frame is read back at directDelay. */
    template <typename F>
    void processOutput (float& outL, float& outR, F&& produce)
    {
        lastEngineTime -= 1.0;

        while (phase < 1.0)
        {
            engineIndex = (engineIndex + 1) % kHistory;
            auto& slot = engineHistory[(size_t) engineIndex];
            produce (slot.l, slot.r);
            engineHistory[(size_t) (engineIndex + kHistory)] = slot;
            noteEngineFrame (slot.l, slot.r);
            lastEngineTime = phase - 1.0;
            phase += ratio;
        }

        phase -= 1.0;
        readEngine (directDelay, outL, outR);
    }

    /** The interpolated host input at time t (host samples relative to the newest input frame, t < 0 in the past). */
    void hostTaps (double t, float& outL, float& outR) const;

    /** The interpolated engine output delay host samples before the current host sample. */
    void readEngine (double delay, float& outL, float& outR) const;

    /** Whether no engine frame falls into the next host frame (phase of 1 or more). */
    bool nextHostFrameIsEmpty() const { return phase >= 1.0; }

private:
    struct Frame
    {
        float l = 0.0f, r = 0.0f;
    };

    float kernelAt (double distance) const;

    void noteEngineFrame (float l, float r)
    {
        engineSilentRun = (l == 0.0f && r == 0.0f) ? std::min (engineSilentRun, kHistory - 1) + 1 : 0;
    }

    bool bypass = false;
    double ratio = 0.0;
    double kernelScale = 1.0;
    double halfWidth = 8.0;
    double outputDelay = 17.0;
    double directDelay = 9.0;
    double tableStep = 256.0;
    double phase = 0.0;
    double lastEngineTime = -1.0e9;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    const Kernel* kernel = nullptr;
    std::array<Frame, 2 * kHistory> inputHistory {};
    std::array<Frame, 2 * kHistory> engineHistory {};
    int inputIndex = 0, engineIndex = 0;
    int inputSilentRun = kHistory, engineSilentRun = kHistory;
};

} // namespace belvarion::nord
