#pragma once

#include "nord/formats/NsmpBank.h"
#include "nord/synth/maps/NordSynthParams.h"

#include <memory>

namespace belvarion::nord
{

/** What a Nord layer instance needs of a synth engine. The synth engine library provides the one implementation
    and registers its factory at start-up (setNordInstanceSynthFactory); until one is registered, synth layers
    cannot be created and their factory answers null.

    Threads: prepare, setSampleBank and the first setParams run on the creating thread before installation; every
    other member runs on the thread that renders the owning instance. Nothing on that thread may allocate. */
class NordInstanceSynth
{
public:
    virtual ~NordInstanceSynth() = default;

    virtual void prepare (double sampleRate, int blockSize) = 0;
    virtual void setSampleBank (std::shared_ptr<const NsmpBank> bank) = 0;
    virtual void setParams (const NordSynthParams& params) = 0;

    /** Up to three engines of other layers that share one note budget. */
    virtual void setPoolPeers (NordInstanceSynth* const* peers, int count) = 0;

    virtual void noteOn (int note, float velocity01, float splitGain) = 0;
    virtual void noteOff (int note) = 0;
    virtual void setSustainPedal (bool down) = 0;
    virtual void allNotesOff() = 0;
    virtual void allSoundOff() = 0;

    /** Adds n frames into both buffers. */
    virtual void renderBlock (float* left, float* right, int n) = 0;
    virtual int getActiveVoiceCount() const = 0;

    /** The four inputs written directly: bend -1..1, wheel, aftertouch and control pedal 0..1. */
    virtual void setPitchBend (float bend) = 0;
    virtual void setModulationInputs (float wheel, float aftertouch, float pedal) = 0;

    /** The program's master clock before each rendered segment: position in beats and beats per sample (0: no
        clock runs). An engine without clocked parts ignores it. */
    virtual void setMasterClock (double position, double beatsPerSample) { (void) position; (void) beatsPerSample; }
    /** A keyboard-sync restart of the master clock at the current render position. */
    virtual void masterClockReset() {}
    /** Distinct notes sounding (the unit of the shared note budget). */
    virtual int getNotesInUse() const { return getActiveVoiceCount(); }
    /** Keys the arpeggiator currently holds. */
    virtual int getActiveArpKeyCount() const { return 0; }
};

using NordInstanceSynthFactory = std::unique_ptr<NordInstanceSynth> (*)();

/** Message thread, at start-up (tests install their own). Null removes the factory. */
void setNordInstanceSynthFactory (NordInstanceSynthFactory factory);

/** Any thread: the registered factory, or null. */
NordInstanceSynthFactory getNordInstanceSynthFactory();

} // namespace belvarion::nord
