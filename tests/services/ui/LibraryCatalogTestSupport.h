#pragma once

// A signed library catalogue served from a local server: the update policy that vouches for the manifest and the
// manifest itself, republished at will, next to the pack files of `PackServer`.

#include "services/LibraryPack.h"
#include "services/ui/LibraryPackCard.h"
#include "tests/services/LibraryTestSupport.h"
#include "tests/services/PolicySigning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace belvarion::test::services
{

/** The places, the keys, the server and the catalogue of one test. */
class CatalogServer
{
public:
    CatalogServer();

    /** A manifest listing `packs` in order; the policy (with the next serial) vouches for exactly its text. */
    void publish (const std::vector<BelvarionServices::LibraryPack>& packs);
    /** A manifest answered with another status, or with text the policy does not vouch for. */
    void failManifest (int status);
    void publishUnvouchedManifest (const std::vector<BelvarionServices::LibraryPack>& packs);

    /** Publishes `packs` and runs one distribution check, so that the manifest is cached (and fresh). */
    void primeCache (const std::vector<BelvarionServices::LibraryPack>& packs);

    /** A pack entry of the manifest as JSON text (every member the page reads). */
    static juce::String packEntry (const BelvarionServices::LibraryPack& pack);
    static juce::String manifestText (const std::vector<BelvarionServices::LibraryPack>& packs);

    /** An included pack with a single official download that is never served. */
    BelvarionServices::LibraryPack unservedPack (const juce::String& id, juce::int64 downloadBytes) const;

    /** A served pack of one part holding one short WAV under "<id>/". */
    ServedPack servedPack (const juce::String& id, int frames = 4000);

    /** Serves a pack's part slowly (chunks of 4 KiB, 40 ms apart) while `slow` is set; ranges are honoured. */
    void serveSlowly (const ServedPack& served, std::shared_ptr<std::atomic<bool>> slow);

    int manifestRequests() const;

    TestKeys keys;
    ScopedServicePlaces places;
    PackServer packs;
    int serial = 0;
};

/** A free-space reading that blocks until released: it holds an installer at a known step. It notices when the
    installer is asked to stop and can then let it go by itself after a delay, to show how long its owner waits. */
class BlockingFreeSpace
{
public:
    /** `releaseAfterCancelMs` >= 0: the reading returns that long after the installer was asked to stop. */
    explicit BlockingFreeSpace (int releaseAfterCancelMs = -1);
    ~BlockingFreeSpace();

    bool waitUntilEntered (int timeoutMs);
    void release();

    std::atomic<bool> entered { false };
    std::atomic<bool> cancelSeen { false };

private:
    const int releaseAfterCancelMs;
    std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
};

/** Clicks a button as the user would (its click is delivered through the message loop) and runs the loop briefly. */
void click (juce::Button& button);

/** The card ids in display order, all or only the visible ones. */
juce::StringArray cardIds (const std::vector<std::unique_ptr<LibraryPackCard>>& cards, bool visibleOnly = false);

} // namespace belvarion::test::services
