#pragma once

// What the stage tools' tests of the main component share: the engine ready with its catalogue, generated
// timbres (good, damaged, a few frames long, silent), a Nord piano, the output's level over some blocks or for a
// chord, and a main component whose stem choice and playback question the test answers.

#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordPaths.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/StageSounds.h"
#include "tests/support/NordFiles.h"
#include "tests/support/RawWav.h"
#include "tests/support/TestEnvironment.h"

namespace belvarion::test::app
{

inline juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

inline bool stageEngineReady (MainComponentRig& rig)
{
    return pumpUntil ([&] { return rig.engine() != nullptr && rig.engine()->entriesReady && ! rig.engine()->isBusyLoading(); },
                      20000);
}

/** What a generated timbre's sample files hold. */
enum class TimbreSound
{
    sine,         // half a second of a sine at the file's note
    notAudio,     // text
    fourFrames,   // a loud sine cut to four frames
    silence,      // half a second of digital silence
    oneFileCut    // the C3 sine whole, the C5 file cut inside its header
};

/** A catalogue entry made of two generated samples. */
inline VedizurProcessor::TimbreEntry stageTimbre (const juce::String& name, const juce::String& category,
                                                  TimbreSound sound = TimbreSound::sine)
{
    const auto folder = freshFolder ("stage-library").getChildFile (name);
    VedizurProcessor::TimbreEntry e;
    e.name = name;
    e.category = category;
    e.library = "Gerada";

    for (const auto* note : { "C3", "C5" })
    {
        const auto file = folder.getChildFile (name + " " + note + ".wav");

        const double hz = juce::String (note) == "C3" ? 130.81 : 523.25;

        switch (sound)
        {
            case TimbreSound::sine:       writeSineWav (file, 44100.0, hz, 0.5f, 0.5, 1); break;
            case TimbreSound::fourFrames: writeSineWav (file, 44100.0, 11025.0, 0.9f, 4.0 / 44100.0, 1); break;
            case TimbreSound::silence:    writeSineWav (file, 44100.0, hz, 0.0f, 0.5, 1); break;
            case TimbreSound::notAudio:
                folder.createDirectory();
                file.replaceWithText ("isto nao e audio");
                break;
            case TimbreSound::oneFileCut:
                if (juce::String (note) == "C3")
                    writeSineWav (file, 44100.0, hz, 0.5f, 0.5, 1);
                else
                    RawWav { 1, 44100, 22050, -1, 30 }.writeTo (file);
                break;
        }

        e.files.add (file);
    }

    return e;
}

/** A Nord piano file with one stroke on every key. */
inline juce::File installNordPiano (const char* fileName, const char* nameField)
{
    namespace nf = belvarion::test::nordfiles;
    auto spec = nf::oneStrokePiano (nameField, 4000, 6000.0);
    spec.typeCode = 5;

    const auto file = belvarion::nord::NordPaths::nordFolder().getChildFile ("Piano").getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (nf::writeBytes (file, nf::pianoFile (spec)));
    return file;
}

/** What the layer plays, by the name the engine keeps for it. */
inline juce::String layerContent (VedizurProcessor& engine, int layer)
{
    const juce::ScopedLock names (engine.namesLock);
    return engine.layers[(size_t) layer].timbre;
}

inline float parameterValue (juce::RangedAudioParameter* p) { return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f; }

/** A moment later, plays a chord and returns the loudest output sample of the next blocks. (A note in the very
    block of a panic is silenced with everything else.) */
inline float levelOfAChord (MainComponentRig& rig, int channel = 1)
{
    auto* device = rig.world.openDevice();
    rig.world.runBlocks (8);
    device->resetPeak();

    for (int note : { 60, 64, 67 })
        rig.inject (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 110));

    for (int i = 0; i < 60; ++i)
    {
        rig.world.runBlocks (4);
        pumpMessages (2);
    }

    const float peak = device->peakSinceReset();

    for (int note : { 60, 64, 67 })
        rig.inject (juce::MidiMessage::noteOff (channel, note));

    rig.world.runBlocks (200);
    return peak;
}

/** The loudest output sample over `blocks` blocks, run a few at a time with the message loop in between. */
inline float outputLevel (MainComponentRig& rig, int blocks)
{
    auto* device = rig.world.openDevice();
    device->resetPeak();

    for (int i = 0; i < blocks; i += 4)
    {
        rig.world.runBlocks (4);
        pumpMessages (1);
    }

    return device->peakSinceReset();
}

inline void removeNordFolder() { belvarion::nord::NordPaths::nordFolder().deleteRecursively(); }

inline int linesContaining (const LogCapture& log, const juce::String& text)
{
    int n = 0;

    for (const auto& line : log.all())
        n += line.contains (text) ? 1 : 0;

    return n;
}

struct StemRig
{
    StemRig()
    {
        mc.getStageServices().chooseStemFiles = [this] (int maximum, std::function<void (juce::Array<juce::File>)> answer)
        {
            maximumAsked = maximum;
            answer (nextChoice);
        };
        mc.getStageServices().askPlaybackAction = [this] (std::function<void (belvarion::stage::PlaybackAction)> answer)
        {
            ++actionsAsked;
            answer (nextAction);
        };
        rig.world.runBlocks (4);
    }

    /** Chooses the files and waits until they were read and put in place. The device runs meanwhile, as a
        real one would: stems that play are stopped for the swap, and each waits for a block to stop in. */
    void choose (juce::Array<juce::File> files)
    {
        nextChoice = std::move (files);
        const auto before = rig.log.count ("PLAYBACK: ");
        {
            RunningDevice device (rig.world);
            mc.showPlaybackFileChooser();
            ASSERT_TRUE (pumpUntil ([&] { return ! mc.getStageServices().stems.isReading(); }, 5000));
        }
        ASSERT_GT (rig.log.count ("PLAYBACK: "), before);
    }

    /** "PLAYBACK" pressed while the device runs (a stop waits for a block, as above). */
    void pressPlayback()
    {
        RunningDevice device (rig.world);
        mc.showPlaybackFileChooser();
    }

    MainComponentRig rig;
    MainComponent& mc = rig.start();
    juce::Array<juce::File> nextChoice;
    belvarion::stage::PlaybackAction nextAction = belvarion::stage::PlaybackAction::cancel;
    int maximumAsked = 0, actionsAsked = 0;
    const juce::File folder = freshFolder ("stage-stems");
};

} // namespace belvarion::test::app
