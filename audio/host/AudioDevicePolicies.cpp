// The sample-rate floor, the first-run tuning and the audio-input policy of the device side.

#include "audio/host/AudioDeviceHost.h"

#include <sstream>

namespace BelvarionAudioRatePolicy
{

// A rate of zero or below is not low: a device that reports no rate is left alone rather than
// forced to another one. A rate exactly at `floorRate` passes too.
bool isLowRate (double rate) noexcept
{
    return rate > 0.0 && rate < floorRate;
}

// Default stream formatting keeps six significant digits and no trailing zeros, so 44100.0 becomes
// "44100". The text also goes into `lastLowRateKey`, so changing the format changes which rates
// compare as the same.
juce::String streamText (double value)
{
    std::ostringstream stream;
    stream << value;
    return juce::String (stream.str());
}

// Moves the open device to the lowest rate it offers at or above the floor, in whatever order the
// driver lists them: from 22050, 96000, 48000 it asks for 48000. With no device, or a rate that is
// not low, the result keeps its initial status and nothing is reopened.
RateRaiseResult raiseIfLow (juce::AudioDeviceManager& manager, bool treatAsChosenDevice)
{
    RateRaiseResult result;
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return result;

    // Both are filled in now so that the early returns below report an unchanged rate.
    result.rateBefore = result.rateAfter = device->getCurrentSampleRate();

    if (! isLowRate (result.rateBefore))
        return result;

    // Negative means nothing suitable found yet; it stays so when the status is NoSupportedRate.
    result.targetRate = -1.0;

    for (const double offered : device->getAvailableSampleRates())
        if (offered >= floorRate && (result.targetRate < 0.0 || offered < result.targetRate))
            result.targetRate = offered;

    if (result.targetRate < 0.0)
    {
        result.status = RateRaiseResult::NoSupportedRate;
        return result;
    }

    // Starting from the current setup keeps its devices, channels and buffer size; only the rate
    // is changed.
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = result.targetRate;
    result.error = manager.setAudioDeviceSetup (setup, treatAsChosenDevice);

    // Applying a setup can close or replace the device, so the earlier pointer must not be used
    // from here on.
    auto* after = manager.getCurrentAudioDevice();
    result.rateAfter = after != nullptr ? after->getCurrentSampleRate() : 0.0;
    // Both conditions count: a good rate with an error text is still Refused, and so is a device
    // that did not come back, which reads as 0.
    result.status = result.rateAfter >= floorRate && result.error.isEmpty() ? RateRaiseResult::Raised : RateRaiseResult::Refused;
    return result;
}

} // namespace BelvarionAudioRatePolicy

namespace belvarion::audiohost
{

namespace
{
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    // A preferred low-latency driver type qualifies when it exists under exactly that name and finds an output.
    juce::AudioIODeviceType* qualifyingType (juce::AudioDeviceManager& manager, const juce::String& name)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            if (type->getTypeName() != name)
                continue;

            // A driver that throws while scanning is logged and passed over, so tuning can go on
            // to the next preferred type.
            try
            {
                // The scan has to come first: a type's device names are only those found by its
                // last scan.
                type->scanForDevices();

                if (! type->getDeviceNames (false).isEmpty())
                    return type;
            }
            catch (...)
            {
                juce::Logger::writeToLog ("AUDIO_DESKTOP scan_failed type=" + quoted (name));
            }
        }

        return nullptr;
    }
}

// Handles each low-rate situation once. The key holds type, device and rate, so a driver that
// refuses is neither asked nor warned about again on every device change, while another device or
// another low rate gets its own attempt.
void AudioDeviceHost::raiseLowSampleRateIfNeeded()
{
    using namespace BelvarionAudioRatePolicy;
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    const double rate = device->getCurrentSampleRate();

    if (! isLowRate (rate))
    {
        // Forgetting the key at a good rate lets a later drop to the same low rate be handled
        // afresh.
        lastLowRateKey.clear();
        return;
    }

    const auto key = device->getTypeName() + "|" + device->getName() + "|" + streamText (rate);

    if (key == lastLowRateKey)
        return;

    lastLowRateKey = key;
    // Copied before the raise, which may destroy the object `device` points to.
    const auto deviceName = device->getName();
    const auto result = raiseIfLow (deviceManager, owner.audioPageOpen());

    auto line = "AUDIO_RATE baixa=" + streamText (result.rateBefore) + " driver=" + quoted (deviceName);

    if (result.status == RateRaiseResult::NoSupportedRate)
        line << " sem taxa a partir de 44100";
    else
        line << " pedida=" << streamText (result.targetRate) << " ficou=" << streamText (result.rateAfter);

    if (result.error.isNotEmpty())
        line << " error=" << quoted (result.error);

    juce::Logger::writeToLog (line);

    if (result.status == RateRaiseResult::Raised)
    {
        owner.showStageNotice (juce::String::fromUTF8 ("Áudio em ") + streamText (result.rateAfter)
                               + " Hz (o driver tinha aberto em " + streamText (result.rateBefore) + " Hz)");
    }
    else if (result.status == RateRaiseResult::Refused || result.status == RateRaiseResult::NoSupportedRate)
    {
        auto message = "O driver " + quoted (deviceName) + " abriu em " + streamText (result.rateBefore) + " Hz";

        if (result.status == RateRaiseResult::NoSupportedRate)
            message << juce::String::fromUTF8 (" e não oferece 44.100 Hz ou mais.");
        else
            message << juce::String::fromUTF8 (" e não aceitou ") << streamText (result.targetRate) << " Hz.";

        message << juce::String::fromUTF8 ("\n\nNessa taxa o som sai abafado e fora do timbre. Abra o painel do driver e "
                                           "ponha 44.100 ou 48.000 Hz, ou escolha outro driver em Áudio e MIDI.");
        owner.showLowRateWarning (message);
    }
}

void AudioDeviceHost::tuneDesktopFirstRunAudio()
{
    auto* settings = owner.audioSettings();

    if (settings == nullptr || settings->getIntValue ("bufferSize", 0) != 0
        || settings->getIntValue ("desktopFirstRunAudioTuned", 0) != 0)
        return;

    juce::String preferred = "ASIO";
    auto* type = qualifyingType (deviceManager, preferred);

    if (type == nullptr)
    {
        preferred = "Windows Audio (Low Latency Mode)";
        type = qualifyingType (deviceManager, preferred);
    }

    // Leaves without setting the flag, so a start with neither a preferred driver nor an open
    // device does not use up the single tuning.
    if (type == nullptr && deviceManager.getCurrentAudioDevice() == nullptr)
        return;

    // Set before the switch is tried, so a preferred driver that fails to open is not tried again
    // through this path.
    settings->setValue ("desktopFirstRunAudioTuned", 1);
    const auto previousType = deviceManager.getCurrentAudioDeviceType();

    if (type == nullptr || previousType == preferred)
        return;

    // The framework pauses only when it closes the open device itself.
    if (! owner.settleBetweenDriverTypes())
        deviceManager.closeAudioDevice();

    deviceManager.setCurrentAudioDeviceType (preferred, true);

    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        juce::Logger::writeToLog ("AUDIO_DESKTOP preferred_type_failed preferred=" + quoted (preferred)
                                  + " reverting_to=" + quoted (previousType));
        deviceManager.setCurrentAudioDeviceType (previousType, true);

        if (deviceManager.getCurrentAudioDevice() == nullptr)
            return;
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    const double deviceRate = device->getCurrentSampleRate();
    // 48000 only serves the buffer arithmetic when the device reports no rate; `raiseRate` stays
    // false, so it is not written to the setup.
    double workingRate = deviceRate > 0.0 ? deviceRate : 48000.0;
    bool raiseRate = false;

    if (BelvarionAudioRatePolicy::isLowRate (deviceRate))
    {
        double lowest = -1.0;

        for (const double offered : device->getAvailableSampleRates())
            if (offered >= BelvarionAudioRatePolicy::floorRate && (lowest < 0.0 || offered < lowest))
                lowest = offered;

        if (lowest > 0.0)
        {
            workingRate = lowest;
            raiseRate = true;
        }
    }

    const auto sizes = device->getAvailableBufferSizes();

    if (! sizes.isEmpty())
    {
        // Stands when no offered size lasts 10 ms.
        int chosen = sizes.getLast();

        for (const int size : sizes)
        {
            // Takes the first listed size of at least 10 ms at the working rate. At 48000 Hz, 256
            // samples last 5.3 ms and 512 last 10.7 ms, so 512 is chosen; at 96000 Hz, 512 lasts
            // only 5.3 ms and 1024 is chosen.
            if ((double) size / workingRate * 1000.0 >= 10.0)
            {
                chosen = size != 0 ? size : sizes.getLast();
                break;
            }
        }

        if (chosen > 0)
        {
            auto setup = deviceManager.getAudioDeviceSetup();

            // Buffer and rate go into a single setup change, and the device is not reopened when
            // it already matches.
            if (setup.bufferSize != chosen || raiseRate)
            {
                setup.bufferSize = chosen;

                if (raiseRate)
                    setup.sampleRate = workingRate;

                deviceManager.setAudioDeviceSetup (setup, true);
            }

            // A non-zero value here also makes the check at the top skip this tuning from now on.
            settings->setValue ("bufferSize", chosen);
        }
    }

    auto* now = deviceManager.getCurrentAudioDevice();
    juce::Logger::writeToLog ("AUDIO_DESKTOP first_run_tuned type=" + quoted (deviceManager.getCurrentAudioDeviceType())
                              + " buffer=" + juce::String (now != nullptr ? now->getCurrentBufferSizeSamples() : 0)
                              + " rate=" + BelvarionAudioRatePolicy::streamText (now != nullptr ? now->getCurrentSampleRate() : 0.0));
}

//==============================================================================
bool AudioDeviceHost::reconcileAudioInputPolicy()
{
    // Without a device there are no open inputs to contradict the policy.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return true;

    const bool inputOn = authorised.load();
    auto setup = deviceManager.getAudioDeviceSetup();

    if (inputOn)
    {
        // An explicit, non-empty channel choice is left as it is; only a default or empty one is
        // replaced.
        if ((setup.useDefaultInputChannels || setup.inputChannels.isZero()) && ! setAudioInputChannelsEnabled (true))
            return false;

        return true;
    }

    // The default flag is tested as well because, while it is set, the framework picks the
    // channels itself and an empty mask does not mean closed inputs.
    if ((setup.useDefaultInputChannels || ! setup.inputChannels.isZero()) && ! setAudioInputChannelsEnabled (false))
        return false;

    // Read back rather than assumed: success needs the setup and the running device to agree that
    // no input is active.
    const auto fresh = deviceManager.getAudioDeviceSetup();
    return ! fresh.useDefaultInputChannels && fresh.inputChannels.isZero() && activeInputChannelCount() == 0;
}

bool AudioDeviceHost::setAudioInputChannelsEnabled (bool enable)
{
    auto setup = deviceManager.getAudioDeviceSetup();

    if (enable)
    {
        setup.useDefaultInputChannels = false;

        if (setup.inputDeviceName.isEmpty())
        {
            if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            {
                const auto inputs = type->getDeviceNames (true);

                // An input with the output's name is preferred, which keeps both directions on one
                // device; otherwise the type's default input, or the first one if that index is
                // out of range.
                if (inputs.contains (setup.outputDeviceName))
                    setup.inputDeviceName = setup.outputDeviceName;
                else if (! inputs.isEmpty())
                {
                    const int index = type->getDefaultDeviceIndex (true);
                    setup.inputDeviceName = inputs[juce::isPositiveAndBelow (index, inputs.size()) ? index : 0];
                }
            }
        }

        auto* device = deviceManager.getCurrentAudioDevice();
        int count = device != nullptr ? device->getInputChannelNames().size() : 0;

        if (count == 0)
        {
            if (setup.inputDeviceName.isEmpty())
            {
                juce::Logger::writeToLog ("AUDIO_INPUT enable_failed reason=no_input_channels");
                return false;
            }

            // A device opened without inputs may list no channels, so two are assumed once an
            // input device is named.
            count = 2;
        }

        // Drops channels the device does not have. With bits 0 and 5 set and a count of 2, the
        // length is 5 + 1 - 2 = 4, clearing bits 2 to 5; for an empty mask the length is clamped
        // to 0.
        setup.inputChannels.setRange (count, juce::jmax (0, setup.inputChannels.getHighestBit() + 1 - count), false);

        if (setup.inputChannels.isZero())
            setup.inputChannels.setRange (0, count == 1 ? 1 : 2, true);
    }
    else
    {
        // Withdrawn before the device is reconfigured, so the callback can see the refusal while
        // the old inputs are still open. Enabling does not set the flag here.
        authorised.store (false);
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
    }

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    const int active = deviceManager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits();

    juce::Logger::writeToLog ("AUDIO_INPUT enabled=" + juce::String (enable ? 1 : 0) + " active_channels=" + juce::String (active)
                              + (error.isNotEmpty() ? " error=" + quoted (error) : juce::String()));
    return error.isEmpty();
}

} // namespace belvarion::audiohost
