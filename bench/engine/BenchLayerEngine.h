#pragma once

// The layer engine as the voice benchmarks set it up: a multisampled instrument committed to layer 0 the way a
// finished load commits it, the other layers playing the same zones, the sample filter at the engine's defaults
// where asked, and held notes laid out over the layers' MIDI channels.
//
// The instrument: one stereo 48 kHz zone every 3 semitones from A0, each covering its root and the keys on either
// side. Memory zones are 3 s heads looping their last 2 s; streamed zones are decoded from 16-bit WAV files in the
// temporary folder (a 0.75 s head, the rest from disk).
//
// The filtered layers run the 24 dB low-pass at 2500 Hz, resonance 0.3, key tracking 2/3 and envelope amount 0.4;
// everything else (attack 1 ms, decay 10 s, release 0.55 s) is the engine's default, so the cutoff keeps moving
// while a note is held.

#include "bench/engine/BenchInstrument.h"
#include "engine/content/TimbreZone.h"
#include "engine/state/VedizurProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <thread>
#include <vector>

namespace belvarion::bench
{

constexpr int instrumentFirstRoot = 21, instrumentRootStep = 3, instrumentZoneCount = 32;

/** The streamed instrument's files, written once into the temporary folder. */
inline std::vector<juce::File> streamedInstrumentFiles (double sampleRate, double seconds = 10.0)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-engine-voice-bench");
    folder.createDirectory();
    std::vector<juce::File> files;

    for (int z = 0; z < instrumentZoneCount; ++z)
    {
        const int root = instrumentFirstRoot + z * instrumentRootStep;
        auto file = folder.getChildFile ("zone" + juce::String (root) + ".wav");
        files.push_back (file);

        if (file.existsAsFile() && file.getSize() > (juce::int64) (seconds * sampleRate * 4))
            continue;

        writeWav16 (file, instrumentTone (root, (int) (sampleRate * seconds), sampleRate), sampleRate);
    }

    return files;
}

/** The instrument's zones, from memory or streamed. */
inline VedizurProcessor::ZoneList instrumentZones (bool streamed, double sampleRate)
{
    VedizurProcessor::ZoneList zones;

    if (streamed)
    {
        zones = VedizurProcessor::decodeZonesSerial (streamedInstrumentFiles (sampleRate), nullptr, nullptr);
    }
    else
    {
        for (int z = 0; z < instrumentZoneCount; ++z)
        {
            auto zone = std::make_unique<SampleZone>();
            zone->head = instrumentTone (instrumentFirstRoot + z * instrumentRootStep, (int) (sampleRate * 3), sampleRate);
            zone->hasLoop = true;
            zone->loopStart = (int) sampleRate;
            zone->loopEnd = (int) (sampleRate * 3) - 4;
            zone->totalFrames = zone->head.getNumSamples();
            zones.push_back (std::move (zone));
        }
    }

    for (int z = 0; z < (int) zones.size(); ++z)
    {
        const int root = instrumentFirstRoot + z * instrumentRootStep;
        zones[(size_t) z]->sampleRate = sampleRate;
        zones[(size_t) z]->rootNote = root;
        zones[(size_t) z]->keyLo = root - 1;
        zones[(size_t) z]->keyHi = root + 1;
    }

    return zones;
}

/** The filter settings of the filtered benchmarks (the rest at the engine's defaults). */
inline void setBenchFilter (VedizurProcessor& engine, int layer, bool filtered)
{
    auto& L = engine.layers[(size_t) layer];
    *L.nFilterOn = filtered;

    if (filtered)
    {
        *L.nFilterType = 1;
        *L.nFilterCut = 2500.0f;
        *L.nFilterRes = 0.3f;
        *L.nFilterTrack = 2;
        *L.nFilterEnvAmt = 0.4f;
    }
}

/** Commits the instrument to layer 0 and lets layers 1 … `layerCount` − 1 play the same zones (read only, so they
    may share them). Layer l listens on MIDI channel l + 1. The engine must be prepared. */
inline void loadInstrumentLayers (VedizurProcessor& engine, int layerCount, bool streamed, bool filtered, double sampleRate)
{
    engine.finishLayerLoad (0, instrumentZones (streamed, sampleRate), "Instrumento", "Bancada", "PIANOS", 0, true);

    for (int l = 0; l < layerCount; ++l)
    {
        auto& L = engine.layers[(size_t) l];

        if (l > 0)
        {
            L.zonesByNote.byNote = engine.layers[0].zonesByNote.byNote;
            L.zonesByNote.zoneCount = engine.layers[0].zonesByNote.zoneCount;
            L.velocityLut = engine.layers[0].velocityLut;
            engine.layersWithContent.fetch_or (1u << l);
        }

        engine.setLayerMidiListenChannel (l, l + 1);
        *L.release = 0.55f;
        setBenchFilter (engine, l, filtered);
    }
}

/** One held note of the layout: MIDI channel (1–16), key and velocity. */
struct HeldNote
{
    int channel, key, velocity;
};

/** `count` held notes over `layerCount` layers: layer 0 takes up to its 96 voices, then `perLayer` per layer, keys
    rising from 20 on each layer, velocities 70 … 119. */
inline std::vector<HeldNote> heldNoteLayout (int count, int layerCount = 14, int perLayer = 40)
{
    std::vector<HeldNote> notes;

    for (int k = 0, layer = 0, onLayer = 0; k < count; ++k, ++onLayer)
    {
        if (onLayer == (layer == 0 ? 96 : perLayer) && layer + 1 < layerCount)
        {
            ++layer;
            onLayer = 0;
        }

        notes.push_back ({ layer + 1, 20 + onLayer, 70 + k % 50 });
    }

    return notes;
}

inline juce::MidiBuffer noteOns (const std::vector<HeldNote>& notes)
{
    juce::MidiBuffer midi;

    for (const auto& n : notes)
        midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.key, (juce::uint8) n.velocity), 0);

    return midi;
}

/** Waits until the streamer has served every pending window request. */
inline void waitForStreams (VedizurProcessor& engine)
{
    auto& streamer = engine.sampleVoices.streamer;

    for (int i = 0; i < streamer.getNumStreams(); ++i)
        while (streamer.getStream (i).hasPendingRequest())
        {
            streamer.notify();
            std::this_thread::yield();
        }
}

/** Sample voices sounding in the engine. */
inline int soundingSampleVoices (const VedizurProcessor& engine)
{
    int n = 0;

    for (const auto& v : engine.sampleVoices.pool.voices)
        n += v.active ? 1 : 0;

    return n;
}

} // namespace belvarion::bench
