/*
 * Supplies what tests of ChannelFxDock need: plug-in descriptions, a fake channel behind the
 * dock's hooks, and a click event. The hooks read the fake's fields when called, so a test may
 * change them after handing the source over. Actions add a line of text to one shared log in call
 * order, and a load also fills its slot, which the next effectAt then returns. The hooks hold the
 * fake's address, so it must outlive the source and must not be moved or copied in its place.
 */
#pragma once

// A channel with four effect slots and a plug-in list behind a dock's hooks, recording what the dock asks.

#include "ui/console/fx/ChannelFxDock.h"

#include <gtest/gtest.h>

namespace belvarion::test::fx
{

inline juce::PluginDescription effectDescription (const juce::String& name, const juce::String& category = "Fx",
                                                  const juce::String& maker = "Fabricante")
{
    juce::PluginDescription d;
    d.name = name;
    d.category = category;
    d.manufacturerName = maker;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/opt/vst3/" + name + ".vst3";
    // Both ids come from the name alone: two descriptions with the same name share them, even if
    // category or maker differ.
    d.uniqueId = d.deprecatedUid = name.hashCode();
    return d;
}

struct FakeChannel
{
    int channel = 3;
    juce::String name = "Piano";
    std::array<ChannelFxDock::Effect, 4> effects;
    juce::Array<juce::PluginDescription> plugins;
    bool learn = false;

    juce::StringArray calls;

    ChannelFxDock::Source source()
    {
        ChannelFxDock::Source s;
        s.selectedChannel = [this] { return channel; };
        s.channelName = [this] (int) { return name; };
        // The channel number is ignored and the slot indexes the array unchecked, so it must lie
        // in 0..3.
        s.effectAt = [this] (int, int slot) { return effects[(size_t) slot]; };
        s.effectPlugins = [this] { return plugins; };
        s.loadEffect = [this] (int c, int slot, const juce::PluginDescription& d)
        {
            calls.add ("load " + juce::String (c) + " " + juce::String (slot) + " " + d.name);
            effects[(size_t) slot] = { d.name, false, true };
        };
        // Logged as "remove 3 1" for channel 3, slot 1; the slot itself keeps its effect.
        s.removeEffect = [this] (int c, int slot) { calls.add ("remove " + juce::String (c) + " " + juce::String (slot)); };
        s.openEffect = [this] (int c, int slot) { calls.add ("open " + juce::String (c) + " " + juce::String (slot)); };
        s.toggleBypass = [this] (int c, int slot) { calls.add ("bypass " + juce::String (c) + " " + juce::String (slot)); };
        s.learnActive = [this] { return learn; };
        s.armLearn = [this] (int c, int slot, juce::Rectangle<int>) { calls.add ("learn " + juce::String (c) + " " + juce::String (slot)); };
        return s;
    }
};

// Position and mouse-down position are equal, so this is a single click without a drag, in the
// coordinates of c.
inline juce::MouseEvent dockClick (juce::Component& c, juce::Point<int> at)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false);
}

} // namespace belvarion::test::fx
