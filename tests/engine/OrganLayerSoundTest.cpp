// What a layer with the built-in organ plays: the tonewheel's three manuals from MIDI channels 1 to 3, the drawbars,
// percussion, scanner vibrato and rotary cabinet as the rendered sound shows them, the same sound from the same seed,
// and an audio block that never allocates.

#include "tests/engine/OrganLayerFixtures.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace belvarion::test;

namespace
{
    // Tests here build an engine rig, load an organ into a layer, set its drawbars or switches,
    // render blocks with MIDI events and measure the returned buffer by pitch, power at one
    // frequency, RMS level or level movement. The helpers cycleFrequencies and levelMovement turn
    // sample counts into hertz through the constant below, so a rig they measure has to run at
    // that same rate. A note started by recordNote stays down when it returns, which lets a later
    // record call continue or release it. Sound is mostly measured some 8000 samples or more after
    // the key, so that the attack does not colour the result.
    constexpr double rate = 48000.0;

    /** Frequencies of successive upward zero crossings (linearly interpolated) over a stretch. */
    std::vector<double> cycleFrequencies (const juce::AudioBuffer<float>& b, int start, int length)
    {
        std::vector<double> result;
        const auto* d = b.getReadPointer (0, start);
        double last = -1.0;

        for (int i = 1; i < length; ++i)
        {
            // The strict test on one side and the inclusive one on the other count a sample of
            // exactly zero once, and they keep the divisor below from being zero.
            if (d[i - 1] < 0.0f && d[i] >= 0.0f)
            {
                // Both parts of the quotient are negative, so it lies between 0 and 1: samples of
                // -0.25 and 0.75 cross a quarter of a step after the first. Whole-sample crossings
                // would be too coarse here, because 440 Hz has a cycle of 109.09 samples, and
                // cycles of 109 or 110 samples would read as 440.4 or 436.4 Hz on a perfectly
                // steady tone.
                const double crossing = (i - 1) + d[i - 1] / (double) (d[i - 1] - d[i]);

                // The first crossing only sets the starting point; n crossings give n - 1
                // frequencies.
                if (last >= 0.0)
                    result.push_back (rate / (crossing - last));

                last = crossing;
            }
        }

        return result;
    }

    double spread (const std::vector<double>& values)
    {
        // With no values minmax_element returns the end iterator twice, which must not be
        // dereferenced.
        if (values.empty())
            return 0.0;

        const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
        return *hi - *lo;
    }

    /** The level of a stretch in 10 ms steps, and the share of its movement that swings between `lo` and `hi`
        times a second (the rest moves slower or faster). */
    struct LevelMovement { double depth; double shareInBand; };

    LevelMovement levelMovement (const juce::AudioBuffer<float>& b, int start, int length, double lo, double hi)
    {
        // 480 samples are 10 ms only at 48 kHz. The stretch must hold at least one full window,
        // since the mean divides by the number of levels; a remainder shorter than a window is
        // dropped.
        const int window = 480;
        std::vector<double> levels;

        for (int s = start; s + window <= start + length; s += window)
            levels.push_back (rms (b, 0, s, window));

        double mean = 0.0;

        for (auto v : levels)
            mean += v;

        mean /= (double) levels.size();

        const double stepRate = rate / window;
        double inBand = 0.0, total = 0.0;

        // A plain discrete Fourier transform of the level curve. Bin 0 is left out because it is
        // the constant level, and the bins stop below half the step rate. For 96000 samples there
        // are 200 levels at 100 a second, so bin k stands for k * 0.5 Hz and a band of 3 to 12 Hz
        // collects bins 6 to 24.
        for (int k = 1; k < (int) levels.size() / 2; ++k)
        {
            double re = 0.0, im = 0.0;

            for (size_t i = 0; i < levels.size(); ++i)
            {
                const double w = juce::MathConstants<double>::twoPi * k * (double) i / (double) levels.size();
                re += (levels[i] - mean) * std::cos (w);
                im -= (levels[i] - mean) * std::sin (w);
            }

            const double power = re * re + im * im;
            const double frequency = k * stepRate / (double) levels.size();
            total += power;

            if (frequency >= lo && frequency <= hi)
                inBand += power;
        }

        // Depth is relative to the mean level: levels from 0.1 to 0.3 around a mean of 0.2 give
        // 1.0. The two guards make a silent stretch return zeros instead of dividing by zero.
        return { spread (levels) / std::max (mean, 1.0e-12), total > 0.0 ? inBand / total : 0.0 };
    }
}

//==============================================================================
TEST (OrganLayerSound, EachOfTheFirstThreeChannelsPlaysItsManual)
{
    // otherChannel runs 2, 3, 1 over the cases, so each manual is also checked once as the silent
    // one.
    struct Case { int channel; int note; int drawbar; double pitch; int otherChannel; };

    // The pedal's 16' sounds an octave below its key.
    const Case cases[] {
        { 1, 69, OrganParam::upper8, 440.0, 2 },
        { 2, 57, OrganParam::lower8, 220.0, 3 },
        { 3, 48, OrganParam::pedal16, 65.41, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        EngineRig rig (rate, 256);
        ASSERT_NE (loadOrgan (*rig.engine, 2), nullptr);
        singleDrawbar (*rig.engine, 2, c.drawbar);
        record (rig, 20);

        const auto played = recordNote (rig, c.channel, c.note, 120);
        ASSERT_TRUE (allFinite (played));
        // The search range of 0.8 to 1.25 times the pitch leaves out both neighbouring octaves, so
        // a wrong footage cannot be found as the peak. For the pedal, key 48 is 130.81 Hz and its
        // 16' half of that.
        EXPECT_NEAR (dominantFrequency (played, 0, 8000, 16000, rate, c.pitch * 0.8, c.pitch * 1.25), c.pitch, 0.5);

        const double level = rms (played, 0, 8000, 16000);
        EXPECT_GT (level, 0.01);
        EXPECT_LT (level, 0.7);

        // Released, the manual falls silent.
        const auto released = record (rig, 60, [&] (int b, juce::MidiBuffer& m)
        {
            if (b == 0)
                m.addEvent (noteOff (c.channel, c.note), 0);
        });
        // Measuring starts 9000 samples, about 190 ms, after the key goes up, which leaves the
        // release time to end. A hundredth of the held level is 40 dB down.
        EXPECT_LT (rms (released, 0, 9000, 6000), level * 0.01);

        // The same key on another manual, whose drawbars are all in, stays silent.
        const auto elsewhere = recordNote (rig, c.otherChannel, c.note, 60);
        EXPECT_LT (rms (elsewhere, 0, 8000, 7000), level * 0.01);
    }
}

TEST (OrganLayerSound, ChannelsAboveThreePlayTheUpperManual)
{
    EngineRig rig (rate, 256);
    ASSERT_NE (loadOrgan (*rig.engine, 0), nullptr);
    singleDrawbar (*rig.engine, 0, OrganParam::upper8);
    record (rig, 20);

    // Channel 9 has no manual of its own, and only an upper drawbar is out, so a 440 Hz tone can
    // come from the upper manual alone.
    const auto played = recordNote (rig, 9, 69, 100);
    EXPECT_NEAR (dominantFrequency (played, 0, 8000, 16000, rate, 400.0, 480.0), 440.0, 0.5);
}

TEST (OrganLayerSound, DrawbarsShapeTheSpectrum)
{
    EngineRig rig (rate, 256);
    auto* organ = loadOrgan (*rig.engine, 1);
    ASSERT_NE (organ, nullptr);
    singleDrawbar (*rig.engine, 1, OrganParam::upper8);
    record (rig, 20);

    const auto only8 = recordNote (rig, 1, 69, 100);
    const double fundamental = powerAt (only8, 0, 8000, 16000, 440.0, rate);
    const double octaveBefore = powerAt (only8, 0, 8000, 16000, 880.0, rate);

    // Pulling the 4' drawbar out adds the octave; pushing the 8' in takes the fundamental away.
    organ->setParameterPlain (OrganParam::upper4, 8.0f);
    organ->setParameterPlain (OrganParam::upper8, 0.0f);
    // No event is sent: the key from recordNote is still down, so this is the same note heard
    // after the drawbars moved.
    const auto only4 = record (rig, 100);

    EXPECT_GT (decibels (powerAt (only4, 0, 8000, 16000, 880.0, rate) / octaveBefore), 30.0);
    EXPECT_LT (decibels (powerAt (only4, 0, 8000, 16000, 440.0, rate) / fundamental), -30.0);
    // The range holds both 440 and 880 Hz, so the peak has to have moved from one to the other.
    EXPECT_NEAR (dominantFrequency (only4, 0, 8000, 16000, rate, 400.0, 1000.0), 880.0, 0.5);
}

TEST (OrganLayerSound, PercussionSoundsADecayingThirdHarmonic)
{
    // Renders A4 in a fresh engine and returns the power at 1320 Hz, three times 440, first from
    // 200 to 5000 samples after recording starts and then one second in. With the 8' drawbar alone
    // out, the run without percussion gives the level to compare with.
    const auto thirdHarmonic = [] (bool percussion)
    {
        EngineRig rig (rate, 256);
        auto* organ = loadOrgan (*rig.engine, 3);
        singleDrawbar (*rig.engine, 3, OrganParam::upper8);
        organ->setParameterPlain (OrganParam::percussionEnabled, percussion ? 1.0f : 0.0f);
        organ->setParameterPlain (OrganParam::percussionHarmonic, 1.0f);  // third
        organ->setParameterPlain (OrganParam::percussionVolume, 1.0f);    // normal
        organ->setParameterPlain (OrganParam::percussionDecay, 0.0f);     // fast
        record (rig, 20);

        const auto played = recordNote (rig, 1, 69, 250);
        return std::pair { powerAt (played, 0, 200, 4800, 1320.0, rate), powerAt (played, 0, 48000, 4800, 1320.0, rate) };
    };

    const auto [onAttack, onLater] = thirdHarmonic (true);
    const auto [offAttack, offLater] = thirdHarmonic (false);

    EXPECT_GT (decibels (onAttack / offAttack), 20.0) << "the percussion strikes the third harmonic";
    EXPECT_GT (decibels (onAttack / onLater), 20.0) << "and it dies away while the key is held";
    // The control run: without percussion the harmonic may not grow by 3 dB or more while the key
    // is held.
    EXPECT_LT (decibels (offLater / offAttack), 3.0);
}

TEST (OrganLayerSound, ScannerVibratoSweepsThePitch)
{
    const auto pitchSpread = [] (float mode)
    {
        EngineRig rig (rate, 256);
        auto* organ = loadOrgan (*rig.engine, 0);
        singleDrawbar (*rig.engine, 0, OrganParam::upper8);
        organ->setParameterPlain (OrganParam::scannerMode, mode);
        record (rig, 20);

        const auto played = recordNote (rig, 1, 69, 150);
        // Half a second holds about 220 cycles of A4. The 8' drawbar alone keeps the wave simple
        // enough to have one upward crossing a cycle, which the frequency list depends on.
        return spread (cycleFrequencies (played, 9600, 24000));
    };

    const double off = pitchSpread (0.0f);
    const double v3 = pitchSpread (3.0f);
    EXPECT_LT (off, 1.0) << "a steady tone without the scanner";
    EXPECT_GT (v3, 4.0) << "vibrato 3 sweeps the pitch of 440 Hz by several hertz";
}

TEST (OrganLayerSound, TheLayersRotaryChoiceAndAmountDriveTheCabinet)
{
    EngineRig rig (rate, 256);
    auto* organ = loadOrgan (*rig.engine, 5);
    ASSERT_NE (organ, nullptr);
    auto& L = rig.engine->layers[5];

    struct Case { int choice; float mode; };

    // The layer's choice and the organ's mode number the speeds differently: choice 0 becomes mode
    // 1, choice 1 becomes mode 0, and 2 stays 2.
    for (const auto& c : { Case { 2, 2.0f }, Case { 1, 0.0f }, Case { 0, 1.0f } })
    {
        *L.rotMode = c.choice;
        *L.rotAmt = 0.37f;
        // The values written to the layer are expected in the organ after one rendered block.
        rig.render();
        EXPECT_EQ (organ->parameterPlain (OrganParam::rotaryMode), c.mode);
        EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::rotaryMix), 0.37f);
    }

    // Sound: with the rotors fast a held note swirls several times a second; slow or stopping, it moves slower.
    const auto movement = [] (int choice)
    {
        EngineRig r (rate, 256);
        loadOrgan (*r.engine, 5);
        singleDrawbar (*r.engine, 5, OrganParam::upper8);
        *r.engine->layers[5].rotMode = choice;
        *r.engine->layers[5].rotAmt = 1.0f;
        // 750 blocks are four seconds. Only the last two are measured, so the rotors have two
        // seconds to settle at the chosen speed.
        const auto played = recordNote (r, 1, 69, 750);
        return levelMovement (played, 96000, 96000, 3.0, 12.0);
    };

    const auto fast = movement (2);
    const auto slow = movement (0);
    const auto stopped = movement (1);
    EXPECT_GT (fast.depth, 0.3);
    EXPECT_GT (fast.shareInBand, 0.6);
    EXPECT_LT (slow.shareInBand, 0.1);
    EXPECT_LT (stopped.shareInBand, 0.2);
}

TEST (OrganLayerSound, TheSameLayerAndMidiGiveTheSameSamples)
{
    const auto take = [] (int layer)
    {
        EngineRig rig (rate, 256);
        loadOrgan (*rig.engine, layer);
        *rig.engine->layers[(size_t) layer].rotMode = 2;

        // The notes cover all three manuals and fall inside the block rather than at its start,
        // and one is released later while the others hold, so event timing is part of what has to
        // repeat.
        return record (rig, 200, [] (int b, juce::MidiBuffer& m)
        {
            if (b == 1)
            {
                m.addEvent (noteOn (1, 60, 100), 17);
                m.addEvent (noteOn (1, 64, 90), 40);
                m.addEvent (noteOn (2, 48, 80), 99);
                m.addEvent (noteOn (3, 36, 70), 130);
            }
            else if (b == 150)
            {
                m.addEvent (noteOff (1, 64), 5);
            }
        });
    };

    const auto first = take (6);
    const auto second = take (6);
    ASSERT_TRUE (allFinite (first));
    // Two silent takes would also match bit for bit, so the sound is checked first.
    ASSERT_GT (rms (first, 0, 10000, 20000), 0.01);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (first.getReadPointer (c), second.getReadPointer (c),
                                sizeof (float) * (size_t) first.getNumSamples()), 0);

    // Another layer's organ has its own seed, and with it its own wheels.
    const auto other = take (7);
    bool differs = false;

    for (int i = 0; i < other.getNumSamples() && ! differs; ++i)
        differs = other.getSample (0, i) != first.getSample (0, i);

    EXPECT_TRUE (differs);
}

TEST (OrganLayerSound, DeviceBlocksAboveTheOrgansSubBlockStillSound)
{
    EngineRig rig (rate, 16384);
    auto* organ = loadOrgan (*rig.engine, 4);
    ASSERT_NE (organ, nullptr);
    EXPECT_GE (organ->preparedMaximumBlock(), 16384);
    singleDrawbar (*rig.engine, 4, OrganParam::upper8);
    rig.render();

    // Two blocks make 32768 samples; the pitch below is measured over exactly the second one.
    const auto played = recordNote (rig, 1, 69, 2);
    EXPECT_GT (rms (played, 0, 20000, 12000), 0.01);
    EXPECT_NEAR (dominantFrequency (played, 0, 16384, 16384, rate, 400.0, 480.0), 440.0, 0.5);
}

TEST (OrganLayerSound, TheAudioBlockNeverAllocatesWithOrganLayers)
{
    EngineRig rig (rate, 256);
    ASSERT_NE (loadOrgan (*rig.engine, 0), nullptr);
    ASSERT_NE (loadOrgan (*rig.engine, 8, SolmeaOrganFamily::pipe), nullptr);
    *rig.engine->layers[0].rotMode = 2;
    record (rig, 4);

    juce::MidiBuffer midi;
    // The MIDI buffer gets its room here and the audio buffer is made beforehand, so neither has
    // to grow while allocations are counted.
    midi.ensureSize (4096);
    juce::AudioBuffer<float> out (2, 256);

    const auto block = [&] (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        midi.clear();

        for (const auto& e : events)
            midi.addEvent (e.first, e.second);

        // The trap is set after the events are added and covers processBlock alone.
        AllocationTrap trap;
        rig.engine->processBlock (out, midi);
        return trap.count();
    };

    EXPECT_EQ (block ({ { noteOn (1, 60, 100), 0 }, { noteOn (1, 67, 100), 3 }, { noteOn (2, 48, 90), 10 },
                        { noteOn (3, 36, 90), 20 } }), 0);
    EXPECT_EQ (block ({ { cc (1, 64, 127), 5 }, { cc (1, 11, 60), 9 }, { juce::MidiMessage::pitchWheel (1, 9000), 12 } }), 0);
    *rig.engine->layers[0].rotMode = 0;
    *rig.engine->layers[0].rotAmt = 0.4f;
    // Key 60 goes up while the sustain pedal from the previous block is still down, and the pedal
    // follows 40 samples later, so both ways of ending a note are run.
    EXPECT_EQ (block ({ { noteOff (1, 60), 0 }, { cc (1, 64, 0), 40 } }), 0);
    EXPECT_EQ (block ({ { cc (1, 123, 0), 0 }, { cc (1, 120, 0), 1 } }), 0);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (block ({ { noteOn (1, 40 + i, 100), i }, { noteOff (1, 39 + i), i + 1 } }), 0);

    EXPECT_TRUE (allFinite (out));
}
