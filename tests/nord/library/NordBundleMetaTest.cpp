// The "meta.xml" reader: which roots count, the header defaults, entries, numbers and dependencies.

#include "nord/library/NordBundleMeta.h"
#include "nord/library/NordSoundNames.h"

#include <gtest/gtest.h>

using belvarion::nord::NordBundleMeta;
using belvarion::nord::nordSoundNameHash;

TEST (NordBundleMeta, AcceptedRootsAndHeaderDefaults)
{
    struct RootCase { const char* xml; bool valid; int productId; };

    // Root names match in any case. backup and bundle are accepted bare and default to product 46,
    // while pack needs a product attribute: "0" and even an empty one will do, but -1 or none at
    // all is refused. When both attributes are present product_id wins, so 7 beats 9.
    for (const auto& c : { RootCase { "<BACKUP/>", true, 46 }, RootCase { "<Bundle/>", true, 46 },
                           RootCase { "<pack product_id=\"0\"/>", true, 0 }, RootCase { "<pack product_id=\"-1\"/>", false, 0 },
                           RootCase { "<pack product=\"12\"/>", true, 12 }, RootCase { "<pack product=\"\"/>", true, 0 },
                           RootCase { "<pack><file name=\"a.npno\"/></pack>", false, 0 }, RootCase { "not xml", false, 0 },
                           RootCase { "<backup product_id=\"7\" product=\"9\"/>", true, 7 },
                           // Cut inside a numeric reference: the reader must not step past the end of the text.
                           RootCase { "<backup>&#x", false, 0 }, RootCase { "<backup>&#12", false, 0 } })
    {
        SCOPED_TRACE (c.xml);
        const auto meta = NordBundleMeta::parseXml (c.xml);
        EXPECT_EQ (meta.valid, c.valid);
        EXPECT_EQ (meta.productId, c.productId);

        // A refused text leaves the result blank: even the pack with a file inside yields no
        // entries, and fileVersion stays 0 where an accepted root would default to 1.
        if (! c.valid)
        {
            EXPECT_TRUE (meta.entries.empty());
            EXPECT_EQ (meta.fileVersion, 0);
        }
    }

    const auto defaults = NordBundleMeta::parseXml ("<backup/>");
    EXPECT_EQ (defaults.fileVersion, 1);
    EXPECT_EQ (defaults.backupFormatVersion, 1);
    EXPECT_EQ (defaults.productVersion, 0);

    // The values differ from one another, so an attribute stored in the wrong field would show up.
    const auto full = NordBundleMeta::parseXml ("<bundle version=\"3\" format_version=\"4\" product_version=\"146\" product_build=\"2820\" "
                                                "manager_version=\"902\" manager_build=\"1372\"/>");
    EXPECT_EQ (full.fileVersion, 3);
    EXPECT_EQ (full.backupFormatVersion, 4);
    EXPECT_EQ (full.productBuild, 2820);
    EXPECT_EQ (full.managerVersion, 902);
    EXPECT_EQ (full.managerBuild, 1372);
}

TEST (NordBundleMeta, NumberTokens)
{
    struct TokenCase { const char* text; bool token; uint32_t value; };

    // Blanks around a token are dropped, but one inside makes it no number. Values beyond 32 bits
    // keep their low half: 4294967297 is 2^32 + 1 and gives 1. Text that is no token gives 0, the
    // same as a real "0", so only isNumericOrHexToken tells them apart.
    for (const auto& c : { TokenCase { "0x1F", true, 31 }, TokenCase { " 0X1f ", true, 31 }, TokenCase { "0x", false, 0 },
                           TokenCase { "12ab", false, 0 }, TokenCase { "-5", false, 0 }, TokenCase { "", false, 0 },
                           TokenCase { "4294967297", true, 1 }, TokenCase { "0x1FFFFFFFF", true, 0xFFFFFFFFu },
                           TokenCase { "1 2", false, 0 }, TokenCase { "0", true, 0 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (NordBundleMeta::isNumericOrHexToken (c.text), c.token);
        EXPECT_EQ (NordBundleMeta::parseHexOrDecU32 (c.text), c.value);
    }
}

TEST (NordBundleMeta, EntriesHashesAndDependencies)
{
    juce::String deps;

    // Dependency k carries the value k + 1, so dep0 is 1 and dep63 is 64, which makes the point
    // where reading stops visible in the last hash.
    for (int k = 0; k < 100; ++k)
        deps << " dep" << k << "=\"" << (k + 1) << "\"";

    // Five elements become entries, in document order and at any depth shown here. group, inner
    // and empty carry neither a name nor dependencies and add nothing.
    const auto meta = NordBundleMeta::parseXml (
        "<backup>"
        "  <group>"
        "    <file path=\"Piano/07__Soft Grand.npno\"/>"
        "    <inner><file name=\"x\" hash=\"0x1F\" crc=\"99\"/></inner>"
        "  </group>"
        "  <file name=\"y\" hash=\"12ab\"/>"
        "  <sound depCnt=\"3\" dep0=\"0\" dep1=\" 0x0 \" dep2=\"Samp Lib/Bells.nsmp\"/>"
        "  <many depCnt=\"100\"" + deps + "/>"
        "  <empty/>"
        "</backup>");

    ASSERT_TRUE (meta.valid);
    ASSERT_EQ (meta.entries.size(), 5u);

    EXPECT_EQ (meta.entries[0].tag, "file");
    EXPECT_EQ (meta.entries[0].name, "Piano/07__Soft Grand.npno");
    // With no hash attribute the hash comes from the name, after the folder, the "07__" prefix and
    // the extension are taken off. The stored name keeps the whole path.
    EXPECT_EQ (meta.entries[0].hash, nordSoundNameHash ("Soft Grand"));

    EXPECT_EQ (meta.entries[1].hash, 31u);
    EXPECT_EQ (meta.entries[1].crc, 99u);
    // "12ab" is not a number, so the entry falls back to the hash of its name instead of taking 12
    // or 0.
    EXPECT_EQ (meta.entries[2].hash, nordSoundNameHash ("y"));

    const auto& sound = meta.entries[3];
    EXPECT_EQ (sound.name, juce::String());
    // A dependency worth zero is treated as a name, not as a hash: "0" and the trimmed "0x0" are
    // kept as text and hashed like names.
    EXPECT_EQ (sound.depNames, (juce::StringArray { "0", "0x0", "Samp Lib/Bells.nsmp" }));
    EXPECT_EQ (sound.depHashes, (std::vector<uint32_t> { nordSoundNameHash ("0"), nordSoundNameHash ("0x0"), nordSoundNameHash ("Bells") }));

    const auto& many = meta.entries[4];
    // At most 64 dependencies are read although depCnt says 100. Non-zero numbers go straight in
    // as hashes and leave no names behind.
    ASSERT_EQ (many.depHashes.size(), 64u);
    EXPECT_EQ (many.depHashes.front(), 1u);
    EXPECT_EQ (many.depHashes.back(), 64u);
    EXPECT_TRUE (many.depNames.isEmpty());
}
