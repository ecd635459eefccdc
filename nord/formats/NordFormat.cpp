/*
 * Recognises Nord files and offers the shared helpers for reading them: header fields, checksum,
 * stored text and capped loading. Detection trusts content before name: a ZIP signature or a known
 * container tag decides, and the extension counts only when the bytes settle nothing. The file and
 * name variants both end in the same byte-based routine, one passing the first bytes read and the
 * other passing none. Nothing here keeps state beyond constant lists built on first use.
 */
#include "nord/formats/NordFormat.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordBytes.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace belvarion::nord
{

namespace
{
    /** Well-formed UTF-8: every lead byte followed by exactly its continuation bytes, code points in range. */
    bool isStrictUtf8 (const uint8_t* bytes, size_t length) noexcept
    {
        for (size_t i = 0; i < length;)
        {
            const auto lead = bytes[i];
            int extra;
            uint32_t point;

            // ASCII bytes are skipped here, so the checks below see only multi-byte sequences. For
            // C3 A9 the lead leaves 3 and the continuation byte makes (3 << 6) | 0x29 = 0xE9.
            if (lead < 0x80) { ++i; continue; }
            if ((lead & 0xe0) == 0xc0) { extra = 1; point = lead & 0x1fu; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; point = lead & 0x0fu; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; point = lead & 0x07u; }
            else return false;

            // The last continuation byte sits at i + extra, so that index must be below the
            // length. A three-byte lead at index 0 of a two-byte text is refused before anything
            // past the end is read.
            if (i + (size_t) extra >= length)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + (size_t) k];

                if ((next & 0xc0) != 0x80)
                    return false;

                point = (point << 6) | (next & 0x3fu);
            }

            // Surrogate halves are not characters in UTF-8, and a multi-byte form of zero would
            // put a terminator inside the text.
            if (point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff) || point == 0)
                return false;

            i += 1 + (size_t) extra;
        }

        return true;
    }

    // Compares exactly four bytes at offset 8, with case significant. The caller must have checked
    // that at least 12 bytes are there.
    bool tagIs (const uint8_t* bytes, const char* tag) noexcept
    {
        return std::memcmp (bytes + 8, tag, 4) == 0;
    }

    bool hasCbinMagic (const uint8_t* bytes) noexcept
    {
        return std::memcmp (bytes, "CBIN", 4) == 0;
    }

    // Expects the leading dot. The comparisons are case-sensitive, hence the lowering first. Some
    // listed Nord extensions, such as ".np6p", have no kind of their own and give Unknown.
    NordFormatKind kindFromExtension (const juce::String& extension)
    {
        const auto e = extension.toLowerCase();

        if (e == ".npno" || e == ".npdl") return NordFormatKind::PianoFile;
        if (e == ".nsmp4") return NordFormatKind::SampleV4;
        if (e == ".nsmp3") return NordFormatKind::SampleV3;
        if (e == ".nsmp" || e == ".nsmp2") return NordFormatKind::SampleV2;
        if (e == ".ns4p") return NordFormatKind::Stage4Program;
        if (e == ".ns4l") return NordFormatKind::Stage4Live;
        if (e == ".ns4y") return NordFormatKind::Stage4SynthPreset;
        if (e == ".ns4n") return NordFormatKind::Stage4PianoPreset;
        if (e == ".ns4o") return NordFormatKind::Stage4OrganPreset;
        if (e == ".ns4t") return NordFormatKind::Stage4SystemSettings;

        static const juce::StringArray bundles { ".ns4b", ".ns4pb", ".ns4pbundle", ".ns4yb", ".ns4ybundle", ".ns4nb",
                                                 ".ns4nbundle", ".ns4ob", ".ns4obundle", ".ns4s", ".ns3b", ".ns2b",
                                                 ".ne7b", ".ne7pbundle", ".ne7sbundle", ".ne7rbundle", ".ne6b",
                                                 ".ne5b", ".np6b", ".np6pbundle", ".np5b", ".nw2b", ".nw2pbundle",
                                                 ".no3b", ".no3pbundle", ".ng2b", ".ng2pbundle", ".zip" };

        return bundles.contains (e) ? NordFormatKind::Bundle : NordFormatKind::Unknown;
    }
}

// All multi-byte fields are little-endian. The version is the low half of the word at 20, so bytes
// 90 01 there read as 400.
NordCbinHeader parseCbinHeader (const void* data, size_t size) noexcept
{
    NordCbinHeader h;
    const auto* bytes = static_cast<const uint8_t*> (data);

    // The order matters: the magic is compared only once the pointer and size have passed.
    if (bytes == nullptr || size < 24 || ! hasCbinMagic (bytes))
        return h;

    h.valid = true;
    h.crcFlag = bytes[4];
    h.flagsByte = bytes[5];
    std::memcpy (h.typeTag, bytes + 8, 4);
    h.word12 = bytes::le32 (bytes + 12);
    h.word16 = bytes::le32 (bytes + 16);
    h.version = bytes::le16 (bytes + 20);
    h.word20 = bytes::le32 (bytes + 20);

    if (h.crcFlag != 0)
    {
        // The checksum ends at byte 28. With 24 to 27 bytes the header still counts as valid, but
        // the checksum and the identity hash stay 0.
        if (size >= 28)
            h.crc = h.identityHash = bytes::le32 (bytes + 24);
    }
    else
    {
        h.identityHash = h.word16;

        // This is taken from the end of the data passed in, so it is the file's own trailer only
        // when the caller hands over the whole file.
        if (size >= 28)
            h.trailer = bytes::le16 (bytes + size - 2);
    }

    return h;
}

NordFormatKind detectNordFormatFromBytes (const void* data, size_t size, const juce::String& extension)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    // A ZIP signature wins over any extension, so an archive named ".ns4p" is still a bundle.
    if (bytes != nullptr && size >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4)
        return NordFormatKind::Bundle;

    if (bytes != nullptr && size >= 24 && hasCbinMagic (bytes))
    {
        if (tagIs (bytes, "npno") || tagIs (bytes, "NPNO") || tagIs (bytes, "npdl") || tagIs (bytes, "NPDL"))
            return NordFormatKind::PianoFile;

        if (tagIs (bytes, "ns4p")) return NordFormatKind::Stage4Program;
        if (tagIs (bytes, "ns4l")) return NordFormatKind::Stage4Live;
        if (tagIs (bytes, "ns4y")) return NordFormatKind::Stage4SynthPreset;
        if (tagIs (bytes, "ns4n")) return NordFormatKind::Stage4PianoPreset;
        if (tagIs (bytes, "ns4o")) return NordFormatKind::Stage4OrganPreset;
        if (tagIs (bytes, "ns4t")) return NordFormatKind::Stage4SystemSettings;

        if (tagIs (bytes, "nsmp") || tagIs (bytes, "NSMP"))
        {
            // This marker decides for the older sample format before the version is looked at, and
            // needs 27 bytes to be readable.
            if (size >= 27 && bytes[25] == 'W' && bytes[26] == 'S')
                return NordFormatKind::SampleV2;

            const auto version = bytes::le16 (bytes + 20);

            // The version counts in hundreds: 400 and up is V4, 300 to 399 is V3. Below that the
            // extension may still name a newer format, and V2 is the fallback.
            if (version >= 400) return NordFormatKind::SampleV4;
            if (version >= 300) return NordFormatKind::SampleV3;

            const auto e = extension.toLowerCase();

            if (e == ".nsmp4") return NordFormatKind::SampleV4;
            if (e == ".nsmp3") return NordFormatKind::SampleV3;
            return NordFormatKind::SampleV2;
        }
    }

    // Reached with null or short data, without the magic, or with a tag not listed above.
    return kindFromExtension (extension);
}

NordFormatKind detectNordFormat (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (! file.existsAsFile())
        return detectNordFormatFromBytes (nullptr, 0, extension);

    uint8_t head[64] = {};
    int count = 0;

    // A file that cannot be opened, or a read that reports an error, leaves the count at 0. The
    // size checks then fail and the extension decides. Detection looks no further than byte 26, so
    // 64 bytes are plenty.
    if (auto stream = belvarion::files::openRegularFile (file))
        count = juce::jmax (0, stream->read (head, (int) sizeof (head)));

    return detectNordFormatFromBytes (head, (size_t) count, extension);
}

NordFormatKind detectNordFormatByExtension (const juce::String& nameOrExtension)
{
    const auto name = nameOrExtension.trim();

    if (name.isEmpty())
        return NordFormatKind::Unknown;

    const auto dot = name.lastIndexOfChar ('.');
    // Only the part from the last dot counts: "Grand.v2.npno" gives ".npno". A name without a dot
    // is taken as an extension itself, so "Grand" becomes ".grand" and ends as Unknown.
    const auto extension = dot >= 0 ? name.substring (dot).toLowerCase() : "." + name.toLowerCase();
    return detectNordFormatFromBytes (nullptr, 0, extension);
}

const juce::StringArray& nordFileExtensions()
{
    // Built once on first use and never changed, so the returned reference stays valid while the
    // program runs.
    static const juce::StringArray list {
        ".ns4pbundle", ".ns4ybundle", ".ns4nbundle", ".ns4obundle", ".np6pbundle", ".ne7pbundle", ".ne7sbundle",
        ".ne7rbundle", ".nw2pbundle", ".no3pbundle", ".ng2pbundle", ".npno", ".npdl", ".nsmp4", ".nsmp3", ".nsmp2",
        ".nsmp", ".ns4pb", ".ns4yb", ".ns4nb", ".ns4ob", ".ns4s", ".ns4p", ".ns4y", ".ns4n", ".ns4o", ".ns4l",
        ".ns4t", ".ns4b", ".ns3b", ".ns2b", ".ne7b", ".ne6b", ".ne5b", ".np6b", ".np5b", ".nw2b", ".no3b", ".ng2b",
        ".np6p", ".np6l", ".np6t", ".ne7p", ".ne7l", ".ne7s", ".ne7t", ".ne7r", ".nw2p", ".nw2l", ".nw2s", ".no3p",
        ".ng2p", ".zip" };
    return list;
}

// At most one extension is removed: "Set.ns4p.zip" becomes "Set.ns4p".
juce::String nordDisplayStem (const juce::String& name)
{
    for (const auto& extension : nordFileExtensions())
        if (name.endsWithIgnoreCase (extension))
            return name.dropLastCharacters (extension.length());

    return name;
}

uint32_t nordCrc32 (const void* data, size_t size) noexcept
{
    // This call yields zlib's starting value, which is also the result for empty data.
    auto crc = ::crc32 (0L, Z_NULL, 0);
    const auto* bytes = static_cast<const Bytef*> (data);

    // zlib takes the length as a 32-bit count: feed it in pieces.
    while (size > 0)
    {
        // Each piece continues from the running checksum, so the result equals one pass over
        // everything. For 2.5 GiB the pieces are 1, 1 and 0.5 GiB.
        const auto piece = (uInt) std::min<size_t> (size, 1u << 30);
        crc = ::crc32 (crc, bytes, piece);
        bytes += piece;
        size -= piece;
    }

    return (uint32_t) crc;
}

juce::String nordTextFromBytes (const uint8_t* bytes, size_t maxLength)
{
    if (bytes == nullptr)
        return {};

    size_t length = 0;

    // The limit is tested before the byte is read, so a field that fills its whole space needs no
    // terminator.
    while (length < maxLength && bytes[length] != 0)
        ++length;

    if (length == 0)
        return {};

    const auto* text = reinterpret_cast<const char*> (bytes);

    if (isStrictUtf8 (bytes, length))
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));

    juce::String latin;
    // Each byte becomes a code point up to U+00FF, which takes at most two bytes in UTF-8. The
    // bytes 43 61 66 E9 fail the UTF-8 check, since E9 announces two more bytes, and read here as
    // "Café".
    latin.preallocateBytes (length * 2);

    for (size_t i = 0; i < length; ++i)
        latin += juce::String::charToString ((juce::juce_wchar) bytes[i]);

    return latin;
}

// The limit is lowered to the largest int when the caller asks for more.
bool readWholeFileCapped (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& out)
{
    // Only a regular file is read, and a file that changed size while it was read is refused rather than taken in
    // part.
    return belvarion::files::readRegularFile (file, juce::jmin<int64_t> (maxBytes, std::numeric_limits<int>::max()), out);
}

} // namespace belvarion::nord
