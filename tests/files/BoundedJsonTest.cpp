// The JSON depth walk: brackets are counted where the framework's parser descends into them, never inside a
// string of either quote; whatever passes, the parser reads without running out of stack (shown in a child).

#include "files/BoundedJson.h"
#include "tests/support/DeepDocuments.h"

#include <gtest/gtest.h>

using namespace belvarion::bounded;
using belvarion::test::nestedArrays;
using belvarion::test::stackBreakingDepth;
using belvarion::test::survivesInAChild;

TEST (BoundedJson, BracketsCountWhereTheParserDescendsAndNowhereElse)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool within;
    };

    const auto deep = juce::String (nestedArrays (stackBreakingDepth));

    const Case cases[] = {
        { "at the limit", juce::String (nestedArrays (8)), true },
        { "one past it", juce::String (nestedArrays (9)), false },
        { "objects and arrays", "{\"a\":[{\"b\":[[1]]}]}", true },
        { "brackets in a string", "[\"[[[[[[[[[[[[\", '{{{{{{{{{{{{']", true },
        { "an escaped quote inside a string", "[\"\\\"[[[[[[[[[[\"]", true },
        // A double quote inside a single-quoted string opens nothing: the arrays after it are the parser's.
        { "arrays after a single-quoted double quote", "['\"', " + deep + "]", false },
        { "arrays after an escaped backslash", "[\"\\\\\", " + deep + "]", false },
        { "closers that do not close", "[]]]]]]]]]]" + juce::String (nestedArrays (9)), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (jsonNestsWithin (c.text, 8), c.within);

        juce::var out;
        const auto result = parseBoundedJson (c.text, out, 8);

        if (! c.within)
        {
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (out.isVoid());
        }
    }

    juce::var parsed;
    ASSERT_TRUE (parseBoundedJson ("{\"a\":[1,2]}", parsed, 8).wasOk());
    EXPECT_EQ (parsed["a"].size(), 2);
}

TEST (BoundedJson, WhatPassesTheParserReadsWithoutRunningOutOfStack)
{
    const auto deep = juce::String (nestedArrays (stackBreakingDepth));

    for (const auto& text : { deep, "['\"', " + deep + "]", "{\"k\": '\"', \"v\": " + deep + "}" })
    {
        SCOPED_TRACE (text.substring (0, 12));

        if (jsonNestsWithin (text, 64))
            EXPECT_TRUE (survivesInAChild ([&text] { juce::var out; juce::JSON::parse (text, out); }));
    }

    EXPECT_FALSE (survivesInAChild ([&deep] { juce::var out; juce::JSON::parse (deep, out); }))
        << "the framework's parser, left alone, runs out of stack";
}
