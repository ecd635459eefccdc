// The bounded reader: sizes, links, files that change while read, the byte scan and the tree check.

#include "midi/BoundedXml.h"
#include "midi/MidiMapDurableFiles.h"
#include "tests/midi/MidiTestFixtures.h"

#include <unistd.h>

namespace belvarion::test::midi
{

namespace
{
    // Runs the byte scan alone, without building a tree, so a test can tell a refusal by the scan
    // from one that comes only with the parse.
    bool scan (const std::string& bytes, const BoundedXmlLimits& limits = mapXmlLimits)
    {
        return xmlBytesPassSafetyScan (bytes.data(), bytes.size(), limits);
    }

    // Wraps `innermost` in `depth` pairs of tags: nested (2, "x") gives <a><a>x</a></a>. Whatever
    // is passed in therefore sits one level below the deepest <a>.
    std::string nested (int depth, const std::string& innermost)
    {
        std::string s;

        for (int i = 0; i < depth; ++i)
            s += "<a>";

        s += innermost;

        for (int i = 0; i < depth; ++i)
            s += "</a>";

        return s;
    }
}

TEST (BoundedXml, FileReadsAreBoundedAndRefuseLinksAndFolders)
{
    const auto folder = freshFolder ("bounded-read");
    const auto empty = folder.getChildFile ("vazio.xml");
    ASSERT_TRUE (empty.create());

    juce::MemoryBlock data;
    // An empty file is a successful read of zero bytes; it is the parser that turns it down two
    // lines later.
    EXPECT_TRUE (loadBoundedFileData (empty, data, 10));
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_FALSE (parseBoundedXmlData (data, mapXmlLimits));

    const auto file = folder.getChildFile ("dez.xml");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));
    EXPECT_TRUE (loadBoundedFileData (file, data, 10));
    EXPECT_EQ (data.toString(), "0123456789");
    // The limit is inclusive: ten bytes pass at 10 and fail at 9. The refused read also empties
    // `data`, which still held the ten digits, so a caller cannot mistake old contents for new
    // ones.
    EXPECT_FALSE (loadBoundedFileData (file, data, 9));
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_FALSE (loadBoundedFileData (file, data, -1));
    EXPECT_FALSE (loadBoundedFileData (folder.getChildFile ("nao-existe.xml"), data, 10));

    const auto link = folder.getChildFile ("link.xml");
    // The link points at the ten-byte file that was just read under the same limit, so only its
    // being a link can explain the refusal.
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (loadBoundedFileData (link, data, 10));

    juce::MemoryBlock inspected;
    // Inspection keeps three answers apart: nothing at the path is absent, a link or a folder is
    // notInspectable, and only an ordinary file within the limit gives back its bytes.
    EXPECT_EQ (inspectMidiMapTarget (link, inspected), TargetInspection::notInspectable);
    EXPECT_EQ (inspectMidiMapTarget (folder, inspected), TargetInspection::notInspectable);
    EXPECT_EQ (inspectMidiMapTarget (folder.getChildFile ("nao-existe.xml"), inspected), TargetInspection::absent);
    EXPECT_EQ (inspectMidiMapTarget (file, inspected), TargetInspection::readable);
    EXPECT_EQ (inspected.toString(), "0123456789");
}

TEST (BoundedXml, InspectionStopsAtEightMebibytes)
{
    const auto folder = freshFolder ("bounded-size");
    const auto file = folder.getChildFile ("grande.xml");
    // The block is all zeros, which the byte scan would refuse as XML. Inspection still answers
    // readable, so it looks at the size and not at the content.
    juce::MemoryBlock block ((size_t) mapFileMaxBytes, true);
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    juce::MemoryBlock out;
    EXPECT_EQ (inspectMidiMapTarget (file, out), TargetInspection::readable);

    {
        // juce::FileOutputStream opens an existing file at its end, so this adds one byte past the
        // limit. The inner scope closes the stream, and so flushes it, before the file is
        // inspected again.
        juce::FileOutputStream more (file);
        more.writeByte (1);
    }

    EXPECT_EQ (inspectMidiMapTarget (file, out), TargetInspection::notInspectable);
}

TEST (BoundedXml, ByteScanRefusesBadEncodingsAndMarkup)
{
    // Angle brackets inside quotes, comments and CDATA do not count as tags, hence the accepted
    // second and third rows. The row with a zero byte passes its length, 3 + 1 + 4 = 8, because a
    // std::string built from the bare literal would end at that byte.
    const std::vector<std::pair<std::string, bool>> cases {
        { "<a/>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a b=\"x>y\" c='<'/>", true },
        { "<a><!-- comentario --><![CDATA[<nao e tag>]]></a>", true },
        { std::string ("<a>\xc3\xa7</a>"), true },
        { std::string ("<a>\xf0\x9f\x8e\xb9</a>"), true },
        { "", false },
        { "texto sem tag", false },
        { "<!DOCTYPE a><a/>", false },
        { "<a><!-- aberto </a>", false },
        { "<a><!--></a>", false },
        { std::string ("<a>\0</a>", 8), false },
        { std::string ("<a>\xc0\xaf</a>"), false },          // over-long "/"
        { std::string ("<a>\xed\xa0\x80</a>"), false },      // encoded surrogate
        { std::string ("<a>\xf8\x88\x80\x80\x80</a>"), false },
        { std::string ("<a>\xc3</a>"), false },
        { "<a></a><", false },
        { "<a><b</a>", false },
        { "<a>", false },
        { "</a>", false },
        { "<a b=\"sem fim/>", false },
    };

    // The index names the failing row, since some rows hold bytes that do not print.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (scan (cases[i].first), cases[i].second) << "caso " << i;
}

TEST (BoundedXml, DepthAndCountLimits)
{
    // Depth 32 is the last one accepted. Both temporaries live until the end of the full
    // expression, so the pointer stays valid during the parse.
    EXPECT_TRUE (parseBoundedXmlData (nested (32, "").data(), nested (32, "").size(), mapXmlLimits) != nullptr);

    const auto deeper = nested (33, "");
    EXPECT_FALSE (scan (deeper));

    // The scan lets a self-closing tag or text inside 32 open elements through, but in the tree
    // each is a node of its own on level 33. Only the tree check refuses them, which is why both
    // checks are needed.
    const auto selfClosing = nested (32, "<b/>");
    EXPECT_TRUE (scan (selfClosing));
    EXPECT_EQ (parseBoundedXmlData (selfClosing.data(), selfClosing.size(), mapXmlLimits), nullptr);

    const auto text = nested (32, "texto");
    EXPECT_TRUE (scan (text));
    EXPECT_EQ (parseBoundedXmlData (text.data(), text.size(), mapXmlLimits), nullptr);

    // Tight limits let each case go over by exactly one: a fourth node, a third attribute, a ninth
    // character in a name or value, a fifth character of text.
    BoundedXmlLimits small { 4096, 8, 3, 2, 8, 4 };
    EXPECT_TRUE (scan ("<a><b/><c/></a>", small));
    EXPECT_FALSE (scan ("<a><b/><c/><d/></a>", small));

    auto parse = [&small] (const std::string& s) { return parseBoundedXmlData (s.data(), s.size(), small) != nullptr; };
    EXPECT_TRUE (parse ("<a x=\"1\" y=\"2\"/>"));
    EXPECT_FALSE (parse ("<a x=\"1\" y=\"2\" z=\"3\"/>"));
    EXPECT_FALSE (parse ("<a x=\"123456789\"/>"));
    EXPECT_FALSE (parse ("<abcdefghi/>"));
    EXPECT_TRUE (parse ("<a>abcd</a>"));
    EXPECT_FALSE (parse ("<a>abcde</a>"));
    EXPECT_TRUE (parse ("<a><b/>x</a>"));        // the root, one element and one text node: 3 nodes
    EXPECT_FALSE (parse ("<a><b/>x<c/></a>"));   // a fourth node
}

TEST (BoundedXml, StrictIntegers)
{
    // The accepted range is that of a 32-bit signed integer, tested on both sides of its upper
    // end. Leading zeros and a minus sign pass; a plus sign, spaces, fractions and exponents do
    // not.
    const std::vector<std::pair<const char*, bool>> cases {
        { "1", true }, { "01", true }, { "-5", true }, { "2147483647", true }, { "-2147483648", true },
        { "+1", false }, { " 1", false }, { "1 ", false }, { "1.0", false }, { "", false }, { "-", false },
        { "2147483648", false }, { "12345678901", false }, { "1e3", false }, { "--1", false },
    };

    for (const auto& [text, ok] : cases)
    {
        juce::XmlElement e ("E");
        e.setAttribute ("v", text);
        EXPECT_EQ (hasStrictIntegerAttribute (e, "v"), ok) << text;
    }

    juce::XmlElement e ("E");
    EXPECT_FALSE (hasStrictIntegerAttribute (e, "v"));
    e.setAttribute ("v", "01");
    // "01" is read as 1. The fallback of -9 differs from it, so a rejected attribute could not
    // pass for a parsed one.
    EXPECT_EQ (strictIntegerAttributeOr (e, "v", -9), 1);
}

TEST (BoundedXml, ParsedTextMustStillFitBeforeWriting)
{
    // Text about to be written goes through the same kind of check as text that was read: empty or
    // unclosed output is refused before it can replace a file.
    EXPECT_TRUE (serializedXmlPayloadFitsSafetyLimits ("<MIDIMAP schema=\"1\"/>", mapXmlLimits));
    EXPECT_FALSE (serializedXmlPayloadFitsSafetyLimits ("", mapXmlLimits));
    EXPECT_FALSE (serializedXmlPayloadFitsSafetyLimits ("<MIDIMAP", mapXmlLimits));
}

} // namespace belvarion::test::midi
