#include "tests/pads/PadTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;
using belvarion::test::freshFolder;

namespace
{
    constexpr int blockSize = 256;
    constexpr int loadTimeoutMs = 30000;

    const double letterHz[7] { 223.7, 246.94, 130.81, 146.83, 164.81, 174.61, 196.0 };   // A .. G

    /** A complete pad folder of pure sines with a one-second fade-in, one per letter, at managed/Libraries/Pads. */
    juce::File writeSineSet (const juce::File& managed, double rate, double seconds)
    {
        const auto folder = managed.getChildFile ("Libraries").getChildFile ("Pads");
        folder.createDirectory();
        const auto n = (int) (rate * seconds);

        for (int i = 0; i < 7; ++i)
        {
            const auto hz = letterHz[i];
            writeWav (folder.getChildFile ("pad_" + juce::String::charToString ((char) ('A' + i)) + ".wav"), rate, 2, n,
                      [=] (int s, int)
                      {
                          const auto fade = (float) std::min (1.0, s / rate);
                          return fade * 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * s / rate);
                      });
        }

        return folder;
    }

    /** The loader's pace a quarter of the product's while it lives (for tests of what the loader does over a
        number of its passes rather than of its pace): it wakes every 62 ms, the retries after 124, 248, 496 ms... */
    struct QuickerLoader
    {
        static constexpr int wakeMs = PadProcessor::loaderWakeMs / 4;
        QuickerLoader() { belvarion::test::setEnv ("BELVARION_QA_PAD_LOADER_WAKE_MS", juce::String (wakeMs)); }
        ~QuickerLoader() { belvarion::test::setEnv ("BELVARION_QA_PAD_LOADER_WAKE_MS", {}); }
    };

    bool playing (PadProcessor& p, int key)
    {
        return PadProcessorInspector::playingKey (p) == key;
    }
}

TEST (PadLoader, PlaysAWavPadInTuneAndLoopsItWithoutASeam)
{
    const auto managed = freshFolder ("managed");
    writeSineSet (managed, 16000.0, 8.0);
    installServices (managed);
    EXPECT_EQ (PadProcessor::padsFolder(), managed.getChildFile ("Libraries/Pads"));

    PadProcessor p;
    p.prepareToPlay (48000.0, blockSize);
    selectKey (p, 9);   // A
    ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, 9); }, loadTimeoutMs));

    // 20 s at 48 kHz crosses the loop seam of the 8 s sample at least twice.
    const auto out = render (p, (int) (20.0 * 48000 / blockSize), blockSize);
    const auto start = 2 * 48000;
    EXPECT_TRUE (allFinite (out));
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 48000.0, start), letterHz[0], 0.5);

    // A sine of peak 0.36 (after the volume) moves at most 2 pi f A / sr per sample; a seam would jump.
    const auto steadyStep = 2.0 * juce::MathConstants<double>::pi * letterHz[0] * 0.36 / 48000.0;
    EXPECT_LT (largestStep (out, 0, start), steadyStep * 1.3);
    EXPECT_GT (rmsOf (out, 0, start), 0.2f);
}

TEST (PadLoader, ASharpFindsItsLetterAlreadyPrepared)
{
    const QuickerLoader quickerLoader;
    const auto managed = freshFolder ("managed");
    writeSineSet (managed, 16000.0, 6.0);
    installServices (managed);

    PadProcessor p;
    p.prepareToPlay (48000.0, blockSize);
    selectKey (p, 0);
    ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, 0); }, loadTimeoutMs));
    const auto prepared = p.getPreparationCount();

    selectKey (p, 1);
    ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, 1); }, 2000));
    juce::Thread::sleep (600 / 4);   // a few loader passes (at the product's pace, 600 ms)
    EXPECT_EQ (p.getPreparationCount(), prepared);
    EXPECT_EQ (PadProcessorInspector::cachedEntries (p), 1);
}

TEST (PadLoader, TheCacheKeepsTwoLettersAndNeverFreesABufferInUse)
{
    const auto managed = freshFolder ("managed");
    writeSineSet (managed, 16000.0, 6.0);
    installServices (managed);

    PadProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    for (const int key : { 0, 2, 4 })   // C, D, E in quick succession
    {
        selectKey (p, key);
        ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, key); }, loadTimeoutMs));
    }

    // C and D may still be read by their fading voices; once those are gone, the next pass trims to two.
    EXPECT_LE (PadProcessorInspector::cachedEntries (p), 3);
    const auto out = render (p, (int) (2.0 * 48000 / blockSize), blockSize);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (p.getActiveVoiceCount(), 1);

    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return PadProcessorInspector::cachedEntries (p) == 2; }, 5000));
    EXPECT_EQ (PadProcessorInspector::retiredEntries (p), 0);
    EXPECT_TRUE (PadProcessorInspector::hasEntry (p, 'E', PadProcessorInspector::generation (p)));

    // A change of source while a voice reads an entry retires it instead of freeing it.
    const auto old = PadProcessorInspector::generation (p);
    PadProcessorInspector::bumpGeneration (p);
    EXPECT_FALSE (PadProcessorInspector::hasEntry (p, 'D', old));
    EXPECT_FALSE (PadProcessorInspector::hasEntry (p, 'E', old));
    EXPECT_EQ (PadProcessorInspector::retiredEntries (p), 1);
    const auto stillPlaying = render (p, 8, blockSize);
    EXPECT_GT (peakOf (stillPlaying, 0), 0.1f);
}

TEST (PadLoader, ABufferPreparedForAnOlderSourceIsDropped)
{
    installServices (freshFolder ("empty"));
    PadProcessor p;
    const auto old = PadProcessorInspector::generation (p);
    PadProcessorInspector::bumpGeneration (p);

    p.publishPreparedCacheEntry ('C', std::make_shared<juce::AudioBuffer<float>> (2, 1000), 48000.0, 0, 1000, old);
    EXPECT_EQ (PadProcessorInspector::cachedEntries (p), 0);

    p.publishPreparedCacheEntry ('C', std::make_shared<juce::AudioBuffer<float>> (2, 1000), 48000.0, 0, 1000, old + 1);
    EXPECT_TRUE (PadProcessorInspector::hasEntry (p, 'C', old + 1));

    // A second buffer for the same letter and generation does not replace the first.
    auto other = std::make_shared<juce::AudioBuffer<float>> (2, 500);
    p.publishPreparedCacheEntry ('C', other, 48000.0, 0, 500, old + 1);
    EXPECT_EQ (other.use_count(), 1);
}

TEST (PadLoader, AKeyThatKeepsFailingIsRetriedLessAndLessOften)
{
    // The loader's pace a quarter of the product's.
    constexpr int wakeMs = QuickerLoader::wakeMs;
    const QuickerLoader quickerLoader;
    installServices (freshFolder ("empty"));
    PadProcessor p;
    p.prepareToPlay (48000.0, blockSize);
    selectKey (p, 4);

    // At every wake-up this would be about a dozen attempts in twelve wake intervals.
    juce::Thread::sleep (12 * wakeMs);
    const auto attempts = p.getPreparationCount();
    EXPECT_GE (attempts, 1u);
    EXPECT_LE (attempts, 5u);
    EXPECT_TRUE (p.isSelectedKeyUnavailable());
}

TEST (PadLoader, OnlyAWholeTestValueInRangeChangesTheLoadersPace)
{
    const struct { const char* value; int ms; } cases[] = {
        { "", PadProcessor::loaderWakeMs }, { "62", 62 }, { " 20 ", 20 }, { "250", 250 }, { "19", PadProcessor::loaderWakeMs },
        { "251", PadProcessor::loaderWakeMs }, { "-62", PadProcessor::loaderWakeMs }, { "62.5", PadProcessor::loaderWakeMs },
        { "rapido", PadProcessor::loaderWakeMs },
    };

    for (auto& c : cases)
        EXPECT_EQ (PadProcessor::loaderWakeMsFrom (c.value), c.ms) << "\"" << c.value << "\"";
}

TEST (PadLoader, NordSampleFilesAreRenderedAtTheLettersNote)
{
    // Six WAV files and one shared Nord sample file: G comes from the Nord file, the others from their WAVs.
    const auto managed = freshFolder ("managed");
    const auto folder = managed.getChildFile ("Libraries").getChildFile ("Pads");
    writePadSet (folder, "ABCDEF", 16000.0, 6.0);
    EXPECT_FALSE (PadProcessor::isCompletePadFolder (folder));
    folder.getChildFile ("pad.nsmp3").replaceWithText ("nord sample data");
    EXPECT_TRUE (PadProcessor::isCompletePadFolder (folder));

    auto bank = std::make_shared<FakeRenderSource> ("Shared");
    belvarion::pads::PadServices services;
    services.managedDataFolder = [managed] { return managed; };
    services.loadNordSampleFile = [bank, folder] (const juce::File& f) -> std::shared_ptr<const belvarion::pads::PadRenderSource>
    {
        return f == folder.getChildFile ("pad.nsmp3") ? bank : nullptr;
    };
    PadProcessor::setServices (services);

    // A graph below 8 kHz renders at 48 kHz and plays back with the matching increment.
    PadProcessor p;
    p.prepareToPlay (6000.0, blockSize);
    selectKey (p, 7);
    ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, 7); }, loadTimeoutMs));

    const auto calls = bank->calls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].note, 67);
    EXPECT_EQ (calls[0].sampleRate, 48000.0);
    EXPECT_EQ (calls[0].seconds, 8.0);
    EXPECT_DOUBLE_EQ (PadProcessorInspector::voice (p, 0).baseIncrement, 8.0);
    EXPECT_EQ (PadProcessorInspector::voice (p, 0).loopEnd, 8 * 48000);

    selectKey (p, 9);
    ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, 9); }, loadTimeoutMs));
    EXPECT_EQ (bank->calls().size(), 1u);
}

TEST (PadLoader, ASynthPadThatCannotRenderFallsBackToItsBank)
{
    const auto file = freshFolder ("nord").getChildFile ("program.ns4p");
    file.replaceWithText ("program");

    auto synth = std::make_shared<FakeRenderSource> ("Synth", false);
    auto bank = std::make_shared<FakeRenderSource> ("Bank");
    belvarion::pads::PadServices services;
    services.loadCustomNordPad = [synth, bank] (const juce::File&, const juce::String& subPath,
                                                belvarion::pads::CustomNordPad& pad, juce::String*)
    {
        pad.synth = synth;
        pad.bank = bank;
        pad.name = "Strings";
        pad.subPath = subPath;
        return true;
    };
    PadProcessor::setServices (services);

    PadProcessor p;
    p.prepareToPlay (48000.0, blockSize);
    const auto before = PadProcessorInspector::generation (p);
    ASSERT_TRUE (p.loadNordPadFile (file, nullptr, "  #SYNTH=1 "));
    EXPECT_EQ (PadProcessorInspector::generation (p), before + 1);
    EXPECT_TRUE (p.hasCustomNordPad());
    EXPECT_EQ (p.getCustomNordPadName(), juce::String ("Strings"));
    EXPECT_EQ (p.getCustomNordPadPath(), file.getFullPathName());

    selectKey (p, 2);
    ASSERT_TRUE (processUntil (p, blockSize, [&] { return playing (p, 2); }, loadTimeoutMs));
    ASSERT_EQ (synth->calls().size(), 1u);
    ASSERT_EQ (bank->calls().size(), 1u);
    EXPECT_EQ (bank->calls()[0].note, 62);

    p.clearNordPadFile();
    EXPECT_EQ (p.getCustomNordPadName(), juce::String());
    EXPECT_EQ (p.getCustomNordPadPath(), juce::String());
    EXPECT_FALSE (p.hasCustomNordPad());
}

TEST (PadLoader, ANordPadNeedsAReaderAndAnExistingFile)
{
    installServices (freshFolder ("empty"));
    PadProcessor p;
    juce::String error;

    const auto missing = freshFolder ("nord").getChildFile ("gone.nsmp4");
    EXPECT_FALSE (p.loadNordPadFile (missing, &error, {}));
    EXPECT_EQ (error, "File not found: " + missing.getFullPathName());

    const auto present = missing.getSiblingFile ("here.nsmp4");
    present.replaceWithText ("x");
    error.clear();
    EXPECT_FALSE (p.loadNordPadFile (present, &error, {}));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (p.hasCustomNordPad());
}

TEST (PadLoader, AFifoInPlaceOfAPadFileIsRefusedWithoutBeingOpenedAndTheCloseNeverWaits)
{
    const struct { const char* fifoName; const char* otherWavs; int key; } cases[] {
        { "pad_G.wav", "ABCDEF", 7 },   // a letter's WAV
        { "pad.nsmp4", "", 0 },         // the folder's shared Nord file, with no WAV beside it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fifoName);
        const auto managed = freshFolder ("fifo-pads");
        const auto folder = managed.getChildFile ("Libraries").getChildFile ("Pads");
        writePadSet (folder, c.otherWavs, 16000.0, 2.0);
        const auto fifo = belvarion::test::makeFifo (folder.getChildFile (c.fifoName));
        ASSERT_TRUE (fifo.exists());

        // Readers that would open what they are handed, counting every call.
        std::atomic<int> nordReads { 0 };
        belvarion::pads::PadServices services;
        services.managedDataFolder = [managed] { return managed; };
        services.loadNordSampleFile = [&nordReads] (const juce::File&) -> std::shared_ptr<const belvarion::pads::PadRenderSource>
        {
            ++nordReads;
            return nullptr;
        };
        services.loadCustomNordPad = [&nordReads] (const juce::File&, const juce::String&, belvarion::pads::CustomNordPad&, juce::String*)
        {
            ++nordReads;
            return false;
        };
        // A saved path that comes back as it was written, FIFO or not.
        services.resolveSavedNordFile = [] (const juce::String& saved, juce::String&) { return juce::File (saved); };
        PadProcessor::setServices (services);

        const belvarion::test::FifoTripwire tripwire ({ fifo });

        // The folder scan names the FIFO as a file of the set without opening it.
        EXPECT_EQ (PadProcessor::padsFolder(), folder);
        EXPECT_TRUE (PadProcessor::isCompletePadFolder (folder));

        {
            auto p = std::make_unique<PadProcessor>();
            p->prepareToPlay (48000.0, 256);
            selectKey (*p, c.key);
            ASSERT_TRUE (processUntil (*p, 256, [&] { return p->isSelectedKeyUnavailable(); }, loadTimeoutMs));
            const auto failure = p->selectedKeyFailure();
            EXPECT_EQ (failure.file, juce::String (c.fifoName));
            EXPECT_EQ (failure.reason, belvarion::test::utf8 ("não é um arquivo comum (é um FIFO)"));

            // The same FIFO chosen in the Nord pad import, or named by a saved state's "nordPadPath".
            juce::String error;
            EXPECT_FALSE (p->loadNordPadFile (fifo, &error, {}));
            EXPECT_TRUE (error.startsWith ("Not a regular file")) << error;

            juce::XmlElement state ("PAD");
            state.setAttribute ("nordPadPath", fifo.getFullPathName());
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (state, block);
            p->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_FALSE (p->hasCustomNordPad());

            // Closed while the loader is back at the key.
            selectKey (*p, c.key);
        }

        EXPECT_EQ (nordReads.load(), 0);
        EXPECT_TRUE (tripwire.opened().isEmpty()) << tripwire.opened().joinIntoString (", ");
    }
}
