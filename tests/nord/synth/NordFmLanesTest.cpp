// The FM engine's voices in vector lanes.
//
// - Engine: every grouping of the voices (each voice on its own through the one-voice renderer, groups of two and
//   three, the processor's widest) gives the same bits, over a table of sounds that moves everything the operators
//   read: vibrato, LFO, modulation envelope, glide, pitch wheel, unison, voices ending inside a chunk, the
//   arpeggiator cutting chunks, blocks longer than a chunk.
// - Operators: the lanes against a reference written the straightforward way, sample by sample with the math
//   library's floor and exp2. The stated error: every output sample within 1e-6 of the reference (−120 dB of the
//   full scale of one); the two differ only where the phase increment's last bit does (the renderer's exp2 is its
//   own, within a unit in the last place of the library's).

#include "tests/nord/synth/SynthTestSupport.h"

#include "nord/synth/NordSynthPrepared.h"
#include "nord/synth/NordWavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// Each test file of this executable keeps its helpers in a namespace of its own: the files are compiled together.
namespace belvarion::nord::fm_lanes_tests
{

using namespace belvarion::test::synth;

// Checks the FM lane renderer on two levels. Whole engines play a table of sounds, once per lane
// width, and must match the one-voice render bit for bit. Below that, fmops::runLanes gets made-up
// pitch and control curves and is held against a scalar model in double precision, then against
// itself across widths. The model reads the same cosine table, row table and partials as the
// lanes, so that comparison covers the arithmetic and not the table contents. The last two tests
// take the exponential alone and a pitch that is not a number.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes come first so that memcmp cannot read past the shorter buffer. Comparing bytes
    // tells 0.0 from -0.0, which == would accept as equal.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Gives the index of the first sample whose bits differ, or the shorter length when there is none.
// A matching channel thus returns its full length, and the minimum over left and right picks the
// channel that really differs.
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min (a.size(), b.size());
}

//==============================================================================
struct Sound
{
    const char* name;
    NordSynthParams params;
    int block = 128;
    bool wheel = false;          // the pitch wheel moves while the notes sound
    bool releaseEarly = false;   // some notes are released with a short release: voices end inside a chunk
    double rate = 48000.0;
    // Any negative value leaves the wave alone, since 0 is a wave too.
    int laterLfoWave = -1;       // the LFO's wave changes to this while the notes sound
};

std::vector<Sound> soundTable()
{
    const auto fm = [] (int bank, int category, int wave)
    {
        NordSynthParams p;
        p.oscBank = bank;
        p.oscCategory = category;
        p.oscWave = wave;
        p.oscControl = 0.55f;
        p.ampDecayHold = true;
        return p;
    };

    std::vector<Sound> list;

    // The harmonic waves run 3 to 7 and the inharmonic ones 5, 14, 23, 32, 41, so each category is
    // met with both kinds of ratio.
    for (int category = 0; category < 5; ++category)
    {
        Sound s { "harmonic category, shared vibrato", fm (fmHarmonicBank, category, 3 + category) };
        s.params.vibratoMode = 1;
        s.params.sharedModulation = true;
        list.push_back (s);

        Sound t { "inharmonic category, own vibrato, unison", fm (fmInharmonicBank, category, 5 + 9 * category) };
        t.params.vibratoMode = 2;
        t.params.vibratoDelay = 0.1f;
        t.params.unison = 3;
        list.push_back (t);
    }

    Sound still { "no modulation at all", fm (fmHarmonicBank, 1, 0) };
    list.push_back (still);

    // Eight sounds: the LFO waves run 0 to 3 with own modulation and 1 to 4 with shared, so waves
    // and destinations do not always pair up the same way.
    for (int destination = 0; destination < 4; ++destination)
        for (const bool shared : { false, true })
        {
            Sound s { "LFO", fm (fmHarmonicBank, 4, 2) };
            s.params.lfoDestination = destination;
            s.params.lfoAmount = 0.7f;
            s.params.lfoRateHz = 7.0f;
            s.params.lfoWave = destination + (shared ? 1 : 0);
            s.params.sharedModulation = shared;
            s.params.unison = 1;
            list.push_back (s);
        }

    Sound layered { "own vibrato, LFO and envelope all on the pitch", fm (fmInharmonicBank, 1, 17) };
    layered.params.vibratoMode = 1;
    layered.params.vibratoDepth = 40.0f;
    layered.params.lfoDestination = 2;
    layered.params.lfoWave = 4;
    layered.params.lfoAmount = 0.4f;
    layered.params.lfoRateHz = 11.0f;
    layered.params.modEnvToPitch = true;
    layered.params.modEnvAmount = 0.3f;
    layered.params.modEnvVelocity = true;
    list.push_back (layered);

    Sound randomLfo { "own random LFO on the pitch, unison", fm (fmHarmonicBank, 4, 11) };
    randomLfo.params.lfoDestination = 2;
    randomLfo.params.lfoWave = 4;
    randomLfo.params.lfoAmount = 0.6f;
    randomLfo.params.lfoRateHz = 30.0f;
    randomLfo.params.unison = 3;
    randomLfo.params.vibratoMode = 1;
    list.push_back (randomLfo);

    Sound ownSquare { "own square LFO on the control, then its random wave, unison", fm (fmInharmonicBank, 0, 2) };
    ownSquare.params.lfoDestination = 0;
    ownSquare.params.lfoWave = 3;
    ownSquare.params.lfoAmount = 0.8f;
    ownSquare.params.lfoRateHz = 30.0f;
    ownSquare.params.unison = 2;
    // The change comes at block 60, sample 7680. A 30 Hz period is 1600 samples, so 4.8 periods
    // have passed and the wave is switched in the middle of one.
    ownSquare.laterLfoWave = 4;
    list.push_back (ownSquare);

    Sound wheelVibrato { "own vibrato weighted by the mod wheel", fm (fmHarmonicBank, 3, 20) };
    wheelVibrato.params.vibratoMode = 4;
    wheelVibrato.params.unison = 3;
    list.push_back (wheelVibrato);

    Sound delayed { "shared vibrato ramping in, shared LFO on the pitch", fm (fmHarmonicBank, 0, 6) };
    delayed.params.vibratoMode = 2;
    delayed.params.vibratoDelay = 0.1f;
    delayed.params.sharedModulation = true;
    delayed.params.lfoDestination = 2;
    delayed.params.lfoAmount = 0.5f;
    list.push_back (delayed);

    Sound env { "modulation envelope to control, filter, wheel", fm (fmHarmonicBank, 2, 9) };
    env.params.modEnvAmount = 0.8f;
    env.params.modEnvDecay = 0.05f;
    env.params.filterOn = true;
    env.params.filterType = 2;
    env.params.filterCutoffHz = 1200.0f;
    env.params.filterResonance = 0.5f;
    env.wheel = true;
    list.push_back (env);

    // Drive and key tracking run 0, 1, 2, 3, 0, 1, the cutoff climbs from 300 to 3800 Hz, and even
    // types get unison while odd ones do not.
    for (int type = 0; type < 6; ++type)
    {
        Sound filtered { "filter type, unison, drive, envelope", fm (fmHarmonicBank, type % 5, 4 + type) };
        filtered.params.filterOn = true;
        filtered.params.filterType = type;
        filtered.params.filterCutoffHz = 300.0f + 700.0f * (float) type;
        filtered.params.filterResonance = 0.85f;
        filtered.params.filterDrive = type % 4;
        filtered.params.filterKeyTrack = type % 4;
        filtered.params.filterEnvAmount = 0.6f;
        filtered.params.filterEnvDecay = 0.08f;
        filtered.params.unison = type % 2 == 0 ? 3 : 0;
        filtered.params.vibratoMode = 1;
        list.push_back (filtered);
    }

    for (const bool filterOn : { false, true })
    {
        Sound swept { "LFO on the filter", fm (fmInharmonicBank, 2, 40) };
        swept.params.filterOn = filterOn;
        swept.params.filterType = 2;
        swept.params.filterResonance = 0.3f;
        swept.params.lfoDestination = 1;
        swept.params.lfoWave = 0;   // a triangle slow enough to stay near zero for a few samples, where the
        swept.params.lfoAmount = 0.5f;   // filter switches off when it is not on by itself
        swept.params.lfoRateHz = 0.8f;
        swept.params.unison = 1;
        list.push_back (swept);
    }

    Sound pitchEnv { "modulation envelope to pitch, short release", fm (fmInharmonicBank, 3, 30) };
    pitchEnv.params.modEnvAmount = -0.6f;
    pitchEnv.params.modEnvToPitch = true;
    pitchEnv.params.ampRelease = 0.004f;
    pitchEnv.params.unison = 2;
    pitchEnv.releaseEarly = true;
    list.push_back (pitchEnv);

    Sound glide { "mono glide, odd blocks", fm (fmHarmonicBank, 0, 1) };
    glide.params.voiceMode = 1;
    glide.params.glide = 0.6f;
    glide.params.unison = 3;
    // 19200 samples are 518 blocks of 37 and a last one of 34, so the chunk lengths are no
    // multiple of a vector's width.
    glide.block = 37;
    list.push_back (glide);

    Sound arp { "arpeggiator cutting chunks", fm (fmHarmonicBank, 1, 12) };
    arp.params.arpOn = true;
    // 48000 / 23 is about 2087 samples, which is no multiple of the 128-sample block, so the
    // arpeggiator's period drifts against the block edges.
    arp.params.arpRateHz = 23.0f;
    arp.params.arpRangeSemitones = 12;
    arp.params.vibratoMode = 3;
    list.push_back (arp);

    Sound longBlocks { "blocks longer than a chunk, 44.1 kHz", fm (fmInharmonicBank, 4, 60) };
    longBlocks.params.vibratoMode = 1;
    longBlocks.params.unison = 3;
    longBlocks.block = 700;
    longBlocks.rate = 44100.0;
    list.push_back (longBlocks);

    return list;
}

// Renders 0.4 s of a sound at one lane width. The engine is new for each call and the events hang
// on the block number alone, so two renders of a sound differ in nothing but the width.
Rendered play (const Sound& sound, int width)
{
    auto engine = preparedEngine (sound.rate, sound.params);
    // Set before the first note, so the entire render uses one grouping.
    engine->setFmLaneWidth (width);
    engine->setModWheel (0.6f);
    // With one voice per note, seven notes leave one over in groups of two and of three, so
    // part-filled groups are rendered too.
    const int notes[] = { 40, 47, 52, 55, 59, 64, 71 };
    for (const int n : notes)
        engine->noteOn (n, 0.5f + 0.06f * (float) (n % 7), 1.0f);

    const int total = (int) (0.4 * sound.rate);
    Rendered r;
    r.left.assign ((size_t) total, 0.0f);
    r.right.assign ((size_t) total, 0.0f);

    // Events are counted in blocks, so their time follows the sound's block size: block 45 is
    // sample 5760 at 128 and 1665 at 37. At 700 the render has 26 blocks and ends before it.
    for (int at = 0, block = 0; at < total; at += sound.block, ++block)
    {
        if (sound.wheel)
            engine->setPitchWheel (std::sin (0.05 * block));
        if (sound.releaseEarly && block == 20)
            for (int i = 0; i < 3; ++i)
                engine->noteOff (notes[i]);
        // A voice joins while the others sound, which changes how the voices fall into groups.
        if (block == 45)
            engine->noteOn (66, 0.9f, 1.0f);
        if (block == 60 && sound.laterLfoWave >= 0)
        {
            // Works on a copy, because the same sound is played again at the other widths and must
            // start from its first wave.
            auto changed = sound.params;
            changed.lfoWave = sound.laterLfoWave;
            engine->setParams (changed);
        }
        engine->renderBlock (r.left.data() + at, r.right.data() + at, std::min (sound.block, total - at));
    }
    return r;
}

TEST (NordFmLanes, EveryGroupingGivesTheOneVoiceRenderersBits)
{
    for (const auto& sound : soundTable())
    {
        const auto alone = play (sound, 1);
        // Two silent renders would match bit for bit, so the sound has to be audible before the
        // comparison means anything.
        ASSERT_GT (rms (alone.left), 1.0e-3) << sound.name;

        for (const int width : { 0, 2, 3 })
        {
            const auto grouped = play (sound, width);
            EXPECT_TRUE (sameBits (alone.left, grouped.left) && sameBits (alone.right, grouped.right))
                << sound.name << ", category " << sound.params.oscCategory << ", width " << width
                << ": first differing sample " << std::min (firstDifference (alone.left, grouped.left),
                                                            firstDifference (alone.right, grouped.right));
        }
    }
}

//==============================================================================
/** One voice's operators written out: the increment and settings recomputed every sample, the operators twice at
    half the increment, the decimator. */
class ReferenceOperators
{
public:
    ReferenceOperators (int bank, int category, int wave, double rate, const double (&phases)[4])
        : rate (rate), row (kNordFm[category]), category (category)
    {
        // An inharmonic wave is a step in semitones: wave 0 gives a ratio of 0.5, wave 12 gives 1
        // and wave 24 gives 2.
        ratio = bank == fmInharmonicBank ? std::exp2 ((wave - 12) / 12.0) : nordFmPartial (wave);
        std::copy (phases, phases + 4, phase);
    }

    float next (float pitch, float control, float level)
    {
        // Pitch 69 is 440 Hz and 81 is 880 Hz. The clamp keeps 8 Hz to 0.46 of the rate, 22080 Hz
        // at 48 kHz, so delta stays below half a cycle per sample.
        const double freq = std::clamp (440.0 * std::exp2 ((pitch - 69.0) / 12.0), 8.0, 0.46 * rate);
        const double delta = freq / rate;
        // Comes before the operators, which read i1, i2 and g.
        settings (delta, control, pitch);
        // Each call advances the phases, so the two must stay separate statements in this order:
        // x0 is the earlier half-step.
        const double x0 = operators (delta * 0.5);
        const double x1 = operators (delta * 0.5);
        // Each of the four filter stages owns two cells, at 0, 2, 4 and 6. One half-step goes
        // through the first pair, the other through the second, and their mean is one sample at
        // the output rate.
        const double q0 = allpass (allpass (x0, 0, 0.2670918), 2, 0.8290905);
        const double q1 = allpass (allpass (x1, 4, 0.0790129), 6, 0.5259163);
        return (float) ((q0 + q1) * 0.5) * level;
    }

private:
    // Turns increment, control and pitch into the two modulation depths i1 and i2 and the output
    // gain g, which stay in force for both half-steps of the sample.
    void settings (double delta, double c, double pitch)
    {
        const double pi = 3.14159265358979323846;
        const double shift = 0.4138028520389279;
        // The rate cancels out, as delta is freq / rate: f depends on the clamped frequency alone.
        // 440 Hz gives 880 / 86804.6875, about 0.0101.
        const double f = 2.0 * delta * rate / 86804.6875;
        // Falls by one for every 60 steps of pitch: 2 at pitch 4, 1 at 64, 0 from 124 upwards, so
        // the highest notes have no modulation depth.
        double k = std::clamp ((pitch - 64.0) / -60.0 + 1.0, 0.0, 3.2);
        if (category == 0)
            k /= ratio;
        else if (category == 3)
            k /= 0.1 * ratio + 0.9;

        // Fades the first modulator out by its own frequency: full up to a ratio * f of about
        // 0.4608, which is 20 kHz, and zero from 0.9216, which is 40 kHz.
        const double a1 = std::clamp ((0.9216165 - ratio * f) / 0.4608082, 0.0, 1.0);
        // The unclamped value is kept because the branch without a chain compares it with y, where
        // a negative result still counts.
        const double gRaw = (0.9216165 - f) / 0.4608082;
        g = std::clamp (gRaw, 0.0, 1.0);
        const double b = std::max (1.0286166 * f, 1.0e-12);

        if (row.chain != 0)
        {
            // The same fade as for a1, here for the operator that runs at row.m times the note. It
            // stays unclamped for the comparison with y.
            const double e = (0.9216165 - row.m * f) / 0.4608082;
            const double y = (0.75 - b * row.m) / (2.0 * pi * ratio * b) - shift;
            // The limit of 1 applies to e alone; when y is the larger it is taken whole, even
            // above 1.
            const double cap1 = e < y ? y : std::min (e, 1.0);
            // Uses cap1, so the first limit has to be known before the second.
            const double cap2 = std::max ((1.5 - b) / ((std::min (cap1, k * row.i0) + shift) * 2.0 * pi * ratio * b
                                                       + b * row.m) - shift, 0.0);
            // The control acts by its square: at 0.5 it adds a quarter of row.t2. The cap is
            // applied last, over the pitch factor and the fade.
            i1 = std::min (cap1, (row.t2 * c * c + row.i0) * k * a1);
            i2 = std::min (cap2, (row.t4 * c * c + row.t1) * k * std::clamp (e, 0.0, 1.0));
        }
        else
        {
            const double y = (1.5 - b) / (2.0 * pi * ratio * b) - shift;
            const double cap1 = gRaw < y ? y : std::min (gRaw, 1.0);
            const double cap2 = std::max ((1.5 - b) / (2.0 * pi * b) - shift, 0.0);
            i1 = std::min (cap1, (row.t2 * c * c + row.i0) * k * a1);
            i2 = std::min (cap2, (row.t3 * c * c + row.t0) * k * g);
        }
    }

    static double cosine (double t)
    {
        const auto& table = nordFmCosTable();
        // t counts cycles, and subtracting the floor brings negative values into range as well:
        // -0.25 becomes 0.75 and lands on entry 3072.
        const double x = (t - std::floor (t)) * 4096.0;
        const int i = (int) x;
        // Interpolates towards the next entry, so the table needs one entry beyond index 4095.
        return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (x - i);
    }

    // One subtraction is enough because a phase below 1 grows by less than half a cycle per step.
    static double wrap (double t) { return t >= 1.0 ? t - 1.0 : t; }

    // Runs one half-step. In a chain, operator 0 modulates 2 and 2 modulates 3; otherwise 1
    // modulates 3, and 2 is added to the output on its own. The output is formed before the phases
    // move, so the first half-step sounds at the start phases.
    double operators (double d)
    {
        const double a = cosine (phase[0]);
        const double b = cosine (a * i1 * 0.5 + phase[2]);
        const double out = row.chain != 0 ? g * row.t6 * cosine (b * i2 * 0.5 + phase[3])
                                          : g * (row.t6 * cosine (cosine (phase[1]) * i2 * 0.5 + phase[3]) + row.t5 * b);
        // A high ratio on a high note could pass half a cycle per half-step; the cap holds the
        // operator just below it.
        phase[0] = wrap (phase[0] + std::min (ratio * d, 0.4995));
        phase[1] = wrap (phase[1] + d);
        phase[2] = wrap (phase[2] + (row.chain != 0 ? std::min (row.m * d, 0.4995) : d));
        phase[3] = wrap (phase[3] + d);
        return out;
    }

    double allpass (double x, int state, double a)
    {
        // First-order allpass: the state cell holds the previous input and the next cell the
        // previous output, so both are written only after y is known.
        const double y = a * (x - decimator[state + 1]) + decimator[state];
        decimator[state] = (float) x;
        decimator[state + 1] = (float) y;
        return y;
    }

    double rate, ratio;
    const NordFmRow& row;
    int category;
    double phase[4] {};
    // Held in float like the memory the lanes are given, so that both round the filter state at
    // the same point.
    float decimator[8] {};
    double i1 = 0.0, i2 = 0.0, g = 0.0;
};

/** Pitch and control of one voice: vibrato, jumps across the keyboard and beyond, control sweeps. */
void inputsOf (int voice, int samples, std::vector<float>& pitch, std::vector<float>& control, bool moving)
{
    // The seed depends on the voice alone, so a voice gets the same curve in every bank and
    // category.
    std::mt19937 random ((unsigned) (voice * 7919 + 13));
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    const float base = 10.0f + 110.0f * uniform (random);
    pitch.resize ((size_t) samples);
    control.resize ((size_t) samples);
    for (int s = 0; s < samples; ++s)
    {
        // Redrawn for each sample of the second half: -40, -15, 10 or 35. Added to a base between
        // 10 and 120, pitches can fall below about -0.4 (8 Hz) or rise above about 136.8 (22080
        // Hz), where the frequency clamp takes hold.
        const float jump = moving && s > samples / 2 ? 25.0f * std::floor (4.0f * uniform (random)) - 40.0f : 0.0f;
        pitch[(size_t) s] = moving ? base + 0.7f * std::sin (0.013f * (float) s) + jump : base;
        // The sine keeps the control within 0 and 1, and the offset of 100 samples per voice gives
        // neighbouring lanes different values at the same moment.
        control[(size_t) s] = moving ? 0.5f + 0.5f * std::sin (0.002f * (float) (s + voice * 100)) : 0.3f;
    }
}

TEST (NordFmLanes, OperatorsFollowTheStraightforwardReference)
{
    constexpr int samples = 1500;   // three runs: longer than one stretch of the renderer
    constexpr int voiceCount = 7;   // a full group and a part one at every width
    const double rate = 48000.0;

    for (const int bank : { fmHarmonicBank, fmInharmonicBank })
        for (int category = 0; category < 5; ++category)
            for (const bool moving : { true, false })
            {
                // The inharmonic waves 3, 14, 25, 36 and 47 give ratios from about 0.59 to 7.55,
                // so the modulator runs both slower and faster than the note.
                const int wave = bank == fmHarmonicBank ? 2 + 5 * category : 3 + 11 * category;
                std::vector<std::vector<float>> pitch (voiceCount), control (voiceCount);
                std::vector<std::vector<float>> expected (voiceCount, std::vector<float> ((size_t) samples));

                for (int v = 0; v < voiceCount; ++v)
                {
                    inputsOf (v, samples, pitch[(size_t) v], control[(size_t) v], moving);
                    // Must match the phases given to the lanes below. Phase 0 differs from voice
                    // to voice, and 0.999 makes the last operator wrap almost at once.
                    const double start[4] = { 0.1 * v, 0.93, 0.5, 0.999 };
                    ReferenceOperators reference (bank, category, wave, rate, start);
                    for (int s = 0; s < samples; ++s)
                        expected[(size_t) v][(size_t) s] = reference.next (pitch[(size_t) v][(size_t) s],
                                                                           control[(size_t) v][(size_t) s], 0.25f);
                }

                // Holds the output of the first width in the list, 0; the later widths are
                // compared with it bit for bit.
                std::vector<float> first;
                for (const int width : { 0, -1, 1, 2, 3 })
                {
                    fmops::LaneSetup setup;
                    setup.settings = { rate, bank == fmInharmonicBank ? std::exp2 ((wave - 12) / 12.0) : nordFmPartial (wave),
                                       category, &kNordFm[category] };
                    setup.cosTable = nordFmCosTable().data();
                    setup.invRate = 1.0 / rate;
                    setup.level = 0.25f;
                    // Promises the renderer whether pitch and control change: inputsOf holds both
                    // constant when this is false.
                    setup.modulated = moving;

                    // Phases and filter memory are made anew for each width, so that every run
                    // starts from the same state.
                    std::vector<std::vector<double>> phases (voiceCount);
                    std::vector<std::vector<float>> decimators (voiceCount, std::vector<float> (8, 0.0f));
                    std::vector<std::vector<float>> out (voiceCount, std::vector<float> ((size_t) samples));
                    // The lanes hold raw pointers into the vectors above, which must therefore
                    // keep their size until runLanes has returned.
                    std::vector<fmops::LaneVoice> lanes (voiceCount);
                    for (int v = 0; v < voiceCount; ++v)
                    {
                        phases[(size_t) v] = { 0.1 * v, 0.93, 0.5, 0.999 };
                        auto& lane = lanes[(size_t) v];
                        lane.phases = phases[(size_t) v].data();
                        lane.decimator = decimators[(size_t) v].data();
                        lane.pitch = pitch[(size_t) v].data();
                        lane.control = control[(size_t) v].data();
                        lane.out = out[(size_t) v].data();
                    }

                    fmops::runLanes (setup, lanes.data(), voiceCount, samples, width);

                    // Joins the voices end to end, so one comparison covers them all.
                    std::vector<float> all;
                    double worst = 0.0;
                    for (int v = 0; v < voiceCount; ++v)
                    {
                        all.insert (all.end(), out[(size_t) v].begin(), out[(size_t) v].end());
                        for (int s = 0; s < samples; ++s)
                            worst = std::max (worst, (double) std::abs (out[(size_t) v][(size_t) s]
                                                                        - expected[(size_t) v][(size_t) s]));
                    }

                    EXPECT_LE (worst, 1.0e-6) << "bank " << bank << ", category " << category << ", width " << width;
                    if (first.empty())
                        first = all;
                    else
                        EXPECT_TRUE (sameBits (first, all)) << "bank " << bank << ", category " << category
                                                            << ", width " << width;
                }
            }
}

TEST (NordFmLanes, TheIncrementsExp2IsWithinAUnitOfTheLibrarys)
{
    double worst = 0.0;
    // About 164,000 points. The step is no simple binary fraction, so the fractional parts vary
    // from one octave to the next.
    for (double x = -60.0; x <= 60.0; x += 0.000731)
    {
        const double reference = std::exp2 (x);
        // The error is divided by the gap between the reference and the next larger double, so 1.0
        // means one unit in the last place at any magnitude.
        worst = std::max (worst, std::abs (fmops::exp2Of (x) - reference) / (std::nextafter (reference, 1.0e300) - reference));
    }
    EXPECT_LE (worst, 1.0);
}

TEST (NordFmLanes, APitchThatIsNotANumberStaysInsideTheTable)
{
    // A modulation rate that is not a number reaches the pitch through the voice's own LFO.
    NordSynthParams p;
    p.oscBank = fmHarmonicBank;
    p.lfoDestination = 2;
    p.lfoAmount = 0.5f;
    // A table index computed from such a pitch would be undefined when converted to an integer, so
    // the renderer has to bring the value into range first.
    p.lfoRateHz = std::nanf ("");
    p.unison = 1;

    // Both the one-voice renderer and the widest lanes are run, as each has to keep such a pitch
    // out of its output.
    for (const int width : { 1, 0 })
    {
        auto engine = preparedEngine (48000.0, p);
        engine->setFmLaneWidth (width);
        engine->noteOn (60, 0.8f, 1.0f);
        const auto r = render (*engine, 4096);
        EXPECT_TRUE (allFinite (r.left) && allFinite (r.right)) << width;
    }
}

} // namespace belvarion::nord::fm_lanes_tests
