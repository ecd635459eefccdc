#pragma once

#include "audio/host/BelvarionPlaybackEngine.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>

namespace belvarion::stage
{

/** Why a chosen stem cannot be opened, in the player's words, or empty when it can be: "arquivo não encontrado",
    "sem permissão de leitura" (the file's or a folder's on its way), "não é um arquivo". Any thread: it asks the
    file system, as the calling thread's permissions allow. */
juce::String stemAccessProblem (const juce::File& file);

/** "m:ss" of a number of frames at a rate. */
juce::String stemDuration (juce::int64 frames, double rate);

/** Hands the files a player chose to the stem playback engine without reading them on the message thread or the
    audio thread: a reader thread of its own ("Belvarion Stem Reader") opens each file by what it holds (a WAV file
    named ".mp3" is read as the WAV it is), reads its header and counts the frames the file really holds (a copy cut
    short keeps a header that promises more); back on the message thread the readable ones replace the stems in the
    order chosen, every other stem is emptied, and the owner is told what plays (and what of it: a cut file plays
    what it holds, a file of more than two channels plays its first two), what could not be read and what did not
    fit. While the files are being read the stems that play go on playing; a choice of which nothing is readable
    leaves them as they are.

    While stems play, `checkStems` looks at their files: a file cut on the disk under a playing stem gives no more
    sound, so its stem is emptied and named.

    Thread contract: everything public runs on the message thread; the reader thread only reads files and posts
    its results, which a newer choice, `stop` or the object's end make void. */
class StemPlayer : private juce::Thread
{
public:
    struct Outcome
    {
        /** The stems now loaded, in stem order, each with what the player should know of how it plays (empty when
            it plays whole): "toca só 0:12 de 3:45 (arquivo cortado)", "tem 8 canais: tocam o 1 e o 2". */
        juce::Array<juce::File> playing;
        juce::StringArray playingRemarks;
        /** Chosen files that cannot play (missing, unreadable, damaged, not audio, cut to nothing), and why, one
            reason per file in the same order (Portuguese, for the player). */
        juce::Array<juce::File> unreadable;
        juce::StringArray unreadableReasons;
        /** Chosen files past the engine's stem count, not read. */
        juce::Array<juce::File> leftOut;
    };

    explicit StemPlayer (BelvarionPlaybackEngine& engine);
    ~StemPlayer() override;

    /** Reads the first `BelvarionPlaybackEngine::numStems` files in the background and then puts them in place
        (the engine's playback is stopped for the swap and left stopped: the owner starts it). `done` is called on
        the message thread with the outcome, unless a newer choice or `stop` came first. */
    void replaceStems (const juce::Array<juce::File>& files, std::function<void (const Outcome&)> done);

    /** Stops the stems; a choice still being read is dropped. */
    void stop();

    /** A choice is being read. */
    bool isReading() const noexcept { return requested != settled; }

    /** The stems that still give sound: loaded, playing and not at their end (0 while stopped). */
    int stemsSounding() const;

    /** What a look at the playing stems found. */
    struct Check
    {
        /** Files cut on the disk under a playing stem; their stems were emptied. */
        juce::Array<juce::File> cut;
        /** Every stem had played to its end, or was emptied: the playback was stopped. */
        bool ended = false;
    };

    /** Looks at the stems while they play (a cheap look at each file's size); nothing while stopped. */
    Check checkStems();

    BelvarionPlaybackEngine& getEngine() noexcept { return engine; }

private:
    struct Batch;

    void run() override;
    void apply (Batch& batch);

    BelvarionPlaybackEngine& engine;
    /** Used by the reader thread only. */
    juce::AudioFormatManager readerFormats;

    juce::CriticalSection requestLock;
    std::shared_ptr<Batch> pending;
    juce::WaitableEvent wake;

    /** Message thread: the newest choice, and the newest one applied or dropped. */
    int requested = 0, settled = 0;
    /** The newest choice, for the reader thread to skip older ones. */
    std::atomic<int> newest { 0 };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    /** Message thread: each loaded stem's file size when it went in (−1 for an empty stem). */
    std::array<juce::int64, BelvarionPlaybackEngine::numStems> installedSize;

    JUCE_DECLARE_NON_COPYABLE (StemPlayer)
};

} // namespace belvarion::stage
