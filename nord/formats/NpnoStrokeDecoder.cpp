/*
 * Decodes piano strokes from blocks of bit-packed residuals into samples. init copies what it
 * needs from the bank and the stroke into one State; each nextFrameInt call then opens a block
 * when the last one is used up, reads one residual per channel and adds it to a prediction from
 * that channel's last four samples. Because the whole decoding position sits in State, looping is
 * a matter of saving and restoring that struct. The stream keeps a pointer into the bank's chunk,
 * so that data must outlive it.
 */
#include "nord/formats/NpnoBank.h"

#include "nord/formats/NordBytes.h"

#include <algorithm>

namespace belvarion::nord
{

namespace
{
    /** Fixed predictor coefficients by order: the binomial rows with alternating signs. */
    constexpr int32_t kPascal4[5][4] = { { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, -1, 0, 0 }, { 3, -3, 1, 0 }, { 4, -6, 4, -1 } };

    constexpr float strokeSampleScale = 1.0f / 4096.0f;
}

void LpcBlockStream::reset() noexcept
{
    state = State();
    snapshot = State();
    looping = false;
    snapshotTaken = false;
    loopedOnce = false;
}

// Must succeed before frames are requested. It resets first, so one stream object can be used
// again for another stroke.
bool LpcBlockStream::init (const NpnoBank& bank, const NpnoStrokeDesc& stroke, bool loop) noexcept
{
    reset();

    if (! bank.loaded || bank.zones.empty() || bank.strokes.empty() || stroke.totalFrames == 0 || stroke.blockCount == 0)
        return false;

    state.data = bank.chunk;
    state.dataSize = bank.chunkSize;
    // The cap keeps twice the word count, at most 0x7ffffffe, within 32 bits.
    state.blockWords = (int32_t) std::min<uint32_t> (bank.blockWords, 0x3fffffffu);
    state.blockBytes = 2u * (uint32_t) state.blockWords;
    state.dataOffset = stroke.dataOffset;
    state.totalFrames = stroke.totalFrames;
    state.loopStart = stroke.loopStart;
    state.loopLength = loop ? stroke.loopLength : 0;
    state.blockCount = stroke.blockCount;
    state.channels = bank.channels < 2 ? 1 : 2;

    // The predictor starts from samples stored with the stroke, so the very first frame already
    // has a past to predict from.
    for (int c = 0; c < 2; ++c)
        for (int h = 0; h < 4; ++h)
            state.history[c][h] = stroke.history[c][h];

    state.finished = false;
    looping = loop && stroke.loopLength != 0;
    return true;
}

bool LpcBlockStream::openNextBlock() noexcept
{
    auto& s = state;
    const auto next = s.blockIndex + 1;
    // Worked out in 64 bits, since offset plus index times block size can pass 32 bits.
    const auto start = (uint64_t) s.dataOffset + (uint64_t) next * s.blockBytes;

    if (next >= (int32_t) s.blockCount || start + s.blockBytes > s.dataSize)
    {
        s.finished = true;
        return false;
    }

    const auto header = s.data[start + 1];
    // The second byte of a block packs two fields: the low five bits are the residual width, the
    // top three the predictor order. 0x6C gives width 12 and order 3. Values from 160 up would
    // mean order 5 or more, for which kPascal4 has no row.
    const auto width = (uint32_t) (header & 31u);

    if (header >= 160 || width == 0)
    {
        s.finished = true;
        return false;
    }

    // Frames that fit in the block's bits; the last 64 of them are never read.
    const auto fit = (16ull * (uint64_t) s.blockWords - 16ull) / ((uint64_t) s.channels * width);

    if (fit <= 64)
    {
        s.finished = true;
        return false;
    }

    s.blockIndex = next;
    s.order = (uint8_t) (header >> 5);
    s.attenuation = s.data[start];
    s.width = (uint8_t) width;
    s.blockFrames = (int32_t) std::min<uint64_t> (fit - 64, 0x7fffffffull);
    s.blockFramesDone = 0;
    s.bytePos = (size_t) start + 2;
    s.bitPos = 0;
    return true;
}

// Example with width 12: the first field is bits 0 to 11 of the first word. The second takes bits
// 12 to 15 of that word as its low four bits, and bits 0 to 7 of the next word as its upper eight.
int32_t LpcBlockStream::readResidual() noexcept
{
    auto& s = state;
    uint32_t value = 0;
    uint32_t got = 0;

    // The stream takes each 16-bit word from its least significant bit upward; a field that crosses a word
    // boundary takes its low bits from the earlier word. Fields never leave their block (see openNextBlock).
    while (got < s.width && s.bytePos + 2 <= s.dataSize)
    {
        const uint32_t word = bytes::be16 (s.data + s.bytePos);
        const auto take = std::min<uint32_t> (16u - s.bitPos, (uint32_t) s.width - got);
        value |= ((word >> s.bitPos) & ((1u << take) - 1u)) << got;
        got += take;
        s.bitPos += take;

        if (s.bitPos == 16)
        {
            s.bitPos = 0;
            s.bytePos += 2;
        }
    }

    return bytes::signExtend (value, s.width);
}

bool LpcBlockStream::nextFrameInt (int32_t out[2]) noexcept
{
    out[0] = out[1] = 0;
    auto& s = state;

    if (s.finished || s.data == nullptr)
        return false;

    // Taken before the frame at loopStart is decoded, so the copy holds the history and bit
    // position that frame needs. snapshotTaken stops a second copy when the index returns here
    // after a loop.
    if (looping && ! snapshotTaken && s.frameIndex == s.loopStart)
    {
        snapshot = s;
        snapshotTaken = true;
    }

    if (s.frameIndex >= s.totalFrames)
    {
        s.finished = true;
        return false;
    }

    if (s.blockFramesDone >= s.blockFrames && ! openNextBlock())
        return false;

    // Order 0 takes the residual as the sample. Order 2 extends a straight line: after 7 and then
    // 10 it predicts 2 * 10 - 7 = 13, and a residual of -1 gives 12.
    const auto* c = kPascal4[s.order];

    for (int ch = 0; ch < s.channels; ++ch)
    {
        const auto residual = readResidual();
        auto* y = s.history[ch];

        // Wrapping 32-bit arithmetic: crafted residuals must not make the sum undefined.
        const auto predicted = (uint32_t) c[0] * (uint32_t) y[0] + (uint32_t) c[1] * (uint32_t) y[1]
                             + (uint32_t) c[2] * (uint32_t) y[2] + (uint32_t) c[3] * (uint32_t) y[3];
        const auto sample = (int32_t) (predicted + (uint32_t) residual);

        // All four places shift whatever the order is, since the next block may use a higher one.
        y[3] = y[2];
        y[2] = y[1];
        y[1] = y[0];
        y[0] = sample;
        out[ch] = sample;
    }

    if (s.channels == 1)
        out[1] = out[0];

    ++s.blockFramesDone;
    ++s.frameIndex;

    // With loopStart 1000 and loopLength 500, frame 1499 moves the index to 1500 and the restore
    // sets it back to 1000. A loop end beyond totalFrames is never reached, and the stroke then
    // simply ends.
    if (looping && snapshotTaken && (uint64_t) s.frameIndex >= (uint64_t) s.loopStart + s.loopLength)
    {
        s = snapshot;
        loopedOnce = true;
    }

    return true;
}

// When no frame is left both outputs are zero, because nextFrameInt clears its frame first.
bool LpcBlockStream::nextFrameFloat (float& left, float& right) noexcept
{
    int32_t frame[2];
    const auto ok = nextFrameInt (frame);
    left = (float) frame[0] * strokeSampleScale;
    right = (float) frame[1] * strokeSampleScale;
    return ok;
}

// Both outputs are cleared first and always end with equal lengths; they stay empty when the
// stroke cannot be opened.
void decodeNpnoStrokeFrames (const NpnoBank& bank, const NpnoStrokeDesc& stroke, int maxFrames,
                             std::vector<float>& left, std::vector<float>& right, bool loop)
{
    left.clear();
    right.clear();

    if (maxFrames <= 0)
        return;

    LpcBlockStream stream;

    if (! stream.init (bank, stroke, loop))
        return;

    // A stroke that does not loop can give no more than its own frames.
    const auto room = loop ? (size_t) maxFrames : std::min<size_t> ((size_t) maxFrames, stroke.totalFrames);
    left.reserve (room);
    right.reserve (room);

    for (int i = 0; i < maxFrames; ++i)
    {
        float l, r;

        if (! stream.nextFrameFloat (l, r))
            break;

        left.push_back (l);
        right.push_back (r);
    }
}

// Stores the loudest mean power, not amplitude, of strokes of kind 2, taken over windows of 175
// frames in the first 4096 at most. The floor of 1.0e-8 keeps the result above zero.
void NpnoBank::precomputeReleasePeaks()
{
    for (auto& s : strokes)
    {
        if (s.kind != 2 || s.totalFrames == 0 || s.blockCount == 0 || ! loaded || zones.empty())
            continue;

        float peak = 1.0e-8f;

        if (chunk != nullptr)
        {
            LpcBlockStream stream;
            // The result needs no check: the conditions at the top of the loop already cover each
            // reason init has to fail.
            stream.init (*this, s, false);
            const auto frames = std::min<uint32_t> (s.totalFrames, 4096);
            float sum = 0.0f;
            int inWindow = 0;

            for (uint32_t i = 0; i < frames; ++i)
            {
                float a, b;

                if (! stream.nextFrameFloat (a, b))
                    break;

                sum += (a * a + b * b) / 2.0f;

                if (++inWindow == 175)
                {
                    peak = std::max (peak, sum / 175.0f);
                    sum = 0.0f;
                    inWindow = 0;
                }
            }

            // A full 4096 frames make 23 windows and leave 71 frames, which are averaged over
            // their own number.
            if (inWindow > 0)
                peak = std::max (peak, sum / (float) inWindow);
        }

        s.releasePeak = peak;
    }
}

} // namespace belvarion::nord
