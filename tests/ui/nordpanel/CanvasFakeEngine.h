/*
 * Setter calls from the canvas become short text entries in one log, which tests compare with
 * exact strings or search by prefix. Some setters also write the session's program, so the canvas
 * can read its edit back, while others leave the log as the only trace. Stores and injected MIDI
 * are kept apart from that log, in a counter and a message list. Plain fields supply the answers
 * to the canvas's queries, and a test sets them beforehand.
 */
#pragma once

// A stand-in for the layer engine that records every program setter the panel canvas calls, so the edit layer can be
// checked without audio. Its session record has the engine's shape (active flag and program).

#include "ui/nordpanel/NordStage4FaithfulCanvas.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace belvarion::test::canvas
{

struct FakeEngine
{
    struct Session
    {
        bool active = false;
        nord::NordStage4Program program;
    } nordSession;

    struct Layer
    {
        juce::AudioParameterFloat* vol = nullptr;
    };
    // No parameters are built here, so each vol stays null unless a test assigns one.
    std::array<Layer, 14> layers {};

    std::vector<std::string> calls;
    std::vector<juce::MidiMessage> midi;
    // The atomics make this struct neither copyable nor movable, so a rig has to hold it in place.
    std::atomic<float> liveNordPitchBend { 0.0f }, liveNordModWheel { 0.0f };
    std::atomic<uint32_t> nordSoloMask { 0 };
    int stores = 0;
    bool layerActive = true;
    int effectiveLevel = 100;
    bool pianoBankAvailable = true;

    void record (const std::string& s) { calls.push_back (s); }
    // Flags convert to int on the way in, so true prints as 1 and false as 0.
    static std::string n (int v) { return std::to_string (v); }

    void injectLiveMidiMessage (const juce::MidiMessage& m) { midi.push_back (m); }
    // Writes nothing to disk. The call is counted but not logged, so calls.back() still names the
    // edit before it.
    juce::File storeNordProgram (juce::String& message, int, int)
    {
        ++stores;
        message = "PROGRAMA GRAVADO";
        return juce::File ("/tmp/belvarion-fake-store.ns4p");
    }
    // Leaves the program's contents alone, so repeated calls keep earlier edits.
    void ensureActiveNordProgramForLayer (int) { nordSession.active = true; }
    void sendChangeMessage() { record ("changed"); }
    template <typename Mutator>
    void editNordProgramSynthLayer (int, int subLayer, Mutator&& mutator)
    {
        ensureActiveNordProgramForLayer (0);
        // The clamped index is also the one logged: subLayer 7 edits layer 2 and records
        // "synthEdit 2".
        const int sub = juce::jlimit (0, 2, subLayer);
        mutator (nordSession.program.synth.layers[(size_t) sub]);
        record ("synthEdit " + n (sub));
    }
    void refreshNordSessionSplitsAndZones() { record ("refreshSplits"); }
    // The two flags are joined without a space: on, slow and drive 64 give "rotary 10 64".
    void setNordProgramRotary (int, bool on, bool fast, int drive) { record ("rotary " + n (on) + n (fast) + " " + n (drive)); }
    void setNordProgramRotaryStopMode (int, bool stop) { record ("stopMode " + n (stop)); }
    void setNordProgramRotaryStopPreset (int, int preset) { ensureActiveNordProgramForLayer (0); nordSession.program.organ.rotaryStopPreset = preset; record ("stopPreset " + n (preset)); }
    void setNordProgramRotaryMicClose (int, bool c) { record ("mic " + n (c)); }
    void setNordProgramOrganPitchStick (int, bool on) { record ("pstick " + n (on)); }
    void setNordProgramOrganModel (int, int organ, int model) { ensureActiveNordProgramForLayer (0); nordSession.program.organ.layers[organ].model = model; record ("model " + n (model)); }
    void setNordProgramOrganVib (int, int, bool on, int mode) { record ("vib " + n (on) + " " + n (mode)); }
    void setNordProgramOrganPerc (int, int, bool on, bool third, bool fast, bool soft) { record ("perc " + n (on) + n (third) + n (fast) + n (soft)); }
    void setNordProgramOrganDrawbar (int, int, int k, int v) { record ("drawbar " + n (k) + " " + n (v)); }
    void toggleEffectiveNordSubLayer (int, int kind, int index) { record ("toggle " + n (kind) + " " + n (index)); }
    bool isEffectiveNordSubLayerActive (int, int, int) const { return layerActive; }
    int getEffectiveNordSubLayerLevel (int, int, int) const { return effectiveLevel; }
    void setNordProgramSubLayerLevel (int, int kind, int index, int level) { record ("level " + n (kind) + " " + n (index) + " " + n (level)); }
    // The attempt is logged even when the answer is false.
    bool selectNordPianoBankModel (int, int, int bank, int step, int) { record ("pianoBank " + n (bank) + " " + n (step)); return pianoBankAvailable; }
    // The program gets the limited tempo but the log the requested one: 300 stores 240 and records
    // "clock 300".
    void setNordProgramMasterClock (int, int bpm) { ensureActiveNordProgramForLayer (0); nordSession.program.masterClockBpm = juce::jlimit (30, 240, bpm); record ("clock " + n (bpm)); }
    void setNordProgramMasterClockKbdSync (int, int mode) { record ("kbdSync " + n (mode)); }
    void setNordProgramTranspose (int, bool on, int st) { record ("transpose " + n (on) + " " + n (st)); }
    void setNordProgramScene (int, int scene) { record ("scene " + n (scene)); }
    // The mask becomes 1 whatever the target, so only the log tells which layer was soloed.
    void setNordSolo (int kind, int index) { nordSoloMask = 1; record ("solo " + n (kind) + " " + n (index)); }
    int copyNordProgramLayerToSiblings (int, int kind, int index) { record ("copy " + n (kind) + " " + n (index)); return 1; }
    void setNordProgramKbHold (int, bool on) { record ("kbHold " + n (on)); }

    // Matches at the start of an entry only, so "clock 1" finds "clock 120" but "120" does not.
    bool called (const std::string& prefix) const
    {
        for (const auto& c : calls)
            if (c.rfind (prefix, 0) == 0)
                return true;
        return false;
    }
};

using Canvas = nord::NordStage4FaithfulCanvas<FakeEngine>;

/** A canvas over the fake engine at a fixed clock, counting the edits and level changes it reports. */
struct CountingCanvasRig
{
    // Declared before the canvas, which is built on it and must be destroyed first.
    FakeEngine engine;
    Canvas canvas { engine, 0 };
    int edited = 0, levelsEdited = 0;

    CountingCanvasRig()
    {
        // Time stands still, so a delay measured on this clock never elapses unless a test
        // replaces it.
        canvas.clock = [] { return 50000.0; };
        canvas.onEdited = [this] { ++edited; };
        canvas.onLayersChanged = [this] { ++levelsEdited; };
    }
};

} // namespace belvarion::test::canvas
