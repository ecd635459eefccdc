/*
 * Turns a snapshot of the layer engine into the title, the subtitle and at most five rows.
 * readEngineIntoProgramDisplayInput copies names, levels and session words out of the engine;
 * computeProgramDisplayContent then works from that copy and the callbacks it carries. An active
 * session folds its layers into its anchor, and this folding decides which layers are listed, how
 * channels are numbered and which label and icon a row gets. Layers are handled by engine index
 * throughout, while the numbers shown count visible layers.
 */
#include "audio/host/ProgramDisplayContent.h"
#include "engine/state/VedizurProcessor.h"

#include <algorithm>
#include <cmath>

namespace belvarion::audiohost
{

namespace
{
    using Input = ProgramDisplayInput;

    // The range test comes first because shifting a 32-bit value by a negative count, or by 32 or
    // more, is undefined.
    bool inMask (uint32_t mask, int layer) noexcept { return layer >= 0 && layer < 32 && ((mask >> layer) & 1u) != 0; }

    bool validLayer (int layer) noexcept { return layer >= 0 && layer < Input::numLayers; }

    /** The session's anchor counts as the whole program: active with layers of its own. */
    bool anchorOwnsProgram (const Input& in, int layer) noexcept
    {
        return in.sessionActive && in.sessionLayerMask != 0 && layer == in.sessionAnchorLayer;
    }

    /** A layer an active session hides: one of its own other than the anchor. */
    bool hiddenBySession (const Input& in, int layer) noexcept
    {
        return in.sessionActive && layer != in.sessionAnchorLayer && inMask (in.sessionLayerMask, layer);
    }

    // A layer whose engine has no "on" parameter counts as off.
    bool isOn (const ProgramLayerView& l) noexcept { return l.on.has_value() && *l.on >= 0.5f; }

    juce::String nameOf (const ProgramLayerView& l) { return l.timbreName.isNotEmpty() ? l.timbreName : l.instrumentName; }

    struct Plan
    {
        std::vector<int> visible;
        int sel = -1;

        int positionOf (int layer) const
        {
            const auto it = std::find (visible.begin(), visible.end(), layer);
            return it == visible.end() ? -1 : (int) (it - visible.begin());
        }

        // The number shown counts visible layers from 1. With a session on layers 2, 3 and 4
        // anchored at 2, layers 3 and 4 are hidden, so layer 5 sits at position 3 and shows as
        // channel 4. A layer not in the list falls back to its index plus one.
        int channelNumber (int layer) const
        {
            const int position = positionOf (layer);
            return position >= 0 ? position + 1 : layer + 1;
        }
    };

    // Adds the plus sign alone, since a negative number brings its own: 0 gives "+0.0 dB" and
    // -6.02 gives "-6.0 dB".
    juce::String levelText (float db)
    {
        return (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
    }
}

ProgramDisplayIcon iconForTimbreKind (int kind) noexcept
{
    using Icon = ProgramDisplayIcon;

    // A kind without a case, such as 0 for an unmatched name, gets no icon.
    switch (kind)
    {
        case 1: case 9: return Icon::Keys;
        case 2: return Icon::Drawbars;
        case 3: return Icon::Zigzag;
        case 5: case 6: return Icon::Wave;
        case 7: return Icon::Bell;
        case 10: case 11: return Icon::Module;
        default: return Icon::None;
    }
}

juce::String layerDisplayLabel (const ProgramDisplayInput& in, int layer)
{
    if (! validLayer (layer))
        return {};

    const auto& l = in.layers[(size_t) layer];

    // Both the session's program name and the timbre name that replaces it are returned without
    // prettyLabel. When both are empty the anchor is labelled like another layer, which can still
    // find an instrument name.
    if (anchorOwnsProgram (in, layer))
    {
        // The program's own name is shown as the program stores it.
        const auto programName = in.sessionProgramName.isNotEmpty() ? in.sessionProgramName : l.timbreName;

        if (programName.isNotEmpty())
            return programName;
    }

    auto name = nameOf (l);

    // These names fill the label only: the channel count in computeProgramDisplayContent goes by
    // nameOf and does not see them.
    if (name.isEmpty() && in.qaChannel == 9)
    {
        if (layer == 7)
            name = "QA Nivel C8";
        else if (layer == 8)
            name = "QA Nivel C9";
    }

    return in.prettyLabel != nullptr ? in.prettyLabel (name) : name;
}

ProgramDisplayContent computeProgramDisplayContent (const ProgramDisplayInput& in)
{
    ProgramDisplayContent out;

    if (! in.hasEngine)
    {
        out.title = "BELVARION";
        out.subtitle = "sem Solmea Live";
        return out;
    }

    Plan plan;
    plan.sel = in.selectedLayer;

    // A channel of the Nord program other than its anchor shows as the anchor: the program is one channel.
    if (validLayer (plan.sel) && hiddenBySession (in, plan.sel))
        plan.sel = in.sessionAnchorLayer;

    // Pushing in ascending order makes positions, and so channel numbers, follow the engine's
    // layer order.
    for (int layer = 0; layer < Input::numLayers; ++layer)
        if (! hiddenBySession (in, layer))
            plan.visible.push_back (layer);

    int channels = 0, active = 0;

    for (int layer : plan.visible)
    {
        const auto& l = in.layers[(size_t) layer];

        // The anchor counts as a channel even when unnamed, because it stands for the whole
        // session program.
        if (anchorOwnsProgram (in, layer) || nameOf (l).isNotEmpty())
        {
            ++channels;

            if (isOn (l))
                ++active;
        }
    }

    const auto dot = juce::String::fromUTF8 (" · ");
    juce::String prefix;

    // The range test guards the array index, as values outside 0..9 mean no scene. An existing
    // scene at index 2 without a name gives the prefix "3 · ".
    if (juce::isPositiveAndBelow (in.currentScene, Input::numScenes) && in.scenes[(size_t) in.currentScene].exists)
    {
        const auto& scene = in.scenes[(size_t) in.currentScene];
        prefix = (scene.name.isNotEmpty() ? scene.name : juce::String (in.currentScene + 1)) + dot;
    }

    juce::String count;

    // With five channels in use and three of them on, the text is "3 / 5 canais ativos"; the short
    // form appears when all are on.
    if (channels == 0)
        count = "Nenhum timbre";
    else if (active == channels)
        count = juce::String (channels) + " canais ativos";
    else
        count = juce::String (active) + " / " + juce::String (channels) + " canais ativos";

    if (in.masterMode)
    {
        out.title = "MASTER" + dot + prefix + count;
        out.subtitle = juce::String::fromUTF8 ("Saída principal");
    }
    else if (plan.sel < 0)
    {
        out.title = "Solmea Live";
        out.subtitle = prefix + count;
    }
    else
    {
        out.title = "Canal " + juce::String (plan.channelNumber (plan.sel)) + dot + prefix + count;
        const auto label = layerDisplayLabel (in, plan.sel);
        out.subtitle = label.isNotEmpty() ? label : juce::String ("vazio");
    }

    // Up to five rows: the selection (and the channel before it when it sits low in the list), then channels that
    // play and are on, then channels that play, then any.
    std::vector<int> chosen;
    // Refuses repeats and anything past the fifth row, so the passes below may overlap and their
    // order alone sets the priority. A selection of -1 is dropped here too.
    auto add = [&] (int layer)
    {
        if (! validLayer (layer) || hiddenBySession (in, layer) || chosen.size() >= 5
            || std::find (chosen.begin(), chosen.end(), layer) != chosen.end())
            return;

        chosen.push_back (layer);
    };

    if (! in.masterMode)
    {
        add (plan.sel);

        // With no session and layer 9 selected, the position is 9, so layers 9 and 8 are taken
        // first and the passes below fill the other three rows.
        if (const int position = plan.positionOf (plan.sel); position >= 5)
            add (plan.visible[(size_t) position - 1]);
    }

    for (int layer : plan.visible)
        if (layerDisplayLabel (in, layer).isNotEmpty() && isOn (in.layers[(size_t) layer]))
            add (layer);

    for (int layer : plan.visible)
        if (layerDisplayLabel (in, layer).isNotEmpty())
            add (layer);

    for (int layer : plan.visible)
        add (layer);

    // Layers were picked by priority; sorting restores engine order, so the channel numbers rise
    // down the display.
    std::sort (chosen.begin(), chosen.end());

    for (int layer : chosen)
    {
        const auto& l = in.layers[(size_t) layer];
        ProgramDisplayRow row;
        row.number = plan.channelNumber (layer);
        const auto label = layerDisplayLabel (in, layer);

        if (label.isEmpty())
        {
            row.label = juce::String::fromUTF8 ("—");
            row.empty = true;
            row.valueDb = -200.0f;
        }
        else
        {
            row.label = label;
            // Stays at -200 with an empty value text when the engine has no volume parameter.
            row.valueDb = -200.0f;

            if (l.volume.has_value())
            {
                const float v = *l.volume;

                // Written as a negated comparison so that NaN also lands here instead of reaching
                // log10. The threshold of 0.0001 equals -80 dB; a volume of 0.5 passes it and
                // becomes "-6.0 dB".
                if (! (v > 0.0001f))
                {
                    row.value = juce::String::fromUTF8 ("−∞");
                }
                else
                {
                    row.valueDb = std::max (20.0f * std::log10 (v), -100.0f);
                    row.value = levelText (row.valueDb);
                }
            }
        }

        row.on = isOn (l);
        row.highlighted = layer == plan.sel && ! in.masterMode;
        // Keeps the engine's layer index, which differs from row.number once a session hides an
        // earlier layer.
        row.levelChannel = layer;

        // The order matters: the anchor's icon wins over a hosted instrument, and a timbre's kind
        // is looked up only when neither applies. Without a lookup the kind is 0, hence no icon.
        if (anchorOwnsProgram (in, layer))
            row.icon = ProgramDisplayIcon::Keys;
        else if (l.hostedInstrument)
            row.icon = ProgramDisplayIcon::Module;
        else
            row.icon = iconForTimbreKind (in.kindForName != nullptr ? in.kindForName (l.timbreName) : 0);

        out.rows.push_back (std::move (row));
    }

    return out;
}

// Leaves the session program name, scenes, master mode, QA channel and kindForName as the caller
// set them.
void readEngineIntoProgramDisplayInput (VedizurProcessor& engine, ProgramDisplayInput& in)
{
    in.hasEngine = true;
    in.selectedLayer = engine.selectedLayer.load();
    // Captures nothing, so the snapshot's callback holds no reference to the engine.
    in.prettyLabel = [] (const juce::String& name) { return VedizurProcessor::prettyLabel (name); };

    {
        // Each lock has its own scope, so the names lock is released before the plug-in lock is
        // taken and this function never holds both.
        const juce::ScopedLock names (engine.namesLock);

        for (int i = 0; i < ProgramDisplayInput::numLayers; ++i)
        {
            const auto& layer = engine.layers[(size_t) i];
            auto& view = in.layers[(size_t) i];
            view.timbreName = layer.timbre;
            view.instrumentName = layer.vstName;
        }
    }

    {
        const juce::ScopedLock plugins (engine.pluginLock);

        for (int i = 0; i < ProgramDisplayInput::numLayers; ++i)
            in.layers[(size_t) i].hostedInstrument = engine.layers[(size_t) i].instrument != nullptr;
    }

    for (int i = 0; i < ProgramDisplayInput::numLayers; ++i)
    {
        const auto& layer = engine.layers[(size_t) i];
        auto& view = in.layers[(size_t) i];
        // A missing parameter becomes an empty optional, which the display tells apart from a
        // volume of zero: no text instead of "−∞".
        view.volume = layer.vol != nullptr ? std::optional<float> (layer.vol->get()) : std::nullopt;
        view.on = layer.on != nullptr ? std::optional<float> (layer.on->get() ? 1.0f : 0.0f) : std::nullopt;
    }

    // The session's words as the program session publishes them for every reader.
    in.sessionActive = engine.nordSessionActive.load (std::memory_order_acquire);
    // These relaxed reads must stay after the acquire load of the active flag, which keeps them
    // from being moved ahead of it.
    in.sessionAnchorLayer = engine.nordSessionAnchorLayer.load (std::memory_order_relaxed);
    in.sessionLayerMask = engine.nordSessionLayerMask.load (std::memory_order_relaxed);
}

} // namespace belvarion::audiohost
