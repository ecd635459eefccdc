/*
 * Records video frames and up to two audio sources on a background thread, then joins them into
 * one MP4 at a free name near the requested one. start() checks the request, prepares a private
 * work folder and launches run(), which opens the movie, fixes the common start time, and
 * alternates between draining audio blocks into WAV files and appending frames. stop() only marks
 * the end time and disarms the sources; run() then empties the queues, closes the files and
 * combines them. The first error set ends the capture loop and skips the combining, leaving the
 * partial files in place. Texts and the destination are shared with other threads under
 * messageLock.
 */
#include "studio/Recorder.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace solmeastudio
{

namespace
{
    // Block and frame timestamps are subtracted from values of this clock, so they have to be
    // taken from the same millisecond counter.
    double recorderNowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Puts `source` at a name beside `wanted` that no file has, never replacing one: a hard link fails when its
        name is taken, so a file created there meanwhile is kept and the next free name is tried. */
    bool moveToFreeName (const juce::File& source, const juce::File& wanted, juce::File& placed)
    {
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            // Looked up anew on each attempt, because a name that was free a moment ago can be
            // taken before the link is made.
            const auto candidate = Recorder::freeSiblingOf (wanted);

            if (::link (source.getFullPathName().toRawUTF8(), candidate.getFullPathName().toRawUTF8()) == 0)
            {
                // The data now has two names, so deleting the source only drops the one in the
                // work folder.
                source.deleteFile();
                placed = candidate;
                return true;
            }

            if (errno == EEXIST)
                continue;

            // A file system without hard links: move only while the name is still free.
            if (! candidate.exists() && source.moveFileTo (candidate))
            {
                placed = candidate;
                return true;
            }

            return false;
        }

        return false;
    }
}

// A failed open leaves `fd` negative and the reason in `error`; from then on every write is
// refused without touching the system.
TrackFileStream::TrackFileStream (const juce::File& file) : buffer (bufferSize)
{
    // Without waiting: a FIFO in the track's place would hold the open until something read it.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);

    if (fd < 0)
        fail (errno);
}

TrackFileStream::~TrackFileStream()
{
    // Bytes still in the buffer would be lost if the descriptor were closed first.
    flushBuffer();

    if (fd >= 0)
        ::close (fd);
}

// Keeps the first failure, since later ones are usually its consequences. A zero errno becomes
// EIO, so that a failure can't be read as "no error".
void TrackFileStream::fail (int systemErrorNumber)
{
    if (error == 0)
        error = systemErrorNumber != 0 ? systemErrorNumber : EIO;
}

bool TrackFileStream::writeAll (const char* data, size_t numBytes)
{
    if (fd < 0 || error != 0)
        return false;

    while (numBytes > 0)
    {
        const auto n = ::write (fd, data, numBytes);

        // A signal interrupted the call before any byte was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;

        // A short write is not a failure yet: the next call says why the rest does not fit.
        if (n <= 0)
        {
            fail (n < 0 ? errno : EIO);
            return false;
        }

        data += n;
        numBytes -= (size_t) n;
    }

    return true;
}

bool TrackFileStream::flushBuffer()
{
    // The buffer counts as empty even if the write fails: after an error the bytes are dropped,
    // and a later flush or the destructor doesn't send them a second time.
    const auto pending = used;
    used = 0;
    return pending == 0 || writeAll (buffer.get(), pending);
}

void TrackFileStream::flush()
{
    flushBuffer();
}

bool TrackFileStream::setPosition (juce::int64 newPosition)
{
    // Pending bytes belong to the old position and must reach the file before the offset moves.
    // The WAV writer relies on this when it goes back to fill in its header.
    if (! flushBuffer())
        return false;

    if (fd < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        fail (errno);
        return false;
    }

    position = newPosition;
    return true;
}

bool TrackFileStream::write (const void* data, size_t numBytes)
{
    if (fd < 0 || error != 0)
        return false;

    // Keeps the bytes in order: a block of `bufferSize` or more gets past this point only with an
    // empty buffer, as any pending byte would push the sum over the limit and force a flush. It
    // can then be written directly.
    if (used + numBytes > bufferSize && ! flushBuffer())
        return false;

    if (numBytes >= bufferSize)
    {
        if (! writeAll (static_cast<const char*> (data), numBytes))
            return false;
    }
    else
    {
        std::memcpy (buffer.get() + used, data, numBytes);
        used += numBytes;
    }

    // Counts accepted bytes, including those still in the buffer, so it can be ahead of the
    // descriptor's own offset.
    position += (juce::int64) numBytes;
    return true;
}

//==============================================================================
juce::String Recorder::withWriteReason (const char* text, const Track& track)
{
    const auto sentence = juce::String::fromUTF8 (text);
    return track.writeError != 0 ? sentence + "\n" + writeFailureReason (track.writeError) : sentence;
}

juce::String Recorder::getKeptFiles() const
{
    const juce::ScopedLock lock (messageLock);
    return keptFiles;
}

Recorder::Recorder (std::shared_ptr<VisualState> visualState, std::shared_ptr<AudioTap> daw, std::shared_ptr<AudioTap> mic)
    : juce::Thread ("Belvarion Video Encoder"), visual (std::move (visualState)), dawTap (std::move (daw)), micTap (std::move (mic))
{
}

Recorder::~Recorder()
{
    // stop() lets the loop in run() end by itself; the wait then has no time limit, so the movie
    // is finished and the files closed before the members go away.
    stop();
    stopThread (-1);
}

// Returns the target itself if free, otherwise numbers it from 2: with "take.mp4" present the
// answer is "take (2).mp4". Nothing is reserved, so the name can be taken by the time it is used.
juce::File Recorder::freeSiblingOf (const juce::File& target)
{
    if (! target.exists())
        return target;

    const auto name = target.getFileNameWithoutExtension();
    const auto extension = target.getFileExtension();

    for (int n = 2;; ++n)
    {
        const auto candidate = target.getSiblingFile (name + " (" + juce::String (n) + ")" + extension);

        if (! candidate.exists())
            return candidate;
    }
}

// The first text wins. Callers can therefore report a general failure after a more exact one, as
// drainAudio() does after writeBlock(), without hiding the cause.
void Recorder::setError (const juce::String& text)
{
    const juce::ScopedLock lock (messageLock);

    if (error.isEmpty())
        error = text;
}

juce::String Recorder::getError() const
{
    const juce::ScopedLock lock (messageLock);
    return error;
}

juce::String Recorder::getNotice() const
{
    const juce::ScopedLock lock (messageLock);
    return notice;
}

juce::File Recorder::getDestination() const
{
    const juce::ScopedLock lock (messageLock);
    return destination;
}

bool Recorder::start (const juce::File& target, bool wantDaw, bool wantMic, float dawGainIn, float micGainIn)
{
    if (isThreadRunning() || ! MovieWriter::supported())
        return false;

    if ((wantDaw && dawTap == nullptr) || (wantMic && micTap == nullptr))
    {
        setErrorUtf8 ("A fonte de audio selecionada nao esta conectada.");
        return false;
    }

    // At least one chosen source needs a gain above zero; a chosen source with zero gain is
    // accepted beside an audible one.
    if (! ((wantDaw && dawGainIn > 0.0f) || (wantMic && micGainIn > 0.0f)))
    {
        setErrorUtf8 ("Selecione uma fonte de audio com volume antes de gravar.");
        return false;
    }

    // Any setting other than 1280 gives 1920, so the frame is 1280 x 720 or 1920 x 1080. The size
    // is fixed here for the whole recording; run() skips frames of another size.
    width = visual->outputWidth.load() == 1280 ? 1280 : 1920;
    height = width * 9 / 16;

    {
        const juce::ScopedLock lock (messageLock);
        destination = freeSiblingOf (target);
    }

    // Kept apart from `destination`, which is provisional: run() searches for a free name again
    // from this one when the movie is ready.
    requestedTarget = target;

    // Placed beside the destination because a hard link works only within one file system. The
    // fresh Uuid keeps recordings from sharing a folder.
    workFolder = destination.getParentDirectory().getChildFile (".belvarion-recording-" + juce::Uuid().toString());

    if (const auto created = workFolder.createDirectory(); created.failed())
    {
        setError (created.getErrorMessage());
        return false;
    }

    useDaw = wantDaw && dawTap != nullptr;
    useMic = wantMic && micTap != nullptr;
    dawGain = dawGainIn;
    micGain = micGainIn;

    // All of this state is reset before startThread(), as run() reads it from its first steps.
    stopRequested = false;
    finished = false;
    started = false;
    framesWritten = 0;
    stopMs = 0.0;
    startMs = 0.0;

    for (auto* tap : { dawTap.get(), micTap.get() })
        if (tap != nullptr)
        {
            tap->armed = false;
            tap->discardQueued();
        }

    visual->discardFrames();
    startThread();
    return true;
}

void Recorder::stop()
{
    // Only the first call sets the end time. run() and the destructor call stop() too, and must
    // not move the end of a recording already stopped.
    if (! stopRequested.exchange (true))
        stopMs = recorderNowMs();

    visual->armed = false;

    for (auto* tap : { dawTap.get(), micTap.get() })
        if (tap != nullptr)
            tap->armed = false;

    // Wakes run() if it is in its short wait for a frame.
    notify();
}

// Writes the part of a block that lies between the start and stop times, opening the WAV file at
// the first such part. A block wholly outside that span is skipped and counts as success; false
// means the caller must report an error.
bool Recorder::writeBlock (Track& track, const AudioTap::Block& block, const juce::File& file, float gain)
{
    const double limit = stopRequested.load() ? stopMs.load() : std::numeric_limits<double>::max();
    const double rate = block.sampleRate;
    const int frames = block.numFrames;

    // Rounds up so no sample before the start gets in. At 48000 Hz, a 512-frame block stamped 1000
    // ms with a start at 1004 ms gives first = 192; a stop at 1008 ms gives end = 384 below, so
    // 192 frames are written.
    const int first = juce::jlimit (0, frames, (int) std::ceil ((startMs.load() - block.timestampMs) * rate / 1000.0));
    int end = frames;

    if (limit < block.timestampMs + frames * 1000.0 / rate)
        end = juce::jlimit (0, frames, (int) std::floor ((limit - block.timestampMs) * rate / 1000.0));

    if (first >= end)
        return true;

    // The file is created only when there is something to write, and run() takes a missing file to
    // mean that no audio arrived.
    if (track.writer == nullptr)
    {
        auto stream = std::make_unique<TrackFileStream> (file);

        if (! stream->openedOk())
        {
            // Copied now, because the stream is destroyed on return.
            track.writeError = stream->systemError();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));

        if (writer == nullptr)
        {
            track.writeError = stream->systemError();
            return false;
        }

        track.stream = stream.release();   // the writer owns it now
        track.writer = std::move (writer);
        track.sampleRate = rate;
        track.generation = block.generation;
        track.nextPosition = block.position + first;
        track.file = file;
        // Where the first written sample falls on the movie's time line. A block stamped 4 ms
        // before the start with 192 frames cut at 48000 Hz gives -0.004 + 0.004 = 0.
        track.startSeconds = std::max (0.0, (block.timestampMs - startMs.load()) / 1000.0 + first / rate);
        track.gain = gain;
    }

    // A WAV file has a single sample rate, and a new generation breaks the position count, so the
    // track can't continue in the same file.
    if (track.generation != block.generation || track.sampleRate != rate)
    {
        setErrorUtf8 ("O dispositivo de audio mudou durante a gravacao. Os arquivos parciais foram preservados.");
        return false;
    }

    // Each block must begin where the last one ended: 512 frames written from position 1024
    // require 1536 next. A gap would shift all later sound against the picture. Blocks after the
    // stop returned earlier and don't reach this check.
    if (block.position + first != track.nextPosition)
    {
        setErrorUtf8 ("Houve perda de blocos de audio. Os arquivos parciais foram preservados.");
        return false;
    }

    const float* channels[] = { block.left + first, block.right + first };

    if (! track.writer->writeFromFloatArrays (channels, 2, end - first))
    {
        track.writeError = track.stream != nullptr ? track.stream->systemError() : 0;
        return false;
    }

    // Measured before gain, since combine() multiplies peak by gain itself.
    for (int i = first; i < end; ++i)
        track.peak = std::max (track.peak, std::max (std::abs (block.left[i]), std::abs (block.right[i])));

    track.peakSoFar = track.peak;
    track.nextPosition = block.position + end;
    return true;
}

// Completes a track's file and reports a write error with `failure` as its sentence. A track that
// never received audio has no writer and succeeds.
bool Recorder::closeTrack (Track& track, const char* failure)
{
    if (track.writer == nullptr)
        return true;

    // The last buffered bytes and the WAV header are written now: a disk that is full by then is said like any
    // other write failure, not lost when the writer goes.
    track.writer->flush();
    bool ok = true;

    if (track.stream != nullptr && track.stream->systemError() != 0)
    {
        track.writeError = track.stream->systemError();
        setError (withWriteReason (failure, track));
        ok = false;
    }

    // The writer owns the stream, so the error had to be read before this, and the raw pointer is
    // cleared so it doesn't dangle.
    track.writer.reset();
    track.stream = nullptr;
    return ok;
}

// Empties the queues of the chosen sources. It runs before each frame is taken and once more after
// the loop, so audio keeps being written while frames are pending.
void Recorder::drainAudio (Track& dawTrack, Track& micTrack)
{
    if (useDaw)
    {
        const auto file = workFolder.getChildFile ("daw.wav");

        while (dawTap->takeBlock ([&] (const AudioTap::Block& block)
                                  {
                                      if (! writeBlock (dawTrack, block, file, dawGain))
                                          setError (withWriteReason ("Nao foi possivel gravar o audio da DAW.", dawTrack));
                                  }))
        {
        }
    }

    if (useMic)
    {
        const auto file = workFolder.getChildFile ("microfone.wav");

        while (micTap->takeBlock ([&] (const AudioTap::Block& block)
                                  {
                                      if (! writeBlock (micTrack, block, file, micGain))
                                          setError (withWriteReason ("Nao foi possivel gravar o microfone.", micTrack));
                                  }))
        {
        }
    }
}

// Whatever goes wrong, control passes through the same ending: tracks are closed, a movie with
// frames is finished, and the error decides between combining and keeping the partial files.
void Recorder::run()
{
    Track dawTrack, micTrack;
    MovieWriter writer;
    const auto video = workFolder.getChildFile ("video.mov");
    double lastFrameTime = 0.0;

    if (const auto opened = writer.open (video, width, height); opened.failed())
    {
        setError (opened.getErrorMessage());
    }
    else if (stopRequested.load())
    {
        setErrorUtf8 ("Gravacao cancelada antes de iniciar.");
    }
    else
    {
        // Opening the movie took time, so older blocks are dropped again. The drop counters and
        // start time are then taken before the sources are armed, because writeBlock() measures
        // every block against `startMs`.
        for (auto* tap : { dawTap.get(), micTap.get() })
            if (tap != nullptr)
                tap->discardQueued();

        dawDroppedAtStart = dawTap != nullptr ? dawTap->droppedBlocks.load() : 0;
        micDroppedAtStart = micTap != nullptr ? micTap->droppedBlocks.load() : 0;
        startMs = recorderNowMs();

        if (dawTap != nullptr)
            dawTap->armed = useDaw;

        if (micTap != nullptr)
            micTap->armed = useMic;

        visual->armed = true;
        started = true;

        // A stop() arriving since the check above may have disarmed the sources just before they
        // were armed here. Calling it again disarms them and keeps the first stop time.
        if (stopRequested.load())
            stop();
    }

    while (getError().isEmpty())
    {
        drainAudio (dawTrack, micTrack);

        juce::Image frame;
        double frameMs = 0.0;

        if (visual->takeFrame (frame, frameMs))
        {
            // Frames rendered after the stop are discarded, while earlier ones still in the queue
            // are written.
            if (stopRequested.load() && frameMs > stopMs.load())
                continue;

            // A frame rendered just before the quality changed has the old size: it is left out, not a failure.
            if (frame.getWidth() != width || frame.getHeight() != height)
                continue;

            double t = (frameMs - startMs.load()) / 1000.0;
            // The first frame is moved to zero so the picture starts with the movie. With a start
            // at 1000 ms, frames at 1020 and 1053 ms land at 0 and 0.053 s.
            t = framesWritten.load() == 0 ? 0.0 : std::max (t, 0.0);

            if (const auto appended = writer.append (frame, t); appended.failed())
            {
                setError (appended.getErrorMessage());
                break;
            }

            ++framesWritten;
            lastFrameTime = t;
        }
        else
        {
            // Checked only when no frame is waiting, so the queue is emptied before the loop ends.
            if (stopRequested.load())
                break;

            wait (3);
        }
    }

    // The loop ended on an error: this disarms the sources and sets the end time that the last
    // drain trims to.
    if (! stopRequested.load())
        stop();

    drainAudio (dawTrack, micTrack);

    closeTrack (dawTrack, "Nao foi possivel gravar o audio da DAW.");
    closeTrack (micTrack, "Nao foi possivel gravar o microfone.");

    // The counters aren't reset per recording, so only a change since the start means a loss.
    if ((useDaw && dawTap->droppedBlocks.load() != dawDroppedAtStart) || (useMic && micTap->droppedBlocks.load() != micDroppedAtStart))
        setErrorUtf8 ("Perda de audio durante a gravacao; arquivos parciais preservados.");

    if (useDaw && ! workFolder.getChildFile ("daw.wav").existsAsFile())
        setErrorUtf8 ("Nenhum audio chegou da DAW. Abra o Studio dentro do Belvarion.");

    if (useMic && ! workFolder.getChildFile ("microfone.wav").existsAsFile())
        setErrorUtf8 ("Nenhum audio chegou do microfone.");

    if (framesWritten.load() < 1)
        setErrorUtf8 ("Nenhum quadro foi recebido. Deixe a janela do Studio visivel durante a gravacao.");

    double wall = 0.0;

    // Zero means capture never began, and the elapsed time stays 0.
    if (startMs.load() > 0.0)
    {
        const double end = stopRequested.load() ? stopMs.load() : recorderNowMs();
        wall = std::max (0.0, (end - startMs.load()) / 1000.0);
    }

    // Leaves the last frame at least a thirtieth of a second. With a stop at 10 s, a last frame at
    // 9.5 s gives 10 s, but one at 9.99 s gives about 10.023 s.
    const double duration = std::max (wall, (framesWritten.load() > 0 ? lastFrameTime : 0.0) + 1.0 / 30.0);

    // A partial movie stays playable even when the recording failed.
    if (framesWritten.load() > 0)
        if (const auto done = writer.finish (duration); done.failed())
            setError (done.getErrorMessage());

    if (getError().isEmpty())
    {
        std::vector<AudioFile> audio;

        for (const auto* track : { &dawTrack, &micTrack })
            if (track->file != juce::File() && track->file.existsAsFile())
                audio.push_back ({ track->file, track->startSeconds, track->gain, track->peakSoFar });

        const auto finalFile = workFolder.getChildFile ("final.mp4");
        auto result = MovieWriter::combine (video, audio, finalFile, duration);

        if (result.failed())
        {
            setError (result.getErrorMessage());
        }
        else
        {
            juce::File placed;

            if (moveToFreeName (finalFile, requestedTarget, placed))
            {
                const juce::ScopedLock lock (messageLock);
                // The name actually obtained, which can differ from the one chosen in start(). The
                // work folder, with the separate tracks and silent movie, is deleted only once the
                // result is in place.
                destination = placed;
                workFolder.deleteRecursively();
            }
            else
            {
                setErrorUtf8 ("Nao foi possivel mover o video para a pasta escolhida.");
            }
        }
    }

    // A failure leaves the work folder: the player is told where it is and what it holds.
    if (getError().isNotEmpty())
    {
        juce::StringArray names;

        for (const auto& f : workFolder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());

        names.sort (true);

        if (! names.isEmpty())
        {
            const juce::ScopedLock lock (messageLock);
            keptFiles = juce::String::fromUTF8 ("Os arquivos parciais ficaram na pasta oculta ") + workFolder.getFullPathName()
                        + " (" + names.joinIntoString (", ") + ").";
        }
    }

    if (getError().isEmpty())
    {
        // Tests the level before gain, so a low volume setting doesn't count as a missing signal.
        // If both sources are silent, the text names the DAW.
        const bool silentDaw = useDaw && dawTrack.peak < 0.0000001f;
        const bool silentMic = useMic && micTrack.peak < 0.0000001f;

        if (silentDaw || silentMic)
        {
            const juce::ScopedLock lock (messageLock);
            notice = juce::String::fromUTF8 (silentDaw ? "Vídeo salvo, mas não houve sinal da DAW. Confira o instrumento e o MIDI."
                                                       : "Vídeo salvo, mas o microfone não recebeu sinal. Confira a entrada selecionada.");
        }
    }

    // Set last, once the error, notice, kept files and destination have their final values.
    finished = true;
}

} // namespace solmeastudio
