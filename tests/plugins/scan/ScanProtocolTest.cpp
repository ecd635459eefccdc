/*
 * Fixes the wire format between the scan's two sides. Requests are binary: two integers, five
 * zero-ended strings and a class index, in a fixed order. Replies are XML elements compared here
 * as complete text, so a changed attribute order fails too. Other tests send short or malformed
 * blocks and check which are refused, with what text, and what the request then holds.
 */
#include "plugins/scan/PluginScannerSubprocess.h"
#include "plugins/scan/ScanProtocol.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;

namespace
{
    // Lets a test spell out a block byte by byte, mixing characters and numbers.
    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock b;

        for (auto v : values)
        {
            const auto c = (char) v;
            b.append (&c, 1);
        }

        return b;
    }

    // Writes the leading integers in the stream's little-endian order and adds the raw tail, so a
    // test can shape just the string part.
    juce::MemoryBlock withInts (std::initializer_list<int> ints, const juce::MemoryBlock& tail = {})
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);

        for (auto i : ints)
            out.writeInt (i);

        out.write (tail.getData(), tail.getSize());
        // The stream reserves more memory than it has written; flushing cuts the block to its true
        // size. Without it, b could be returned with extra bytes at its end.
        out.flush();
        return b;
    }
}

TEST (ScanProtocol, ARequestIsWrittenAsLittleEndianIntegersAndZeroEndedStrings)
{
    ScanRequest r;
    r.phase = 4;
    r.token = "t1";
    r.format = "VST3";
    r.path = "/p";
    r.payload = "";
    r.environment = "e";
    // 258 is 1 * 256 + 2, so its lowest two bytes differ and a wrong byte order would be seen.
    r.classIndex = 258;

    // The fields have neither tags nor lengths, so their order is the format. After protocol 3 and
    // phase 4 come token, format, path, a lone 0 for the empty payload, the environment "e", and
    // 258 as 2, 1, 0, 0.
    const auto expected = bytes ({ 3, 0, 0, 0,  4, 0, 0, 0,  't', '1', 0,  'V', 'S', 'T', '3', 0,  '/', 'p', 0,  0,
                                   'e', 0,  2, 1, 0, 0 });
    EXPECT_EQ (serialiseRequest (r), expected);

    ScanRequest back;
    juce::String error;
    ASSERT_TRUE (deserialiseRequest (expected, back, error)) << error;
    EXPECT_EQ (back.phase, 4);
    EXPECT_EQ (back.token, "t1");
    EXPECT_EQ (back.format, "VST3");
    EXPECT_EQ (back.path, "/p");
    EXPECT_EQ (back.environment, "e");
    EXPECT_EQ (back.classIndex, 258);
}

TEST (ScanProtocol, NonAsciiTextTravelsAsUtf8)
{
    ScanRequest r;
    r.token = "t";
    r.format = "VST3";
    // A JUCE String made straight from a char literal expects ASCII, so the accented letters need
    // fromUTF8.
    r.path = juce::String::fromUTF8 ("/plug-ins/Órgão.vst3");
    ScanRequest back;
    juce::String error;
    ASSERT_TRUE (deserialiseRequest (serialiseRequest (r), back, error));
    EXPECT_EQ (back.path, r.path);
}

TEST (ScanProtocol, RejectionTexts)
{
    // Builds a request that is complete apart from the two values given, so a refusal can only be
    // due to those.
    const auto good = [] (int phase, int classIndex)
    {
        ScanRequest r;
        r.phase = phase;
        r.token = "tok";
        r.format = "VST3";
        r.path = "/x.vst3";
        r.classIndex = classIndex;
        return serialiseRequest (r);
    };

    struct Case { const char* name; juce::MemoryBlock block; bool accepted; const char* error; };
    // The rows follow the order of the checks. The phase blocks end right after the phase, yet it
    // is the phase that is reported and not the missing strings. An empty block reads as protocol
    // 0. The lower limit of the class index is 0, with -1 refused for phase 4.
    const Case cases[] = {
        { "protocol 2", withInts ({ 2, 1 }), false, "unsupported scanner protocol" },
        { "empty block", {}, false, "unsupported scanner protocol" },
        { "phase 0", withInts ({ 3, 0 }), false, "invalid scanner phase" },
        { "phase 6", withInts ({ 3, 6 }), false, "invalid scanner phase" },
        { "missing strings", withInts ({ 3, 1 }), false, "scanner request is missing token, format or identifier" },
        { "class validation without index", good (4, -1), false, "VST3 class validation is missing its class index" },
        { "class validation with index 0", good (4, 0), true, "" },
        { "validation with index 7", good (2, 7), true, "" },
    };

    for (auto& c : cases)
    {
        ScanRequest r;
        juce::String error;
        EXPECT_EQ (deserialiseRequest (c.block, r, error), c.accepted) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
    }
}

TEST (ScanProtocol, ShortAndOddBlocksAreReadWithinTheirBytes)
{
    // A block that ends inside the class index: the index reads as 0 and the request is accepted.
    auto block = withInts ({ 3, 4 }, bytes ({ 'a', 0, 'V', 0, 'p', 0, 0, 0, 9, 9 }));
    // After the two integers the strings are "a", "V", "p" and two empty ones. Just the two bytes
    // 9, 9 are left for a four-byte integer, and JUCE then reads 0.
    ScanRequest r;
    juce::String error;
    EXPECT_TRUE (deserialiseRequest (block, r, error)) << error;
    EXPECT_EQ (r.classIndex, 0);

    // A zero byte inside a string ends it; the next field starts right after it.
    block = withInts ({ 3, 1 }, bytes ({ 'a', 0, 'b', 0, 'V', 0, 'p', 0, 0, 5, 0, 0, 0 }));
    ASSERT_TRUE (deserialiseRequest (block, r, error));
    EXPECT_EQ (r.token, "a");
    EXPECT_EQ (r.format, "b");
    EXPECT_EQ (r.path, "V");
    // The next zero byte is an empty environment, and 5, 0, 0, 0 would be the class index. An
    // extra zero thus shifts every later field instead of causing an error.
    EXPECT_EQ (r.payload, "p");

    // A string that runs to the end of the block without its zero byte.
    block = withInts ({ 3, 1 }, bytes ({ 'a', 'b', 'c' }));
    EXPECT_FALSE (deserialiseRequest (block, r, error));
    // "abc" became the token and nothing was left for format and path. The request is filled in
    // while it is read, so after a refusal it holds whatever was decoded so far.
    EXPECT_EQ (r.token, "abc");
}

TEST (ScanProtocol, TokensAreTwoHexNumbersAndDiffer)
{
    const auto a = makeScanToken();
    const auto b = makeScanToken();
    EXPECT_NE (a, b);
    EXPECT_TRUE (a.containsOnly ("0123456789abcdef-")) << a;
    EXPECT_EQ (a.indexOf ("-"), a.lastIndexOf ("-"));
    // The part before the hyphen is the creation time in milliseconds, in hexadecimal. The check
    // allows a minute of difference.
    const auto millis = a.upToFirstOccurrenceOf ("-", false, false).getHexValue64();
    EXPECT_NEAR ((double) millis, (double) juce::Time::currentTimeMillis(), 60000.0);
}

TEST (ScanProtocol, ProgressElementCarriesEveryAttributeInOrder)
{
    ScanRequest r;
    r.phase = 4;
    r.token = "tok";
    r.classIndex = 2;
    juce::PluginHostDiagnostics::Event e;
    e.kind = juce::PluginHostDiagnostics::EventKind::end;
    e.stage = "activate";
    e.call = "AudioProcessor::prepareToPlay(48000,512)";
    e.detail = "a \"quoted\"\nname";
    // The longest code possible, with its sign, has to be written without loss; it is also the
    // value for a call that was unwound.
    e.code = std::numeric_limits<juce::int64>::min();
    e.elapsedMs = 17;
    e.success = false;
    e.critical = true;

    // The whole reply is one line: the header is followed by a space, and the quotes and the
    // newline in the detail are escaped as &quot; and &#10;.
    const auto text = replyText (*diagnosticEventToXml (e, r));
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PROGRESS protocol=\"3\" token=\"tok\" "
                     "phase=\"vst3_class_validation\" classIndex=\"2\" stage=\"activate\" "
                     "call=\"AudioProcessor::prepareToPlay(48000,512)\" event=\"end\" success=\"0\" critical=\"1\" "
                     "code=\"-9223372036854775808\" elapsedMs=\"17\" detail=\"a &quot;quoted&quot;&#10;name\"/>");

    // A negative index means the request concerns no single class, so the attribute is left out
    // rather than sent as -1.
    r.classIndex = -1;
    EXPECT_FALSE (diagnosticEventToXml (e, r)->hasAttribute ("classIndex"));
}

TEST (ScanProtocol, BaseResultCopiesOnlyAnEnvironmentElement)
{
    ScanRequest r;
    r.phase = 2;
    r.token = "tok";
    r.format = "VST3";
    r.path = "/a.vst3";
    // The index is written whenever it is not negative, here even for phase 2, which doesn't
    // require one.
    r.classIndex = 7;

    struct Case { const char* environment; const char* expectedTail; };
    // The attributes of an ENVIRONMENT element are appended after classIndex. Another root
    // element, text that isn't XML and an element without attributes all add nothing, and none of
    // them makes the reply fail.
    const Case cases[] = {
        { "<ENVIRONMENT architecture=\"x86_64\" rosetta=\"0\"/>", " architecture=\"x86_64\" rosetta=\"0\"/>" },
        { "<OTHER architecture=\"x86_64\"/>", "/>" },
        { "not xml at all", "/>" },
        { "<ENVIRONMENT/>", "/>" },
    };

    for (auto& c : cases)
    {
        r.environment = c.environment;
        const auto text = replyText (*PluginScannerSubprocess::makeBaseResult (r));
        EXPECT_EQ (text, juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCAN_RESULT protocol=\"3\" "
                                       "token=\"tok\" phase=\"validation\" format=\"VST3\" path=\"/a.vst3\" "
                                       "classIndex=\"7\"") + c.expectedTail) << c.environment;
    }
}

TEST (ScanProtocol, PhaseNames)
{
    // Valid phases run from 1 to 5; 0 and 6 test the first value outside on either side.
    const std::pair<int, const char*> cases[] = { { 1, "discovery" }, { 2, "validation" }, { 3, "vst3_inventory" },
                                                  { 4, "vst3_class_validation" }, { 5, "enumeration" },
                                                  { 0, "unknown" }, { 6, "unknown" } };

    for (auto& [phase, name] : cases)
        EXPECT_EQ (phaseName (phase), name);
}
