// The organ layer's saved state: one value tree "SolmeaOrganLayerState" (schema 2 written, schemas 1 and 2 read)
// with the prepare settings, the 66 catalogue parameters, MIDI volume and expression, the family trims and the
// pending transistor, pipe and auto-mix settings. Engine-internal state (voices, phases, rotors) is not saved.
// A state written by a newer version is never overwritten: it is kept and written back as it came.

#include "organ/BoundedValueTreeReader.h"
#include "organ/OrganQualityChange.h"
#include "organ/SolmeaOrganLayerProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solmeaorgan
{

namespace
{
    // This is the highest schema isFromNewerVersion lets through. Raising it also means extending
    // the check for 1 and 2 in restoreStateFrom, or states saved under the new number would be
    // refused on load.
    constexpr int writtenSchema = 2;

    const juce::Identifier stateType ("SolmeaOrganLayerState");
    const juce::Identifier organParametersType ("OrganParameters");
    const juce::Identifier transistorType ("Transistor");
    const juce::Identifier pipeType ("Pipe");
    const juce::Identifier hybridType ("Hybrid");

    // Prefix "p" and index 12 give "p12". These names are the saved format, so a parameter, trim
    // or tab is known only by its index: reordering the catalogue would make old states load
    // values into the wrong entries.
    juce::Identifier indexedIdentifier (const char* prefix, int i)
    {
        return juce::Identifier (juce::String (prefix) + juce::String (i));
    }

    // The underscore keeps index pairs apart: 1 and 12 give "rank1_12" and 11 and 2 give
    // "rank11_2", where both would otherwise read "rank112".
    juce::Identifier matrixIdentifier (const char* prefix, int a, int b)
    {
        return juce::Identifier (juce::String (prefix) + juce::String (a) + "_" + juce::String (b));
    }

    /** A number read through the framework's conversions; false when missing or not finite as a 32-bit float. */
    bool readFinite (const juce::ValueTree& tree, const juce::Identifier& name, float& out)
    {
        if (! tree.hasProperty (name))
            return false;

        const auto v = static_cast<float> (static_cast<double> (tree.getProperty (name)));

        if (! std::isfinite (v))
            return false;

        // Written only on success, so after a false return the caller's variable still holds what
        // it had before.
        out = v;
        return true;
    }

    // A missing or non-finite value becomes the fallback, while one outside the range moves to the
    // nearest limit. With fallback 1 and range 0 to 2, a stored 5 gives 2 but an absent property
    // gives 1. The fallback itself is not clamped.
    float readClamped (const juce::ValueTree& tree, const juce::Identifier& name, float fallback, float lo, float hi)
    {
        float v = 0.0f;
        return readFinite (tree, name, v) ? std::clamp (v, lo, hi) : fallback;
    }

    // Leaves out untouched when the property is missing and does no range check. Callers test the
    // range on the 64-bit value before they narrow it; 4294967297 cast to 32 bits first would pass
    // as 1.
    bool readInteger (const juce::ValueTree& tree, const juce::Identifier& name, juce::int64& out)
    {
        if (! tree.hasProperty (name))
            return false;

        out = static_cast<juce::int64> (tree.getProperty (name));
        return true;
    }

    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
    {
        return tree.hasProperty (name) ? static_cast<bool> (tree.getProperty (name)) : fallback;
    }

    // A tree without a schema property counts as schema 1. The clamp comes before the narrowing so
    // that a huge number stays huge: 4294967298 becomes the largest int and is seen as newer,
    // instead of wrapping round to 2.
    int schemaOf (const juce::ValueTree& tree)
    {
        juce::int64 schema = 1;
        readInteger (tree, "schema", schema);
        return static_cast<int> (std::clamp<juce::int64> (schema, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    /** A state this organ does not know how to read completely: a later schema, or more parameters than it has. */
    bool isFromNewerVersion (const juce::ValueTree& tree)
    {
        if (schemaOf (tree) > writtenSchema)
            return true;

        const auto parameters = tree.getChildWithName (organParametersType);
        juce::int64 count = 0;
        // A longer parameter list counts as newer even if the schema number did not change. With
        // 66 parameters in the catalogue, a count of 67 refuses the whole state rather than
        // dropping the last entry.
        return parameters.isValid() && readInteger (parameters, "count", count) && count > organParameterCount;
    }

    // The order is shared with the values array in addHybridState and with the defaults, minima,
    // maxima and field assignments in restoreHybridState: index 3 is maximumAttenuation in each of
    // them. Insert or move an entry in all of these together. The strings are also the saved
    // property names, so renaming one makes older states fall back to its default.
    const char* const autoMixNames[11] = { "amount", "reaction", "recovery", "maximumAttenuation", "pianoConflict",
                                           "padConflict", "stringsConflict", "masterProtection", "lowMidZone",
                                           "midZone", "soloRoomLift" };
}

//==============================================================================
juce::ValueTree SolmeaOrganLayerProcessor::createState() const
{
    juce::ValueTree tree (stateType);
    tree.setProperty ("schema", writtenSchema, nullptr);
    tree.setProperty ("family", familyIndex (activeFamily()), nullptr);
    tree.setProperty ("quality", static_cast<int> (spec.quality), nullptr);
    // The unsigned seed is stored as a signed 64-bit number and cast back on load, which returns
    // the same bits. A seed with its top bit set is saved as a negative number and still restores
    // exactly.
    tree.setProperty ("seed", static_cast<juce::int64> (spec.seed), nullptr);
    // The sample rate and maximum block are written, but restoreGeneralState does not read them: a
    // loaded state runs at the rate and block size of the current spec.
    tree.setProperty ("sampleRate", spec.sampleRate, nullptr);
    // Limited before the cast, since a block size above the int range would otherwise be saved as
    // a different, possibly negative, number.
    tree.setProperty ("maximumBlock", static_cast<int> (std::min<std::uint64_t> (spec.maximumBlock, static_cast<std::uint64_t> (std::numeric_limits<int>::max()))), nullptr);
    tree.setProperty ("transistorEngineTrim", static_cast<double> (spec.transistorEngineTrim), nullptr);
    tree.setProperty ("pipeEngineTrim", static_cast<double> (spec.pipeEngineTrim), nullptr);
    tree.setProperty ("pipeTuningA", static_cast<double> (spec.pipeTuningA), nullptr);
    tree.setProperty ("pipeStereoWidth", static_cast<double> (spec.pipeStereoWidth), nullptr);
    addGeneralState (tree);
    addTransistorState (tree);
    addPipeState (tree);
    addHybridState (tree);
    return tree;
}

void SolmeaOrganLayerProcessor::addGeneralState (juce::ValueTree& tree) const
{
    juce::ValueTree child (organParametersType);
    // The count tells the reader how many "p" entries to expect. It lets a state with fewer
    // parameters load and one with more be recognised as newer.
    child.setProperty ("count", organParameterCount, nullptr);

    for (int id = 0; id < organParameterCount; ++id)
        child.setProperty (indexedIdentifier ("p", id), static_cast<double> (store.getPlain (id)), nullptr);

    child.setProperty ("midiVolume", static_cast<double> (midiVolume.load()), nullptr);
    child.setProperty ("midiExpression", static_cast<double> (midiExpression.load()), nullptr);

    for (int f = 0; f < 4; ++f)
        child.setProperty (indexedIdentifier ("trim", f), static_cast<double> (familyOutputTrims[f].load()), nullptr);

    tree.appendChild (child, nullptr);
}

void SolmeaOrganLayerProcessor::addTransistorState (juce::ValueTree& tree) const
{
    juce::ValueTree child (transistorType);
    child.setProperty ("profile", static_cast<int> (transistorProfile.load()), nullptr);
    child.setProperty ("vibratoEnabled", transistorVibratoEnabled.load() != 0, nullptr);
    // Marks the vibrato switch as a real choice. Without it restoreTransistorState would turn off
    // a vibrato saved as enabled at depth 0.55.
    child.setProperty ("vibratoIntentVersion", 1, nullptr);
    child.setProperty ("vibratoDepth", static_cast<double> (transistorVibratoDepth.load()), nullptr);
    child.setProperty ("drive", static_cast<double> (transistorDrive.load()), nullptr);
    child.setProperty ("stereoWidth", static_cast<double> (transistorStereoWidth.load()), nullptr);

    for (int t = 0; t < transistorTabCount; ++t)
        child.setProperty (indexedIdentifier ("tab", t), static_cast<double> (transistorTabLevels[t].load()), nullptr);

    tree.appendChild (child, nullptr);
}

void SolmeaOrganLayerProcessor::addPipeState (juce::ValueTree& tree) const
{
    juce::ValueTree child (pipeType);
    child.setProperty ("temperament", static_cast<int> (pipeTemperament.load()), nullptr);
    child.setProperty ("crescendo", static_cast<double> (pipeCrescendo.load()), nullptr);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        child.setProperty (indexedIdentifier ("swell", m), static_cast<double> (pipeSwell[m].load()), nullptr);
        child.setProperty (indexedIdentifier ("tremEnabled", m), pipeTremulantEnabled[m].load() != 0, nullptr);
        child.setProperty (indexedIdentifier ("tremDepth", m), static_cast<double> (pipeTremulantDepth[m].load()), nullptr);
        child.setProperty (indexedIdentifier ("tremRate", m), static_cast<double> (pipeTremulantRate[m].load()), nullptr);

        for (int r = 0; r < pipeRankCount; ++r)
            child.setProperty (matrixIdentifier ("rank", m, r), static_cast<double> (pipeRankLevels[m][r].load()), nullptr);

        // A manual is not coupled to itself, so the diagonal is neither written here nor read in
        // restorePipeState.
        for (int k = 0; k < pipeManualCount; ++k)
            if (k != m)
                child.setProperty (matrixIdentifier ("coupler", m, k), pipeCouplers[m][k].load() != 0, nullptr);
    }

    tree.appendChild (child, nullptr);
}

void SolmeaOrganLayerProcessor::addHybridState (juce::ValueTree& tree) const
{
    juce::ValueTree child (hybridType);
    const auto p = atomicAutoMixParameters();
    const float values[11] = { p.amount, p.reaction, p.recovery, p.maximumAttenuation, p.pianoConflict, p.padConflict,
                               p.stringsConflict, p.masterProtection, p.lowMidZone, p.midZone, p.soloRoomLift };

    child.setProperty ("enabled", p.enabled, nullptr);

    for (int i = 0; i < 11; ++i)
        child.setProperty (autoMixNames[i], static_cast<double> (values[i]), nullptr);

    // Only the low four bits are kept, so the saved number lies between 0 and 15, the range
    // restoreHybridState accepts.
    child.setProperty ("sidechainMask", static_cast<int> (p.sidechainMask & 0x0Fu), nullptr);

    const auto controls = atomicAutoMixControls();
    child.setProperty ("pianoEnvelope", static_cast<double> (controls.pianoEnvelope), nullptr);
    child.setProperty ("padEnvelope", static_cast<double> (controls.padEnvelope), nullptr);
    child.setProperty ("stringsEnvelope", static_cast<double> (controls.stringsEnvelope), nullptr);
    child.setProperty ("masterProximity", static_cast<double> (controls.masterProximity), nullptr);
    tree.appendChild (child, nullptr);
}

//==============================================================================
void SolmeaOrganLayerProcessor::getStateInformation (juce::MemoryBlock& destination) const
{
    destination.reset();

    // A kept newer state takes precedence over the live settings: as long as it is held, each save
    // returns its bytes and changes made in the meantime are not part of the result.
    if (keptNewerState.getSize() > 0)
    {
        destination = keptNewerState;
        return;
    }

    juce::MemoryOutputStream out (destination, false);
    createState().writeToStream (out);
}

// Null or empty data returns before anything is touched, so a kept newer state survives that call.
// Otherwise the bytes travel on beside the parsed tree, which lets restoreStateFrom keep a newer
// state byte for byte.
bool SolmeaOrganLayerProcessor::setStateInformation (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    // A state handed in replaces any state kept from a newer version, whether or not it can be read.
    if (stateOperationAllowed())
        keptNewerState.reset();

    const auto tree = readBoundedValueTree (data, size);

    if (! tree.isValid())
        return false;

    return restoreStateFrom (tree, data, size);
}

// There are no original bytes here, so a newer tree is serialised again before it is kept.
bool SolmeaOrganLayerProcessor::restoreState (const juce::ValueTree& tree)
{
    return restoreStateFrom (tree, nullptr, 0);
}

// Refusals up to the schema check leave the live parameters as they were. From the reset to
// defaults onward they are being replaced, so a later false, for instance from prepareEngines,
// does not mean that nothing changed. A newer state also returns false, although its bytes have
// been kept for the next save.
bool SolmeaOrganLayerProcessor::restoreStateFrom (const juce::ValueTree& tree, const void* originalBytes, std::size_t originalSize)
{
    if (! tree.hasType (stateType) || ! stateOperationAllowed())
        return false;

    keptNewerState.reset();

    // A state this organ cannot read completely is refused and kept as it came, so that the next save writes it
    // back instead of replacing it with defaults.
    if (isFromNewerVersion (tree))
    {
        if (originalBytes != nullptr)
        {
            keptNewerState.replaceAll (originalBytes, originalSize);
        }
        else
        {
            juce::MemoryBlock bytes;
            juce::MemoryOutputStream out (bytes, false);
            tree.writeToStream (out);
            // The stream may have allocated more than it wrote, and flush trims the block to the
            // written length. It is needed because bytes is copied while the stream still exists;
            // in getStateInformation the stream's destructor does the same.
            out.flush();
            keptNewerState = bytes;
        }

        return false;
    }

    const auto schema = schemaOf (tree);

    // Later schemas have already left above, so this turns away zero and negative numbers.
    if (schema != 1 && schema != 2)
        return false;

    // Changes are collected in a copy, so spec does not hold half-restored settings while the tree
    // is being read.
    auto working = spec;

    // Without a usable rate in the current spec the whole default spec is the starting point, not
    // just its rate.
    if (working.sampleRate < 32000.0)
        working = SolmeaOrganLayerPrepareSpec {};

    auto workingFamily = activeFamily();

    // Defaults go in first so that store entries and atomics absent from the tree do not keep
    // values from the previous sound. Family, quality, seed, engine trims, tuning and stereo width
    // behave differently: when absent they keep their current value through working and
    // workingFamily.
    store.resetToDefaults();
    initialiseAtomicDefaults();

    if (! restoreGeneralState (tree, schema, working, workingFamily))
        return false;

    const auto transistorChild = tree.getChildWithName (transistorType);
    const auto pipeChild = tree.getChildWithName (pipeType);
    const auto hybridChild = tree.getChildWithName (hybridType);

    if (transistorChild.isValid()) restoreTransistorState (transistorChild);
    if (pipeChild.isValid()) restorePipeState (pipeChild);
    if (hybridChild.isValid()) restoreHybridState (hybridChild);

    // Raised after the restored values are stored, so a thread that sees the new revision can also
    // see those values.
    configRevision.fetch_add (1);
    working.family = workingFamily;

    // Re-prepared without ever leaving the suspension: a block slipping in between would make the caller's next
    // structural step refuse, or render a state the caller is still completing.
    if (prepared.load())
    {
        if (! prepareEngines (working, false))
            return false;
    }
    else
    {
        // Without running engines the settings are only recorded for a later preparation. The
        // family and quality parameters are overwritten last so that they agree with the tree's
        // top-level "family" and "quality", even if the "p" entries said otherwise.
        spec = working;
        activeFamilyIndex.store (static_cast<std::uint32_t> (workingFamily));
        store.setPlain (OrganParam::family, static_cast<float> (workingFamily));
        store.setPlain (OrganParam::quality, static_cast<float> (working.quality));
    }

    return true;
}

// Handles three layouts: a tree with an OrganParameters child, a schema 1 tree without it, whose
// gain and MIDI values sit at the top level, and a schema 2 tree without it, which keeps the
// defaults. Results for the engines go into working and workingFamily; the rest is stored
// directly.
bool SolmeaOrganLayerProcessor::restoreGeneralState (const juce::ValueTree& tree, int schema,
                                                     SolmeaOrganLayerPrepareSpec& working, SolmeaOrganFamily& workingFamily)
{
    juce::int64 value = 0;

    // An index outside the enum's range is ignored rather than clamped: a stored 7 keeps the
    // current family instead of choosing the last one.
    if (readInteger (tree, "family", value) && value >= 0 && value <= 3)
        workingFamily = static_cast<SolmeaOrganFamily> (value);

    if (readInteger (tree, "quality", value) && value >= 0 && value <= 2)
        working.quality = static_cast<SolmeaOrganLayerQuality> (value);

    // A stored zero counts as no seed and leaves the current one. Only when that is zero too does
    // defaultSeed take over.
    if (readInteger (tree, "seed", value) && value != 0)
        working.seed = static_cast<std::uint64_t> (value);

    if (working.seed == 0)
        working.seed = defaultSeed;

    working.transistorEngineTrim = readClamped (tree, "transistorEngineTrim", working.transistorEngineTrim, 0.0f, 0.25f);
    working.pipeEngineTrim = readClamped (tree, "pipeEngineTrim", working.pipeEngineTrim, 0.0f, 0.25f);
    working.pipeTuningA = readClamped (tree, "pipeTuningA", working.pipeTuningA, 400.0f, 480.0f);
    working.pipeStereoWidth = readClamped (tree, "pipeStereoWidth", working.pipeStereoWidth, 0.0f, 1.0f);

    const auto parameters = tree.getChildWithName (organParametersType);

    if (parameters.isValid())
    {
        juce::int64 count = 0;
        // A missing or negative count gives 0: no "p" entry is read, but the MIDI values and trims
        // below still are. The upper bound keeps id inside the catalogue.
        const auto n = (readInteger (parameters, "count", count) && count >= 0 && count <= organParameterCount) ? static_cast<int> (count) : 0;

        // With a count of 60, p0 to p59 are read and the remaining parameters keep the defaults
        // set by resetToDefaults.
        for (int id = 0; id < n; ++id)
        {
            const auto& row = descriptor (id);
            float v = 0.0f;
            store.setPlain (id, readFinite (parameters, indexedIdentifier ("p", id), v) ? std::clamp (v, row.minimum, row.maximum) : row.defaultValue);
        }

        midiVolume.store (readClamped (parameters, "midiVolume", 1.0f, 0.0f, 1.0f));
        midiExpression.store (readClamped (parameters, "midiExpression", 1.0f, 0.0f, 1.0f));

        for (int f = 0; f < 4; ++f)
            familyOutputTrims[f].store (readClamped (parameters, indexedIdentifier ("trim", f), 1.0f, 0.0f, 2.0f));
    }
    else if (schema == 1)
    {
        // This layout has one output gain, while there are now four family trims. A gain of 1.4
        // becomes 1.4 in each trim, so the level is the same whichever family plays.
        const auto trim = readClamped (tree, "outputGain", 1.0f, 0.0f, 2.0f);

        for (auto& t : familyOutputTrims)
            t.store (trim);

        midiVolume.store (readClamped (tree, "midiVolume", 1.0f, 0.0f, 1.0f));
        midiExpression.store (readClamped (tree, "midiExpression", 1.0f, 0.0f, 1.0f));
        // Both are set to zero explicitly, whatever the catalogue defaults are, because this
        // layout carries no value for them.
        store.setPlain (OrganParam::performanceAttack, 0.0f);
        store.setPlain (OrganParam::performanceRelease, 0.0f);
    }
    else
    {
        midiVolume.store (1.0f);
        midiExpression.store (1.0f);
    }

    return validQuality (working.quality) && validFamily (workingFamily);
}

void SolmeaOrganLayerProcessor::restoreTransistorState (const juce::ValueTree& child) noexcept
{
    juce::int64 profile = 0;
    transistorProfile.store ((readInteger (child, "profile", profile) && profile >= 0 && profile <= 2) ? static_cast<std::uint32_t> (profile) : 0u);

    const auto depth = readClamped (child, "vibratoDepth", 0.55f, 0.0f, 1.0f);
    auto enabled = readBool (child, "vibratoEnabled", false);
    juce::int64 intent = 0;
    // An enabled vibrato at depth 0.55 comes back off without this mark and stays on with it; at
    // depth 0.6 it stays on either way. A missing depth also reads as 0.55 and so counts as the
    // default.
    const bool intentKnown = readInteger (child, "vibratoIntentVersion", intent) && intent == 1;

    // States written before the intent was recorded saved a vibrato switched on at its default depth although the
    // user never chose it: those come back switched off.
    if (! intentKnown && enabled && std::abs (depth - 0.55f) <= 1.0e-6f)
        enabled = false;

    transistorVibratoEnabled.store (enabled ? 1 : 0);
    transistorVibratoDepth.store (depth);
    transistorDrive.store (readClamped (child, "drive", 0.18f, 0.0f, 1.0f));
    transistorStereoWidth.store (readClamped (child, "stereoWidth", 0.22f, 0.0f, 1.0f));

    const auto defaults = TransistorOrganEngine::defaultTabLevels (0);

    for (int t = 0; t < transistorTabCount; ++t)
        transistorTabLevels[t].store (readClamped (child, indexedIdentifier ("tab", t), defaults[static_cast<std::size_t> (t)], 0.0f, 1.0f));
}

void SolmeaOrganLayerProcessor::restorePipeState (const juce::ValueTree& child) noexcept
{
    juce::int64 temperament = 1;
    // An absent or unknown temperament becomes 1, not 0; index 0 is a valid choice of its own.
    pipeTemperament.store ((readInteger (child, "temperament", temperament) && temperament >= 0 && temperament <= 3) ? static_cast<std::uint32_t> (temperament) : 1u);
    pipeCrescendo.store (readClamped (child, "crescendo", 0.0f, 0.0f, 1.0f));

    for (int m = 0; m < pipeManualCount; ++m)
    {
        pipeSwell[m].store (readClamped (child, indexedIdentifier ("swell", m), defaultPipeSwell[m], 0.0f, 1.0f));
        pipeTremulantEnabled[m].store (readBool (child, indexedIdentifier ("tremEnabled", m), false) ? 1 : 0);
        pipeTremulantDepth[m].store (readClamped (child, indexedIdentifier ("tremDepth", m), 0.42f, 0.0f, 1.0f));
        // The lower limit is 0.1, so a stored rate of 0 does not stop the tremulant; tremEnabled
        // is what switches it.
        pipeTremulantRate[m].store (readClamped (child, indexedIdentifier ("tremRate", m), defaultPipeTremulantRates[m], 0.1f, 12.0f));

        for (int r = 0; r < pipeRankCount; ++r)
        {
            float v = 0.0f;

            // There is no fallback here: a missing or non-finite rank level leaves the value that
            // initialiseAtomicDefaults has just set. Calling this method without that step would
            // keep ranks from the previous sound.
            if (readFinite (child, matrixIdentifier ("rank", m, r), v))
                pipeRankLevels[m][r].store (std::clamp (v, 0.0f, 1.0f));
        }

        for (int k = 0; k < pipeManualCount; ++k)
            if (k != m)
                pipeCouplers[m][k].store (readBool (child, matrixIdentifier ("coupler", m, k), false) ? 1 : 0);
    }
}

void SolmeaOrganLayerProcessor::restoreHybridState (const juce::ValueTree& child) noexcept
{
    // The three tables are read by column in the order of autoMixNames. Column 1, reaction,
    // defaults to 720 within 250 to 5000, so a stored 100 loads as 250 and a missing one as 720.
    static constexpr float defaults[11] = { 0.32f, 720.0f, 1900.0f, 3.0f, 0.72f, 0.86f, 0.58f, 0.9f, 0.65f, 0.72f, 0.45f };
    static constexpr float minima[11] = { 0, 250, 800, 0, 0, 0, 0, 0, 0, 0, 0 };
    static constexpr float maxima[11] = { 1, 5000, 10000, 6, 1, 1, 1, 1, 1, 1, 1 };

    float values[11];

    for (int i = 0; i < 11; ++i)
        values[i] = readClamped (child, autoMixNames[i], defaults[i], minima[i], maxima[i]);

    AutoMixParameters p;
    p.enabled = readBool (child, "enabled", true);
    p.amount = values[0];
    p.reaction = values[1];
    p.recovery = values[2];
    p.maximumAttenuation = values[3];
    p.pianoConflict = values[4];
    p.padConflict = values[5];
    p.stringsConflict = values[6];
    p.masterProtection = values[7];
    p.lowMidZone = values[8];
    p.midZone = values[9];
    p.soloRoomLift = values[10];

    juce::int64 mask = 15;
    // Values from 0 to 14 are taken as stored, and 15 is both the full mask and the fallback. A
    // mask of 0 therefore survives loading, while 16 or a negative number turns all four bits on.
    p.sidechainMask = (readInteger (child, "sidechainMask", mask) && mask >= 0 && mask <= 14) ? static_cast<std::uint32_t> (mask) : 15u;
    setHybridAutoMixParameters (p);

    autoMixControls[0].store (readClamped (child, "pianoEnvelope", 0.0f, 0.0f, 1.0f));
    autoMixControls[1].store (readClamped (child, "padEnvelope", 0.0f, 0.0f, 1.0f));
    autoMixControls[2].store (readClamped (child, "stringsEnvelope", 0.0f, 0.0f, 1.0f));
    autoMixControls[3].store (readClamped (child, "masterProximity", 0.0f, 0.0f, 1.0f));
}

//==============================================================================
bool SolmeaOrganLayerProcessor::changeQuality (int quality, juce::String& error)
{
    if (! prepared.load() || ! stateOperationAllowed())
    {
        error = juce::String::fromUTF8 ("O órgão não está pronto para mudar de qualidade.");
        return false;
    }

    // While a newer state is held, getStateInformation returns its bytes instead of the current
    // settings, so a changed quality would be missing from the next save.
    if (holdsNewerState())
    {
        error = juce::String::fromUTF8 ("Este órgão guarda um ajuste de uma versão mais nova do programa; a qualidade não foi mudada.");
        return false;
    }

    // When the new quality could not be prepared the engines are left unprepared, and the previous state only comes
    // back as settings: prepare them again so the layer keeps playing at its previous quality.
    return changeQualityKeepingPrevious (*this, quality, error, [this]
    {
        // If the engines are still prepared nothing is done; only unprepared ones are built again,
        // from the settings in spec at that moment.
        return prepared.load() || prepareEngines (spec, false);
    });
}

} // namespace solmeaorgan
