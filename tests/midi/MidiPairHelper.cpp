// A second process for the crash and contention tests.
//
//   belvarion_midi_pair_helper hold <settings file>
//       takes the map pair's lock, prints "LOCKED" and waits until it is killed.
//   belvarion_midi_pair_helper save <settings file> <stop phase or "none"> <channel> <cc>
//       starts the MIDI side on that settings folder, maps the controller to the master, saves the pair, and prints
//       "DONE 1" (saved) or "DONE 0". With a stop phase it prints "PHASE <name>" when the save reaches that step
//       and waits there until it is killed.
//   belvarion_midi_pair_helper import <settings file> <stop phase or "none"> <bundle file>
//       starts the MIDI side on that settings folder and imports the bundle (stopping like "save"); prints
//       "DONE 1" when it was imported, else "DONE 0".

#include "midi/MappingCommands.h"
#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
    using namespace BelvarionMidiMapping;

    const char* stopPhase = nullptr;

    void say (const juce::String& line)
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }

    void waitForTheEnd()
    {
        for (;;)
            ::pause();
    }

    void probe (const char* phase)
    {
        if (stopPhase != nullptr && std::strcmp (phase, stopPhase) == 0)
        {
            say (juce::String ("PHASE ") + phase);
            waitForTheEnd();
        }
    }

    class HelperHost : public MidiSideHost
    {
    public:
        void log (const juce::String& line) override { say ("LOG " + line); }
        juce::PropertySet* userSettings() override { return &settings; }
        juce::AudioProcessor* masterProcessor() override { return nullptr; }

        juce::PropertySet settings;
    };
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    const juce::String mode (argv[1]);
    const juce::File settingsFile (juce::String::fromUTF8 (argv[2]));
    juce::ScopedJuceInitialiser_GUI framework;

    if (mode == "hold")
    {
        MidiMapPairFileLock lock (settingsFile.getSiblingFile ("midi-cc-map.xml"),
                                  settingsFile.getSiblingFile ("midi-note-map.xml"));

        if (! lock.enter (-1))
            return 3;

        say ("LOCKED");
        waitForTheEnd();
    }

    if (mode == "save" && argc >= 6)
    {
        if (std::strcmp (argv[3], "none") != 0)
            stopPhase = argv[3];

        setMidiMapWritePhaseProbe (probe);

        HelperHost host;
        MidiSide side (host, settingsFile, nullptr);
        side.restoreAtStartup();

        {
            auto& st = side.state();
            const juce::ScopedLock l (st.midiMapLock);
            PersistedCCTarget master;
            master.slot = targetSlotMaster;
            master.name = "Master";
            master.id = "master";
            master.pluginId = masterProcessorIdentity();
            st.controllerMap[{ "midi:helper", std::atoi (argv[4]), std::atoi (argv[5]), false, "Helper" }] = master;
            st.ccMapDirtyEpoch.fetch_add (1);
        }

        const bool saved = side.store().saveMidiMapPair();
        say (saved ? "DONE 1" : "DONE 0");
        return saved ? 0 : 1;
    }

    if (mode == "import" && argc >= 5)
    {
        if (std::strcmp (argv[3], "none") != 0)
            stopPhase = argv[3];

        setMidiMapWritePhaseProbe (probe);

        HelperHost host;
        MidiSide side (host, settingsFile, nullptr);
        side.restoreAtStartup();
        const auto outcome = importMidiMapBundle (side, nullptr, juce::File (juce::String::fromUTF8 (argv[4])));
        const bool imported = outcome == MidiMapImportOutcome::imported;
        say (imported ? "DONE 1" : "DONE 0");
        return imported ? 0 : 1;
    }

    return 2;
}
