// The piano stroke decoder: block headers and sizes, the residual bit stream, prediction, looping, whole-stroke
// decoding and the release peaks.

#include "nord/formats/NpnoBank.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/NordFiles.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;
using namespace belvarion::test::nordfiles;

namespace
{
    /** A one-zone piano (key 60 plays every note) with the given strokes. */
    PianoSpec oneKeyPiano (std::vector<PianoStroke> strokes, uint16_t channels = 1)
    {
        PianoSpec spec;
        spec.channels = channels;
        // Blocks grow with the channel count, 511 words in mono and 1022 in stereo, so both
        // layouts give each channel the same room.
        spec.blockWords = 511u * channels;
        spec.strokes = std::move (strokes);
        spec.strokesPerKey[60] = (uint16_t) spec.strokes.size();

        // Every note maps to key 60, so the strokes are the only thing that differs between the
        // banks built here.
        for (int n = 0; n < 128; ++n)
            spec.keyMap[n] = 60;

        return spec;
    }

    PianoStroke signalStroke (std::vector<int32_t> left, int order, int width, std::vector<int32_t> right = {})
    {
        PianoStroke s;
        s.frames[0] = std::move (left);
        // The left frames must already be in place here, because an empty right channel takes a
        // copy of them.
        s.frames[1] = right.empty() ? s.frames[0] : std::move (right);
        s.order = order;
        s.width = width;
        return s;
    }

    std::vector<int32_t> decodeInts (const NpnoBank& bank, const NpnoStrokeDesc& stroke, int frames, int channel = 0, bool loop = false)
    {
        // A new stream for each call, so decoding starts at the stroke's first frame even when the
        // same bank is decoded twice.
        LpcBlockStream stream;
        std::vector<int32_t> out;

        if (! stream.init (bank, stroke, loop))
            return out;

        for (int i = 0; i < frames; ++i)
        {
            int32_t frame[2];

            // Asking for more frames than the stroke has returns just what it plays. Callers pass
            // a large count so that comparing with the source checks the length as well as the
            // values.
            if (! stream.nextFrameInt (frame))
                break;

            out.push_back (frame[channel]);
        }

        return out;
    }

    /** The chunk offset of a stroke's first block header byte in a loaded bank. */
    uint8_t* blockHeader (NpnoBank& bank, const NpnoStrokeDesc& stroke, int block)
    {
        // A block is 2 * blockWords bytes: the attenuation byte, the header byte this points to,
        // then the residual stream. With 511-word blocks, the header of block 1 is 1022 bytes
        // after that of block 0. The pointer goes into the bank's own bytes, so writing through it
        // changes what later decodes read.
        return bank.ownBytes.data() + 48 + stroke.dataOffset + (size_t) block * 2 * bank.blockWords + 1;
    }
}

TEST (PianoStrokeDecoder, DecodesWhatWasCodedAtEveryOrder)
{
    const auto signal = testSignal (2500, 0.003, 5000.0);
    std::vector<int32_t> ramp (600);

    // Order 0 stores the samples themselves, so the width must hold the largest one. The ramp ends
    // at 599 * 599 / 40 = 8970, which fits the 15 signed bits used for it (up to 16383) but would
    // not fit 12.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (int32_t) (i * i / 40);

    for (int order = 0; order <= 4; ++order)
    {
        const auto& source = order == 0 ? ramp : signal;
        const auto bytes = pianoFile (oneKeyPiano ({ signalStroke (source, order, order == 0 ? 15 : 12) }));
        NpnoBank bank;
        ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "o.npno"));
        EXPECT_EQ (decodeInts (bank, bank.strokes[0], 100000), source) << "order " << order;
    }

    // Stereo: each channel its own prediction, the second after the first in every frame.
    auto stereo = oneKeyPiano ({ signalStroke (testSignal (3000, 0.004, 4000.0), 2, 13, testSignal (3000, 0.002, 3000.0, 2.0)) }, 2);
    const auto bytes = pianoFile (stereo);
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "s.npno"));
    EXPECT_EQ (bank.blockWords, 1022u);
    EXPECT_EQ (decodeInts (bank, bank.strokes[0], 100000, 0), stereo.strokes[0].frames[0]);
    EXPECT_EQ (decodeInts (bank, bank.strokes[0], 100000, 1), stereo.strokes[0].frames[1]);
}

TEST (PianoStrokeDecoder, BlockSizesAndInvalidHeaders)
{
    // Header 0x24 (order 1, width 4) in a mono file of 511-word blocks: (8176 - 16) / 4 = 2040 fit, 1976 play.
    std::vector<int32_t> slow (4000);

    // Neighbouring samples differ by 0 or 1, so the order-1 residuals fit easily in 4 signed bits
    // (-8 to 7).
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = (int32_t) (i / 3);

    const auto spec = oneKeyPiano ({ signalStroke (slow, 1, 4) });
    const auto bytes = pianoFile (spec);
    EXPECT_EQ (pianoFramesPerBlock (511, 1, 4), 1976);

    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "b.npno"));
    // Two full blocks play 2 * 1976 = 3952 frames, and the last 48 of the 4000 need a third.
    ASSERT_EQ (bank.strokes[0].blockCount, 3);
    // The order sits in the top three bits of the header and the width in the low five: (1 << 5) |
    // 4 = 0x24.
    EXPECT_EQ (*blockHeader (bank, bank.strokes[0], 0), 0x24);
    EXPECT_EQ (decodeInts (bank, bank.strokes[0], 10000), slow);

    struct Case
    {
        uint8_t header;
        const char* what;
    };

    for (const auto& c : { Case { 160, "order 5" }, { 0xff, "all bits" }, { 0x20, "width 0" }, { 0x00, "order 0 width 0" } })
    {
        // Loaded again for each case, so that a single damaged header is tested at a time.
        NpnoBank damaged;
        ASSERT_TRUE (damaged.loadFromMemory (bytes.data(), bytes.size(), "b.npno"));
        *blockHeader (damaged, damaged.strokes[0], 1) = c.header;
        const auto frames = decodeInts (damaged, damaged.strokes[0], 10000);
        // Only the header of block 1 is damaged. Block 0 still plays its 1976 frames in full, and
        // the stroke ends there without going on to the intact third block.
        EXPECT_EQ (frames.size(), 1976u) << c.what;
        EXPECT_TRUE (std::equal (frames.begin(), frames.end(), slow.begin())) << c.what;
    }

    // A block too small for more than 64 frames ends the stroke too: 66-word blocks of width 17 fit 61.
    auto small = oneKeyPiano ({ signalStroke (slow, 1, 4), signalStroke (slow, 1, 4) });
    small.blockWords = 66;
    const auto smallBytes = pianoFile (small);
    NpnoBank narrow;
    ASSERT_TRUE (narrow.loadFromMemory (smallBytes.data(), smallBytes.size(), "n.npno"));
    EXPECT_EQ (narrow.blockWords, 66u);
    // Decoded whole before the damage, so the empty result below can only come from the changed
    // header.
    EXPECT_EQ (decodeInts (narrow, narrow.strokes[1], 10000), slow);
    *blockHeader (narrow, narrow.strokes[1], 0) = (1 << 5) | 17;
    // 66 words leave 66 * 16 - 16 = 1040 bits for the stream, and 1040 / 17 gives 61 frames. That
    // is not more than 64, so not even the first frame plays.
    EXPECT_TRUE (decodeInts (narrow, narrow.strokes[1], 10000).empty());
}

TEST (PianoStrokeDecoder, TheResidualBitStream)
{
    // Width 3, order 0: the stream's fields come from each 16-bit word's low bits upward, across words.
    auto spec = oneKeyPiano ({ signalStroke (std::vector<int32_t> (10, 0), 0, 3) });
    auto bytes = pianoFile (spec);
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "r.npno"));
    auto* block = blockHeader (bank, bank.strokes[0], 0) + 1;   // the first stream word, big-endian

    // Field 0 = bits 0..2 = 111 (-1); field 1 = bits 3..5 = 100 read as (bit 3 = 0, bit 4 = 0, bit 5 = 1) = -4;
    // field 4 starts at bit 12: bits 12..14 = 011 = 3; field 5 takes bit 15 of word 0 and bits 0..1 of word 1.
    const uint32_t word0 = 0b0011'0000'0010'0111 | (1u << 15);
    const uint32_t word1 = 0b10;
    // High byte first, giving the bytes b0 27 00 02. Ten fields of 3 bits take 30 bits, so these
    // two words determine all ten values.
    block[0] = (uint8_t) (word0 >> 8);
    block[1] = (uint8_t) word0;
    block[2] = (uint8_t) (word1 >> 8);
    block[3] = (uint8_t) word1;

    const auto values = decodeInts (bank, bank.strokes[0], 10);
    ASSERT_EQ (values.size(), 10u);
    EXPECT_EQ (values[0], -1);
    EXPECT_EQ (values[1], -4);
    EXPECT_EQ (values[2], 0);
    EXPECT_EQ (values[4], 3);
    EXPECT_EQ (values[5], -3);   // bits 1, 0, 1 from low to high: 101

    // Order 1 is the running sum of the residuals from the stored history's newest sample.
    auto historySpec = spec;
    // The history is stored oldest first, so index 3 is the newest sample, the one order 1 builds
    // on.
    historySpec.strokes[0].historyOldestFirst[0][3] = 100;
    historySpec.strokes[0].order = 1;
    const auto b2 = pianoFile (historySpec);
    NpnoBank summed;
    ASSERT_TRUE (summed.loadFromMemory (b2.data(), b2.size(), "r.npno"));
    auto* stream = blockHeader (summed, summed.strokes[0], 0) + 1;
    // The same four bytes now act as residuals instead of samples: -1, -4, 0, 0, 3, -3.
    std::copy (block, block + 4, stream);
    const auto sums = decodeInts (summed, summed.strokes[0], 6);
    // Starting from 100: 100 - 1 = 99, 99 - 4 = 95, twice unchanged, 95 + 3 = 98, 98 - 3 = 95.
    EXPECT_EQ (sums, (std::vector<int32_t> { 99, 95, 95, 95, 98, 95 }));

    // A mono stream gives its sample on both channels.
    LpcBlockStream s;
    ASSERT_TRUE (s.init (summed, summed.strokes[0], false));
    float left = 0, right = 0;
    ASSERT_TRUE (s.nextFrameFloat (left, right));
    // The float output is the integer divided by 4096. That is a power of two, so the division is
    // exact and the values can be compared for equality.
    EXPECT_EQ (left, 99.0f / 4096.0f);
    EXPECT_EQ (right, left);
}

TEST (PianoStrokeDecoder, CraftedResidualsWrapInsteadOfOverflowing)
{
    // Order 4 with residuals of width 31 at their extremes: the 32-bit sums wrap round, defined and repeatable.
    auto spec = oneKeyPiano ({ signalStroke (std::vector<int32_t> (200, 0), 4, 31) });
    auto bytes = pianoFile (spec);
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "w.npno"));
    auto* header = blockHeader (bank, bank.strokes[0], 0);
    // Fills from the first stream byte to the end of block 0. The attenuation and header bytes
    // stay, so order 4 and width 31 remain in force.
    std::fill (header + 1, header + 2 * bank.blockWords - 1, (uint8_t) 0xbf);

    const auto first = decodeInts (bank, bank.strokes[0], 200);
    const auto second = decodeInts (bank, bank.strokes[0], 200);
    EXPECT_EQ (first.size(), 200u);
    EXPECT_EQ (first, second);

    // Bytes 0xbf throughout: the first residual is 0x3fbfbfbf, the second 0x7f7f7f7f (-8421505); with a silent
    // history the second output is 4 x the first plus the second residual, wrapped round 32 bits.
    EXPECT_EQ (first[0], 0x3fbfbfbf);
    // Computed in unsigned arithmetic because the product and sum do not fit in int32_t, and
    // signed overflow would be undefined in the test itself.
    EXPECT_EQ (first[1], (int32_t) (4u * 0x3fbfbfbfu + (uint32_t) -8421505));
    EXPECT_EQ (first[1], -25264517);
}

TEST (PianoStrokeDecoder, LoopingRepeatsTheLoopFromItsStoredState)
{
    auto stroke = signalStroke (testSignal (400, 0.0123, 3000.0), 2, 12);
    // Frames 0 to 149 play once, then 100 to 149 repeat. Order 2 predicts from the two samples
    // before, so frame 100 only comes out right after the jump if the history is that of frames 98
    // and 99, not 148 and 149.
    stroke.loopStart = 100;
    stroke.loopLength = 50;
    const auto bytes = pianoFile (oneKeyPiano ({ stroke }));
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "l.npno"));

    const auto looped = decodeInts (bank, bank.strokes[0], 400, 0, true);
    ASSERT_EQ (looped.size(), 400u);

    for (int i = 0; i < 150; ++i)
        EXPECT_EQ (looped[(size_t) i], stroke.frames[0][(size_t) i]) << i;

    // Output 150 is source frame 100 again, and output 399 is 100 + 249 % 50 = 149.
    for (int i = 150; i < 400; ++i)
        EXPECT_EQ (looped[(size_t) i], stroke.frames[0][(size_t) (100 + (i - 150) % 50)]) << i;

    // Without looping the stroke ends after its frames.
    EXPECT_EQ (decodeInts (bank, bank.strokes[0], 1000, 0, false), stroke.frames[0]);
}

TEST (PianoStrokeDecoder, ReportsEachBlocksAttenuationAndTheLoopJump)
{
    std::vector<int32_t> slow (4000);

    // Steps of +1 and -6 still fit the 4-bit residuals.
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = (int32_t) (i % 7);

    auto stroke = signalStroke (slow, 1, 4);
    // The loop covers frames 2500 to 3499, all inside block 1 (1976 to 3951), so looped playback
    // does not reach the third block.
    stroke.loopStart = 2500;
    stroke.loopLength = 1000;
    const auto bytes = pianoFile (oneKeyPiano ({ stroke }));
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "a.npno"));
    ASSERT_EQ (bank.strokes[0].blockCount, 3);
    // The attenuation is the byte just before the header. Two different values show which block
    // the stream is reporting.
    blockHeader (bank, bank.strokes[0], 0)[-1] = 12;
    blockHeader (bank, bank.strokes[0], 1)[-1] = 30;

    LpcBlockStream stream;
    ASSERT_TRUE (stream.init (bank, bank.strokes[0], true));
    // init opens no block: attenuation and block count stay 0 until the first frame is requested.
    EXPECT_EQ (stream.blockAttenuation(), 0);
    EXPECT_EQ (stream.blocksPlayed(), 0);
    int32_t frame[2];
    stream.nextFrameInt (frame);
    EXPECT_EQ (stream.blockAttenuation(), 12);
    EXPECT_EQ (stream.blocksPlayed(), 1);

    // One frame is already out, so these 1976 calls finish block 0 and take the first frame of
    // block 1.
    for (int i = 1; i <= pianoFramesPerBlock (511, 1, 4); ++i)
        stream.nextFrameInt (frame);

    EXPECT_EQ (stream.blockAttenuation(), 30);
    EXPECT_EQ (stream.blocksPlayed(), 2);
    EXPECT_FALSE (stream.hasLooped());

    // Counts with its own index, since framesProduced goes back when the loop jumps.
    for (int i = (int) stream.framesProduced(); i < 3500; ++i)
        stream.nextFrameInt (frame);

    EXPECT_TRUE (stream.hasLooped());
    // The jump happens as soon as frame 3499 has been given, not on the next request, so the
    // position already reads 2500. The jump itself adds nothing to the block count.
    EXPECT_EQ (stream.framesProduced(), 2500u);
    EXPECT_EQ (stream.blocksPlayed(), 2);
}

TEST (PianoStrokeDecoder, WholeStrokesAndEmptyCases)
{
    const auto stroke = signalStroke (testSignal (300, 0.01, 2000.0), 1, 12);
    auto spec = oneKeyPiano ({ stroke, stroke });
    spec.strokes[1].totalFramesOverride = 0;
    const auto bytes = pianoFile (spec);
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "w.npno"));

    // Filled beforehand, so finding them empty proves that the call clears old contents.
    std::vector<float> left { 1.0f }, right { 1.0f };
    decodeNpnoStrokeFrames (bank, bank.strokes[0], 0, left, right, false);
    EXPECT_TRUE (left.empty() && right.empty());

    decodeNpnoStrokeFrames (bank, bank.strokes[1], 100, left, right, false);
    EXPECT_TRUE (left.empty() && right.empty());

    decodeNpnoStrokeFrames (bank, bank.strokes[0], 120, left, right, false);
    ASSERT_EQ (left.size(), 120u);
    EXPECT_EQ (left[7], (float) stroke.frames[0][7] / 4096.0f);
    EXPECT_EQ (right, left);

    decodeNpnoStrokeFrames (bank, bank.strokes[0], 100000, left, right, false);
    EXPECT_EQ (left.size(), 300u);

    NpnoBank empty;
    LpcBlockStream stream;
    EXPECT_FALSE (stream.init (empty, bank.strokes[0], false));
    // Non-zero beforehand, so the zeros below show that a failed call writes silence instead of
    // leaving the frame untouched.
    int32_t frame[2] = { 5, 5 };
    EXPECT_FALSE (stream.nextFrameInt (frame));
    EXPECT_EQ (frame[0], 0);
    EXPECT_EQ (frame[1], 0);
    EXPECT_TRUE (stream.isFinished());
}

TEST (PianoStrokeDecoder, ReleasePeaksAreTheLoudestWindowsMeanPower)
{
    // A 10-frame release: one partial window. A 400-frame release: windows of 175 and the rest.
    std::vector<int32_t> shortRelease { 4096, -4096, 8192, 0, 4096, 4096, -8192, 0, 0, 4096 };
    std::vector<int32_t> longRelease (400, 0);

    // 8192 is 2.0 after the division by 4096, so each of these frames has a power of 4.0.
    for (size_t i = 200; i < 400; ++i)
        longRelease[i] = (i % 2 == 0 ? 8192 : -8192);

    auto a = signalStroke (shortRelease, 0, 16);
    a.kindByte = 2;
    auto b = signalStroke (longRelease, 0, 16);
    b.kindByte = 2;
    // The same samples as the first release but without the release kind, so its peak stays at 0.
    auto attack = signalStroke (shortRelease, 0, 16);
    auto silent = signalStroke (std::vector<int32_t> (30, 0), 0, 16);
    silent.kindByte = 2;
    const auto bytes = pianoFile (oneKeyPiano ({ attack, a, b, silent }));
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "p.npno"));

    // Mean of (a^2 + b^2) / 2 with b = a: 1+1+4+0+1+1+4+0+0+1 = 13 over 10 frames.
    EXPECT_FLOAT_EQ (bank.strokes[1].releasePeak, 1.3f);
    // Window 175..349 holds 150 frames of 4.0: 600 / 175; the last 50 frames average 4.0.
    EXPECT_FLOAT_EQ (bank.strokes[2].releasePeak, 4.0f);
    // A silent release gets a small positive floor, which keeps it distinct from the 0 of a stroke
    // that is not a release.
    EXPECT_FLOAT_EQ (bank.strokes[3].releasePeak, 1.0e-8f);
    EXPECT_EQ (bank.strokes[0].releasePeak, 0.0f);
}

TEST (PianoStrokeDecoder, FramesAreDecodedWithoutTouchingTheHeap)
{
    const auto bytes = pianoFile (oneKeyPiano ({ signalStroke (testSignal (5000, 0.01, 2000.0), 2, 12) }, 2));
    NpnoBank bank;
    ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), "a.npno"));
    LpcBlockStream stream;
    int64_t sum = 0;

    {
        // Set up after the bank is loaded, since loading may allocate; init and every decoded
        // frame fall under the trap.
        belvarion::test::AllocationTrap trap;
        stream.init (bank, bank.strokes[0], true);
        int32_t frame[2];

        for (int i = 0; i < 20000 && stream.nextFrameInt (frame); ++i)
            sum += std::abs (frame[0]) + std::abs (frame[1]);

        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (trap.locks(), 0);
    }

    // The result of init is not checked inside the trap. A non-zero sum shows that frames really
    // were decoded and that the zero counts were not met by an idle loop.
    EXPECT_NE (sum, 0);
}
