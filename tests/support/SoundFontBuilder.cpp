/*
 * Collects samples, instruments and presets in memory and serialises them as one SoundFont 2 RIFF
 * file. Zones name samples, and presets name instruments, by the index the add calls return, so
 * the parts are added bottom up. build() first lays all sample data end to end and notes where
 * each sample starts, then writes the preset, instrument and sample tables, whose records find
 * each other through running counts. It leaves the builder unchanged, so more can be added and
 * built again.
 */
#include "tests/support/SoundFontBuilder.h"

#include <cmath>

namespace belvarion::test
{

namespace
{
    enum Generator : uint16_t
    {
        releaseVolEnv = 38,
        instrumentGen = 41,
        keyRange = 43,
        velRange = 44,
        sampleID = 53,
        sampleModes = 54,
        overridingRootKey = 58,
    };

    // Names are fixed 20-byte fields: at most 19 bytes of text, the rest zeros. "EOP" becomes 3
    // letters and 17 zeros.
    void writeName (juce::MemoryOutputStream& out, const juce::String& name)
    {
        char buffer[20] = {};
        name.copyToUTF8 (buffer, 20);
        buffer[19] = 0;
        out.write (buffer, 20);
    }

    void writeChunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryOutputStream& body)
    {
        out.write (id, 4);
        out.writeInt ((int) body.getDataSize());
        out.write (body.getData(), body.getDataSize());

        // The pad byte keeps the next chunk on an even offset but is not in this chunk's size: a
        // 5-byte body states 5 and takes 14 bytes with its header. An enclosing chunk does count
        // it.
        if (body.getDataSize() % 2 != 0)
            out.writeByte (0);
    }

    void writeList (juce::MemoryOutputStream& out, const char* type, const juce::MemoryOutputStream& body)
    {
        juce::MemoryOutputStream list;
        list.write (type, 4);
        list.write (body.getData(), body.getDataSize());
        writeChunk (out, "LIST", list);
    }

    void generator (juce::MemoryOutputStream& out, uint16_t oper, uint16_t amount)
    {
        out.writeShort ((short) oper);
        out.writeShort ((short) amount);
    }

    // Low bound in the low byte, high bound in the high byte: 36..60 gives 0x3C24.
    uint16_t range (int lo, int hi) { return (uint16_t) ((lo & 0xff) | ((hi & 0xff) << 8)); }
}

int SoundFontBuilder::addSample (const juce::String& name, std::vector<int16_t> data, int sampleRate, int originalPitch,
                                 int loopStart, int loopEnd)
{
    samples.push_back ({ name, std::move (data), sampleRate, originalPitch, loopStart, loopEnd });
    return (int) samples.size() - 1;
}

int SoundFontBuilder::addSineSample (const juce::String& name, int periodFrames, int periods, int sampleRate,
                                     int originalPitch, float amplitude)
{
    std::vector<int16_t> data ((size_t) (periodFrames * periods));

    // Whole periods make the last frame lead back into the first, so the loop has no click. With
    // 100 frames a period and amplitude 0.5, frame 25 is 16383.5, rounded to 16384.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (int16_t) std::lround (32767.0 * amplitude
                                         * std::sin (juce::MathConstants<double>::twoPi * (double) i / periodFrames));

    return addSample (name, std::move (data), sampleRate, originalPitch, 0, periodFrames * periods);
}

void SoundFontBuilder::claimSampleEnd (int sample, uint32_t end)
{
    // Widened to 64 bits so that every uint32_t claim stays distinct from -1, which means no
    // claim. An unknown index throws std::out_of_range.
    samples.at ((size_t) sample).claimedEnd = (int64_t) end;
}

int SoundFontBuilder::addInstrument (const juce::String& name, std::vector<Zone> zones)
{
    instruments.push_back ({ name, std::move (zones) });
    return (int) instruments.size() - 1;
}

void SoundFontBuilder::addPreset (const juce::String& name, int bank, int program, int instrument)
{
    presets.push_back ({ name, bank, program, instrument });
}

juce::MemoryBlock SoundFontBuilder::build() const
{
    // INFO
    juce::MemoryOutputStream info, ifil, isng, inam;
    ifil.writeShort (2);
    ifil.writeShort (1);
    isng.write ("EMU8000\0", 8);
    inam.write ("Test\0\0", 6);
    writeChunk (info, "ifil", ifil);
    writeChunk (info, "isng", isng);
    writeChunk (info, "INAM", inam);

    // sdta: every sample followed by 46 zero frames.
    juce::MemoryOutputStream smpl, sdta;
    std::vector<int> starts;

    for (auto& s : samples)
    {
        // Bytes to 16-bit frames: after a first sample of 100 frames and its 46 zeros, the second
        // starts at 146.
        starts.push_back ((int) (smpl.getDataSize() / 2));

        for (auto v : s.data)
            smpl.writeShort (v);

        for (int i = 0; i < 46; ++i)
            smpl.writeShort (0);
    }

    writeChunk (sdta, "smpl", smpl);

    // pdta
    juce::MemoryOutputStream phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    int pbagIndex = 0, pgenIndex = 0;

    for (auto& p : presets)
    {
        writeName (phdr, p.name);
        phdr.writeShort ((short) p.program);
        phdr.writeShort ((short) p.bank);
        // A record stores only its first bag; its range ends where the next record's begins.
        phdr.writeShort ((short) pbagIndex);
        phdr.writeInt (0);
        phdr.writeInt (0);
        phdr.writeInt (0);

        pbag.writeShort ((short) pgenIndex);
        pbag.writeShort (0);
        generator (pgen, instrumentGen, (uint16_t) p.instrument);
        ++pgenIndex;
        ++pbagIndex;
    }

    // The terminal records close the last ranges: with two presets, both the final bag index and
    // the final generator index are 2. Without them the last preset would have no end.
    writeName (phdr, "EOP");
    phdr.writeShort (0);
    phdr.writeShort (0);
    phdr.writeShort ((short) pbagIndex);
    phdr.writeInt (0);
    phdr.writeInt (0);
    phdr.writeInt (0);
    pbag.writeShort ((short) pgenIndex);
    pbag.writeShort (0);
    pmod.writeRepeatedByte (0, 10);
    generator (pgen, 0, 0);

    int ibagIndex = 0, igenIndex = 0;

    for (auto& i : instruments)
    {
        writeName (inst, i.name);
        inst.writeShort ((short) ibagIndex);

        for (auto& z : i.zones)
        {
            ibag.writeShort ((short) igenIndex);
            ibag.writeShort (0);
            // The format wants the key range first in a zone and the velocity range right after
            // it.
            generator (igen, keyRange, range (z.keyLo, z.keyHi));
            generator (igen, velRange, range (z.velLo, z.velHi));
            // Going through int16_t keeps the two's complement bits: -12000 is stored as 0xD120.
            generator (igen, releaseVolEnv, (uint16_t) (int16_t) z.releaseTimecents);
            generator (igen, sampleModes, z.loop ? 1 : 0);
            // Must match the records just written, or every later bag points at the wrong
            // generator. A zone takes 5 in all, or 6 with a root key.
            igenIndex += 4;

            if (z.rootKey >= 0)
            {
                generator (igen, overridingRootKey, (uint16_t) z.rootKey);
                ++igenIndex;
            }

            // The sample link ends the zone: readers ignore generators that come after it.
            generator (igen, sampleID, (uint16_t) z.sample);
            ++igenIndex;
            ++ibagIndex;
        }
    }

    writeName (inst, "EOI");
    inst.writeShort ((short) ibagIndex);
    ibag.writeShort ((short) igenIndex);
    ibag.writeShort (0);
    imod.writeRepeatedByte (0, 10);
    generator (igen, 0, 0);

    for (size_t k = 0; k < samples.size(); ++k)
    {
        auto& s = samples[k];
        const auto start = starts[k];
        writeName (shdr, s.name);
        shdr.writeInt (start);
        // A claimed end is written as it is, without adding the start; otherwise the end lies just
        // past the sample's own data, before the 46 zeros.
        shdr.writeInt (s.claimedEnd >= 0 ? (int) (uint32_t) s.claimedEnd : start + (int) s.data.size());
        // Loop points are held relative to their sample and become file-wide here: 0..100 in a
        // sample starting at 146 is 146..246.
        shdr.writeInt (start + s.loopStart);
        shdr.writeInt (start + s.loopEnd);
        shdr.writeInt (s.rate);
        shdr.writeByte ((char) s.pitch);
        shdr.writeByte (0);
        shdr.writeShort (0);
        shdr.writeShort (1); // mono
    }

    writeName (shdr, "EOS");
    // 20 bytes of name and 26 zeros make the 46 bytes of a sample header.
    shdr.writeRepeatedByte (0, 26);

    juce::MemoryOutputStream pdta;
    // The format fixes the order of these nine chunks.
    writeChunk (pdta, "phdr", phdr);
    writeChunk (pdta, "pbag", pbag);
    writeChunk (pdta, "pmod", pmod);
    writeChunk (pdta, "pgen", pgen);
    writeChunk (pdta, "inst", inst);
    writeChunk (pdta, "ibag", ibag);
    writeChunk (pdta, "imod", imod);
    writeChunk (pdta, "igen", igen);
    writeChunk (pdta, "shdr", shdr);

    juce::MemoryOutputStream body;
    body.write ("sfbk", 4);
    writeList (body, "INFO", info);
    writeList (body, "sdta", sdta);
    writeList (body, "pdta", pdta);

    juce::MemoryOutputStream file;
    writeChunk (file, "RIFF", body);
    return file.getMemoryBlock();
}

bool SoundFontBuilder::writeTo (const juce::File& file) const
{
    file.getParentDirectory().createDirectory();
    const auto data = build();
    return file.replaceWithData (data.getData(), data.getSize());
}

} // namespace belvarion::test
