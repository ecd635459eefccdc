// One refresh of the MIDI mapping page as the one-second tick runs it while the page is open: the whole command
// list (about 300 rows over the live layer engine) rebuilt against 128 stored mappings and handed to the page.
// The main component runs headless on private folders; there is no audio device.

#include "app/MainComponent.h"
#include "midi/TargetIdentity.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    MainComponent* benchComponent = nullptr;

    void fillStoredMappings (MainComponent& mc)
    {
        using namespace BelvarionMidiMapping;
        auto& st = mc.getMidiSide().state();
        const juce::ScopedLock l (st.midiMapLock);

        for (int i = 0; i < 128; ++i)
        {
            const ControllerKey key { "midi:bench-" + juce::String (i / 64), 1 + (i % 16), i % 120, false, "Teclado" };
            const int layer = i % 14;
            // Half point at the live engine's layers, a quarter at the master, a quarter at a plug-in not loaded.
            if (i % 4 < 2)
                st.controllerMap[key] = { 0, -1, -1, "Canal " + juce::String (layer + 1) + " Volume",
                                          "vol" + juce::String (layer), "internal:v1:slot:solmea" };
            else if (i % 4 == 2)
                st.controllerMap[key] = { -1, -1, -1, "Master", "master", masterProcessorIdentity() };
            else
                st.controllerMap[key] = { 1, i, -1, "Parametro " + juce::String (i), "p" + juce::String (i), "hosted:v2:ausente" };
        }
    }

    void refreshMappingPage (benchmark::State& state)
    {
        auto& mc = *benchComponent;
        int rows = 0;

        for (auto _ : state)
        {
            mc.refreshMidiMappingPanel();
            rows = mc.getMidiMappingPage()->getCommands().size();
            benchmark::DoNotOptimize (rows);
        }

        state.SetLabel (juce::String (rows).toStdString() + " rows, 128 stored mappings");
    }
}

BENCHMARK (refreshMappingPage)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("belvarion-bench-mapping-" + juce::String (juce::Time::currentTimeMillis()));

    for (const char* name : { "BELVARION_QA_SETTINGS_DIR", "BELVARION_QA_DATA_DIR", "HOME", "XDG_CONFIG_HOME" })
    {
        const auto folder = root.getChildFile (name);
        folder.createDirectory();
        ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
    }

    ::setenv ("DISPLAY", ":65431", 1);
    int status = 0;

    {
        juce::ScopedJuceInitialiser_GUI framework;
        BelvarionMidiMapping::DeferredOwnerTeardownGate gate;

        {
            MainComponent mc (false, &gate);
            mc.stopHousekeepingTimer();
            mc.setSize (1280, 800);
            fillStoredMappings (mc);
            mc.openMidiMappingPage();
            benchComponent = &mc;

            benchmark::Initialize (&argc, argv);

            if (benchmark::ReportUnrecognizedArguments (argc, argv))
                status = 1;
            else
                benchmark::RunSpecifiedBenchmarks();

            benchmark::Shutdown();
            benchComponent = nullptr;
            mc.beginOwnerTeardown();
        }
    }

    root.deleteRecursively();
    return status;
}
