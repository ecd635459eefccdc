// Panel edits of a running program's organ section: drawbars, model, percussion, vibrato, pitch stick and rotary.
// The built-in organ takes its catalogue parameters (plain atomic values); the Nord organ engines take the packed
// settings word that `pushNordB3Settings` publishes; the rotary reaches the block through the published words.

#include "engine/state/VedizurProcessor.h"

#include "engine/content/NordSessionFields.h"
#include "engine/content/ProgrammaticChange.h"
#include "organ/OrganParameters.h"

namespace fields = belvarion::engine::nord_session;

namespace vedizur_nord_organ_detail
{
// Indexed by drawbar position, in the same order as a section layer's `drawbars`: drawbar 2 sets
// `upper8`, drawbar 8 sets `upper1`. Reordering one without the other would move the wrong bar.
static constexpr solmeaorgan::OrganParameterId kUpperBars[9] = {
    solmeaorgan::OrganParam::upper16,    solmeaorgan::OrganParam::upper5_1_3, solmeaorgan::OrganParam::upper8,
    solmeaorgan::OrganParam::upper4,     solmeaorgan::OrganParam::upper2_2_3, solmeaorgan::OrganParam::upper2,
    solmeaorgan::OrganParam::upper1_3_5, solmeaorgan::OrganParam::upper1_1_3, solmeaorgan::OrganParam::upper1
};

// Folds any number onto the two organs, so the result can index `layers` directly: -3 and 0 give
// 0, while 1 and 7 give 1.
static int organIndex (int organ) noexcept { return organ < 1 ? 0 : 1; }
} // namespace vedizur_nord_organ_detail

// The layer that plays an organ of the running program, or -1 when it has none. The slot is used
// as an index as it comes, so `organ` has to be 0 or 1, which `organIndex` and the loops below
// ensure.
int VedizurProcessor::mappedNordOrganLayer (int organ) const noexcept
{
    const int m = nordSession.sectionLayers[(size_t) nordSectionSlot (0, organ)];
    return m >= 0 && m < numLayers ? m : -1;
}

// Does nothing for a layer out of range or one without a built-in organ, so callers need not know
// which engine the layer plays.
void VedizurProcessor::setNordOrganParameter (int layer, int id, float value)
{
    if (layer >= 0 && layer < numLayers)
        if (auto& organ = organProcessors[(size_t) layer])
            organ->setParameterPlain (id, value);
}

// Sets one bar, 0 to 8, to a level from 0 to 8. The program copy takes the value first, then the
// layer; an active organ that has no layer yet is built here on a free one.
void VedizurProcessor::setNordProgramOrganDrawbar (int startLayer, int organ, int drawbar, int value)
{
    namespace detail = vedizur_nord_organ_detail;
    ensureActiveNordProgramForLayer (startLayer);

    const int o = detail::organIndex (organ);
    const int d = juce::jlimit (0, 8, drawbar);
    const int v = juce::jlimit (0, 8, value);
    auto& section = nordSession.program.organ;
    // Written before the layer is looked up: a build below reads the program, so it already starts
    // with the new level.
    section.layers[o].drawbars[d] = v;

    if (mappedNordOrganLayer (o) < 0)
    {
        // An organ that is switched off only keeps the level in the program; no layer is spent on
        // it.
        if (! nordSession.program.isOrganLayerActive (o))
            return;
        const int n = findFreeNordSectionLayer();
        if (n < 0 || ! materializeNordSessionSubLayer (n, 0, o))
            return;
    }

    // Looked up again because the build above has just filled the organ's slot. An organ is built
    // within the call and never waits for a bank, so the slot is valid by now.
    const int m = mappedNordOrganLayer (o);
    if (m < 0)
        return;
    setNordOrganParameter (m, detail::kUpperBars[d], (float) v);
    pushNordB3Settings (m, section, o, false);
}

// Choosing a model for a silent organ also switches it on. That has to happen before the build,
// and before `isOrganLayerActive` is asked again for the layer's switch.
void VedizurProcessor::setNordProgramOrganModel (int startLayer, int organ, int model)
{
    namespace detail = vedizur_nord_organ_detail;
    ensureActiveNordProgramForLayer (startLayer);

    const int o = detail::organIndex (organ);
    auto& program = nordSession.program;
    program.organ.layers[o].model = juce::jlimit (0, 5, model);
    if (! program.isOrganLayerActive (o))
        fields::switchOnInActiveScene (program, 0, o);

    // An organ that already plays is rebuilt in place; otherwise it takes a free layer, and with
    // none free the model stays in the program only.
    int layer = mappedNordOrganLayer (o);
    if (layer < 0)
        layer = findFreeNordSectionLayer();
    if (layer < 0)
        return;

    // Always rebuilt: the model decides the built-in organ's family and the Nord engine.
    materializeNordSessionSubLayer (layer, 0, o);
    if (! nordSession.active)
        return;

    // The base layer's switch belongs to the user, and the build has just put it back as it was,
    // so only other layers follow the program here.
    if (layer != nordSession.baseLayer)
        if (auto* on = layers[(size_t) layer].on)
        {
            const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
            *on = program.isOrganLayerActive (o);
        }
    publishNordSessionAtomics();
}

// Stores the four switches even when the organ has no layer, where a later build finds them.
// Unlike a drawbar edit, this never builds a layer itself.
void VedizurProcessor::setNordProgramOrganPerc (int startLayer, int organ, bool on, bool harmonic, bool decay, bool volume)
{
    namespace detail = vedizur_nord_organ_detail;
    ensureActiveNordProgramForLayer (startLayer);

    const int o = detail::organIndex (organ);
    auto& section = nordSession.program.organ;
    auto& layer = section.layers[o];
    layer.percussionOn = on;
    layer.percussionThird = harmonic;
    layer.percussionFast = decay;
    layer.percussionSoft = volume;

    const int m = mappedNordOrganLayer (o);
    if (m < 0)
        return;
    setNordOrganParameter (m, solmeaorgan::OrganParam::percussionEnabled, on ? 1.0f : 0.0f);
    setNordOrganParameter (m, solmeaorgan::OrganParam::percussionHarmonic, harmonic ? 1.0f : 0.0f);
    setNordOrganParameter (m, solmeaorgan::OrganParam::percussionDecay, decay ? 1.0f : 0.0f);
    setNordOrganParameter (m, solmeaorgan::OrganParam::percussionVolume, volume ? 1.0f : 0.0f);
    pushNordB3Settings (m, section, o, false);
}

// `on` belongs to one organ, but the mode is kept once per model family in the section, where both
// organs read it.
void VedizurProcessor::setNordProgramOrganVib (int startLayer, int organ, bool on, int mode)
{
    namespace detail = vedizur_nord_organ_detail;
    ensureActiveNordProgramForLayer (startLayer);

    const int o = detail::organIndex (organ);
    auto& section = nordSession.program.organ;
    section.layers[o].vibratoOn = on;

    // What `mode` means depends on the organ's model, so the same number is limited differently in
    // each case.
    switch (section.layers[o].model)
    {
        case 2:  section.farfisaVibratoMode = juce::jlimit (0, 3, mode); break;
        // Two steps of the incoming mode make one stored step: 0 and 1 give 0, 2 and 3 give 1, 4
        // and above give 2, and a negative mode gives 0.
        case 1:  section.voxVibratoMode = mode <= -1 ? 0 : std::min (mode / 2, 2); break;
        default: section.b3VibratoMode = juce::jlimit (0, 5, mode); break;
    }

    const int m = mappedNordOrganLayer (o);
    // Worked out from the section, so it has to come after the switch above has stored the mode.
    if (m >= 0)
        setNordOrganParameter (m, solmeaorgan::OrganParam::scannerMode, (float) nordOrganScannerMode (section, o));

    // Both organs are pushed, since the mode just stored is shared by the section and not held by
    // the edited organ alone.
    for (int k = 0; k < 2; ++k)
        if (const int mk = mappedNordOrganLayer (k); mk >= 0)
            pushNordB3Settings (mk, section, k, false);
}

void VedizurProcessor::setNordProgramOrganPitchStick (int startLayer, bool on)
{
    ensureActiveNordProgramForLayer (startLayer);
    nordSession.program.organ.pitchStick = on;

    for (int k = 0; k < 2; ++k)
        if (const int m = mappedNordOrganLayer (k); m >= 0)
            nordOrganPitchStick[(size_t) m].store (on, std::memory_order_release);
    sendChangeMessage();
}

// The other rotary setters also end here. A negative `drive` keeps the stored one, and anything
// above 127 becomes 127.
void VedizurProcessor::setNordProgramRotary (int startLayer, bool on, bool fast, int drive)
{
    ensureActiveNordProgramForLayer (startLayer);
    auto& section = nordSession.program.organ;
    section.rotaryOn = on;
    section.rotaryFast = fast;
    if (drive >= 0)
        section.rotaryDrive = std::min (drive, 127);

    // "Slow", "Stop", "Fast": a slow rotary with the stop mode on stands still.
    const int rotMode = ! section.rotaryOn ? 1 : section.rotaryFast ? 2 : section.rotaryStopMode ? 1 : 0;
    // An `on` rotary mixes at 0.85, or at 1.0 with the close microphone. Switched off, it gets
    // amount 0 as well as mode 1.
    const float rotAmt = ! section.rotaryOn ? 0.0f : section.rotaryMicClose ? 1.0f : 0.85f;

    for (int k = 0; k < 2; ++k)
    {
        const int m = mappedNordOrganLayer (k);
        if (m < 0)
            continue;
        nordOrganRotaryDrive[(size_t) m].store (section.rotaryDrive, std::memory_order_release);
        // The stored drive of 0 to 127 becomes 0 to 1 for the built-in organ: 64 gives about
        // 0.504.
        setNordOrganParameter (m, solmeaorgan::OrganParam::driveAmount,
                               juce::jlimit (0.0f, 1.0f, (float) section.rotaryDrive / 127.0f));
        auto& rec = layers[(size_t) m];
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
        if (rec.rotMode != nullptr)
            *rec.rotMode = rotMode;
        if (rec.rotAmt != nullptr)
            *rec.rotAmt = rotAmt;
    }

    // Published even when neither organ has a layer, as the word is the session's and not a
    // layer's.
    nordSessionRotary.store (nordRotaryControlWord (section), std::memory_order_release);
}

// Stores the switch, then runs the rotary setter with its current state, which recalculates the
// amount; -1 leaves the drive alone.
void VedizurProcessor::setNordProgramRotaryMicClose (int startLayer, bool close)
{
    ensureActiveNordProgramForLayer (startLayer);
    auto& section = nordSession.program.organ;
    section.rotaryMicClose = close;
    setNordProgramRotary (startLayer, section.rotaryOn, section.rotaryFast, -1);
}

// Changes the rotary's mode only while it is on and slow, from 0 to 1. A fast rotary stays at 2
// and shows the difference when it is next slowed.
void VedizurProcessor::setNordProgramRotaryStopMode (int startLayer, bool stop)
{
    ensureActiveNordProgramForLayer (startLayer);
    auto& section = nordSession.program.organ;
    section.rotaryStopMode = stop;
    setNordProgramRotary (startLayer, section.rotaryOn, section.rotaryFast, -1);
}

// Takes a preset from 0 to 6. It writes the layers' stop presets itself, because
// `setNordProgramRotary` does not touch them, and then renews the session's word.
void VedizurProcessor::setNordProgramRotaryStopPreset (int startLayer, int preset)
{
    ensureActiveNordProgramForLayer (startLayer);
    auto& section = nordSession.program.organ;
    section.rotaryStopPreset = juce::jlimit (0, 6, preset);

    for (int k = 0; k < 2; ++k)
        if (const int m = mappedNordOrganLayer (k); m >= 0)
            nordOrganStopPreset[(size_t) m].store (section.rotaryStopPreset, std::memory_order_release);

    nordSessionRotary.store (nordRotaryControlWord (section), std::memory_order_release);
}
