// A Nord section layer's settings applied to a layer's own controls: the built-in organ and the Nord organ
// settings word for organ layers, the level (or the session's program gain), octave, transpose, the Nord effect
// unit and the amp EQ and filter parameter groups. The audio thread reads what is published here.

#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <cmath>

namespace
{
    using belvarion::engine::ProgrammaticChange;
    using belvarion::nord::NordOrganSectionState;

    /** Built-in organ family and Nord organ engine selector of a section layer's model (0..5). */
    int nordOrganFamilyOfModel (int model) noexcept
    {
        switch (model)
        {
            case 1: case 2: return 1;   // Vox, Farfisa: transistor
            case 3: case 4: return 2;   // Pipe 1, Pipe 2
            default: return 0;          // B3, B3 Bass and anything unknown: tonewheel
        }
    }

    // Numbered differently from the model: model 3 gives 1, model 1 gives 3. The result fills the
    // settings word from bit 45 up, and pushNordB3Settings chooses the player to build by it.
    uint64_t nordOrganEngineSelector (int model) noexcept
    {
        switch (model)
        {
            case 1: return 3;   // Vox
            case 2: return 4;   // Farfisa
            case 3: return 1;   // Pipe 1
            case 4: return 2;   // Pipe 2
            default: return 0;  // B3, B3 Bass
        }
    }

    // Sub-layers above 0 select the second entry and the others the first, so the index stays
    // inside the two entries used.
    const belvarion::nord::NordOrganLayerState& nordOrganLayerOf (const NordOrganSectionState& section, int subLayer) noexcept
    {
        return section.layers[subLayer > 0 ? 1 : 0];
    }

    float nordQuarterDbToDb (int32_t quarterSteps) noexcept
    {
        // Sixty steps span 15 dB, so a step is a quarter dB: -14 gives -3.5 dB, and anything past
        // 60 steps stays at 15 dB.
        return juce::jlimit (-15.0f, 15.0f, (float) quarterSteps * 15.0f / 60.0f);
    }
}

//==============================================================================
uint64_t VedizurProcessor::nordOrganSettingsWord (const NordOrganSectionState& section, int subLayer) noexcept
{
    // Bit layout: nine drawbars of 4 bits in 0 to 35, percussion flags in 36 to 39, vibrato on in
    // 40, vibrato mode in 41 to 43, bass in 44 and the engine selector from 45. pushNordB3Settings
    // compares words by that selector, so moving a field means changing its shifts too.
    const auto& layer = nordOrganLayerOf (section, subLayer);
    const int model = layer.model;
    const bool bass = model == 5;
    uint64_t word = 0;

    // The clamp keeps each drawbar within its 4 bits; drawbars 8, 8, 8 and then zeros give 0x888.
    for (int d = 0; d < 9; ++d)
        word |= (uint64_t) juce::jlimit (0, 8, (int) layer.drawbars[d]) << (4 * d);

    // Each model reads its own section-wide mode with its own range. The largest value, 5, fits
    // the three bits, so the mode cannot spill into the bass bit.
    int vibrato;

    if (model == 2)
        vibrato = juce::jlimit (0, 3, (int) section.farfisaVibratoMode);
    else if (model == 1)
        vibrato = juce::jlimit (0, 2, (int) section.voxVibratoMode);
    else
        vibrato = juce::jlimit (0, 5, (int) section.b3VibratoMode);

    // The bass model has its percussion forced off here; the other percussion flags are stored as
    // they are.
    word |= (uint64_t) (layer.percussionOn && ! bass ? 1 : 0) << 36;
    word |= (uint64_t) (layer.percussionThird ? 1 : 0) << 37;
    word |= (uint64_t) (layer.percussionFast ? 1 : 0) << 38;
    word |= (uint64_t) (layer.percussionSoft ? 1 : 0) << 39;
    word |= (uint64_t) (layer.vibratoOn ? 1 : 0) << 40;
    word |= (uint64_t) vibrato << 41;
    word |= (uint64_t) (bass ? 1 : 0) << 44;
    word |= nordOrganEngineSelector (model) << 45;
    return word;
}

// Packs the level and its three morph amounts into one word. Zero means that no morph is set, and
// applyNordOrganStateToLayer then uses the plain level; otherwise bit 32 is set.
uint64_t VedizurProcessor::nordOrganLevelMorphWord (const belvarion::nord::NordOrganLayerState& organLayer) noexcept
{
    const auto& m = organLayer.levelMorph;

    if (m.wheel == 0 && m.aftertouch == 0 && m.pedal == 0)
        return 0;

    // Amounts are signed bytes in two's complement: -1 becomes 0xFF, -127 becomes 0x81. The cast
    // to uint8_t must come before the widening, or the sign bits of a negative amount would
    // overwrite the fields above it.
    const auto amount = [] (int32_t v) { return (uint64_t) (uint8_t) (int8_t) juce::jlimit (-127, 127, (int) v); };

    return (uint64_t) juce::jlimit (0, 127, (int) organLayer.level)
         | amount (m.wheel) << 8
         | amount (m.aftertouch) << 16
         | amount (m.pedal) << 24
         | (uint64_t) 1 << 32;
}

// Turns the vibrato settings into the value for parameter 31 of the built-in organ: 0 for off, 1
// to 6 for a mode.
int VedizurProcessor::nordOrganScannerMode (const NordOrganSectionState& section, int subLayer) noexcept
{
    const auto& layer = nordOrganLayerOf (section, subLayer);

    if (! layer.vibratoOn)
        return 0;

    int mode;

    switch (layer.model)
    {
        case 1: mode = juce::jlimit (0, 2, (int) section.voxVibratoMode) + 1; break;
        // Four Farfisa modes fold into two: 0 and 1 give 1, 2 and 3 give 3.
        case 2: mode = section.farfisaVibratoMode >= 2 ? 3 : 1; break;
        default:
        {
            // The stored modes alternate between two groups of three: 0, 2, 4 become 1, 2, 3,
            // while 1, 3, 5 become 4, 5, 6.
            static constexpr int kB3[] = { 1, 4, 2, 5, 3, 6 };
            mode = kB3[juce::jlimit (0, 5, (int) section.b3VibratoMode)];
            break;
        }
    }

    return juce::jlimit (1, 6, mode);
}

uint32_t VedizurProcessor::nordRotaryControlWord (const NordOrganSectionState& section) noexcept
{
    // Fast wins over stop mode; without either the speed is 64. With fast on, drive 100, stop
    // preset 2 and the close mic, the word is 0x12647F. Whether the rotary is on at all is not
    // part of it.
    const uint32_t speed = section.rotaryFast ? 127u : (! section.rotaryStopMode ? 64u : 0u);
    return speed
         | (uint32_t) juce::jlimit (0, 127, (int) section.rotaryDrive) << 8
         | (uint32_t) juce::jlimit (0, 7, (int) section.rotaryStopPreset) << 16
         | (section.rotaryMicClose ? 1u : 0u) << 20;
}

//==============================================================================
bool VedizurProcessor::applyNordOrganStateToLayer (int layer, const NordOrganSectionState& section, int subLayer,
                                                   const juce::String& name, const belvarion::nord::NordSplitConfig* split,
                                                   int transpose, int tempo)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const auto l = (size_t) layer;
    auto& L = layers[l];
    const auto& organ = nordOrganLayerOf (section, subLayer);
    const int family = nordOrganFamilyOfModel (organ.model);

    // Loading comes first: if it fails, the method returns before it writes any control of its
    // own. The steps below rely on the organ being in the layer.
    if (! loadSolmeaOrganIntoLayer (layer, (solmeaorgan::SolmeaOrganFamily) family, nullptr, true))
        return false;

    organIgnoresSustain[l].store (! organ.sustainPedal);

    {
        // Flattens the layer's tone controls, so that settings left from the previous sound do not
        // colour the organ.
        const ProgrammaticChange change (programmaticChangeDepth);
        toneProfileRevision[l] = 0;
        *L.lcut = 0.0f;
        *L.hcut = 0.0f;
        *L.eqLow = 0.0f;
        *L.eqMid = 0.0f;
        *L.eqHigh = 0.0f;
        *L.aeq = false;
    }

    updateLayerEq (layer);
    syncLayerThreeBandEq (layer);

    // Without a built-in organ processor these parameters are skipped, and the rest of the state
    // is still applied.
    if (auto* processor = organProcessors[l].get())
    {
        const auto drawbar = [&organ] (int d) { return (float) juce::jlimit (0, 8, (int) organ.drawbars[d]); };

        if (organ.model == 5)
        {
            // The bass model uses drawbars 0 and 2 only. If both are in, both are taken as 8, so
            // the layer is not silent; 5 and 0 stay 5 and 0.
            float low = drawbar (0), eight = drawbar (2);

            if (organ.drawbars[0] <= 0 && organ.drawbars[2] <= 0)
                low = eight = 8.0f;

            // Parameters 4 to 12 are the nine drawbars. They are cleared before the two bass
            // values are set, which removes drawbars left over from an earlier state.
            for (int id = 4; id <= 12; ++id)
                processor->setParameterPlain (id, 0.0f);

            processor->setParameterPlain (4, low);
            processor->setParameterPlain (6, eight);
            // Percussion (26) and vibrato (31) are switched off for bass, whatever the section
            // says.
            processor->setParameterPlain (26, 0.0f);
            processor->setParameterPlain (31, 0.0f);
        }
        else
        {
            for (int d = 0; d < 9; ++d)
                processor->setParameterPlain (4 + d, drawbar (d));

            processor->setParameterPlain (26, organ.percussionOn ? 1.0f : 0.0f);
            processor->setParameterPlain (27, organ.percussionThird ? 1.0f : 0.0f);
            // Soft is parameter 28 and fast is 29, the reverse of their order in the settings
            // word.
            processor->setParameterPlain (28, organ.percussionSoft ? 1.0f : 0.0f);
            processor->setParameterPlain (29, organ.percussionFast ? 1.0f : 0.0f);
            processor->setParameterPlain (31, (float) nordOrganScannerMode (section, subLayer));
        }

        processor->setParameterPlain (41, juce::jlimit (0.0f, 1.0f, (float) section.rotaryDrive / 127.0f));
    }

    // The forced reset makes a newly applied state start afresh even if the engine is the one
    // already in use.
    pushNordB3Settings (layer, section, subLayer, true);

    {
        const ProgrammaticChange change (programmaticChangeDepth);
        // Mode 2 is fast and 0 turns slowly; 1 covers both a stopped rotary and one that is off.
        // With the rotary off, the amount below is 0 as well.
        const int mode = section.rotaryOn && section.rotaryFast ? 2
                       : section.rotaryOn && ! section.rotaryStopMode ? 0 : 1;
        *L.rotMode = mode;
        *L.rotAmt = ! section.rotaryOn ? 0.0f : section.rotaryMicClose ? 1.0f : 0.85f;
    }

    // With a morph the level travels in this word, and the call below gets 127 instead, so the
    // same level is not applied twice. Level 90 with a wheel amount of 20 leaves 90 in the low
    // byte and the fader at the gain for 127.
    const uint64_t levelWord = nordOrganLevelMorphWord (organ);
    nordOrganLevelWord[l].store (levelWord);

    applyNordFxAndLevelToLayer (layer, section.fx, levelWord != 0 ? 127 : organ.level, organ.octaveShift, transpose, tempo);

    int low = 0, high = 127;

    // Without an active split the layer answers to the full note range. With one, the top is held
    // at or above the bottom: bounds of 60 and 48 become 60 and 60.
    if (split != nullptr && split->on)
    {
        const auto bounds = belvarion::nord::computeNordZoneNoteBounds (*split, organ.kbZone);
        low = juce::jlimit (0, 127, (int) belvarion::nord::nordZoneLowNote (bounds));
        high = juce::jlimit (low, 127, (int) belvarion::nord::nordZoneHighNote (bounds));
    }

    setLayerNoteZone (layer, low, high);

    // An empty name leaves the layer's labels as they were and sends no change message.
    if (name.isNotEmpty())
    {
        {
            const juce::ScopedLock names (namesLock);
            L.timbre = name;
            L.lib = "Nord Stage 4 Organ";
        }

        sendChangeMessage();
    }

    return true;
}

// Publishes the organ settings for the audio thread and makes sure that the matching player
// exists. The order is data, reset request, revision, player, and the layer flag last.
void VedizurProcessor::pushNordB3Settings (int layer, const NordOrganSectionState& section, int subLayer, bool forceReset)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    const int model = nordOrganLayerOf (section, subLayer).model;

    // An unknown model clears the layer flag and returns, leaving the published words as they
    // were, although the helpers above would map it to the B3.
    if (model < 0 || model > 5)
    {
        nordOrganLayer[l].store (false);
        return;
    }

    const uint64_t word = nordOrganSettingsWord (section, subLayer);
    // The exchange hands back the previous word, which the next test needs to see whether the
    // engine changed.
    const uint64_t old = nordOrganSettings[l].exchange (word, std::memory_order_acq_rel);
    nordOrganRotaryDrive[l].store (juce::jlimit (0, 127, (int) section.rotaryDrive));
    nordOrganStopPreset[l].store (juce::jlimit (0, 7, (int) section.rotaryStopPreset));
    nordOrganPitchStick[l].store (section.pitchStick);

    // Moving a drawbar changes only lower bits and requests no reset. Nor does going from B3 to B3
    // Bass, as both have selector 0, unless the caller forces it.
    if (forceReset || (word >> 45) != (old >> 45))
        nordOrganResetRequest[l].store (true, std::memory_order_release);

    // After the word and the request: a reader that sees the new revision sees both.
    nordOrganRevision[l].fetch_add (1, std::memory_order_acq_rel);

    // Before the engine has a sample rate, the player is prepared at 48000 Hz.
    const double rate = engineSampleRate > 0.0 ? engineSampleRate : 48000.0;
    const auto selector = word >> 45;
    // A player is built once for each layer and engine, then kept for later use. Selectors 1 and 2
    // share the pipe player, so switching between the pipes builds nothing.
    const bool missing = (selector == 0 && nordOrganB3Players[l] == nullptr)
                      || ((selector == 1 || selector == 2) && nordOrganPipePlayers[l] == nullptr)
                      || (selector == 3 && nordOrganVoxPlayers[l] == nullptr)
                      || (selector == 4 && nordOrganFarfisaPlayers[l] == nullptr);

    if (missing)
    {
        // Built and prepared completely first; the array slot changes only while no block runs.
        std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganB3, 1>> b3;
        std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganPipe, 2>> pipe;
        std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganVox, 1>> vox;
        std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganFarfisa, 1>> farfisa;

        switch (selector)
        {
            case 0: b3 = std::make_unique<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganB3, 1>>(); b3->prepare (rate); break;
            case 1: case 2: pipe = std::make_unique<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganPipe, 2>>(); pipe->prepare (rate); break;
            case 3: vox = std::make_unique<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganVox, 1>>(); vox->prepare (rate); break;
            default: farfisa = std::make_unique<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganFarfisa, 1>>(); farfisa->prepare (rate); break;
        }

        const belvarion::engine::SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        if (b3 != nullptr) nordOrganB3Players[l] = std::move (b3);
        if (pipe != nullptr) nordOrganPipePlayers[l] = std::move (pipe);
        if (vox != nullptr) nordOrganVoxPlayers[l] = std::move (vox);
        if (farfisa != nullptr) nordOrganFarfisaPlayers[l] = std::move (farfisa);
    }

    // Raised last with release order: a reader that acquires a true value also sees the words
    // above and the filled player slot.
    nordOrganLayer[l].store (true, std::memory_order_release);
}

//==============================================================================
void VedizurProcessor::applyNordFxAndLevelToLayer (int layer, const belvarion::nord::NordLayerFxState& fx, int level,
                                                   int octave, int transpose, int tempo)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto& L = layers[(size_t) layer];
    // The level is clamped to 0..127 before it is converted to a linear gain.
    const float gain = belvarion::nord::nordLevelToLinearGain ((float) juce::jlimit (0, 127, level));

    {
        const ProgrammaticChange change (programmaticChangeDepth);

        // Only the base layer of an active session that is not busy takes this path; otherwise the
        // gain goes straight to the layer's volume.
        if (! nordSessionBusy && nordSession.active && layer == nordSession.baseLayer)
        {
            // The base layer's own fader stays with the player; the program level becomes the session gain.
            nordSession.primarySubGain = gain;
            // Must follow the assignment, so that the new gain is the one published.
            publishNordSessionAtomics();
        }
        else
        {
            *L.vol = gain;
        }

        *L.oct = juce::jlimit (-2, 2, octave);
        *L.transp = juce::jlimit (-12, 12, transpose);
    }

    applyNordFxOnlyToLayer (layer, fx, tempo);
}

// Can be used alone to change effects without touching level, octave or transpose. It clears the
// rotary amount except on built-in organ layers, where applyNordOrganStateToLayer has just set it.
// The amp EQ is synced even if the layer has no effect unit.
void VedizurProcessor::applyNordFxOnlyToLayer (int layer, const belvarion::nord::NordLayerFxState& fx, int tempo)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    auto& L = layers[l];

    {
        // The Nord chain replaces the host sends.
        const ProgrammaticChange change (programmaticChangeDepth);
        *L.comp = 0.0f;
        *L.dly = 0.0f;
        *L.rvb = 0.0f;

        if (! solmeaOrgan[l].load())
            *L.rotAmt = 0.0f;
    }

    if (auto* unit = nordEffectUnits[l].get())
        unit->setTargetsFromFxState (fx, tempo, false);

    syncNordAmpEqFromFxState (layer, fx);
}

void VedizurProcessor::syncNordAmpEqFromFxState (int layer, const belvarion::nord::NordLayerFxState& fx)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto& L = layers[(size_t) layer];
    const ProgrammaticChange change (programmaticChangeDepth);
    *L.nAmpEqOn = fx.ampEqOn;

    // With the EQ off, the controls go to flat gains and an 850 Hz mid instead of keeping the last
    // program's values.
    if (fx.ampEqOn)
    {
        *L.nAmpBass = nordQuarterDbToDb (fx.eqBass);
        *L.nAmpMid = nordQuarterDbToDb (fx.eqMid);
        *L.nAmpTreble = nordQuarterDbToDb (fx.eqTreble);
        // The mid frequency rises exponentially from 200 Hz at 0 to 8000 Hz at 127, a factor of
        // 40; 64 gives about 1283 Hz.
        const float k = (float) juce::jlimit (0, 127, (int) fx.eqMidFreq);
        *L.nAmpMidHz = juce::jlimit (200.0f, 8000.0f, 200.0f * std::pow (40.0f, k / 127.0f));
    }
    else
    {
        *L.nAmpBass = 0.0f;
        *L.nAmpMid = 0.0f;
        *L.nAmpTreble = 0.0f;
        *L.nAmpMidHz = 850.0f;
    }
}

void VedizurProcessor::applyNordSynthFilterToHostParameters (int layer, const belvarion::nord::NordSynthLayerState& synthLayer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto& L = layers[(size_t) layer];
    // The conversion is done at a fixed 120. Type, key tracking and drive are clamped to their
    // ranges below, while the other values are passed on as converted.
    const auto p = synthLayer.toDspParams (120);
    const ProgrammaticChange change (programmaticChangeDepth);

    *L.nFilterOn = p.filterOn;
    *L.nFilterType = juce::jlimit (0, 5, (int) p.filterType);
    *L.nFilterCut = p.filterCutoffHz;
    *L.nFilterRes = p.filterResonance;
    *L.nFilterTrack = juce::jlimit (0, 3, (int) p.filterKeyTrack);
    *L.nFilterDrive = juce::jlimit (0, 3, (int) p.filterDrive);
    *L.nFilterBright = p.filterBright;
    *L.nFilterEnvAmt = p.filterEnvAmount;
    *L.nFilterEnvA = p.filterEnvAttack;
    *L.nFilterEnvD = p.filterEnvDecay;
    *L.nFilterEnvR = p.filterEnvRelease;
    *L.nFilterVel = p.filterEnvVelocity;
}
