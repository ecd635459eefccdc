// Real-time factor of the layer engine's block at 48 kHz: render time / audio time (the "rtf" counter; below 1 is
// faster than real time). Fourteen layers of simple sine sources, each through every stage of its chain
// (compressor, low and high cut, three-band EQ, rotary speaker, delay, automatic EQ, one insert, fader and reverb
// send), with the built-in reverb bus on.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/StubProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    // Measures how long the engine takes to render a block while its layers are fed by cheap
    // synthetic sources, so that the chain stages and the mixing weigh more than the sound
    // generation. makeEngine fills the layers, turns the stages on and prepares the engine; each
    // benchmark then brings it into its state (notes held, notes changing, or silence) before or
    // inside the timed loop. All three report through the same counter. The sources compute their
    // pitch from this constant, which is also the rate the engine is prepared with.
    constexpr double sampleRate = 48000.0;

    /** A SoundFont stand-in: one sine per sounding note. */
    class SineSource final : public belvarion::engine::SoundFontLayerSource
    {
    public:
        void selectPreset (int) noexcept override {}

        // Takes the first free slot. When all eight are taken the note is dropped without
        // stealing, and a key struck twice holds two slots.
        void noteOn (int note, float velocity) noexcept override
        {
            for (auto& v : voices)
            {
                if (v.note < 0)
                {
                    // The phase step per sample in radians: note 69 is 440 Hz, about 0.0576 at 48
                    // kHz.
                    const double w = juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69) / 12.0) / sampleRate;
                    v.note = note;
                    v.gain = 0.05f * velocity;
                    // The output is the imaginary part, so starting at (1, 0) makes the sine begin
                    // at zero, without a click.
                    v.re = 1.0f;
                    v.im = 0.0f;
                    v.cosW = (float) std::cos (w);
                    v.sinW = (float) std::sin (w);
                    return;
                }
            }
        }

        // Frees every slot holding the key at once. There is no release tail, so the source can be
        // quiet again in the very next block.
        void noteOff (int note) noexcept override
        {
            for (auto& v : voices)
                if (v.note == note)
                    v.note = -1;
        }

        // The pedal and the pitch wheel leave this source unchanged; their events cost only what
        // the engine itself does with them.
        void setSustain (bool) noexcept override {}
        void pitchWheel (int) noexcept override {}
        void allSoundOff() noexcept override { allNotesOff(); }

        void allNotesOff() noexcept override
        {
            for (auto& v : voices)
                v.note = -1;
        }

        // Adds to what the buffers already hold and never clears them, so the caller decides what
        // the notes are mixed into.
        void renderAdd (float* left, float* right, int n) noexcept override
        {
            // A rotating phasor per voice: a sine without a library call per sample.
            for (auto& v : voices)
            {
                if (v.note < 0)
                    continue;

                float re = v.re, im = v.im;

                for (int i = 0; i < n; ++i)
                {
                    const float x = v.gain * im;
                    // The new real part waits in its own variable because the next line still
                    // needs the old one; overwriting it early would distort the rotation.
                    const float nextRe = re * v.cosW - im * v.sinW;
                    im = re * v.sinW + im * v.cosW;
                    re = nextRe;
                    left[i] += x;
                    right[i] += x;
                }

                // Rounding slowly changes the phasor's length, and with it the level of a long
                // note. Scaling it back to length 1 once per call is enough and keeps the square
                // root out of the sample loop.
                const float norm = 1.0f / std::sqrt (re * re + im * im);
                v.re = re * norm;
                v.im = im * norm;
            }
        }

        bool isQuiet() const noexcept override
        {
            for (const auto& v : voices)
                if (v.note >= 0)
                    return false;

            return true;
        }

        double getSampleRate() const noexcept override { return sampleRate; }

        // The new source starts with no notes; those held here are not carried over.
        std::unique_ptr<belvarion::engine::SoundFontLayerSource> createForSampleRate (double, int) const override
        {
            return std::make_unique<SineSource>();
        }

    private:
        // A note of -1 marks a free slot. re and im keep the phase between blocks, while cosW and
        // sinW are the fixed rotation per sample.
        struct Voice
        {
            int note = -1;
            float gain = 0.0f, re = 1.0f, im = 0.0f, cosW = 1.0f, sinW = 0.0f;
        };

        std::array<Voice, 8> voices {};
    };

    /** An insert that applies a fixed gain in place. */
    class GainInsert final : public belvarion::test::StubProcessor<juce::AudioPluginInstance>
    {
    public:
        GainInsert() : StubProcessor (BusesProperties().withInput ("in", juce::AudioChannelSet::stereo())
                                                                   .withOutput ("out", juce::AudioChannelSet::stereo())) {}

        void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Ganho"; }
        const juce::String getName() const override { return "Ganho"; }
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.applyGain (0.9f); }
    };

    /** An engine with 14 sine layers, every chain stage on, prepared for the block size. */
    std::unique_ptr<VedizurProcessor> makeEngine (int blockSize)
    {
        auto e = std::make_unique<VedizurProcessor>();

        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        {
            const auto i = (size_t) l;
            // Does by hand what makes a layer count as loaded: the flag, the player and the
            // layer's bit in the content mask.
            e->soundFont[i].store (true);
            e->setLayerSoundFontPlayer (l, std::make_unique<SineSource>());
            e->layersWithContent.fetch_or (1u << l);
            e->category[i] = "PIANOS";
            e->organLike[i] = true;
            // Slots advance by four per layer, and one in each group is filled: slot 2 for layer
            // 0, slot 54 for layer 13.
            e->insertPlugins[(size_t) (2 + 4 * l)] = std::make_unique<GainInsert>();

            auto& L = e->layers[i];
            *L.vol = 0.8f;
            *L.comp = 0.5f;
            *L.lcut = 0.1f;
            *L.hcut = 0.1f;
            *L.eqLow = 3.0f;
            *L.eqMid = -2.0f;
            *L.eqHigh = 4.0f;
            *L.aeq = true;
            *L.rotAmt = 0.6f;
            *L.rotMode = 2;
            *L.dly = 0.4f;
            *L.rvb = 0.3f;
        }

        *e->rvbon = true;
        *e->rvbpreset = 8;
        // Preparation comes last, when the players, inserts and settings are already in place.
        e->prepareToPlay (sampleRate, blockSize);
        return e;
    }

    // The counter multiplies the audio time of a block by the iterations, divides by the measured
    // time and inverts the result. A block of 128 lasts 2.667 ms, so rendering it in 0.2667 ms
    // reports 0.1.
    void reportRealTimeFactor (benchmark::State& state, int blockSize)
    {
        state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void fourteenLayersEveryStageOn (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        auto engine = makeEngine (blockSize);
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        // Reserves room for the events up front, so adding them need not grow the buffer.
        midi.ensureSize (4096);

        // Four held notes on every layer.
        for (int note : { 48, 55, 60, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        // The notes are struck outside the timed loop, which then measures only their sustained
        // sound.
        engine->processBlock (out, midi);

        for (auto _ : state)
        {
            // Keeps the opening note-ons from being sent again, which would pile up voices in the
            // sources.
            midi.clear();
            engine->processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    void fourteenLayersWithNoteTraffic (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        auto engine = makeEngine (blockSize);
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        // The first block releases this key although nothing holds it yet; the source simply finds
        // no match.
        int note = 48;

        for (auto _ : state)
        {
            // Each block releases one note and strikes the next, with a pedal change now and then.
            midi.clear();
            // The release comes before the strike in the block, so each source holds one voice at
            // a time. The event positions reach 40, so the block must be longer than that.
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 3);
            note = note >= 72 ? 48 : note + 1;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 17);

            // Keys run from 48 to 72 and wrap. The pedal goes down at 56 and 70 and up at 49 and
            // 63.
            if (note % 7 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, note % 2 == 0 ? 127 : 0), 40);

            engine->processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    void fourteenSilentLayers (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        auto engine = makeEngine (blockSize);
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;

        // Past the idle threshold: every layer takes the idle path (the inserts are bypassed).
        for (int s = 0; s < VedizurProcessor::numInsertSlots; ++s)
            engine->insertBypass[(size_t) s].store (true);

        // At 128 frames this is 51200 frames, a little over one second of silence before timing
        // starts.
        for (int b = 0; b < 400; ++b)
            engine->processBlock (out, midi);

        for (auto _ : state)
        {
            engine->processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }
}

BENCHMARK (fourteenLayersEveryStageOn)->Arg (128)->Arg (256);
BENCHMARK (fourteenLayersWithNoteTraffic)->Arg (128);
BENCHMARK (fourteenSilentLayers)->Arg (128);

int main (int argc, char** argv)
{
    // Declared first so that JUCE's message manager exists before an engine is made and outlives
    // them all.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    // A mistyped option ends the run with an error instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
