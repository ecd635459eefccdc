// The walk that bounds every XML text before the framework parses it: whatever it lets through, the framework's
// parser reads no deeper than the limit (shown in a child process, where a document that still recurses too far
// crashes only the child); the references it takes; the settings values it judges; the binary state form.

#include "files/BoundedXml.h"
#include "tests/support/DeepDocuments.h"

#include <gtest/gtest.h>

using namespace belvarion::bounded;
using belvarion::test::binaryStateOf;
using belvarion::test::nestedElements;
using belvarion::test::stackBreakingDepth;
using belvarion::test::survivesInAChild;

namespace
{
    constexpr BoundedXmlLimits limits { 16 * 1024 * 1024, 32, 1 << 20, 1 << 20, 1 << 20, 16 * 1024 * 1024 };

    bool walkAccepts (const std::string& doc, const BoundedXmlLimits& l = limits)
    {
        return xmlBytesPassSafetyScan (doc.data(), doc.size(), l);
    }

    bool frameworkSurvives (const std::string& doc)
    {
        return survivesInAChild ([&doc] { juce::parseXML (juce::String::fromUTF8 (doc.data(), (int) doc.size())); });
    }
}

TEST (BoundedXml, WhateverTheWalkLetsThroughTheFrameworkParsesWithoutRunningOutOfStack)
{
    const auto deep = nestedElements (stackBreakingDepth, true, "b");

    // Each form hides the deep part from a walk that reads tags more loosely than the framework does: the
    // framework recovers from a bad character in a tag and goes on reading its content as elements, ends a closing
    // tag at its first '>', and reads a numeric reference for twelve characters whatever they are.
    struct Form
    {
        const char* name;
        std::string doc;
    };

    const Form forms[] = {
        { "plain nesting", "<r>" + deep + "</r>" },
        { "a stray quote in a tag", "<r><a \"" + deep + "\"/></r>" },
        { "a character of another alphabet in a name", "<r><a\xe2\x82\xac x=\"" + deep + "\"/></r>" },
        { "a quoted '>' in a closing tag", "<r><a></a \">" + deep + "\"></r>" },
        // "&#" and thirteen characters: the framework's reference ends right before y's opening quote, which then
        // closes x, and what y seems to quote is the element's content.
        { "a reference that runs over its quote", "<r><a x=\"&#1\"         y=\">" + deep + "\"/></r>" },
    };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);

        if (walkAccepts (form.doc))
            EXPECT_TRUE (frameworkSurvives (form.doc)) << "the walk let through what the framework nests too deep";
    }

    // The child does show a parser that runs out of stack.
    EXPECT_FALSE (frameworkSurvives (forms[0].doc));
}

TEST (BoundedXml, OnlyReferencesThatEndWhereTheFrameworkEndsThemPass)
{
    struct Case
    {
        const char* text;
        bool passes;
    };

    const Case cases[] = {
        { "<a>&amp;&lt;&gt;&quot;&apos;</a>", true },
        { "<a x=\"&AMP;&#65;&#x41;&#X1F600;&#x;\"/>", true },
        { "<a>&#000000000065;&#0;&#x110000;</a>", true },      // odd characters, but read where they end
        { "<a>&nbsp;</a>", true },                              // an unknown entity, kept as its name
        { "<a x=\"&eu;\"/>", true },
        { "<a x=\"&#\"/>&#;", true },                           // "&#" and nothing a reference could be
        { "<a>&</a>", false },                                  // a name's end is looked for at any later ';'
        { "<a>&x y;</a>", false },
        { "<a>&#12</a>", false },                               // digits are read on, whatever follows them
        { "<a>&#1x;</a>", false },
        { "<a x=\"&#x41\"/>", false },
        { "<a>&#x123456789;</a>", false },
        { "<a>&#1234567890123;</a>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (walkAccepts (c.text), c.passes) << c.text;
}

TEST (BoundedXml, AttributeValuesOfTooManyReferencesAreRefusedBeforeTheFrameworkSpendsMinutesOnThem)
{
    // The framework's parser appends each reference of a value to a string that measures itself each time.
    const auto many = "<a v=\"" + std::string (juce::String::repeatedString ("&lt;", 200000).toRawUTF8()) + "\"/>";
    EXPECT_FALSE (walkAccepts (many));

    // A list of a few thousand lines in one value (the quarantine of plug-ins the settings keep) still passes.
    std::string lines;

    for (int i = 0; i < 3000; ++i)
        lines += "/opt/vst3/Plugin " + std::to_string (i) + ".vst3&#10;";

    EXPECT_TRUE (walkAccepts ("<VALUE name=\"q\" val=\"" + lines + "\"/>"));
}

TEST (BoundedXml, TagsOfTheStrictFormPassAndOthersAreRefused)
{
    struct Case
    {
        const char* text;
        bool passes;
    };

    const Case cases[] = {
        { "<a b=\"1\"c='2'/>", true },
        { "<a\n\tb = \"1\"\r\n>x</a>", true },
        { "<ns:a-b.c_d/>", true },
        { "<a></a x=\"y\">", true },             // the framework ends a closing tag at its first '>'
        { "< a/>", false },
        { "<a b/>", false },
        { "<a b=1/>", false },
        { "<a b=\"1\" / >", false },
        { "<a\x0b/>", false },
        { "<a <!-- x --> b=\"1\"/>", false },
        { "<\xc3\xa9/>", false },
        { "<a \xc3\xa9=\"1\"/>", false },
        { "<!DOCTYPE a><a/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (walkAccepts (c.text), c.passes) << c.text;

    // Only where a reader allows it, and only before the root; its entities are never expanded.
    auto withDoctype = limits;
    withDoctype.doctypeAllowed = true;
    EXPECT_TRUE (walkAccepts ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"<b>\">]><a/>", withDoctype));
    EXPECT_FALSE (walkAccepts ("<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>", withDoctype));
    EXPECT_FALSE (walkAccepts ("<a/><!DOCTYPE a>", withDoctype));
    EXPECT_FALSE (walkAccepts ("<!DOCTYPE a [<!ENTITY e \"x\">", withDoctype));
}

TEST (BoundedXml, TheSettingsValuesTheStoreWouldParseAreJudgedByWhatTheyCouldNest)
{
    const auto deep = juce::String (nestedElements (60, true));
    const auto deepUnclosed = juce::String (nestedElements (60, false));

    struct Case
    {
        const char* name;
        juce::String text;
        bool safe;
    };

    const Case cases[] = {
        { "plain text", "Piano de cauda", true },
        { "a few angle brackets", "Piano <Grand> 2 < 3", true },
        { "a document within the limit", juce::String (nestedElements (40, true)), true },
        { "a document past the limit", deep, false },
        { "unclosed elements past the limit", deepUnclosed, false },
        { "a declaration", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (textIsSafeForFrameworkXmlParser (c.text, settingsXmlLimits), c.safe);
    }

    juce::PropertySet settings;
    settings.setValue ("chain", "<CHAIN>" + juce::String (nestedElements (4, true)) + "</CHAIN>");
    settings.setValue ("deep", deep);
    ASSERT_NE (xmlValueOf (settings, "chain"), nullptr);
    EXPECT_TRUE (xmlValueOf (settings, "chain")->hasTagName ("CHAIN"));
    EXPECT_EQ (xmlValueOf (settings, "deep"), nullptr);
    EXPECT_EQ (xmlValueOf (settings, "absent"), nullptr);
}

TEST (BoundedXml, TheBinaryStateFormIsReadWithinItsLimitsUpToItsLengthOrItsZero)
{
    const auto good = binaryStateOf ("<STATE a=\"1\"><X/></STATE>");
    const auto read = readBinaryStateXml (good.getData(), (int) good.getSize(), limits);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->hasTagName ("STATE"));

    const auto deep = binaryStateOf ("<STATE>" + nestedElements (stackBreakingDepth) + "</STATE>");
    EXPECT_EQ (readBinaryStateXml (deep.getData(), (int) deep.getSize(), limits), nullptr);

    // A length past the block is cut to the block; text after the zero is not read.
    auto cut = binaryStateOf ("<STATE/>");
    static_cast<juce::uint32*> (cut.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);
    EXPECT_NE (readBinaryStateXml (cut.getData(), (int) cut.getSize(), limits), nullptr);

    auto trailing = binaryStateOf ("<STATE/>");
    trailing.append ("<<<", 3);
    EXPECT_NE (readBinaryStateXml (trailing.getData(), (int) trailing.getSize(), limits), nullptr);

    const char* foreign = "nada aqui, nada";
    EXPECT_EQ (readBinaryStateXml (foreign, (int) std::strlen (foreign), limits), nullptr);
    EXPECT_EQ (readBinaryStateXml (good.getData(), 8, limits), nullptr);
    EXPECT_EQ (readBinaryStateXml (nullptr, 100, limits), nullptr);
}
