#include "app/StemPlayer.h"

namespace belvarion::stage
{

struct StemPlayer::Batch
{
    int generation = 0;
    juce::Array<juce::File> files;
    juce::Array<juce::File> leftOut;
    /** One reader per file, null for a file that could not be read, with the reason; filled by the reader thread. */
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    juce::StringArray reasons;
    std::function<void (const Outcome&)> done;
};

StemPlayer::StemPlayer (BelvarionPlaybackEngine& e) : juce::Thread ("Belvarion Stem Reader"), engine (e)
{
    readerFormats.registerBasicFormats();
}

StemPlayer::~StemPlayer()
{
    alive.reset();
    signalThreadShouldExit();
    wake.signal();
    // The reader checks the exit flag between files and is woken above: wait for it, never kill it (a thread
    // killed by force aborts the whole program).
    stopThread (-1);
}

void StemPlayer::replaceStems (const juce::Array<juce::File>& files, std::function<void (const Outcome&)> done)
{
    auto batch = std::make_shared<Batch>();
    batch->generation = ++requested;
    batch->done = std::move (done);

    for (int i = 0; i < files.size(); ++i)
        (i < BelvarionPlaybackEngine::numStems ? batch->files : batch->leftOut).add (files.getReference (i));

    newest.store (batch->generation);

    {
        const juce::ScopedLock sl (requestLock);
        pending = std::move (batch);
    }

    if (! isThreadRunning())
        startThread();

    wake.signal();
}

void StemPlayer::stop()
{
    settled = requested = requested + 1;
    newest.store (requested);
    engine.stopPlayback();
}

void StemPlayer::run()
{
    while (! threadShouldExit())
    {
        std::shared_ptr<Batch> batch;

        {
            const juce::ScopedLock sl (requestLock);
            batch = std::move (pending);
        }

        if (batch == nullptr)
        {
            wake.wait (500);
            continue;
        }

        for (const auto& file : batch->files)
        {
            if (threadShouldExit() || newest.load() != batch->generation)
                break;

            std::unique_ptr<juce::AudioFormatReader> reader;
            juce::String reason;

            if (! file.existsAsFile())
                reason = juce::String::fromUTF8 ("arquivo não encontrado");
            else
                reader.reset (readerFormats.createReaderFor (file));

            if (reason.isEmpty() && reader == nullptr)
                reason = juce::String::fromUTF8 ("danificado ou não é áudio");

            // A reader that promises no audio is no stem either.
            if (reader != nullptr && (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0 || reader->numChannels == 0))
            {
                reader.reset();
                reason = juce::String::fromUTF8 ("sem áudio");
            }

            batch->readers.push_back (std::move (reader));
            batch->reasons.add (reason);
        }

        if (threadShouldExit() || newest.load() != batch->generation)
            continue;

        juce::MessageManager::callAsync ([weak = std::weak_ptr<bool> (alive), self = this, batch]
        {
            if (weak.lock() != nullptr)
                self->apply (*batch);
        });
    }
}

void StemPlayer::apply (Batch& batch)
{
    if (batch.generation != requested)
        return;

    settled = batch.generation;
    Outcome outcome;
    outcome.leftOut = batch.leftOut;
    bool anyReadable = false;

    for (auto& reader : batch.readers)
        anyReadable = anyReadable || reader != nullptr;

    if (anyReadable)
    {
        // The old stems stop together and the new ones start together, each from its beginning.
        engine.stopPlayback();
        int stem = 0;

        for (size_t i = 0; i < batch.readers.size(); ++i)
        {
            const auto& file = batch.files.getReference ((int) i);

            const bool readable = batch.readers[i] != nullptr;

            if (readable && engine.installStem (stem, std::move (batch.readers[i]), file))
            {
                outcome.playing.add (file);
                ++stem;
            }
            else
            {
                outcome.unreadable.add (file);
                outcome.unreadableReasons.add (readable ? juce::String::fromUTF8 ("não pôde entrar no playback")
                                                        : batch.reasons[(int) i]);
            }
        }

        for (; stem < BelvarionPlaybackEngine::numStems; ++stem)
            engine.clearStem (stem);
    }
    else
    {
        outcome.unreadable = batch.files;
        outcome.unreadableReasons = batch.reasons;
    }

    if (batch.done)
        batch.done (outcome);
}

} // namespace belvarion::stage
