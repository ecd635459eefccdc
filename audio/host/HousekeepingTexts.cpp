/*
 * Turns device figures, counters and input lists that the caller hands over into short texts for
 * display and for the log. The functions build their result from their arguments and keep nothing
 * between calls; RepeatedLogLine alone has state, the last line and the time of its last write.
 * When the device does not run, the status text returns early and the remaining fields keep their
 * empty defaults.
 */
#include "audio/host/HousekeepingTexts.h"
#include "audio/host/DeviceNames.h"

#include <cmath>

namespace belvarion::audiohost
{

namespace
{
    juce::String withDecimalComma (double value)
    {
        return juce::String (value, 1).replaceCharacter ('.', ',');
    }
}

juce::String latencyText (double sampleRate, int bufferSize)
{
    // The floor of 1.0 keeps a zero rate from dividing by zero. With 256 samples at 48000 Hz this
    // is 5.33 ms, shown as 5,3.
    const double ms = bufferSize * 1000.0 / std::max (sampleRate, 1.0);
    const double kHz = sampleRate / 1000.0;
    const double whole = std::round (kHz);
    // 44100 Hz gives 44.1, which is 0.1 away from 44 and so prints as 44,1; 48000 Hz prints as 48.
    const auto rateText = std::abs (kHz - whole) <= 0.01 ? juce::String ((juce::int64) whole) : withDecimalComma (kHz);
    return withDecimalComma (ms) + juce::String::fromUTF8 (" ms · ") + rateText + " kHz";
}

DeviceStatusTexts deviceStatusTexts (const DeviceStatusInput& in)
{
    DeviceStatusTexts out;

    if (! in.running)
    {
        out.status = juce::String::fromUTF8 (in.errorOnRecord ? "Falha de áudio / abra Áudio" : "Sem áudio / abra Áudio para reabrir");
        return out;
    }

    const auto separator = juce::String::fromUTF8 ("  •  ");
    out.status = juce::String (in.sampleRate / 1000.0, 1) + " kHz" + separator + juce::String (in.bufferSize) + " smp"
                 + separator + "CPU " + juce::String ((juce::int64) std::lround (in.cpuUsage * 100.0)) + "%";
    out.latency = latencyText (in.sampleRate, in.bufferSize);
    out.audioName = prettifyDeviceName (in.deviceName);
    out.audioOk = true;
    return out;
}

//==============================================================================
juce::String diagLine (const DiagCounts& c)
{
    const int driver = std::max (0, c.driverXruns);
    return "DIAG: timbre_processors=" + juce::String (c.engines) + " steals=" + juce::String ((juce::uint64) c.steals)
           + " nan=" + juce::String ((juce::uint64) c.nonFinite) + " stream_misses=" + juce::String ((juce::uint64) c.streamMisses)
           + " xruns=" + juce::String (c.xruns) + " driver_xruns=" + juce::String (driver)
           + " callback_overruns=" + juce::String (std::max (0, c.callbackOverruns)) + " clips=" + juce::String (c.clips);
}

bool RepeatedLogLine::write (const juce::String& line, uint32_t now)
{
    const bool write = line != last || periodElapsed (now, lastWriteMs, repeatMs);

    // The repeat period runs from the last write: an unchanged line goes again five minutes after it was
    // written, not five minutes after it was last seen.
    if (write)
    {
        juce::Logger::writeToLog (line);
        lastWriteMs = now;
    }

    last = line;
    return write;
}

//==============================================================================
MidiInputSummary summariseMidiInputs (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                      const std::function<bool (const juce::String&)>& isEnabled)
{
    MidiInputSummary out;
    bool named = false;

    for (const auto& input : inputs)
    {
        // An empty callback counts as no input enabled, so the summary stays empty.
        if (isEnabled == nullptr || ! isEnabled (input.identifier))
            continue;

        // Counted before the name is looked at, so an enabled input whose short name is empty
        // still adds to the total.
        ++out.enabledCount;

        if (named)
            continue;

        if (const auto shortName = prettifyDeviceName (input.name); shortName.isNotEmpty())
        {
            named = true;
            out.text = shortName;

            // Bluetooth is tested first, so a name that matches both tests gets BLE. Both tests
            // read the full device name, not the shortened one.
            if (BelvarionAndroidDezav::nameLooksLikeBluetoothMidi (input.name))
                out.tag = "BLE";
            else if (input.name.containsIgnoreCase ("USB") || input.name.containsIgnoreCase ("OTG"))
                out.tag = "USB";
        }
    }

    // The named input is taken off the count: three enabled inputs give +2.
    if (out.enabledCount > 1)
        out.text << "  +" << (out.enabledCount - 1);

    out.hasMidi = out.enabledCount > 0;
    return out;
}

} // namespace belvarion::audiohost
