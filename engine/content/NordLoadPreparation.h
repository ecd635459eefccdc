#pragma once

// A Nord file made ready for a layer without touching the engine: its library indexed, its kind found, a piano or
// sample file decoded into its engine, a program's or preset's banks decoded into the library's shared cache. This
// is the whole of a load's reading and decoding, so it runs on the library pool; the install that follows on the
// message thread only swaps what was built here in (or places a program whose banks are already in memory).

#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"

#include <memory>
#include <vector>

namespace belvarion::engine
{

/** The banks a load's reading half tried to decode and could not. The install on the message thread takes each of
    them as failed rather than reading it again there, where a slow disk would hold the window and PANIC; the list
    lives as long as the one load, so a file the player repairs is read again by the next load. */
struct FailedNordBanks
{
    std::vector<nord::NordLibraryResolver::SoundLocation> pianos, samples;

    bool holdsPiano (const nord::NordLibraryResolver::SoundLocation& location) const;
    bool holdsSample (const nord::NordLibraryResolver::SoundLocation& location) const;
};

/** One thing a Nord load can put into the layer, in the order the loader tries them. */
struct PreparedNordSound
{
    enum class Kind
    {
        engine,        // a piano or sample engine, built and prepared
        programBytes,  // a program or section preset (or a piano or sample entry not decoded here) in memory
        bundleRest     // the bundle's candidates from `restFrom` on, read when the ones before did not load
    };

    Kind kind = Kind::engine;

    std::unique_ptr<nord::NordLayerInstance> instance;
    /** The rate rule the engine was built with: a loose file takes the engine's rate as it stands, an entry 48 kHz
        until the engine is first prepared. */
    bool builtForFile = true;
    juce::String timbreName, libraryName, categoryName;
    /** A sample file's own tone preset (`present` false otherwise). */
    nord::NsmpStyPreset style;

    juce::MemoryBlock bytes;
    juce::String name;
    int restFrom = 0;

    /** The file or bundle the sound came from and the entry (with its selector) the layer will name. */
    juce::String path, subpath;
};

/** A Nord file ready to install. */
struct PreparedNordLoad
{
    std::vector<PreparedNordSound> sounds;
    /** The library's folders were indexed for this load (the first load of a run): the engine marks its index filled. */
    bool indexedWholeLibrary = false;
    /** Why nothing can load, in the player's words, when `sounds` is empty; empty when the file gave no reason. */
    juce::String failureReason;
    /** The banks of its programs that were tried here and could not be decoded. */
    FailedNordBanks failedBanks;
};

/** The rates the engines are built at: `fileRate` for loose files, `entryRate` for a bundle's or memory's entries. */
struct NordLoadRates
{
    double fileRate = 48000.0;
    double entryRate = 48000.0;
    int block = 256;
};

namespace nordload
{

/** Any thread. Indexes `file` (its library root too, or every Nord folder when `libraryIndexed` is false) and makes
    what it holds ready: for a bundle, the entry of `subPath` (before its "#"), or its programs first and then its
    single sounds and presets, from its candidate `firstBundleCandidate` on (the ones before it were tried).
    `keepGoing` is asked between the steps that read. */
PreparedNordLoad prepareFile (nord::NordLibraryResolver& resolver, const juce::File& file, const juce::String& subPath,
                              bool libraryIndexed, const NordLoadRates& rates, const std::function<bool()>& keepGoing,
                              int firstBundleCandidate = 0);

/** Any thread. The scan of a refresh of the Nord library index: every Nord search folder, the Stage 4 program
    folders and `extraFolder` (when it is a folder), each with the sound sources that lie beside it. */
void indexLibraryFolders (nord::NordLibraryResolver& resolver, const juce::File& extraFolder);
/** Any thread. Indexes the sound sources that lie beside a program folder. */
void indexCompanionSources (nord::NordLibraryResolver& resolver, const juce::File& folder);

/** A bundle's entries in the order a load without an entry path tries them (programs and live sets, then the single
    sounds, presets and inner bundles), or the one entry `subPath` names; each with the entry path its layer names. */
std::vector<std::pair<nord::NordBundleEntryInfo, juce::String>> bundleCandidates (const nord::NordBundleArchive& archive,
                                                                                    const juce::String& subPath);

/** Any thread. Decodes into the library's cache the bank of every piano and synth section layer that plays in either
    scene of `program`, so that a scene change or a restore builds its section layers from memory. Each bank is
    decoded once and shared by every layer that plays it; a bank already in `failed` is not tried again, and one that
    cannot be decoded is added to it. */
void warmEverySceneSound (nord::NordLibraryResolver& resolver, const nord::NordStage4Program& program, FailedNordBanks& failed);

/** A full program saved on a scene without any section layer plays the scene that has sound. */
void playSceneWithSound (nord::NordStage4Program& program);

} // namespace nordload
} // namespace belvarion::engine
