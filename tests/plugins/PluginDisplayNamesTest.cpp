/*
 * Checks the label shown for a plug-in: its trimmed name alone, or with format and maker in
 * brackets when the list holds that name more than once. Names are compared without regard to
 * letter case or outer spaces.
 */
#include "plugins/PluginDisplayNames.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginLoading;

namespace
{
    juce::PluginDescription plugin (const char* name, const char* format, const char* maker)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.manufacturerName = maker;
        return d;
    }
}

TEST (PluginDisplayNames, BracketsOnlyWhereANameRepeats)
{
    // The two blank names both become "Plugin" and so repeat each other, while a blank format or
    // maker gets its placeholder text.
    const juce::Array<juce::PluginDescription> list {
        plugin ("Reverb", "VST3", "Acme"), plugin ("reverb ", "AudioUnit", ""), plugin ("Delay", "VST3", "Acme"),
        plugin ("  ", "", "Zed"), plugin ("", "VST3", " "),
    };

    struct Case { juce::PluginDescription d; const char* expected; };
    const Case cases[] = {
        { list[0], "Reverb [VST3 | Acme]" },
        { list[1], "reverb [AudioUnit | Fabricante desconhecido]" },
        { list[2], "Delay" },
        { list[3], "Plugin [Formato desconhecido | Zed]" },
        { list[4], "Plugin [VST3 | Fabricante desconhecido]" },
        { plugin ("REVERB", "VST3", "Other"), "REVERB [VST3 | Other]" },   // not in the list, two of its name are
        { plugin ("Delay", "VST3", "Other"), "Delay" },                    // not in the list, only one of its name
    };

    for (auto& c : cases)
        EXPECT_EQ (displayName (c.d, list), c.expected) << c.d.name;

    // With an empty list no name can repeat, but the name is still trimmed.
    EXPECT_EQ (displayName (plugin (" Solo ", "VST3", "A"), {}), "Solo");
    EXPECT_FALSE (hasDuplicateName ({}, plugin ("X", "VST3", "A")));
}
