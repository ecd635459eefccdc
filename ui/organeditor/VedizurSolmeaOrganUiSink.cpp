/*
 * Translates between the organ editor and one layer of the processor. Setters check or clamp their
 * input, look up the playing organ afresh and write to its parameter store, or to the layer's host
 * parameters for the on switch and the rotary choice. getUiSnapshot goes the other way: it starts
 * from a copy of the local model and lays the organ's live values over it. Controls without a
 * catalogue key live in that model alone. The current preset's id, name and category are also kept
 * here, since they are not read from the organ.
 */
#include "ui/organeditor/VedizurSolmeaOrganUiSink.h"

#include "engine/content/SolmeaOrganLayerSource.h"
#include "engine/state/VedizurProcessor.h"
#include "organ/OrganParameters.h"

#include <cmath>

using belvarion::organ::SolmeaOrganParameter;
using belvarion::organ::SolmeaOrganPresetSummary;
using belvarion::organ::SolmeaOrganQuality;
using belvarion::organ::SolmeaOrganRotaryMode;
using belvarion::organ::SolmeaOrganUiSnapshot;

namespace
{
    // Highest layer index accepted. The constructor clamps to it, so 20 becomes 13, and the later
    // indexing into the processor's arrays relies on that.
    constexpr int organSinkLastLayer = 13;

    /** The catalogue key each control writes, indexed by the control; null for the controls the sink keeps. */
    constexpr const char* organSinkControlKeys[belvarion::organ::solmeaOrganParameterCount] = {
        "organ.drive.amount", "organ.expression", "organ.reverb.amount", "organ.worship.intensity",
        "organ.character.age", "organ.contacts.click", "organ.character.leakage", "organ.character.crosstalk",
        "organ.character.hum", "organ.contacts.spread", "organ.electronics.transformer", nullptr, nullptr,
        "organ.amp.tone", "organ.rotary.horn.level", "organ.rotary.drum.level", "organ.rotary.mic.distance",
        "organ.rotary.mic.angle", "organ.rotary.stereo.width", "organ.rotary.room", nullptr, nullptr,
        "organ.worship.pad", "organ.worship.air", "organ.worship.strings", "organ.worship.shimmer", nullptr,
        "organ.worship.ducking", "organ.worship.attack", "organ.worship.release"
    };

    /** Nearest integer, halves to even, then clamped. */
    int organSinkRoundedPlain (float plain, int lo, int hi)
    {
        // NaN and infinity have no integer value, so they take the low bound before the cast. With
        // bounds 0 and 8, 2.5 gives 2, 3.5 gives 4, and 8.6 rounds to 9 and is clamped to 8.
        const float v = std::isfinite (plain) ? std::nearbyint (plain) : (float) lo;
        return juce::jlimit (lo, hi, (int) v);
    }

    float organSinkUnit (float v)
    {
        // The finite test is needed because NaN fails both comparisons of a clamp and would pass
        // through it unchanged.
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
    }

    SolmeaOrganPresetSummary organSinkPreset (const char* id, const char* name, const char* category, const char* tags,
                                              std::array<int, 9> drawbars, SolmeaOrganRotaryMode mode,
                                              float intensity, bool favourite)
    {
        SolmeaOrganPresetSummary p;
        p.id = id;
        p.name = name;
        p.category = category;
        p.tags = tags;
        p.drawbars = drawbars;
        p.rotaryMode = mode;
        p.worshipIntensity = intensity;
        p.favourite = favourite;
        return p;
    }

    /** The family a preset's organ is loaded with. */
    solmeaorgan::SolmeaOrganFamily organSinkPresetFamily (const juce::String& id)
    {
        // The ids must stay the same as in the constructor's preset list. One that is not named
        // here falls through to tonewheel without any error, as "gospel-fire" and "velvet-chapel"
        // do on purpose of the last line.
        if (id == "transistor-sun")
            return solmeaorgan::SolmeaOrganFamily::transistor;
        if (id == "cathedral-principal")
            return solmeaorgan::SolmeaOrganFamily::pipe;
        if (id == "soft-worship" || id == "open-heavens")
            return solmeaorgan::SolmeaOrganFamily::worshipHybrid;
        return solmeaorgan::SolmeaOrganFamily::tonewheel;
    }
}

VedizurSolmeaOrganUiSink::VedizurSolmeaOrganUiSink (VedizurProcessor& p, int layer)
    : processor (p), layerIndex (juce::jlimit (0, organSinkLastLayer, layer))
{
    // Starting values for the local model. For a control that has a catalogue id, getUiSnapshot
    // replaces the value as soon as an organ plays; for one without, it stands until setParameter
    // changes it.
    model.parameters[(size_t) SolmeaOrganParameter::amplifier] = 0.58f;
    model.parameters[(size_t) SolmeaOrganParameter::cabinet] = 0.46f;
    model.parameters[(size_t) SolmeaOrganParameter::acceleration] = 0.46f;
    model.parameters[(size_t) SolmeaOrganParameter::deceleration] = 0.62f;
    model.parameters[(size_t) SolmeaOrganParameter::texture] = 0.44f;

    using M = SolmeaOrganRotaryMode;
    presetSummaries = {
        organSinkPreset ("soft-worship", "Soft Vavazoz", "Vavazoz", "Warm - Pad - Wide", { 7, 3, 8, 6, 2, 3, 1, 0, 1 }, M::slow, 0.42f, true),
        organSinkPreset ("gospel-fire", "Gospel Fire", "Gospel", "Bright - Fast - Drive", { 8, 6, 8, 7, 5, 6, 4, 3, 3 }, M::fast, 0.18f, false),
        organSinkPreset ("velvet-chapel", "Velvet Chapel", "Classic", "Clean - Slow - Soft", { 6, 2, 7, 4, 1, 2, 0, 0, 0 }, M::slow, 0.12f, false),
        organSinkPreset ("open-heavens", "Open Heavens", "Vavazoz", "Shimmer - Air - Cinematic", { 7, 4, 8, 5, 3, 4, 2, 1, 2 }, M::slow, 0.88f, true),
        organSinkPreset ("cathedral-principal", "Cathedral Principal", "Pipe", "Pipe - Grand - Room", { 8, 5, 8, 7, 6, 5, 4, 3, 4 }, M::stop, 0.30f, false),
        organSinkPreset ("transistor-sun", "Transistor Sun", "Transistor", "Bite - Combo - Dry", { 4, 1, 8, 7, 4, 5, 2, 2, 2 }, M::fast, 0.06f, false),
    };

    // The clamp matters because selectPresentationForFamily ignores a family outside 0..3, which
    // would leave the current preset's id, name and category empty.
    selectPresentationForFamily (juce::jlimit (0, 3, layerFamily()));
}

int VedizurSolmeaOrganUiSink::catalogueIdFor (SolmeaOrganParameter parameter) noexcept
{
    const auto i = static_cast<int> (parameter);

    // The range test comes before the table lookup, so a value such as `count` never indexes past
    // the end.
    if (i < 0 || i >= belvarion::organ::solmeaOrganParameterCount || organSinkControlKeys[i] == nullptr)
        return -1;

    return solmeaorgan::organParameterIdForKey (organSinkControlKeys[i]);
}

solmeaorgan::SolmeaOrganLayerProcessor* VedizurSolmeaOrganUiSink::organ() const
{
    const auto l = (size_t) layerIndex;

    // A layer keeps its organ object for reuse after it gets other content; only an organ that plays counts.
    if (! processor.solmeaOrgan[l].load())
        return nullptr;

    // The cast gives null both for an empty slot and for a source of another kind. Callers should
    // ask again after a load and not keep the pointer, since the layer's processor may have been
    // replaced.
    auto* source = dynamic_cast<belvarion::engine::SolmeaOrganLayerSource*> (processor.organProcessors[l].get());
    return source != nullptr ? &source->processor() : nullptr;
}

int VedizurSolmeaOrganUiSink::layerFamily() const
{
    return processor.organFamily[(size_t) layerIndex];
}

void VedizurSolmeaOrganUiSink::selectPresentationForFamily (int family)
{
    static constexpr const char* presentations[4][3] = {
        { "velvet-chapel", "Velvet Chapel", "Classic" },
        { "transistor-sun", "Transistor Sun", "Transistor" },
        { "cathedral-principal", "Cathedral Principal", "Pipe" },
        { "soft-worship", "Soft Vavazoz", "Vavazoz" },
    };

    if (family < 0 || family > 3)
        return;

    currentPresetId = presentations[family][0];
    currentPresetName = presentations[family][1];
    currentPresetCategory = presentations[family][2];
}

// Builds the state on a copy, so reading never alters the model. Without an organ the local values
// are returned with the engine marked off; with one, the fields below are overwritten one group at
// a time.
SolmeaOrganUiSnapshot VedizurSolmeaOrganUiSink::getUiSnapshot() const
{
    auto s = model;
    auto* o = organ();

    // A layer without a playing organ has no preset of its own to show: the model's defaults stand.
    if (o == nullptr)
    {
        s.engineEnabled = false;
        return s;
    }

    namespace P = solmeaorgan::OrganParam;
    const auto& store = o->parameters();

    // The nine drawbars are taken to have consecutive ids from upper16 on; setDrawbar uses the
    // same sum, so drawbar 3 is upper16 + 3 in both directions.
    for (int i = 0; i < 9; ++i)
        s.drawbars[(size_t) i] = organSinkRoundedPlain (store.getPlain (P::upper16 + i), 0, 8);

    for (int p = 0; p < belvarion::organ::solmeaOrganParameterCount; ++p)
    {
        const int id = catalogueIdFor (static_cast<SolmeaOrganParameter> (p));

        // A control with no id keeps the value it has in the model.
        if (id >= 0)
            s.parameters[(size_t) p] = organSinkUnit (store.getNormalised (id));
    }

    // The cast relies on the enum having the same order as the numbers applyRotaryMode writes: 0
    // stop, 1 slow, 2 fast, 3 brake. Clamping to 0..3 keeps a stray stored value inside it.
    s.rotaryMode = static_cast<SolmeaOrganRotaryMode> (organSinkRoundedPlain (store.getPlain (P::rotaryMode), 0, 3));
    s.quality = static_cast<SolmeaOrganQuality> (organSinkRoundedPlain (store.getPlain (P::quality), 0, 2));
    s.percussionEnabled = store.getPlain (P::percussionEnabled) >= 0.5f;
    // Stored as a switch, shown as a harmonic: 0 reads as 2 and 1 reads as 3, the reverse of
    // setPercussionHarmonic.
    s.percussionHarmonic = store.getPlain (P::percussionHarmonic) < 0.5f ? 2 : 3;
    s.chorusMode = organSinkRoundedPlain (store.getPlain (P::scannerMode), 0, 6);
    s.tonewheelProfile = organSinkRoundedPlain (store.getPlain (P::tonewheelProfile), 0, 3);
    // What the hybrid runs: its auto-mix switch lives in the pending settings, not in the catalogue row.
    s.autoMixEnabled = o->atomicAutoMixParameters().enabled;

    const auto* on = processor.layers[(size_t) layerIndex].on;
    // A layer with no on parameter reads as off.
    s.engineEnabled = on != nullptr && on->get();
    s.midiConnected = true;
    // Follows sounding voices, not incoming messages, so it stays set for as long as the organ
    // counts an active voice.
    s.midiActivity = o->diagnostics().activeVoices != 0;
    s.cpuPercent = 0.0f;

    // The model's own status text remains unless a quality change was refused.
    if (refusedQualityReason.isNotEmpty())
        s.statusText = refusedQualityReason;

    s.presetId = currentPresetId;
    s.presetName = currentPresetName;
    s.presetCategory = currentPresetCategory;
    return s;
}

std::vector<SolmeaOrganPresetSummary> VedizurSolmeaOrganUiSink::getPresetSummaries() const
{
    return presetSummaries;
}

void VedizurSolmeaOrganUiSink::setDrawbar (int drawbar, int position)
{
    // A wrong drawbar index is dropped, because clamping it would move a different drawbar. A
    // wrong position is clamped, so 12 becomes 8.
    if (drawbar < 0 || drawbar > 8)
        return;

    if (auto* o = organ())
        o->setParameterPlain (solmeaorgan::OrganParam::upper16 + drawbar, (float) juce::jlimit (0, 8, position));
}

void VedizurSolmeaOrganUiSink::setParameter (SolmeaOrganParameter parameter, float value)
{
    const auto index = static_cast<int> (parameter);

    if (index < 0 || index >= belvarion::organ::solmeaOrganParameterCount)
        return;

    // Cleaned before the split, so the model and the organ both receive a finite value in 0..1.
    const float v = organSinkUnit (value);
    const int id = catalogueIdFor (parameter);

    if (id < 0)
    {
        // Kept by the sink alone: no engine stands behind these controls.
        model.parameters[(size_t) index] = v;
        return;
    }

    // With no organ playing the value is dropped; it is not held for an organ loaded later.
    if (auto* o = organ())
        o->setParameterNormalised (id, v);
}

// Writes a mode in two places that number it differently. The host choice has 0 slow, 1 stop and 2
// fast, while the organ's own parameter has 0 stop, 1 slow, 2 fast and 3 brake. Brake has no
// choice of its own, so it needs the special handling below.
void VedizurSolmeaOrganUiSink::applyRotaryMode (SolmeaOrganRotaryMode mode)
{
    auto* o = organ();

    if (o == nullptr)
        return;

    auto& layer = processor.layers[(size_t) layerIndex];
    auto& remembered = processor.lastRotaryChoice[(size_t) layerIndex].value;
    // Index 1, the stop choice, stands in when the layer has no rotary parameter.
    const int current = layer.rotMode != nullptr ? layer.rotMode->getIndex() : 1;
    const int family = layerFamily();

    int choice = 1;
    float plain = 0.0f;

    switch (mode)
    {
        case SolmeaOrganRotaryMode::stop:  choice = 1; plain = 0.0f; break;
        case SolmeaOrganRotaryMode::slow:  choice = 0; plain = 1.0f; break;
        case SolmeaOrganRotaryMode::fast:  choice = 2; plain = 2.0f; break;
        // Families 1 and 2 move the choice to stop on brake; the others leave it where it is.
        case SolmeaOrganRotaryMode::brake: choice = (family == 1 || family == 2) ? 1 : current; plain = 3.0f; break;
        default: return;
    }

    // The audio block rewrites the mode from the choice whenever the choice and the remembered choice differ, so
    // both are made to agree before the mode itself is written: a block that runs in between then finds nothing
    // to rewrite, and brake stays brake.
    const bool brakeKeepsChoice = mode == SolmeaOrganRotaryMode::brake && family != 1 && family != 2;

    if (brakeKeepsChoice)
    {
        // With the choice on fast, index 2, brake stores 2 as remembered and leaves the host
        // parameter alone; the organ then gets 3.0 and the choice still says fast.
        remembered.store (current);
    }
    else if (layer.rotMode != nullptr)
    {
        *layer.rotMode = choice;
        remembered.store (choice);
    }
    else if (mode == SolmeaOrganRotaryMode::brake)
    {
        remembered.store (current);
    }

    // This write must stay last, after the choice and the remembered choice agree.
    o->setParameterPlain (solmeaorgan::OrganParam::rotaryMode, plain);
}

void VedizurSolmeaOrganUiSink::setRotaryMode (SolmeaOrganRotaryMode mode)
{
    applyRotaryMode (mode);
}

void VedizurSolmeaOrganUiSink::setPercussionEnabled (bool enabled)
{
    if (auto* o = organ())
        o->setParameterPlain (solmeaorgan::OrganParam::percussionEnabled, enabled ? 1.0f : 0.0f);
}

void VedizurSolmeaOrganUiSink::setPercussionHarmonic (int harmonic)
{
    if (auto* o = organ())
        o->setParameterPlain (solmeaorgan::OrganParam::percussionHarmonic, harmonic == 2 ? 0.0f : 1.0f);
}

void VedizurSolmeaOrganUiSink::setChorusMode (int mode)
{
    if (auto* o = organ())
        o->setParameterPlain (solmeaorgan::OrganParam::scannerMode, (float) juce::jlimit (0, 6, mode));
}

void VedizurSolmeaOrganUiSink::setTonewheelProfile (int profile)
{
    if (auto* o = organ())
        o->setParameterPlain (solmeaorgan::OrganParam::tonewheelProfile, (float) juce::jlimit (0, 3, profile));
}

void VedizurSolmeaOrganUiSink::setAutoMixEnabled (bool enabled)
{
    auto* o = organ();

    if (o == nullptr)
        return;

    // The hybrid reads its auto-mix switch from the pending settings; the catalogue row follows so that a saved
    // state says the same.
    auto settings = o->atomicAutoMixParameters();
    // Only the switch is changed; whatever else the settings hold goes back as it was read.
    settings.enabled = enabled;
    o->setHybridAutoMixParameters (settings);
    o->setParameterPlain (solmeaorgan::OrganParam::worshipAutoMix, enabled ? 1.0f : 0.0f);
}

void VedizurSolmeaOrganUiSink::setQuality (SolmeaOrganQuality quality)
{
    if (organ() == nullptr)
        return;

    juce::String reason;

    // The processor may refuse the change. The reason is then kept for getUiSnapshot to show as
    // status text, with a general message in its place if none was given.
    if (processor.setSolmeaOrganQuality (layerIndex, static_cast<int> (quality), &reason))
    {
        refusedQualityReason.clear();
        return;
    }

    refusedQualityReason = reason.isNotEmpty()
                             ? reason
                             : juce::String::fromUTF8 ("Não foi possível mudar a qualidade do órgão.");
}

void VedizurSolmeaOrganUiSink::setEngineEnabled (bool enabled)
{
    // Writes the layer's host parameter, so it does not depend on an organ playing, unlike the
    // other engine setters.
    if (auto* on = processor.layers[(size_t) layerIndex].on)
        *on = enabled;
}

void VedizurSolmeaOrganUiSink::selectPreset (const juce::String& id)
{
    const SolmeaOrganPresetSummary* found = nullptr;

    for (const auto& p : presetSummaries)
    {
        if (p.id == id)
        {
            found = &p;
            break;
        }
    }

    // A layer that plays no organ is not turned into one from here.
    if (found == nullptr || organ() == nullptr)
        return;

    // Copied, so the values applied after the load do not depend on the list entry.
    const auto preset = *found;

    // The load comes first because the settings below belong on the organ it leaves in the layer.
    // If it fails, the current preset and the organ's settings are left as they were by this
    // method.
    if (! processor.loadSolmeaOrganIntoLayer (layerIndex, organSinkPresetFamily (preset.id), nullptr, false))
        return;

    currentPresetId = preset.id;
    currentPresetName = preset.name;
    currentPresetCategory = preset.category;
    refusedQualityReason.clear();

    // For "soft-worship" this sets the drawbars to 7 3 8 6 2 3 1 0 1, then the rotary to slow and
    // the intensity to 0.42. Each step looks the organ up again, so none of them holds a pointer
    // from before the load.
    for (int i = 0; i < 9; ++i)
        setDrawbar (i, preset.drawbars[(size_t) i]);

    applyRotaryMode (preset.rotaryMode);

    if (auto* o = organ())
        o->setParameterNormalised (solmeaorgan::OrganParam::worshipIntensity, organSinkUnit (preset.worshipIntensity));
}

void VedizurSolmeaOrganUiSink::setPresetFavourite (const juce::String& id, bool favourite)
{
    for (auto& p : presetSummaries)
    {
        // An unknown id changes nothing. The mark is kept in this object's list and lasts only as
        // long as the object does.
        if (p.id == id)
        {
            p.favourite = favourite;
            return;
        }
    }
}
