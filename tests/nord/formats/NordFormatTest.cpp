// Container header, format detection by bytes and by name, and display stems.

#include "nord/formats/NordFormat.h"
#include "tests/support/NordFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;
using namespace belvarion::test::nordfiles;

namespace
{
    // Builds a header and then forces the length. A size below the header's cuts it short, which
    // the truncation cases use, and a larger one pads with zeros.
    Bytes cbinBytes (const std::string& tag, uint16_t version = 0, size_t size = 48)
    {
        CbinSpec spec;
        spec.tag = tag;
        spec.version = version;
        auto b = cbinHeader (spec);
        b.resize (size, 0);
        return b;
    }

    NordFormatKind detectBytes (const Bytes& b, const char* extension)
    {
        return detectNordFormatFromBytes (b.data(), b.size(), extension);
    }
}

TEST (NordFormat, HeaderSummaryTakesTheCrcOrTheChecksumAsIdentity)
{
    CbinSpec spec;
    spec.tag = "npno";
    spec.crcFlag = 1;
    spec.flags = 0x5a;
    spec.bank = 3;
    spec.index = 7;
    spec.word16 = 0x11223344;
    spec.version = 0x0190;
    auto b = cbinHeader (spec);
    // The CRC word sits at byte 24, little-endian, and is written by hand so that the parser is
    // checked against a known value.
    putLe32 (b, 24, 0xcafef00d);

    const auto h = parseCbinHeader (b.data(), b.size());
    EXPECT_TRUE (h.valid);
    EXPECT_EQ (h.crcFlag, 1);
    EXPECT_EQ (h.flagsByte, 0x5a);
    EXPECT_EQ (std::string (h.typeTag, 4), "npno");
    // Bank and index share one word, bank in the low half and index in the high half: 3 and 7 give
    // 0x00070003.
    EXPECT_EQ (h.word12, 3u | (7u << 16));
    EXPECT_EQ (h.word16, 0x11223344u);
    EXPECT_EQ (h.version, 0x0190);
    EXPECT_EQ (h.word20, 0x0190u);
    EXPECT_EQ (h.crc, 0xcafef00du);
    EXPECT_EQ (h.identityHash, 0xcafef00du);
    // With the CRC flag set there is no separate trailer to read, so it stays zero.
    EXPECT_EQ (h.trailer, 0);

    // Without the flag the checksum word is the identity, and the last two bytes are the trailer.
    b[4] = 0;
    b.push_back (0x34);
    b.push_back (0x12);
    const auto plain = parseCbinHeader (b.data(), b.size());
    EXPECT_EQ (plain.crc, 0u);
    EXPECT_EQ (plain.identityHash, 0x11223344u);
    // The trailer is little-endian: 0x34 followed by 0x12.
    EXPECT_EQ (plain.trailer, 0x1234);
}

TEST (NordFormat, ShortOrForeignHeadersAreInvalidOrPartial)
{
    auto b = cbinBytes ("ns4p", 0, 24);
    // The flag promises a CRC, but its word would need bytes 24 to 27. The header is still valid
    // at 24 bytes, and the CRC and identity are left at zero instead of being read past the end.
    b[4] = 1;
    const auto exactly24 = parseCbinHeader (b.data(), 24);
    EXPECT_TRUE (exactly24.valid);
    EXPECT_EQ (exactly24.crc, 0u);
    EXPECT_EQ (exactly24.identityHash, 0u);

    // One byte fewer than the fixed header is invalid, and so is a null pointer, whatever length
    // comes with it.
    EXPECT_FALSE (parseCbinHeader (b.data(), 23).valid);
    EXPECT_FALSE (parseCbinHeader (nullptr, 100).valid);

    // Breaking the first byte of the magic is enough to make the header foreign, even though
    // everything after it is intact.
    b[0] = 'X';
    const auto foreign = parseCbinHeader (b.data(), b.size());
    EXPECT_FALSE (foreign.valid);
    EXPECT_EQ (foreign.word16, 0u);
}

TEST (NordFormat, DetectionFromBytesAndExtension)
{
    Bytes zip { 'P', 'K', 3, 4, 0, 0 };
    auto wsSample = cbinBytes ("nsmp", 400);
    // These two letters at bytes 25 and 26 mark a first-generation sample. They must win over both
    // the version of 400 and the .nsmp4 name, which point to a later one.
    wsSample[25] = 'W';
    wsSample[26] = 'S';

    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* extension;
        NordFormatKind expected;
    };

    // The bytes are asked first and the name only when they don't decide. Program tags must be
    // lower case, while piano and sample tags match in either case. For samples, version 350 is v3
    // and 401 is v4 whatever the name; version 200 leaves the choice to the extension, with v2
    // when that doesn't help.
    const Case cases[] = {
        { "a ZIP named as a program", zip, ".ns4p", NordFormatKind::Bundle },
        { "23 CBIN bytes go by extension", cbinBytes ("ns4y", 0, 23), ".npno", NordFormatKind::PianoFile },
        { "upper-case program tag is not a tag", cbinBytes ("NS4P"), ".ns4p", NordFormatKind::Stage4Program },
        { "upper-case program tag, unknown extension", cbinBytes ("NS4P"), ".txt", NordFormatKind::Unknown },
        { "piano tag in capitals", cbinBytes ("NPDL"), "", NordFormatKind::PianoFile },
        { "live program", cbinBytes ("ns4l"), ".zip", NordFormatKind::Stage4Live },
        { "synth preset", cbinBytes ("ns4y"), "", NordFormatKind::Stage4SynthPreset },
        { "piano preset", cbinBytes ("ns4n"), "", NordFormatKind::Stage4PianoPreset },
        { "organ preset", cbinBytes ("ns4o"), "", NordFormatKind::Stage4OrganPreset },
        { "system settings", cbinBytes ("ns4t"), "", NordFormatKind::Stage4SystemSettings },
        { "sample version 350 named v4", cbinBytes ("nsmp", 350), ".nsmp4", NordFormatKind::SampleV3 },
        { "sample version 200 named v4 in capitals", cbinBytes ("nsmp", 200), ".NSMP4", NordFormatKind::SampleV4 },
        { "sample version 200 named v3", cbinBytes ("NSMP", 200), ".nsmp3", NordFormatKind::SampleV3 },
        { "sample version 200, other name", cbinBytes ("nsmp", 200), ".bin", NordFormatKind::SampleV2 },
        { "sample version 401", cbinBytes ("nsmp", 401), "", NordFormatKind::SampleV4 },
        { "W S marks the first generation whatever the version", wsSample, ".nsmp4", NordFormatKind::SampleV2 },
        { "unknown tag falls through to the name", cbinBytes ("abcd"), ".ns4o", NordFormatKind::Stage4OrganPreset },
        { "backup extension", Bytes(), ".ne7pbundle", NordFormatKind::Bundle },
        { "nsmp2 extension", Bytes(), ".NSMP2", NordFormatKind::SampleV2 },
        { "nothing known", Bytes(), ".wav", NordFormatKind::Unknown },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detectBytes (c.bytes, c.extension), c.expected) << c.what;

    // With no data the claimed length of 40 must not be used to read; the extension decides.
    EXPECT_EQ (detectNordFormatFromBytes (nullptr, 40, ".ns4t"), NordFormatKind::Stage4SystemSettings);
}

TEST (NordFormat, DetectionByNameAlone)
{
    struct Case
    {
        const char* name;
        NordFormatKind expected;
    };

    // A name without a dot is taken as an extension itself, so "ns4y" matches and "readme"
    // doesn't. Outer spaces are ignored, case doesn't matter and only the last extension counts.
    const Case cases[] = {
        { "ns4y", NordFormatKind::Stage4SynthPreset },
        { "My Song.NS4Y", NordFormatKind::Stage4SynthPreset },
        { "  Grand.npno  ", NordFormatKind::PianoFile },
        { "Backup.ns4b", NordFormatKind::Bundle },
        { "archive.tar.zip", NordFormatKind::Bundle },
        { "   ", NordFormatKind::Unknown },
        { "", NordFormatKind::Unknown },
        { "readme", NordFormatKind::Unknown },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detectNordFormatByExtension (c.name), c.expected) << c.name;
}

TEST (NordFormat, DetectionOfFilesReadsTheirFirstBytes)
{
    const auto folder = belvarion::test::freshFolder ("detect");
    const auto zipNamedProgram = folder.getChildFile ("Set.ns4p");
    // The name says program but the content starts with a ZIP signature, so a bundle result proves
    // that the file was opened.
    ASSERT_TRUE (writeBytes (zipNamedProgram, Bytes { 'P', 'K', 3, 4, 1, 2, 3 }));
    EXPECT_EQ (detectNordFormat (zipNamedProgram), NordFormatKind::Bundle);

    const auto sample = folder.getChildFile ("Pad.nsmp");
    // Version 420 makes this a v4 sample, although its plain .nsmp name doesn't say so.
    ASSERT_TRUE (writeBytes (sample, cbinBytes ("nsmp", 420, 200)));
    EXPECT_EQ (detectNordFormat (sample), NordFormatKind::SampleV4);

    // A missing file goes by its name.
    EXPECT_EQ (detectNordFormat (folder.getChildFile ("Gone.NS4O")), NordFormatKind::Stage4OrganPreset);
}

TEST (NordFormat, DisplayStemsCutTheFirstMatchingExtension)
{
    struct Case
    {
        const char* name;
        const char* stem;
    };

    // Case is ignored and an unknown extension stays on. The bundle name must lose its whole
    // ending, and a doubled extension loses just one.
    const Case cases[] = {
        { "Grand.NPNO", "Grand" },
        { "Set.ns4pbundle", "Set" },
        { "Set.ns4pb", "Set" },
        { "Strings.nsmp4", "Strings" },
        { "Readme.txt", "Readme.txt" },
        { "Double.ns4p.ns4p", "Double.ns4p" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nordDisplayStem (c.name), juce::String (c.stem)) << c.name;

    // The list's length is fixed here, so adding or removing an extension means updating this
    // number too.
    EXPECT_EQ (nordFileExtensions().size(), 53);
}

TEST (NordFormat, CrcMatchesTheStandardCheckValue)
{
    const char* text = "123456789";
    // The length of nine leaves out the string's terminating zero, which would change the result.
    EXPECT_EQ (nordCrc32 (text, 9), 0xcbf43926u);
    // With no input, the CRC's all-ones start value and its final inversion cancel out to zero.
    EXPECT_EQ (nordCrc32 (text, 0), 0u);
}

TEST (NordFormat, StoredTextIsUtf8OrBytesAsCharacters)
{
    // The two bytes 0xc3 0xa9 form one accented letter. The zero ends the text, so the x after it
    // must not appear.
    const uint8_t utf8[] = { 'C', 0xc3, 0xa9, 'u', 0, 'x' };
    EXPECT_EQ (nordTextFromBytes (utf8, sizeof (utf8)), juce::String::fromUTF8 ("C\xc3\xa9u"));

    // A lone continuation byte is not UTF-8: each byte becomes one character.
    const uint8_t broken[] = { 'A', 0xa9, 'B' };
    const auto text = nordTextFromBytes (broken, sizeof (broken));
    EXPECT_EQ (text.length(), 3);
    // In the fallback a byte's value becomes the character code directly, so 0xa9 stays 0xa9.
    EXPECT_EQ ((int) text[1], 0xa9);

    // 0xe2 opens a three-byte sequence, but the last byte is missing. The whole text then falls
    // back to one character per byte, giving three instead of an A and a replacement mark.
    const uint8_t truncated[] = { 'A', 0xe2, 0x82 };
    EXPECT_EQ (nordTextFromBytes (truncated, sizeof (truncated)).length(), 3);
}
