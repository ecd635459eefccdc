// Which notes each layer plays: its input keyboard, listen channel and key zone, and the force map that the
// MIDI input callback uses to put a bound keyboard's messages on the layer's channel.

#include "engine/state/VedizurProcessor.h"

namespace
{
    bool validLayer (int layer) noexcept { return layer >= 0 && layer < VedizurProcessor::numLayers; }

    // The layers that follow `layer` when it is the base of an active Nord program session; empty otherwise.
    uint32_t sessionSetFor (const VedizurProcessor::ActiveNordProgramSession& s, int layer) noexcept
    {
        if (! s.active || s.baseLayer != layer)
            return 0;

        return s.ownedLayerMask & ((1u << VedizurProcessor::numLayers) - 1u);
    }
}

void VedizurProcessor::setLayerMidiInputDevice (int layer, juce::String device, juce::String deviceName)
{
    if (! validLayer (layer))
        return;

    device = device.trim();
    deviceName = device.isEmpty() ? juce::String() : deviceName.trim();
    const auto sessionSet = sessionSetFor (nordSession, layer);
    const auto l = (size_t) layer;

    {
        const juce::ScopedLock zone (zoneLock);
        const int oldChannel = midiCh[l].load (std::memory_order_relaxed);

        midiDev[l] = device;
        midiDevName[l] = deviceName;

        if (! midiChUser[l])
        {
            int channel = 0;

            if (device.isNotEmpty())
            {
                // Join the channel another layer already uses for this keyboard.
                for (int j = 0; j < numLayers && channel == 0; ++j)
                {
                    if (j == layer || (sessionSet & (1u << j)) != 0)
                        continue;

                    const auto cj = midiCh[(size_t) j].load (std::memory_order_relaxed);

                    if (midiDev[(size_t) j] == device && cj > 0)
                        channel = cj;
                }

                if (channel == 0)
                {
                    // Otherwise a channel nobody uses: the layer's own number first. The layer's current channel
                    // counts as taken, also for a session's base (its members follow it and do not count); with
                    // 14 layers one of the 16 is always free.
                    std::array<bool, 17> taken {};

                    for (int j = 0; j < numLayers; ++j)
                    {
                        if (j != layer && (sessionSet & (1u << j)) != 0)
                            continue;

                        const auto cj = midiCh[(size_t) j].load (std::memory_order_relaxed);

                        if (cj >= 1 && cj <= 16)
                            taken[(size_t) cj] = true;
                    }

                    if (! taken[(size_t) layer + 1])
                        channel = layer + 1;
                    else
                        for (int c = 1; c <= 16 && channel == 0; ++c)
                            if (! taken[(size_t) c])
                                channel = c;
                }
            }

            midiCh[l].store (channel, std::memory_order_relaxed);
        }

        for (int j = 0; j < numLayers; ++j)
        {
            if (j == layer || (sessionSet & (1u << j)) == 0)
                continue;

            const auto jj = (size_t) j;
            const int before = midiCh[jj].load (std::memory_order_relaxed);
            midiDev[jj] = device;
            midiDevName[jj] = deviceName;
            midiChUser[jj] = midiChUser[l];
            midiCh[jj].store (midiCh[l].load (std::memory_order_relaxed), std::memory_order_relaxed);

            if (midiCh[jj].load (std::memory_order_relaxed) != before)
                voiceFlushRequest[jj].value.store (true);
        }

        rebuildMidiDeviceForceMap();

        if (midiCh[l].load (std::memory_order_relaxed) != oldChannel)
            voiceFlushRequest[l].value.store (true);
    }

    sendChangeMessage();
}

void VedizurProcessor::setLayerMidiListenChannel (int layer, int channel)
{
    if (! validLayer (layer))
        return;

    const int c = juce::jlimit (0, 16, channel);
    const auto sessionSet = sessionSetFor (nordSession, layer);
    const auto l = (size_t) layer;

    {
        const juce::ScopedLock zone (zoneLock);
        const int oldChannel = midiCh[l].load (std::memory_order_relaxed);

        // Choosing omni hands the channel back to automatic assignment.
        midiChUser[l] = channel > 0;
        midiCh[l].store (c, std::memory_order_relaxed);

        for (int j = 0; j < numLayers; ++j)
        {
            if (j == layer || (sessionSet & (1u << j)) == 0)
                continue;

            const auto jj = (size_t) j;
            const int before = midiCh[jj].load (std::memory_order_relaxed);
            midiChUser[jj] = midiChUser[l];
            midiCh[jj].store (c, std::memory_order_relaxed);

            if (c != before)
                voiceFlushRequest[jj].value.store (true);
        }

        rebuildMidiDeviceForceMap();

        if (c != oldChannel)
            voiceFlushRequest[l].value.store (true);
    }

    sendChangeMessage();
}

void VedizurProcessor::setLayerNoteZone (int layer, int low, int high)
{
    if (! validLayer (layer))
        return;

    const int lo = juce::jlimit (0, 127, low);
    const int hi = std::max (lo, std::min (high, 127));
    const auto l = (size_t) layer;

    {
        const juce::ScopedLock zone (zoneLock);
        const bool changed = noteLo[l].load (std::memory_order_relaxed) != lo
                          || noteHi[l].load (std::memory_order_relaxed) != hi;

        // A note starting during the change may see either bound; the flush silences what the old zone started.
        noteLo[l].store (lo, std::memory_order_relaxed);
        noteHi[l].store (hi, std::memory_order_relaxed);

        if (changed)
            voiceFlushRequest[l].value.store (true);
    }

    sendChangeMessage();
}

void VedizurProcessor::rebuildMidiDeviceForceMap()
{
    forcedMidiDevices.clearQuick();
    forcedMidiChannels.clearQuick();

    // The lowest layer that binds a device with a channel decides its channel; omni layers never force one.
    for (int l = 0; l < numLayers; ++l)
    {
        const auto& device = midiDev[(size_t) l];
        const auto channel = midiCh[(size_t) l].load (std::memory_order_relaxed);

        if (device.isEmpty() || channel == 0 || forcedMidiDevices.contains (device))
            continue;

        forcedMidiDevices.add (device);
        forcedMidiChannels.add (channel);
    }
}

int VedizurProcessor::forcedMidiChannelFor (const juce::String& deviceIdentifier) const
{
    const juce::ScopedLock zone (zoneLock);
    const int i = forcedMidiDevices.indexOf (deviceIdentifier);
    return i >= 0 ? forcedMidiChannels[i] : 0;
}

int VedizurProcessor::rebindMidiInputDevicesByName (const juce::Array<juce::MidiDeviceInfo>& connected)
{
    int rebound = 0;

    {
        const juce::ScopedLock zone (zoneLock);

        for (int l = 0; l < numLayers; ++l)
        {
            const auto li = (size_t) l;

            if (midiDev[li].isEmpty() || midiDevName[li].isEmpty())
                continue;

            bool present = false;
            int matches = 0;
            juce::String newIdentifier;

            for (const auto& info : connected)
            {
                present = present || info.identifier == midiDev[li];

                if (info.name == midiDevName[li])
                {
                    ++matches;
                    newIdentifier = info.identifier;
                }
            }

            // Two keyboards of one name cannot be told apart: such a binding waits for its own identifier.
            if (present || matches != 1)
                continue;

            midiDev[li] = newIdentifier;
            ++rebound;
        }

        if (rebound > 0)
            rebuildMidiDeviceForceMap();
    }

    if (rebound > 0)
        sendChangeMessage();

    return rebound;
}
