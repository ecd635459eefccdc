// The pad synthesizer's sixteen programs, its parameter snapshots and its saved state ("PADSYNTH").

#include "pads/PadSynthProcessor.h"
#include "pads/PadStateXml.h"

namespace
{
    // Snapshots never carry the engine switch or the MIDI channel: they belong to the stage set-up, not the sound.
    bool travelsWithSnapshots (const juce::String& id)
    {
        // Capturing and applying both ask this, so a snapshot that names either id still cannot
        // change it.
        return id != "padEngineEnabled" && id != "padMidiChannel";
    }

    // A snapshot read from a state keeps at most this many values (a complete one has 161).
    constexpr int maxSnapshotValues = 1024;

    // A program name as renaming leaves it, whether typed or read from a saved state: trimmed, at most 40
    // characters, never empty.
    juce::String padProgramNameFrom (const juce::String& wanted, int index)
    {
        // Blank text falls back to a name counted from one: three spaces at index 4 give "Pad 5".
        const auto name = wanted.trim().substring (0, 40);
        return name.isNotEmpty() ? name : "Pad " + juce::String (index + 1);
    }
}

const char* const PadSynthProcessor::names[numFactoryPrograms] {
    "Warm Pad", "Heaven Pad", "Soft Pad", "Ambience Heaven", "Deep Atmos", "Cloud Pad", "Dark Pad", "Bright Ambience",
    "Ethereal", "Ocean Pad", "Air Pad", "Choir Pad", "Drone Pad", "Shimmer", "Space Pad", "Infinity"
};

// Matched by position in setStateInformation, so the order must stay as it is in states already
// saved.
const char* const PadSynthProcessor::legacyFactoryNames[numFactoryPrograms] {
    "Ambience Heaven", "Vavazoz Warm", "Prophetic Air", "Deep Prayer", "Sunday Glow", "Cloud Motion", "Wide Shimmer",
    "Soft Sanctuary", "Living Water", "Redemption", "Holy Atmosphere", "Quiet Altar", "Open Skies", "Velvet Pad",
    "Majestic Rise", "Custom Pad"
};

//==============================================================================
juce::ValueTree PadSynthProcessor::captureParameterState() const
{
    // Values are stored normalised, 0 to 1, as getValue() gives them; applyParameterState expects
    // the same scale.
    juce::ValueTree snapshot ("PARAMS");

    for (const auto& [id, parameter] : parametersById)
        if (travelsWithSnapshots (id))
            snapshot.setProperty (id, (double) parameter->getValue(), nullptr);

    return snapshot;
}

// Parameters the snapshot does not name keep their present value, and ids that match no parameter
// are passed over.
void PadSynthProcessor::applyParameterState (const juce::ValueTree& snapshot)
{
    if (! snapshot.isValid())
        return;

    for (int i = 0; i < snapshot.getNumProperties(); ++i)
    {
        const auto id = snapshot.getPropertyName (i).toString();

        if (! travelsWithSnapshots (id))
            continue;

        if (auto* parameter = getParameterById (id))
        {
            const auto value = (double) snapshot.getProperty (snapshot.getPropertyName (i));
            // A value from a saved state can be anything: 1.7 becomes 1.0, and NaN or infinity
            // becomes 0, before the host is told.
            parameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, std::isfinite (value) ? value : 0.0));
        }
    }
}

// Takes the value in the parameter's own units, such as -11 for padMasterDb, and stores it
// normalised. An unknown id leaves the program unchanged.
void PadSynthProcessor::setProgramActual (Program& program, const juce::String& id, float value)
{
    if (auto* parameter = getParameterById (id))
        program.snapshot.setProperty (id, (double) parameter->convertTo0to1 (value), nullptr);
}

void PadSynthProcessor::createFactoryPrograms()
{
    // Whatever the loop below does not set comes from the parameters as they stand at this call,
    // so the result depends on when it runs.
    const auto base = captureParameterState();

    for (int b = 0; b < numFactoryPrograms; ++b)
    {
        auto& program = programs[(size_t) b];
        program.name = names[b];
        // ValueTree copies share their data; without createCopy() all the programs would write
        // into one snapshot.
        program.snapshot = base.createCopy();

        // Runs 0, 1/3, 2/3, 1 within each group of four programs. Program 5 has t = 1/3, so its
        // master level is -10 dB.
        const auto t = (float) (b % 4) / 3.0f;
        const auto set = [this, &program] (const juce::String& id, float value) { setProgramActual (program, id, value); };

        set ("padMasterDb", 3.0f * t - 11.0f);
        set ("padReverbMix", 0.34f * t + 0.28f);
        set ("padChorusMix", 0.07f * (float) ((b + 1) % 4) + 0.12f);
        // Every third program, from 0 to 15, gets 0.22; the others lie between 0.08 and 0.18.
        set ("padDelayMix", b % 3 == 0 ? 0.22f : 0.1f * t + 0.08f);
        set ("padMacroAmbience", 0.4f * t + 0.38f);
        set ("padMacroReverb", 0.4f * t + 0.42f);

        for (int i = 0; i < numLayers; ++i)
        {
            // Layers 0 and 1 are on in every program and layer 2 joins from program 6. Layers left
            // off still get their values below, ready for when a player turns them on.
            const auto enabled = i < 2 || (i == 2 && b >= 6);
            const auto panAmount = 0.12f + 0.18f * t;

            set (layerId (i, "Enabled"), enabled ? 1.0f : 0.0f);
            set (layerId (i, "Cutoff"), 4200.0f * t + 900.0f * (float) i + 1200.0f);
            set (layerId (i, "Attack"), 0.8f * t + 0.3f * (float) i + 0.35f);
            set (layerId (i, "Release"), 4.5f * t + (float) i + 2.8f);
            set (layerId (i, "LfoRate"), 0.035f * (float) ((b + i) % 5) + 0.05f);
            set (layerId (i, "LfoDepth"), 0.05f * (float) ((b + i) % 4) + 0.07f);
            // Even layers take the negative side and odd ones the positive, by 0.12 to 0.30 as t
            // grows.
            set (layerId (i, "Pan"), i % 2 == 1 ? panAmount : -panAmount);
        }

        // Colours repeat after ten, so program 12 has colour 2; groups are four programs each, 0
        // to 3.
        set ("padColour", (float) (b % 10));
        set ("padGroup", (float) (b / 4));
    }
}

//==============================================================================
void PadSynthProcessor::setCurrentProgram (int index)
{
    // Edits to the outgoing program are kept by capturing them into its snapshot. This has to come
    // before applyParameterState, which overwrites the live values.
    const auto current = currentProgram.load();

    if (juce::isPositiveAndBelow (current, numFactoryPrograms))
        programs[(size_t) current].snapshot = captureParameterState();

    // An index out of range picks the nearest program, so 20 selects 15, whereas the name methods
    // below reject it.
    const auto chosen = juce::jlimit (0, numFactoryPrograms - 1, index);
    applyParameterState (programs[(size_t) chosen].snapshot);
    currentProgram.exchange (chosen);
    sendChangeMessage();
}

const juce::String PadSynthProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, numFactoryPrograms) ? programs[(size_t) index].name : juce::String();
}

void PadSynthProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (! juce::isPositiveAndBelow (index, numFactoryPrograms))
        return;

    programs[(size_t) index].name = padProgramNameFrom (newName, index);
    sendChangeMessage();
}

//==============================================================================
void PadSynthProcessor::appendStateXml (juce::XmlElement& parent, const juce::String& tag, const juce::ValueTree& snapshot)
{
    auto* element = parent.createNewChildElement (tag);

    for (int i = 0; i < snapshot.getNumProperties(); ++i)
    {
        const auto name = snapshot.getPropertyName (i);
        auto* p = element->createNewChildElement ("P");
        p->setAttribute ("id", name.toString());
        p->setAttribute ("v", (double) snapshot.getProperty (name));
    }
}

juce::ValueTree PadSynthProcessor::readStateXml (const juce::XmlElement& element)
{
    juce::ValueTree snapshot ("PARAMS");
    int read = 0;

    for (auto* child : element.getChildWithTagNameIterator ("P"))
    {
        const auto id = child->getStringAttribute ("id");

        // An empty name cannot be a property; it could never match a parameter either.
        if (id.isEmpty())
            continue;

        // Entries without an id are not counted, but repeated ids are, so the limit bounds the
        // work as well as the size.
        if (++read > maxSnapshotValues)
            break;

        // A repeated id keeps its last value and a missing "v" reads as 0. The range is not
        // checked here; applyParameterState does that.
        snapshot.setProperty (id, child->getDoubleAttribute ("v", 0.0), nullptr);
    }

    return snapshot;
}

void PadSynthProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("PADSYNTH");
    root.setAttribute ("version", 1);
    root.setAttribute ("currentProgram", currentProgram.load());
    // The live values are saved apart from the programs, because the current program's snapshot is
    // only refreshed when setCurrentProgram runs.
    appendStateXml (root, "PARAMETERS", captureParameterState());

    auto* list = root.createNewChildElement ("PROGRAMS");

    for (int i = 0; i < numFactoryPrograms; ++i)
    {
        auto* program = list->createNewChildElement ("PROGRAM");
        program->setAttribute ("index", i);
        program->setAttribute ("name", programs[(size_t) i].name);
        program->setAttribute ("favourite", favourites[(size_t) i] ? 1 : 0);
        appendStateXml (*program, "STATE", programs[(size_t) i].snapshot);
    }

    copyXmlToBinary (root, destData);
}

void PadSynthProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = belvarion::pads::readPadStateXml (data, sizeInBytes, belvarion::pads::padSynthStateRoot);

    // Unreadable data leaves the programs and parameters as they were.
    if (xml == nullptr)
        return;

    if (auto* list = xml->getChildByName ("PROGRAMS"))
    {
        for (auto* element : list->getChildWithTagNameIterator ("PROGRAM"))
        {
            // A missing index reads as -1 and is skipped like any other out of range; programs the
            // state does not mention keep what they have.
            const auto index = element->getIntAttribute ("index", -1);

            if (! juce::isPositiveAndBelow (index, numFactoryPrograms))
                continue;

            auto& program = programs[(size_t) index];
            const auto name = element->getStringAttribute ("name", "Pad " + juce::String (index + 1));

            // A name equal to the old factory name at this index was not chosen by the player, so
            // the program keeps its present one: "Deep Prayer" at index 3 is ignored, but at index
            // 5 it is taken.
            if (name != legacyFactoryNames[index])
                program.name = padProgramNameFrom (name, index);

            favourites[(size_t) index] = element->getBoolAttribute ("favourite", false);

            if (auto* state = element->getChildByName ("STATE"))
                program.snapshot = readStateXml (*state);
        }
    }

    if (auto* parameters = xml->getChildByName ("PARAMETERS"))
        applyParameterState (readStateXml (*parameters));

    // Stored directly rather than through setCurrentProgram, which would capture the live values
    // into the previously current program, overwriting a snapshot just loaded, and then replace
    // the restored parameters with the chosen program's.
    currentProgram.store (juce::jlimit (0, numFactoryPrograms - 1, xml->getIntAttribute ("currentProgram", 0)));
    sendChangeMessage();
}
