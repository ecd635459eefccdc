// SoundFont presets on the layers of a running engine: the preset plays at its pitch, the file read off the calling
// thread with the newest request landing, the preset index and the
// preset names, refused and unreadable files (the size limit at its exact edge), a preset that would not sound
// refused with its reason (also when a saved state names it), a SoundFont and a sample timbre replacing each other,
// all notes off ending notes the pedal holds, a rate change that keeps the preset, and a system without the
// synthesizer library.

#include "engine/content/SoundFontLayerPlayer.h"
#include "tests/engine/ContentTestRig.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/SoundFontBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using namespace belvarion::test;
using namespace belvarion::test::content;

namespace
{
    // Two presets of 441 Hz sines (100-frame periods at 44.1 kHz) sounding at their own pitch on A4 (69): "Sine"
    // (bank 0) at half scale and "Quiet Sine" (bank 1) 20 dB lower. Their release is 1 ms.
    juce::File twoPresetFont()
    {
        SoundFontBuilder b;
        const auto loud = b.addSineSample ("sine", 100, 40, 44100, 69, 0.5f);
        const auto quiet = b.addSineSample ("quiet", 100, 40, 44100, 69, 0.05f);
        b.addPreset ("Quiet Sine", 1, 0, b.addInstrument ("quiet", { { quiet } }));
        b.addPreset ("Sine", 0, 5, b.addInstrument ("loud", { { loud } }));
        auto file = freshFolder ("sf2").getChildFile ("two.sf2");
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }

    /** A sparse file of exactly `bytes` bytes (no disk space used). */
    juce::File sparseFile (const juce::String& name, juce::int64 bytes)
    {
        auto file = freshFolder ("sparse").getChildFile (name);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE (fd, 0);
        EXPECT_EQ (::ftruncate (fd, (off_t) bytes), 0);
        ::close (fd);
        return file;
    }

    juce::String libOf (ContentRig& rig, int layer)
    {
        const juce::ScopedLock names (rig.engine->namesLock);
        return rig.engine->layers[(size_t) layer].lib;
    }
}

TEST (SoundFontLayer, APresetPlaysOnALayerAtItsPitch)
{
    ContentRig rig;
    rig.start();
    const auto font = twoPresetFont();

    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 0, font, 0, true));
    EXPECT_TRUE (rig.engine->soundFont[0].load());
    EXPECT_EQ (rig.engine->category[0], "SOUNDFONTS");
    EXPECT_EQ (rig.timbreOf (0), "Sine");
    EXPECT_EQ (libOf (rig, 0), "two (SF2)");
    EXPECT_NE (rig.engine->layersWithContent.load() & 1u, 0u);
    EXPECT_EQ (rig.engine->getLayerSoundFontPresetNames (0), juce::StringArray ({ "Sine", "Quiet Sine" }));
    EXPECT_TRUE (rig.engine->getLayerSoundFontPresetNames (14).isEmpty());
    EXPECT_TRUE (rig.engine->getLayerSoundFontPresetNames (1).isEmpty());

    {
        const juce::ScopedLock names (rig.engine->namesLock);
        EXPECT_EQ (rig.engine->sfPath[0], font.getFullPathName());
    }

    // A4 sounds at 441 Hz, A5 an octave up.
    const auto a4 = rig.playNote (69, 127, 24000, 1, 12000);
    EXPECT_NEAR (frequencyOf (a4[0], 2400, 11000, 48000.0), 441.0, 2.0);
    EXPECT_GT (rmsOf (a4[0], 2400, 11000), 0.05f);
    EXPECT_LT (peakOf (a4[0], 20000), 0.001f); // released (1 ms release)

    const auto a5 = rig.playNote (81, 127, 12000);
    EXPECT_NEAR (frequencyOf (a5[0], 2400, 11000, 48000.0), 882.0, 4.0);
}

// The file is read on the engine's library pool, never on the calling thread: the request returns at once, the layer
// plays what it had and says what it is loading until the player lands, and a save in between keeps the choice of an
// empty layer. A newer request, or a clear, takes the place of one still on its way: only the newest lands. (The
// test holds the pool's turn at the disk, so each job waits where a slow disk would keep it.)
TEST (SoundFontLayer, TheFileIsReadOffTheCallingThreadAndOnlyTheNewestRequestLands)
{
    ContentRig rig;
    rig.start();
    const auto font = twoPresetFont();
    const auto other = freshFolder ("other-sf2").getChildFile ("outro.sf2");
    ASSERT_TRUE (font.copyFileTo (other));
    auto& engine = *rig.engine;

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (engine.loadSoundFontIntoLayer (0, font, 1, true));
        EXPECT_FALSE (engine.soundFont[0].load()) << "the file was read before the request returned";
        EXPECT_TRUE (engine.isBusyLoading());
        EXPECT_EQ (engine.layerLoadingName (0), "two");
        EXPECT_TRUE (pumpUntil ([&] { return engine.isSoundFontLoadWaitingItsTurn (0); }, waitBoundMs)) << "it waits for its turn at the disk";

        juce::MemoryBlock state;
        engine.getStateInformation (state);
        const auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (saved, nullptr);
        const auto* layer = saved->getChildByAttribute ("index", "0");
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->getIntAttribute ("soundFont"), 1) << "a close now keeps the channel's choice";
        EXPECT_EQ (layer->getStringAttribute ("sfPath"), font.getFullPathName());
        EXPECT_EQ (layer->getIntAttribute ("sfPreset"), 1);

        // Layer 1: a second request overtakes the first. Layer 2: a clear drops the request.
        ASSERT_TRUE (engine.loadSoundFontIntoLayer (1, font, 0, true));
        ASSERT_TRUE (engine.loadSoundFontIntoLayer (1, other, 1, true));
        EXPECT_EQ (engine.layerLoadingName (1), "outro");
        ASSERT_TRUE (engine.loadSoundFontIntoLayer (2, font, 0, true));
        engine.clearLayer (2);
        EXPECT_TRUE (engine.layerLoadingName (2).isEmpty());
    }

    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_TRUE (engine.soundFont[0].load());
    EXPECT_EQ (rig.timbreOf (0), "Quiet Sine");
    EXPECT_TRUE (engine.layerLoadingName (0).isEmpty());
    EXPECT_FALSE (engine.isSoundFontLoadWaitingItsTurn (0));
    EXPECT_EQ (rig.timbreOf (1), "Quiet Sine");
    {
        const juce::ScopedLock names (engine.namesLock);
        EXPECT_EQ (engine.sfPath[1], other.getFullPathName());
    }
    EXPECT_FALSE (engine.soundFont[2].load());
    EXPECT_EQ (engine.soundFontPlayers[2], nullptr);
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
    EXPECT_GT (peakOf (rig.playNote (69, 127, 4800)[0]), 0.001f);
}

TEST (SoundFontLayer, ThePresetIndexIsKeptWithinTheFilesPresets)
{
    ContentRig rig;
    rig.start();
    const auto font = twoPresetFont();
    const struct { int requested, chosen; const char* name; } cases[] = { { -5, 0, "Sine" }, { 1, 1, "Quiet Sine" }, { 99, 1, "Quiet Sine" } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 2, font, c.requested, false)) << c.requested;
        EXPECT_EQ (rig.engine->sfPreset[2].load(), c.chosen) << c.requested;
        EXPECT_EQ (rig.timbreOf (2), c.name) << c.requested;
    }
}

TEST (SoundFontLayer, RefusedAndUnreadableFilesLeaveTheLayerAsItWas)
{
    ContentRig rig;
    rig.start();
    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 0, twoPresetFont(), 0, true));
    const auto linesBefore = rig.log.linesStartingWith ("SF2:").size();

    // Exactly 512 MiB passes the size limit (and then fails as a SoundFont); one byte more is refused unread.
    const auto atLimit = sparseFile ("limit.sf2", 536870912);
    const auto above = sparseFile ("above.sf2", 536870913);
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 0, atLimit, 0, true));
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 0, above, 0, true));
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 0, freshFolder ("none").getChildFile ("missing.sf2"), 0, true));
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 14, atLimit, 0, true));

    const auto lines = rig.log.lines();
    EXPECT_TRUE (lines.contains ("SF2: falha ao carregar " + atLimit.getFullPathName()));
    EXPECT_FALSE (lines.contains ("SF2: arquivo acima do teto da plataforma recusado: " + atLimit.getFullPathName()));
    EXPECT_TRUE (lines.contains ("SF2: arquivo acima do teto da plataforma recusado: " + above.getFullPathName()));
    EXPECT_FALSE (lines.contains ("SF2: falha ao carregar " + above.getFullPathName()));
    EXPECT_EQ (rig.log.linesStartingWith ("SF2:").size() - linesBefore, 2);

    EXPECT_TRUE (rig.engine->soundFont[0].load());
    EXPECT_EQ (rig.timbreOf (0), "Sine");
    EXPECT_GT (peakOf (rig.playNote (69, 127, 4800)[0]), 0.05f);
}

TEST (SoundFontLayer, APresetThatWouldNotSoundIsNoLoadAndItsChannelSaysWhyByFileName)
{
    namespace reason = belvarion::engine::loadfailure;
    ContentRig rig;
    rig.start();
    const auto good = twoPresetFont();
    const auto folder = freshFolder ("silent-presets");

    // "Piano 1" plays the sample "Piano C4" up to key 70 and, where asked, "Agudo" above it.
    struct Case
    {
        const char* label;
        const char* file;
        int rate;
        float amplitude;
        bool absurdEnd, absurdHighZone;
        juce::String reason;
        const char* logged;   // what follows the log line's "nao deu som ao carregar"
    };
    const Case cases[] = {
        // Dropped by the synthesizer without a word: the render alone already hears nothing.
        { "a sample whose header claims an absurd end", "absurdsamples", 44100, 0.5f, true, false,
          reason::soundFontSamplesOutsideFile ("Piano 1"), " (amostra Piano C4 fora dos dados do arquivo)" },
        // Played at a rate of the synthesizer's guessing: it sounds, off pitch on every key.
        { "a sample without a sample rate", "semtaxa", 0, 0.5f, false, false,
          reason::soundFontSamplesWithoutRate ("Piano 1"), " (amostra Piano C4 com taxa de amostragem 0)" },
        { "silent samples", "calado", 44100, 0.0f, false, false, reason::silentSoundFontPreset ("Piano 1"), "" },
        // Middle C sounds; the keys above it would be silent on stage.
        { "a zone above middle C whose sample lies outside the data", "agudos", 44100, 0.5f, false, true,
          reason::soundFontSamplesOutsideFile ("Piano 1"), " (amostra Agudo fora dos dados do arquivo)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 5, good, 0, true));

        SoundFontBuilder b;
        SoundFontBuilder::Zone low { b.addSineSample ("Piano C4", 100, 40, c.rate, 60, c.amplitude) };
        low.keyHi = 70;
        std::vector<SoundFontBuilder::Zone> zones { low };

        if (c.absurdEnd)
            b.claimSampleEnd (low.sample, 0xFFFFFFF0u);

        if (c.absurdHighZone)
        {
            SoundFontBuilder::Zone high { b.addSineSample ("Agudo", 100, 40, 44100, 72) };
            high.keyLo = 71;
            b.claimSampleEnd (high.sample, 0xFFFFFFF0u);
            zones.push_back (high);
        }

        b.addPreset ("Piano 1", 0, 0, b.addInstrument ("piano", zones));
        const auto font = folder.getChildFile (juce::String (c.file) + ".sf2");
        ASSERT_TRUE (b.writeTo (font));

        EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 5, font, 0, true));
        const std::vector<belvarion::engine::LayerLoadFailure> told { { 5, font.getFileName(), c.reason, font.getFullPathName() } };
        EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), told);
        EXPECT_TRUE (rig.engine->loadFailed[5].load());
        EXPECT_TRUE (rig.log.lines().contains ("SF2: Piano 1 de " + font.getFullPathName() + " nao deu som ao carregar"
                                               + c.logged)) << rig.log.lines().joinIntoString ("\n");

        // Not shown ready with that preset: the channel keeps what it played.
        EXPECT_EQ (rig.timbreOf (5), "Sine");
        EXPECT_EQ (libOf (rig, 5), "two (SF2)");
        EXPECT_TRUE (rig.engine->layerGivesSound (5));
        EXPECT_GT (peakOf (rig.playNote (69, 127, 4800)[0]), 0.05f);
    }
}

TEST (SoundFontLayer, ARestoredStateNamingASilentSoundFontKeepsItForTheNextSaveAndTellsWhy)
{
    ContentRig rig;
    rig.start();
    const auto font = VedizurProcessor::soundFontsFolder().getChildFile ("absurdsamples.sf2");
    ASSERT_TRUE (twoPresetFont().copyFileTo (font));
    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 5, font, 1, true));
    juce::MemoryBlock state;
    rig.engine->getStateInformation (state);

    // The file the chain names was damaged since it was saved.
    SoundFontBuilder b;
    const auto sine = b.addSineSample ("Piano C4", 100, 40, 44100, 60);
    b.claimSampleEnd (sine, 0xFFFFFFF0u);
    b.addPreset ("Quiet Sine", 0, 0, b.addInstrument ("piano", { { sine } }));
    ASSERT_TRUE (b.writeTo (font));
    rig.engine->clearLayer (5);
    rig.engine->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (rig.waitForLoads());

    const auto failures = rig.engine->takeUntoldLoadFailures();
    ASSERT_EQ (failures.size(), 1u);
    EXPECT_EQ (failures[0].layer, 5);
    EXPECT_EQ (failures[0].name, "absurdsamples.sf2");
    EXPECT_EQ (failures[0].reason, belvarion::engine::loadfailure::soundFontSamplesOutsideFile ("Quiet Sine"));
    EXPECT_FALSE (rig.engine->soundFont[5].load());
    EXPECT_FALSE (rig.engine->layerGivesSound (5));
    EXPECT_TRUE (rig.timbreOf (5).isEmpty());

    juce::MemoryBlock again;
    rig.engine->getStateInformation (again);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->toString().contains (font.getFileName())) << "the saved file stays in the state";
    font.deleteFile();
}

TEST (SoundFontLayer, WithoutTheSynthesizerLibraryASoundFontIsRefusedAndTheLayerKept)
{
    ContentRig rig;
    rig.start();
    const auto font = twoPresetFont();
    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 0, font, 1, true));

    // The library is opened by name when a SoundFont is opened: a name that cannot be opened fails the load through
    // its usual path, with a line that names the library, and the layer keeps its preset.
    const juce::String missing ("libbelvarion-missing-synth.so.0");
    setEnv ("BELVARION_QA_FLUIDSYNTH_LIBRARY", missing);

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 0, font, 0, true));
        EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 3, font, 0, true));
    }

    setEnv ("BELVARION_QA_FLUIDSYNTH_LIBRARY", {});

    const auto named = rig.log.linesStartingWith (juce::String::fromUTF8 ("SF2: biblioteca de síntese indisponível (")
                                                  + missing + "): ");
    EXPECT_EQ (named.size(), 1) << rig.log.lines().joinIntoString ("\n"); // said once, not at every attempt
    EXPECT_TRUE (rig.log.lines().contains ("SF2: falha ao carregar " + font.getFullPathName()));
    EXPECT_EQ (rig.timbreOf (0), "Quiet Sine");
    EXPECT_FALSE (rig.engine->soundFont[3].load());
    EXPECT_GT (peakOf (rig.playNote (69, 127, 4800)[0]), 0.001f);

    // The library the build found still opens.
    EXPECT_TRUE (loadSoundFontAndWait (*rig.engine, 3, font, 0, true));
    EXPECT_EQ (rig.timbreOf (3), "Sine");
}

TEST (SoundFontLayer, ASoundFontAndASampleTimbreReplaceEachOther)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);
    rig.start();
    ASSERT_TRUE (rig.load (0, "Grand"));
    const auto zones = rig.watchZones (0);

    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 0, twoPresetFont(), 0, true));
    EXPECT_TRUE (rig.engine->layers[0].zones.empty());
    EXPECT_EQ (rig.engine->retiredZoneSets.size(), 1u);
    EXPECT_TRUE (pumpUntil ([&] { return ContentRig::allFreed (zones); }, 5000));
    EXPECT_TRUE (rig.engine->retiredZoneSets.empty());

    ASSERT_TRUE (rig.load (0, "Grand"));
    EXPECT_FALSE (rig.engine->soundFont[0].load());
    EXPECT_EQ (rig.engine->soundFontPlayers[0], nullptr);
    EXPECT_NE (rig.engine->category[0], "SOUNDFONTS");
    EXPECT_TRUE (rig.engine->getLayerSoundFontPresetNames (0).isEmpty());

    const juce::ScopedLock names (rig.engine->namesLock);
    EXPECT_TRUE (rig.engine->sfPath[0].isEmpty());
}

TEST (SoundFontLayer, AllNotesOffEndsTheNotesThePedalHolds)
{
    ContentRig rig;
    rig.start();
    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 0, twoPresetFont(), 0, true));

    const auto out = rig.play (24000, [] (juce::MidiBuffer& m, int first)
    {
        if (first == 0)
        {
            m.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            m.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
            m.addEvent (juce::MidiMessage::noteOff (1, 69), 10);
        }
        else if (first == 9984)
        {
            m.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 16);
        }
    });

    EXPECT_GT (rmsOf (out[0], 4800, 9600), 0.05f); // held by the pedal
    EXPECT_LT (peakOf (out[0], 12000), 0.001f);    // all notes off ended it
}

// The player is built again on the library pool: until it lands the channel is loading by its file's name (the
// views are told at once) and has no presets to offer; then its presets are back and the preset is kept.
TEST (SoundFontLayer, ARateChangeReloadsThePlayerAndKeepsThePreset)
{
    ContentRig rig;
    rig.start();
    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 0, twoPresetFont(), 1, true));
    auto& engine = *rig.engine;
    const juce::StringArray presets ({ "Sine", "Quiet Sine" });
    ASSERT_EQ (engine.getLayerSoundFontPresetNames (0), presets);
    EXPECT_FALSE (engine.isSoundFontRebuilding (0));

    struct Told final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++times; }
        int times = 0;
    } told;

    const auto before = peakOf (rig.playNote (69, 127, 4800)[0]);
    engine.addChangeListener (&told);
    {
        const LibraryPoolHold holding (engine);
        rig.engine->prepareToPlay (44100.0, 256);
        EXPECT_TRUE (engine.isSoundFontRebuilding (0));
        EXPECT_EQ (engine.layerLoadingName (0), "two");
        EXPECT_TRUE (engine.getLayerSoundFontPresetNames (0).isEmpty());
        EXPECT_TRUE (pumpUntil ([&] { return told.times > 0; }, waitBoundMs)) << "the views were not told it loads";
        EXPECT_FALSE (engine.isSoundFontRebuilding (1)) << "an empty layer";
    }

    ASSERT_TRUE (waitForLoadsToLand (*rig.engine));
    engine.removeChangeListener (&told);
    EXPECT_FALSE (engine.isSoundFontRebuilding (0));
    EXPECT_TRUE (engine.layerLoadingName (0).isEmpty());
    EXPECT_EQ (engine.getLayerSoundFontPresetNames (0), presets);
    ASSERT_NE (rig.engine->soundFontPlayers[0], nullptr);
    EXPECT_DOUBLE_EQ (rig.engine->soundFontPlayers[0]->getSampleRate(), 44100.0);
    EXPECT_EQ (rig.engine->sfPreset[0].load(), 1);
    EXPECT_TRUE (rig.engine->soundFont[0].load());

    rig.sampleRate = 44100.0;
    const auto out = rig.playNote (69, 127, 8820);
    EXPECT_NEAR (frequencyOf (out[0], 2205, 8820, 44100.0), 441.0, 2.0);
    EXPECT_NEAR (peakOf (out[0], 2205), before, before * 0.2f); // still the quiet preset
}
