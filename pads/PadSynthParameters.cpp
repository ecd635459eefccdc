// The pad synthesizer's 163 host parameters and the per-block snapshot that the audio thread takes of them.

#include "pads/PadSynthProcessor.h"

namespace
{
    using DefinitionKind = int;
    // These numbers index the kinds arrays in createGlobalParameters and createLayerParameters, so
    // their order must stay that of the Kind enum: kChoice is 2 and picks Kind::choice.
    constexpr DefinitionKind kBool = 0, kInt = 1, kChoice = 2, kFloat = 3;

    // In each of these lists the position of a label is the parameter's value, so labels must not
    // be reordered. Adding one also shifts saved values, which are normalised: Forte is 2 / 3 =
    // 0.667 with four items, but with a fifth item 0.667 * 4 = 2.67 rounds to index 3.
    const char* const velocityCurves[] { "Suave", "Normal", "Forte", "Fixa" };
    const char* const colours[] { "Vermelho", "Laranja", "Amarelo", "Verde", "Ciano", "Azul", "Violeta", "Rosa",
                                  "Lavanda", "Branco" };
    const char* const groups[] { "Ambiencias", "Vavazoz", "Profeticos", "Texturas" };
    const char* const gateRates[] { "1/4", "1/8", "1/8T", "1/16" };
    const char* const waves[] { "Seno", "Triangulo", "Serra", "Quadrada", "Warm" };
    // Numbered differently from waves: index 2 is Quadrada here and Serra there, so the two kinds
    // of index are not interchangeable.
    const char* const subWaves[] { "Seno", "Triangulo", "Quadrada" };
    const char* const noiseTypes[] { "White", "Pink", "Digital" };
    const char* const filterTypes[] { "Low Pass 24dB", "Low Pass 12dB", "High Pass", "Band Pass" };
    const char* const lfoWaves[] { "Seno", "Triangulo", "Serra", "Sample Hold" };

    struct Choices
    {
        const char* const* items = nullptr;
        int count = 0;
    };

    // Takes the length from the array type, so a label added to a list is counted without another
    // edit; colours gives 10.
    template <size_t N>
    constexpr Choices choicesOf (const char* const (&items)[N]) { return { items, (int) N }; }

    /** One parameter: for Int the range is min..max; for Float min, max, step and skew (a bare range has a step
        of 0.01 and a skew of 1); defaults per layer (globals use the first). */
    struct Definition
    {
        // Globals give the whole id. Layer rows give a suffix that layerId completes, so Cutoff
        // becomes padL1Cutoff to padL4Cutoff.
        const char* idOrSuffix;
        const char* name;
        DefinitionKind kind;
        // Choice rows leave these unused, since the label list sets their range. Bool rows ignore
        // them too, and int rows use only min and max.
        float min, max, step, skew;
        // Held as float for each kind: a bool is on from 0.5, an int is cast, and a choice gives
        // the index of a label. A row that lists fewer than four values has zeros in the rest.
        float defaults[4];
        Choices choices;
    };

    constexpr float bare = 0.01f;

    // The row order must match the GlobalParameter enum, because createGlobalParameters fills the
    // slots by row and readBlockSettings reads them by enum value. A surplus row fails to compile,
    // but a missing one leaves a zeroed last row with a null id. A new parameter for the engine
    // therefore needs a row, an enum entry at the same place, a raised count and a line in
    // readBlockSettings.
    const Definition globalDefinitions[PadSynthProcessor::numGlobalParameters] {
        { "padEngineEnabled", "Pad Engine Ativo", kBool, 0, 1, 1, 1, { 0 }, {} },
        { "padMasterDb", "Pad Master", kFloat, -60, 6, 0.1f, 1, { -9 }, {} },
        { "padMidiChannel", "Pad Canal MIDI", kInt, 0, 16, 1, 1, { 0 }, {} },
        { "padTranspose", "Pad Transpose", kInt, -24, 24, 1, 1, { 0 }, {} },
        { "padVelocityCurve", "Pad Curva de Velocidade", kChoice, 0, 0, 0, 0, { 1 }, choicesOf (velocityCurves) },
        { "padFixedVelocity", "Pad Velocidade Fixa", kInt, 1, 127, 1, 1, { 100 }, {} },
        { "padColour", "Pad Cor", kChoice, 0, 0, 0, 0, { 0 }, choicesOf (colours) },
        { "padGroup", "Pad Grupo", kChoice, 0, 0, 0, 0, { 0 }, choicesOf (groups) },
        { "padHoldMode", "Pad Hold", kBool, 0, 1, 1, 1, { 1 }, {} },
        { "padToggleMode", "Pad Toggle", kBool, 0, 1, 1, 1, { 0 }, {} },
        { "padToneLow", "Pad EQ Low", kFloat, -12, 12, bare, 1, { 0 }, {} },
        { "padToneMid", "Pad EQ Mid", kFloat, -12, 12, bare, 1, { 0 }, {} },
        { "padToneHigh", "Pad EQ High", kFloat, -12, 12, bare, 1, { 0 }, {} },
        { "padChorusMix", "Pad Chorus", kFloat, 0, 1, 0.001f, 1, { 0.2f }, {} },
        { "padReverbMix", "Pad Reverb", kFloat, 0, 1, 0.001f, 1, { 0.38f }, {} },
        { "padDelayMix", "Pad Delay", kFloat, 0, 1, 0.001f, 1, { 0.12f }, {} },
        { "padDelayTime", "Pad Delay Time", kFloat, 0.08f, 1.2f, 0.001f, 0.45f, { 0.42f }, {} },
        { "padDelayFeedback", "Pad Delay Feedback", kFloat, 0, 0.82f, 0.001f, 1, { 0.28f }, {} },
        { "padEqEnabled", "Pad EQ Ativo", kBool, 0, 1, 1, 1, { 1 }, {} },
        { "padChorusEnabled", "Pad Chorus Ativo", kBool, 0, 1, 1, 1, { 1 }, {} },
        { "padReverbEnabled", "Pad Reverb Ativo", kBool, 0, 1, 1, 1, { 1 }, {} },
        { "padDelayEnabled", "Pad Delay Ativo", kBool, 0, 1, 1, 1, { 1 }, {} },
        { "padMacroAmbience", "Pad Macro Ambiencia", kFloat, 0, 1, bare, 1, { 0.5f }, {} },
        { "padMacroReverb", "Pad Macro Reverb", kFloat, 0, 1, bare, 1, { 0.55f }, {} },
        { "padMacroDelay", "Pad Macro Delay", kFloat, 0, 1, bare, 1, { 0.3f }, {} },
        { "padMacroMaster", "Pad Macro Master", kFloat, 0, 1, bare, 1, { 0.72f }, {} },
        { "padXYX", "Pad XY X", kFloat, 0, 1, bare, 1, { 0.5f }, {} },
        { "padXYY", "Pad XY Y", kFloat, 0, 1, bare, 1, { 0.48f }, {} },
        { "padFadeIn", "Pad Fade In", kFloat, 0.01f, 5, 0.01f, 0.45f, { 0.55f }, {} },
        { "padFadeOut", "Pad Fade Out", kFloat, 0.01f, 8, 0.01f, 0.45f, { 1.2f }, {} },
        { "padUtilityAttack", "Pad Utility Attack", kFloat, 0.25f, 4, 0.01f, 0.5f, { 1.0f }, {} },
        { "padUtilityRelease", "Pad Utility Release", kFloat, 0.25f, 4, 0.01f, 0.5f, { 1.0f }, {} },
        { "padGateEnabled", "Pad Gate Ativo", kBool, 0, 1, 1, 1, { 0 }, {} },
        { "padGateRate", "Pad Gate Rate", kChoice, 0, 0, 0, 0, { 1 }, choicesOf (gateRates) },
        { "padGateDepth", "Pad Gate Depth", kFloat, 0, 1, bare, 1, { 0.65f }, {} },
    };

    // The same order rule holds here with the LayerParameter enum. Each default column belongs to
    // one layer: Osc1Wave starts as Serra, Triangulo, Seno and Seno, and only the first two layers
    // start enabled. The ranges are shared by all four layers.
    const Definition layerDefinitions[PadSynthProcessor::numLayerParameters] {
        { "Enabled", "Ativa", kBool, 0, 1, 1, 1, { 1, 1, 0, 0 }, {} },
        { "Osc1Wave", "OSC 1 Forma", kChoice, 0, 0, 0, 0, { 2, 1, 0, 0 }, choicesOf (waves) },
        { "Osc2Wave", "OSC 2 Forma", kChoice, 0, 0, 0, 0, { 1, 0, 0, 0 }, choicesOf (waves) },
        { "SubWave", "Sub Forma", kChoice, 0, 0, 0, 0, { 0, 0, 0, 0 }, choicesOf (subWaves) },
        { "NoiseType", "Noise Tipo", kChoice, 0, 0, 0, 0, { 0, 0, 0, 0 }, choicesOf (noiseTypes) },
        { "FilterType", "Filtro Tipo", kChoice, 0, 0, 0, 0, { 0, 0, 0, 0 }, choicesOf (filterTypes) },
        { "Osc1Oct", "OSC 1 Oitava", kInt, -2, 2, 1, 1, { 0, 1, 0, 0 }, {} },
        { "Osc2Oct", "OSC 2 Oitava", kInt, -2, 2, 1, 1, { -1, 0, 0, 0 }, {} },
        { "SubOct", "Sub Oitava", kInt, -3, 0, 1, 1, { -2, -2, -2, -2 }, {} },
        { "Osc2Tune", "OSC 2 Tune", kFloat, -50, 50, bare, 1, { 7, -5, -5, -5 }, {} },
        { "Osc1Level", "OSC 1 Nivel", kFloat, 0, 1, bare, 1, { 0.62f, 0.62f, 0.45f, 0.45f }, {} },
        { "Osc2Level", "OSC 2 Nivel", kFloat, 0, 1, bare, 1, { 0.34f, 0.34f, 0.2f, 0.2f }, {} },
        { "SubLevel", "Sub Nivel", kFloat, 0, 1, bare, 1, { 0.16f, 0, 0, 0 }, {} },
        { "NoiseLevel", "Noise Nivel", kFloat, 0, 1, bare, 1, { 0, 0.035f, 0, 0 }, {} },
        { "Cutoff", "Cutoff", kFloat, 70, 18000, 0.1f, 0.28f, { 2800, 4200, 4200, 4200 }, {} },
        { "Resonance", "Resonancia", kFloat, 0, 1, bare, 1, { 0.18f, 0.18f, 0.18f, 0.18f }, {} },
        { "FilterEnv", "Envelope do Filtro", kFloat, -1, 1, bare, 1, { 0.22f, 0.22f, 0.22f, 0.22f }, {} },
        { "Drive", "Drive", kFloat, 0, 1, bare, 1, { 0, 0, 0, 0 }, {} },
        { "Attack", "Attack", kFloat, 0.003f, 8, 0.001f, 0.34f, { 0.75f, 1.25f, 1.25f, 1.25f }, {} },
        { "Decay", "Decay", kFloat, 0.02f, 8, 0.001f, 0.4f, { 1.4f, 1.4f, 1.4f, 1.4f }, {} },
        { "Sustain", "Sustain", kFloat, 0, 1, bare, 1, { 0.82f, 0.82f, 0.82f, 0.82f }, {} },
        { "Release", "Release", kFloat, 0.04f, 14, 0.001f, 0.34f, { 4.2f, 5.8f, 5.8f, 5.8f }, {} },
        { "ModAttack", "Mod Attack", kFloat, 0.003f, 8, 0.001f, 0.34f, { 0.5f, 0.5f, 0.5f, 0.5f }, {} },
        { "ModDecay", "Mod Decay", kFloat, 0.02f, 8, 0.001f, 0.4f, { 0.8f, 0.8f, 0.8f, 0.8f }, {} },
        { "ModSustain", "Mod Sustain", kFloat, 0, 1, bare, 1, { 0.6f, 0.6f, 0.6f, 0.6f }, {} },
        { "ModRelease", "Mod Release", kFloat, 0.04f, 14, 0.001f, 0.34f, { 1.5f, 1.5f, 1.5f, 1.5f }, {} },
        { "Pan", "Pan", kFloat, -1, 1, bare, 1, { -0.18f, 0.18f, 0, 0 }, {} },
        { "LfoWave", "LFO Forma", kChoice, 0, 0, 0, 0, { 0, 0, 0, 0 }, choicesOf (lfoWaves) },
        { "LfoRate", "LFO Rate", kFloat, 0.02f, 12, 0.001f, 0.33f, { 0.16f, 0.09f, 0.09f, 0.09f }, {} },
        { "LfoDepth", "LFO Depth", kFloat, 0, 1, bare, 1, { 0.18f, 0.12f, 0.12f, 0.12f }, {} },
        { "LfoFade", "LFO Fade", kFloat, 0, 8, 0.01f, 0.45f, { 1.5f, 1.5f, 1.5f, 1.5f }, {} },
        { "LfoPhase", "LFO Phase", kFloat, 0, 360, bare, 1, { 0, 0, 0, 0 }, {} },
    };

    // Builds the JUCE class that fits the row's kind. Slot::actual later casts back to that class,
    // so a change of class must be made in both places.
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Definition& d, const juce::String& id,
                                                               const juce::String& name, float defaultValue)
    {
        const juce::ParameterID pid { id, 1 };

        switch (d.kind)
        {
            case kBool:
                return std::make_unique<juce::AudioParameterBool> (pid, name, defaultValue >= 0.5f);

            case kInt:
                return std::make_unique<juce::AudioParameterInt> (pid, name, (int) d.min, (int) d.max, (int) defaultValue);

            case kChoice:
            {
                juce::StringArray items;

                for (int i = 0; i < d.choices.count; ++i)
                    items.add (d.choices.items[i]);

                // The default is an index into the list: padVelocityCurve has 1 and starts at
                // Normal.
                return std::make_unique<juce::AudioParameterChoice> (pid, name, items, (int) defaultValue);
            }

            default:
                // A skew below 1 gives the low end more of the travel. Cutoff runs from 70 to
                // 18000 with a skew of 0.28, so its middle position is 70 + 17930 * 0.5^(1 /
                // 0.28), about 1578, where a linear range would give 9035.
                return std::make_unique<juce::AudioParameterFloat> (pid, name,
                                                                    juce::NormalisableRange<float> (d.min, d.max, d.step, d.skew),
                                                                    defaultValue);
        }
    }
}

//==============================================================================
float PadSynthProcessor::Slot::actual() const noexcept
{
    // Returns the value in the parameter's own unit, such as 2800 for a cutoff, where getValue
    // would give a normalised position. The static casts rely on the slot holding the kind that
    // makeParameter built, and they cost no run-time type check on the audio thread.
    switch (kind)
    {
        case Kind::boolean: return parameter->getValue() >= 0.5f ? 1.0f : 0.0f;
        case Kind::integer: return (float) static_cast<juce::AudioParameterInt*> (parameter)->get();
        case Kind::choice:  return (float) static_cast<juce::AudioParameterChoice*> (parameter)->getIndex();
        case Kind::real:    return static_cast<juce::AudioParameterFloat*> (parameter)->get();
    }

    return 0.0f;
}

// addParameter takes ownership and appends to the host's list, so the order of calls sets the
// index the host sees: globals are 0 to 34, and row i of layer n is 35 + 32 n + i. Cutoff of the
// third layer is 35 + 64 + 14 = 113. The map and the slot keep plain pointers, valid as long as
// the processor lives. A repeated id would redirect the map to the later parameter.
void PadSynthProcessor::addAndRegister (juce::RangedAudioParameter* parameter, Kind kind, Slot& slot)
{
    addParameter (parameter);
    parametersById[parameter->getParameterID()] = parameter;
    slot.parameter = parameter;
    slot.kind = kind;
}

void PadSynthProcessor::createGlobalParameters()
{
    static constexpr Kind kinds[] { Kind::boolean, Kind::integer, Kind::choice, Kind::real };

    for (int i = 0; i < numGlobalParameters; ++i)
    {
        const auto& d = globalDefinitions[i];
        // The unique_ptr gives up the parameter here because addAndRegister passes it to
        // addParameter, which owns it from then on.
        auto* p = makeParameter (d, d.idOrSuffix, d.name, d.defaults[0]).release();
        addAndRegister (p, kinds[d.kind], globalSlots[(size_t) i]);
        globalParameters[(size_t) i] = p;
    }
}

// The layer counts from 0 and also selects the default column, while the visible name and the id
// count from 1: layer 1 gives "Pad Camada 2 Cutoff" and padL2Cutoff.
void PadSynthProcessor::createLayerParameters (int layer)
{
    static constexpr Kind kinds[] { Kind::boolean, Kind::integer, Kind::choice, Kind::real };

    for (int i = 0; i < numLayerParameters; ++i)
    {
        const auto& d = layerDefinitions[i];
        const auto name = "Pad Camada " + juce::String (layer + 1) + " " + d.name;
        auto* p = makeParameter (d, layerId (layer, d.idOrSuffix), name, d.defaults[layer]).release();
        addAndRegister (p, kinds[d.kind], layerSlots[(size_t) layer][(size_t) i]);
        layerParameters[(size_t) layer][(size_t) i] = p;
    }
}

juce::String PadSynthProcessor::layerId (int layer, const juce::String& suffix)
{
    // Saved trees name parameters by id, so changing this form would make applyParameterState
    // ignore layer values stored under the old ids.
    return "padL" + juce::String (layer + 1) + suffix;
}

juce::RangedAudioParameter* PadSynthProcessor::getParameterById (const juce::String& id) const
{
    const auto it = parametersById.find (id);
    return it != parametersById.end() ? it->second : nullptr;
}

//==============================================================================
belvarion::pads::PadSynthBlockSettings PadSynthProcessor::readBlockSettings() const noexcept
{
    // Reads the slots by index, which avoids a string lookup in the id map. Of the globals only
    // colour and group are not copied, so changing them does not alter what the engine receives.
    belvarion::pads::PadSynthBlockSettings s;
    const auto g = [this] (int index) { return globalSlots[(size_t) index].actual(); };
    const auto on = [&g] (int index) { return g (index) >= 0.5f; };
    // Slot::actual returns whole numbers for int and choice parameters, so the cast cuts nothing
    // off, even for a negative value such as a transpose of -24.
    const auto integer = [&g] (int index) { return (int) g (index); };

    s.engineOn = on (engineEnabled);
    s.masterDb = g (masterDb);
    s.midiChannel = integer (midiChannel);
    s.transpose = integer (transpose);
    s.velocityCurve = integer (velocityCurve);
    s.fixedVelocity = integer (fixedVelocity);
    s.hold = on (holdMode);
    s.toggle = on (toggleMode);
    s.toneLow = g (toneLow);
    s.toneMid = g (toneMid);
    s.toneHigh = g (toneHigh);
    s.chorusMix = g (chorusMix);
    s.reverbMix = g (reverbMix);
    s.delayMix = g (delayMix);
    s.delayTime = g (delayTime);
    s.delayFeedback = g (delayFeedback);
    s.eqOn = on (eqEnabled);
    s.chorusOn = on (chorusEnabled);
    s.reverbOn = on (reverbEnabled);
    s.delayOn = on (delayEnabled);
    s.macroAmbience = g (macroAmbience);
    s.macroReverb = g (macroReverb);
    s.macroDelay = g (macroDelay);
    s.macroMaster = g (macroMaster);
    s.xyX = g (xyX);
    s.xyY = g (xyY);
    s.fadeIn = g (fadeIn);
    s.fadeOut = g (fadeOut);
    s.utilityAttack = g (utilityAttack);
    s.utilityRelease = g (utilityRelease);
    s.gateOn = on (gateEnabled);
    // This is an index into gateRates and not a duration: 0 is 1/4 and 3 is 1/16.
    s.gateRate = integer (gateRate);
    s.gateDepth = g (gateDepth);

    for (int layer = 0; layer < numLayers; ++layer)
    {
        const auto& row = layerSlots[(size_t) layer];
        const auto v = [&row] (int index) { return row[(size_t) index].actual(); };
        auto& l = s.layers[(size_t) layer];

        l.enabled = v (layerEnabled) >= 0.5f;
        l.osc1Wave = (int) v (osc1Wave);
        l.osc2Wave = (int) v (osc2Wave);
        l.subWave = (int) v (subWave);
        l.noiseType = (int) v (noiseType);
        l.filterType = (int) v (filterType);
        l.osc1Oct = (int) v (osc1Oct);
        l.osc2Oct = (int) v (osc2Oct);
        l.subOct = (int) v (subOct);
        l.osc2Tune = v (osc2Tune);
        l.osc1Level = v (osc1Level);
        l.osc2Level = v (osc2Level);
        l.subLevel = v (subLevel);
        l.noiseLevel = v (noiseLevel);
        l.cutoff = v (cutoff);
        l.resonance = v (resonance);
        l.filterEnv = v (filterEnv);
        l.drive = v (drive);
        l.attack = v (attack);
        l.decay = v (decay);
        l.sustain = v (sustain);
        l.release = v (release);
        l.modAttack = v (modAttack);
        l.modDecay = v (modDecay);
        l.modSustain = v (modSustain);
        l.modRelease = v (modRelease);
        l.pan = v (pan);
        l.lfoWave = (int) v (lfoWave);
        l.lfoRate = v (lfoRate);
        l.lfoDepth = v (lfoDepth);
        l.lfoFade = v (lfoFade);
        l.lfoPhase = v (lfoPhase);
        // Called last, so that whatever it computes from the layer's fields uses this block's
        // values. A field assigned after it would come too late.
        l.deriveValues();
    }

    return s;
}
