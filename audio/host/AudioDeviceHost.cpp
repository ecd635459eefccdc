/*
 * Opens the audio device at start-up, answers the manager's change notices and watches, tick by
 * tick, for a device that has stopped. A lost device is remembered with its setup, closed, and
 * opened again once its driver lists it; where nothing is open, an offered output is opened
 * instead, which waits while the audio page is open. A shared flag decides whether input channels
 * enter the opened and the stored setup. The settings hold the current setup, the last good one
 * and a pending mark for a changed setup that has not been promoted.
 */
#include "audio/host/AudioDeviceHost.h"
#include "files/BoundedXml.h"

namespace belvarion::audiohost
{

namespace
{
    juce::String inQuotes (const juce::String& text)
    {
        return "\"" + text + "\"";
    }
}

// The manager and the flag are kept by reference, so both must outlive this object.
AudioDeviceHost::AudioDeviceHost (juce::AudioDeviceManager& manager, std::atomic<bool>& audioInputAuthorised, Owner& o)
    : deviceManager (manager), authorised (audioInputAuthorised), owner (o)
{
}

// Input is off unless the saved chain says otherwise: no chain, another root tag or a missing
// attribute each give false.
bool AudioDeviceHost::inputAuthorisedByChain (const juce::XmlElement* chain)
{
    return chain != nullptr && chain->hasTagName ("CHAIN") && chain->getBoolAttribute ("inputEnabled", false);
}

// Counts what the setup asks for, while activeInputChannelCount() counts what the open device
// uses. The start-up log shows both, so a difference is visible.
int AudioDeviceHost::setupInputChannelCount() const
{
    return deviceManager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits();
}

int AudioDeviceHost::activeInputChannelCount() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getActiveInputChannels().countNumberOfSetBits();

    return 0;
}

bool AudioDeviceHost::deviceOpenAndPlaying() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

// Null when the manager has no state to describe, so callers test it. The "0" is an empty channel
// mask, which keeps an unauthorised input out of the settings.
std::unique_ptr<juce::XmlElement> AudioDeviceHost::currentStateWithInputsGated() const
{
    auto xml = deviceManager.createStateXml();

    if (xml != nullptr && ! authorised.load())
        xml->setAttribute ("audioDeviceInChans", "0");

    return xml;
}

//==============================================================================
AudioDeviceHost::StartupResult AudioDeviceHost::openAtStartup (bool safeMode)
{
    // Safe mode reads neither the saved setup nor the chain, so the start asks for a default
    // device with two outputs and no input.
    auto* settings = owner.audioSettings();
    std::unique_ptr<juce::XmlElement> saved;
    bool inputOn = false;

    if (! safeMode && settings != nullptr)
    {
        saved = belvarion::bounded::xmlValueOf (*settings, "audioSetup");
        const auto chain = belvarion::bounded::xmlValueOf (*settings, "chain");
        inputOn = inputAuthorisedByChain (chain.get());
    }

    // Set before the device opens, so a reader of the flag during the opening already sees this
    // start's decision.
    authorised.store (inputOn);

    if (saved != nullptr && ! inputOn)
        saved->setAttribute ("audioDeviceInChans", "0");

    StartupResult result;
    // The `true` lets the manager fall back to a default device when the saved one cannot be
    // opened. An error does not end the start-up; it goes into the result and the log.
    result.error = deviceManager.initialise (inputOn ? 2 : 0, 2, saved.get(), true, {}, nullptr);

    // When no driver offers a device at the start (no sound card, no server yet) and no setup was saved, the
    // framework names no current driver, yet lists, logs and opens through its first one: the audio page's driver
    // box would stand empty with no output list under it. The driver in use is named (nothing is offered to open).
    if (deviceManager.getCurrentAudioDeviceType().isEmpty())
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);

    result.policyOk = reconcileAudioInputPolicy();
    result.deviceOpen = deviceManager.getCurrentAudioDevice() != nullptr;

    if (settings != nullptr)
    {
        // The mark needs both: no error and an open device. An empty text stands for not healthy.
        if (result.error.isEmpty() && result.deviceOpen)
            settings->setValue ("audioSetupHealthy", 1);
        else
            settings->setValue ("audioSetupHealthy", juce::String());
    }

    auto line = "AUDIO_STARTUP input_authorised=" + juce::String (inputOn ? 1 : 0)
                + " setup_inputs=" + juce::String (setupInputChannelCount())
                + " active_inputs=" + juce::String (activeInputChannelCount())
                + " callback_input_forwarding=" + juce::String (inputOn ? 1 : 0)
                + " policy_ok=" + juce::String (result.policyOk ? 1 : 0);

    if (result.error.isNotEmpty())
        line << " initialise_error=" << inQuotes (result.error);

    juce::Logger::writeToLog (line);
    tuneDesktopFirstRunAudio();
    // The baseline for handleDeviceChange(), so outputs present at the start do not count as newly
    // arrived.
    outputsSeen = outputsOffered();
    return result;
}

// Puts the stored buffer size and rate over the current setup. Without a positive size nothing is
// applied; without a positive rate the current rate stays.
void AudioDeviceHost::reapplySavedBufferAndRate()
{
    auto* settings = owner.audioSettings();

    if (settings == nullptr)
        return;

    const int bufferSize = settings->getIntValue ("bufferSize", 0);
    const double rate = settings->getDoubleValue ("sampleRate", 0.0);

    if (bufferSize <= 0)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    const bool bufferDiffers = setup.bufferSize != bufferSize;
    const bool rateDiffers = rate > 0.0 && ! juce::approximatelyEqual (setup.sampleRate, rate);

    if (! bufferDiffers && ! rateDiffers)
        return;

    setup.bufferSize = bufferSize;

    if (rate > 0.0)
        setup.sampleRate = rate;

    // The `true` marks the setup as chosen, so createStateXml() reports it from then on.
    deviceManager.setAudioDeviceSetup (setup, true);
}

//==============================================================================
void AudioDeviceHost::handleDeviceChange()
{
    // Runs first, so that the setup read next and the log line show the outcome of the policy.
    const bool policyOk = reconcileAudioInputPolicy();
    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    auto* device = deviceManager.getCurrentAudioDevice();

    auto line = "AUDIO_CHANGE type=" + inQuotes (type != nullptr ? type->getTypeName() : juce::String())
                + " output=" + inQuotes (setup.outputDeviceName) + " input=" + inQuotes (setup.inputDeviceName)
                + " inChannels=" + juce::String (setup.inputChannels.countNumberOfSetBits())
                + " inputAuthorised=" + juce::String (authorised.load() ? 1 : 0)
                + " inputPolicyOk=" + juce::String (policyOk ? 1 : 0)
                + " buffer=" + juce::String (setup.bufferSize)
                + " rate=" + BelvarionAudioRatePolicy::streamText (setup.sampleRate);

    if (device != nullptr && device->isOpen())
        line << " open=yes " << inQuotes (device->getName());
    else if (device != nullptr)
        line << " open=NO (parado) " << inQuotes (device->getName());
    else
        line << " open=NO";

    juce::Logger::writeToLog (line);

    raiseLowSampleRateIfNeeded();

    if (deviceManager.getCurrentAudioDevice() == nullptr && ! owner.audioPageOpen())
        reconnectAudioOutputIfAvailable();

    // While the player is choosing on the page, an output that came is only offered there. A change of the
    // player's own (closing the device) brings no new output, so it never makes the reconnection wait.
    const auto outputs = outputsOffered();
    const bool outputsCame = outputs != outputsSeen;
    outputsSeen = outputs;

    // An open device ends the wait. Otherwise it begins only if the page is open, the output list
    // changed and there is an output to offer; watchDevice() acts on it after the page closes.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        reconnectionWaits = false;
    else if (owner.audioPageOpen() && outputsCame && offeredOutput().output.isNotEmpty())
        reconnectionWaits = true;

    // With the page closed a change is not stored here, so an automatic reconnection does not
    // replace the saved setup by this path.
    if (! owner.constructing() && owner.audioPageOpen())
        saveAudioStateNow();
}

void AudioDeviceHost::saveAudioStateNow()
{
    // A stopped or absent device leaves the stored setup as it is.
    if (! deviceOpenAndPlaying())
        return;

    auto* settings = owner.audioSettings();

    if (settings == nullptr)
        return;

    if (auto xml = currentStateWithInputsGated())
    {
        // Read before the new setup is written below; afterwards the two texts would match and the
        // pending mark would not be set.
        const auto stored = belvarion::bounded::xmlValueOf (*settings, "audioSetup");
        const auto storedText = stored != nullptr ? stored->toString() : juce::String();

        if (xml->toString() != storedText)
            settings->setValue ("audioSetupPending", 1);

        settings->setValue ("audioSetup", xml.get());
    }

    // Not null, as the check at the top requires an open device. Size and rate are stored even
    // when the manager gave no state.
    auto* device = deviceManager.getCurrentAudioDevice();
    settings->setValue ("bufferSize", device->getCurrentBufferSizeSamples());
    settings->setValue ("sampleRate", device->getCurrentSampleRate());
    owner.saveAudioSettings (*settings);
}

// Makes the running setup the last good one and clears the pending mark. Both changes stand only
// if the settings could be saved.
bool AudioDeviceHost::promoteGoodAudioNow()
{
    if (! deviceRunning())
    {
        juce::Logger::writeToLog ("AUDIO_GOOD: dispositivo de audio parado; setup nao promovido");
        return false;
    }

    auto xml = currentStateWithInputsGated();
    auto* settings = owner.audioSettings();

    if (xml == nullptr || settings == nullptr)
        return false;

    // Presence is kept apart from the value, because an absent key and an empty one read alike but
    // are restored differently: the first is removed, the second set again.
    const bool hadGood = settings->containsKey ("audioSetupGood");
    const bool hadPending = settings->containsKey ("audioSetupPending");
    const auto previousGood = settings->getValue ("audioSetupGood");
    const auto previousPending = settings->getValue ("audioSetupPending");

    settings->setValue ("audioSetupGood", xml.get());
    settings->setValue ("audioSetupPending", juce::String());

    if (! owner.saveAudioSettings (*settings))
    {
        // What is in memory follows what is on disk: the promotion did not happen.
        auto restore = [settings] (const char* key, bool had, const juce::String& value)
        {
            if (had)
                settings->setValue (key, value);
            else
                settings->removeValue (key);
        };

        restore ("audioSetupGood", hadGood, previousGood);
        restore ("audioSetupPending", hadPending, previousPending);
        juce::Logger::writeToLog ("AUDIO_GOOD: falha ao gravar as configuracoes em "
                                  + settings->getFile().getFullPathName() + "; setup de audio nao promovido");
        return false;
    }

    juce::Logger::writeToLog ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa");
    return true;
}

//==============================================================================
int AudioDeviceHost::stalledTicksFrom (const juce::String& qaTicks)
{
    const auto text = qaTicks.trim();

    // Takes one or two digits and nothing else. If stalledTicks were 10, "5" would give 5, while
    // "2", "12", "-4" and an empty text would give 10.
    if (text.isEmpty() || text.length() > 2 || ! text.containsOnly ("0123456789"))
        return stalledTicks;

    const int ticks = text.getIntValue();
    return ticks >= 3 && ticks <= stalledTicks ? ticks : stalledTicks;
}

void AudioDeviceHost::watchDevice (uint64_t blocksProcessed)
{
    // Any difference counts as an arrival, so a counter that begins again at 0 is not taken for
    // silence. The count is stored on each tick, even without a device, so no old difference is
    // carried over.
    const bool blocksArrived = blocksProcessed != lastBlocks;
    lastBlocks = blocksProcessed;

    // The states are tested in a fixed order: lost, absent, stopped, then open but silent. While a
    // device is lost, only the reopening acts.
    if (lost)
    {
        tryReopenLostDevice();
        return;
    }

    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        // The next device starts afresh and is not judged by its silence until its own first block
        // has arrived.
        blocksSeen = false;
        quietTicks = 0;

        // Told as the driver would have told it: the device-change path decides (the reconnection while the audio
        // page is closed; the page's lists while it is open).
        if (rescanDeviceTypes())
            deviceManager.sendSynchronousChangeMessage();

        // The page is closed now: what it offered opens as it would have had the page never been open.
        if (reconnectionWaits && ! owner.audioPageOpen())
        {
            reconnectionWaits = false;

            // Tested again, because the change message above is synchronous and may already have
            // opened a device.
            if (deviceManager.getCurrentAudioDevice() == nullptr)
                reconnectAudioOutputIfAvailable();
        }

        return;
    }

    if (! device->isOpen() || ! device->isPlaying())
    {
        declareDeviceLost ("parado");
        return;
    }

    if (blocksArrived)
    {
        // With a stallLimit of 3, blocks at tick 1 and none at ticks 2, 3 and 4 declare the loss
        // at tick 4; a block in between starts the count again.
        blocksSeen = true;
        quietTicks = 0;
        return;
    }

    // A device that delivered blocks and then none for several ticks is as silent as a stopped one.
    if (blocksSeen && ++quietTicks >= stallLimit)
        declareDeviceLost ("sem callbacks");
}

void AudioDeviceHost::declareDeviceLost (const juce::String& reason)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // Flag, driver and setup are recorded before the device is closed at the end, since the
    // reopening needs the names and values that were in use.
    lost = true;
    lostType = deviceManager.getCurrentAudioDeviceType();
    lostSetup = deviceManager.getAudioDeviceSetup();
    lastReopenError.clear();
    blocksSeen = false;
    quietTicks = 0;

    juce::Logger::writeToLog ("AUDIO_DEVICE_LOST type=" + inQuotes (lostType)
                              + " device=" + inQuotes (device != nullptr ? device->getName() : juce::String())
                              + " reason=" + reason);

    setHealthy (false);
    lastAudioError = juce::String::fromUTF8 ("A interface de áudio parou. O Belvarion vai reabri-la assim que ela voltar.");
    owner.setAudioStatusTooltip (lastAudioError);

    // The dead device is let go; its setup is opened again once its device is offered again.
    deviceManager.closeAudioDevice();
}

void AudioDeviceHost::tryReopenLostDevice()
{
    // Something else opened a device meanwhile (the user, the reconnection): the watch starts over on it. One that
    // plays ends the loss as a reopening of our own does; one that does not is judged again at the next tick.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        lost = false;

        if (deviceOpenAndPlaying())
            endDeviceLoss (device->getName(), " via=outra_abertura");

        return;
    }

    juce::AudioIODeviceType* type = nullptr;

    for (auto* t : deviceManager.getAvailableDeviceTypes())
        if (t->getTypeName() == lostType)
            type = t;

    // The driver itself is not there; the next tick looks again.
    if (type == nullptr)
        return;

    // Without a new scan the driver would go on giving the list from its last one.
    type->scanForDevices();

    // Each name in use must be back and an empty one is skipped: if output X and input Y were
    // lost, X alone is not enough.
    for (const auto& [name, isInput] : { std::pair<juce::String, bool> { lostSetup.outputDeviceName, false },
                                         { lostSetup.inputDeviceName, true } })
        if (name.isNotEmpty() && ! type->getDeviceNames (isInput).contains (name))
            return;   // not back yet

    auto setup = lostSetup;
    // The `false` keeps the reopening from counting as the user's choice, so the state remembered
    // as chosen does not change.
    const auto error = deviceManager.setAudioDeviceSetup (setup, false);

    if (error.isNotEmpty() || ! deviceOpenAndPlaying())
    {
        // Attempts repeat on later ticks; an error equal to the last one is not logged again.
        if (error != lastReopenError)
            juce::Logger::writeToLog ("AUDIO_DEVICE_REOPEN_FAILED type=" + inQuotes (lostType) + " error=" + inQuotes (error));

        lastReopenError = error;

        // A device left open but not playing would be taken at the next tick for one that
        // something else had opened.
        if (deviceManager.getCurrentAudioDevice() != nullptr)
            deviceManager.closeAudioDevice();

        return;
    }

    lost = false;
    // The setup dates from before the loss, so the policy is applied again in case the
    // authorisation changed meanwhile.
    reconcileAudioInputPolicy();
    endDeviceLoss (deviceManager.getCurrentAudioDevice()->getName(), {});
}

// Takes back what declareDeviceLost() set: the health mark, the error text and the tooltip.
void AudioDeviceHost::endDeviceLoss (const juce::String& deviceName, const juce::String& suffix)
{
    setHealthy (true);
    lastAudioError.clear();
    owner.setAudioStatusTooltip ({});
    juce::Logger::writeToLog ("AUDIO_DEVICE_REOPENED type=" + inQuotes (deviceManager.getCurrentAudioDeviceType())
                              + " device=" + inQuotes (deviceName) + suffix);
}

void AudioDeviceHost::setHealthy (bool healthy)
{
    if (auto* settings = owner.audioSettings())
        settings->setValue ("audioSetupHealthy", healthy ? juce::var (1) : juce::var (juce::String()));
}

bool AudioDeviceHost::rescanDeviceTypes()
{
    // One line per driver, outputs before inputs: driver A with output X and input Y gives
    // "A|X||Y". Comparing the text before and after the scan finds arrivals and departures alike.
    const auto offered = [this]
    {
        juce::String signature;

        for (auto* type : deviceManager.getAvailableDeviceTypes())
            signature << type->getTypeName() << "|" << type->getDeviceNames (false).joinIntoString ("|") << "||"
                      << type->getDeviceNames (true).joinIntoString ("|") << "\n";

        return signature;
    };

    const auto before = offered();

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();

    return offered() != before;
}

// The current driver wins if it has an output, then the first driver that has one. With none the
// current one is returned, possibly null, so callers test for null and for an empty list.
juce::AudioIODeviceType* AudioDeviceHost::outputOfferingType()
{
    auto* current = deviceManager.getCurrentDeviceTypeObject();

    if (current != nullptr && ! current->getDeviceNames (false).isEmpty())
        return current;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (! type->getDeviceNames (false).isEmpty())
            return type;

    return current;
}

// Prefers the remembered output while this driver still lists it, then the driver's default. An
// index outside the list, such as -1, gives the first entry; callers make sure that there is one.
juce::String AudioDeviceHost::outputToOpen (juce::AudioIODeviceType& type)
{
    const auto names = type.getDeviceNames (false);

    if (auto state = deviceManager.createStateXml())
    {
        const auto remembered = state->getStringAttribute ("audioOutputDeviceName");

        if (remembered.isNotEmpty() && names.contains (remembered))
            return remembered;
    }

    const int index = type.getDefaultDeviceIndex (false);
    return names[juce::isPositiveAndBelow (index, names.size()) ? index : 0];
}

// Reads the lists of the last scan without a new one. Inputs are left out, so a new microphone
// alone does not look like a new output.
juce::String AudioDeviceHost::outputsOffered()
{
    juce::String offered;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        offered << type->getTypeName() << "|" << type->getDeviceNames (false).joinIntoString ("|") << "\n";

    return offered;
}

AudioDeviceHost::OfferedOutput AudioDeviceHost::offeredOutput()
{
    // A lost device is the watch's to open again when it is back; its driver may still list it until it looks.
    if (lost || deviceManager.getCurrentAudioDevice() != nullptr)
        return {};

    auto* type = outputOfferingType();

    if (type == nullptr || type->getDeviceNames (false).isEmpty())
        return {};

    return { type->getTypeName(), outputToOpen (*type) };
}

// Returns the chosen name even when the opening fails; `error` carries the outcome and is empty on
// success.
juce::String AudioDeviceHost::openOfferedOutput (juce::AudioIODeviceType& type, juce::String& error)
{
    const auto chosen = outputToOpen (type);

    // Another driver becomes the current one; the framework opens its default devices as it switches (an input
    // only while input is needed), and the setup below settles on the chosen output.
    if (type.getTypeName() != deviceManager.getCurrentAudioDeviceType())
        deviceManager.setCurrentAudioDeviceType (type.getTypeName(), false);

    // Read after the driver switch, which can change the current setup.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = chosen;
    setup.useDefaultOutputChannels = true;

    if (! authorised.load())
    {
        // Name, channels and the default flag are cleared together, so that no part of the setup
        // still asks for an input.
        setup.inputDeviceName.clear();
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
    }
    else if (! type.getDeviceNames (true).contains (setup.inputDeviceName))
    {
        setup.inputDeviceName.clear();   // another driver's input; the input policy picks one of this driver's
    }

    error = deviceManager.setAudioDeviceSetup (setup, false);
    return chosen;
}

void AudioDeviceHost::reconnectAudioOutputIfAvailable()
{
    auto* type = outputOfferingType();

    if (type == nullptr)
        return;

    const auto names = type->getDeviceNames (false);
    // Driver A with outputs X and Y gives "A|X|Y".
    const auto signature = type->getTypeName() + "|" + names.joinIntoString ("|");

    if (names.isEmpty() || signature == lastOutputDeviceSignature)
        return;

    // Kept before the opening is tried, so an unchanged list gets one attempt and not another at
    // each change notice.
    lastOutputDeviceSignature = signature;
    tuneDesktopFirstRunAudio();

    // A device is already open, so only the old error text is dropped.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
    {
        lastAudioError.clear();
        return;
    }

    juce::String error;
    const auto chosen = openOfferedOutput (*type, error);
    juce::Logger::writeToLog ("AUDIO_AUTORECONNECT output=" + inQuotes (chosen)
                              + (error.isEmpty() ? juce::String (" ok") : " error=" + inQuotes (error)));

    if (deviceManager.getCurrentAudioDevice() != nullptr)
        lastAudioError.clear();
}

void AudioDeviceHost::restartAudioDevice()
{
    reconcileAudioInputPolicy();
    // Read before the close, after which it would be false in any case.
    const bool wasOpen = deviceManager.getCurrentAudioDevice() != nullptr;
    deviceManager.closeAudioDevice();

    // A device or a sound server that came since the drivers last looked is known to them only after a look.
    rescanDeviceTypes();
    const auto last = deviceManager.getAudioDeviceSetup();

    // The manager can restart only a setup that names a device; with both names empty there is
    // nothing to restart.
    if (last.outputDeviceName.isNotEmpty() || last.inputDeviceName.isNotEmpty())
        deviceManager.restartLastAudioDevice();

    // Nothing was open to reopen: the restart opens what the reconnection would.
    if (! wasOpen && deviceManager.getCurrentAudioDevice() == nullptr)
        if (auto* type = outputOfferingType(); type != nullptr && ! type->getDeviceNames (false).isEmpty())
        {
            juce::String error;
            openOfferedOutput (*type, error);
        }

    // A device may have been opened since the first pass, so the policy is applied to it as well.
    reconcileAudioInputPolicy();

    // Success is judged by a device that plays, whichever of the ways above opened it.
    if (deviceOpenAndPlaying())
    {
        lastAudioError.clear();
        juce::Logger::writeToLog ("AUDIO_RESTART ready: " + deviceManager.getCurrentAudioDevice()->getName());
        return;
    }

    lastAudioError = juce::String::fromUTF8 ("A interface não foi reaberta. Confira a conexão e a saída escolhida.");
    juce::Logger::writeToLog ("AUDIO_RESTART failed: " + lastAudioError);
    owner.setAudioStatusTooltip (lastAudioError);
}

} // namespace belvarion::audiohost
