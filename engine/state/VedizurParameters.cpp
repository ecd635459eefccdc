// The engine's 577 host parameters. MIDI learn stores a parameter by its index, so the order in which they are
// added below is a contract: never reorder, insert or remove one.

#include "engine/realtime/SuspendScope.h"
#include "engine/state/NordPanelParameter.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace
{
    using juce::AudioParameterBool;
    using juce::AudioParameterChoice;
    using juce::AudioParameterFloat;
    using juce::AudioParameterInt;
    using Range = juce::NormalisableRange<float>;

    // A continuous linear range. (The framework's min/max/default constructor would add a 0.01 step.)
    Range linear (float start, float end) { return Range (start, end); }

    // A power-law range whose snap moves to whole multiples of the step itself (not offsets from the start),
    // halves away from zero, then clamps into the range.
    Range powerRange (float start, float end, float step, float skew)
    {
        // The first function turns a 0 to 1 position into a value, the second turns it back, and
        // the third snaps. With the sample filter cutoff (13.97 to 32000, skew 0.25), position 0.5
        // gives 0.5^4 = 0.0625 of the span, so about 2013: half the knob's travel covers the
        // lowest sixteenth of the range.
        Range r (start, end,
                 [skew] (float s, float e, float p)
                 {
                     p = juce::jlimit (0.0f, 1.0f, p);
                     // The exponent is the reciprocal of the one in the inverse function below, so
                     // the two must change together or a stored position would come back as
                     // another value. Position 0 returns the start exactly, without going through
                     // pow.
                     return p > 0.0f ? s + (e - s) * std::pow (p, 1.0f / skew) : s;
                 },
                 [skew] (float s, float e, float v)
                 {
                     // An empty or reversed range has no position to report, and the division
                     // below needs a positive span.
                     if (e - s <= 0.0f)
                         return 0.0f;

                     // The clamp comes before the power: a value below the start would give a
                     // negative fraction, and pow of a negative base with a fractional exponent is
                     // NaN.
                     const auto q = juce::jlimit (0.0f, 1.0f, (v - s) / (e - s));
                     return q > 0.0f ? std::pow (q, skew) : 0.0f;
                 },
                 [step] (float s, float e, float v)
                 {
                     // The rounding is done in double because a float quotient loses precision
                     // when the value is many steps large. With step 0.0001, 0.00127 is 12.7
                     // steps, rounds to 13 and becomes 0.0013. A step of zero leaves the value
                     // unrounded instead of dividing by it.
                     if (step > 0.0f)
                         v = (float) (std::round ((double) v / (double) step) * (double) step);

                     return juce::jlimit (s, e, v);
                 });
        // The constructor that takes functions leaves interval and skew at their defaults, so they
        // are filled in for code that reads the fields, such as the parameter's choice of decimal
        // places. The mapping itself stays with the functions above, so the skew is not applied
        // twice.
        r.interval = step;
        r.skew = skew;
        return r;
    }

    // The 1 is JUCE's version hint. Audio Unit builds sort parameters by it, so giving one
    // parameter another hint can move it in that host's order even though its index here stays the
    // same.
    juce::ParameterID pid (const juce::String& id) { return juce::ParameterID (id, 1); }

    // IDs count layers from 0 and display names from 1: layer 0 has the ID "vol0" and the name
    // "Canal 1 Volume". Hosts match saved automation by ID, so the zero-based number must stay.
    juce::String layerId (const char* stem, int layer) { return juce::String (stem) + juce::String (layer); }
    juce::String layerName (int layer, const char* suffix) { return "Canal " + juce::String (layer + 1) + suffix; }
}

// Each parameter's index is the number of parameters added before it. The index ranges noted below
// hold for 14 layers: 168 + 7 + 98 + 14 + 238 + 45 + 7 = 577. Another layer count would shift
// everything after the first block, and the literals in layerOfParameterIndex with it.
void VedizurProcessor::createParameters()
{
    // addParameter hands ownership to the processor. The returned pointer is a plain reference
    // kept for fast access: it must not be deleted.
    const auto addFloat = [this] (const juce::String& id, const juce::String& name, Range range, float def)
    {
        auto* p = new AudioParameterFloat (pid (id), name, range, def);
        addParameter (p);
        return p;
    };

    const auto addInt = [this] (const juce::String& id, const juce::String& name, int lo, int hi, int def)
    {
        auto* p = new AudioParameterInt (pid (id), name, lo, hi, def);
        addParameter (p);
        return p;
    };

    const auto addBool = [this] (const juce::String& id, const juce::String& name, bool def)
    {
        auto* p = new AudioParameterBool (pid (id), name, def);
        addParameter (p);
        return p;
    };

    // The default is a position in the item list, not a value: 2 in "velcurve" selects "Natural".
    // Reordering the items would change what a stored position means.
    const auto addChoice = [this] (const juce::String& id, const juce::String& name, const juce::StringArray& items, int def)
    {
        auto* p = new AudioParameterChoice (pid (id), name, items, def);
        addParameter (p);
        return p;
    };

    // Indices 0 … 167: twelve per layer.
    for (int l = 0; l < numLayers; ++l)
    {
        auto& L = layers[(size_t) l];

        // This table is not a parameter and takes no index; it is filled here because the loop
        // visits the layers anyway.
        for (int v = 0; v < 128; ++v)
        {
            const auto x = std::min (1.0f, (float) v / 127.0f);
            // A squared curve on a floor of 0.05, so the softest velocity still gives a nonzero
            // factor. Velocity 0 gives 0.05, 64 gives about 0.29 and 127 gives 1.0.
            L.velocityLut[(size_t) v] = 0.05f + 0.95f * x * x;
        }

        // The defaults of the per-layer parameters are repeated as literals in
        // resetLayerParametersToDefaults and resetNordSampleParameters. A default changed here
        // must be changed there too, or a reset layer will differ from a new one.
        L.vol    = addFloat  (layerId ("vol", l),    layerName (l, " Volume"),     linear (0.0f, 1.5f), 1.0f);
        L.transp = addInt    (layerId ("transp", l), layerName (l, " Transpor"),   -24, 24, 0);
        L.loop   = addBool   (layerId ("loop", l),   layerName (l, " Loop"),       false);
        L.mute   = addBool   (layerId ("mute", l),   layerName (l, " Mute"),       false);
        L.solo   = addBool   (layerId ("solo", l),   layerName (l, " Solo"),       false);
        L.on     = addBool   (layerId ("on", l),     layerName (l, " Ligado"),     true);
        L.comp   = addFloat  (layerId ("comp", l),   layerName (l, " Compressor"), linear (0.0f, 1.0f), 0.0f);
        L.dly    = addFloat  (layerId ("dly", l),    layerName (l, " Delay"),      linear (0.0f, 1.0f), 0.0f);
        L.lcut   = addFloat  (layerId ("lcut", l),   layerName (l, " Low Cut"),    linear (0.0f, 1.0f), 0.0f);
        L.hcut   = addFloat  (layerId ("hcut", l),   layerName (l, " High Cut"),   linear (0.0f, 1.0f), 0.0f);
        L.aeq    = addBool   (layerId ("aeq", l),    layerName (l, " Auto EQ"),    false);
        L.rvb    = addFloat  (layerId ("rvb", l),    layerName (l, " Reverb"),     linear (0.0f, 1.0f), 0.0f);
    }

    // Indices 168 … 174, with the default drawn curve installed between "velcurve" and "rvbpreset".
    gain     = addFloat  ("gain",    "Volume geral",        linear (0.0f, 1.5f), 1.0f);
    gtransp  = addInt    ("gtransp", "Transpor global",     -12, 12, 0);
    gsus     = addBool   ("gsus",    "Sustain global",      false);
    pedinv   = addBool   ("pedinv",  "Inverter pedal",      false);
    velcurve = addChoice ("velcurve", "Resposta do teclado",
                          { "Muito leve", "Leve", "Natural", "Pesada", "Fixa" }, 2);

    // At this point rvbpreset and the later members, velcustomon among them, have not been
    // created, so the call must not depend on them.
    setVelCustomCurve (belvarion::velocity::identity());

    rvbpreset = addChoice ("rvbpreset", "Solmea Reverb",
                           { "Bloom", "Cloud", "Chorale", "Shimmer", "Magneto", "Nonlinear",
                             "Reflections", "Room", "Hall", "Plate", "Spring", "Swell" }, 1);
    rvbreturn = addFloat ("rvbreturn", "Reverb Return", linear (0.0f, 1.0f), 0.72f);

    // Indices 175 … 272: seven per layer.
    for (int l = 0; l < numLayers; ++l)
    {
        auto& L = layers[(size_t) l];
        // The four-argument Range uses JUCE's own skew and snaps in steps counted from the start,
        // unlike powerRange. Half travel on the attack gives about 0.277 of its 2.0 maximum.
        L.attack  = addFloat  (layerId ("attack", l),  layerName (l, " Attack"),  Range (0.001f, 2.0f, 0.001f, 0.35f), 0.003f);
        L.release = addFloat  (layerId ("release", l), layerName (l, " Release"), Range (0.05f, 12.0f, 0.01f, 0.45f), 0.55f);
        L.eqLow   = addFloat  (layerId ("eqLow", l),   layerName (l, " EQ Low"),  linear (-12.0f, 12.0f), 0.0f);
        L.eqMid   = addFloat  (layerId ("eqMid", l),   layerName (l, " EQ Mid"),  linear (-12.0f, 12.0f), 0.0f);
        L.eqHigh  = addFloat  (layerId ("eqHigh", l),  layerName (l, " EQ High"), linear (-12.0f, 12.0f), 0.0f);
        L.rotMode = addChoice (layerId ("rotMode", l), layerName (l, " Rotary"),  { "Slow", "Stop", "Fast" }, 1);
        L.rotAmt  = addFloat  (layerId ("rotAmt", l),  layerName (l, " Rotary Amount"), linear (0.0f, 1.0f), 0.0f);
    }

    // Indices 273 … 286.
    for (int l = 0; l < numLayers; ++l)
        layers[(size_t) l].oct = addInt (layerId ("oct", l), layerName (l, " Oitava"), -4, 4, 0);

    // Indices 287 … 524: seventeen per layer.
    for (int l = 0; l < numLayers; ++l)
    {
        auto& L = layers[(size_t) l];
        L.nFilterOn     = addBool   (layerId ("nFilterOn", l),     layerName (l, " Sample Filter On"), false);
        L.nFilterType   = addChoice (layerId ("nFilterType", l),   layerName (l, " Sample Filter Type"),
                                     { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" }, 1);
        // The default of 18000 sits at about 0.866 of the knob's travel: (18000 - 13.97) /
        // 31986.03 is 0.562, and its fourth root is 0.866.
        L.nFilterCut    = addFloat  (layerId ("nFilterCut", l),    layerName (l, " Sample Filter Cutoff"),
                                     powerRange (13.97f, 32000.0f, 0.01f, 0.25f), 18000.0f);
        L.nFilterRes    = addFloat  (layerId ("nFilterRes", l),    layerName (l, " Sample Filter Resonance"), linear (0.0f, 1.0f), 0.0f);
        L.nFilterTrack  = addChoice (layerId ("nFilterTrack", l),  layerName (l, " Sample Filter Key Track"),
                                     { "Off", "1/3", "2/3", "1:1" }, 0);
        L.nFilterDrive  = addChoice (layerId ("nFilterDrive", l),  layerName (l, " Sample Filter Drive"),
                                     { "Off", "1", "2", "3" }, 0);
        L.nFilterBright = addBool   (layerId ("nFilterBright", l), layerName (l, " Sample Bright"), false);
        L.nFilterEnvAmt = addFloat  (layerId ("nFilterEnvAmt", l), layerName (l, " Sample Filter Env Amount"), linear (-1.0f, 1.0f), 0.0f);
        L.nFilterEnvA   = addFloat  (layerId ("nFilterEnvA", l),   layerName (l, " Sample Filter Env Attack"),
                                     powerRange (0.0005f, 45.0f, 0.0001f, 0.25f), 0.001f);
        L.nFilterEnvD   = addFloat  (layerId ("nFilterEnvD", l),   layerName (l, " Sample Filter Env Decay"),
                                     powerRange (0.001f, 45.0f, 0.0001f, 0.25f), 10.0f);
        // The release has a skew of 0.3 where attack and decay have 0.25, so its curve is less
        // steep: half travel gives about 4.47 here and about 2.81 for the decay.
        L.nFilterEnvR   = addFloat  (layerId ("nFilterEnvR", l),   layerName (l, " Sample Filter Env Release"),
                                     powerRange (0.003f, 45.0f, 0.0001f, 0.3f), 0.55f);
        L.nFilterVel    = addBool   (layerId ("nFilterVel", l),    layerName (l, " Sample Filter Velocity"), false);
        L.nAmpEqOn      = addBool   (layerId ("nAmpEqOn", l),      layerName (l, " Sample Amp EQ On"), false);
        L.nAmpBass      = addFloat  (layerId ("nAmpBass", l),      layerName (l, " Sample Amp EQ Bass"), linear (-15.0f, 15.0f), 0.0f);
        L.nAmpMid       = addFloat  (layerId ("nAmpMid", l),       layerName (l, " Sample Amp EQ Mid"), linear (-15.0f, 15.0f), 0.0f);
        L.nAmpMidHz     = addFloat  (layerId ("nAmpMidHz", l),     layerName (l, " Sample Amp EQ Mid Frequency"),
                                     Range (200.0f, 8000.0f, 1.0f, 0.35f), 850.0f);
        L.nAmpTreble    = addFloat  (layerId ("nAmpTreble", l),    layerName (l, " Sample Amp EQ Treble"), linear (-15.0f, 15.0f), 0.0f);
    }

    // Indices 525 … 569.
    addNordPanelParameters();

    // Indices 570 … 576.
    rvbdecay    = addFloat ("rvbdecay",    "Reverb Decay",     linear (0.0f, 1.0f), 0.5f);
    rvbpredelay = addFloat ("rvbpredelay", "Reverb Pre-Delay", linear (0.0f, 1.0f), 0.5f);
    rvbtone     = addFloat ("rvbtone",     "Reverb Tone",      linear (0.0f, 1.0f), 0.5f);
    rvbmod      = addFloat ("rvbmod",      "Reverb Mod",       linear (0.0f, 1.0f), 0.5f);
    rvbon       = addBool  ("rvbon",       "Reverb On",        false);
    rvbhold     = addBool  ("rvbhold",     "Reverb Hold",      false);
    velcustomon = addBool  ("velcustomon", "Resposta do teclado: curva desenhada", false);

    // This checks the count alone, and in debug builds only. Two parameters swapped with each
    // other pass it and still break stored MIDI assignments.
    jassert (getParameters().size() == numHostParameters);
}

// Finds the block that holds the index and divides the offset by the block's stride. Index 304
// lies in the block that starts at 287: (304 - 287) / 17 = 1, the second layer.
int VedizurProcessor::layerOfParameterIndex (int index) noexcept
{
    // The blocks createParameters adds, in its order.
    struct Block
    {
        int first, perLayer;
    };

    // The upper bound is exclusive: with 14 layers the first block ends at 167, and 168, the
    // master volume, matches no block.
    for (const auto b : { Block { 0, 12 }, Block { 175, 7 }, Block { 273, 1 }, Block { 287, 17 } })
        if (index >= b.first && index < b.first + b.perLayer * numLayers)
            return (index - b.first) / b.perLayer;

    // Reached by the global parameters, the panel block from 525 to 569, the reverb block after
    // it, and indices outside the list, negative ones included.
    return -1;
}

// Assigning to a JUCE parameter notifies the host when the value changes, so a reset shows up
// there as ordinary parameter moves. The pointers are not checked: createParameters must have run.
void VedizurProcessor::resetNordSampleParameters (Layer& L)
{
    *L.nFilterOn = false;
    *L.nFilterType = 1;
    *L.nFilterCut = 18000.0f;
    *L.nFilterRes = 0.0f;
    *L.nFilterTrack = 0;
    *L.nFilterDrive = 0;
    *L.nFilterBright = false;
    *L.nFilterEnvAmt = 0.0f;
    *L.nFilterEnvA = 0.001f;
    *L.nFilterEnvD = 10.0f;
    *L.nFilterEnvR = 0.55f;
    *L.nFilterVel = false;
    *L.nAmpEqOn = false;
    *L.nAmpBass = 0.0f;
    *L.nAmpMid = 0.0f;
    *L.nAmpMidHz = 850.0f;
    *L.nAmpTreble = 0.0f;
}

// Parameters and stored layer state go first, the signal state last, because the last step reads
// the new parameter values and the cleared category to set its ramps and equalisers.
void VedizurProcessor::resetLayerParametersToDefaults (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    // Held until the method returns, with namesLock and zoneLock taken inside it. Code that holds
    // either of those and then asks for contentLock would invert the order and could deadlock.
    const juce::ScopedLock content (contentLock);
    const auto l = (size_t) layer;
    auto& L = layers[l];

    *L.vol = 1.0f;
    *L.transp = 0;
    *L.oct = 0;
    *L.loop = false;
    *L.mute = false;
    *L.solo = false;
    *L.on = true;
    *L.comp = 0.0f;
    *L.dly = 0.0f;
    *L.attack = 0.003f;
    *L.release = 0.55f;
    *L.lcut = 0.0f;
    *L.hcut = 0.0f;
    *L.eqLow = 0.0f;
    *L.eqMid = 0.0f;
    *L.eqHigh = 0.0f;
    *L.aeq = false;
    *L.rvb = 0.0f;
    *L.rotMode = 1;
    *L.rotAmt = 0.0f;
    resetNordSampleParameters (L);

    cor[l] = -1;
    organLike[l] = false;
    solmeaOrgan[l].store (false);
    lastOrganSustain[l].value.store (-1);
    lastInstrumentSustain[l].value.store (-1);
    soundFont[l].store (false);
    lastSoundFontSustain[l].value.store (-1);
    sfPreset[l].store (0);
    // installRestoredNordSession takes a layer with this flag raised as already filled and does
    // not build a section on it.
    nordActive[l].store (false);
    lastNordSustain[l].value.store (-1);

    {
        // Path and subpath are cleared under one lock because saveNordLayerToXml copies both under
        // it, so a save cannot pair an old path with an emptied subpath. With the path empty, that
        // save writes no Nord attributes for the layer.
        const juce::ScopedLock names (namesLock);
        sfPath[l] = {};
        nordPath[l] = {};
        nordSubpath[l] = {};
        category[l] = {}; // read under the same lock by callers on other threads
    }

    categoryGain[l].store (1.0f);

    {
        // The map is rebuilt after the device fields are cleared and under the same lock, so no
        // other holder of zoneLock sees the new fields beside the old map.
        const juce::ScopedLock zone (zoneLock);
        midiDev[l] = {};
        midiDevName[l] = {};
        midiCh[l].store (0, std::memory_order_relaxed);
        rebuildMidiDeviceForceMap();
    }

    // The suspension alone keeps the blocks out of the engine (the device callback looks at it under the callback
    // lock), so the reset holds no lock the device callback would wait on with the whole graph behind it.
    const belvarion::engine::SuspendScope suspended (*this);
    // The suspension lasts to the end of the method and, being declared later, ends before
    // contentLock is released.
    resetLayerSignalStateWhileSuspended (layer);
}

// The caller must have processing suspended, have set the parameters and category to their final
// values, and pass a valid layer: the index is not checked here.
void VedizurProcessor::resetLayerSignalStateWhileSuspended (int layer)
{
    // The layer's SoundFont player and Nord engine go to their retirement paths; its effect chain comes to rest
    // at the default knobs: empty delay line, idle compressor, flat three-band EQ with fresh filters, the automatic
    // EQ of an empty category, the rotary speaker at rest and a cleared Nord effect unit.
    const auto l = (size_t) layer;
    auto& chain = layerChains[l];
    const auto& L = layers[l];

    retireSoundFontInstance (std::move (soundFontPlayers[l]));

    if (nordStage != nullptr)
        nordStage->clearLayer (layer);

    // The note count and the ledger are cleared together with the players, so that notes held at
    // the reset leave no entries behind for the layer's next sound.
    activeNoteCount[l] = 0;
    transposeLedger.forgetLayer (layer);

    // Setting current and target together makes the ramps jump. Setting the target alone would let
    // the first blocks after the suspension glide from the old amounts.
    chain.sendRamp.setCurrentAndTargetValue (L.rvb->get());
    chain.compAmountRamp.setCurrentAndTargetValue (L.comp->get());
    chain.delayMixRamp.setCurrentAndTargetValue (L.dly->get());
    // Clearing zeroes the samples and keeps the buffer's size, so the echoes of the old sound
    // cannot return when the delay is next turned up.
    chain.delayBuffer.clear();
    chain.delayWritePos = 0;
    chain.delayActive = false;
    chain.delayIdleSamples = 0;
    chain.lowCutState = {};
    chain.highCutState = {};
    chain.compressor.reset();
    chain.compressorEngaged = false;
    chain.compressorMakeup = 1.0f;

    // The preset is chosen by category, which is why resetLayerParametersToDefaults empties it
    // beforehand; otherwise the old sound's curve would be installed again.
    chain.layerEq.setCoeffs (eqPresetFor (category[l], engineSampleRate));
    chain.layerEq.prepare (engineSampleRate, engineMaximumBlock);
    chain.threeBandEq.syncToTargets (L.eqLow->get(), L.eqMid->get(), L.eqHigh->get());
    chain.rotary.prepare (engineSampleRate, engineMaximumBlock);

    // The layer's program effect goes first, so that the reset finds no configuration to bring back.
    if (auto* unit = nordEffectUnits[l].get())
    {
        unit->clearTargets();
        unit->reset();
    }
}
