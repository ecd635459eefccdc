#pragma once

#include "nord/fx/NordFxCommon.h"

#include <cstdint>
#include <vector>

namespace belvarion::nord
{

/** Block compressor with a limiter above 0 dBFS. The unit stores frames into `block` and calls `pass` when it
    is full, so the compressed signal is one control block late. */
class NordCompressor
{
public:
    void prepare (double hostRate);
    void clear();
    void pass();

    /** Exchanges one frame with the block (the processed frame stored a block ago comes out). */
    void exchange (float& left, float& right)
    {
        std::swap (block[fill][0], left);
        std::swap (block[fill][1], right);

        if (++fill >= rate.decimation)
        {
            fill = 0;
            pass();
        }
    }

    int blockLength() const { return rate.decimation; }
    float getMakeup() const { return makeup; }
    float getThresholdDb() const { return threshold; }

    bool fast = false;
    float amount = 0.0f;

private:
    NordModelRate rate;
    float attack = 0.102071345f, release = 0.00046068f, limiterRelease = 0.04f;
    float makeup = 1.0f, threshold = 0.0f;
    float envelope = 0.0f, limiterEnvelope = 0.0f, reduction = 0.0f, limiterReduction = 0.0f;
    float block[16][2] {};
    int fill = 0;
};

/** Stereo delay line in the 16-bit sample memory, with loop filters, saturation and an automatic loop gain. */
class NordDelay
{
public:
    void prepare (double hostRate);
    void setParams (float seconds, float amountKnob, float feedbackKnob, bool pingPong, int filterSetting, bool analog,
                    int effectIndex);
    void clear();
    void pass();

    /** The routed input of one frame (before the delay effect), from the input and the stored taps. */
    void routeInput (float inLeft, float inRight, float& left, float& right);
    /** The rest of the frame after the delay effect: loop filters, write, tap read, output. */
    void finishFrame (float inLeft, float inRight, float routedLeft, float routedRight, float& outLeft, float& outRight);

    int getLength() const { return length; }
    int getRingFrames() const { return mask + 1; }
    float getLoopGain (int c) const { return loopGain[c]; }
    float getDryGain() const { return dryT; }
    float getInputGain() const { return g0T; }
    int loopFrames() const { return length + controlStep + rate.decimation; }

private:
    NordModelRate rate;
    int controlStep = 1;
    std::vector<uint16_t> line;   // two words per frame
    int mask = 0, writeIndex = 0, length = 1, counter = 0;
    bool pingPongOn = false, analogOn = false;
    int filterValue = 0, effect = 0;
    float secondsValue = -1.0f, amountValue = 0.0f, feedbackValue = 0.0f;
    float slowCoefficient = 0.9998f, peakDecay = 0.9998f;

    // Targets and smoothed values: input gain, cross gain, own weights (2), cross weights (2), dry gain,
    // saturation, loop high-pass pole, loop low-pass coefficient, output filter pole.
    enum { G0, CROSS, OWN_L, OWN_R, X_L, X_R, DRY, SAT, HP, LP, OUT, NUM };
    float target[NUM] {}, value[NUM] {};
    float g0T = 0.0f, dryT = 1.0f;
    bool outputFilter = false, settled = false;

    float recent[2][16] {};
    float hpState[2] {}, hpPrev[2] {}, lpState[2] {}, lpPrev[2] {}, outState[2] {}, outPrev[2] {};
    float taps[16][2] {};
    float peakIn[2] {}, peakLine[2] {}, loopGain[2] { 1.0f, 1.0f };
};

/** Four all-pass diffusers per channel in the 16-bit sample memory: the delay's "space" effect. */
class NordSpace
{
public:
    void prepare (double hostRate);
    void reset();
    void process (float& left, float& right);

    int ringLength (int channel, int stage) const { return (int) rings[channel][stage].size(); }

    float dry = 0.707f, wet = 0.707f;

private:
    std::vector<uint16_t> rings[2][4];
    int index[2][4] {};
};

} // namespace belvarion::nord
