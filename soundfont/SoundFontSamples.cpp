// From a preset to its samples through the "pdta" records of a SoundFont 2 file: the preset header ("phdr", 38
// bytes) gives its zones ("pbag", 4 bytes), whose generators ("pgen", 4 bytes) name instruments ("inst", 22 bytes);
// their zones ("ibag") and generators ("igen") name samples, whose headers ("shdr", 46 bytes) give the start, end
// and rate. The sample data itself ("smpl" in "sdta") is never read, only its size.

#include "soundfont/SoundFontSamples.h"

#include "files/RegularFiles.h"

#include <cstring>
#include <utility>
#include <vector>

namespace solmeasf2
{

namespace
{
    // Bounds the memory one list of records can take and keeps its size within the `int` that the
    // stream's read is given. The sample data is not held to it, since that chunk is only skipped
    // over.
    constexpr juce::int64 largestRecordChunk = 32 * 1024 * 1024;
    constexpr int mostChunksInAList = 64;
    constexpr unsigned instrumentGenerator = 41;
    constexpr unsigned sampleIdGenerator = 53;
    constexpr unsigned romSampleBit = 0x8000;

    struct RecordChunk
    {
        char id[4] {};
        juce::int64 size = 0;
        juce::int64 body = 0;
    };

    // Reads the 8 header bytes and leaves the stream at the chunk's body. False when the header or
    // the body would cross `end`. The size is widened as unsigned: 0xffffffff becomes 4294967295
    // and fails the last test, where a signed reading would give -1 and pass.
    bool nextRecordChunk (juce::InputStream& in, juce::int64 end, RecordChunk& chunk)
    {
        if (in.getPosition() + 8 > end || in.read (chunk.id, 4) != 4)
            return false;

        chunk.size = (juce::int64) (juce::uint32) in.readInt();
        chunk.body = in.getPosition();
        return chunk.body + chunk.size <= end;
    }

    bool idIs (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

    /** One kind of record: the chunk's bytes and the size of each record in them. */
    struct Records
    {
        int bytesEach = 1;
        juce::MemoryBlock bytes;

        // Whole records only: 100 bytes of 38-byte records count as 2, and a chunk that was not
        // found counts as 0.
        int count() const noexcept { return (int) (bytes.getSize() / (size_t) bytesEach); }

        // Does no range check: callers compare `record` with `count()` first and keep the field
        // inside the record.
        const char* at (int record, int offset) const noexcept
        {
            return static_cast<const char*> (bytes.getData()) + (size_t) record * (size_t) bytesEach + (size_t) offset;
        }

        unsigned u16 (int record, int offset) const noexcept { return juce::ByteOrder::littleEndianShort (at (record, offset)); }
        juce::uint32 u32 (int record, int offset) const noexcept { return juce::ByteOrder::littleEndianInt (at (record, offset)); }
    };

    struct PresetRecords
    {
        Records phdr { 38, {} }, pbag { 4, {} }, pgen { 4, {} }, inst { 22, {} }, ibag { 4, {} }, igen { 4, {} }, shdr { 46, {} };
        // -1 until a "smpl" chunk is met, which tells a file without one from a file whose chunk
        // is empty (0).
        juce::int64 sampleFrames = -1;

        Records* named (const char* id)
        {
            for (auto [name, records] : { std::pair { "phdr", &phdr }, { "pbag", &pbag }, { "pgen", &pgen }, { "inst", &inst },
                                          { "ibag", &ibag }, { "igen", &igen }, { "shdr", &shdr } })
                if (idIs (id, name))
                    return records;

            return nullptr;
        }
    };

    /** The sample data's size (in "sdta") and the records (in "pdta"); false when the walk leaves the file. */
    bool readPresetRecords (juce::InputStream& in, PresetRecords& r)
    {
        RecordChunk form;
        char kind[4] {};

        if (! nextRecordChunk (in, in.getTotalLength(), form) || ! idIs (form.id, "RIFF") || in.read (kind, 4) != 4
            || ! idIs (kind, "sfbk"))
            return false;

        const auto formEnd = form.body + form.size;

        // The lists may come in any order. Fewer than 8 bytes left cannot hold another header, so
        // the walk ends there without failing.
        for (int i = 0; i < mostChunksInAList && in.getPosition() + 8 <= formEnd; ++i)
        {
            RecordChunk list;
            char type[4] {};

            if (! nextRecordChunk (in, formEnd, list))
                return false;

            const auto listEnd = list.body + list.size;
            // Reading the type also moves the stream to the list's first sub-chunk, where the
            // inner loop starts.
            const bool isList = idIs (list.id, "LIST") && list.size >= 4 && in.read (type, 4) == 4;
            const bool sdta = isList && idIs (type, "sdta");
            const bool pdta = isList && idIs (type, "pdta");

            for (int j = 0; (sdta || pdta) && j < mostChunksInAList && in.getPosition() + 8 <= listEnd; ++j)
            {
                RecordChunk sub;

                if (! nextRecordChunk (in, listEnd, sub))
                    return false;

                // A sample point takes 2 bytes, so a chunk of 1000 bytes holds 500. The headers'
                // start and end count in the same unit.
                if (sdta && idIs (sub.id, "smpl"))
                    r.sampleFrames = sub.size / 2;

                if (auto* records = pdta ? r.named (sub.id) : nullptr)
                {
                    if (sub.size > largestRecordChunk)
                        return false;

                    records->bytes.setSize ((size_t) sub.size);

                    if (in.read (records->bytes.getData(), (int) sub.size) != (int) sub.size)
                        return false;
                }

                // Chunks are padded to an even length: a body at 100 with size 7 puts the next
                // header at 108. Seeking from the body also skips whatever was not read.
                if (! in.setPosition (sub.body + sub.size + (sub.size & 1)))
                    return false;
            }

            if (! in.setPosition (listEnd + (list.size & 1)))
                return false;
        }

        // Only the sample data is required here. A missing record chunk leaves a count of 0, on
        // which the caller's loops end by themselves.
        return r.sampleFrames >= 0;
    }

    // The name field is 20 bytes and need not end in a zero, hence both limits. Other bytes than
    // printable ASCII become a question mark: 'A', 0xe9, 'b', 0 gives "A?b".
    juce::String storedSampleName (const Records& shdr, int sample)
    {
        juce::String name;
        const char* raw = shdr.at (sample, 0);

        for (int i = 0; i < 20 && raw[i] != 0; ++i)
            name << (raw[i] >= 0x20 && raw[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) (juce::uint8) raw[i]) : "?");

        return name.trim();
    }
}

UnplayableSample firstUnplayableSample (const juce::File& file, int bank, int program)
{
    auto stream = belvarion::files::openRegularFile (file);

    if (stream == nullptr)
        return {};

    juce::BufferedInputStream in (*stream, 4096);
    PresetRecords r;

    if (! readPresetRecords (in, r))
        return {};

    // The last record of each list only closes it.
    int preset = -1;

    // The first match wins. Stopping one record early leaves out the closing record and ensures
    // that `preset + 1` can be read, which the zone range below needs.
    for (int i = 0; i + 1 < r.phdr.count() && preset < 0; ++i)
        if ((int) r.phdr.u16 (i, 20) == program && (int) r.phdr.u16 (i, 22) == bank)
            preset = i;

    if (preset < 0)
        return {};

    // Indices that run backwards would let zones share generators: every generator is looked at once at most.
    std::vector<bool> visited ((size_t) std::max (0, r.inst.count()));
    // Each generator looked at costs one, for presets and instruments alike. With 10, 20, 4 and 6
    // records the walk may take 40 steps; running out ends it with no fault reported.
    auto budget = (juce::int64) r.pgen.count() + r.igen.count() + r.pbag.count() + r.ibag.count();

    // A preset's zones run from its own first zone up to the next preset's: 3 and 5 mean zones 3
    // and 4. The second condition keeps `b + 1` readable, as the generator range is taken the same
    // way.
    for (int b = (int) r.phdr.u16 (preset, 24); b < (int) r.phdr.u16 (preset + 1, 24) && b + 1 < r.pbag.count(); ++b)
    {
        for (int g = (int) r.pbag.u16 (b, 0); g < (int) r.pbag.u16 (b + 1, 0) && g < r.pgen.count(); ++g)
        {
            if (--budget < 0)
                return {};

            const auto k = (int) r.pgen.u16 (g, 2);

            // The bound comes before `visited` is indexed, and it also rules out the closing
            // record, which has no successor to end its zones.
            if (r.pgen.u16 (g, 0) != instrumentGenerator || k + 1 >= r.inst.count() || visited[(size_t) k])
                continue;

            // Marked before its zones are walked, so an instrument named by several key ranges is
            // examined once.
            visited[(size_t) k] = true;

            for (int ib = (int) r.inst.u16 (k, 20); ib < (int) r.inst.u16 (k + 1, 20) && ib + 1 < r.ibag.count(); ++ib)
            {
                for (int ig = (int) r.ibag.u16 (ib, 0); ig < (int) r.ibag.u16 (ib + 1, 0) && ig < r.igen.count(); ++ig)
                {
                    if (--budget < 0)
                        return {};

                    const auto s = (int) r.igen.u16 (ig, 2);

                    // A ROM sample's positions do not refer to this file's data, so they cannot be
                    // judged against it.
                    if (r.igen.u16 (ig, 0) != sampleIdGenerator || s + 1 >= r.shdr.count() || (r.shdr.u16 (s, 44) & romSampleBit) != 0)
                        continue;

                    const auto start = r.shdr.u32 (s, 20), end = r.shdr.u32 (s, 24), rate = r.shdr.u32 (s, 36);

                    // Tested first: a sample that also lies outside the data is reported as having
                    // no rate.
                    if (rate == 0)
                        return { UnplayableSample::Fault::noSampleRate, storedSampleName (r.shdr, s) };

                    // `end` is one past the last point, so in 500 points an end of 500 passes and
                    // 501 does not.
                    if (start >= end || (juce::int64) end > r.sampleFrames)
                        return { UnplayableSample::Fault::outsideTheData, storedSampleName (r.shdr, s) };
                }
            }
        }
    }

    return {};
}

} // namespace solmeasf2
