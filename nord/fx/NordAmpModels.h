#pragma once

#include "nord/fx/NordFxCommon.h"
#include "nord/fx/NordFxTables.h"

namespace belvarion::nord
{

/** Three-band program EQ at the host rate: bass shelf at 100 Hz, peaking mid, treble shelf at 4 kHz. */
class NordEq
{
public:
    void prepare (double hostRate);
    void setGains (float bassDb, float midDb, float trebleDb, float midHz);
    void clear();
    void process (float& left, float& right);

    float getSmoothing() const { return rate.smoothing; }
    float getSecondPole() const { return secondPole; }

private:
    void pass();

    NordModelRate rate;
    float secondPole = 0.9907778f;
    float lastArgs[4] { 1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f };
    float uT = 0.0f, kT = 0.0f, aT = 0.0f, jT = 0.0f, mgT = 0.0f, mbT = 0.0f;
    float u = 0.0f, k = 0.0f, a = 0.0f, j = 0.0f, mg = 0.0f, mb = 0.0f, h = 0.0f, bass = 0.0f;
    bool settled = false;
    int counter = 0;
    struct Channel { float lowBass = 0.0f, t1 = 0.0f, prevT = 0.0f, band = 0.0f, low = 0.0f; } ch[2];
};

/** Amp voicing at the chip rate: pre-filter, drive shaper and post-filter with DC blockers. */
class NordAmpModel
{
public:
    void clear();
    void process (float& left, float& right);

    const fxfw::AmpModelRecord* record = &fxfw::kAmpModel[0];
    float driveTarget = 0.0f;

private:
    void control();
    struct Biquad { float x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
    static float biquad (Biquad& s, const float* c, float x) noexcept;

    float drive = 0.0f, preGain = 0.0f, postGain = 0.0f, wet = 0.0f, dry = 1.0f;
    const fxfw::AmpModelRecord* computedRecord = nullptr;
    float computedDrive = -1.0f;
    int counter = 0;
    struct Channel { Biquad pre, post; float prevG = 0, z = 0, prevY2 = 0, out = 0; } ch[2];
};

/** Speaker cabinet at the chip rate: a 128-tap FIR in two scattered halves plus a twelve-section IIR tail. */
class NordCabinet
{
public:
    void clear();
    void process (float& left, float& right);
    /** Adopts the requested record and rebuilds the accumulators from the histories, so the new response
        continues without a gap. */
    void rebuild();

    int requested = 0;

private:
    int current = 0;
    int frame = 0;
    float history[2][256] {};
    float acc[2][3][64] {};      // first half, second half, second half delayed
    float sections[2][12][2] {};
};

/** The amp filter of amp types 8 (low-pass cascade) and 9 (high-pass cascade). */
class NordAmpFilter
{
public:
    void clear();
    void pass();
    void process (float& left, float& right);

    float cutTarget = 0.0f, resonanceTarget = 0.0f, gainTarget = 0.0f;
    bool highPass = false;

private:
    float cut = -1.0f, resonance = -1.0f, gainValue = -1.0f;
    float f = 0.0f, e = 0.0f, d = 1.0f, doubledGain = 0.0f;
    int counter = 0;
    struct Channel { float l1 = 0, b1 = 0, l2 = 0, b2 = 0, prevIn1 = 0, prevIn2 = 0, prevL1 = 0, prevL2 = 0; } ch[2];
};

/** Drive at the chip rate: DC blocker, pre-gain, asymmetric shaper, post-gain, mixed by the drive. */
class NordDrive
{
public:
    void setKnob (float knob);
    void clear();
    void process (float& left, float& right);

    float getSmoothed() const { return drive; }

private:
    void control();

    float knobValue = 0.0f, target = 0.0f, drive = 0.0f;
    float preGain = 0.0f, postGain = 0.0f, wet = 0.0f;
    bool current = false;
    int counter = 0;
    float prevX[2] {}, hp[2] {};
};

} // namespace belvarion::nord
