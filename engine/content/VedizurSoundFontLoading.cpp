// A SoundFont preset in a layer: loading the file into a player (before the engine is held off), swapping it in
// with processing suspended, and retiring players the audio thread may still have seen to the message thread.

#include "engine/content/SoundFontLayerPlayer.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "soundfont/SoundFontSamples.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr const char* soundFontCategory = "SOUNDFONTS";
    constexpr int soundFontVoices = 256;

    using belvarion::engine::ProgrammaticChange;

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
}

bool VedizurProcessor::loadSoundFontIntoLayer (int layer, const juce::File& file, int preset, bool applyToneDefaults)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    forgetUntoldLoadFailure (layer);

    if (! file.existsAsFile())
    {
        reportLayerFileLoadFailure (layer, file.getFullPathName(), belvarion::engine::loadfailure::missingFile());
        return false;
    }

    if (! solmeasf2::isWithinSizeLimit (file))
    {
        juce::Logger::writeToLog ("SF2: arquivo acima do teto da plataforma recusado: " + file.getFullPathName());
        reportLayerFileLoadFailure (layer, file.getFullPathName(), belvarion::engine::loadfailure::soundFontTooLarge());
        return false;
    }

    const auto l = (size_t) layer;
    auto& L = layers[l];

    // An instrument load still on its way for the layer never lands.
    instrumentRequestGeneration[l].advance();

    {
        const juce::ScopedLock names (namesLock);
        instrumentLoadPending[l] = false;
    }

    const juce::ScopedLock content (contentLock);

    // The whole file is read here, before the engine is held off.
    const double rate = engineSampleRate > 0.0 ? engineSampleRate : 48000.0;
    auto player = belvarion::engine::SoundFontLayerPlayer::load (file, rate, soundFontVoices);

    if (player == nullptr)
    {
        juce::Logger::writeToLog ("SF2: falha ao carregar " + file.getFullPathName());
        reportLayerFileLoadFailure (layer, file.getFullPathName(), belvarion::engine::loadfailure::unreadableSoundFont());
        return false;
    }

    const auto& presets = player->instance().getPresets();
    const int chosen = preset < 0 ? 0 : std::min (preset, presets.size() - 1);
    const auto presetName = presets[chosen].name;
    const auto library = file.getFileNameWithoutExtension() + " (SF2)";

    // A preset that gives no sound is no load: the layer keeps what it had, and the channel says why, rather than
    // stand ready with a preset that stays silent on stage.
    if (const auto silent = whyPresetGivesNoSound (*player, file, presets[chosen], chosen, rate); silent.isNotEmpty())
    {
        reportLayerFileLoadFailure (layer, file.getFullPathName(), silent);
        return false;
    }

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
        const belvarion::engine::SuspendScope suspended (*this);
        clearLayer (layer, true, false, true, false);

        {
            const juce::ScopedLock callback (getCallbackLock());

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
                L.timbre = presetName;
                L.lib = library;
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

    sendChangeMessage();
    return true;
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
