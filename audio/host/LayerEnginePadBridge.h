#pragma once

#include "engine/state/VedizurHostHooks.h"

#include <functional>

class PadProcessor;
class PadSynthProcessor;

namespace belvarion::audiohost
{

/** What the pad hooks of a layer engine reach in the host. The hooks find it through an accessor that returns
    null once the host is gone. Message thread. */
class PadBridgeHost
{
public:
    virtual ~PadBridgeHost() = default;

    virtual PadProcessor* continuousPad() = 0;
    virtual PadSynthProcessor* padSynth() = 0;
    /** The host has begun its teardown. */
    virtual bool hostClosing() = 0;

    virtual void refreshPadPanel() {}
    virtual void showPadWindow() {}
    virtual void showPadEditor (int layer, const juce::String& label) {}
    /** The active scene (-1 none) and, for a filled scene, its pad key (-1 none); false when it is not filled. */
    virtual int activeSceneIndex() { return -1; }
    virtual bool scenePadKey (int scene, int& key) { return false; }
    virtual void resetMidiTransportState (bool reassertHeldSustain) {}
    /** What a PANIC pressed on an engine's own screen does (the console's, the Nord editor's bar). By default it
        silences the continuous pad and the pad synthesizer and re-centres the MIDI state; a host with a stage notice
        runs its own PANIC instead, which does the same and tells the player so. */
    virtual void stagePanic();
    /** What "Soltar notas" pressed on an engine's own screen (the Nord editor's bar) does besides letting that
        engine's notes go: nothing by default; a host with a stage notice answers it as its own "Soltar notas". */
    virtual void stageReleaseNotes() {}
};

/** Finds the host, or null when it is gone. */
using PadBridgeHostAccess = std::function<PadBridgeHost*()>;

/** The fifteen pad hooks a new layer engine gets, sharing one remembered key and two pause flags of that engine,
    and the pad-content check cached for 3 s. Every hook returns its default when the host is gone, is closing, or
    lacks the pad it needs. */
belvarion::engine::ExternalPadBridge makeExternalPadBridge (PadBridgeHostAccess access);

/** The engine's panic hook: the host's `stagePanic`, nothing once the host is gone or closing. */
std::function<void()> makeExternalPanic (PadBridgeHostAccess access);

/** The engine's "Soltar notas" hook: the host's `stageReleaseNotes`, nothing once the host is gone or closing. */
std::function<void()> makeExternalReleaseNotes (PadBridgeHostAccess access);

/** Key names of the continuous pad, "ON" outside 0..11. */
juce::String padKeyName (int key);

} // namespace belvarion::audiohost
