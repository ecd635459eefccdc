/*
 * Runs a real MidiSide against in-memory fakes, so that a test can send keyboard messages in and
 * read what came out. Messages enter through send(), and the side's calls end up in the fields of
 * the recording host, the graph queue or the fake engine; other fields of the fakes are answers
 * that a test sets beforehand. SetUp builds the side without restoring anything, which lets a test
 * put files in the folder before it calls start(). The binding helpers skip the learn procedure
 * and write to the side's maps directly, under its map lock.
 */
#pragma once

// Fakes for the MIDI side's seams: a host that records what the road and the actions ask of the program, a graph
// input that keeps every queued message, a layer engine, and a small processor with real parameters.

#include "midi/MidiSide.h"
#include "tests/support/StubProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace belvarion::test::midi
{

using namespace BelvarionMidiMapping;

/** A processor with a few parameters: "vol" (continuous), "mode" (2 steps), "pitch" named "Transpose", and an
    optional "padEngineEnabled". */
class TestProcessor : public StubProcessor<>
{
public:
    // The processor owns the parameters it is given; the fields merely point at them. The order
    // fixes the indexes that tests use: "vol" 0, "mode" 1, "pitch" 2 and the optional switch 3.
    explicit TestProcessor (const juce::String& processorName = "Teste", bool withEngineSwitch = false)
        : name (processorName)
    {
        addParameter (volume = new juce::AudioParameterFloat ("vol", "Volume", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        addParameter (mode = new juce::AudioParameterBool ("mode", "Modo", false));
        addParameter (new juce::AudioParameterFloat ("pitch", "Transpose", 0.0f, 1.0f, 0.5f));

        if (withEngineSwitch)
            addParameter (engineSwitch = new juce::AudioParameterBool ("padEngineEnabled", "Pad ligado", true));
    }

    const juce::String getName() const override { return name; }
    bool acceptsMidi() const override { return true; }

    juce::String name;
    juce::AudioParameterFloat* volume = nullptr;
    juce::AudioParameterBool* mode = nullptr;
    // Stays null unless the constructor was asked for the switch.
    juce::AudioParameterBool* engineSwitch = nullptr;
};

class RecordingGraph : public GraphMidiInput
{
public:
    void addMessageToQueue (const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        messages.push_back (m);
    }

    // Hands over the queue and empties it under one lock, so a message is returned once and a
    // second call gives just what arrived since.
    std::vector<juce::MidiMessage> take()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return std::exchange (messages, {});
    }

private:
    std::mutex mutex;
    std::vector<juce::MidiMessage> messages;
};

class FakeEngine : public LayerEngineAccess
{
public:
    juce::AudioProcessor& processor() override { return proc; }
    // The forced channel applies to the one device named by the test; another id gets 0.
    int forcedChannelForDevice (const juce::String& id) override { return id == forcedDevice ? forcedChannel : 0; }
    bool globalSustainOn() override { return gsus; }
    bool pedalInverted() override { return pedinv; }
    // The result is true after switching off as well, so it does not tell the new state.
    bool toggleGlobalSustain() override { gsus = ! gsus; return true; }
    void requestLayerVoiceFlush (int layer) override { flushed.push_back (layer); }
    void flipInsertBypass (int position) override { bypassFlips.push_back (position); }
    void panic() override { ++panics; }
    bool inProgrammaticUpdate() override { return programmatic; }
    bool runNordPanelAction (int code) override { nordCodes.push_back (code); return true; }

    juce::AudioProcessor* acquireInsertForMidiMapping (int position) override
    {
        // The range check has to come before the cast: -1 as size_t would index far outside the
        // array. An empty slot gives null and counts no lease.
        if (position < 0 || position >= 58 || inserts[(size_t) position] == nullptr)
            return nullptr;

        ++leases[(size_t) position];
        return inserts[(size_t) position];
    }

    void releaseInsertForMidiMapping (int position, juce::AudioProcessor* plugin) override
    {
        // The lease is given back when the pointer is still the one in the slot. If a test swaps
        // the insert between acquire and release, the old lease stays counted.
        if (position >= 0 && position < 58 && plugin == inserts[(size_t) position])
            --leases[(size_t) position];
    }

    // Looks without taking a lease, and writes both results in any case: null and an empty
    // identity for a position outside 0 to 57.
    void readInsert (int position, juce::AudioProcessor*& plugin, juce::String& identity) override
    {
        plugin = position >= 0 && position < 58 ? inserts[(size_t) position] : nullptr;
        identity = position >= 0 && position < 58 ? insertIds[(size_t) position] : juce::String();
    }

    TestProcessor proc { "Solmea Live" };
    juce::String forcedDevice;
    int forcedChannel = 0;
    bool gsus = false, pedinv = false, programmatic = false;
    std::vector<int> flushed, bypassFlips, nordCodes;
    int panics = 0;
    // Borrowed pointers, all null at first; the test keeps the processors alive.
    std::array<juce::AudioProcessor*, 58> inserts {};
    std::array<juce::String, 58> insertIds;
    // Open leases per position; 0 again after matching acquire and release calls.
    std::array<int, 58> leases {};
};

// Plays the rest of the program: some methods answer from fields a test sets, others append or
// count what they were told.
class RecordingHost : public MidiSideHost
{
public:
    void log (const juce::String& line) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        logs.add (line);
    }

    // Counts lines, not occurrences: a line that holds the fragment twice adds one.
    int countLogs (const juce::String& fragment)
    {
        const std::lock_guard<std::mutex> l (mutex);
        int n = 0;

        for (auto& s : logs)
            if (s.contains (fragment))
                ++n;

        return n;
    }

    // Takes the mutex through countLogs, so it must not be called with the mutex held; std::mutex
    // is not recursive.
    bool hasLog (const juce::String& fragment) { return countLogs (fragment) > 0; }

    // Returns a copy, so the caller can walk through it without the lock.
    juce::StringArray allLogs()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return logs;
    }

    bool teardownBegun() override { return closing; }
    juce::PropertySet* userSettings() override { return &settings; }

    void observeNote (const juce::MidiMessage& m) override { const std::lock_guard<std::mutex> l (mutex); observed.push_back (m); }
    // Goes to the same list as observeNote and drops the flag, so the list does not tell the two
    // sources apart.
    void observeHostNote (const juce::MidiMessage& m, bool) override { const std::lock_guard<std::mutex> l (mutex); observed.push_back (m); }
    void resetNotePicture() override { ++pictureResets; }
    void recordHostKey (bool off, int channel, int note) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        // Release first, then channel and note: letting go of note 60 on channel 1 is stored as {
        // 1, 1, 60 }.
        hostKeys.push_back ({ off ? 1 : 0, channel, note });
    }

    bool publishLearnControl (const LearnControlEvent& e) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        // The event is recorded before the answer, so a test that refuses events still sees them.
        learnEvents.push_back ({ e.number, e.value, e.isNote ? 1 : 0, e.releaseOnly ? 1 : 0 });
        return acceptLearn;
    }

    void learnPanelShowAviso (const juce::String& t, const juce::String& d) override { avisos.add (t + " | " + d); }
    void learnPanelShowReceipt (const juce::String& name, const juce::String&, int, int n, bool, bool saved, int) override
    {
        // Name "Volume" with number 7 gives "Volume #7 salvo", or "Volume #7 nao salvo" when it
        // was not saved.
        receipts.add (name + " #" + juce::String (n) + (saved ? " salvo" : " nao salvo"));
    }
    void setMappingCount (int c) override { mappingCount = c; }
    void markControllerActivity() override { ++activityMarks; }

    bool hasContinuousPad() override { return padPresent; }
    int padRequestedTone() override { return requestedTone; }
    void setPadRequestedTone (int t) override { requestedTone = t; }
    void setPadLastTone (int t) override { lastTone = t; }
    void wakePadLoader() override { ++padWakes; }
    juce::AudioProcessor* continuousPadProcessor() override { return padProcessor; }
    void padPanelRefreshState() override { ++padPanelRefreshes; }
    void padPanelSetButtonMarkers (const std::array<std::pair<bool, bool>, 13>& m) override { markers = m; }

    juce::AudioProcessor* padSynthProcessor() override { return padSynth; }
    void padSynthSetEngineEnabled (bool enabled) override { padSynthEnabledCalls.push_back (enabled); }
    void padSynthRequestPanic() override { ++padSynthPanics; }
    bool padSynthSwitchProgram (int p) override { programs.push_back (p); return true; }

    juce::AudioProcessor* masterProcessor() override { return master; }
    bool masterAutoEq() override { return autoEq; }
    void setMasterAutoEq (bool v) override { autoEq = v; }
    bool masterPunch() override { return punch; }
    void setMasterPunch (bool v) override { punch = v; }
    // The proportion is written even without a master; the result alone says whether there is one.
    bool masterSliderProportion (double& p) override { p = sliderProportion; return master != nullptr; }
    // The counter shows a set that repeats the value already there.
    void setMasterSliderFromProportion (double p) override { sliderProportion = p; ++sliderSets; }

    // Scenes outside 0 to 9 read as empty instead of indexing past the array.
    bool sceneIsFilled (int s) override { return s >= 0 && s < 10 && filledScenes[(size_t) s]; }
    int activeScene() override { return currentScene; }
    // Also becomes the active scene, so the next activeScene() call answers as if the change had
    // taken place.
    void aplicarCena (int s) override { appliedScenes.push_back (s); currentScene = s; }
    void avisarCenaVazia (int s) override { emptySceneNotices.push_back (s); }
    void afterMappedPanic() override { ++panicsTold; }
    // The fields are filled in even when the panel is reported as absent.
    bool performancePanelTapFields (TapTempoFields& f) override { f = tapFields; return performancePanel; }
    void performancePanelTapped (uint32_t ms, int scene, double bpm) override
    {
        // Feeds the tap back into the fields: after a tap at 1000, one at 1500 finds 1000 as its
        // previous time.
        tapFields.hasPreviousTap = true;
        tapFields.previousTapMs = ms;
        taps.push_back ({ scene, bpm });
    }
    void agendarGravacaoDoSetup() override { ++setupSaves; }
    void saveChainState() override { ++chainSaves; }

    // Taken by the methods here around logs, observed, hostKeys and learnEvents; the other fields
    // are used without it.
    std::mutex mutex;
    juce::StringArray logs;
    bool closing = false;
    juce::PropertySet settings;
    std::vector<juce::MidiMessage> observed;
    int pictureResets = 0;
    std::vector<std::array<int, 3>> hostKeys;
    bool acceptLearn = true;
    std::vector<std::array<int, 4>> learnEvents;
    juce::StringArray avisos, receipts;
    // -1 means that no count was reported yet, which differs from a reported 0.
    int mappingCount = -1, activityMarks = 0;

    bool padPresent = true;
    int requestedTone = -1, lastTone = -1, padWakes = 0, padPanelRefreshes = 0;
    juce::AudioProcessor* padProcessor = nullptr;
    std::array<std::pair<bool, bool>, 13> markers {};
    juce::AudioProcessor* padSynth = nullptr;
    std::vector<bool> padSynthEnabledCalls;
    int padSynthPanics = 0;
    int panicsTold = 0;
    std::vector<int> programs;

    juce::AudioProcessor* master = nullptr;
    bool autoEq = false, punch = false;
    double sliderProportion = 0.0;
    int sliderSets = 0;

    std::array<bool, 10> filledScenes {};
    int currentScene = -1;
    std::vector<int> appliedScenes, emptySceneNotices;
    bool performancePanel = true;
    TapTempoFields tapFields;
    std::vector<std::pair<int, double>> taps;
    int setupSaves = 0, chainSaves = 0;
};

/** A MIDI side over a fresh settings folder, started like the main component starts it. */
struct MidiSideFixture : public ::testing::Test
{
    void SetUp() override
    {
        folder = freshFolder ("midi-side");
        // The map files lie beside this file, so a test finds them in the same folder.
        settingsFile = folder.getChildFile ("Belvarion.settings");
        side = std::make_unique<MidiSide> (host, settingsFile, &gate);
        side->setGraphMidiInput (&graph);
    }

    void TearDown() override
    {
        // The side goes first, while the host, graph and gate it was given still exist.
        side.reset();
    }

    void start()
    {
        // The maps must be loaded before the routes are built from them.
        side->restoreAtStartup();
        side->routes().rebuildControllerRoutesIfNeeded (true);
    }

    /** A second start of the program on the same folder. */
    void restartSide()
    {
        // The old side is destroyed before the new one exists, so what comes back is what reached
        // the disk. Host and graph are kept, along with the logs and messages of the earlier
        // start.
        side.reset();
        side = std::make_unique<MidiSide> (host, settingsFile, &gate);
        side->setGraphMidiInput (&graph);
        start();
    }

    /** One message from a keyboard ("kbd-a" unless said otherwise), with a non-zero time stamp. */
    void send (const juce::MidiMessage& m, const juce::String& id = "kbd-a", const juce::String& name = "Teclado A")
    {
        auto copy = m;
        copy.setTimeStamp (100.0);
        side->handleIncomingMidi (true, id, name, copy);
    }

    /** Lets posted actions and the asynchronous update run. */
    void settle() { pumpMessages (30); side->handleUpdateNowIfNeeded(); }

    ControllerKey key (int channel, int number, const juce::String& id = "kbd-a", bool isNote = false,
                       const juce::String& name = "Teclado A")
    {
        // "kbd-a" becomes "midi:kbd-a", the form the maps use, while send() passes the raw id.
        return { normalizeMidiSourceId (id), channel, number, isNote, name };
    }

    void bindNote (int channel, int note, NoteAction action, const juce::String& id = "kbd-a")
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        // The key keeps its note flag false although it stands for a note; lookups in this map
        // need the same. The mask is rebuilt after the entry is in, since it is derived from the
        // map, and the generation moves last, all under one lock.
        st.noteActionMap[key (channel, note, id)] = action;
        st.reconstruirMascaraDeNotasUnderMapLock();
        st.bumpGeneration();
    }

    void bindButton (int channel, int cc, NoteAction action, ModoDeBotaoCC mode = modoAlternar)
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        AcaoDeCC entry;
        entry.action = action;
        entry.mode = mode;
        // Button actions have a map and a mask of their own, apart from the notes, but need the
        // same order of steps.
        st.controllerActionMap[key (channel, cc)] = entry;
        st.reconstruirMascaraDeCCsDeAcaoUnderMapLock();
        st.bumpGeneration();
    }

    juce::File folder, settingsFile;
    RecordingHost host;
    RecordingGraph graph;
    DeferredOwnerTeardownGate gate;
    // Declared last and therefore destroyed first, ahead of the objects it was built with.
    std::unique_ptr<MidiSide> side;
};

} // namespace belvarion::test::midi
