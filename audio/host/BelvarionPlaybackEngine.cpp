#include "audio/host/BelvarionPlaybackEngine.h"
#include "files/RegularFiles.h"

#include <cmath>

namespace
{
    // Eight samples at a time, then the rest: not-a-number and infinities become 0, everything else ±24 at most.
    void cleanChunk (float* data, int n) noexcept
    {
        auto clean = [] (float x) noexcept { return std::isfinite (x) ? juce::jlimit (-24.0f, 24.0f, x) : 0.0f; };
        int i = 0;

        for (; i + 8 <= n; i += 8)
            for (int k = 0; k < 8; ++k)
                data[i + k] = clean (data[i + k]);

        for (; i < n; ++i)
            data[i] = clean (data[i]);
    }
}

BelvarionPlaybackEngine::BelvarionPlaybackEngine (bool startReadAheadThread)
{
    formatManager.registerBasicFormats();

    if (startReadAheadThread)
    {
        readAheadThread.startThread();
        readAheadRunning = readAheadThread.isThreadRunning();
    }
}

BelvarionPlaybackEngine::~BelvarionPlaybackEngine()
{
    // No device calls back any more by now, so a transport's own stop would wait a whole second per playing stem
    // for a block that never comes; taking its source away stops it at once, under the lock a block would hold.
    running.store (false);

    for (auto& stem : stems)
        stem.transport.setSource (nullptr);

    // The read-ahead thread only ever reads a bounded chunk between checks: wait for it, never kill it (a thread
    // killed by force aborts the whole program).
    if (readAheadRunning)
        readAheadThread.stopThread (-1);

    for (auto& stem : stems)
        stem.readerSource.reset();
}

bool BelvarionPlaybackEngine::isLoaded (int index) const noexcept
{
    return index >= 0 && index < numStems && loaded[(size_t) index].load();
}

juce::File BelvarionPlaybackEngine::stemFile (int index) const
{
    return index >= 0 && index < numStems ? stems[(size_t) index].file : juce::File();
}

bool BelvarionPlaybackEngine::stemFinished (int index) const noexcept
{
    return index >= 0 && index < numStems && stems[(size_t) index].transport.hasStreamFinished();
}

bool BelvarionPlaybackEngine::loadStem (int index, const juce::File& file)
{
    if (index < 0 || index >= numStems || ! file.existsAsFile())
        return false;

    auto reader = belvarion::files::readerForRegularFile (formatManager, file);
    return installStem (index, std::move (reader), file);
}

bool BelvarionPlaybackEngine::installStem (int index, std::unique_ptr<juce::AudioFormatReader> reader,
                                           const juce::File& file)
{
    if (index < 0 || index >= numStems || reader == nullptr)
        return false;

    const double readerRate = reader->sampleRate;
    auto source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    auto& stem = stems[(size_t) index];

    stem.transport.stop();
    stem.transport.setSource (nullptr);
    stem.readerSource = std::move (source);
    stem.transport.setSource (stem.readerSource.get(), readAheadRunning ? readAheadSamples : 0,
                              readAheadRunning ? &readAheadThread : nullptr, readerRate, 2);
    stem.file = file;
    loaded[(size_t) index].store (true);
    return true;
}

void BelvarionPlaybackEngine::clearStem (int index)
{
    if (index < 0 || index >= numStems)
        return;

    auto& stem = stems[(size_t) index];

    // The flag goes first so the audio thread stops asking; the transport's own lock covers a block in progress.
    // Taking the source away stops the transport: its own stop would wait a second for a block it is no longer asked
    // for.
    loaded[(size_t) index].store (false);
    stem.transport.setSource (nullptr);
    stem.readerSource.reset();
    stem.file = juce::File();
}

void BelvarionPlaybackEngine::startPlayback()
{
    bool any = false;

    for (auto& flag : loaded)
        any = any || flag.load();

    if (! any)
    {
        running.store (false);
        return;
    }

    for (auto& stem : stems)
        if (stem.readerSource != nullptr)
            stem.transport.start();

    running.store (true);
}

void BelvarionPlaybackEngine::stopPlayback()
{
    for (auto& stem : stems)
        stem.transport.stop();

    running.store (false);
}

void BelvarionPlaybackEngine::prepareToPlay (int newBlockSize, double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (newBlockSize, minimumChunk);

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != blockSize)
    {
        scratch.setSize (2, blockSize);
        scratch.clear();
        scratchClear = true;
    }

    for (auto& stem : stems)
        stem.transport.prepareToPlay (blockSize, sampleRate);

    prepared.store (true);
}

void BelvarionPlaybackEngine::releaseStems()
{
    for (auto& stem : stems)
        stem.transport.releaseResources();
}

void BelvarionPlaybackEngine::getNextAudioBlock (float* const* outputs, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0 || outputs == nullptr || ! running.load() || ! prepared.load())
        return;

    for (int s = 0; s < numStems; ++s)
    {
        if (! loaded[(size_t) s].load())
            continue;

        auto& transport = stems[(size_t) s].transport;

        for (int offset = 0; offset < numSamples; offset += blockSize)
        {
            const int chunk = std::min (blockSize, numSamples - offset);

            if (! scratchClear)
                scratch.clear (0, chunk);

            juce::AudioSourceChannelInfo info (&scratch, 0, chunk);
            transport.getNextAudioBlock (info);
            scratchClear = false;

            for (int ch = 0; ch < 2; ++ch)
                cleanChunk (scratch.getWritePointer (ch), chunk);

            for (int ch = 0; ch < numChannels; ++ch)
                if (auto* out = outputs[ch])
                    juce::FloatVectorOperations::add (out + offset, scratch.getReadPointer (ch == 0 ? 0 : 1), chunk);
        }
    }
}
