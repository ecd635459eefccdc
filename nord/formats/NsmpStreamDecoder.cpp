/*
 * Turns one stream chunk into float audio with its loop, gain and marker data. decodeStream does
 * not know exactly where the coded blocks begin, so it runs decodeBlockLpc from successive offsets
 * and channel counts until one trial ends close to the chunk's end. The integers of that trial are
 * then scaled, and its block marks translate the chunk's position words into frames. The layout,
 * variant and key gain fields of the bank must be set before decodeStream runs, since it reads
 * them.
 */
#include "nord/formats/NsmpBank.h"

#include "nord/formats/NordBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace belvarion::nord
{

namespace
{
    /** Fixed polynomial predictors of orders 0..7: row n holds (-1)^(j+1) x C(n, j) for j = 1..n. */
    constexpr int64_t kPascal7[8][7] = {
        { 0, 0, 0, 0, 0, 0, 0 },
        { 1, 0, 0, 0, 0, 0, 0 },
        { 2, -1, 0, 0, 0, 0, 0 },
        { 3, -3, 1, 0, 0, 0, 0 },
        { 4, -6, 4, -1, 0, 0, 0 },
        { 5, -10, 10, -5, 1, 0, 0 },
        { 6, -15, 20, -15, 6, -1, 0 },
        { 7, -21, 35, -35, 21, -7, 1 } };

    // Values within this limit fit an int32_t, but an order 7 prediction can reach 127 times as
    // much, hence the 64-bit sums. Leaving the range also exposes a trial that started at a wrong
    // offset.
    constexpr int64_t sampleValueLimit = int64_t (1) << 26;

    /** The per-channel prediction state of one stream; it carries over from block to block. */
    struct ChannelHistory
    {
        // The size is a power of two so that `& 31` wraps negative indices too: one step back from
        // position 0 is slot 31. Values before the stream's start count as 0.
        int32_t ring[32] = {};
        int position = 0;

        /** False when the value leaves the range a sample can hold. */
        bool decode (int order, int32_t residual, std::vector<int32_t>& out)
        {
            int64_t prediction = 0;

            // Order 2 after the values 10 and 13 predicts 2 x 13 - 10 = 16; a residual of -1 then
            // gives 15.
            for (int j = 1; j <= order; ++j)
                prediction += kPascal7[order][j - 1] * ring[(position - j) & 31];

            const auto value = prediction + residual;

            if (value < -sampleValueLimit || value > sampleValueLimit)
                return false;

            ring[position] = (int32_t) value;
            position = (position + 1) & 31;
            out.push_back ((int32_t) value);
            return true;
        }
    };

    int32_t residualOf (uint64_t bits, int width) noexcept
    {
        return bytes::signExtend ((uint32_t) bits, width);
    }
}

RawLpcDecodeResult NsmpBank::decodeBlockLpc (const uint8_t* data, size_t start, size_t end, int channels, int variant)
{
    RawLpcDecodeResult result;

    if (end <= start || data == nullptr || (channels != 1 && channels != 2))
        return result;

    const size_t unitBytes = variant == 0 ? 3 : 4;
    const int unitBits = (int) unitBytes * 8;
    // Capped, so that a long range does not claim a large buffer before anything has decoded.
    const auto reserve = std::min<size_t> (2 * (end - start), 1048576);

    for (int c = 0; c < channels; ++c)
        result.channel[c].reserve (reserve);

    ChannelHistory history[2];
    uint32_t valueCount = 0;
    size_t pos = start;

    // Ends the stream where it stands: ok when anything was decoded. The caller returns `result` itself, so
    // that its vectors move out rather than being copied.
    auto finishAt = [&result] (size_t endPos)
    {
        result.ok = ! result.channel[0].empty();
        result.endPos = endPos;
    };

    // Checked once per block, which is enough because a block holds at most 16383 values.
    auto tooMany = [&]
    {
        return result.channel[0].size() > maxValuesPerStream || result.channel[1].size() > maxValuesPerStream;
    };

    while (pos + unitBytes <= end)
    {
        // The header sits in the low 24 bits of its unit: bit 23 marks the block, bits 19 to 22
        // hold the width less one, bits 14 to 17 the order and bits 0 to 13 the count. For example
        // 0x588064 is an unmarked block of 100 values, 12 bits wide, order 2.
        const auto h = bytes::be24 (data + pos + unitBytes - 3);

        if ((h & 0x800000u) != 0)
            result.marks.emplace_back ((uint32_t) ((pos - start) / unitBytes), valueCount);

        const int width = (int) ((h >> 19) & 15u) + 1;
        const int order = (int) ((h >> 14) & 15u);
        const int count = (int) (h & 0x3fffu);

        if (variant != 2)
        {
            // In the packed variants, order 0 with a width of 1 is the end marker, whatever the
            // count.
            if (order == 0 && ((h >> 19) & 15u) == 0)
            {
                finishAt (pos + unitBytes);
                return result;
            }

            // An empty result has `ok` false, so the whole trial is dropped, including blocks
            // already decoded.
            if (order >= 8 || count == 0)
                return {};

            // Rounded up to whole units: 100 values of 12 bits take 50 units of 24 bits, or 38 of
            // 32 bits.
            const auto units = ((size_t) width * (size_t) count + (size_t) unitBits - 1) / (size_t) unitBits;
            const auto blockEnd = pos + unitBytes * (1 + units);

            if (blockEnd > end)
                return {};

            uint64_t accumulator = 0;
            int available = 0, produced = 0;

            for (size_t u = 0; u < units; ++u)
            {
                const auto* p = data + pos + unitBytes * (1 + u);
                const uint64_t unit = variant == 0 ? bytes::be24 (p) : bytes::be32 (p);
                accumulator = (accumulator << unitBits) | unit;
                available += unitBits;

                // Fewer than `width` bits remain before each new unit, so the accumulator never
                // overflows. The test on `produced` keeps padding bits in the last unit from
                // becoming values.
                while (available >= width && produced < count)
                {
                    available -= width;
                    const auto bits = (accumulator >> available) & ((uint64_t (1) << width) - 1);
                    accumulator &= (uint64_t (1) << available) - 1;
                    // Channels alternate by the running count, not per block: after a stereo block
                    // of 5 values the next block starts on channel 1.
                    const auto channel = (int) (valueCount % (uint32_t) channels);

                    if (! history[channel].decode (order, residualOf (bits, width), result.channel[channel]))
                        return {};

                    ++valueCount;
                    ++produced;
                }
            }

            if (tooMany())
                return {};

            pos = blockEnd;
            continue;
        }

        // Per-channel words: each channel's residuals in its own run of 32-bit words.
        if (count == 0)
        {
            pos += 4;
            continue;
        }

        // Unlike the packed variants, this one ends the stream here and keeps what was decoded;
        // decodeStream then judges by `endPos` whether the stop came late enough.
        if (order >= 8)
        {
            finishAt (pos + 4);
            return result;
        }

        // The word count follows the rounded-down share. A stereo count of 101 at 12 bits gives 50
        // values and 19 words (608 bits) per channel, while the last channel takes 51 values and
        // needs 612 bits.
        const auto perChannel = (size_t) count / (size_t) channels;
        const auto words = ((size_t) width * perChannel + 31) / 32;
        const auto blockEnd = pos + 4 + 4 * words * (size_t) channels;

        if (blockEnd > end)
        {
            finishAt (pos + 4);
            return result;
        }

        valueCount += (uint32_t) count;

        if (perChannel > 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                const auto values = c == channels - 1 ? (size_t) count - perChannel * (size_t) (channels - 1) : perChannel;
                uint64_t accumulator = 0;
                int available = 0;
                size_t word = 0;

                for (size_t v = 0; v < values; ++v)
                {
                    // The channels' words alternate: in stereo, word 3 of channel 1 is word 7
                    // after the header.
                    while (available < width)
                    {
                        // The last channel's extra value may need bits beyond the block's words: they read as 0.
                        const uint64_t next = word < words ? bytes::be32 (data + pos + 4 + 4 * (word * (size_t) channels + (size_t) c)) : 0;
                        ++word;
                        accumulator = (accumulator << 32) | next;
                        available += 32;
                    }

                    available -= width;
                    const auto bits = (accumulator >> available) & ((uint64_t (1) << width) - 1);
                    accumulator &= (uint64_t (1) << available) - 1;

                    if (! history[c].decode (order, residualOf (bits, width), result.channel[c]))
                        return {};
                }
            }
        }

        if (tooMany())
            return {};

        pos = blockEnd;
    }

    // Less than a unit is left, so this position lies past `end`. It serves for comparison with
    // the chunk's end and must not be used to read data.
    finishAt (pos + unitBytes);
    return result;
}

bool NsmpBank::decodeStream (const uint8_t* data, const ChunkEntry& stk, size_t& valuesBudget)
{
    const auto* d = data + stk.dataStart;
    const auto length = (size_t) stk.length;

    // The minimum length covers the fixed header fields read below, the last of which ends at byte
    // 60.
    if (length < 64 || d[5] >= 128 || valuesBudget == 0)
        return false;

    const int code = d[8];
    int candidates[2] = { 0, 0 };
    int candidateCount = 0;
    size_t firstOffset, lastOffset, step, slack;
    int variant;

    if (legacyLayout)
    {
        // A legacy code of 1 or 2 fixes the channel count. With any other code stereo is tried
        // first; the current layout always tries both counts and the code only picks the order.
        if (code == 1 || code == 2)
            candidates[candidateCount++] = code;
        else
        {
            candidates[candidateCount++] = 2;
            candidates[candidateCount++] = 1;
        }

        firstOffset = 49;
        lastOffset = std::min<size_t> (length, 608) - 1;
        step = 1;
        slack = 4;
        variant = 0;
    }
    else
    {
        candidates[candidateCount++] = code == 2 ? 2 : 1;
        candidates[candidateCount++] = code == 2 ? 1 : 2;
        firstOffset = 96;
        lastOffset = 380;
        step = 4;
        slack = 8;
        variant = lpcVariant;
    }

    RawLpcDecodeResult decoded;
    int channels = 0;
    const auto dataEnd = (size_t) stk.dataEnd;

    // The first fitting trial wins, so the order of offsets and candidates matters. Offsets beyond
    // a short chunk are harmless to try: decodeBlockLpc returns a failed result when the start is
    // not below the end.
    for (auto offset = firstOffset; offset <= lastOffset && channels == 0; offset += step)
    {
        for (int i = 0; i < candidateCount; ++i)
        {
            auto trial = decodeBlockLpc (data, (size_t) stk.dataStart + offset, dataEnd, candidates[i], variant);

            // With a slack of 8 and a chunk ending at 10000, the trial must stop at 9992 or later.
            // The minimum of 65 values rejects chance matches on a few bytes near the end.
            if (trial.ok && trial.endPos + slack >= dataEnd && trial.channel[0].size() >= 65)
            {
                decoded = std::move (trial);
                channels = candidates[i];
                break;
            }
        }
    }

    if (channels == 0)
        return false;

    auto frames = decoded.channel[0].size();

    if (channels == 2)
        frames = std::min (frames, decoded.channel[1].size());

    // The budget counts values, not frames: 1000 stereo frames cost 2000. A stream that does not
    // fit is dropped whole and leaves the budget unchanged.
    if (frames == 0 || frames * (size_t) channels > valuesBudget)
        return false;

    valuesBudget -= frames * (size_t) channels;

    NsmpDecodedSample s;
    s.sampleId = bytes::be32 (d);
    s.rootKey = d[5];
    const auto rate = bytes::be16 (d + 6);
    s.sampleRate = rate < 8000 ? 35002.193195898806 : (double) rate;
    s.numChannels = channels;
    s.numFrames = (int32_t) frames;
    s.gainMantissa = (int32_t) bytes::be24 (d + 9);
    s.gainExponent = d[12];

    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            s.peak = std::max (s.peak, std::abs (decoded.channel[c][i]));

    s.hasRecordedGain = keyGainValid && ! legacyLayout && stk.version >= 11 && s.gainMantissa != 0;

    double level = 1.0;

    if (! legacyLayout && stk.version >= 11 && length >= 61)
    {
        const auto bits = bytes::be32 (d + 57);
        float stored;
        std::memcpy (&stored, &bits, sizeof (stored));

        // Levels beyond 48 dB either way are ignored, those within are clamped: 30 becomes 24 dB,
        // a factor of about 15.85. The bits come straight from the file, so NaN and infinity must
        // be ruled out first.
        if (std::isfinite (stored) && std::abs (stored) <= 48.0f && std::abs (stored) > 0.0001f)
        {
            s.levelDb = std::clamp (stored, -36.0f, 24.0f);
            level = std::pow (10.0, s.levelDb / 20.0);
        }
    }

    // With a recorded gain the scale is fixed, which preserves level differences between samples.
    // Otherwise the peak is brought to `level`, but never by dividing by less than 8192: a peak of
    // 4096 at 0 dB stays at 0.5, and silence causes no division by zero.
    const auto scale = (float) (s.hasRecordedGain ? 1.0 / 8192.0 : level / std::max (s.peak, 8192));
    s.audio.setSize (channels, (int) frames);

    for (int c = 0; c < channels; ++c)
    {
        auto* out = s.audio.getWritePointer (c);

        for (size_t i = 0; i < frames; ++i)
            out[i] = scale * (float) decoded.channel[c][i];
    }

    // Loop and marker words name block positions; the decoder's marks turn them into frames.
    if (! decoded.marks.empty())
    {
        const auto m0 = bytes::be32 (d + 18), m1 = bytes::be32 (d + 27), m2 = bytes::be32 (d + 36);
        const auto m3 = bytes::be32 (d + 45);
        const auto lastUnit = (int64_t) decoded.marks.back().first;

        // Tries two alignments: the last marked block lies at m3, or unit 0 lies at m0. With
        // lastUnit 900, m3 5000 and x 4400 the target is unit 300; a stereo mark there with 24000
        // values before it gives frame 12000. Signed 64-bit arithmetic lets a target go negative
        // and simply match nothing.
        auto frameOfMarker = [&] (uint32_t x, int64_t& frame)
        {
            for (const auto target : { lastUnit + (int64_t) x - (int64_t) m3, (int64_t) x - (int64_t) m0 })
                for (const auto& mark : decoded.marks)
                    if ((int64_t) mark.first == target)
                    {
                        frame = (int64_t) mark.second / channels;
                        return true;
                    }

            return false;
        };

        int64_t frame = 0;

        // The loop is taken only when the words are in order and at least 8 frames remain after
        // its start; otherwise loopLength stays 0.
        if (m0 <= m1 && m1 <= m2 && m2 < m3 && frameOfMarker (m2, frame) && frame < s.numFrames && s.numFrames - frame >= 8)
        {
            s.loopStart = (int32_t) frame;
            s.loopLength = s.numFrames - (int32_t) frame;
            // The word is read as a 24-bit fraction: a magnitude of 0.5 gives a gain of about
            // 0.506. Zero or full scale leaves the gain at 1.
            const auto loopLevel = std::abs ((double) bytes::signExtend (bytes::be24 (d + 40), 24)) / 8388608.0;

            if (loopLevel > 0.0 && loopLevel < 1.0)
                s.loopGain = (float) std::pow (loopLevel, 62.0 / 63.0);
        }

        // Independent of the loop: a sample can have this mark without one.
        if (m0 < m1 && m1 < m3 && frameOfMarker (m1, frame))
            s.markFrame = (int32_t) std::min<int64_t> (frame, s.numFrames);
    }

    // Growing the vector may move earlier samples, so pointers into `samples` must not be kept
    // while streams are still being decoded.
    samples.push_back (std::move (s));
    return true;
}

} // namespace belvarion::nord
