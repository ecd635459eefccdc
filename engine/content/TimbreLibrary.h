#pragma once

#include "engine/content/LayerLoadFailures.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SampleToneDefaults;
struct SampleStreamSource;
struct SampleZone;

/** The rules of the timbre library: how sample file names give notes and velocities, how zones tile the keyboard,
    what a timbre folder's "belvarion-timbre.json" may say, how velocity layers are levelled, where the libraries
    live, how their folders become the catalogue, the index cache of that catalogue, and how timbre names are
    shown and classified.

    Design aims:
    - Everything here is static and keeps no state: the functions read the file system or their arguments on each
      call and may run on any thread (the catalogue scan and the load jobs run them on the library pool).
    - `VedizurProcessor` derives from this class, so the rules are reached as `VedizurProcessor::prettyLabel`,
      `VedizurProcessor::Zone` and so on; the operations that need an engine live on the engine.
    - Outside data (file names, JSON files, folder trees, the cache file) is bounded: JSON files are read only up
      to 1 MiB and a sane nesting depth, folder walks never visit one real folder twice (symbolic links cannot
      make them loop), and the cache reader checks every length, terminator and the exact end of its file. */
class VedizurTimbreLibrary
{
public:
    /** The zone records are the sample voices' own (engine/realtime/SampleZone.h): one zone type and one disk
        source type for the whole program. */
    using SidecarToneDefaults = SampleToneDefaults;
    using ZoneSource = SampleStreamSource;
    using Zone = SampleZone;

    /** A timbre's zones, each owned by exactly one list at a time. */
    using ZoneList = std::vector<std::unique_ptr<Zone>>;

    /** One timbre of the catalogue. */
    struct TimbreEntry
    {
        juce::String name;             // raw name; `prettyLabel` gives the label shown
        juce::Array<juce::File> files; // the audio files, full paths, in the order found
        juce::String category;         // a category of `categoryFromFolderName`, "AMBIENCIAS", or empty
        juce::String library;          // the `name` of the library it was found in
    };

    /** One sample library. */
    struct LibraryDef
    {
        juce::String name;
        juce::File folder;
    };

    /** What a sample file's name says about it. */
    struct SampleNameInfo
    {
        juce::String base;         // the sample set's name without note and velocity
        int rootNote = 60;
        int velocity = 127;        // a velocity layer number or the layer's top velocity
        bool rootFromName = false; // false when no parser accepted the name
    };

    /** The places the library searches use. The application installs them once at start-up (from its AppPaths)
        before any engine exists; until then every place is empty and no library is found. An empty function
        means "no such place". */
    struct LibraryPlaces
    {
        std::function<juce::File()> managedDataFolder;
        std::function<juce::File()> appFolder;
        std::function<juce::File()> userLibraryRoot;
        std::function<juce::File (const juce::StringArray&, int)> findLibraryDeep;
        std::function<juce::File()> sharedBelvarionFolder; // the computer-wide application data's "Belvarion"
    };

    /** Message thread, at start-up (tests may swap them between cases). */
    static void setLibraryPlaces (LibraryPlaces places);
    /** Any thread: a copy of the installed places. */
    static LibraryPlaces libraryPlaces();

    //==============================================================================
    // Sample file names and key ranges (engine/content/SampleNames.cpp, KeyRanges.cpp)

    /** "C3" is 60; sharps "#", flats a lower-case "b"; −1 when not a note of 0..127 with an octave. */
    static int noteNameToMidi (const juce::String& note);
    static bool parseSampleName (const juce::String& name, juce::String& base, int& note, int& velocity);
    static bool parseSpaceMidiName (const juce::String& name, juce::String& base, int& note, int& velocity);
    static bool parseSpaceMidiTok (const juce::String& name, const juce::String& separator,
                                   juce::String& base, int& note, int& velocity);
    static bool parseNumberedName (const juce::String& name, juce::String& base, int& note);
    static bool parseNoteOnlyName (const juce::String& name, int& note);

    /** The parsers in their order, as a decoded file takes them: `name` is the file name without extension. */
    static SampleNameInfo classifySampleName (const juce::String& name);

    /** Gives every zone its key and velocity range from the root notes and velocity numbers (in `velHi`). */
    static void computeRanges (ZoneList& zones);

    //==============================================================================
    // Zone decoding (engine/content/ZoneDecoding.cpp)

    /** A timbre's files as zones: the first 0.75 s of each file (after its near-silent lead-in) in memory, the rest
        up to 120 s as the zone's disk source; then key and velocity ranges, the sidecar and level matching. Files
        that yield no zone are left out, and said in `leftOut` (when given, in file order) with those kept in part;
        nothing comes back once either flag (each may be null) is raised. Large
        timbres (64 files or more) spread over decoder threads: half of `processors` (the machine's count when
        0 or less), at most four. Throws what reading throws (`std::bad_alloc` for a buffer that cannot be had);
        no decoder thread outlives the call. Any thread. */
    static ZoneList decodeZones (const std::vector<juce::File>& files, const std::atomic<bool>* shuttingDown,
                                 const std::atomic<bool>* cancel, int processors = 0,
                                 std::vector<belvarion::engine::LeftOutFile>* leftOut = nullptr);

    /** The files read one after the other, in order, without ranges, sidecar or level matching. Each file that gave
        no zone, or a zone of fewer frames than it states, is added to `leftOut` (when given) with why, in order. */
    static ZoneList decodeZonesSerial (const std::vector<juce::File>& files, const std::atomic<bool>* shuttingDown,
                                       const std::atomic<bool>* cancel,
                                       std::vector<belvarion::engine::LeftOutFile>* leftOut = nullptr);

    /** Decoder threads for `files` files on a machine of `processors` processors (1: serial). */
    static int decoderThreadsFor (int processors, int files) noexcept;

    //==============================================================================
    // Timbre sidecar file (engine/content/TimbreSidecar.cpp, SidecarLoop.cpp)

    static constexpr const char* sidecarFileName = "belvarion-timbre.json";
    static constexpr juce::int64 maximumSidecarBytes = 1048576;

    /** Applies the sidecar beside the first file to the decoded zones (in the order of `files`). */
    static void applyZoneMapFromSidecar (ZoneList& zones, const std::vector<juce::File>& files);

    /** The tone record of a parsed sidecar root object (what `applyZoneMapFromSidecar` copies into the zones). */
    static SidecarToneDefaults readSidecarToneDefaults (const juce::var& root);

    /** Sets an explicit loop in a zone, moving a streamed zone wholly into memory; false leaves no loop. */
    static bool prepareExplicitSourceLoop (Zone& zone, const juce::File& file, int startFrame, int endFrame);

    //==============================================================================
    // Level matching and the velocity table (engine/content/LevelMatching.cpp)

    static void applyLayerLevelMatching (ZoneList& zones);
    static void buildVelocityLut (const ZoneList& zones, std::array<float, 128>& table);

    //==============================================================================
    // Library definitions and folders (engine/content/LibraryFolders.cpp)

    static juce::Array<LibraryDef> knownLibraries();
    static juce::File defaultSamplesFolder();
    static juce::File veltrinSamplesFolder();
    static juce::File worshipSamplesFolder();
    static juce::File aldemorSamplesFolder();
    static juce::File worshipLicensedRoot (const juce::File& folder);

    /** The managed data folder's "SoundFonts", created when missing. */
    static juce::File soundFontsFolder();

    /** The folders the program's libraries live in: these places and the Nord library's (NordPaths::libraryFolders).
        A path that a saved state carries is used only inside them. Any thread. */
    static juce::Array<juce::File> libraryFolders();

    //==============================================================================
    // Catalogue scan (engine/content/CatalogueScan.cpp)

    static constexpr int maximumScanDepth = 6;
    static constexpr int maximumFilesOfFolderTimbre = 120;

    /** Any thread. The process-wide turn that catalogue scans take (every engine shares the index cache): held for
        as long as the returned lock lives. A scan waiting for it gives up when its cancel flag rises. */
    static std::unique_lock<std::timed_mutex> takeCatalogueTurn();

    static juce::Array<TimbreEntry> scanAllLibraries (std::atomic<bool>* cancel, bool allowIndexCache);
    static juce::Array<TimbreEntry> scanVedizur (const juce::File& libraryFolder, std::atomic<bool>* cancel);
    static void scanFolderInto (const juce::File& folder, const juce::String& parentCategory,
                                juce::Array<TimbreEntry>& out, int depth, std::atomic<bool>* cancel);

    /** True for ".aif", ".aiff", ".wav" and ".flac", in any letter case. */
    static bool isTimbreAudioFile (const juce::File& file);

    //==============================================================================
    // Index cache (engine/content/IndexCache.cpp)

    static juce::File entriesCacheFile();
    static uint64_t librariesSignature (const juce::Array<LibraryDef>& libraries);
    static bool loadEntriesCache (const juce::Array<LibraryDef>& libraries, juce::Array<TimbreEntry>& out);
    static void saveEntriesCache (const juce::Array<LibraryDef>& libraries, const juce::Array<TimbreEntry>& entries);

    //==============================================================================
    // Naming and classification (engine/content/TimbreNaming.cpp)

    static juce::String prettyLabel (const juce::String& name);
    static juce::String categoryFromFolderName (const juce::String& name);
    static bool looksLikeOrgan (const juce::String& name, const juce::String& category);
    static bool looksLikeLegacyPiano (const juce::String& name, const juce::String& category);
    static bool isSampleVedizuRelectableInPicker (const TimbreEntry& entry, bool hideLegacyPianos);
    static juce::Colour channelColour (int index);
};
