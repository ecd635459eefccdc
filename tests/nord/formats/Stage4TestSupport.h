/*
 * Builds Stage 4 files in memory and parses them back for the tests. Values go bit by bit into the
 * block payloads, and bytes() then wraps blocks and header into a complete file, anew on each
 * call, so a later change to either shows only in the next call. A section preset takes the same
 * route with just a run of the program's blocks.
 */
#pragma once

#include "nord/formats/NordStage4Program.h"
#include "tests/support/NordFiles.h"

#include <gtest/gtest.h>

namespace belvarion::test::stage4
{

using nordfiles::Bytes;
using nordfiles::MsbBits;

/** A program file under construction: 24 full-length blocks (tempo 120) and a container header. */
struct ProgramBuilder
{
    std::vector<MsbBits> blocks = nordfiles::stage4ProgramBlocks();
    nordfiles::CbinSpec header;

    ProgramBuilder& put (int block, int bit, int width, uint32_t value)
    {
        blocks[(size_t) block].put (bit, width, value);
        return *this;
    }

    // The three channels lie back to back: triple (14, 110, 0, 100, 200) writes 8-bit codes at
    // bits 110, 118 and 126. The arguments are raw codes, not signed morph amounts.
    ProgramBuilder& triple (int block, int bit, int a, int b, int c, int width = 8)
    {
        put (block, bit, width, (uint32_t) a);
        put (block, bit + width, width, (uint32_t) b);
        return put (block, bit + 2 * width, width, (uint32_t) c);
    }

    // Cuts the payload to this many bytes or pads it with zeros; the other blocks keep their
    // lengths.
    ProgramBuilder& resize (int block, size_t length)
    {
        blocks[(size_t) block].bytes.resize (length, 0);
        return *this;
    }

    Bytes bytes() const { return nordfiles::stage4Program (blocks, header); }

    belvarion::nord::NordStage4Program parse (juce::String* error = nullptr) const
    {
        const auto b = bytes();
        return belvarion::nord::NordStage4Program::parseFromMemory (b.data(), b.size(), "Test.ns4p", error);
    }
};

/** A section preset: only its own blocks (10 synth, 5 piano, 8 organ), all of full length. */
inline Bytes presetFile (const char* tag, uint32_t formatVersion, const std::vector<MsbBits>& blocks)
{
    nordfiles::CbinSpec spec;
    spec.tag = tag;
    spec.formatVersion = formatVersion;
    std::vector<Bytes> raw;

    for (const auto& b : blocks)
        raw.push_back (b.bytes);

    return nordfiles::stage4File (spec, raw);
}

inline std::vector<MsbBits> presetBlocks (int first, int count)
{
    const auto lengths = nordfiles::stage4FullBlockLengths();
    std::vector<MsbBits> blocks;

    for (int i = 0; i < count; ++i)
        blocks.emplace_back (lengths[(size_t) (first + i)]);

    return blocks;
}

inline belvarion::nord::NordStage4Program parseBytes (const Bytes& b, juce::String* error = nullptr, const char* name = "")
{
    return belvarion::nord::NordStage4Program::parseFromMemory (b.data(), b.size(), name, error);
}

/** The indexes of the bytes where two files differ. */
inline std::vector<size_t> differingBytes (const Bytes& a, const Bytes& b)
{
    // Only the common length is compared, so surplus bytes of the longer file are not reported and
    // equal sizes must be checked separately.
    std::vector<size_t> at;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            at.push_back (i);

    return at;
}

} // namespace belvarion::test::stage4
