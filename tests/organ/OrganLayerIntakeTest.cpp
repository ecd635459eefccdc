// The organ layer's MIDI intake: channels to manuals, counting, event order at one position, the queue bound,
// carried events, the held sustain of the transistor and pipe families and the controllers with special meaning.

#include "tests/organ/OrganTestHelpers.h"

#include <gtest/gtest.h>

using namespace solmeaorgan;
using organtest::preparedOrgan;

namespace
{
    bool renderWith (SolmeaOrganLayerProcessor& organ, std::initializer_list<std::pair<int, juce::MidiMessage>> events, int length = 512)
    {
        juce::AudioBuffer<float> buffer (2, length);
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e.second, e.first);
        return organ.processBlock (buffer, midi, nullptr);
    }

    juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }
}

TEST (OrganLayerIntake, ChannelsBecomeManualsAndOthersAreCounted)
{
    auto organ = preparedOrgan (1);
    ASSERT_TRUE (renderWith (*organ, { { 0, organtest::noteOn (2, 60, 100) } }));
    EXPECT_EQ (organ->tonewheelEngine().diagnostics().lowerActiveNotes, 1u);

    // Velocity 0 on channel 2 is a note-off of the lower manual.
    ASSERT_TRUE (renderWith (*organ, { { 0, organtest::noteOn (2, 60, 0) } }, 4800));
    EXPECT_EQ (organ->tonewheelEngine().diagnostics().lowerActiveNotes, 0u);

    ASSERT_TRUE (renderWith (*organ, {
        { 0, organtest::noteOn (4, 60, 100) },
        { 1, juce::MidiMessage::programChange (4, 3) },
        { 2, cc (16, 7, 10) },
        { 3, juce::MidiMessage::pitchWheel (5, 100) },
        { 4, juce::MidiMessage::programChange (1, 3) },
        { 5, juce::MidiMessage::channelPressureChange (1, 30) },
    }));

    const auto d = organ->diagnostics();
    EXPECT_EQ (d.ignoredChannelEvents, 3u);
    EXPECT_EQ (d.midiEvents, 2u + 6u);
    EXPECT_EQ (organ->activeNoteCount(), 0);
}

TEST (OrganLayerIntake, AllNotesOffStandsAfterTheNotesOfItsPosition)
{
    auto organ = preparedOrgan (2);
    organtest::cleanVoice (*organ);

    // The all-notes-off arrives first, the note-on second, at the same position: the note is still released.
    ASSERT_TRUE (renderWith (*organ, { { 10, cc (1, 123, 0) }, { 10, organtest::noteOn (1, 60, 100) } }));
    const auto out = organtest::render (*organ, 20, 512);
    EXPECT_EQ (organ->activeNoteCount(), 0);
    EXPECT_LT (organtest::rms (out, 0, 5120, 5120), 1.0e-5);

    // All-sound-off behaves the same way; a note after it keeps playing.
    ASSERT_TRUE (renderWith (*organ, { { 20, cc (1, 120, 0) }, { 20, organtest::noteOn (1, 64, 100) }, { 21, organtest::noteOn (1, 67, 100) } }));
    organtest::render (*organ, 20, 512);
    EXPECT_EQ (organ->activeNoteCount(), 1);
}

TEST (OrganLayerIntake, TheQueueHoldsAThousandAndTwentyFourEvents)
{
    auto organ = preparedOrgan (3);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 1025; ++i)
        midi.addEvent (cc (1, 64, i % 2 == 0 ? 127 : 0), 600 + i % 100); // all beyond this block: nothing dispatched yet

    ASSERT_TRUE (organ->processBlock (buffer, midi, nullptr));
    const auto d = organ->diagnostics();
    EXPECT_EQ (d.queueOverflows, 1u);
    EXPECT_EQ (d.queuedEvents, 1024u);
    EXPECT_EQ (d.midiEvents, 1025u);
}

TEST (OrganLayerIntake, EventsBeyondTheBlockWaitForTheirSample)
{
    auto organ = preparedOrgan (4, 512);
    ASSERT_TRUE (renderWith (*organ, { { 700, organtest::noteOn (1, 60, 100) } }));
    EXPECT_EQ (organ->diagnostics().queuedEvents, 1u);
    EXPECT_EQ (organ->activeNoteCount(), 0);

    ASSERT_TRUE (renderWith (*organ, {}, 188));
    EXPECT_EQ (organ->activeNoteCount(), 0);
    ASSERT_TRUE (renderWith (*organ, {}, 1));
    EXPECT_EQ (organ->activeNoteCount(), 1);
    EXPECT_EQ (organ->diagnostics().queuedEvents, 0u);
}

TEST (OrganLayerIntake, PipeFamilyHoldsTheSustainPedalItself)
{
    // A released pipe rings out through its release (the pedal's rank for almost 4 s): count live note slots only
    // after that, so a slot still counted is one whose key the intake holds down.
    constexpr int ringOut = 4 * 48000;
    auto organ = preparedOrgan (5, 512, SolmeaOrganFamily::pipe);
    auto& pipe = organ->pipeEngine();

    ASSERT_TRUE (renderWith (*organ, { { 0, organtest::noteOn (1, 60, 100) }, { 1, cc (1, 64, 127) }, { 2, juce::MidiMessage::noteOff (1, 60) } }));
    ASSERT_TRUE (renderWith (*organ, {}, ringOut));
    EXPECT_EQ (pipe.activeDivisionVoiceCount(), 1u); // the note-off waits for the pedal

    ASSERT_TRUE (renderWith (*organ, { { 7, cc (1, 64, 0) } }, ringOut));
    EXPECT_EQ (pipe.activeDivisionVoiceCount(), 0u);

    // Pressed again before the pedal rises: the pedal release sends nothing for it.
    ASSERT_TRUE (renderWith (*organ, { { 0, organtest::noteOn (2, 62, 100) }, { 1, cc (2, 64, 127) }, { 2, juce::MidiMessage::noteOff (2, 62) },
                                       { 3, organtest::noteOn (2, 62, 100) }, { 4, cc (2, 64, 0) } }, ringOut));
    EXPECT_EQ (pipe.activeDivisionVoiceCount(), 1u);

    // The pedal is per manual: a pedal on channel 1 does not hold channel 3.
    ASSERT_TRUE (renderWith (*organ, { { 0, cc (1, 64, 127) }, { 1, organtest::noteOn (3, 36, 100) }, { 2, juce::MidiMessage::noteOff (3, 36) } }, ringOut));
    EXPECT_EQ (pipe.activeDivisionVoiceCount(), 1u);
}

TEST (OrganLayerIntake, TransistorFamilyPlaysOnlyTheUpperManual)
{
    auto organ = preparedOrgan (6, 512, SolmeaOrganFamily::transistor);
    ASSERT_TRUE (renderWith (*organ, { { 0, organtest::noteOn (3, 40, 100) }, { 0, organtest::noteOn (2, 41, 100) } }));
    EXPECT_EQ (organ->diagnostics().ignoredChannelEvents, 2u);
    EXPECT_EQ (organ->diagnostics().rejectedEvents, 0u);
    EXPECT_EQ (organ->activeNoteCount(), 0);

    ASSERT_TRUE (renderWith (*organ, { { 0, organtest::noteOn (1, 60, 100) } }));
    EXPECT_EQ (organ->activeNoteCount(), 1);
}

TEST (OrganLayerIntake, ResetControllersReleasesSustainAndRestoresExpression)
{
    auto organ = preparedOrgan (7);
    organtest::cleanVoice (*organ);

    ASSERT_TRUE (renderWith (*organ, { { 0, cc (1, 7, 64) }, { 0, cc (1, 11, 0) }, { 1, cc (1, 64, 127) },
                                       { 2, organtest::noteOn (1, 60, 100) }, { 300, juce::MidiMessage::noteOff (1, 60) } }));
    EXPECT_FLOAT_EQ (organ->diagnostics().midiExpression, 0.0f);
    organtest::render (*organ, 10, 512);
    EXPECT_EQ (organ->activeNoteCount(), 1); // held by the pedal

    ASSERT_TRUE (renderWith (*organ, { { 0, cc (1, 121, 0) } }, 9600));
    EXPECT_EQ (organ->activeNoteCount(), 0);
    EXPECT_FLOAT_EQ (organ->diagnostics().midiExpression, 1.0f);
    EXPECT_FLOAT_EQ (organ->diagnostics().midiVolume, 64.0f / 127.0f);
}

TEST (OrganLayerIntake, PitchBendIsAcceptedAndCountedOnce)
{
    auto organ = preparedOrgan (8);
    ASSERT_TRUE (renderWith (*organ, { { 5, juce::MidiMessage::pitchWheel (1, 12000) } }));
    EXPECT_EQ (organ->diagnostics().unsupportedEvents, 1u);
    EXPECT_EQ (organ->diagnostics().rejectedEvents, 0u);
}

TEST (OrganLayerIntake, StrayBytesAndSystemMessagesAreSkipped)
{
    auto organ = preparedOrgan (9);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const juce::uint8 stray[] = { 0x3C, 0x40 };
    const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x00, 0xF7 };
    const juce::uint8 shortNote[] = { 0x90 };
    midi.addEvent (stray, 2, 0);
    midi.addEvent (sysex, 4, 1);
    midi.addEvent (shortNote, 1, 2);
    midi.addEvent (juce::MidiMessage::midiClock(), 3);
    ASSERT_TRUE (organ->processBlock (buffer, midi, nullptr));
    EXPECT_EQ (organ->diagnostics().midiEvents, 3u); // a lone data byte never enters a MIDI buffer
    EXPECT_EQ (organ->activeNoteCount(), 0); // the one-byte note-on became a note-off of note 0
}
