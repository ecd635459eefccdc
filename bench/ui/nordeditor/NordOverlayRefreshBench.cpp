// The Nord editor's mirror as its 15 Hz timer runs it: one refresh of an overlay at 1400 × 900 on the real engine
// with a program session whose seven section layers (organ A/B, piano A/B, synth A/B/C) are all on, the engine
// unchanged between refreshes.

#include "engine/state/VedizurProcessor.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    /** Keeps the user's Nord folders and data out of the overlay's program search. */
    void useEmptyOverlayBenchPlaces()
    {
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-nord-overlay-bench");
        root.getChildFile ("data").createDirectory();
        root.getChildFile ("Nord").createDirectory();
        ::setenv ("BELVARION_QA_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        belvarion::nord::NordPaths::setPlaces ({});
        belvarion::nord::NordPaths::setTestFolderOverride (root.getChildFile ("Nord"));
    }

    void BM_NordOverlayUnchangedRefreshSevenLayers (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        useEmptyOverlayBenchPlaces();

        VedizurProcessor engine;
        engine.prepareToPlay (48000.0, 256);
        auto& session = engine.nordSession;
        session.active = true;
        session.baseLayer = 0;
        for (auto& layer : session.program.organ.layers) layer.on[0] = true;
        for (auto& layer : session.program.piano.layers) layer.on[0] = true;
        for (auto& layer : session.program.synth.layers) layer.on[0] = true;
        session.program.name = "Culto";
        engine.publishNordSessionAtomics();

        belvarion::nord::NordStageEditorOverlay<VedizurProcessor> overlay (engine, 0);
        overlay.stopTimer();
        overlay.setSize (1400, 900);
        overlay.refreshStateFromEngine();

        for (auto _ : state)
            overlay.refreshStateFromEngine();

        overlay.detachFromProcessor();
    }
}

BENCHMARK (BM_NordOverlayUnchangedRefreshSevenLayers)->Unit (benchmark::kMicrosecond);
