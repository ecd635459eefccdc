#pragma once

#include "audio/host/BelvarionPlaybackEngine.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace belvarion::stage
{

/** Hands the files a player chose to the stem playback engine without reading them on the message thread or the
    audio thread: a reader thread of its own ("Belvarion Stem Reader") opens each file and reads its header; back
    on the message thread the readable ones replace the stems in the order chosen, every other stem is emptied, and
    the owner is told what plays, what could not be read and what did not fit. While the files are being read the
    stems that play go on playing; a choice of which nothing is readable leaves them as they are.

    Thread contract: everything public runs on the message thread; the reader thread only reads files and posts
    its results, which a newer choice, `stop` or the object's end make void. */
class StemPlayer : private juce::Thread
{
public:
    struct Outcome
    {
        /** The stems now loaded, in stem order. */
        juce::Array<juce::File> playing;
        /** Chosen files no format could read (missing, damaged, not audio), and why, one reason per file in the same
            order (Portuguese, for the player). */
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

    JUCE_DECLARE_NON_COPYABLE (StemPlayer)
};

} // namespace belvarion::stage
