/*
 * Pins the host-visible parameter list of VedizurProcessor against a hand-written table and checks
 * how its parameters convert, reset and notify. The tables of rows are expanded by
 * expectedParameters into one flat vector whose position is the host index, and the first test
 * walks that vector beside the engine's own list. Later tests tie the engine's member pointers and
 * its layer lookup to the same indices, so a moved row shows up in several places. The remaining
 * tests change values on a live engine: range mapping, resetting a layer compared with a fresh
 * engine through the saved state, and panel parameters set from several threads.
 */
#include "engine/state/NordPanelParameter.h"
#include "engine/state/VedizurProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    enum class Kind { linear, skewed, power, integer, boolean, choice, nordPanel };

    // One row of the flat list. The member defaults let short rows stop after the kind: a boolean
    // written as id, name and kind gets def 0 and is expected to start false.
    struct Expected
    {
        juce::String id, name;
        Kind kind;
        float start = 0, end = 0, interval = 0, skew = 1, def = 0;
        juce::StringArray choices;
    };

    // Template for one parameter that exists once per layer. The stem gets the zero-based layer
    // number and the suffix follows the one-based channel name. The numeric fields have no
    // defaults, so rows spell them out even where the kind ignores them; only choices is left off.
    struct LayerRow
    {
        const char* stem;
        const char* suffix;
        Kind kind;
        float start, end, interval, skew, def;
        juce::StringArray choices;
    };

    // Twelve rows for each of 14 layers fill indices 0 to 167, at 12 * layer + row. Adding,
    // removing or reordering a row here moves the later indices, which a stored MIDI mapping by
    // index would not survive.
    const std::vector<LayerRow> run1 {
        { "vol", " Volume", Kind::linear, 0, 1.5f, 0, 1, 1 },
        { "transp", " Transpor", Kind::integer, -24, 24, 0, 1, 0 },
        { "loop", " Loop", Kind::boolean, 0, 0, 0, 1, 0 },
        { "mute", " Mute", Kind::boolean, 0, 0, 0, 1, 0 },
        { "solo", " Solo", Kind::boolean, 0, 0, 0, 1, 0 },
        { "on", " Ligado", Kind::boolean, 0, 0, 0, 1, 1 },
        { "comp", " Compressor", Kind::linear, 0, 1, 0, 1, 0 },
        { "dly", " Delay", Kind::linear, 0, 1, 0, 1, 0 },
        { "lcut", " Low Cut", Kind::linear, 0, 1, 0, 1, 0 },
        { "hcut", " High Cut", Kind::linear, 0, 1, 0, 1, 0 },
        { "aeq", " Auto EQ", Kind::boolean, 0, 0, 0, 1, 0 },
        { "rvb", " Reverb", Kind::linear, 0, 1, 0, 1, 0 },
    };

    // Seven rows per layer from index 175, at 175 + 7 * layer + row. For a choice, def is a
    // position in the list, so the rotary starts at 1, "Stop".
    const std::vector<LayerRow> run3 {
        { "attack", " Attack", Kind::skewed, 0.001f, 2, 0.001f, 0.35f, 0.003f },
        { "release", " Release", Kind::skewed, 0.05f, 12, 0.01f, 0.45f, 0.55f },
        { "eqLow", " EQ Low", Kind::linear, -12, 12, 0, 1, 0 },
        { "eqMid", " EQ Mid", Kind::linear, -12, 12, 0, 1, 0 },
        { "eqHigh", " EQ High", Kind::linear, -12, 12, 0, 1, 0 },
        { "rotMode", " Rotary", Kind::choice, 0, 0, 0, 1, 1, { "Slow", "Stop", "Fast" } },
        { "rotAmt", " Rotary Amount", Kind::linear, 0, 1, 0, 1, 0 },
    };

    // Seventeen rows per layer from index 287 up to 524. The power rows carry the same four range
    // numbers as skewed ones; what sets them apart is tested in PowerRangesMapSnapAndClamp.
    const std::vector<LayerRow> run5 {
        { "nFilterOn", " Sample Filter On", Kind::boolean, 0, 0, 0, 1, 0 },
        { "nFilterType", " Sample Filter Type", Kind::choice, 0, 0, 0, 1, 1, { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" } },
        { "nFilterCut", " Sample Filter Cutoff", Kind::power, 13.97f, 32000, 0.01f, 0.25f, 18000 },
        { "nFilterRes", " Sample Filter Resonance", Kind::linear, 0, 1, 0, 1, 0 },
        { "nFilterTrack", " Sample Filter Key Track", Kind::choice, 0, 0, 0, 1, 0, { "Off", "1/3", "2/3", "1:1" } },
        { "nFilterDrive", " Sample Filter Drive", Kind::choice, 0, 0, 0, 1, 0, { "Off", "1", "2", "3" } },
        { "nFilterBright", " Sample Bright", Kind::boolean, 0, 0, 0, 1, 0 },
        { "nFilterEnvAmt", " Sample Filter Env Amount", Kind::linear, -1, 1, 0, 1, 0 },
        { "nFilterEnvA", " Sample Filter Env Attack", Kind::power, 0.0005f, 45, 0.0001f, 0.25f, 0.001f },
        { "nFilterEnvD", " Sample Filter Env Decay", Kind::power, 0.001f, 45, 0.0001f, 0.25f, 10 },
        { "nFilterEnvR", " Sample Filter Env Release", Kind::power, 0.003f, 45, 0.0001f, 0.3f, 0.55f },
        { "nFilterVel", " Sample Filter Velocity", Kind::boolean, 0, 0, 0, 1, 0 },
        { "nAmpEqOn", " Sample Amp EQ On", Kind::boolean, 0, 0, 0, 1, 0 },
        { "nAmpBass", " Sample Amp EQ Bass", Kind::linear, -15, 15, 0, 1, 0 },
        { "nAmpMid", " Sample Amp EQ Mid", Kind::linear, -15, 15, 0, 1, 0 },
        { "nAmpMidHz", " Sample Amp EQ Mid Frequency", Kind::skewed, 200, 8000, 1, 0.35f, 850 },
        { "nAmpTreble", " Sample Amp EQ Treble", Kind::linear, -15, 15, 0, 1, 0 },
    };

    // Control codes rise but have gaps, so a position in this list is not a code: position 2 is
    // code 9 and position 4 is code 29. The 45 pairs take indices 525 to 569 in this order.
    const std::vector<std::pair<int, const char*>> nordControls {
        { 3, "MASTER LEVEL" }, { 5, "ROTARY DRIVE" }, { 9, "ORGAN A VOLUME" }, { 10, "ORGAN B VOLUME" },
        { 29, "DRAWBAR 16'" }, { 30, "DRAWBAR 5 1/3'" }, { 31, "DRAWBAR 8'" }, { 32, "DRAWBAR 4'" },
        { 33, "DRAWBAR 2 2/3'" }, { 34, "DRAWBAR 2'" }, { 35, "DRAWBAR 1 3/5'" }, { 36, "DRAWBAR 1 1/3'" },
        { 37, "DRAWBAR 1'" }, { 39, "PIANO A VOLUME" }, { 40, "PIANO B VOLUME" }, { 91, "SYNTH A VOLUME" },
        { 92, "SYNTH B VOLUME" }, { 93, "SYNTH C VOLUME" }, { 102, "SYNTH ENCODER 1" }, { 103, "SYNTH ENCODER 2" },
        { 104, "SYNTH ENCODER 3" }, { 111, "ARP RATE/TIME" }, { 113, "ARP RANGE" }, { 116, "GLIDE" },
        { 120, "LFO MOD AMT" }, { 121, "LFO RATE" }, { 125, "OSC CTRL" }, { 126, "OSC ENV AMT" },
        { 129, "FILTER ENV AMT" }, { 130, "FILTER FREQ" }, { 131, "FILTER RES" }, { 141, "MOD 1 RATE" },
        { 142, "MOD 1 AMOUNT" }, { 151, "MOD 2 RATE" }, { 152, "MOD 2 AMOUNT" }, { 161, "AMP DRIVE" },
        { 162, "EQ MID FREQ" }, { 163, "EQ BASS" }, { 164, "EQ MID" }, { 165, "EQ TREBLE" },
        { 174, "DELAY TEMPO" }, { 175, "DELAY FEEDBACK" }, { 176, "DELAY MIX" }, { 189, "COMP AMOUNT" },
        { 202, "REVERB AMOUNT" },
    };

    // Layers are the outer loop and rows the inner one, so a layer's parameters of one run sit
    // next to each other. Layer 0 with stem "vol" gives id "vol0" and name "Canal 1 Volume".
    // Swapping the loops would keep the ids but change nearly all indices.
    void addLayerRun (std::vector<Expected>& out, const std::vector<LayerRow>& run)
    {
        for (int l = 0; l < 14; ++l)
            for (auto& s : run)
                out.push_back ({ juce::String (s.stem) + juce::String (l), "Canal " + juce::String (l + 1) + s.suffix,
                                 s.kind, s.start, s.end, s.interval, s.skew, s.def, s.choices });
    }

    // The host parameter list as MIDI learn relies on it, index by index.
    std::vector<Expected> expectedParameters()
    {
        // Blocks are appended in index order: 168 from run1, 7 globals, 98 from run3, 14 octaves,
        // 238 from run5, 45 panel controls and 7 more globals, 577 in total. A new parameter keeps
        // the existing indices only when it is appended at the end.
        std::vector<Expected> e;
        addLayerRun (e, run1);
        e.push_back ({ "gain", "Volume geral", Kind::linear, 0, 1.5f, 0, 1, 1 });
        e.push_back ({ "gtransp", "Transpor global", Kind::integer, -12, 12, 0, 1, 0 });
        e.push_back ({ "gsus", "Sustain global", Kind::boolean });
        e.push_back ({ "pedinv", "Inverter pedal", Kind::boolean });
        // The default 2 is a position in the choices and selects "Natural".
        e.push_back ({ "velcurve", "Resposta do teclado", Kind::choice, 0, 0, 0, 1, 2,
                       { "Muito leve", "Leve", "Natural", "Pesada", "Fixa" } });
        e.push_back ({ "rvbpreset", "Solmea Reverb", Kind::choice, 0, 0, 0, 1, 1,
                       { "Bloom", "Cloud", "Chorale", "Shimmer", "Magneto", "Nonlinear", "Reflections", "Room",
                         "Hall", "Plate", "Spring", "Swell" } });
        e.push_back ({ "rvbreturn", "Reverb Return", Kind::linear, 0, 1, 0, 1, 0.72f });
        addLayerRun (e, run3);

        // Octave is a run of its own with one row per layer, at 273 + layer, and not an eighth row
        // of run3; folding it in would interleave it with the other layer parameters.
        for (int l = 0; l < 14; ++l)
            e.push_back ({ "oct" + juce::String (l), "Canal " + juce::String (l + 1) + " Oitava", Kind::integer, -4, 4, 0, 1, 0 });

        addLayerRun (e, run5);

        for (auto& [code, name] : nordControls)
            e.push_back ({ "nordPanel" + juce::String (code), "Nord " + juce::String (name), Kind::nordPanel });

        // These last seven follow the panel controls instead of joining the other reverb globals
        // at 173 and 174, because inserting them there would shift everything behind them.
        e.push_back ({ "rvbdecay", "Reverb Decay", Kind::linear, 0, 1, 0, 1, 0.5f });
        e.push_back ({ "rvbpredelay", "Reverb Pre-Delay", Kind::linear, 0, 1, 0, 1, 0.5f });
        e.push_back ({ "rvbtone", "Reverb Tone", Kind::linear, 0, 1, 0, 1, 0.5f });
        e.push_back ({ "rvbmod", "Reverb Mod", Kind::linear, 0, 1, 0, 1, 0.5f });
        e.push_back ({ "rvbon", "Reverb On", Kind::boolean });
        e.push_back ({ "rvbhold", "Reverb Hold", Kind::boolean });
        e.push_back ({ "velcustomon", "Resposta do teclado: curva desenhada", Kind::boolean });
        return e;
    }

    // Gives an empty string for a parameter that carries no id, which then fails the comparison
    // with the expected id instead of dereferencing a null cast.
    juce::String idOf (juce::AudioProcessorParameter* p)
    {
        if (auto* w = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            return w->paramID;

        return {};
    }

    // Takes the state exactly as a host would save it, so two engines can be compared byte for
    // byte, including stored fields that are not parameters.
    juce::MemoryBlock capture (VedizurProcessor& e)
    {
        juce::MemoryBlock b;
        e.getStateInformation (b);
        return b;
    }
}

TEST (VedizurParameters, EveryIndexHasItsIdNameKindRangeAndDefault)
{
    auto engine = std::make_unique<VedizurProcessor>();
    const auto& params = engine->getParameters();
    const auto expected = expectedParameters();
    // Both sizes are asserted before the loop because expected is indexed with the engine's count;
    // a longer engine list would otherwise read past the end of the vector.
    ASSERT_EQ (expected.size(), 577u);
    ASSERT_EQ (params.size(), 577);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& x = expected[(size_t) i];
        auto* p = params[i];
        SCOPED_TRACE ("index " + std::to_string (i) + " " + x.id.toStdString());

        // An id mismatch ends the test here, since one inserted parameter would make the checks at
        // the following indices fail as well and hide the first wrong index.
        ASSERT_EQ (idOf (p), x.id);
        EXPECT_EQ (p->getName (100), x.name);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getLabel(), "");

        if (auto* w = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        {
            EXPECT_EQ (w->getVersionHint(), 1);
        }

        // The kind decides which concrete JUCE class the parameter must have. Each cast is
        // asserted before use, so a parameter of the wrong class stops the test with its index in
        // the trace.
        switch (x.kind)
        {
            case Kind::linear:
            case Kind::skewed:
            case Kind::power:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
                ASSERT_NE (f, nullptr);
                EXPECT_FLOAT_EQ (f->range.start, x.start);
                EXPECT_FLOAT_EQ (f->range.end, x.end);
                EXPECT_FLOAT_EQ (f->range.interval, x.interval);
                EXPECT_FLOAT_EQ (f->range.skew, x.skew);
                // The engine has just been built and nothing has been set, so the current value is
                // the default in real units, not normalised.
                EXPECT_FLOAT_EQ (f->get(), x.def);
                EXPECT_TRUE (p->isAutomatable());
                break;
            }
            case Kind::integer:
            {
                auto* n = dynamic_cast<juce::AudioParameterInt*> (p);
                ASSERT_NE (n, nullptr);
                EXPECT_EQ (n->getRange().getStart(), (int) x.start);
                EXPECT_EQ (n->getRange().getEnd(), (int) x.end);
                EXPECT_EQ (n->get(), (int) x.def);
                break;
            }
            case Kind::boolean:
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*> (p);
                ASSERT_NE (b, nullptr);
                // The table stores booleans as 0 or 1 in a float, and the threshold turns them
                // back: "on" has def 1 and must start true.
                EXPECT_EQ (b->get(), x.def > 0.5f);
                break;
            }
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->choices, x.choices);
                EXPECT_EQ (c->getIndex(), (int) x.def);
                break;
            }
            // Panel parameters have no range or default in the table: they must refuse automation
            // and start at a normalised 0.
            case Kind::nordPanel:
            {
                auto* n = dynamic_cast<VedizurProcessor::NordPanelParameter*> (p);
                ASSERT_NE (n, nullptr);
                EXPECT_FALSE (p->isAutomatable());
                EXPECT_EQ (p->getValue(), 0.0f);
                break;
            }
        }
    }
}

// Engine code reaches parameters through named pointers while the host uses indices, so this
// checks both lead to the same object. The samples sit mostly at the first and last entries of
// each block, where a wrong offset shows.
TEST (VedizurParameters, PointersNameTheParametersAtTheirIndices)
{
    auto engine = std::make_unique<VedizurProcessor>();
    const auto& params = engine->getParameters();

    EXPECT_EQ (params[0], engine->layers[0].vol);
    // Layer 9 starts after nine full layers of twelve rows: index 108.
    EXPECT_EQ (params[12 * 9], engine->layers[9].vol);
    EXPECT_EQ (params[167], engine->layers[13].rvb);
    EXPECT_EQ (params[168], engine->gain);
    EXPECT_EQ (params[172], engine->velcurve);
    EXPECT_EQ (params[174], engine->rvbreturn);
    // Row 5 of the last layer in run3: 175 + 91 + 5 = 271, one before the block's last index, 272.
    EXPECT_EQ (params[175 + 7 * 13 + 5], engine->layers[13].rotMode);
    EXPECT_EQ (params[273], engine->layers[0].oct);
    EXPECT_EQ (params[286], engine->layers[13].oct);
    EXPECT_EQ (params[287], engine->layers[0].nFilterOn);
    EXPECT_EQ (params[524], engine->layers[13].nAmpTreble);
    EXPECT_EQ (params[525], engine->nordPanelParameters[0]);
    // Position 4 of the panel array lands at 525 + 4, and its code is 29, so the two must not be
    // mixed up.
    EXPECT_EQ (params[529], engine->nordPanelParameters[4]);
    EXPECT_EQ (engine->nordPanelParameters[4]->getCode(), 29);
    EXPECT_EQ (params[569], engine->nordPanelParameters.getLast());
    EXPECT_EQ (params[570], engine->rvbdecay);
    EXPECT_EQ (params[576], engine->velcustomon);
}

TEST (VedizurParameters, EachChannelsParametersAreKnownByTheirIndexAsItsOwn)
{
    // "Canal n …" belongs to layer n - 1; every other index (and one outside the list) to none.
    const auto expected = expectedParameters();

    // Starts one below the first index and ends one past the last, so out-of-range lookups are
    // covered on both sides.
    for (int i = -1; i <= (int) expected.size(); ++i)
    {
        const auto name = juce::isPositiveAndBelow (i, (int) expected.size()) ? expected[(size_t) i].name : juce::String();
        // The expected layer is read from the name and not computed from block offsets, which
        // keeps this check independent of the lookup's arithmetic. "Canal 12 EQ Low" yields 12,
        // hence layer 11; a global such as "Volume geral" lacks the prefix and yields -1.
        const int layer = name.startsWith ("Canal ") ? name.fromFirstOccurrenceOf ("Canal ", false, false).getIntValue() - 1 : -1;
        EXPECT_EQ (VedizurProcessor::layerOfParameterIndex (i), layer) << "index " << i << " " << name;
    }
}

TEST (VedizurParameters, PowerRangesMapSnapAndClamp)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto& cut = *engine->layers[0].nFilterCut;

    EXPECT_FLOAT_EQ (cut.range.convertFrom0to1 (0.0f), 13.97f);
    // The exponent is 1 / skew, so halfway with skew 0.25 is 0.5 to the fourth power, 0.0625. That
    // puts the cutoff near 2013.10.
    EXPECT_NEAR (cut.range.convertFrom0to1 (0.5f), 13.97f + (32000.0f - 13.97f) * 0.0625f, 0.01f);
    EXPECT_FLOAT_EQ (cut.range.convertFrom0to1 (1.0f), 32000.0f);
    EXPECT_NEAR (cut.range.convertTo0to1 (2013.1218f), 0.5f, 1.0e-5f);
    // A value below the start maps to exactly 0 instead of a negative proportion.
    EXPECT_EQ (cut.range.convertTo0to1 (5.0f), 0.0f);

    // Assigning stores the value by way of its normalised form, so the result is compared with a
    // small tolerance.
    cut = 1234.5678f;
    EXPECT_NEAR (cut.get(), 1234.57f, 0.001f) << "snaps to whole hundredths of a hertz";
    cut = 40000.0f;
    EXPECT_FLOAT_EQ (cut.get(), 32000.0f);

    auto& envR = *engine->layers[0].nFilterEnvR;
    envR = 0.0000001f;
    EXPECT_FLOAT_EQ (envR.get(), 0.003f) << "clamped to the start after snapping";
    // With skew 0.3 the exponent is 3.33, so halfway gives about 0.0992 of the span, roughly 4.467
    // seconds.
    EXPECT_NEAR (envR.range.convertFrom0to1 (0.5f), 0.003f + (45.0f - 0.003f) * std::pow (0.5f, 1.0f / 0.3f), 1.0e-4f);

    // The framework's skewed ranges snap to offsets from their start.
    auto& attack = *engine->layers[0].attack;
    // Counted from the start 0.001 in steps of 0.001, this is 9.4 steps; it rounds to 9 and gives
    // 0.010.
    attack = 0.0104f;
    EXPECT_NEAR (attack.get(), 0.010f, 1.0e-6f);
}

TEST (VedizurParameters, ResetPutsALayerBackButKeepsItsZone)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto& L = engine->layers[5];

    *L.vol = 0.2f;
    *L.transp = 5;
    *L.oct = -2;
    *L.loop = true;
    *L.mute = true;
    *L.solo = true;
    *L.on = false;
    *L.attack = 1.5f;
    *L.eqMid = 6.0f;
    *L.rotMode = 2;
    *L.rotAmt = 0.9f;
    *L.nFilterOn = true;
    *L.nFilterCut = 500.0f;
    *L.nAmpMidHz = 3000.0f;
    // The fields from here on are per-layer state outside the parameter list, so resetting the
    // parameters alone would leave them behind.
    engine->cor[5] = 4;
    engine->category[5] = "PIANOS";
    engine->categoryGain[5].store (1.6788f);
    engine->soundFont[5].store (true);
    engine->sfPath[5] = "x.sf2";
    engine->lastOrganSustain[5].value.store (1);
    engine->setLayerMidiInputDevice (5, "20-0", "Teclado");
    engine->setLayerMidiListenChannel (5, 9);
    engine->setLayerNoteZone (5, 40, 80);

    // The reference engine gets the same note zone because the reset is meant to keep it; without
    // this the final state comparison would differ for that reason alone.
    auto fresh = std::make_unique<VedizurProcessor>();
    fresh->setLayerNoteZone (5, 40, 80);

    engine->resetLayerParametersToDefaults (5);

    EXPECT_TRUE (L.on->get());
    EXPECT_EQ (L.rotMode->getIndex(), 1);
    EXPECT_EQ (engine->noteLo[5].load(), 40);
    EXPECT_EQ (engine->noteHi[5].load(), 80);
    EXPECT_EQ (engine->midiCh[5].load(), 0);
    EXPECT_TRUE (engine->midiDev[5].isEmpty());
    // Layer 5 was the one layer naming a device, so the list of forced devices must end up empty
    // along with its own entry.
    EXPECT_TRUE (engine->forcedMidiDevices.isEmpty());
    EXPECT_EQ (engine->cor[5], -1);
    EXPECT_TRUE (engine->category[5].isEmpty());
    EXPECT_EQ (engine->categoryGain[5].load(), 1.0f);
    EXPECT_FALSE (engine->soundFont[5].load());
    EXPECT_TRUE (engine->sfPath[5].isEmpty());
    EXPECT_EQ (engine->lastOrganSustain[5].value.load(), -1);
    // The reset must leave processing running again once it returns.
    EXPECT_FALSE (engine->isSuspended());

    // Every parameter now equals a fresh engine's, as does the whole saved state.
    for (int i = 0; i < engine->getParameters().size(); ++i)
        EXPECT_EQ (engine->getParameters()[i]->getValue(), fresh->getParameters()[i]->getValue()) << "index " << i;

    // The byte comparison also catches a saved field that the individual checks above forget.
    EXPECT_EQ (capture (*engine), capture (*fresh));
}

// Uses the first invalid index on each side. Layers 0 and 13 hold non-default values, so an index
// clamped to the nearest valid layer instead of being rejected would change the captured state.
TEST (VedizurParameters, ResetOfAnInvalidLayerChangesNothing)
{
    auto engine = std::make_unique<VedizurProcessor>();
    *engine->layers[0].vol = 0.3f;
    *engine->layers[13].mute = true;
    engine->cor[0] = 2;
    const auto before = capture (*engine);

    engine->resetLayerParametersToDefaults (14);
    engine->resetLayerParametersToDefaults (-1);

    EXPECT_EQ (capture (*engine), before);
}

TEST (NordPanelParameters, ValuesAreClampedAndShownAsPercent)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto* p = engine->nordPanelParameters[4];

    EXPECT_EQ (p->paramID, "nordPanel29");
    EXPECT_EQ (p->getName (100), "Nord DRAWBAR 16'");

    p->setValue (1.7f);
    EXPECT_EQ (p->getValue(), 1.0f);
    p->setValue (-0.2f);
    EXPECT_EQ (p->getValue(), 0.0f);
    // Comparisons with NaN are false, so an ordinary minimum and maximum clamp may let it through;
    // it has to be stored as 0.
    p->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p->getValue(), 0.0f);

    // 0.254 is 25.4 percent and is shown without decimals.
    EXPECT_EQ (p->getText (0.254f, 10), "25%");
    EXPECT_EQ (p->getText (1.0f, 10), "100%");
    // Text is read as a percentage: 150 means 1.5 and is limited to 1. The percent sign is
    // optional, as the cases below show.
    EXPECT_EQ (p->getValueForText ("150"), 1.0f);
    EXPECT_EQ (p->getValueForText ("-5"), 0.0f);
    EXPECT_FLOAT_EQ (p->getValueForText ("42%"), 0.42f);
}

TEST (NordPanelParameters, OnlyTheMessageThreadReachesThePanel)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto* p = engine->nordPanelParameters[2];

    p->setValue (0.3f);   // no editor: the value is only stored
    EXPECT_FLOAT_EQ (p->getValue(), 0.3f);

    std::vector<std::pair<int, float>> calls;
    engine->onNordPanelParameterChanged = [&calls] (int code, float v) { calls.emplace_back (code, v); };

    // Joining before the checks orders the other thread's work before them, so calls can be read
    // without a lock. The new value must be stored even though the callback is held back.
    std::thread other ([p] { p->setValue (0.6f); });
    other.join();
    EXPECT_FLOAT_EQ (p->getValue(), 0.6f);
    EXPECT_TRUE (calls.empty());

    // The same call from the test's own thread, which counts as the message thread here, does
    // reach the callback. It reports the control code 9, not the array position 2.
    p->setValue (0.8f);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, 9);
    EXPECT_FLOAT_EQ (calls[0].second, 0.8f);
}

TEST (NordPanelParameters, ValueIsSharedSafelyBetweenHostThreadsAndThePanelTimer)
{
    // The host may set a panel parameter from its own threads while the panel overlay's timer writes the same
    // value on the message thread: the value must be a lock-free atomic (a plain float here is a data race that
    // the thread sanitizer reports).
    static_assert (std::is_same_v<decltype (VedizurProcessor::NordPanelParameter::value), std::atomic<float>>);

    auto engine = std::make_unique<VedizurProcessor>();
    auto* p = engine->nordPanelParameters[0];
    std::atomic<bool> torn { false };

    // Even rounds write 0.75 and odd rounds 0.25, so the stored value keeps changing while the
    // other two threads use it.
    std::thread host ([p] { for (int i = 0; i < 20000; ++i) p->setValue ((i & 1) ? 0.25f : 0.75f); });
    std::thread reader ([p, &torn] {
        for (int i = 0; i < 20000; ++i)
        {
            const auto v = p->getValue();

            // The accepted values are the initial 0, the host's two and the 0.5 stored below. All
            // are exact in binary, so comparing with != is reliable and anything else would be a
            // mixed read.
            if (v != 0.0f && v != 0.25f && v != 0.75f && v != 0.5f)
                torn = true;
        }
    });

    for (int i = 0; i < 20000; ++i)
        p->value.store (0.5f);   // what the overlay's timer does

    // Both threads hold a raw pointer into the engine, so they must finish before it is destroyed
    // at the end of the test.
    host.join();
    reader.join();
    EXPECT_FALSE (torn.load());
}
