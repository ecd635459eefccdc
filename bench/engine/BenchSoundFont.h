/*
 * Assembles the whole file in memory, from the inside out. Each zone gives two mono samples, and
 * each of these appends its audio to smpl, a header to shdr, its generators to igen and a bag
 * record to ibag. The tables refer to one another only by running counts, so their records must be
 * appended in step and each table closed by a terminal record. One instrument and one preset sit
 * on top, then the tables are wrapped in chunks, the chunks in lists, and the result goes to disk
 * in a single call.
 */
#pragma once

// The benchmark instrument as a SoundFont 2 file for the peer synthesizer: the same stereo zones as the engine's
// (one every 3 semitones, 3 s, looping their last 2 s), each zone a left and a right 16-bit sample panned hard
// apart, with the peer's low-pass voice filter at 2500 Hz moved by a modulation envelope (attack 1 ms, decay
// 10 s to nothing, 2.8 octaves at its peak) and a 0.55 s release, as close as the format allows to the engine's
// filtered layers.

#include "bench/engine/BenchInstrument.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace belvarion::bench
{

namespace soundfontdetail
{
    // A fixed 20-byte field, zero padded, because every record that holds a name has a constant
    // size. Longer text is cut to leave room for the final zero.
    inline void name (juce::MemoryOutputStream& out, const juce::String& text)
    {
        char buffer[20] = {};
        text.copyToUTF8 (buffer, 20);
        buffer[19] = 0;
        out.write (buffer, 20);
    }

    // The size field counts the body without its padding; an odd body is followed by one zero byte
    // so the next chunk starts at an even offset. A 5-byte body takes 4 + 4 + 5 + 1 bytes and
    // states size 5.
    inline void chunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryOutputStream& body)
    {
        out.write (id, 4);
        out.writeInt ((int) body.getDataSize());
        out.write (body.getData(), body.getDataSize());

        if (body.getDataSize() % 2 != 0)
            out.writeByte (0);
    }

    // The list type belongs to the body, so the stated size covers it: 100 bytes of content give a
    // size of 104.
    inline void list (juce::MemoryOutputStream& out, const char* type, const juce::MemoryOutputStream& body)
    {
        juce::MemoryOutputStream l;
        l.write (type, 4);
        l.write (body.getData(), body.getDataSize());
        chunk (out, "LIST", l);
    }

    // One 4-byte record. The amount keeps its low 16 bits, which serves signed values such as a
    // pan of -500 as well as the two packed bytes of a key range.
    inline void gen (juce::MemoryOutputStream& out, int oper, int amount)
    {
        out.writeShort ((short) oper);
        out.writeShort ((short) amount);
    }

    // Times are stored as 1200 times the base-2 logarithm of the seconds: 1 s is 0, 10 s is 3986
    // and 0.55 s is -1035. The argument must be above zero.
    inline int timecents (double seconds) { return (int) std::lround (1200.0 * std::log2 (seconds)); }
}

/** Writes the instrument as preset 0 of bank 0 into `file`; false when it cannot be written. */
inline bool writeInstrumentSoundFont (const juce::File& file, int firstRoot, int rootStep, int zoneCount, double sampleRate)
{
    using namespace soundfontdetail;
    // Generator numbers fixed by the SoundFont 2 format; they are written to the file as they
    // stand.
    enum : int
    {
        initialFilterFc = 8, initialFilterQ = 9, modEnvToFilterFc = 11, pan = 17, attackModEnv = 26, decayModEnv = 28,
        sustainModEnv = 29, releaseModEnv = 30, releaseVolEnv = 38, instrumentGen = 41, keyRange = 43, sampleID = 53,
        sampleModes = 54, overridingRootKey = 58
    };

    const int frames = (int) (sampleRate * 3), loopStart = (int) sampleRate, loopEnd = frames - 4;
    juce::MemoryOutputStream smpl, shdr, inst, ibag, imod, igen;
    // sampleFrame counts sample points in smpl and igenIndex counts records, not bytes, since that
    // is how the other tables address them.
    int sampleFrame = 0, igenIndex = 0, ibagIndex = 0;

    name (inst, "Bancada");
    inst.writeShort (0);

    for (int z = 0; z < zoneCount; ++z)
    {
        const int root = firstRoot + z * rootStep;
        const auto tone = instrumentTone (root, frames, sampleRate);

        for (int c = 0; c < 2; ++c)
        {
            const int start = sampleFrame;
            const auto* d = tone.getReadPointer (c);

            for (int i = 0; i < frames; ++i)
                smpl.writeShort ((short) juce::jlimit (-32768, 32767, (int) std::lround (d[i] * 32767.0f)));

            // The format asks for at least 46 zero points after each sample, which keeps a
            // player's interpolation from running into the next one.
            for (int i = 0; i < 46; ++i)
                smpl.writeShort (0);

            sampleFrame += frames + 46;
            // Left samples get even numbers and right ones odd: zone 3 gives 6 and 7, and each
            // header links to the other.
            const int index = 2 * z + c;
            name (shdr, juce::String (c == 0 ? "L" : "R") + juce::String (root));
            // Start, end and loop points are positions in the whole smpl chunk, not in this
            // sample, hence the added start.
            shdr.writeInt (start);
            shdr.writeInt (start + frames);
            shdr.writeInt (start + loopStart);
            shdr.writeInt (start + loopEnd);
            shdr.writeInt ((int) sampleRate);
            shdr.writeByte ((char) root);
            shdr.writeByte (0);
            shdr.writeShort ((short) (c == 0 ? index + 1 : index - 1)); // the other side of the pair
            shdr.writeShort ((short) (c == 0 ? 4 : 2));                 // left sample, right sample

            // A bag stores only where its generators begin; they end where the next bag begins.
            // With 13 generators each, the bags start at 0, 13, 26 and so on.
            ibag.writeShort ((short) igenIndex);
            ibag.writeShort (0);
            // The format wants the key range first and the sample last. The range packs the low
            // key into the low byte: root 21 gives 20 + 22 * 256 = 5652. The cutoff is in cents
            // above 8.176 Hz, about 9908 for 2500 Hz, and 3360 cents are the 2.8 octaves. A
            // sustain of 1000 is a full drop, so the envelope decays to nothing.
            const int gens[][2] = { { keyRange, (root - 1) | ((root + 1) << 8) },
                                    { initialFilterFc, (int) std::lround (1200.0 * std::log2 (2500.0 / 8.176)) },
                                    { initialFilterQ, 30 },
                                    { modEnvToFilterFc, 3360 },
                                    { pan, c == 0 ? -500 : 500 },
                                    { attackModEnv, timecents (0.001) },
                                    { decayModEnv, timecents (10.0) },
                                    { sustainModEnv, 1000 },
                                    { releaseModEnv, timecents (0.55) },
                                    { releaseVolEnv, timecents (0.55) },
                                    { sampleModes, 1 },
                                    { overridingRootKey, root },
                                    { sampleID, index } };

            for (const auto& g : gens)
                gen (igen, g[0], g[1]);

            igenIndex += (int) std::size (gens);
            ++ibagIndex;
        }
    }

    // The terminal records give the last real entries their end. For 32 zones they hold bag index
    // 64 and generator index 832.
    name (inst, "EOI");
    inst.writeShort ((short) ibagIndex);
    ibag.writeShort ((short) igenIndex);
    ibag.writeShort (0);
    imod.writeRepeatedByte (0, 10);
    gen (igen, 0, 0);
    name (shdr, "EOS");
    // Together with the 20-byte name this fills the 46 bytes of a sample header.
    shdr.writeRepeatedByte (0, 26);

    juce::MemoryOutputStream phdr, pbag, pmod, pgen;
    name (phdr, "Bancada");
    phdr.writeShort (0);
    phdr.writeShort (0);
    phdr.writeShort (0);
    phdr.writeInt (0);
    phdr.writeInt (0);
    phdr.writeInt (0);
    name (phdr, "EOP");
    phdr.writeShort (0);
    phdr.writeShort (0);
    // The terminal preset starts at bag 1, which leaves bag 0 to the real preset.
    phdr.writeShort (1);
    phdr.writeInt (0);
    phdr.writeInt (0);
    phdr.writeInt (0);
    pbag.writeShort (0);
    pbag.writeShort (0);
    pbag.writeShort (1);
    pbag.writeShort (0);
    pmod.writeRepeatedByte (0, 10);
    // The preset's only generator points at instrument 0; the empty record after it closes the
    // table.
    gen (pgen, instrumentGen, 0);
    gen (pgen, 0, 0);

    juce::MemoryOutputStream info, ifil, isng, inam;
    ifil.writeShort (2);
    ifil.writeShort (1);
    isng.write ("EMU8000\0", 8);
    inam.write ("Bancada\0", 8);
    chunk (info, "ifil", ifil);
    chunk (info, "isng", isng);
    chunk (info, "INAM", inam);

    juce::MemoryOutputStream sdta, pdta;
    chunk (sdta, "smpl", smpl);

    // The format fixes the order of these nine chunks, so the list must not be rearranged.
    for (auto [id, body] : { std::pair<const char*, juce::MemoryOutputStream*> { "phdr", &phdr }, { "pbag", &pbag },
                             { "pmod", &pmod }, { "pgen", &pgen }, { "inst", &inst }, { "ibag", &ibag },
                             { "imod", &imod }, { "igen", &igen }, { "shdr", &shdr } })
        chunk (pdta, id, *body);

    juce::MemoryOutputStream body;
    body.write ("sfbk", 4);
    list (body, "INFO", info);
    list (body, "sdta", sdta);
    list (body, "pdta", pdta);

    juce::MemoryOutputStream riff;
    chunk (riff, "RIFF", body);
    return file.replaceWithData (riff.getData(), riff.getDataSize());
}

} // namespace belvarion::bench
