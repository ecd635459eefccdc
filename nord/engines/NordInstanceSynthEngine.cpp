/*
 * Adapts NordSynthEngine to the NordInstanceSynth interface that layer instances use, so a layer
 * depends on the interface and not on the engine. Calls are forwarded straight to the wrapped
 * engine, apart from the pool peers, which are unwrapped first, and the control pedal, which is
 * dropped. Installing registers the maker function as the factory, and this has to happen before a
 * synth layer is created.
 */
#include "nord/engines/NordInstanceSynthEngine.h"

#include "nord/synth/NordSynthEngine.h"

#include <array>

namespace belvarion::nord
{

namespace
{
    class NordSynthEngineForInstance final : public NordInstanceSynth
    {
    public:
        void prepare (double sampleRate, int blockSize) override { engine.prepare (sampleRate, blockSize); }
        void setSampleBank (std::shared_ptr<const NsmpBank> bank) override { engine.setSampleBank (std::move (bank)); }
        void setParams (const NordSynthParams& params) override { engine.setParams (params); }

        void setPoolPeers (NordInstanceSynth* const* peers, int count) override
        {
            // Every instance synth is one of these, so the peers' engines can share the note budget directly.
            std::array<NordSynthEngine*, NordSynthEngine::maxPeers> engines {};
            int n = 0;

            // A null array leaves the list empty. The cast yields null for a null entry or another
            // implementation, and the adapter itself is left out; entries beyond maxPeers are
            // ignored. With peers {this, null, B} the engine receives just B's engine and n = 1.
            for (int i = 0; peers != nullptr && i < count && n < (int) engines.size(); ++i)
                if (auto* peer = dynamic_cast<NordSynthEngineForInstance*> (peers[i]); peer != nullptr && peer != this)
                    engines[(size_t) n++] = &peer->engine;

            // Called with n = 0 as well, so the engine is also told when no peers remain.
            engine.setPoolPeers (engines.data(), n);
        }

        void noteOn (int note, float velocity01, float splitGain) override { engine.noteOn (note, velocity01, splitGain); }
        void noteOff (int note) override { engine.noteOff (note); }
        void setSustainPedal (bool down) override { engine.setSustainPedal (down); }
        void allNotesOff() override { engine.allNotesOff(); }
        void allSoundOff() override { engine.allSoundOff(); }
        void renderBlock (float* left, float* right, int n) override { engine.renderBlock (left, right, n); }
        int getActiveVoiceCount() const override { return (int) engine.getActiveVoiceCount(); }
        void setPitchBend (float bend) override { engine.setPitchWheel (bend); }

        void setModulationInputs (float wheel, float aftertouch, float) override
        {
            // The synth engine has no control-pedal input: the pedal reaches it through the instance's morphs.
            engine.setModWheel (wheel);
            engine.setAftertouch (aftertouch);
        }

        void setMasterClock (double position, double beatsPerSample) override { engine.setMasterClock (position, beatsPerSample); }
        void masterClockReset() override { engine.masterClockReset(); }
        int getNotesInUse() const override { return engine.getNotesInUse(); }
        int getActiveArpKeyCount() const override { return engine.getActiveArpKeyCount(); }

    private:
        NordSynthEngine engine;
    };
}

std::unique_ptr<NordInstanceSynth> makeNordInstanceSynthEngine()
{
    return std::make_unique<NordSynthEngineForInstance>();
}

void installNordInstanceSynthEngine()
{
    // Registers the function itself, not an engine: each synth layer created later calls it and
    // owns the result.
    setNordInstanceSynthFactory (&makeNordInstanceSynthEngine);
}

} // namespace belvarion::nord
