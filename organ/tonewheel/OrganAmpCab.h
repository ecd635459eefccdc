#pragma once

// The tonewheel organ's valve-style amplifier and speaker cabinet: low shelf and tilt tone, envelope-driven sag, a
// biased two-branch tanh nonlinearity at an oversampled rate, a DC blocker, a two-pole cabinet lowpass with body
// and presence, output gain and a soft or hard limit. Stereo, in place, single-threaded (the engine's audio thread).

#include "organ/tonewheel/OrganDsp.h"
#include "organ/tonewheel/OrganTanh.h"

#include <cstdint>

namespace solmeaorgan
{

/** The oversampling factor itself: 2, 4 and 8 are used as given, every other value runs at factor 1. */
using OrganAmpOversampling = std::uint8_t;
/** 0..3; above 3 uses the fallback calibration (that of profile 1). */
using OrganAmpProfile = std::uint8_t;

struct OrganAmpPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    OrganAmpOversampling oversampling = 4;
};

struct OrganAmpParameters
{
    OrganAmpProfile profile = 1;
    float drive = 0.28f;
    float transformer = 0.35f;
    float sag = 0.28f;
    float lowCut = 0.24f;
    float tone = 0.55f;
    float presence = 0.42f;
    float cabinet = 0.62f;
    float intensity = 0.0f;
    float output = 0.92f;
    bool compensateDrive = true;
    bool softClip = true;
};

struct OrganAmpCalibration
{
    float gainDb, driveRangeDb, biasScale, sagScale, cabinetCornerHz, curveGain, outputScale;
};

class OrganAmpCab
{
public:
    struct ChannelState
    {
        float lowShelf = 0.0f, tilt = 0.0f, envelope = 0.0f, previousDrive = 0.0f;
        float oversampled1 = 0.0f, oversampled2 = 0.0f, cabinet1 = 0.0f, cabinet2 = 0.0f;
        float bodyState = 0.0f, dcInput = 0.0f, dcOutput = 0.0f;
    };

    bool prepare (const OrganAmpPrepareSpec& spec) noexcept;
    void reset() noexcept;
    void setParameters (const OrganAmpParameters& parameters) noexcept;
    const OrganAmpParameters& parameters() const noexcept { return params; }

    /** In place; the right channel is processed only when its pointer is non-null and differs from the left. */
    void process (float* left, float* right, std::uint64_t count) noexcept;

    int oversamplingFactor() const noexcept { return factor; }
    float lastPeak() const noexcept { return peak; }
    static OrganAmpCalibration calibration (OrganAmpProfile profile) noexcept;
    static int factorFor (OrganAmpOversampling oversampling) noexcept;
    static float nonlinearStage (float x, float bias, float tanhBias, float tanhNegativeBias, float curveGain) noexcept;
    bool isPrepared() const noexcept { return prepared; }

    /** Tests only (the owner's thread, between blocks): true evaluates the valve curve with std::tanh, the plain
        reference for the curve's four-lane evaluation (OrganTanh.h). */
    void setPlainCurve (bool plain) noexcept
    {
        plainCurve = plain;
        tanhCacheValid = false;
    }

    /** Tests only (the owner's thread, between blocks): false runs settled blocks sample by sample as unsettled
        ones run, the reference for the staged block (every sample's drive first, then all curves, then every
        sample's filters). On by default. */
    void setBlockStages (bool staged) noexcept { blockStages = staged; }

    /** The owner's thread, between blocks: true evaluates the curve eight lanes at a time where the processor has
        AVX2 (the same bits as four lanes); on by default where it has them. Asking for them elsewhere leaves four. */
    void useWideLanes (bool wide) noexcept { wideLanes = wide && dsp::wideLanesAvailable(); }
    bool usesWideLanes() const noexcept { return wideLanes; }

private:
    void updateTargets() noexcept;
    /** tanh of `count` values: in lanes, or through std::tanh when the plain curve is asked for. */
    void curve (const float* in, float* out, int count) const noexcept;
    /** One sample of one or two channels (their sample pointers), written in place. */
    void processFrame (float* const* samples, int channelCount, float bias, float tanhBias, float tanhNegBias, float curve) noexcept;
    /** A block whose controls have all settled, in stages over chunks of samples; returns the block's peak. */
    float processStaged (float* left, float* right, std::uint64_t count, float bias, float tanhBias, float tanhNegBias, float curve) noexcept;
    template <int oversamplingFactor>
    float processStagedAt (float* left, float* right, std::uint64_t count, float bias, float tanhBias, float tanhNegBias, float curve) noexcept;

    OrganAmpPrepareSpec spec;
    OrganAmpParameters params;
    ChannelState channels[2];
    dsp::SmoothedValue inputGain, bias, sag, lowCut, tone, presence, cabinet, cabinetCoefficient, output, curveGain;
    float c72 = 0.0f, c920 = 0.0f, c145 = 0.0f, envelopeAttack = 0.0f, envelopeRelease = 0.0f, dcPole = 0.0f,
          decimation = 1.0f;
    float peak = 0.0f;
    float cachedBias = 0.0f, cachedTanhBias = 0.0f, cachedTanhNegativeBias = 0.0f;
    bool tanhCacheValid = false;
    bool plainCurve = false;
    bool blockStages = true;
    bool wideLanes = dsp::wideLanesAvailable();
    int factor = 1;
    double fs = 48000.0;
    bool prepared = false;
};

} // namespace solmeaorgan
