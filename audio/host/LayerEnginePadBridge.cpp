/*
 * Builds the hooks through which a layer engine reads and steers the host's continuous pad and pad
 * synthesizer. A hook looks the host up anew through the accessor when it is called and falls back
 * to a fixed default when there is none, so it may outlive the host. Where a hook serves both
 * sound sources, the continuous pad goes first while it plays or is paused, and the synthesizer
 * answers otherwise. The hooks of one bridge share the remembered key and pause flags, which let a
 * paused pad still count as active and resume on its old key.
 */
#include "audio/host/LayerEnginePadBridge.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <cmath>

namespace belvarion::audiohost
{

namespace
{
    // Held by shared pointer because the hooks are copied lambdas: they must all see the same key
    // and flags, and the last hook to go frees them.
    struct HostPadBridgeState
    {
        // The key to resume on, -1 until one has been seen playing.
        int rememberedKey = -1;
        bool padPaused = false;
        bool synthPaused = false;
    };

    struct InstalledCache
    {
        bool folderPresent = false;
        juce::uint32 checkedAtMs = 0;
        bool valid = false;
    };

    /** The host when it still exists and is not closing. */
    PadBridgeHost* liveHost (const PadBridgeHostAccess& access)
    {
        // An empty accessor is treated like a host that is gone.
        auto* host = access ? access() : nullptr;
        return host != nullptr && ! host->hostClosing() ? host : nullptr;
    }

    juce::RangedAudioParameter* synthSwitch (PadSynthProcessor& synth)
    {
        return synth.globalParameters[(size_t) PadSynthProcessor::engineEnabled];
    }

    juce::RangedAudioParameter* synthLevel (PadSynthProcessor& synth)
    {
        return synth.globalParameters[(size_t) PadSynthProcessor::masterDb];
    }

    bool synthOn (PadSynthProcessor& synth)
    {
        auto* p = synthSwitch (synth);
        // The stored value is normalised, so it is converted to the parameter's own range before
        // the 0.5 threshold applies.
        return p != nullptr && p->convertFrom0to1 (p->getValue()) >= 0.5f;
    }

    float padGain (PadProcessor& pad)
    {
        // The parameter wins over the plain gain when it exists, which is why setPadGain writes
        // both.
        return pad.volumeParam != nullptr ? pad.volumeParam->get() : pad.gain.load();
    }

    void setPadGain (PadProcessor& pad, float gain)
    {
        gain = juce::jlimit (0.0f, 1.5f, gain);
        pad.gain.store (gain);

        if (pad.volumeParam != nullptr)
            pad.volumeParam->setValueNotifyingHost (pad.volumeParam->convertTo0to1 (gain));
    }

    bool padPlays (PadProcessor& pad)
    {
        // A selected key of -1 means silence; 0..11 are the keys C to B.
        return pad.selectedKey.load() >= 0;
    }
}

juce::String padKeyName (int key)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::isPositiveAndBelow (key, 12) ? juce::String (names[key]) : juce::String ("ON");
}

belvarion::engine::ExternalPadBridge makeExternalPadBridge (PadBridgeHostAccess access)
{
    auto state = std::make_shared<HostPadBridgeState>();
    auto cache = std::make_shared<InstalledCache>();
    belvarion::engine::ExternalPadBridge b;

    // The pad counts as active when it plays a key or was paused through the bridge.
    auto padActiveNow = [state] (PadProcessor& pad) { return padPlays (pad) || state->padPaused; };

    b.padActive = [access, state]
    {
        auto* host = liveHost (access);

        if (host == nullptr)
            return false;

        if (auto* pad = host->continuousPad())
        {
            // This query also updates the shared state: a key started elsewhere ends the pause and
            // becomes the key to resume on.
            if (padPlays (*pad))
            {
                state->padPaused = false;
                state->rememberedKey = pad->selectedKey.load();
                return true;
            }

            // A paused pad still reports as active, but only when there is a key to return to.
            if (state->padPaused && state->rememberedKey >= 0)
                return true;
        }

        if (auto* synth = host->padSynth())
        {
            if (synthOn (*synth))
            {
                state->synthPaused = false;
                return true;
            }

            if (state->synthPaused)
                return true;
        }

        return false;
    };

    b.padSounding = [access]
    {
        auto* host = liveHost (access);

        if (host == nullptr)
            return false;

        auto* pad = host->continuousPad();
        auto* synth = host->padSynth();
        // Looks at what is switched on right now and ignores the pause flags, so a paused pad is
        // active yet not sounding.
        return (pad != nullptr && padPlays (*pad)) || (synth != nullptr && synthOn (*synth));
    };

    b.padLevel = [access, padActiveNow]
    {
        auto* host = liveHost (access);

        if (host == nullptr)
            return 0;

        // Stays negative when no source supplies a level, which the return turns into 0.
        float value = -1.0f;

        // The pad's gain runs to 1.5, so it is scaled to 0..1 first: a gain of 0.75 becomes 0.5,
        // then 63.5, and rounds to 64.
        if (auto* pad = host->continuousPad(); pad != nullptr && padActiveNow (*pad))
            value = padGain (*pad) / 1.5f;
        else if (auto* synth = host->padSynth())
            if (auto* level = synthLevel (*synth))
                value = level->getValue();

        return value < 0.0f ? 0 : juce::jlimit (0, 127, (int) std::lround (value * 127.0f));
    };

    b.setPadLevel = [access, padActiveNow] (int level)
    {
        auto* host = liveHost (access);

        if (host == nullptr)
            return;

        // The reverse of padLevel: level 64 gives about 0.504, which is a pad gain of about 0.756
        // or the same normalised value on the synthesizer.
        const float v = juce::jlimit (0.0f, 1.0f, (float) level / 127.0f);

        if (auto* pad = host->continuousPad(); pad != nullptr && padActiveNow (*pad))
        {
            setPadGain (*pad, v * 1.5f);
            host->refreshPadPanel();
        }
        else if (auto* synth = host->padSynth())
        {
            if (auto* p = synthLevel (*synth))
                p->setValueNotifyingHost (v);
        }
    };

    b.setPadActive = [access, state, padActiveNow] (bool on)
    {
        auto* host = liveHost (access);

        if (host == nullptr)
            return;

        // A pad that neither plays nor was paused is passed over, so the switch then acts on the
        // synthesizer.
        if (auto* pad = host->continuousPad(); pad != nullptr && padActiveNow (*pad))
        {
            if (on)
            {
                state->padPaused = false;
                // The clamp keeps the key within 0..11; with nothing remembered, -1 becomes 0,
                // which is C.
                const int key = juce::jlimit (0, 11, state->rememberedKey);
                pad->selectedKey.store (key);
                pad->lastKey.store (key);
            }
            else
            {
                // A second pause finds the key already at -1 and must not overwrite the remembered
                // one with it.
                if (padPlays (*pad))
                    state->rememberedKey = pad->selectedKey.load();

                // With the key cleared, this flag is what keeps padActiveNow true, so a later
                // switch-on comes back to this branch.
                state->padPaused = true;
                pad->selectedKey.store (-1);
            }

            pad->loaderWakeEvent.signal();
            host->refreshPadPanel();
            return;
        }

        if (auto* synth = host->padSynth())
        {
            // Keeps padActive true after the synthesizer is switched off here.
            state->synthPaused = ! on;

            if (auto* p = synthSwitch (*synth))
                p->setValueNotifyingHost (on ? 1.0f : 0.0f);

            synth->sendChangeMessage();
        }
    };

    b.padLabel = [access, state, padActiveNow]
    {
        auto* host = liveHost (access);

        if (host == nullptr)
            return juce::String();

        if (auto* pad = host->continuousPad(); pad != nullptr && padActiveNow (*pad))
        {
            const int playing = pad->selectedKey.load();
            // A paused pad has no playing key, so the label shows the one it will resume on.
            return "Pad Continuo (" + padKeyName (playing >= 0 ? playing : state->rememberedKey) + ")";
        }

        if (auto* synth = host->padSynth())
        {
            const int program = synth->getCurrentProgram();

            // Programs outside the factory range give an empty label.
            if (juce::isPositiveAndBelow (program, PadSynthProcessor::numFactoryPrograms))
                return synth->getProgramName (program);
        }

        return juce::String();
    };

    b.padKey = [access]
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;
        return pad != nullptr ? (int) pad->selectedKey.load() : -1;
    };

    b.scenePadKey = [access]
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;

        if (pad == nullptr)
            return 0;

        const int scene = host->activeSceneIndex();
        int key = -1;

        // The range test comes first so that a scene of -1 never reaches the host. A scene that is
        // not filled or holds no key falls through to the last key played.
        if (juce::isPositiveAndBelow (scene, 10) && host->scenePadKey (scene, key) && key >= 0)
            return key;

        // The last key may be negative; the result is raised to 0 so that callers get a usable
        // key.
        return juce::jmax (0, (int) pad->lastKey.load());
    };

    b.setPadKey = [access] (int key)
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;

        if (pad == nullptr)
            return;

        // Silences without setting the pause flag, unlike setPadActive, and leaves lastKey alone
        // so that scenePadKey can still fall back on it.
        if (key < 0)
        {
            pad->selectedKey.store (-1);
        }
        else
        {
            // Keys above the octave are held at the top: 14 becomes 11, which is B.
            const int k = juce::jmin (key, 11);
            pad->selectedKey.store (k);
            pad->lastKey.store (k);
        }

        // Signalled after the key is stored, so a thread woken by it finds the new key.
        pad->loaderWakeEvent.signal();
        host->refreshPadPanel();
    };

    b.padContentAvailable = [access, cache]
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;

        if (pad == nullptr)
            return false;

        const auto now = juce::Time::getMillisecondCounter();

        // The folder test goes to the file system, so its answer is reused for up to 3000 ms. The
        // unsigned difference survives the counter's wrap-around, and the valid flag forces the
        // first check.
        if (! cache->valid || now - cache->checkedAtMs > 3000u)
        {
            cache->folderPresent = PadProcessor::padsFolder().isDirectory();
            cache->checkedAtMs = now;
            cache->valid = true;
        }

        if (cache->folderPresent)
            return true;

        // Without a pad folder, a custom Nord pad is the only content.
        return pad->hasCustomNordPad();
    };

    b.openPadWindow = [access]
    {
        auto* host = liveHost (access);

        if (host != nullptr && host->continuousPad() != nullptr)
            host->showPadWindow();
    };

    b.padVolume = [access]
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;
        // The raw gain of 0..1.5, not the 0..127 scale of padLevel; 0.9 stands in when there is no
        // pad.
        return pad != nullptr ? padGain (*pad) : 0.9f;
    };

    b.setPadVolume = [access] (float gain)
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;

        if (pad == nullptr)
            return;

        setPadGain (*pad, gain);
        host->refreshPadPanel();
    };

    b.padCutoff = [access]
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;

        if (pad == nullptr)
            return 1.0f;

        return pad->cutoffParam != nullptr ? pad->cutoffParam->get() : 1.0f;
    };

    b.setPadCutoff = [access] (float cutoff)
    {
        auto* host = liveHost (access);
        auto* pad = host != nullptr ? host->continuousPad() : nullptr;

        if (pad == nullptr)
            return;

        // Clamped before the conversion, so the parameter receives a cutoff within 0..1.
        if (pad->cutoffParam != nullptr)
            pad->cutoffParam->setValueNotifyingHost (pad->cutoffParam->convertTo0to1 (juce::jlimit (0.0f, 1.0f, cutoff)));

        host->refreshPadPanel();
    };

    return b;
}

void PadBridgeHost::stagePanic()
{
    if (auto* pad = continuousPad())
    {
        pad->selectedKey.store (-1);
        pad->loaderWakeEvent.signal();
        refreshPadPanel();
    }

    // Sets a request flag and leaves the synthesizer's on/off switch as it is.
    if (auto* synth = padSynth())
        synth->panicRequested.store (true);

    // Runs even when the host has neither pad. The false asks for no held sustain to be
    // reasserted.
    resetMidiTransportState (false);
}

std::function<void()> makeExternalPanic (PadBridgeHostAccess access)
{
    return [access]
    {
        // The call is virtual, so a host that overrides stagePanic gets its own version.
        if (auto* host = liveHost (access))
            host->stagePanic();
    };
}

std::function<void()> makeExternalReleaseNotes (PadBridgeHostAccess access)
{
    return [access]
    {
        if (auto* host = liveHost (access))
            host->stageReleaseNotes();
    };
}

} // namespace belvarion::audiohost
