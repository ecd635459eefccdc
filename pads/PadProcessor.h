#pragma once

#include "pads/PadFileReader.h"
#include "pads/PadRenderSource.h"
#include "pads/PadServices.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The continuous pad ("Pad Contínuo"): one sustained, seamlessly looped pad sound in one of twelve keys, with a
    1.6 s crossfade from key to key, the layer engine's transposition, a volume (0 .. 1.5) and a smoothed low-pass.

    Design aims:
    - The audio thread never reads a file, renders a sound, allocates, frees or waits. Its own "PadLoader" thread
      prepares the selected key's looped buffer and publishes it in a small per-letter cache; the audio thread only
      tries the cache lock, and a buffer is held by a count of the voices reading it, never by the lock. Buffers
      are freed by the loader or the message thread, never while a voice reads them.
    - Every change of sound source increments a generation number: a buffer prepared for an older generation is
      never played.
    - The host, the pad panel, note actions and scenes drive the pad by writing its public atomics and its two
      parameters ("padCutoff", "padVolume"); it receives no MIDI.

    Folders and Nord readers live above this library: the application installs them once with setServices(). */
class PadProcessor : public juce::AudioProcessor,
                     public juce::Thread
{
public:
    /** Sample letter of each key C .. B, and the semitones added to that sample (a sharp plays the letter below it
        one semitone higher). Keys that share a letter share one prepared buffer. */
    static constexpr char kLetter[13] = "CCDDEFFGGAAB";
    static constexpr int kSemis[12] = { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 };

    /** Per-key settings saved as "TOM" elements. Only `teclaPc` and `disparo` are read outside the state. */
    struct TomSettings
    {
        int32_t oitava = 3;     // -2 .. 8
        int32_t nota = -1;      // -1 = none, 0 .. 127
        int32_t teclaPc = 0;    // 0 = none, else a key code of the framework's key-press type
        int32_t modoVel = 0;    // 0, 1, 2
        int32_t velFixa = 100;  // 1 .. 127
        int32_t disparo = 0;    // 0 = a second press stops, 1 = sounds until stopped, 2 = sounds while held
        int32_t entrada = 0;    // 0 = note

        bool isDefault() const noexcept;
        bool operator== (const TomSettings& other) const noexcept;
    };

    /** A published buffer. `buffer` never changes after publishing; `users` counts the voices reading it (the audio
        thread increments it under the cache lock and decrements it without). */
    struct CacheEntry
    {
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        std::atomic<int32_t> users { 0 };
        double sourceSampleRate = 44100.0;
        int32_t loopStart = 0, loopEnd = 0;   // end exclusive
        uint32_t generation = 0;
    };

    struct Voice
    {
        CacheEntry* entry = nullptr;
        const juce::AudioBuffer<float>* buffer = nullptr;
        double position = 0.0;
        double baseIncrement = 1.0;
        double increment = 1.0;
        float level = 0.0f;
        float targetLevel = 0.0f;
        float lastLeft = 0.0f, lastRight = 0.0f;
        bool active = false;
        int32_t loopStart = 0, loopEnd = 0;
    };

    /** A loop found in a sample; only the two ends are used afterwards (the crossfade is already in the samples). */
    struct LoopPoints
    {
        int32_t loopStart = -1;
        int32_t loopEnd = -1;
        int32_t crossfadeLength = 0;
        float seamCorrelation = 0.0f;
        float seamMinCorrelation = 0.0f;
    };

    /** How well the audio just before a loop start matches the end of the loop. */
    struct SeamScore
    {
        double score = std::numeric_limits<double>::lowest();
        float correlation = 0.0f;
        float minCorrelation = 0.0f;
        bool valid = false;
    };

    /** The shared resampling tables: a sinc over 0 .. 32 zero crossings and the right half of a Blackman window,
        4,097 entries each, 128 per unit. Built once, read-only afterwards. */
    struct AntiAliasTable
    {
        AntiAliasTable();
        float sinc[4097];
        float window[4097];
    };

    struct StereoSample
    {
        float left = 0.0f, right = 0.0f;
    };

    /** What one preparation of the loader ended with. */
    enum class Preparation { alreadyCached, published, failed, abandoned };

    //==============================================================================
    /** Message thread. Builds the parameters and starts the "PadLoader" thread. */
    PadProcessor();

    /** Message thread. Stops the loader (waiting at most 10 s) before anything is freed. */
    ~PadProcessor() override;

    const juce::String getName() const override { return "Pad Continuo"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 1.6; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The pad's two levels: "padVolume" (0 .. 1.5) and "padCutoff" (0 .. 1), which scenes set as well as the
        player. */
    struct Levels
    {
        float gain = 0.9f, cutoff = 1.0f;

        bool operator== (const Levels& other) const noexcept { return gain == other.gain && cutoff == other.cutoff; }
        bool operator!= (const Levels& other) const noexcept { return ! operator== (other); }
    };

    /** Message thread. The levels as the parameters hold them. */
    Levels levels() const;
    /** Message thread. Sets both levels (host notified), each held to its range; a level that is not a finite
        number leaves that one as it is. */
    void setLevels (Levels levels);
    /** Message thread. The saved state without the levels: the pad's sound and how each key starts it. */
    void getStateWithoutLevels (juce::MemoryBlock& destData);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The "PadLoader" thread's body. */
    void run() override;

    //==============================================================================
    /** Message thread, once at start-up (before pads are used). Replaces the process-wide services. */
    static void setServices (belvarion::pads::PadServices services);

    /** Any thread. A copy of the installed services. */
    static belvarion::pads::PadServices getServices();

    /** Any thread. The pad content folder, or a non-existent file when no complete one is found. Searches again on
        every call. */
    static juce::File padsFolder();

    /** Any thread. Whether a folder holds a usable pad set (seven WAV files, or Nord sample files for all letters). */
    static bool isCompletePadFolder (const juce::File& folder);

    /** Any thread. The Nord sample file to use for a letter (letter 0 asks for the shared file only). */
    static juce::File findNordPadFileInFolder (const juce::File& folder, char letter);

    /** Any thread. For a player without pad content, in Portuguese: where a folder of WAV files is looked for and
        the seven names its files must have, then, for each such folder that exists but is not complete, the names
        it lacks and its WAV files that are ignored because of their names. Follows "coloque seus arquivos WAV". */
    static juce::String wavFolderAdvice();

    /** The MIDI note at which a letter's buffer is rendered from a Nord source. */
    static int renderNoteForLetter (char letter) noexcept;

    //==============================================================================
    /** Installs a custom Nord pad through the installed Nord reader, reading the file on the calling thread; on
        failure the current source stays and `error` may receive a message. Message thread (the program's own
        choices and restores read through `requestNordPadFile`, which holds no thread of the window). */
    bool loadNordPadFile (const juce::File& file, juce::String* error, const juce::String& subPath);

    /** Message thread. The same, with the file read on the pad's reader thread: the current source plays on until
        the new one is installed, on the message thread, and `done` (when set) then hears whether it was, with the
        reader's message when not. A later request, a clear or the pad's destruction drops a request still on its
        way (its `done` is not called). False, with nothing started, for a file that is missing or not regular or
        without a Nord reader; `error` may then receive a message. `placeFile` (when set) runs on the reader, in the
        request's turn and before the read: an import's look at where the file lies (the player's folders it
        remembers), whose stat calls and settings write would otherwise hold the window on a slow disk. */
    bool requestNordPadFile (const juce::File& file, const juce::String& subPath,
                             std::function<void (bool installed, const juce::String& error)> done, juce::String* error = nullptr,
                             std::function<void (const juce::File&)> placeFile = {});
    /** Message thread. A requested Nord pad is still being read. */
    bool isReadingNordPadFile() const noexcept { return nordPadReadUnderWay; }

    /** Message thread. Removes the custom source (and any remembered missing one): the default samples play again. */
    void clearNordPadFile();

    /** Any thread except the audio thread (they take the source lock). */
    juce::String getCustomNordPadPath() const;
    juce::String getCustomNordPadSubpath() const;
    juce::String getCustomNordPadName() const;
    bool hasCustomNordPad() const;

    /** A saved custom pad that a restore could not bring back: the path it named and why, in the player's words. */
    struct RestoreFailure
    {
        juce::String path, reason;

        bool isEmpty() const noexcept { return path.isEmpty(); }
    };

    /** Any thread except the audio thread. The last restore's failure, once: it waits here until the screen has told
        it (a restore runs while the window may not show yet). Empty when the last restore brought its pad back or
        named none. */
    RestoreFailure takeUntoldRestoreFailure();

    //==============================================================================
    /** Loader thread (safe on any thread but the audio thread: all cache work is under the cache lock). */
    Preparation ensureLoaded (char letter);
    void publishPreparedCacheEntry (char letter, std::shared_ptr<juce::AudioBuffer<float>> buffer, double sourceSampleRate,
                                    int32_t loopStart, int32_t loopEnd, uint32_t generation);
    void trimCacheToLimit();

    /** Message thread, after a change of source has incremented the generation. */
    void invalidateCacheForSourceSwap();

    /** Any thread. True while the selected key's sample could not be prepared for the current source: the key does
        not sound (what sounded before it goes on, see processBlock), and a panel shows the key as failed rather
        than as playing. */
    bool isSelectedKeyUnavailable() const noexcept;

    /** Why a key cannot sound: the file (or Nord sound) it needed, by name, and the reason, in the player's words. */
    struct UnavailableKey
    {
        int key = -1;
        juce::String file, reason;

        bool isEmpty() const noexcept { return key < 0; }
    };

    /** Any thread except the audio thread. The selected key's failure while it lasts; empty while the key sounds,
        is still being prepared, or no key is selected. */
    UnavailableKey selectedKeyFailure() const;

    /** Any thread. The key the audio thread plays from the current source, -1 when none (also while a key of a
        source that was replaced fades out). */
    int getSoundingKey() const noexcept;

    /** Message thread: set by the host before the pad is used, called through the message loop each time the
        loader could not prepare the selected key (selectedKeyFailure says which and why). */
    std::function<void()> onSelectedKeyUnavailable;

    /** Any thread. Buffers the loader has tried to prepare (for diagnostics). */
    uint32_t getPreparationCount() const noexcept { return preparationCount.load(); }

    /** How often the loader thread wakes on its own; a key that keeps failing is retried after 2, 4, 8 and 16 of
        these and then every 32. */
    static constexpr int loaderWakeMs = 250;
    /** The wake interval for a "BELVARION_QA_PAD_LOADER_WAKE_MS" value (tests of the retry pattern rather than of
        its pace), read when the loader thread starts: its whole milliseconds from 20 to `loaderWakeMs`, else
        `loaderWakeMs`. Pure. */
    static int loaderWakeMsFrom (const juce::String& qaMilliseconds);

    /** Audio thread (or while the host is not processing). */
    int getActiveVoiceCount() const noexcept;

    //==============================================================================
    static const AntiAliasTable& tabelaAntiAlias();

    /** Audio thread. The stereo sample at a fractional position of a looped buffer, read at `increment` source
        samples per output sample (windowed sinc when faster than 1, else linear). */
    static StereoSample lerReamostradoStereo (const float* left, const float* right, int32_t numSamples,
                                              int32_t loopStart, int32_t loopEnd, double position, double increment) noexcept;

    //==============================================================================
    /** Loader thread. Finds a seamless loop in a freshly read sample and cross-fades its seam in place. Long
        searches poll `shouldStop` and give up early when it returns true. */
    static LoopPoints prepararLoop (juce::AudioBuffer<float>& buffer, double sampleRate,
                                    const juce::StringPairArray& metadata, const std::function<bool()>& shouldStop = {});
    static LoopPoints lerSmpl (const juce::StringPairArray& metadata, int32_t numSamples);
    static LoopPoints detectarPorEnvelope (const juce::AudioBuffer<float>& buffer, double sampleRate);
    static SeamScore alinharLoopInferido (const juce::AudioBuffer<float>& buffer, double sampleRate, int32_t minimumLength,
                                          int32_t& loopStart, int32_t& loopEnd, const std::function<bool()>& shouldStop = {});
    static SeamScore buscarEmenda (const juce::AudioBuffer<float>& buffer, int32_t& loopStart, int32_t& loopEnd,
                                   int32_t window, int32_t from, int32_t to, int32_t step, bool moveStart,
                                   const std::function<bool()>& shouldStop = {});
    static SeamScore analisarEmenda (const juce::AudioBuffer<float>& buffer, int32_t loopStart, int32_t loopEnd, int32_t window);

    //==============================================================================
    /** Owned by the processor's parameter list; any thread may read or set them (host-notifying setters on the
        message thread). */
    juce::AudioParameterFloat* cutoffParam = nullptr;
    juce::AudioParameterFloat* volumeParam = nullptr;

    /** Any thread (message or MIDI threads write, the audio thread reads). To select key k: store -1 for a negative
        k, else min (k, 11); for k >= 0 also store it into `lastKey`; then signal `loaderWakeEvent`. */
    std::atomic<int32_t> selectedKey { -1 };
    std::atomic<int32_t> lastKey { -1 };

    /** Any thread. Mirror of "padVolume" (0 .. 1.5); the audio thread uses it only when there is no parameter. */
    std::atomic<float> gain { 0.9f };

    /** Any thread. The layer engine's transposition, -12 .. +12 semitones. */
    std::atomic<int32_t> transposeSemitones { 0 };

    /** Message thread only. */
    std::array<TomSettings, 12> tomSettings {};

    /** Any thread signals it; wakes the loader. */
    juce::WaitableEvent loaderWakeEvent;

private:
    friend struct PadProcessorInspector;

    void writeState (juce::MemoryBlock& destData, bool withLevels);

    struct SourceSnapshot
    {
        std::shared_ptr<const belvarion::pads::PadRenderSource> bank, synth;
        bool synthActive = false;
        uint32_t generation = 0;
    };

    struct VolumeRamp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0, length = 0;
    };

    using Cache = std::map<char, CacheEntry>;

    /** What a preparation that failed needed, for the player: a file's or a sound's name, and why. */
    struct FailureNote
    {
        juce::String file, reason;
    };

    /** Calls `onSelectedKeyUnavailable` on the message thread for the loader. */
    struct FailureCall final : juce::AsyncUpdater
    {
        explicit FailureCall (PadProcessor& p) : owner (p) {}
        ~FailureCall() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        PadProcessor& owner;
    };

    /** Under sourceLock: drops the installed Nord bank or synth pad and its name and paths. */
    void forgetCustomSourceLocked();
    Preparation prepareLetter (char letter, const SourceSnapshot& source, FailureNote& note);
    Preparation publishRendered (char letter, const belvarion::pads::PadRenderSource& source, double sampleRate, uint32_t generation);
    Preparation prepareFromWav (char letter, const juce::File& folder, uint32_t generation, FailureNote& note);
    void markFailed (char letter, uint32_t generation, const FailureNote& note);
    double renderSampleRate() const noexcept;

    /** Any thread. The checks and the Nord reader (of `services`) of `loadNordPadFile`, without installing; false
        when `pad` is unusable. */
    static bool readNordPadFile (const belvarion::pads::PadServices& services, const juce::File& file, const juce::String& subPath,
                                 belvarion::pads::CustomNordPad& pad, juce::String* error);
    void installCustomNordPad (const juce::File& file, const belvarion::pads::CustomNordPad& pad);
    void dropCustomNordPadKeepingPath (const juce::String& storedPath, const juce::String& storedSubpath);
    void restoreCustomNordPad (const juce::XmlElement& state);

    void startVoiceForKey (int key, uint32_t generation, CacheEntry& entry, const juce::AudioBuffer<float>& buffer,
                           double sourceRate, int32_t loopStart, int32_t loopEnd);
    void releaseVoice (Voice& voice) noexcept;
    void aplicarCutoff (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    float targetCutoffHz() const noexcept;

    static int64_t packFailure (uint32_t generation, char letter) noexcept;

    juce::AudioFormatManager formatManager;
    std::atomic<double> currentSampleRate { 44100.0 };

    // Audio thread (and prepareToPlay).
    float filterState[4] {};
    float smoothedCutoffHz = 19200.0f;
    VolumeRamp volumeSmoother;
    int32_t appliedTranspose = 0;
    double transposeRatio = 1.0;
    int32_t playingKey = -1;
    uint32_t playingGeneration = 0;
    std::array<Voice, 4> voices {};
    float declickValue[2] {}, declickStep[2] {};
    int32_t declickRemaining = 0;

    // The cache: the map and the retired list are guarded by cacheLock, which the audio thread only ever tries.
    Cache cache;
    std::vector<Cache::node_type> retiredEntries;
    juce::SpinLock cacheLock;

    // The custom source, guarded by sourceLock (never taken by the audio thread).
    juce::CriticalSection sourceLock;
    std::shared_ptr<const belvarion::pads::PadRenderSource> customBank, synthPad;
    bool synthPadActive = false;
    juce::String customName, customPath, customSubpath;
    juce::String keptNordPadPath, keptNordPadSubpath;   // a saved custom pad that could not be found or loaded
    RestoreFailure untoldRestoreFailure;

    // Requested Nord pads (message thread): the newest request's number, shared with its job, which lands only while
    // it is still the newest and the pad lives; the reader's thread.
    std::shared_ptr<std::atomic<uint32_t>> newestNordPadRequest = std::make_shared<std::atomic<uint32_t>> (0);
    std::shared_ptr<std::atomic<bool>> padAlive = std::make_shared<std::atomic<bool>> (true);
    bool nordPadReadUnderWay = false;
    std::unique_ptr<belvarion::pads::PadFileReader> nordPadReader;

    std::atomic<uint32_t> sourceGeneration { 0 };

    /** The generation (high bits) and letter (low byte) of the last preparation that failed, or -1. Written by the
        loader, read by the audio thread. */
    std::atomic<int64_t> failedPreparation { -1 };
    std::atomic<uint32_t> preparationCount { 0 };

    /** The newest voice's key and the generation of its source, packed as a failure is (low byte the key), or -1.
        Written by the audio thread, read by the host through getSoundingKey. */
    std::atomic<int64_t> soundingKey { -1 };

    // What the last failed preparation needed, guarded by failureLock (never taken by the audio thread).
    mutable juce::CriticalSection failureLock;
    int64_t noteFailure = -1;   // packFailure of the note below
    FailureNote failureNote;
    FailureCall failureCall { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadProcessor)
};
