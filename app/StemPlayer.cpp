#include "app/StemPlayer.h"
#include "engine/content/FramesPresent.h"
#include "files/RegularFiles.h"

#include <cerrno>
#include <sys/stat.h>

namespace belvarion::stage
{

namespace
{
    juce::String stemUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    bool refusedByPermission (int error) noexcept { return error == EACCES || error == EPERM; }

    /** Less than this of a cut file is no sound worth playing. */
    constexpr double minimumCutStemSeconds = 0.1;
}

juce::String stemAccessProblem (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // A folder on the way that may not be read hides the file as well as a missing one would: the error tells.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return refusedByPermission (errno) ? stemUtf8 ("sem permissão de leitura") : stemUtf8 ("arquivo não encontrado");

    if (! S_ISREG (info.st_mode))
        return stemUtf8 ("não é um arquivo");

    // The reader's own open, tried once: for a regular file its failure leaves the reason in errno.
    errno = 0;

    if (belvarion::files::openRegularFile (file) == nullptr)
        return refusedByPermission (errno) ? stemUtf8 ("sem permissão de leitura") : stemUtf8 ("não pôde ser aberto");

    return {};
}

juce::String stemDuration (juce::int64 frames, double rate)
{
    const auto seconds = rate > 0.0 ? (juce::int64) ((double) std::max ((juce::int64) 0, frames) / rate) : (juce::int64) 0;
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

struct StemPlayer::Batch
{
    int generation = 0;
    juce::Array<juce::File> files;
    juce::Array<juce::File> leftOut;
    /** One reader per file, null for a file that cannot play, with the reason (or, for one that plays, what the
        player should know of how); filled by the reader thread. */
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    juce::StringArray reasons, remarks;
    std::vector<juce::int64> sizes;
    std::function<void (const Outcome&)> done;
};

StemPlayer::StemPlayer (BelvarionPlaybackEngine& e) : juce::Thread ("Belvarion Stem Reader"), engine (e)
{
    readerFormats.registerBasicFormats();
    installedSize.fill (-1);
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
            auto reason = stemAccessProblem (file);
            juce::String remark;

            // By what the file holds, not by its name: the formats are asked in turn, and each one reads the
            // file's header.
            if (reason.isEmpty())
                if (auto stream = belvarion::files::openRegularFile (file))
                    reader.reset (readerFormats.createReaderFor (std::move (stream)));

            if (reason.isEmpty() && reader == nullptr)
                reason = stemUtf8 ("danificado ou não é áudio");

            // A reader that promises no audio is no stem either.
            if (reader != nullptr && (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0 || reader->numChannels == 0))
            {
                reader.reset();
                reason = stemUtf8 ("sem áudio");
            }

            // Only the frames the file really holds play: the reader would give silence for the rest.
            if (reader != nullptr)
            {
                const auto stated = reader->lengthInSamples;
                const auto present = belvarion::engine::framesPresent (file, *reader, stated);

                // A copy interrupted right after its header keeps a few frames: a click, not a stem.
                if (present <= 0 || (present < stated && (double) present < reader->sampleRate * minimumCutStemSeconds))
                {
                    reader.reset();
                    reason = stemUtf8 ("cortado: o áudio não está no arquivo");
                }
                else if (present < stated)
                {
                    remark = stemUtf8 ("toca só ") + stemDuration (present, reader->sampleRate) + " de "
                             + stemDuration (stated, reader->sampleRate) + stemUtf8 (" (arquivo cortado)");
                    reader->lengthInSamples = present;
                }
            }

            // The engine plays a stem's first two channels.
            if (reader != nullptr && reader->numChannels > 2)
                remark << (remark.isEmpty() ? juce::String() : juce::String ("; ")) << "tem " << juce::String ((int) reader->numChannels)
                       << stemUtf8 (" canais: tocam o 1 e o 2");

            batch->readers.push_back (std::move (reader));
            batch->reasons.add (reason);
            batch->remarks.add (remark);
            batch->sizes.push_back (file.getSize());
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
                outcome.playingRemarks.add (batch.remarks[(int) i]);
                installedSize[(size_t) stem] = batch.sizes[i];
                ++stem;
            }
            else
            {
                outcome.unreadable.add (file);
                outcome.unreadableReasons.add (readable ? stemUtf8 ("não pôde entrar no playback") : batch.reasons[(int) i]);
            }
        }

        for (; stem < BelvarionPlaybackEngine::numStems; ++stem)
        {
            engine.clearStem (stem);
            installedSize[(size_t) stem] = -1;
        }
    }
    else
    {
        outcome.unreadable = batch.files;
        outcome.unreadableReasons = batch.reasons;
    }

    if (batch.done)
        batch.done (outcome);
}

int StemPlayer::stemsSounding() const
{
    if (! engine.isRunning())
        return 0;

    int n = 0;

    for (int s = 0; s < BelvarionPlaybackEngine::numStems; ++s)
        n += engine.isLoaded (s) && ! engine.stemFinished (s) ? 1 : 0;

    return n;
}

StemPlayer::Check StemPlayer::checkStems()
{
    Check check;

    if (! engine.isRunning())
        return check;

    for (int s = 0; s < BelvarionPlaybackEngine::numStems; ++s)
    {
        if (! engine.isLoaded (s))
            continue;

        // A file removed from its folder still plays from the copy the reader holds open; one cut in place has
        // lost the audio the reader has not read yet.
        const auto file = engine.stemFile (s);

        if (file.existsAsFile() && file.getSize() < installedSize[(size_t) s])
        {
            check.cut.add (file);
            engine.clearStem (s);
            installedSize[(size_t) s] = -1;
        }
    }

    if (stemsSounding() == 0)
    {
        engine.stopPlayback();
        check.ended = true;
    }

    return check;
}

} // namespace belvarion::stage
