// The "PadLoader" thread: prepares the selected key's looped buffer from the current source and hands it to the
// audio thread through the per-letter cache, whose entries are never freed while a voice reads them.

#include "pads/PadProcessor.h"
#include "pads/PadWavFile.h"

namespace
{
    // A letter that keeps failing is retried after 0.5, 1, 2, 4 and then every 8 seconds (at the product's wake
    // interval) instead of at every wake-up: a broken file or a render that dies away is expensive to try again and
    // again.
    constexpr juce::uint32 firstRetryWakes = 2, longestRetryWakes = 32;

    constexpr double wavSecondsLimit = 360.0;
    // 69,120,000 frames. This second cap takes over for files above 192 kHz, where 360 seconds
    // would need even more memory, and it keeps the length within an int.
    constexpr juce::int64 wavSamplesLimit = (juce::int64) (360.0 * 192000.0);
    // Frames read between two checks for a stop request, about 2.7 seconds of audio at 48 kHz.
    constexpr int wavChunk = 131072;
    constexpr double renderSeconds = 8.0;

    /** Below this peak (−80 dBFS) a file's frames give no sound a player could hear. */
    constexpr float audiblePeak = 1.0e-4f;

    juce::String loaderWords (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String wavNameOf (char letter) { return "pad_" + juce::String::charToString (letter) + ".wav"; }
}

//==============================================================================
int PadProcessor::loaderWakeMsFrom (const juce::String& qaMilliseconds)
{
    const auto text = qaMilliseconds.trim();

    // At most four characters, all digits: a sign or a decimal point is refused, and the
    // conversion below cannot overflow.
    if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789"))
        return loaderWakeMs;

    const int ms = text.getIntValue();
    // The variable can only shorten the interval. "50" gives 50 when the default is at least that,
    // while "10" or a value above the default gives the default.
    return ms >= 20 && ms <= loaderWakeMs ? ms : loaderWakeMs;
}

// Each wake-up runs one or more passes: trim the cache, then prepare the selected letter if it is
// missing. The retry state lives in locals because no other thread needs it.
void PadProcessor::run()
{
    const int wakeIntervalMs = loaderWakeMsFrom (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_PAD_LOADER_WAKE_MS", {}));
    // The delays are counted in wakes, so they shrink with the interval. At 250 ms the first is
    // 500 ms and the longest 8000 ms.
    const auto firstRetryMs = firstRetryWakes * (juce::uint32) wakeIntervalMs;
    const auto longestRetryMs = longestRetryWakes * (juce::uint32) wakeIntervalMs;
    char retryLetter = 0;
    uint32_t retryGeneration = 0;
    int failuresInRow = 0;
    juce::uint32 retryAt = 0;

    while (! threadShouldExit())
    {
        loaderWakeEvent.wait (wakeIntervalMs);

        for (;;)
        {
            // Done on each pass, even with no key selected, so that entries the voices have let go
            // of since the last pass are freed here.
            trimCacheToLimit();

            if (threadShouldExit())
                return;

            // Read before the preparation starts, so that a source swapped meanwhile shows up as a
            // different generation at the end of the pass.
            const auto g = sourceGeneration.load();
            const auto k = selectedKey.load();

            if (k >= 0)
            {
                const auto letter = kLetter[std::min ((int) k, 11)];
                // Only the same letter from the same source is held back. Another key or a new
                // source is tried at once.
                const bool sameFailure = failuresInRow > 0 && letter == retryLetter && g == retryGeneration;
                const auto now = juce::Time::getMillisecondCounter();

                // The signed difference stays right when the 32-bit millisecond counter wraps:
                // with retryAt at 5 and now ten milliseconds earlier, at 0xFFFFFFFB, it is -10 and
                // the retry still waits.
                if (! sameFailure || (juce::int32) (now - retryAt) >= 0)
                {
                    const auto outcome = ensureLoaded (letter);

                    if (outcome == Preparation::failed)
                    {
                        failuresInRow = sameFailure ? failuresInRow + 1 : 1;
                        retryLetter = letter;
                        retryGeneration = g;
                        // With a first delay of 500 ms, failures one to five give 500, 1000, 2000,
                        // 4000 and 8000 ms. The shift is capped because the count keeps growing
                        // and a shift by 32 or more would be undefined.
                        const auto delay = std::min (longestRetryMs, firstRetryMs << std::min (failuresInRow - 1, 5));
                        // The clock is read again, so the delay counts from the end of the attempt
                        // and a slow failure does not use up its own pause.
                        retryAt = juce::Time::getMillisecondCounter() + delay;
                    }
                    else if (outcome != Preparation::abandoned)
                    {
                        // Published and already cached both clear the count. An abandoned attempt
                        // proves nothing about the letter and leaves it as it was.
                        failuresInRow = 0;
                    }
                }
            }

            // A source changed during the pass is taken up at once, without waiting for the next
            // wake-up.
            if (threadShouldExit() || sourceGeneration.load() == g)
                break;
        }
    }
}

PadProcessor::Preparation PadProcessor::ensureLoaded (char letter)
{
    SourceSnapshot source;

    {
        // The fields and their generation are copied together, and the lock is released before the
        // slow work, so whoever changes the source does not wait for a render.
        const juce::ScopedLock lock (sourceLock);
        source.bank = customBank;
        source.synth = synthPad;
        source.synthActive = synthPadActive;
        source.generation = sourceGeneration.load();
    }

    {
        const juce::SpinLock::ScopedLockType lock (cacheLock);
        const auto it = cache.find (letter);

        // An entry of an older generation does not count as cached. It stays in place until
        // publishPreparedCacheEntry() replaces it.
        if (it != cache.end() && it->second.generation == source.generation)
            return Preparation::alreadyCached;
    }

    preparationCount.fetch_add (1);
    FailureNote note;

    try
    {
        const auto outcome = prepareLetter (letter, source, note);

        if (outcome == Preparation::failed)
            markFailed (letter, source.generation, note);

        return outcome;
    }
    catch (...)
    {
        // Out of memory for a huge file, or a failure inside a reader: the letter simply cannot be prepared.
        if (note.file.isEmpty())
            note.file = wavNameOf (letter);

        note.reason = loaderWords ("não pôde ser lido");
        markFailed (letter, source.generation, note);
        return Preparation::failed;
    }
}

void PadProcessor::markFailed (char letter, uint32_t generation, const FailureNote& note)
{
    // A failure of a source that has since been replaced says nothing about the present one, so it
    // is dropped.
    if (sourceGeneration.load() != generation)
        return;

    // Generation and letter travel as one value, so a single atomic store or compare covers both.
    const auto failure = packFailure (generation, letter);

    {
        // The note first: whoever sees the failure finds what it needed.
        const juce::ScopedLock lock (failureLock);
        noteFailure = failure;
        failureNote = note;
    }

    failedPreparation.store (failure);

    // The notification is asynchronous, since this runs on the loader thread, and is sent only if
    // the failed letter is still the selected one.
    if (const auto key = selectedKey.load(); key >= 0 && kLetter[std::min ((int) key, 11)] == letter)
        failureCall.triggerAsyncUpdate();
}

double PadProcessor::renderSampleRate() const noexcept
{
    const auto sr = currentSampleRate.load();
    // A rate that is not set yet or is below 8000 falls back to 48000; 44100 is kept as it is.
    return sr >= 8000.0 ? sr : 48000.0;
}

//==============================================================================
PadProcessor::Preparation PadProcessor::publishRendered (char letter, const belvarion::pads::PadRenderSource& source,
                                                         double sampleRate, uint32_t generation)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>>();
    // The callback lets a long render notice the stop request before it has finished.
    const auto ok = source.renderContinuousPad (*buffer, sampleRate, renderSeconds, renderNoteForLetter (letter),
                                                [this] { return threadShouldExit(); });

    // Tested before the result, so that a render cut short by the thread's stop is not recorded as
    // a failure of the letter.
    if (threadShouldExit())
        return Preparation::abandoned;

    if (! ok || buffer->getNumSamples() < 1 || buffer->getNumChannels() < 1)
        return Preparation::failed;

    // Rendered buffers are seamless by construction: the whole buffer is the loop.
    const auto length = buffer->getNumSamples();
    publishPreparedCacheEntry (letter, std::move (buffer), sampleRate, 0, length, generation);
    return Preparation::published;
}

PadProcessor::Preparation PadProcessor::prepareLetter (char letter, const SourceSnapshot& source, FailureNote& note)
{
    const auto g = source.generation;
    const auto sr = renderSampleRate();

    // A Nord sound that renders nothing is named by the player's name for it.
    const auto customFailed = [this, &note]
    {
        note.file = getCustomNordPadName();

        if (note.file.isEmpty())
            note.file = "Pad Nord";

        note.reason = loaderWords ("a preparação do som Nord não deu som");
        return Preparation::failed;
    };

    // The order of sources is the active synth layer, then the bank, then the pads folder. When a
    // synth layer is active or a bank is set, the folder is not consulted, even if the render
    // fails.
    if (source.synthActive)
    {
        if (source.synth != nullptr)
        {
            const auto outcome = publishRendered (letter, *source.synth, sr, g);

            // Only a failure goes on to the bank. Published and abandoned both end the search
            // here.
            if (outcome != Preparation::failed)
                return outcome;
        }

        const auto outcome = source.bank != nullptr ? publishRendered (letter, *source.bank, sr, g) : Preparation::failed;
        return outcome == Preparation::failed ? customFailed() : outcome;
    }

    if (source.bank != nullptr)
    {
        const auto outcome = publishRendered (letter, *source.bank, sr, g);
        return outcome == Preparation::failed ? customFailed() : outcome;
    }

    const auto folder = padsFolder();

    if (threadShouldExit())
        return Preparation::abandoned;

    // Without a WAV of the letter, the folder's Nord file. Only a regular file is handed to the Nord reader: a FIFO
    // in its place would keep this thread, and the program's close with it, waiting.
    juce::File nordFileRefused;

    // The Nord file is looked for only when nothing stands under the WAV's name. A WAV that exists
    // but cannot be read still takes the path below and is reported under its own name.
    if (folder.isDirectory() && belvarion::files::kindOf (folder.getChildFile (wavNameOf (letter))) == belvarion::files::FileKind::missing)
    {
        if (const auto nordFile = findNordPadFileInFolder (folder, letter); nordFile.existsAsFile())
        {
            if (const auto kind = belvarion::files::kindOf (nordFile); kind != belvarion::files::FileKind::regular)
            {
                note = { nordFile.getFileName(), belvarion::pads::reasonForKind (kind) };
                return Preparation::failed;
            }

            const auto services = getServices();
            // An unset service gives the same null as a file that does not load, and both go on to
            // the WAV path.
            const auto bank = services.loadNordSampleFile != nullptr ? services.loadNordSampleFile (nordFile) : nullptr;

            if (bank != nullptr)
            {
                const auto outcome = publishRendered (letter, *bank, sr, g);

                if (outcome == Preparation::failed)
                    note = { nordFile.getFileName(), loaderWords ("a preparação do som Nord não deu som") };

                return outcome;
            }

            // Remembered, not reported yet: the WAV path still gets its turn, and its note is
            // replaced afterwards if it fails too.
            nordFileRefused = nordFile;
        }
    }

    const auto outcome = prepareFromWav (letter, folder, g, note);

    // A Nord file that does not load counts as absent, but it is what the player put there for this letter.
    if (outcome == Preparation::failed && nordFileRefused != juce::File())
        note = { nordFileRefused.getFileName(), loaderWords ("o arquivo Nord não pôde ser lido") };

    return outcome;
}

PadProcessor::Preparation PadProcessor::prepareFromWav (char letter, const juce::File& folder, uint32_t g, FailureNote& note)
{
    // Set first, so that each refusal below has only its reason to add.
    note.file = wavNameOf (letter);

    if (! folder.isDirectory())
    {
        note.reason = loaderWords ("nenhuma pasta de pads completa foi encontrada");
        return Preparation::failed;
    }

    const auto file = folder.getChildFile (wavNameOf (letter));
    auto wav = belvarion::pads::openPadWav (file, formatManager);

    if (wav.reader == nullptr)
    {
        note.reason = wav.refusal;
        return Preparation::failed;
    }

    auto& reader = wav.reader;

    // A header whose sizes lie: the frames the file holds play, and the log says so (as the timbre loader does).
    if (wav.claimedFrames > 0)
        juce::Logger::writeToLog ("PAD_CONTINUO: " + file.getFullPathName() + " declara " + juce::String (wav.claimedFrames)
                                  + loaderWords (" quadros mas contém ") + juce::String (reader->lengthInSamples) + "; usando os presentes");
    else if (wav.riffSizeWrong)
        juce::Logger::writeToLog ("PAD_CONTINUO: " + file.getFullPathName() + loaderWords (" tem o tamanho RIFF errado; lido pelo tamanho do arquivo"));

    const auto fileRate = reader->sampleRate;

    if (! std::isfinite (fileRate) || fileRate <= 0.0)
    {
        note.reason = loaderWords ("taxa de amostragem inválida");
        return Preparation::failed;
    }

    // The shortest of the three wins. Ten minutes at 48 kHz are 28,800,000 frames, of which
    // 17,280,000 (360 seconds) are kept.
    const auto length = std::min ({ reader->lengthInSamples, (juce::int64) (fileRate * wavSecondsLimit), wavSamplesLimit });

    if (length < 1)
    {
        note.reason = loaderWords ("nenhum quadro de áudio no arquivo");
        return Preparation::failed;
    }

    // The player reads two channels at most; further channels of the file are not kept.
    const auto channels = juce::jlimit (1, 2, (int) reader->numChannels);
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, (int) length);

    // The same offset serves the file and the buffer. 300,000 frames are read as 131,072, 131,072
    // and 37,856, with a stop check after each part.
    for (juce::int64 done = 0; done < length;)
    {
        const auto count = (int) std::min<juce::int64> (wavChunk, length - done);
        reader->read (buffer.get(), (int) done, count, done, true, true);
        done += count;

        if (threadShouldExit())
            return Preparation::abandoned;
    }

    // Frames that are all silence are no pad: the key would be shown playing and give nothing.
    if (buffer->getMagnitude (0, (int) length) < audiblePeak)
    {
        note.reason = loaderWords ("só contém silêncio");
        return Preparation::failed;
    }

    // May cross-fade the seam in the buffer itself, so it has to run before the entry is published
    // and voices can read the frames.
    const auto loop = prepararLoop (*buffer, fileRate, reader->metadataValues, [this] { return threadShouldExit(); });

    // A stopped loop search still returns loop points, taken from wherever it had got to. This
    // check keeps them out of the cache.
    if (threadShouldExit())
        return Preparation::abandoned;

    // The frames are not resampled here, so the file's own rate goes with them.
    publishPreparedCacheEntry (letter, std::move (buffer), fileRate, loop.loopStart, loop.loopEnd, g);
    return Preparation::published;
}

//==============================================================================
void PadProcessor::publishPreparedCacheEntry (char letter, std::shared_ptr<juce::AudioBuffer<float>> buffer,
                                              double sourceSampleRate, int32_t loopStart, int32_t loopEnd,
                                              uint32_t generation)
{
    // Entries that leave the cache unread are destroyed after the lock is released, so that freeing a large
    // buffer never keeps the audio thread's try-lock busy.
    std::vector<Cache::node_type> unused;
    // At most two entries can leave: the letter's old one and one victim. Reserving now keeps
    // these pushes from allocating while the spin lock is held.
    unused.reserve (2);

    {
        const juce::SpinLock::ScopedLockType lock (cacheLock);

        // Checked under the lock: a buffer from a replaced source is discarded. The caller still
        // returns published, but the changed generation makes run() take another pass.
        if (generation != sourceGeneration.load())
            return;

        if (const auto it = cache.find (letter); it != cache.end())
        {
            // An entry of this generation is already in place and may be in use, so it stays and
            // the new buffer is dropped.
            if (it->second.generation == generation)
                return;

            // Extracting takes the map node out without moving the entry, so a voice that is
            // reading it keeps a valid address.
            auto node = cache.extract (it);

            if (node.mapped().users.load() != 0)
                retiredEntries.push_back (std::move (node));
            else
                unused.push_back (std::move (node));
        }

        // Makes room for the new entry. If the other entries are selected or in use, none leaves
        // and the cache holds three for a while, until trimCacheToLimit() finds one released.
        if (cache.size() >= 2)
        {
            const auto selected = kLetter[juce::jlimit (0, 11, (int) selectedKey.load())];

            for (auto it = cache.begin(); it != cache.end(); ++it)
            {
                if (it->first != selected && it->second.users.load() == 0)
                {
                    // Extraction invalidates the iterator, so the loop must end right here.
                    unused.push_back (cache.extract (it));
                    break;
                }
            }
        }

        auto& entry = cache[letter];
        entry.buffer = std::move (buffer);
        entry.users.store (0);
        entry.sourceSampleRate = sourceSampleRate;
        entry.loopStart = loopStart;
        entry.loopEnd = loopEnd;
        entry.generation = generation;
    }

    // Clears the failure only if it is still the one of this letter and generation. A failure
    // recorded for another letter does not match and stays.
    auto failed = packFailure (generation, letter);
    failedPreparation.compare_exchange_strong (failed, -1);
}

void PadProcessor::trimCacheToLimit()
{
    // Declared before the locked block, so the buffers are freed only after the spin lock is
    // released.
    std::vector<Cache::node_type> unused;

    {
        const juce::SpinLock::ScopedLockType lock (cacheLock);

        for (auto it = retiredEntries.begin(); it != retiredEntries.end();)
        {
            // A retired entry waits here until its last user has gone. Empty handles are cleared
            // out as well.
            if (it->empty() || it->mapped().users.load() == 0)
            {
                unused.push_back (std::move (*it));
                it = retiredEntries.erase (it);
            }
            else
            {
                ++it;
            }
        }

        // A negative key is clamped to the first letter, so with no key selected that letter's
        // entry is the one spared.
        const auto selected = kLetter[juce::jlimit (0, 11, (int) selectedKey.load())];

        while (cache.size() > 2)
        {
            // The search starts from the beginning for each victim, because the previous
            // extraction invalidated its iterator.
            auto victim = cache.end();

            for (auto it = cache.begin(); it != cache.end(); ++it)
            {
                if (it->first != selected && it->second.users.load() == 0)
                {
                    victim = it;
                    break;
                }
            }

            // The remaining entries are selected or in use, so the cache stays above two until a
            // later pass.
            if (victim == cache.end())
                break;

            unused.push_back (cache.extract (victim));
        }
    }
}

// Empties the cache. Entries with users are retired instead of freed, so a voice can go on reading
// the old sound while the new one is prepared.
void PadProcessor::invalidateCacheForSourceSwap()
{
    std::vector<Cache::node_type> unused;

    {
        const juce::SpinLock::ScopedLockType lock (cacheLock);

        while (! cache.empty())
        {
            auto node = cache.extract (cache.begin());

            if (node.mapped().users.load() != 0)
                retiredEntries.push_back (std::move (node));
            else
                unused.push_back (std::move (node));
        }
    }

    // Signalled with the lock released, so the loader can start on the new source without waiting
    // out its interval.
    loaderWakeEvent.signal();
}
