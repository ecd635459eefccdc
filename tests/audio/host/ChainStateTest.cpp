// The chain's saved form: the element's exact attributes, reading it back, the checked decoding of state texts, and
// damaged copies of a whole chain.

#include "audio/host/ChainStateXml.h"
#include "tests/support/Mutation.h"

#include <gtest/gtest.h>

using belvarion::audiohost::ChainStateXml;
using belvarion::audiohost::decodeStateText;
using belvarion::audiohost::encodeStateText;

TEST (ChainStateXml, WritesTheAttributesInOrderAndReadsThemBack)
{
    ChainStateXml chain;
    chain.inputEnabled = true;
    chain.masterDb = -6.5;
    chain.masterAutoEq = true;
    chain.masterPunch = true;
    chain.padState = "3.vPzL";
    // The fields are index, ID and an optional state. Slot 1 below has an empty ID and no state,
    // so it is written as a SLOT element without a state attribute.
    chain.slots.push_back ({ 0, "internal:timbres", juce::String ("4.AAAAA") });
    chain.slots.push_back ({ 1, "", std::nullopt });

    const auto xml = chain.toXml();
    // Compares the whole text, so a renamed, reordered or extra attribute fails. masterPunchSchema
    // appears without being set here, while the absent padSynthState leaves no attribute.
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<CHAIN inputEnabled=\"1\" masterDb=\"-6.5\" masterAutoEq=\"1\" masterPunchSchema=\"1\" masterPunch=\"1\" "
               "padState=\"3.vPzL\"><SLOT index=\"0\" id=\"internal:timbres\" state=\"4.AAAAA\"/><SLOT index=\"1\" id=\"\"/></CHAIN>");

    const auto back = ChainStateXml::fromXml (xml.get());
    ASSERT_TRUE (back.has_value());
    EXPECT_TRUE (back->inputEnabled);
    EXPECT_EQ (back->masterDb, -6.5);
    EXPECT_EQ (back->masterPunchSchema, 1);
    EXPECT_FALSE (back->padSynthState.has_value());
    ASSERT_EQ (back->slots.size(), 2u);
    // stateFor needs both the index and the ID to match. Asking slot 0 for "internal:vedizur2"
    // gives nothing, so a state is not handed to a different plug-in.
    EXPECT_EQ (back->stateFor (0, "internal:timbres"), juce::String ("4.AAAAA"));
    EXPECT_FALSE (back->stateFor (0, "internal:vedizur2").has_value());
    EXPECT_FALSE (back->slots[1].state.has_value());

    // An element with another tag is refused, and so is a null pointer, which lets callers pass on
    // the result of a failed parse unchecked.
    juce::XmlElement other ("CADEIA");
    EXPECT_FALSE (ChainStateXml::fromXml (&other).has_value());
    EXPECT_FALSE (ChainStateXml::fromXml (nullptr).has_value());

    // An old chain without the punch schema: the reader sees schema 0 and keeps punch off.
    juce::XmlElement old ("CHAIN");
    old.setAttribute ("masterPunch", 1);
    EXPECT_EQ (ChainStateXml::fromXml (&old)->masterPunchSchema, 0);
}

TEST (ChainStateXml, ThePadLevelsBesideAKeptStateAreReadOnlyWhereTheyAreNumbers)
{
    // A level that is no number would read as 0 and silence the pad at the next start: it counts as not written.
    const struct
    {
        const char* text;
        std::optional<double> read;
    } cases[] = {
        { "0.5", 0.5 }, { "1.5", 1.5 }, { "0", 0.0 }, { " 0.25 ", 0.25 }, { "1e0", 1.0 },
        { "", std::nullopt }, { "abc", std::nullopt }, { "0,4", std::nullopt }, { "-", std::nullopt }, { "nan", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::XmlElement element ("CHAIN");
        // Both attributes get the same text, so the two levels are held to one rule.
        element.setAttribute ("padGain", c.text);
        element.setAttribute ("padCutoff", c.text);
        const auto chain = ChainStateXml::fromXml (&element);
        ASSERT_TRUE (chain.has_value());
        // Compares optionals, so an unreadable text that came back as 0.0 would fail against
        // nullopt.
        EXPECT_EQ (chain->padGain, c.read);
        EXPECT_EQ (chain->padCutoff, c.read);
    }

    ChainStateXml written;
    written.padGain = 0.75;
    EXPECT_EQ (ChainStateXml::fromXml (written.toXml().get())->padGain, 0.75);
    EXPECT_FALSE (ChainStateXml::fromXml (written.toXml().get())->padCutoff.has_value()) << "written only when present";
}

TEST (ChainStateXml, StateTextsAreCheckedBeforeAnythingIsDecoded)
{
    juce::MemoryBlock block;
    const char bytes[] = "VEDIZUR2 state \x01\x02\x03";
    // sizeof counts the terminating zero too: 15 characters, three control bytes and the zero make
    // 19 bytes. The block thus holds values that plain text could not carry.
    block.append (bytes, sizeof (bytes));
    const auto good = encodeStateText (block);

    juce::MemoryBlock out;
    ASSERT_TRUE (decodeStateText (good, out));
    EXPECT_EQ (out, block);
    // A count of zero with nothing after the dot is a valid empty state, unlike the empty string
    // below, which has no count and is refused.
    EXPECT_TRUE (decodeStateText ("0.", out));
    EXPECT_EQ (out.getSize(), 0u);

    // Each entry breaks one part of the form, which is a plain decimal count, a dot, and exactly
    // as many characters as the count needs. The last entry uses "/", which is common in Base64
    // but does not belong to this encoding.
    const juce::String bad[] = {
        "",
        "semponto",
        ".abc",                                    // no count
        "-4.AAAAAA",                               // not a plain count
        "4 .AAAAAA",
        "99999999999.AAAA",                        // a count beyond the limit is never allocated
        good.dropLastCharacters (1),               // too short for its count
        good + "A",                                // too long for its count
        good.replaceSection (good.indexOfChar ('.') + 2, 1, "!"),   // a character outside the encoding
        good.replaceSection (good.indexOfChar ('.') + 2, 1, "/"),
    };

    for (auto& text : bad)
    {
        // Puts a byte in the output first, so the size check proves that a refusal clears it and
        // does not merely leave it untouched.
        out.append ("x", 1);
        EXPECT_FALSE (decodeStateText (text, out)) << text;
        EXPECT_EQ (out.getSize(), 0u) << "a refused text leaves no partial bytes: " << text;
    }

    // The third argument sets the caller's own limit on the count; 2000 is above 1000.
    EXPECT_FALSE (decodeStateText ("2000.", out, 1000));
}

TEST (ChainStateXml, ADamagedChainIsRefusedOrReadWithEveryStateCountHonoured)
{
    juce::MemoryBlock engine;

    // Eight bytes 300 times over make a 2400-byte state, far longer than the others, so damage
    // also lands inside a long encoded text.
    for (int i = 0; i < 300; ++i)
        engine.append ("VEDIZUR2", 8);

    ChainStateXml chain;
    chain.masterDb = -2.0;
    chain.padState = encodeStateText (juce::MemoryBlock ("pad", 3));
    chain.padSynthState = encodeStateText (juce::MemoryBlock ("padsynth", 8));
    chain.slots.push_back ({ 0, "internal:timbres", encodeStateText (engine) });
    chain.slots.push_back ({ 1, "", std::nullopt });
    chain.slots.push_back ({ 2, "VST3-Sala-1a2b3c4d-5e6f7a8b", encodeStateText (juce::MemoryBlock ("sala", 4)) });
    chain.slots.push_back ({ 3, "", std::nullopt });
    const auto text = chain.toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The byte count leaves out the terminating zero, so the mutator works on the document's own
    // bytes.
    const juce::MemoryBlock good (text.toRawUTF8(), text.getNumBytesAsUTF8());

    belvarion::test::Mutator mutator (4933);
    const int inputs = belvarion::test::mutationInputs (1000);
    int read = 0;

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        // Names the input's number and its kind of damage in a failure message, so a failing case
        // can be identified.
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        // Read as a file is read: invalid UTF-8 is taken as the Windows code page.
        const auto xml = juce::parseXML (juce::String::createStringFromData (damaged.getData(), (int) damaged.getSize()));
        // parseXML gives null for text that is not well formed, and fromXml turns that into an
        // empty optional. A refusal is a valid outcome, so the loop moves on.
        const auto back = ChainStateXml::fromXml (xml.get());

        if (! back.has_value())
            continue;

        ++read;

        // What was read writes and reads back the same.
        const auto once = back->toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        const auto again = ChainStateXml::fromXml (back->toXml().get());
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (again->toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), once);

        // Every state text is refused whole or decoded to exactly the count it declares.
        std::vector<juce::String> texts;

        for (const auto& slot : back->slots)
            if (slot.state.has_value())
                texts.push_back (*slot.state);

        for (const auto* optional : { &back->padState, &back->padSynthState })
            if (optional->has_value())
                texts.push_back (**optional);

        for (const auto& state : texts)
        {
            juce::MemoryBlock out ("x", 1);

            // The number before the first dot is the declared byte count. Reading it as 64 bits
            // keeps a huge damaged count from being cut down to one that happens to match.
            if (decodeStateText (state, out))
                EXPECT_EQ ((juce::int64) out.getSize(), state.upToFirstOccurrenceOf (".", false, false).getLargeIntValue());
            else
                EXPECT_EQ (out.getSize(), 0u);
        }
    }

    // Without this the test would pass if each damaged input were refused and none of the checks
    // in the loop had run.
    EXPECT_GT (read, 0);
}
