/*
 * Checks how layers are bound to keyboards, channels and key zones by calling the processor's
 * setters and reading back its per-layer state. A setter that alters what a layer hears also
 * raises that layer's voice flush request, which takeFlush reads and clears, so a test must
 * consume old requests before it checks for new ones. Channels chosen by the user are kept apart
 * from those assigned automatically, and the result feeds a map from device to forced channel. The
 * later tests cover sessions that carry several layers along and bindings that follow a keyboard
 * by name.
 */
#include "engine/state/VedizurProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Counts change announcements for as long as it lives. Declare it after the engine, so that it
    // is destroyed first and can still unregister itself.
    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (VedizurProcessor& e) : engine (e) { engine.addChangeListener (this); }
        ~ChangeCounter() override { engine.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        // Change messages are coalesced and delivered by the message loop.
        int settle()
        {
            // Without this the count would lag behind the setters. As several announcements may
            // arrive as one, tests compare for growth, not for an exact number.
            engine.dispatchPendingMessages();
            return count;
        }

        VedizurProcessor& engine;
        int count = 0;
    };

    bool takeFlush (VedizurProcessor& e, int layer)
    {
        // Reading also clears the request, so a second call reports only a flush requested since
        // the first.
        return e.voiceFlushRequest[(size_t) layer].value.exchange (false);
    }

    void clearFlushes (VedizurProcessor& e)
    {
        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
            takeFlush (e, l);
    }

    // Each pair is name first, then identifier, the reverse of the argument order of
    // setLayerMidiInputDevice.
    juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<std::pair<const char*, const char*>> list)
    {
        juce::Array<juce::MidiDeviceInfo> a;

        for (auto [name, id] : list)
            a.add (juce::MidiDeviceInfo (name, id));

        return a;
    }
}

TEST (VedizurMidiRouting, KeyZoneIsClampedAndFlushesOnlyOnChange)
{
    auto engine = std::make_unique<VedizurProcessor>();
    ChangeCounter changes (*engine);

    struct Case { int low, high, expectedLow, expectedHigh; };

    // Both ends are limited to 0 to 127, then a high end below the low one is raised to it: 60 to
    // 40 becomes 60 to 60, and 130 to 10 becomes 127 to 127. Each case differs from the zone
    // before it, so each requests a flush.
    for (auto c : { Case { 60, 40, 60, 60 }, Case { -5, 200, 0, 127 }, Case { 36, 96, 36, 96 }, Case { 130, 10, 127, 127 } })
    {
        engine->setLayerNoteZone (3, c.low, c.high);
        EXPECT_EQ (engine->noteLo[3].load(), c.expectedLow);
        EXPECT_EQ (engine->noteHi[3].load(), c.expectedHigh);
        EXPECT_TRUE (takeFlush (*engine, 3));
    }

    // Deliver what the loop announced first, so that any growth after this comes from the repeated
    // call alone.
    const int before = changes.settle();
    engine->setLayerNoteZone (3, 127, 127);
    EXPECT_FALSE (takeFlush (*engine, 3)) << "the same zone again requests no flush";
    EXPECT_GT (changes.settle(), before) << "but it still announces a change";

    engine->setLayerNoteZone (14, 1, 2);
    // A negative layer is ignored, not clamped: clamping would have changed layer 0 and requested
    // a flush there.
    engine->setLayerNoteZone (-1, 1, 2);
    EXPECT_FALSE (takeFlush (*engine, 0));
}

TEST (VedizurMidiRouting, DevicesGetChannelsAutomatically)
{
    auto engine = std::make_unique<VedizurProcessor>();

    // The identifier is stored without its surrounding spaces, so it matches the plain "24-0" used
    // for layer 4 below. Layer 0's own number is channel 1.
    engine->setLayerMidiInputDevice (0, "  24-0 ", "Teclado A");
    EXPECT_EQ (engine->midiDev[0], "24-0");
    EXPECT_EQ (engine->midiCh[0].load(), 1);
    EXPECT_TRUE (takeFlush (*engine, 0));

    // The same keyboard on another layer joins its channel.
    engine->setLayerMidiInputDevice (4, "24-0", "Teclado A");
    EXPECT_EQ (engine->midiCh[4].load(), 1);

    // A new keyboard takes the layer's own number when free; the layer's current channel counts as taken.
    engine->setLayerMidiInputDevice (2, "28-0", "Teclado B");
    EXPECT_EQ (engine->midiCh[2].load(), 3);
    // Layer 2's own number, 3, is the channel it is leaving and so counts as taken; 1 belongs to
    // the first keyboard, which leaves 2.
    engine->setLayerMidiInputDevice (2, "32-0", "Teclado C");
    EXPECT_EQ (engine->midiCh[2].load(), 2);

    // When the layer's own number is taken, the lowest free channel.
    engine->setLayerMidiListenChannel (6, 9);
    // Layer 8 would take channel 9. Channel 3 is free again, since layer 2 has moved on to 2.
    engine->setLayerMidiInputDevice (8, "40-0", "Teclado D");
    EXPECT_EQ (engine->midiCh[8].load(), 3) << "9 is layer 6's own choice; 1 and 2 are taken too";

    // Unbinding an automatically assigned layer puts it back on omni and out of the force map.
    clearFlushes (*engine);
    engine->setLayerMidiInputDevice (8, "", "");
    EXPECT_EQ (engine->midiCh[8].load(), 0);
    // Going from channel 3 to omni changes what the layer hears, so its voices are flushed.
    EXPECT_TRUE (takeFlush (*engine, 8));
    EXPECT_FALSE (engine->forcedMidiDevices.contains ("40-0"));
}

TEST (VedizurMidiRouting, DeviceChangeKeepingTheChannelRequestsNoFlush)
{
    auto engine = std::make_unique<VedizurProcessor>();
    // Marks channel 9 as the user's choice; automatic assignment would have picked 6 for this
    // layer.
    engine->setLayerMidiListenChannel (5, 9);
    clearFlushes (*engine);

    engine->setLayerMidiInputDevice (5, "24-0", "Teclado");
    EXPECT_EQ (engine->midiCh[5].load(), 9) << "the user's channel survives a device change";
    EXPECT_FALSE (takeFlush (*engine, 5));

    // Choosing omni also withdraws the user's mark, which lets the next device change assign a
    // channel again.
    engine->setLayerMidiListenChannel (5, 0);
    EXPECT_FALSE (engine->midiChUser[5]);
    engine->setLayerMidiInputDevice (5, "28-0", "Outro");
    EXPECT_EQ (engine->midiCh[5].load(), 6) << "back on automatic assignment";
}

TEST (VedizurMidiRouting, ListenChannelIsClampedAndMarksTheUsersChoice)
{
    auto engine = std::make_unique<VedizurProcessor>();

    engine->setLayerMidiListenChannel (1, 40);
    EXPECT_EQ (engine->midiCh[1].load(), 16);
    EXPECT_TRUE (engine->midiChUser[1]);
    EXPECT_TRUE (takeFlush (*engine, 1));

    // Clamped to 0, which is omni, so the mark goes away just as with a plain 0.
    engine->setLayerMidiListenChannel (1, -3);
    EXPECT_EQ (engine->midiCh[1].load(), 0);
    EXPECT_FALSE (engine->midiChUser[1]);
    EXPECT_TRUE (takeFlush (*engine, 1));

    engine->setLayerMidiListenChannel (1, 0);
    EXPECT_FALSE (takeFlush (*engine, 1)) << "an unchanged channel requests no flush";
}

TEST (VedizurMidiRouting, ForceMapTakesTheLowestLayerWithAChannel)
{
    auto engine = std::make_unique<VedizurProcessor>();
    // Layers 7 and 3 share a keyboard but ask for different channels. Layer 3 wins by its lower
    // number, although layer 7 was bound first.
    engine->setLayerMidiInputDevice (7, "24-0", "Teclado");
    engine->setLayerMidiListenChannel (7, 7);
    engine->setLayerMidiInputDevice (3, "24-0", "Teclado");
    engine->setLayerMidiListenChannel (3, 5);
    engine->setLayerMidiInputDevice (9, "30-0", "Omni");
    engine->setLayerMidiListenChannel (9, 0);

    EXPECT_EQ (engine->forcedMidiChannelFor ("24-0"), 5);
    EXPECT_EQ (engine->forcedMidiChannelFor ("30-0"), 0) << "a layer on omni never forces a channel";
    EXPECT_EQ (engine->forcedMidiChannelFor ("99-0"), 0);
    // The two lists run in parallel, an entry in one belonging to the entry at the same index in
    // the other, so their sizes must agree.
    EXPECT_EQ (engine->forcedMidiDevices.size(), engine->forcedMidiChannels.size());
}

TEST (VedizurMidiRouting, NordSessionBaseCarriesItsLayers)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->nordSession.active = true;
    engine->nordSession.baseLayer = 6;
    // Bit n stands for layer n, and the base has its own bit in the mask as well.
    engine->nordSession.ownedLayerMask = (1u << 6) | (1u << 7) | (1u << 10);
    clearFlushes (*engine);

    // Binding the base binds its members too. All get channel 7, the base's own number, and not
    // the numbers of their own layers.
    engine->setLayerMidiInputDevice (6, "24-0", "Stage");
    for (int l : { 6, 7, 10 })
    {
        EXPECT_EQ (engine->midiDev[(size_t) l], "24-0") << l;
        EXPECT_EQ (engine->midiCh[(size_t) l].load(), 7) << l;
        EXPECT_TRUE (takeFlush (*engine, l)) << l;
    }

    // A new keyboard for the base: the base's own channel 7 counts as taken (its members' do not), so the
    // session moves to the lowest free channel.
    engine->setLayerMidiInputDevice (6, "30-0", "Stage 2");
    for (int l : { 6, 7, 10 })
    {
        EXPECT_EQ (engine->midiDev[(size_t) l], "30-0") << l;
        EXPECT_EQ (engine->midiCh[(size_t) l].load(), 1) << l;
    }

    // The user's mark spreads along with the channel, so members keep 12 through later device
    // changes as well.
    engine->setLayerMidiListenChannel (6, 12);
    for (int l : { 6, 7, 10 })
    {
        EXPECT_EQ (engine->midiCh[(size_t) l].load(), 12) << l;
        EXPECT_TRUE (engine->midiChUser[(size_t) l]) << l;
    }

    // A member that is not the base changes alone; zones never spread.
    engine->setLayerMidiListenChannel (7, 3);
    // The zone call goes to the base, so layer 7 keeping its low note at 0 shows that zones stay
    // with the layer they were set on.
    engine->setLayerNoteZone (6, 48, 72);
    EXPECT_EQ (engine->midiCh[6].load(), 12);
    EXPECT_EQ (engine->midiCh[10].load(), 12);
    EXPECT_EQ (engine->noteLo[7].load(), 0);

    engine->nordSession.active = false;
    engine->setLayerMidiListenChannel (6, 1);
    EXPECT_EQ (engine->midiCh[10].load(), 12) << "an inactive session spreads nothing";
}

TEST (VedizurMidiRouting, BindingFollowsAKeyboardPluggedInAgainUnderANewIdentifier)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->setLayerMidiInputDevice (0, "24-0", "Teclado USB MIDI 1");
    engine->setLayerMidiInputDevice (4, "24-0", "Teclado USB MIDI 1");
    // Gives layer 4 a channel that differs from layer 0's although both use the same keyboard, so
    // the force map has to choose between 1 and 8.
    engine->setLayerMidiListenChannel (4, 8);
    engine->setLayerMidiInputDevice (2, "28-0", "Controlador");
    ChangeCounter changes (*engine);

    // Still connected under its identifier: nothing moves.
    EXPECT_EQ (engine->rebindMidiInputDevicesByName (devices ({ { "Teclado USB MIDI 1", "24-0" }, { "Controlador", "28-0" } })), 0);

    // Unplugged: the binding waits.
    EXPECT_EQ (engine->rebindMidiInputDevicesByName (devices ({ { "Controlador", "28-0" } })), 0);
    // The old identifier stays stored, as does the name by which the keyboard can be found when it
    // returns.
    EXPECT_EQ (engine->midiDev[0], "24-0");

    // Back under a new ALSA client number: both layers follow, with their channels.
    EXPECT_EQ (engine->rebindMidiInputDevicesByName (devices ({ { "Controlador", "28-0" }, { "Teclado USB MIDI 1", "36-0" } })), 2);
    EXPECT_EQ (engine->midiDev[0], "36-0");
    EXPECT_EQ (engine->midiDev[4], "36-0");
    EXPECT_EQ (engine->midiDev[2], "28-0");
    // The force map is rebuilt for the new identifier: layer 0 is the lowest bound layer, so its 1
    // is used and not layer 4's 8. The old identifier no longer forces anything.
    EXPECT_EQ (engine->forcedMidiChannelFor ("36-0"), 1);
    EXPECT_EQ (engine->forcedMidiChannelFor ("24-0"), 0);
    EXPECT_GT (changes.settle(), 0);
}

TEST (VedizurMidiRouting, TwoKeyboardsOfOneNameAreNotGuessed)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->setLayerMidiInputDevice (0, "24-0", "Teclado");
    engine->setLayerMidiInputDevice (1, "");   // any device
    engine->setLayerMidiInputDevice (3, "25-0");   // bound without a name: identifier only

    // The old identifier is gone and two devices carry its name, so either choice could be wrong
    // and layer 0 keeps its binding. Layer 3 has no name to search by, and layer 1 stays open to
    // any device.
    const auto twins = devices ({ { "Teclado", "40-0" }, { "Teclado", "41-0" } });
    EXPECT_EQ (engine->rebindMidiInputDevicesByName (twins), 0);
    EXPECT_EQ (engine->midiDev[0], "24-0");
    EXPECT_EQ (engine->midiDev[3], "25-0");
    EXPECT_TRUE (engine->midiDev[1].isEmpty());
}
