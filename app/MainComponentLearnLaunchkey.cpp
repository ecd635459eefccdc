// The Launchkey as a control surface: set up (and retried by the housekeeping tick) while the setting is on, its
// faders and encoders offered first to the learned controller routes and otherwise driving the live mix, its pads
// playing the continuous pad's tones, switching layers and panicking, and its names and lights kept current.

#include "app/MainComponent.h"

#include "engine/state/VedizurProcessor.h"
#include "midi/LaunchkeyControl.h"
#include "pads/PadProcessor.h"

namespace
{
    /** The natural tone of each of the seven tone pads (C, D, E, F, G, A, B). */
    int launchkeyPadNatural (int pad) noexcept
    {
        // Index is note minus 96, so note 100 reads entry 4 and gives tone 7; the range test keeps
        // the index inside the seven entries, and a note outside it gives -1.
        constexpr int naturals[] = { 0, 2, 4, 5, 7, 9, 11 };
        return pad >= 96 && pad <= 102 ? naturals[pad - 96] : -1;
    }
}

void MainComponent::setupLaunchkey()
{
    using BelvarionMidiMapping::LaunchkeyControl;

    // Moving the pointer out leaves the member null before the old surface is destroyed, and the
    // old one is gone before its successor is constructed below, so the two never hold the port
    // together.
    auto previous = std::move (launchkey);
    previous.reset();   // disconnects: lights off, DAW mode off

    if (! launchkeyMappingEnabled)
    {
        // The setup state is -1 while the mapping is off, 0 after an attempt that found no output
        // and 1 once the output is open.
        launchkeySetupState = -1;
        return;
    }

    launchkey = std::make_unique<LaunchkeyControl>();

    if (! launchkey->hasOutput())
    {
        // Logged only on entering state 0, so the repeated retries don't fill the log. The object
        // without an output stays in the member, which is why users of it test hasOutput() as well
        // as null.
        if (launchkeySetupState != 0)
            juce::Logger::writeToLog ("LAUNCHKEY: porta DAW ainda nao disponivel");

        launchkeySetupState = 0;
        return;
    }

    launchkeySetupState = 1;
    juce::Logger::writeToLog (juce::String ("LAUNCHKEY: porta DAW aberta")
                              + (launchkey->hasInput() ? " (entrada e saida)" : " (somente saida)"));

    // Each callback holds its own copy of the token and reads it before using this, so a call that
    // arrives after the flag is cleared does nothing.
    const auto token = midiSide->state().lifetimeToken;
    launchkey->onFader = [this, token] (int index, float value)
    {
        if (token->load())
            launchkeyFaderMoved (index, value);
    };
    launchkey->onEncoder = [this, token] (int index, float value)
    {
        if (token->load())
            launchkeyEncoderMoved (index, value);
    };
    launchkey->onPad = [this, token] (int note)
    {
        if (token->load())
            launchkeyPadPressed (note);
    };

    launchkey->showLogo ("Belvarion");
    refreshLaunchkeyNames();
}

bool MainComponent::launchkeyControlToRoutes (int number, float value)
{
    // A learned mapping of the surface's control overrides its fixed function.
    auto& st = midiSide->state();
    const juce::ScopedLock callbackLock (st.midiCallbackLock);
    // The 0 to 1 position becomes a 0 to 127 controller value: 0.5 gives 63.5, rounded to 64. A
    // true result tells the fader and encoder handlers to skip their fixed function.
    return midiSide->road().processControllerCC (number, (int) std::lround (value * 127.0f), "belvarion:launchkey-daw", 1,
                                                 false, "Launchkey DAW");
}

void MainComponent::launchkeyFaderMoved (int index, float value)
{
    // Faders 0 to 8 are offered as controllers 5 to 13; encoders use 21 plus their index, so the
    // two sets stay apart.
    if (launchkeyControlToRoutes (index + 5, value))
        return;

    if (index == 8)
    {
        setMasterSliderFromProportion (value);
        return;
    }

    if (auto* engine = chain.getSolmeaLive(); engine != nullptr && juce::isPositiveAndBelow (index, 8))
        if (auto* volume = engine->layers[(size_t) index].vol)
            volume->setValueNotifyingHost (value);
}

void MainComponent::launchkeyEncoderMoved (int index, float value)
{
    if (launchkeyControlToRoutes (index + 21, value))
        return;

    auto* engine = chain.getSolmeaLive();

    if (index == 0)
    {
        if (engine != nullptr && engine->rvbreturn != nullptr)
            engine->rvbreturn->setValueNotifyingHost (value);
    }
    else if (index == 1)
    {
        if (pad != nullptr)
        {
            // The encoder's travel covers gains from 0 to 1.5, so a value of 0.5 stores 0.75. The
            // parameter takes the same gain converted back to its own normalised range.
            const float gain = juce::jlimit (0.0f, 1.5f, value * 1.5f);
            pad->gain.store (gain);

            if (pad->volumeParam != nullptr)
                pad->volumeParam->setValueNotifyingHost (pad->volumeParam->convertTo0to1 (gain));

            padPanelRefreshState();
        }
    }
    else if (index >= 2 && index <= 6)
    {
        // Encoders 2 to 6 drive the compression of layers 0 to 4.
        if (engine != nullptr)
            if (auto* comp = engine->layers[(size_t) (index - 2)].comp)
                comp->setValueNotifyingHost (value);
    }
}

void MainComponent::launchkeyPadPressed (int note)
{
    auto* engine = chain.getSolmeaLive();

    auto setPadTone = [this] (int tone)
    {
        if (pad == nullptr)
            return;

        // A tone of -1 stops the pad but leaves lastKey at the last real tone. Both stores come
        // before the signal, so a waiting loader wakes to the new values.
        pad->selectedKey.store (tone);

        if (tone >= 0)
            pad->lastKey.store (tone);

        pad->loaderWakeEvent.signal();
        padPanelRefreshState();
    };

    if (note >= 96 && note <= 102)
    {
        const int natural = launchkeyPadNatural (note);
        // Notes 98 and 102 are tones 4 and 11, which have no sharp here and ignore sharp mode;
        // note 99 in sharp mode gives 5 + 1 = 6. Pressing the tone already selected sends -1 and
        // stops it.
        const int tone = juce::jmin (11, natural + (padSharpMode && note != 98 && note != 102 ? 1 : 0));
        const bool playing = pad != nullptr && pad->selectedKey.load() == tone;
        setPadTone (playing ? -1 : tone);
    }
    else if (note == 103)
    {
        padSharpMode = ! padSharpMode;
        refreshLaunchkeyNames();
    }
    else if (note >= 112 && note <= 116)
    {
        if (engine != nullptr)
            if (auto* on = engine->layers[(size_t) (note - 112)].on)
                on->setValueNotifyingHost (on->get() ? 0.0f : 1.0f);
    }
    else if (note == 117)
    {
        setPadTone (-1);
    }
    else if (note == 119)
    {
        performGlobalPanic (false);
    }
}

void MainComponent::refreshLaunchkeyNames()
{
    if (launchkey == nullptr || ! launchkey->hasOutput())
        return;

    BelvarionMidiMapping::LaunchkeySurfaceView view;

    if (auto* engine = chain.getSolmeaLive())
    {
        // The lock is held while the layer names are copied into the view. Eight labels match the
        // layer faders, but only the first five layers get lights, matching notes 112 to 116.
        const juce::ScopedLock names (engine->namesLock);

        for (int i = 0; i < 8; ++i)
        {
            const auto& layer = engine->layers[(size_t) i];
            view.layerLabels[(size_t) i] = layer.timbre.isNotEmpty() ? layer.timbre : layer.vstName;

            if (i < 5)
            {
                view.layerHasContent[(size_t) i] = view.layerLabels[(size_t) i].isNotEmpty();
                // A layer without a label is shown as off even if its parameter is on.
                view.layerOn[(size_t) i] = view.layerHasContent[(size_t) i] && layer.on != nullptr && layer.on->get();
            }
        }
    }

    view.padTone = pad != nullptr ? (int) pad->selectedKey.load() : -1;
    view.sharpMode = padSharpMode;
    launchkey->showSurfaceView (view);
}

void MainComponent::setLaunchkeyMappingEnabled (bool enabled)
{
    if (enabled == launchkeyMappingEnabled)
        return;

    launchkeyMappingEnabled = enabled;

    if (auto* settings = appProperties.getUserSettings())
    {
        settings->setValue ("launchkeyMappingEnabled", enabled);
        saveSettingsFile();
    }

    launchkey.reset();
    refreshMidiInputs();

    if (enabled)
    {
        // Stamping the time here makes serviceLaunchkey wait a full five seconds before it retries
        // a failed first setup.
        lastLaunchkeySetupMs = clockNow();
        setupLaunchkey();
    }
    else
    {
        launchkeySetupState = -1;
    }
}

void MainComponent::serviceLaunchkey (juce::uint32 now)
{
    if (launchkeyMappingEnabled)
    {
        // An open output alone isn't enough: a surface without input, or one whose port has gone,
        // is also rebuilt.
        const bool missing = launchkey == nullptr || ! launchkey->hasOutput() || ! launchkey->hasInput()
                             || ! BelvarionMidiMapping::LaunchkeyControl::isDawPortAvailable();

        if (missing && now - lastLaunchkeySetupMs >= 5000)
        {
            lastLaunchkeySetupMs = now;
            setupLaunchkey();
        }
    }

    // Runs on each call, so layer and tone changes made elsewhere reach the lights without a
    // refresh of their own.
    refreshLaunchkeyNames();
}
