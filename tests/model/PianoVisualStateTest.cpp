// The key-state model: message sequences through both entry points, two writers racing, and the real-time calls
// never allocating.

#include "tests/support/AllocationTrap.h"
#include "model/PianoVisualState.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    // The routes a step can take. observe treats the pedal per channel; host and hostInverted both
    // go through observeHost, where one pedal serves all sixteen channels and the flag flips its
    // direction. latch, unlatch and clear use no MIDI message.
    enum class Via { observe, host, hostInverted, latch, unlatch, clear };

    struct Step
    {
        Via via;
        juce::MidiMessage message {};
    };

    Step on (int channel, int note, int velocity = 100, Via via = Via::observe)
    {
        // The cast selects JUCE's 7-bit velocity overload; the other one takes a float from 0 to
        // 1.
        return { via, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
    }
    Step off (int channel, int note, Via via = Via::observe) { return { via, juce::MidiMessage::noteOff (channel, note) }; }
    Step cc (int channel, int number, int value, Via via = Via::observe)
    {
        return { via, juce::MidiMessage::controllerEvent (channel, number, value) };
    }
    Step latch() { return { Via::latch }; }
    Step unlatch() { return { Via::unlatch }; }
    Step clear() { return { Via::clear }; }

    void apply (PianoVisualState& s, const Step& step)
    {
        switch (step.via)
        {
            case Via::observe:      s.observe (step.message); break;
            case Via::host:         s.observeHost (step.message, false); break;
            case Via::hostInverted: s.observeHost (step.message, true); break;
            case Via::latch:        s.applySustainLatch (true); break;
            case Via::unlatch:      s.applySustainLatch (false); break;
            case Via::clear:        s.clearAll(); break;
        }
    }

    struct NoteExpectation
    {
        int note;
        // Bit masks with channel c at bit c - 1, so channel 3 alone is 0x4. Strikes, in contrast,
        // are one count over all channels.
        uint32_t held, sounding;
        int strikes;
    };

    struct SequenceCase
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<NoteExpectation> notes;
        // Channels under sustain, in the same bit order; the engine-side pedal or the latch fills
        // it to 0xffff.
        uint32_t sustain;
        bool hostPedal = false;
        bool latched = false;
    };

    constexpr auto H = Via::host;
    constexpr auto HI = Via::hostInverted;
}

TEST (PianoVisualState, MessageSequencesLeaveTheKeysSoundingAndStruckAsPlayed)
{
    // A key's sounding bit outlives its held bit while its channel is sustained: pedal 64, note 60
    // on, note 60 off leaves held 0 and sounding 1, and pedal value 63 then takes that 1 away. The
    // engine side has two sources of sustain, the pedal and the latch, and releasing one keeps the
    // sound while the other is on.
    const std::vector<SequenceCase> cases = {
        { "a note-on with velocity 0 is a note-off and no strike",
          { on (1, 60), on (1, 60, 0) }, { { 60, 0, 0, 1 } }, 0 },
        { "channel 1 pedal down keeps a released key sounding",
          { cc (1, 64, 64), on (1, 60), off (1, 60) }, { { 60, 0, 1, 1 } }, 0x1 },
        { "pedal value 63 is up and silences the released key",
          { cc (1, 64, 64), on (1, 60), off (1, 60), cc (1, 64, 63) }, { { 60, 0, 0, 1 } }, 0 },
        { "a pedal on another channel holds nothing of channel 1",
          { cc (2, 64, 127), on (1, 60), off (1, 60) }, { { 60, 0, 0, 1 } }, 0x2 },
        { "the same key on two channels stays held on the other",
          { on (1, 60), on (2, 60), off (1, 60) }, { { 60, 0x2, 0x2, 2 } }, 0 },
        { "reset all controllers on a channel lifts that channel's pedal",
          { cc (1, 64, 127), on (1, 60), off (1, 60), on (1, 62), cc (1, 121, 0) }, { { 60, 0, 0, 1 }, { 62, 1, 1, 1 } }, 0 },
        { "all-notes-off through observe clears only its channel and keeps that channel's pedal",
          { cc (1, 64, 127), on (1, 60), on (2, 62), cc (1, 123, 0) }, { { 60, 0, 0, 1 }, { 62, 0x2, 0x2, 1 } }, 0x1 },
        { "all-sound-off through observe acts as all-notes-off",
          { on (3, 40), on (4, 40), cc (3, 120, 0) }, { { 40, 0x8, 0x8, 2 } }, 0 },
        { "the engine-side pedal on channel 5 sustains all sixteen channels",
          { cc (5, 64, 127, H), on (3, 60, 100, H), off (3, 60, H) }, { { 60, 0, 0x4, 1 } }, 0xffff, true },
        { "the engine-side pedal released silences what is not held",
          { cc (5, 64, 127, H), on (3, 60, 100, H), on (4, 61, 100, H), off (3, 60, H), cc (9, 64, 0, H) },
          { { 60, 0, 0, 1 }, { 61, 0x8, 0x8, 1 } }, 0 },
        { "an inverted pedal is down at value 0",
          { cc (1, 64, 0, HI), on (1, 60, 100, HI), off (1, 60, HI) }, { { 60, 0, 1, 1 } }, 0xffff, true },
        { "an inverted pedal is up at value 127",
          { cc (1, 64, 0, HI), on (1, 60, 100, HI), off (1, 60, HI), cc (1, 64, 127, HI) }, { { 60, 0, 0, 1 } }, 0 },
        { "with the latch set, pedal up changes nothing",
          { latch(), on (1, 60, 100, H), off (1, 60, H), cc (1, 64, 0, H) }, { { 60, 0, 1, 1 } }, 0xffff, false, true },
        { "clearing the latch with the pedal up silences what is not held",
          { latch(), on (1, 60, 100, H), on (1, 62, 100, H), off (1, 62, H), unlatch() },
          { { 60, 1, 1, 1 }, { 62, 0, 0, 1 } }, 0 },
        { "clearing the latch while the pedal is down keeps the sustain",
          { latch(), cc (1, 64, 127, H), on (1, 62, 100, H), off (1, 62, H), unlatch() }, { { 62, 0, 1, 1 } }, 0xffff, true },
        { "engine-side reset all controllers lifts the pedal",
          { cc (1, 64, 127, H), on (1, 60, 100, H), off (1, 60, H), cc (2, 121, 0, H) }, { { 60, 0, 0, 1 } }, 0 },
        { "all-notes-off through the engine side clears every channel and the sustain",
          { cc (1, 64, 127, H), on (1, 60, 100, H), on (2, 62, 100, H), cc (7, 123, 0, H) },
          { { 60, 0, 0, 1 }, { 62, 0, 0, 1 } }, 0 },
        { "clearAll keeps the strike counts and the latch",
          { latch(), on (1, 60), off (1, 60), on (1, 60), clear() }, { { 60, 0, 0, 2 } }, 0, false, true },
        { "system exclusive, clock, pitch bend, pressure and program change change nothing",
          { on (1, 60), { Via::observe, juce::MidiMessage::createSysExMessage ("\x7d\x01", 2) },
            { Via::host, juce::MidiMessage::midiClock() }, { Via::observe, juce::MidiMessage::pitchWheel (1, 0) },
            { Via::observe, juce::MidiMessage::channelPressureChange (1, 90) },
            { Via::observe, juce::MidiMessage::programChange (1, 5) }, cc (1, 7, 0) },
          { { 60, 1, 1, 1 } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PianoVisualState s;

        for (const auto& step : c.steps)
            apply (s, step);

        for (const auto& n : c.notes)
        {
            EXPECT_EQ (s.heldChannels[n.note].load(), n.held) << "note " << n.note;
            EXPECT_EQ (s.soundingChannels[n.note].load(), n.sounding) << "note " << n.note;
            EXPECT_EQ (s.strikeCount[n.note].load(), n.strikes) << "note " << n.note;
        }

        EXPECT_EQ (s.sustainChannels.load(), c.sustain);
        EXPECT_EQ (s.hostPedalDown.load(), c.hostPedal);
        EXPECT_EQ (s.sustainLatched.load(), c.latched);

        // Covers all notes, not just the listed ones: a channel that holds a key must also sound
        // it. Held 0x3 with sounding 0x1 would leave 0x2 here.
        for (int note = 0; note < PianoVisualState::numNotes; ++note)
            EXPECT_EQ (s.heldChannels[note].load() & ~s.soundingChannels[note].load(), 0u) << "note " << note;
    }
}

TEST (PianoVisualState, StrikeCountsWrapAroundInsteadOfStopping)
{
    PianoVisualState s;
    // From 2147483647 the next strike must give -2147483648, so a reader can rely on the count
    // changing but not on it growing.
    s.strikeCount[64].store (std::numeric_limits<int32_t>::max());
    s.observe (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1));
    EXPECT_EQ (s.strikeCount[64].load(), std::numeric_limits<int32_t>::min());
}

//==============================================================================
namespace
{
    /** Runs `writer` on a second thread until stopped, counting its completed passes. Every few passes it offers
        its core: where it shares one with the test's thread, which waits on its passes, that thread would
        otherwise get the core back only at the scheduler's next tick, a few milliseconds every round. */
    struct SecondWriter
    {
        // The body is copied into the thread's lambda, but whatever it captures by reference must
        // outlive this object. The lambda also holds this, so the object has to stay where it was
        // built.
        template <typename Body>
        explicit SecondWriter (Body body)
            : thread ([this, body]
              {
                  while (! stop.load())
                  {
                      body();

                      // fetch_add returns the count before this pass, so the yield comes after
                      // passes 8, 16 and so on.
                      if ((passes.fetch_add (1) & 7u) == 7u)
                          std::this_thread::yield();
                  }
              })
        {}

        // Destroying a std::thread that is still joinable ends the program, so a test that returns
        // early is joined here.
        ~SecondWriter() { finish(); }

        void finish()
        {
            stop.store (true);

            // finish() runs twice when a test calls it ahead of the destructor; the second time
            // nothing is left to join.
            if (thread.joinable())
                thread.join();
        }

        /** Waits until the writer finished two passes that began after this call. */
        void awaitTwoPasses() const
        {
            // Waiting for one pass would not be enough: with 5 passes done, the sixth may have
            // started before this call, while the seventh can only start after it. The stop check
            // keeps the wait from hanging on a writer that has been told to finish.
            const auto start = passes.load();

            while (passes.load() < start + 2 && ! stop.load())
                std::this_thread::yield();
        }

        std::atomic<bool> stop { false };
        std::atomic<uint64_t> passes { 0 };
        // Declared last because members are initialised in order and the new thread reads stop and
        // passes at once.
        std::thread thread;
    };
}

namespace
{
    /** Runs `body` on a second thread during each round the test opens and never between them, one thread for
        all the rounds: each round races the writer as a second writer started for it would, without a thread's
        start and end in every round. */
    struct RoundWriter
    {
        template <typename Body>
        explicit RoundWriter (Body body)
            : thread ([this, body]
              {
                  // An odd round is open; the writer tells that it has left an even one's body behind.
                  for (auto r = round.load(); ! stop.load(); r = round.load())
                  {
                      if ((r & 1u) != 0)
                      {
                          body();

                          if ((passes.fetch_add (1) & 7u) == 7u)
                              std::this_thread::yield();
                      }
                      else
                      {
                          // The thread that runs the body also stores this, so an even number
                          // appearing in closed proves that no body is still running.
                          closed.store (r);
                          std::this_thread::yield();
                      }
                  }
              })
        {}

        ~RoundWriter()
        {
            // stop is tested before each turn of the loop, in open and closed rounds alike, so the
            // join returns even if a test leaves in the middle of a round.
            stop.store (true);
            thread.join();
        }

        /** Opens a round and waits until the writer finished two passes that began in it. */
        void openAndAwaitTwoPasses()
        {
            // The number goes up by one at each opening and closing: 0 is closed, 1 open, 2
            // closed. Opening and closing must take turns, since a second opening in a row would
            // make the number even and the wait below would not end.
            round.fetch_add (1);
            // Passes counted from here on belong to this round, because the preceding close() left
            // no body running.
            const auto start = passes.load();

            while (passes.load() < start + 2)
                std::this_thread::yield();
        }

        /** Closes the round and waits until the writer is out of its body. */
        void close()
        {
            // r is the new even number, and the wait asks for exactly that value, so one left in
            // closed by an earlier round does not end it.
            const auto r = round.fetch_add (1) + 1;

            while (closed.load() != r)
                std::this_thread::yield();
        }

        std::atomic<bool> stop { false };
        std::atomic<uint64_t> round { 0 }, closed { 0 }, passes { 0 };
        std::thread thread;
    };
}

TEST (PianoVisualState, ASustainReleaseRacingANoteOnNeverLeavesAHeldKeySilent)
{
    // Declared ahead of the writer, whose body refers to them: locals are destroyed in reverse
    // order, so the thread is joined while they still exist.
    PianoVisualState s;
    const auto down = juce::MidiMessage::controllerEvent (1, 64, 127);
    const auto up = juce::MidiMessage::controllerEvent (1, 64, 0);
    int round = 0;

    // The engine's blocks toggle the pedal and the latch; each release takes unheld bits out of every note.
    SecondWriter engine ([&]
    {
        // Each pass holds three releases, of the engine-side pedal, the latch and channel 1's own
        // pedal, and ends with nothing sustained.
        s.observeHost (down, false);
        s.observeHost (up, false);
        s.applySustainLatch (true);
        s.applySustainLatch (false);
        s.observe (down);
        s.observe (up);
    });

    std::vector<juce::MidiMessage> presses, releases;

    for (int note = 24; note < 104; ++note)
    {
        presses.push_back (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90));
        releases.push_back (juce::MidiMessage::noteOff (1, note));
    }

    int silentHeldKeys = 0;

    for (round = 0; round < 3000 && silentHeldKeys == 0; ++round)
    {
        for (const auto& m : presses)
            s.observe (m);

        // Only this thread changes channel 1's held bits, so every key it holds must sound once the other
        // writer has finished whatever pass was running when it pressed.
        engine.awaitTwoPasses();

        // The writer keeps running during these reads, so a release that clears a held key's bit
        // even for a moment can be caught as well. All presses are on channel 1, hence the test of
        // bit 0 alone.
        for (int note = 24; note < 104; ++note)
            if ((s.soundingChannels[note].load() & 1u) == 0)
                ++silentHeldKeys;

        // The keys are let go so that the next round has fresh presses for the releases to race
        // with.
        for (const auto& m : releases)
            s.observe (m);
    }

    engine.finish();
    EXPECT_EQ (silentHeldKeys, 0) << "after " << round << " rounds";
}

TEST (PianoVisualState, AResetRacingNoteOnsLeavesEveryHeldKeySounding)
{
    PianoVisualState s;
    std::vector<juce::MidiMessage> presses;

    // Spreads the notes over all sixteen channels, so note 17 goes to channel 2 and owns bit 0x2.
    for (int note = 0; note < 128; ++note)
        presses.push_back (juce::MidiMessage::noteOn (1 + note % 16, note, (juce::uint8) 90));

    int violations = 0;
    RoundWriter transportReset ([&] { s.clearAll(); });

    for (int round = 0; round < 1500 && violations == 0; ++round)
    {
        // Each key is pressed once while the resets run: a press that loses its sounding bit is not repaired by a
        // later one.
        transportReset.openAndAwaitTwoPasses();

        // The resets awaited above have also cleared the keys held from the round before, so each
        // press meets a key that is not held.
        for (const auto& m : presses)
            s.observe (m);

        // Once the resets are out of the way nothing writes to the state, and the two loads below
        // describe the same moment.
        transportReset.close();

        // A key that a reset took entirely, held and sounding, is allowed; only held without
        // sounding counts.
        for (int note = 0; note < 128; ++note)
            if ((s.heldChannels[note].load() & ~s.soundingChannels[note].load()) != 0)
                ++violations;
    }

    EXPECT_EQ (violations, 0);
}

TEST (PianoVisualState, TheRealTimeCallsNeverAllocate)
{
    PianoVisualState s;
    // Built ahead of the trap, so their construction falls outside its lifetime. They cover notes,
    // both pedal directions, the reset and clearing controllers, and a pitch bend that changes
    // nothing.
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::controllerEvent (1, 64, 0),
        juce::MidiMessage::controllerEvent (2, 121, 0), juce::MidiMessage::controllerEvent (3, 123, 0),
        juce::MidiMessage::controllerEvent (3, 120, 0), juce::MidiMessage::pitchWheel (1, 100),
    };

    belvarion::test::AllocationTrap trap;

    for (const auto& m : messages)
    {
        s.observe (m);
        // Each message takes all three routes, because pedal and clearing controllers act
        // differently on the engine side.
        s.observeHost (m, false);
        s.observeHost (m, true);
    }

    s.applySustainLatch (true);
    s.applySustainLatch (false);
    s.clearAll();

    EXPECT_EQ (trap.count(), 0);
}
