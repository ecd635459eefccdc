#pragma once

// Nord file fixtures for the library tests: bare container headers, a playable piano file, a decodable sample
// file, and ZIPs written to disk.

#include "tests/nord/formats/SampleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"
#include "tests/support/NordFiles.h"

namespace belvarion::test::nordlib
{

using nordfiles::Bytes;

/** A 48-byte container header: `tag`, the two location half-words, the identity hash where the checksum kind puts
    it (at 24 with a CRC flag, else at 16). */
inline Bytes headerOnly (const char* tag, uint16_t low, uint16_t high, uint32_t hash, uint8_t crcFlag = 1)
{
    nordfiles::CbinSpec spec;
    spec.tag = tag;
    spec.bank = low;
    spec.index = high;
    spec.crcFlag = crcFlag;
    auto b = nordfiles::cbinHeader (spec);

    if (crcFlag != 0)
        nordfiles::putLe32 (b, 24, hash);
    else
        nordfiles::putLe32 (b, 16, hash);

    return b;
}

/** A small piano file that loads and plays (one attack stroke per zone). */
inline Bytes playablePiano (const std::string& name = "Test Grand", uint8_t typeCode = 5)
{
    auto spec = nordfiles::oneStrokePiano (name, 600, 1500.0);
    spec.typeCode = typeCode;
    spec.strokes[0].frames[1] = spec.strokes[0].frames[0];

    return nordfiles::pianoFile (spec);
}

/** A small sample file whose one zone decodes. */
inline Bytes playableSample()
{
    return nsmp::currentFile ({ nsmp::monoStream (1, 60, 600) }, nordfiles::mapZoneTable ({ nsmp::zone (60, 0, 127, 1) }), 20, 400);
}

inline Bytes textBytes (const std::string& text) { return Bytes (text.begin(), text.end()); }

inline juce::File writeZip (const juce::File& file, const std::vector<std::pair<std::string, Bytes>>& entries)
{
    file.getParentDirectory().createDirectory();
    nordfiles::writeBytes (file, nordfiles::zipOf (entries));
    return file;
}

inline juce::File writeFileBytes (const juce::File& file, const Bytes& bytes)
{
    file.getParentDirectory().createDirectory();
    nordfiles::writeBytes (file, bytes);
    return file;
}

} // namespace belvarion::test::nordlib
