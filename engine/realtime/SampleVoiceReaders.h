#pragma once

#include "engine/realtime/SampleVoiceTypes.h"

#include <cstdint>

/** The sample voices' source readers: the cubic Hermite interpolation and the anti-aliased read, in forms that
    process a stretch of frames at once. Internal to the voice kernel. */
namespace SampleVoiceReaders
{
    /** Left/right values in one vector register (lanes 0 and 1; a second voice may use lanes 2 and 3). Every
        operation is the scalar arithmetic done on each lane, so results are the same to the bit as the
        frame-by-frame scalar code. */
    typedef float Lanes __attribute__ ((vector_size (16)));

    inline Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }
    inline Lanes lanesOf (float l, float r) noexcept { return Lanes { l, r, 0.0f, 0.0f }; }

    /** Four-point cubic Hermite (Catmull-Rom) interpolation at fraction t between y0 and y1. */
    inline float hermite (float ym1, float y0, float y1, float y2, float t) noexcept
    {
        const float c1 = (y1 - ym1) * 0.5f;
        const float c3 = (y2 - y0) * 0.5f + 2.0f * (y0 - y1) + c1;
        const float c2 = -(y0 - y1 + c3 + c1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    inline Lanes hermite (Lanes ym1, Lanes y0, Lanes y1, Lanes y2, Lanes t) noexcept
    {
        const Lanes half = splat (0.5f), two = splat (2.0f);
        const Lanes c1 = (y1 - ym1) * half;
        const Lanes c3 = (y2 - y0) * half + two * (y0 - y1) + c1;
        const Lanes c2 = -(y0 - y1 + c3 + c1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    /** The vector widths (lanes of floats) the stretch readers are built for are 4, 8 (with AVX2) and 16 (with
        AVX-512): the widest this processor runs, which the readers use unless told otherwise. Every width gives the
        same bits. */
    int widestReaderLanes() noexcept;

    /** Where `count` output frames read: the whole source frame of start + (first + j) × increment, relative to
        `base`, and the fraction past it. `lanes` (0: the widest) chooses the vector width. */
    void framePositions (double start, double increment, int first, int count, int64_t base,
                         int32_t* index, float* fraction, int lanes = 0) noexcept;

    /** Cubic Hermite interpolation of `count` frames of one channel (`right` null) or two, from the taps at
        index − 1 … index + 2 of each frame. A vector of frames at a time, each computed exactly as `hermite` does;
        `lanes` (0: the widest) chooses the vector width. */
    void interpolate (const float* left, const float* right, const int32_t* index, const float* fraction, int count,
                      float* outLeft, float* outRight, int lanes = 0) noexcept;

    /** One source frame through the four anti-alias sections (transposed direct form II). */
    inline float antiAliasStep (const SampleVoice::Biquad* s, float (*z)[2], float x) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            // (b1·x + z2) − a1·y: the feedback product comes last, which keeps the recurrence short.
            const float y = s[k].b0 * x + z[k][0];
            z[k][0] = (s[k].b1 * x + z[k][1]) - s[k].a1 * y;
            z[k][1] = s[k].b2 * x - s[k].a2 * y;
            x = y;
        }

        return x;
    }

    /** Where a voice's anti-aliased read takes its source. */
    struct AntiAliasSource
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int64_t base = 0;
        int64_t available = 0;
        int64_t total = 0;
        bool mono = false;
    };

    /** Where one voice reads in one stretch: its data (the zone's head or a stream window), the loop and the end. */
    struct VoiceSource
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int64_t base = 0;
        int64_t available = 0;
        int64_t total = 0;
        bool mono = false;
        bool looping = false;
        double loopStart = 0.0, loopEnd = 0.0;
        double fadeLength = 0.0;

        AntiAliasSource antiAlias() const noexcept { return { left, right, base, available, total, mono }; }
    };

    /** One stretch of a voice's anti-aliased read: the filtered frames from `origin` (= cursor − 8) to `last`
        are kept in a scratch; frames from `cursor` on are filtered now. */
    struct AntiAliasStretch
    {
        int64_t cursor = 0, origin = 0, last = -1;
    };

    /** The largest stretch the batched read serves: 256 output frames at up to 8 source frames each. */
    constexpr int maximumStep = 8;
    constexpr int scratchFrames = 8 + 256 * maximumStep + 16;

    /** Where a stretch's filtered frames are kept: frame f of each side at index f − origin. */
    struct AntiAliasFrames
    {
        float* left = nullptr;
        float* right = nullptr;
    };

    /** Filtered frames of one stretch, frame f at index f − origin. */
    struct AntiAliasScratch
    {
        float left[scratchFrames];
        float right[scratchFrames];

        AntiAliasFrames frames() noexcept { return { left, right }; }
    };

    void restartAntiAlias (SampleVoice& v, int64_t from) noexcept;
    int64_t antiAliasRestartDistance (double increment) noexcept;

    /** Restarts the filter when the read jumped, and copies the ring's last eight frames into `filtered`. */
    AntiAliasStretch beginStretch (SampleVoice& v, const AntiAliasSource& src, double start, int firstIndex, int count,
                                   AntiAliasFrames filtered) noexcept;

    /** Filters the stretch's frames from `from` to its last into `filtered` (both sides of one voice). */
    void filterStretch (SampleVoice& v, const AntiAliasSource& src, const AntiAliasStretch& stretch, int64_t from,
                        AntiAliasFrames filtered) noexcept;

    /** Keeps the last eight filtered frames in the ring, moves the cursor on and interpolates the outputs. */
    void endStretch (SampleVoice& v, const AntiAliasStretch& stretch, AntiAliasFrames filtered, double start,
                     int firstIndex, int count, float* outLeft, float* outRight) noexcept;

    /** `readNativeAntiAliasedBlock`'s work for one stretch of a voice, from its start to its interpolated output. */
    void readAntiAliasedStretch (SampleVoice& v, const AntiAliasSource& src, double start, int firstIndex, int count,
                                 float* outLeft, float* outRight) noexcept;

    /** One voice's anti-aliased read in a group: its source, its position at frame 0, and where its output frames
        go (frame firstIndex + j at index j). */
    struct AntiAliasGroupRead
    {
        SampleVoice* voice = nullptr;
        AntiAliasSource source;
        double start = 0.0;
        float* outLeft = nullptr;
        float* outRight = nullptr;
    };

    /** The most voices whose anti-alias filters run side by side in one vector (2, 4 or 8): half the lanes. */
    int antiAliasGroupWidth() noexcept;

    /** The anti-aliased reads of `count` voices over output frames firstIndex … firstIndex + frameCount − 1 of
        each, for stretches clear of the data's ends: each voice gets exactly what its own
        `readNativeAntiAliasedBlock` gives. Voices that step at most two source frames a frame have their filters
        run side by side, half as many at a time as the vectors have lanes (`lanes`, 0: the widest); any other voice
        reads on its own. */
    void readAntiAliasedGroup (const AntiAliasGroupRead* reads, int count, int firstIndex, int frameCount,
                               int lanes = 0) noexcept;
}
