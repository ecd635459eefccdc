#pragma once

// A real layer engine with Nord places of its own (the Nord folder and library roots in fresh test folders), the
// sample library of the content rig, and small builders for Nord files and programs: the Nord loaders, the
// session and the install run on it headless.

#include "engine/content/NordFirmwareWaveJob.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordSoundNames.h"
#include "tests/engine/ContentTestRig.h"
#include "tests/nord/library/NordBundleTestSupport.h"

namespace belvarion::test::nordsession
{

using nordfiles::Bytes;

struct NordRig
{
    nordlib::ScopedNordPlaces nordPlaces;
    content::ContentRig rig;

    NordRig()
    {
        // The application registers the synth engine at start-up; synth layers need it.
        belvarion::nord::installNordInstanceSynthEngine();
        belvarion::engine::NordFirmwareWaveJob::forgetRequestsForTesting();
    }

    VedizurProcessor& e() { return *rig.engine; }

    void start() { rig.start(); }

    /** A file in the Nord folder's library ("Library/<name>"). */
    juce::File libraryFile (const juce::String& name, const Bytes& bytes)
    {
        return nordlib::writeFileBytes (nordPlaces.nordFolder().getChildFile ("Library").getChildFile (name), bytes);
    }

    /** Indexes the Nord folder now (as the first load does). */
    void indexLibrary() { e().refreshNordLibraryIndex(); }

    uint32_t pianoHash (const juce::String& stem) const { return belvarion::nord::nordSoundNameHash (stem); }

    belvarion::nord::NordLayerInstance* instance (int layer) { return e().layerNordInstance[(size_t) layer].load(); }

    juce::String timbre (int layer) { return rig.timbreOf (layer); }

    juce::String lib (int layer)
    {
        const juce::ScopedLock names (e().namesLock);
        return e().layers[(size_t) layer].lib;
    }

    bool holdsContent (int layer) { return (e().layersWithContent.load() & (1u << layer)) != 0; }

    std::pair<int, int> zone (int layer)
    {
        return { e().noteLo[(size_t) layer].load(), e().noteHi[(size_t) layer].load() };
    }

    void bindInput (int layer, const juce::String& device, int channel)
    {
        const juce::ScopedLock zone (e().zoneLock);
        e().midiDev[(size_t) layer] = device;
        e().midiDevName[(size_t) layer] = device;
        e().midiCh[(size_t) layer].store (channel);
    }
};

/** A full program, parsed as the reader leaves it: named, tempo 120, scene 1, every section layer off. */
inline belvarion::nord::NordStage4Program emptyProgram (const char* name = "Culto")
{
    belvarion::nord::NordStage4Program p;
    p.parsed = true;
    p.kind = (uint8_t) belvarion::nord::NordFormatKind::Stage4Program;
    p.name = name;
    return p;
}

inline void turnOnOrgan (belvarion::nord::NordStage4Program& p, int index)
{
    p.organ.sectionOn[0] = true;
    p.organ.layers[index].on[0] = true;
}

inline void turnOnPiano (belvarion::nord::NordStage4Program& p, int index, uint32_t hash)
{
    p.piano.sectionOn[0] = true;
    p.piano.layers[index].on[0] = true;
    p.piano.layers[index].pianoHash = hash;
    p.piano.layers[index].category = -1;
}

/** A synth layer on the analog oscillator (needs no sample). */
inline void turnOnOscillatorSynth (belvarion::nord::NordStage4Program& p, int index)
{
    p.synth.sectionOn[0] = true;
    p.synth.layers[index].on[0] = true;
    p.synth.layers[index].useOscillator = true;
    p.synth.layers[index].oscBank = belvarion::nord::analogBank;
}

} // namespace belvarion::test::nordsession
