// Real-time factor of the layer engine's block at 48 kHz with hosted plug-ins loaded through the engine's own
// loaders: a hosted instrument on a layer, four inserts in that layer's chain, and a timbre preview playing over
// it ("rtf": render time / audio time; below 1 is faster than real time). The plug-ins come from a small format of
// the benchmark's own; the allocation trap test of the same set-up (tests/engine) shows the block never allocates.

#include "engine/realtime/TimbreAudition.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/support/StubProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    // Times the engine's block with plug-ins that went through its asynchronous loaders.
    // BenchFormat creates the two small plug-ins on request; the benchmark asks for one instrument
    // and four inserts, then runs the message loop until their callbacks have reported. Next it
    // starts the preview and strikes the notes, and only then enters the timed loop, which
    // restarts the preview whenever it has ended. Loading and preview both depend on messages
    // being dispatched, so these steps cannot be moved after the loop or run without JUCE
    // initialised.
    constexpr double benchRate = 48000.0;

    /** A stereo instrument: one phasor sine per held note. */
    class SineInstrument final : public belvarion::test::StubProcessor<juce::AudioPluginInstance>
    {
    public:
        SineInstrument() : StubProcessor (BusesProperties().withOutput ("out", juce::AudioChannelSet::stereo())) {}

        void fillInPluginDescription (juce::PluginDescription& d) const override
        {
            d.name = "Seno";
            // Must equal the format's own name: the format manager compares the two to find who
            // can create this plug-in.
            d.pluginFormatName = "Bench";
            d.fileOrIdentifier = "bench:seno";
            d.isInstrument = true;
        }

        const juce::String getName() const override { return "Seno"; }
        bool acceptsMidi() const override { return true; }

        // Note-ons take effect from the start of the block, whatever their position in it.
        // Note-offs are not handled, so a voice sounds for as long as the instrument lives.
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
        {
            for (const auto meta : midi)
            {
                const auto m = meta.getMessage();

                if (m.isNoteOn())
                    start (m.getNoteNumber());
            }

            // The voices below add to the buffer, so whatever it held on entry has to go first.
            b.clear();

            for (auto& v : voices)
            {
                if (v.note < 0)
                    continue;

                float re = v.re, im = v.im;

                for (int i = 0; i < b.getNumSamples(); ++i)
                {
                    // Holds the new real part back until the imaginary part has been computed from
                    // the old one.
                    const float next = re * v.c - im * v.s;
                    im = re * v.s + im * v.c;
                    re = next;
                    b.getWritePointer (0)[i] += 0.05f * im;
                    b.getWritePointer (1)[i] += 0.05f * im;
                }

                // Brings the phasor back to length 1 once per block, so rounding cannot make an
                // endless note grow or fade.
                const float norm = 1.0f / std::sqrt (re * re + im * im);
                v.re = re * norm;
                v.im = im * norm;
            }
        }

    private:
        // Uses the first free slot. Slots are not given back, so after eight note-ons further ones
        // are dropped.
        void start (int note)
        {
            for (auto& v : voices)
            {
                if (v.note < 0)
                {
                    // The pitch follows the constant rate rather than the one passed at
                    // preparation; the two agree because the engine is prepared at benchRate.
                    const double w = juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69) / 12.0) / benchRate;
                    v = { note, 1.0f, 0.0f, (float) std::cos (w), (float) std::sin (w) };
                    return;
                }
            }
        }

        // A note of -1 means free. c and s hold the cosine and sine of the phase step, and re and
        // im carry the phase from block to block.
        struct Voice { int note = -1; float re = 1.0f, im = 0.0f, c = 1.0f, s = 0.0f; };
        std::array<Voice, 8> voices {};
    };

    /** A stereo effect that applies a fixed gain. */
    class GainEffect final : public belvarion::test::StubProcessor<juce::AudioPluginInstance>
    {
    public:
        GainEffect() : StubProcessor (BusesProperties().withInput ("in", juce::AudioChannelSet::stereo())
                                                       .withOutput ("out", juce::AudioChannelSet::stereo())) {}

        void fillInPluginDescription (juce::PluginDescription& d) const override
        {
            d.name = "Ganho";
            d.pluginFormatName = "Bench";
            d.fileOrIdentifier = "bench:ganho";
        }

        const juce::String getName() const override { return "Ganho"; }
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.applyGain (0.9f); }
    };

    /** The benchmark's plug-in format: makes the two plug-ins above at once. */
    class BenchFormat final : public juce::AudioPluginFormat
    {
    public:
        juce::String getName() const override { return "Bench"; }
        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
        // The manager also asks this, and whether the plug-in still exists, before it picks a
        // format. There is no file behind the identifiers, so both answer yes.
        bool fileMightContainThisPluginType (const juce::String&) override { return true; }
        juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
        bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
        bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
        bool canScanForPlugins() const override { return false; }
        bool isTrivialToScan() const override { return true; }
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
        juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
        // Creation is a plain constructor call that waits for no message, so it may run while the
        // message thread is blocked.
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    private:
        // Calls back before returning, with an empty error text for success. The isInstrument flag
        // alone decides which plug-in is made, so a description must set it correctly.
        void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
        {
            if (d.isInstrument)
                callback (std::make_unique<SineInstrument>(), {});
            else
                callback (std::make_unique<GainEffect>(), {});
        }
    };

    // Takes the description from a temporary plug-in, so what is requested cannot differ from what
    // the plug-in says of itself.
    juce::PluginDescription describe (bool instrument)
    {
        juce::PluginDescription d;

        if (instrument)
            SineInstrument().fillInPluginDescription (d);
        else
            GainEffect().fillInPluginDescription (d);

        return d;
    }

    // Dispatches messages in steps of 5 ms, checking the condition before each one, and gives up
    // after 500 steps, about 2.5 s. It does not tell which of the two ended the wait.
    void runMessagesUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void hostedInstrumentFourInsertsAndAPreview (benchmark::State& state)
    {
        // Lives inside the benchmark because the stock main sets up no JUCE. As the first local it
        // is destroyed last, after the engine and the formats.
        const juce::ScopedJuceInitialiser_GUI framework;
        const int blockSize = (int) state.range (0);

        juce::AudioPluginFormatManager formats;
        // The manager takes ownership of the format and deletes it.
        formats.addFormat (new BenchFormat());
        juce::KnownPluginList known;
        const juce::StringArray quarantine;

        auto engine = std::make_unique<VedizurProcessor>();
        // The engine is handed the addresses of these locals. They are declared before it, so they
        // outlive it on the early return as well.
        engine->setPluginResources (&known, &formats, &quarantine);
        engine->prepareToPlay (benchRate, blockSize);

        int loaded = 0;
        // Counts successes only; a failed load leaves the total short and is caught below.
        const auto count = [&loaded] (bool ok, const juce::String&) { loaded += ok ? 1 : 0; };
        engine->loadInstrumentPlugin (0, describe (true), true, nullptr, count);

        // Slots 2 to 5 are the four inserts of layer 0, the layer that also gets the instrument.
        for (int k = 0; k < 4; ++k)
            engine->loadInsert (2 + k, describe (false), nullptr, count, false);

        // One instrument and four inserts make five.
        runMessagesUntil ([&] { return loaded == 5; });

        // A partly loaded engine would do less work and report a flattering figure, so the
        // benchmark reports an error instead.
        if (loaded != 5)
        {
            state.SkipWithError ("the plug-ins did not load");
            return;
        }

        auto* audition = engine->timbreAudition();
        // The callback supplies the preview's audio: it sets the rate, sizes the buffer to 240000
        // stereo frames and returns true for success. A step of 0.01 radians per sample is a tone
        // of about 76 Hz.
        audition->requestCustom ([] (juce::AudioBuffer<float>& b, double& rate, const std::function<bool()>&)
        {
            rate = benchRate;
            b.setSize (2, (int) (5 * benchRate));

            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                b.setSample (0, i, (float) std::sin (0.01 * i));
                b.setSample (1, i, (float) std::cos (0.01 * i));
            }

            return true;
        });

        // Waits for the preview to start, so that the timed blocks include it from the beginning.
        runMessagesUntil ([&] { return audition->status() == belvarion::engine::TimbreAudition::playing; });

        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (int note : { 48, 55, 60, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        // Strikes the four notes before timing; the instrument then holds them throughout.
        engine->processBlock (out, midi);

        for (auto _ : state)
        {
            midi.clear();
            engine->processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));

            // The preview is five seconds long: start it again from its beginning when it ends.
            auto& shared = audition->sharedState();

            if (! shared.playing)
            {
                // Position and flag change together under the lock, so a reader that takes it
                // cannot see the preview playing from its old end position.
                const juce::SpinLock::ScopedLockType sl (shared.lock);
                shared.position = 0.0;
                shared.playing = true;
            }
        }

        // Measured time divided by audio time: a block of 256 lasts 5.333 ms, so 1.333 ms of work
        // gives 0.25.
        state.counters["rtf"] = benchmark::Counter (blockSize / benchRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        // The engine and its plug-ins go while the message manager and the lists they were given
        // still exist.
        engine.reset();
    }
}

BENCHMARK (hostedInstrumentFourInsertsAndAPreview)->Arg (128)->Arg (256);
BENCHMARK_MAIN();
