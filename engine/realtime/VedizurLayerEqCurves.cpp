// The automatic layer EQ curves by content category, and the message-thread operations that rebuild a layer's
// automatic EQ or bring its three-band EQ to the layer's knobs when what the layer plays changes.

#include "engine/state/VedizurProcessor.h"

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Linear gain factors for decibel values, 10^(dB / 20), as JUCE's peak and shelf designs take
    // factors: -3 dB is 0.7079 and +2 dB is 1.2589.
    constexpr float minus3 = 0.70794576f, minus2_5 = 0.7498942f, minus2 = 0.7943282f, minus1_5 = 0.84139514f;
    constexpr float plus1 = 1.1220185f, plus1_5 = 1.1885022f, plus2 = 1.2589254f, plus2_5 = 1.3335215f;
}

// Returns three or four filters in the order they are added. The category must match exactly,
// including case; any other text gets the general curve in the last branch.
juce::Array<Coefficients::Ptr> VedizurProcessor::eqPresetFor (const juce::String& category, double sampleRate)
{
    const double fs = sampleRate;
    // Keeps the shelf below half the sample rate: at 44.1 kHz the 11000 Hz limit applies, while at
    // 22.05 kHz it drops to 9922.5 Hz. Branches that ask for 10000 or 8500 Hz take the lower of
    // the two.
    const float shelfCeiling = (float) std::min (0.45 * fs, 11000.0);
    juce::Array<Coefficients::Ptr> curve;

    const auto highPass = [&] (float hz) { curve.add (Coefficients::makeHighPass (fs, hz)); };
    const auto peak = [&] (float hz, float q, float g) { curve.add (Coefficients::makePeakFilter (fs, hz, q, g)); };
    const auto shelf = [&] (float hz, float g) { curve.add (Coefficients::makeHighShelf (fs, hz, 0.7f, g)); };

    if (category == "PIANOS")
    {
        highPass (80.0f);
        peak (250.0f, 2.0f, minus3);
        peak (3500.0f, 1.0f, plus2);
        shelf (std::min (shelfCeiling, 10000.0f), plus2);
    }
    else if (category == "EP & TECLAS")
    {
        highPass (80.0f);
        peak (500.0f, 4.0f, minus3);
        peak (3000.0f, 1.2f, plus2);
        shelf (shelfCeiling, plus1_5);
    }
    else if (category == "PADS" || category == "AMBIENCIAS")
    {
        highPass (140.0f);
        peak (700.0f, 1.2f, minus2_5);
        shelf (std::min (shelfCeiling, 10000.0f), plus2_5);
    }
    else if (category == "ORGAOS")
    {
        highPass (100.0f);
        peak (280.0f, 1.0f, plus1_5);
        peak (4000.0f, 1.5f, minus1_5);
        shelf (std::min (shelfCeiling, 10000.0f), plus2);
    }
    else if (category == "STRINGS")
    {
        highPass (100.0f);
        peak (250.0f, 1.0f, plus1);
        peak (3500.0f, 1.2f, plus1);
        shelf (std::min (shelfCeiling, 8500.0f), minus2);
    }
    else if (category == "LEADS & SYNTHS")
    {
        // This curve has no shelf, so it ends after its second peak.
        highPass (100.0f);
        peak (1500.0f, 1.0f, plus2);
        peak (3500.0f, 1.2f, plus1_5);
    }
    else
    {
        highPass (80.0f);
        peak (250.0f, 1.5f, minus2);
        peak (3500.0f, 1.0f, plus1_5);
    }

    return curve;
}

void VedizurProcessor::updateLayerEq (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    // The curve belongs to the layer's chain alone: only the chain is held while it changes (the source plays on,
    // so it misses no key-up).
    const belvarion::engine::LayerSuspendScope held (layerGate, layer, belvarion::engine::LayerBlockGate::Part::chain);

    auto& eq = layerChains[(size_t) layer].layerEq;
    // The coefficients hold only for the sample rate they are built with, so a curve made before a
    // rate change is wrong until this runs again.
    eq.setCoeffs (eqPresetFor (category[(size_t) layer], engineSampleRate));
    eq.prepare (engineSampleRate, engineMaximumBlock);
}

void VedizurProcessor::syncLayerThreeBandEq (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    // Held until the function returns. runLayerChains skips a layer whose chain is held, so the EQ
    // is not processed while its state is being changed.
    const belvarion::engine::LayerSuspendScope held (layerGate, layer, belvarion::engine::LayerBlockGate::Part::chain);

    const auto& L = layers[(size_t) layer];
    layerChains[(size_t) layer].threeBandEq.syncToTargets (L.eqLow->get(), L.eqMid->get(), L.eqHigh->get());
}
