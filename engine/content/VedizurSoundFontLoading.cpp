// A SoundFont preset in a layer: the request on the message thread, the job on the library pool (which reads the
// whole file into a player and hears the preset before any thread plays it) and the hand-back to the message
// thread, where the player is swapped in with processing suspended. A newer load or a clear of the layer, a restore
// or the engine's destruction make a job stale; a stale player never reaches a layer. Players the audio thread may
// still have seen retire to the message thread.

#include "engine/content/SoundFontLayerPlayer.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "soundfont/SoundFontSamples.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
    constexpr const char* soundFontCategory = "SOUNDFONTS";
    constexpr int soundFontVoices = 256;

    using belvarion::engine::ProgrammaticChange;

    /** What a SoundFont job and its hand-back share; freed with the last of them. */
    struct SoundFontJobShared
    {
        explicit SoundFontJobShared (std::shared_ptr<std::atomic<int>> counter) : inFlight (std::move (counter)) {}

        /** A job dropped from the pool before it ran (the engine went away first) still leaves the count. */
        ~SoundFontJobShared()
        {
            if (inFlight != nullptr && ! released.exchange (true))
                inFlight->fetch_sub (1);
        }

        std::unique_ptr<belvarion::engine::SoundFontLayerSource> player;
        int chosen = 0;
        juce::String presetName;
        /** Why the job gave no player, in the player's words; empty when it gave one or gave up unasked. */
        juce::String failureReason;
        std::shared_ptr<std::atomic<int>> inFlight;
        /** Makes sure the job is taken off `loadsInFlight` exactly once, by whoever gets there first. */
        std::atomic<bool> released { false };
    };

    void releaseSoundFontJobOnce (SoundFontJobShared& shared) noexcept
    {
        if (! shared.released.exchange (true))
            shared.inFlight->fetch_sub (1);
    }

    /** The rate a player is built at: the engine's prepared rate, 48 kHz before it was ever prepared. */
    double soundFontRateFrom (double prepared) noexcept { return prepared > 0.0 ? prepared : 48000.0; }

    /** Whether the preset gives sound: a middle C rendered for 0.4 s on a player no thread plays yet, then cut. A
        preset whose samples are missing or silent is known before it goes on stage. */
    bool middleCSounds (belvarion::engine::SoundFontLayerSource& player, int preset, double rate)
    {
        constexpr int chunk = 4096;
        std::vector<float> left ((size_t) chunk), right ((size_t) chunk);
        float peak = 0.0f;

        player.selectPreset (preset);
        player.noteOn (60, 0.8f);

        for (int done = 0, total = (int) (rate * 0.4); done < total; done += chunk)
        {
            const int n = std::min (chunk, total - done);
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            player.renderAdd (left.data(), right.data(), n);

            for (int i = 0; i < n; ++i)
                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
        }

        player.noteOff (60);
        player.allSoundOff();
        return std::isfinite (peak) && peak >= 0.001f;
    }

    /** Why the preset gives no sound, in the player's words, logged; empty when it sounds. The headers of the
        samples it plays come first: the synthesizer drops a sample that lies outside the file's data without a
        word, and plays one without a sample rate off pitch on every key, which a render would take for sound. */
    juce::String whyPresetGivesNoSound (belvarion::engine::SoundFontLayerSource& player, const juce::File& file,
                                        const solmeasf2::PresetInfo& preset, int index, double rate)
    {
        namespace reason = belvarion::engine::loadfailure;
        using Fault = solmeasf2::UnplayableSample::Fault;
        const auto said = "SF2: " + preset.name + " de " + file.getFullPathName() + " nao deu som ao carregar";
        const auto unplayable = solmeasf2::firstUnplayableSample (file, preset.bank, preset.program);

        if (unplayable.fault == Fault::noSampleRate)
        {
            juce::Logger::writeToLog (said + " (amostra " + unplayable.name + " com taxa de amostragem 0)");
            return reason::soundFontSamplesWithoutRate (preset.name);
        }

        if (unplayable.fault == Fault::outsideTheData)
        {
            juce::Logger::writeToLog (said + " (amostra " + unplayable.name + " fora dos dados do arquivo)");
            return reason::soundFontSamplesOutsideFile (preset.name);
        }

        if (! middleCSounds (player, index, rate))
        {
            juce::Logger::writeToLog (said);
            return reason::silentSoundFontPreset (preset.name);
        }

        return {};
    }

    /** The job's work, off the message thread: the whole file read into a player at `rate`, the preset chosen and
        heard. Fills the player, or why there is none. */
    void buildSoundFontPlayer (SoundFontJobShared& shared, const juce::File& file, int preset, double rate)
    {
        namespace reason = belvarion::engine::loadfailure;
        auto player = belvarion::engine::SoundFontLayerPlayer::load (file, rate, soundFontVoices);

        if (player == nullptr)
        {
            juce::Logger::writeToLog ("SF2: falha ao carregar " + file.getFullPathName());
            shared.failureReason = reason::unreadableSoundFont();
            return;
        }

        const auto& presets = player->instance().getPresets();
        const int chosen = preset < 0 ? 0 : std::min (preset, presets.size() - 1);

        // A preset that gives no sound is no load: the layer keeps what it had, and the channel says why, rather
        // than stand ready with a preset that stays silent on stage.
        if (const auto silent = whyPresetGivesNoSound (*player, file, presets[chosen], chosen, rate); silent.isNotEmpty())
        {
            shared.failureReason = silent;
            return;
        }

        shared.chosen = chosen;
        shared.presetName = presets[chosen].name;
        shared.player = std::move (player);
    }
}

bool VedizurProcessor::loadSoundFontIntoLayer (int layer, const juce::File& file, int preset, bool applyToneDefaults)
{
    return startSoundFontJob (layer, file, preset, applyToneDefaults, {}, {});
}

bool VedizurProcessor::restoreSoundFontIntoLayer (int layer, const juce::File& file, int preset, const juce::String& label,
                                                  const juce::String& savedPath)
{
    return startSoundFontJob (layer, file, preset, false, label, savedPath.isNotEmpty() ? savedPath : file.getFullPathName());
}

bool VedizurProcessor::startSoundFontJob (int layer, const juce::File& file, int preset, bool applyToneDefaults,
                                          const juce::String& restoredLabel, const juce::String& restoredPath)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const auto l = (size_t) layer;
    forgetUntoldLoadFailure (layer);

    // A restore's failure names the file as the saved state does.
    const auto told = restoredPath.isNotEmpty() ? restoredPath : file.getFullPathName();

    if (! file.existsAsFile())
    {
        reportLayerFileLoadFailure (layer, told, belvarion::engine::loadfailure::missingFile());
        return false;
    }

    if (! solmeasf2::isWithinSizeLimit (file))
    {
        juce::Logger::writeToLog ("SF2: arquivo acima do teto da plataforma recusado: " + file.getFullPathName());
        reportLayerFileLoadFailure (layer, told, belvarion::engine::loadfailure::soundFontTooLarge());
        return false;
    }

    std::shared_ptr<std::atomic<bool>> cancel, begun;
    std::shared_ptr<SoundFontJobShared> shared;

    try
    {
        cancel = std::make_shared<std::atomic<bool>> (false);
        begun = std::make_shared<std::atomic<bool>> (false);
        shared = std::make_shared<SoundFontJobShared> (loadsInFlight);
    }
    catch (...)
    {
        reportLayerFileLoadFailure (layer, told, belvarion::engine::loadfailure::outOfMemory());
        return false;
    }

    // An instrument load still on its way for the layer never lands; a sample job of the layer stops at its next
    // check, and every earlier result is dropped by its generation.
    instrumentRequestGeneration[l].advance();

    if (auto& previous = loadCancel[l]; previous != nullptr)
        previous->store (true);

    loadCancel[l] = cancel;
    soundFontReadBegun[l] = begun;
    const int generation = ++loadGeneration[l];
    soundFontJobQueued[l] = generation;

    {
        const juce::ScopedLock names (namesLock);
        instrumentLoadPending[l] = false;
        soundFontLoadingPath[l] = file.getFullPathName();
        soundFontLoadingName[l] = file.getFileNameWithoutExtension();
        soundFontLoadingPreset[l] = preset;
    }

    shared->inFlight->fetch_add (1);
    sendChangeMessage();

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;
    auto decodeLock = decodeMutex;
    auto preparedRate = preparedRateForLoads;

    std::function<void()> job = [weak, layer, file, preset, generation, stopping, cancel, begun, shared, decodeLock,
                                 preparedRate, applyToneDefaults, restoredLabel, restoredPath]
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        juce::String failure;

        try
        {
            // One file is read at a time, timbres included: several at once only share the disk.
            if (! stopping->load() && ! cancel->load())
            {
                const std::lock_guard<std::mutex> reading (*decodeLock);
                begun->store (true);

                if (! stopping->load() && ! cancel->load())
                    buildSoundFontPlayer (*shared, file, preset, soundFontRateFrom (preparedRate->load()));
            }
        }
        catch (const std::bad_alloc&)
        {
            failure = "memoria insuficiente";
            shared->failureReason = belvarion::engine::loadfailure::outOfMemory();
        }
        catch (...)
        {
            failure = "erro desconhecido";
            shared->failureReason = belvarion::engine::loadfailure::unknownError();
        }

        // A player of a stale or failed job never reached the audio thread: it is freed here, on the pool.
        if (stopping->load() || cancel->load() || failure.isNotEmpty())
            shared->player.reset();

        if (failure.isNotEmpty())
            juce::Logger::writeToLog ("SF2: falha segura ao carregar " + file.getFullPathName() + " (" + failure + ")");
        else if (shared->player != nullptr)
            juce::Logger::writeToLog ("SF2: " + file.getFileName() + " pronto em "
                                      + juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 2) + " s");

        const auto post = [&]
        {
            return juce::MessageManager::callAsync ([weak, layer, file, generation, shared, applyToneDefaults, restoredLabel,
                                                     restoredPath]
            {
                releaseSoundFontJobOnce (*shared);
                auto player = std::move (shared->player);

                if (auto* engine = weak.get())
                    engine->finishSoundFontLoad (layer, generation, std::move (player), file, shared->chosen, shared->presetName,
                                                 shared->failureReason, applyToneDefaults, restoredLabel, restoredPath);
            });
        };

        if (! post())
        {
            shared->player.reset();

            if (! post())
                releaseSoundFontJobOnce (*shared);
        }
    };

    // The job is queued from the message loop, once what the message thread is doing now has ended (a chain being
    // built, whose engine the graph then prepares at the device's rate): the file is read once, at the rate it plays.
    // A job that never runs still leaves the count of loads in flight when it goes.
    const bool posted = juce::MessageManager::callAsync ([weak, layer, generation, told, file, job = std::move (job)]() mutable
    {
        if (auto* engine = weak.get(); engine != nullptr && ! engine->startWorkerThread (std::move (job)))
            engine->failSoundFontJobStart (layer, generation, file, told);
    });

    if (! posted)
    {
        failSoundFontJobStart (layer, generation, file, told);
        return false;
    }

    return true;
}

void VedizurProcessor::failSoundFontJobStart (int layer, int generation, const juce::File& file, const juce::String& told)
{
    const auto l = (size_t) layer;
    soundFontJobHandedBack[l] = std::max (soundFontJobHandedBack[l], generation);
    juce::Logger::writeToLog ("SF2: nao foi possivel iniciar a leitura de " + file.getFullPathName());

    if (loadGeneration[l].load() == generation)
        reportLayerFileLoadFailure (layer, told, belvarion::engine::loadfailure::notStarted());
}

void VedizurProcessor::finishSoundFontLoad (int layer, int generation, std::unique_ptr<belvarion::engine::SoundFontLayerSource> player,
                                            const juce::File& file, int chosen, const juce::String& presetName,
                                            const juce::String& failureReason, bool applyToneDefaults,
                                            const juce::String& restoredLabel, const juce::String& restoredPath)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    soundFontJobHandedBack[l] = std::max (soundFontJobHandedBack[l], generation);

    // A newer load, a clear or a restore of the layer took its place: nothing of this one lands.
    if (loadGeneration[l].load() != generation)
    {
        retireSoundFontInstance (std::move (player));
        sendChangeMessage();
        return;
    }

    const auto logRestore = [layer] (const char* what, const juce::String& name)
    { juce::Logger::writeToLog ("ESTADO: canal " + juce::String (layer + 1) + " " + what + " = " + name); };

    if (player == nullptr)
    {
        if (restoredPath.isNotEmpty())
            logRestore ("pendente", restoredPath);

        reportLayerFileLoadFailure (layer, restoredPath.isNotEmpty() ? restoredPath : file.getFullPathName(),
                                    failureReason.isNotEmpty() ? failureReason : belvarion::engine::loadfailure::unknownError());
        return;
    }

    // The device was prepared at another rate while the file was read: the player would play off pitch.
    if (player->getSampleRate() != soundFontRateFrom (preparedRateForLoads->load()))
    {
        retireSoundFontInstance (std::move (player));

        if (restoredPath.isNotEmpty())
            restoreSoundFontIntoLayer (layer, file, chosen, restoredLabel, restoredPath);
        else
            loadSoundFontIntoLayer (layer, file, chosen, applyToneDefaults);

        return;
    }

    const auto& L = layers[l];
    const auto library = file.getFileNameWithoutExtension() + " (SF2)";
    const juce::ScopedLock content (contentLock);

    // A Nord program session owning the layer ends here.
    teardownOwnedNordProgramIfReplacing (layer);

    std::unique_ptr<juce::AudioPluginInstance> outgoingInstrument;
    std::unique_ptr<belvarion::engine::SoundFontLayerSource> outgoingPlayer;
    bool outgoingWasPrepared = false;

    // The hosted instrument's windows and listeners let go of it before it leaves.
    {
        juce::AudioPluginInstance* current = nullptr;

        {
            const juce::ScopedLock plugins (pluginLock);
            current = L.instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
    }

    {
        // The new player goes in with only this layer silent, unless what leaves the layer reaches shared parts.
        const belvarion::engine::ContentChangeScope change (*this, layerGate, layer, clearTouchesOnlyLayer (layer, true));
        clearLayer (layer, true, false, true, false);

        // The clear numbers the layer's loads on, to drop whatever was on its way; this load is the newest, so its
        // number stays the layer's, and whoever waits for it finds it landed rather than overtaken.
        loadGeneration[l].store (generation);

        {
            const belvarion::engine::CallbackLockUnlessLayerOnly callback (*this, change);

            outgoingInstrument = takeOutgoingInstrument (layer, outgoingWasPrepared);

            sfPreset[l].store (chosen);
            lastSoundFontSustain[l].value.store (-1);
            outgoingPlayer = setLayerSoundFontPlayer (layer, std::move (player));
            soundFont[l].store (true);
            soundFontGaveSound[l] = true;

            {
                const juce::ScopedLock names (namesLock);
                category[l] = soundFontCategory; // read under the same lock by callers on other threads
                sfPath[l] = file.getFullPathName();
                layers[l].timbre = presetName;
                layers[l].lib = library;
                loadingLabel[l] = {};
                loadingLib[l] = {};
                pendingLoadLabel[l] = {};
                pendingLoadLib[l] = {};
            }

            layersWithContent.fetch_or (1u << layer);
        }

        if (applyToneDefaults)
        {
            toneProfileRevision[l] = 0;

            if (contentToneSteps.applyFactoryShape)
                contentToneSteps.applyFactoryShape (layer, presetName, soundFontCategory, false);

            if (contentToneSteps.applyRememberedTone)
                contentToneSteps.applyRememberedTone (layer, presetName, library, 0);

            const ProgrammaticChange change (programmaticChangeDepth);
            *L.on = true;
            *L.mute = false;
            *L.solo = false;
        }

        updateLayerEq (layer);
        syncLayerThreeBandEq (layer);
    }

    retireSoundFontInstance (std::move (outgoingPlayer));

    releaseOutgoingInstrument (std::move (outgoingInstrument), outgoingWasPrepared);
    forgetPendingRestore (l);

    if (restoredPath.isNotEmpty())
        logRestore ("restaurado", restoredLabel);

    sendChangeMessage();
}

bool VedizurProcessor::isSoundFontLoading (int layer) const
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const auto l = (size_t) layer;
    return soundFontJobQueued[l] == loadGeneration[l].load() && soundFontJobHandedBack[l] < soundFontJobQueued[l];
}

bool VedizurProcessor::isSoundFontLoadWaitingItsTurn (int layer) const
{
    if (! isSoundFontLoading (layer))
        return false;

    const auto& begun = soundFontReadBegun[(size_t) layer];
    return begun != nullptr && ! begun->load();
}

bool VedizurProcessor::layerLoadHandedBack (int layer, int generation) const
{
    if (layer < 0 || layer >= numLayers)
        return true;

    const auto l = (size_t) layer;
    // SoundFont and Nord jobs may hand back out of order (they take turns at the disk): the newest one handed back
    // counts.
    return timbreJobHandedBack[l] == generation || soundFontJobHandedBack[l] >= generation || nordJobHandedBack[l] >= generation;
}

juce::String VedizurProcessor::layerLoadingName (int layer) const
{
    if (layer < 0 || layer >= numLayers)
        return {};

    const auto l = (size_t) layer;
    const bool timbreJobRunning = timbreJobQueued[l] == loadGeneration[l].load() && timbreJobHandedBack[l] != timbreJobQueued[l];
    const juce::ScopedLock names (namesLock);

    if (isSoundFontLoading (layer))
        return soundFontLoadingName[l];

    if (isNordLoading (layer))
        return nordLoadingName[l];

    if (isSoundFontRebuilding (layer))
        return juce::File::isAbsolutePath (sfPath[l]) ? juce::File (sfPath[l]).getFileNameWithoutExtension() : sfPath[l];

    if ((nordSessionReadLayers.load() & (1u << layer)) != 0)
        return nordSessionReadName;

    if (timbreJobRunning && loadingLabel[l].isNotEmpty())
        return prettyLabel (loadingLabel[l]);

    return pendingLoadLabel[l].isNotEmpty() ? prettyLabel (pendingLoadLabel[l]) : juce::String();
}

void VedizurProcessor::releaseOutgoingInstrument (std::unique_ptr<juce::AudioPluginInstance> instrument, bool wasPrepared) noexcept
{
    if (instrument == nullptr)
        return;

    if (wasPrepared)
    {
        try { instrument->releaseResources(); }
        catch (...) {}
    }
}

void VedizurProcessor::forgetPendingRestore (size_t l)
{
    const juce::ScopedLock names (namesLock);
    pendingTimbre[l] = {};
    pendingLib[l] = {};
    pendingVstId[l] = {};
    pendingVstState[l] = {};
    pendingToneRevision[l] = 0;
    pendingContentAttributes[l].clear();
    restorePending[l].store (false);
}

bool VedizurProcessor::startLibraryFileJob (std::function<void()> work, std::function<void()> then)
{
    // Leaves the count once, by the hand-back or with the job when it never runs.
    struct Counted
    {
        explicit Counted (std::shared_ptr<std::atomic<int>> c) : inFlight (std::move (c)) { inFlight->fetch_add (1); }
        ~Counted() { release(); }
        void release() noexcept { if (! released.exchange (true)) inFlight->fetch_sub (1); }

        std::shared_ptr<std::atomic<int>> inFlight;
        std::atomic<bool> released { false };
    };

    std::shared_ptr<Counted> counted;
    std::shared_ptr<std::function<void()>> handBack;

    try
    {
        counted = std::make_shared<Counted> (loadsInFlight);
        handBack = std::make_shared<std::function<void()>> (std::move (then));
    }
    catch (...)
    {
        return false;
    }

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;

    return startWorkerThread ([weak, stopping, counted, handBack, work = std::move (work)]
    {
        if (! stopping->load())
        {
            try { work(); }
            catch (...) {}
        }

        // What the hand-back starts (the load) is counted before this job leaves the count.
        juce::MessageManager::callAsync ([weak, counted, handBack]
        {
            if (weak.get() != nullptr && *handBack)
                (*handBack)();

            counted->release();
        });
    });
}

void VedizurProcessor::retireSoundFontInstance (std::unique_ptr<belvarion::engine::SoundFontLayerSource> player)
{
    if (player == nullptr)
        return;

    // The posted call owns the player; it goes when the call has run, or with the call when it cannot be posted.
    std::shared_ptr<belvarion::engine::SoundFontLayerSource> held (std::move (player));
    juce::MessageManager::callAsync ([held = std::move (held)] {});
}

juce::StringArray VedizurProcessor::getLayerSoundFontPresetNames (int layer) const
{
    juce::StringArray names;

    if (layer < 0 || layer >= numLayers)
        return names;

    if (const auto* player = dynamic_cast<const belvarion::engine::SoundFontLayerPlayer*> (soundFontPlayers[(size_t) layer].get()))
        for (const auto& p : player->instance().getPresets())
            names.add (p.name);

    return names;
}
