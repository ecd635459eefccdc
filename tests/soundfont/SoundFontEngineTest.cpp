/*
 * Builds small SoundFonts on the fly, loads them into a player, sends it note and controller
 * calls, and measures the audio that comes out. Pitch is judged from zero crossings and loudness
 * from peaks, mostly late in a rendering, where the tone is steady. A released note ends only as
 * further frames are rendered, so tests render a stretch before they expect the player to be
 * quiet. Within a test the player keeps its held notes, pedal, wheel and preset from step to step,
 * so the order of the steps matters.
 */
#include "soundfont/SoundFontEngine.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace belvarion::test;
using solmeasf2::SoundFontInstance;

namespace
{
    // Differs from the 44.1 kHz of the test samples, so a note at its original pitch is resampled
    // too: 441 Hz has a period of about 108.8 frames here instead of 100.
    constexpr double rate = 48000.0;

    // A SoundFont of two presets: 441 Hz sines (100-frame periods at 44.1 kHz) sounding at their original pitch
    // on A4 (69): "Sine" at half scale, and "Quiet Sine" 20 dB lower on bank 1. Their release is 1 ms.
    juce::File twoPresetFont()
    {
        SoundFontBuilder b;
        const auto loud = b.addSineSample ("sine", 100, 40, 44100, 69, 0.5f);
        const auto quiet = b.addSineSample ("quiet", 100, 40, 44100, 69, 0.05f);
        // The bank 1 preset is added first on purpose: a player that kept the order of the file
        // would list it first, and the preset order test would notice.
        b.addPreset ("Quiet Sine", 1, 0, b.addInstrument ("quiet", { { quiet } }));
        b.addPreset ("Sine", 0, 5, b.addInstrument ("loud", { { loud } }));
        auto file = freshFolder ("sf2").getChildFile ("two.sf2");
        // The ASSERT macros return without a value, so a function that returns something has to
        // use EXPECT.
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }

    // A stereo rendering and its measurements. The methods read channels 0 and 1, so the buffer
    // must have two channels before they are called.
    struct Rendered
    {
        juce::AudioBuffer<float> audio;

        // The louder channel's peak from start on; a negative length means up to the end. With
        // 9600 frames, peak (4800) covers frames 4800 to 9599.
        float peak (int start = 0, int length = -1) const
        {
            length = length < 0 ? audio.getNumSamples() - start : length;
            return juce::jmax (audio.getMagnitude (0, start, length), audio.getMagnitude (1, start, length));
        }

        bool finite() const
        {
            // Looks at the samples one by one because a NaN fails comparisons and can go unnoticed
            // in a minimum or maximum.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    if (! std::isfinite (audio.getSample (ch, i)))
                        return false;

            return true;
        }

        // Frequency from the rising zero crossings of the left channel.
        double frequency (double sampleRate, int start = 0) const
        {
            const auto* x = audio.getReadPointer (0);
            int first = -1, last = -1, crossings = 0;

            for (int i = start + 1; i < audio.getNumSamples(); ++i)
            {
                // Zero counts as below, so a sample that is exactly 0 on the way up gives one
                // crossing, not two or none.
                if (x[i - 1] <= 0.0f && x[i] > 0.0f)
                {
                    // The first crossing only opens the measurement: a row of crossings encloses
                    // one period fewer than it has crossings.
                    if (first < 0)
                        first = i;
                    else
                        ++crossings;

                    last = i;
                }
            }

            // Whole periods divided by the time they span. At 48 kHz, 43 periods over 4680 frames
            // give 441.03 Hz, and an error of one frame moves that by about 0.1 Hz. With fewer
            // than two crossings the result is 0, which fails a pitch check instead of dividing by
            // zero.
            return crossings > 0 ? crossings * sampleRate / (double) (last - first) : 0.0;
        }
    };

    Rendered render (SoundFontInstance& p, int frames, int block = 256)
    {
        Rendered r;
        r.audio.setSize (2, frames);
        // The player adds to its outputs and setSize does not promise zeroed memory, so without
        // this the measurements would include leftovers.
        r.audio.clear();

        for (int done = 0; done < frames; done += block)
        {
            // The last block is shortened to stay within the buffer: 4800 frames in blocks of 256
            // are 18 full blocks and one of 192.
            const auto n = juce::jmin (block, frames - done);
            p.renderAdd (r.audio.getWritePointer (0, done), r.audio.getWritePointer (1, done), n);
        }

        return r;
    }

    std::unique_ptr<SoundFontInstance> loadTwo (double sampleRate = rate)
    {
        auto p = SoundFontInstance::load (twoPresetFont(), sampleRate, 256);
        // This does not stop the caller when loading fails, which is why the tests assert the
        // pointer again before they use it.
        EXPECT_NE (p, nullptr);
        return p;
    }
}

TEST (SoundFontEngine, LoadFailures)
{
    const auto good = twoPresetFont();
    const auto folder = good.getParentDirectory();

    EXPECT_EQ (SoundFontInstance::load (folder.getChildFile ("missing.sf2"), rate, 256), nullptr);
    EXPECT_EQ (SoundFontInstance::load (good, 0.0, 256), nullptr);
    EXPECT_EQ (SoundFontInstance::load (good, -44100.0, 256), nullptr);
    EXPECT_EQ (SoundFontInstance::load (folder, rate, 256), nullptr) << "a folder";

    const auto garbage = folder.getChildFile ("garbage.sf2");
    // Starts with the tag of a real RIFF file, so a look at the first four bytes alone would
    // accept it.
    garbage.replaceWithText ("RIFF this is not a SoundFont at all");
    EXPECT_EQ (SoundFontInstance::load (garbage, rate, 256), nullptr);

    juce::MemoryBlock whole;
    good.loadFileAsData (whole);

    // 12 bytes hold just the RIFF header with no chunk after it; the other two cuts lose half the
    // file and only its last 60 bytes.
    for (auto cut : { (size_t) 12, whole.getSize() / 2, whole.getSize() - 60 })
    {
        const auto truncated = folder.getChildFile ("cut" + juce::String ((int) cut) + ".sf2");
        truncated.replaceWithData (whole.getData(), cut);
        EXPECT_EQ (SoundFontInstance::load (truncated, rate, 256), nullptr) << "cut at " << cut;
    }

    // A valid file without any preset is refused like an unreadable one.
    SoundFontBuilder noPresets;
    // The sample and its instrument are complete, but no addPreset follows, so nothing in the file
    // can be selected.
    noPresets.addInstrument ("lonely", { { noPresets.addSineSample ("s", 100, 10, 44100, 60) } });
    const auto empty = folder.getChildFile ("empty.sf2");
    ASSERT_TRUE (noPresets.writeTo (empty));
    EXPECT_EQ (SoundFontInstance::load (empty, rate, 256), nullptr);
}

TEST (SoundFontEngine, PresetsInBankOrderWithNamesForUnnamedOnes)
{
    const auto font = twoPresetFont();
    auto p = SoundFontInstance::load (font, rate, 256);
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getPresets().size(), 2);
    EXPECT_EQ (p->getPresets()[0].name, "Sine");
    EXPECT_EQ (p->getPresets()[1].name, "Quiet Sine");
    EXPECT_EQ (p->getCurrentPreset(), 0);
    EXPECT_EQ (p->getPath(), font.getFullPathName());
    EXPECT_EQ (p->getSampleRate(), rate);

    SoundFontBuilder b;
    const auto s = b.addSineSample ("s", 100, 10, 44100, 60);
    const auto i = b.addInstrument ("i", { { s } });
    b.addPreset ("", 0, 0, i);
    b.addPreset ("", 0, 1, i);
    const auto file = freshFolder ("unnamed").getChildFile ("unnamed.sf2");
    ASSERT_TRUE (b.writeTo (file));

    auto unnamed = SoundFontInstance::load (file, rate, 256);
    ASSERT_NE (unnamed, nullptr);
    ASSERT_EQ (unnamed->getPresets().size(), 2);
    // The replacement name counts from 1 while the index counts from 0.
    EXPECT_EQ (unnamed->getPresets()[0].name, "Preset 1");
    EXPECT_EQ (unnamed->getPresets()[1].name, "Preset 2");
}

TEST (SoundFontEngine, VoiceCountIsClampedTo16To256)
{
    const auto file = twoPresetFont();

    // The first element spells out its type so that the others can be plain braces. The values lie
    // below, inside and above the range, and below zero.
    for (auto [asked, expected] : { std::pair<int, int> { 4, 16 }, { 100, 100 }, { 1000, 256 }, { -1, 16 } })
    {
        auto p = SoundFontInstance::load (file, rate, asked);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getMaximumVoices(), expected) << asked;
    }
}

TEST (SoundFontEngine, NotesSoundAtTheirPitchAndRenderingAdds)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->isQuiet());
    EXPECT_EQ (render (*p, 4800).peak(), 0.0f) << "silence before any note";

    p->noteOn (69, 1.0f);
    EXPECT_FALSE (p->isQuiet());
    const auto a4 = render (*p, 9600);
    EXPECT_TRUE (a4.finite());
    // Measuring from frame 4800 skips the first 100 ms, so the start of the note does not count.
    EXPECT_GT (a4.peak (4800), 0.05f);
    EXPECT_NEAR (a4.frequency (rate, 4800), 441.0, 2.0);

    p->noteOff (69);
    // 4800 frames are 100 ms, far longer than the 1 ms release, so the note has ended by the next
    // check.
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet());
    EXPECT_LT (render (*p, 4800).peak(), 1e-6f);

    // Twelve semitones above the sample's own key doubles the frequency: 2 x 441 = 882 Hz.
    p->noteOn (81, 1.0f);
    EXPECT_NEAR (render (*p, 9600).frequency (rate, 4800), 882.0, 4.0);

    // 10,000 frames in one call (4096 + 4096 + 1808), added onto what the outputs held.
    Rendered r;
    r.audio.setSize (2, 10000);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (r.audio.getWritePointer (ch), 3.0f, 10000);

    // Key 81 has not been released, so its tone runs through the whole call.
    p->renderAdd (r.audio.getWritePointer (0), r.audio.getWritePointer (1), 10000);

    for (auto [start, length] : { std::pair<int, int> { 0, 4096 }, { 4096, 4096 }, { 8192, 1808 } })
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (r.audio.getReadPointer (ch, start), length);
            // The tone has to swing around the 3.0 already there. Overwritten outputs would stay
            // near 0 and miss 3.1, a skipped chunk would be flat at 3.0 and fail both sides, and
            // the last bound keeps the added signal below 1.
            EXPECT_LT (range.getStart(), 2.9f) << "chunk at " << start;
            EXPECT_GT (range.getEnd(), 3.1f) << "chunk at " << start;
            EXPECT_LT (range.getEnd(), 4.0f) << "chunk at " << start;
        }
    }

    // Nothing is compared for an empty or negative length: coming back without a crash is the
    // check.
    p->renderAdd (r.audio.getWritePointer (0), r.audio.getWritePointer (1), 0);
    p->renderAdd (r.audio.getWritePointer (0), r.audio.getWritePointer (1), -5);
}

TEST (SoundFontEngine, NoteAndVelocityLimits)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    // The nearest keys outside the MIDI range of 0 to 127, one on either side; neither may start a
    // voice.
    p->noteOn (128, 1.0f);
    p->noteOn (-1, 1.0f);
    EXPECT_TRUE (p->isQuiet());

    // Velocity 0 acts as a note-off.
    p->noteOn (60, 1.0f);
    render (*p, 1024);
    p->noteOn (60, 0.0f);
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet());

    // A velocity above 1 plays like 1; the smallest one above 0 still plays.
    p->noteOn (69, 1.0f);
    const auto full = render (*p, 4800).peak (2400);
    // Silences the reference note first, or it would add to the peak of the next one.
    p->allSoundOff();
    p->noteOn (69, 7.0f);
    EXPECT_NEAR (render (*p, 4800).peak (2400), full, full * 0.01f);
    p->allSoundOff();
    // On MIDI's scale of 0 to 127 this is 0.127, which would round to 0 and mean a note-off, so a
    // very soft note must not be lost to rounding.
    p->noteOn (69, 0.001f);
    EXPECT_FALSE (p->isQuiet());
    p->allSoundOff();

    p->noteOff (200);
    p->noteOff (-3);
}

TEST (SoundFontEngine, SustainHoldsReleasedKeysUntilItIsLifted)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    p->setSustain (true);
    p->noteOn (69, 1.0f);
    render (*p, 2400);
    p->noteOff (69);
    // By frame 4800 the key has been up for 100 ms, a hundred times the release, so only the pedal
    // can still be holding the note.
    EXPECT_GT (render (*p, 9600).peak (4800), 0.05f) << "held by the pedal";

    p->setSustain (true); // the state it already has: nothing changes
    EXPECT_GT (render (*p, 2400).peak(), 0.05f);

    p->setSustain (false);
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet());
}

TEST (SoundFontEngine, AllNotesOffReleasesPedalHeldNotesAndKeepsThePedal)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    p->setSustain (true);
    p->noteOn (69, 1.0f);
    // This key stays down, so allNotesOff meets both cases: a note held by its key and one held by
    // the pedal alone.
    p->noteOn (72, 1.0f);
    render (*p, 2400);
    p->noteOff (69);          // held by the pedal only
    render (*p, 2400);

    p->allNotesOff();
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet()) << "every note ended, the pedal-held one too";

    // The pedal is still down: a new note released by its key keeps sounding.
    p->noteOn (76, 1.0f);
    render (*p, 2400);
    p->noteOff (76);
    EXPECT_GT (render (*p, 9600).peak (4800), 0.05f);
    p->setSustain (false);
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet());
}

TEST (SoundFontEngine, AllSoundOffCutsAtOnceAndLiftsThePedal)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    p->setSustain (true);
    p->noteOn (69, 1.0f);
    render (*p, 2400);
    p->allSoundOff();
    const auto after = render (*p, 4800);
    // Leaves out the first 256 frames, about 5 ms, so the cut may fade within them.
    EXPECT_LT (after.peak (256), 1e-6f);
    EXPECT_TRUE (p->isQuiet());

    // The pedal was lifted: a key released now ends its note.
    p->noteOn (69, 1.0f);
    render (*p, 2400);
    p->noteOff (69);
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet());
}

TEST (SoundFontEngine, PresetSelection)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    p->noteOn (69, 1.0f);
    const auto loud = render (*p, 4800).peak (2400);

    // The current index, the preset count and a negative index change nothing and end nothing.
    p->selectPreset (0);
    p->selectPreset (2);
    p->selectPreset (-1);
    EXPECT_EQ (p->getCurrentPreset(), 0);
    EXPECT_NEAR (render (*p, 4800).peak (2400), loud, loud * 0.02f);

    // Another preset ends the sounding note and plays the next ones.
    p->selectPreset (1);
    EXPECT_EQ (p->getCurrentPreset(), 1);
    // The old note needs some frames to run through its release before the player counts as quiet.
    render (*p, 4800);
    EXPECT_TRUE (p->isQuiet());

    p->noteOn (69, 1.0f);
    const auto quiet = render (*p, 4800).peak (2400);
    // The two samples have amplitudes of 0.05 and 0.5, hence the ratio of 0.1.
    EXPECT_NEAR (quiet / loud, 0.1f, 0.01f);
}

TEST (SoundFontEngine, PitchWheelBendsTwoSemitonesAndIsClamped)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    // Set before the note starts, so the bend must reach later notes; the wheel moves further down
    // bend a note already sounding.
    p->pitchWheel (16383);
    p->noteOn (69, 1.0f);
    // The wheel rests at 8192, so its top is 8191 steps up and falls just short of two semitones:
    // about 495 Hz.
    EXPECT_NEAR (render (*p, 9600).frequency (rate, 4800), 441.0 * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 3.0);

    p->pitchWheel (100000);
    EXPECT_NEAR (render (*p, 9600).frequency (rate, 4800), 441.0 * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 3.0);

    p->pitchWheel (-5);
    // Clamped to 0, a full two semitones down: about 392.9 Hz.
    EXPECT_NEAR (render (*p, 9600).frequency (rate, 4800), 441.0 * std::pow (2.0, -2.0 / 12.0), 3.0);

    p->pitchWheel (8192);
    EXPECT_NEAR (render (*p, 9600).frequency (rate, 4800), 441.0, 2.0);
}

TEST (SoundFontEngine, RatesAboveTheSynthesizersOwnLimitKeepThePitch)
{
    for (auto high : { 96000.0, 176400.0, 192000.0 })
    {
        auto p = loadTwo (high);
        ASSERT_NE (p, nullptr);
        p->noteOn (69, 1.0f);
        // A fifth of a second at any of these rates. Blocks of 333 frames are no multiple of 2 or
        // 4, so a rate conversion has to carry its position across blocks, and a slip would show
        // in the pitch.
        const auto r = render (*p, (int) high / 5, 333);
        EXPECT_TRUE (r.finite());
        EXPECT_NEAR (r.frequency (high, (int) high / 10), 441.0, 2.0) << high;
        EXPECT_GT (r.peak ((int) high / 10), 0.05f) << high;
    }

    EXPECT_EQ (SoundFontInstance::load (twoPresetFont(), 4000.0, 256), nullptr) << "below what the kit can render";
}

TEST (SoundFontEngine, AudioThreadOperationsNeitherAllocateNorLock)
{
    auto p = loadTwo();
    ASSERT_NE (p, nullptr);

    // Allocated before the trap is set, as is the player, so that only the calls under test are
    // counted.
    juce::AudioBuffer<float> buffer (2, 10000);
    buffer.clear();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Warm up once: every code path has run before the trap is armed.
    p->noteOn (60, 1.0f);
    p->renderAdd (left, right, 512);
    p->allSoundOff();

    {
        AllocationTrap trap;

        for (int round = 0; round < 4; ++round)
        {
            // Alternates between the presets, so from the second round on this is a real change
            // and not the shortcut for the current index.
            p->selectPreset (round % 2);
            p->setSustain (true);

            // Keys 40, 43 and so on up to 79: 14 notes at once.
            for (int n = 40; n < 80; n += 3)
                p->noteOn (n, 0.8f);

            p->pitchWheel (12000);
            // Longer than one 4096-frame chunk, so the splitting of a long call is covered as
            // well.
            p->renderAdd (left, right, 10000);

            for (int n = 40; n < 80; n += 3)
                p->noteOff (n);

            p->allNotesOff();
            p->renderAdd (left, right, 256);
            p->setSustain (false);
            p->noteOn (64, 0.0f);
            p->allSoundOff();
            p->pitchWheel (8192);
            // Volatile keeps the compiler from dropping the unused result.
            volatile bool quiet = p->isQuiet();
            (void) quiet;
        }

        EXPECT_EQ (trap.allocations(), 0);
        EXPECT_EQ (trap.locks(), 0);
    }

    // The trap itself sees what it should: a heap allocation and a lock on this thread.
    {
        // Without this part, the zeros above could also come from a trap that counts nothing.
        AllocationTrap trap;
        std::vector<int> v (100);
        std::mutex m;
        m.lock();
        m.unlock();
        EXPECT_GT (trap.allocations(), 0);
        EXPECT_GT (trap.locks(), 0);
    }
}

// The synthesizer library can read a bank's samples with a team of helper threads as wide as the machine, which
// then spin for milliseconds on every core and hold up a sound server without real-time rights: a load keeps to the
// thread that asks for it. The library keeps a team for each thread that started one, so the load runs on a thread
// of its own and the threads are counted while it still lives.
TEST (SoundFontEngine, LoadingKeepsToTheLoadingThread)
{
    const auto file = twoPresetFont();
    const auto threadsOfThisProcess = []
    {
        // Linux keeps one directory here for each thread of the process.
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    };
    int before = 0, after = 0;

    std::thread loading ([&]
    {
        before = threadsOfThisProcess();
        // The returned player is a temporary and is gone before the second count, but helper
        // threads tied to this thread would still be there.
        EXPECT_NE (SoundFontInstance::load (file, rate, 256), nullptr);
        after = threadsOfThisProcess();
    });
    // The join also makes the plain ints readable here: both were written before the thread ended.
    loading.join();

    // Where the directory cannot be read both counts would be 0, and the comparison below would
    // pass without testing anything.
    EXPECT_GT (before, 0);
    EXPECT_EQ (after, before) << "the load started helper threads";
}

TEST (SoundFontEngine, SizeLimit)
{
    const auto folder = freshFolder ("size");
    const auto atLimit = folder.getChildFile ("limit.sf2");
    const auto over = folder.getChildFile ("over.sf2");

    for (auto [file, size] : { std::pair<juce::File, juce::int64> { atLimit, solmeasf2::maximumSoundFontBytes },
                               { over, solmeasf2::maximumSoundFontBytes + 1 } })
    {
        // Declared inside the loop so that each file is flushed and closed before its size is read
        // below.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (size - 1); // sparse: nothing is written but the last byte
        out.writeByte (0);
    }

    // Pins the limit to 512 x 1024 x 1024 bytes, so a change of the constant shows up here.
    EXPECT_EQ (atLimit.getSize(), 536870912);
    EXPECT_TRUE (solmeasf2::isWithinSizeLimit (atLimit));
    EXPECT_FALSE (solmeasf2::isWithinSizeLimit (over));
    // A missing file reports a size of 0, which is below the limit, so the size alone cannot
    // decide.
    EXPECT_FALSE (solmeasf2::isWithinSizeLimit (folder.getChildFile ("none.sf2")));
}

TEST (SoundFontEngine, InstalledGeneralMidiSoundFontPlays)
{
    const juce::File installed ("/usr/share/sounds/sf2/default-GM.sf2");

    // Depends on what the machine has installed, so a missing file skips the test instead of
    // failing it.
    if (! installed.existsAsFile())
        GTEST_SKIP() << "no General MIDI SoundFont installed";

    auto p = SoundFontInstance::load (installed, rate, 256);
    ASSERT_NE (p, nullptr);
    // General MIDI defines 128 melodic programs, so a full bank clears this easily.
    EXPECT_GT (p->getPresets().size(), 100);

    p->noteOn (60, 0.8f);
    const auto r = render (*p, 24000);
    EXPECT_TRUE (r.finite());
    EXPECT_GT (r.peak(), 0.01f);
    // Half a second of one note: the upper bound catches a level that runs away, the lower one
    // silence.
    EXPECT_LT (r.peak(), 4.0f);
}
