/*
 * Turns the current snapshot, together with the canvas's own selections and dial angles, into knob
 * positions from 0 to 1 and LED inputs, and hashes both so that a refresh can tell whether the
 * panel changed. Mapped controller values run the other way: they become a fader level, a drawbar
 * step or a relative knob movement, and one that matches the present state ends there. The pedal
 * functions depend on the layout alone and work out rectangles around the drawn panel from
 * computeView.
 */
#pragma once
// header-check: part of ui/nordpanel/NordStage4FaithfulCanvas.h

// The live layer of the panel canvas: where each rotary control stands, the controls that follow interaction, faders,
// drawbars, the two displays and the value readout, the keys in play and the split markers, the change detection
// that decides whether a new snapshot repaints, and the controller values and presses mapped to panel controls.
// Included by NordStage4FaithfulCanvas.h only. Message thread.

namespace belvarion::nord
{

namespace canvasdetail
{
    constexpr float scaleAtKeysBack = 0.9734168f;

    /** Nearest integer of a float product, halves to even. */
    inline int roundEven (float v) { return (int) std::nearbyint (v); }

    // Round items keep their centre in x, y and their radius in w, with h ignored; other items
    // keep their top left corner and size. A round item with x 100, y 50, w 10 gives a 20 by 20
    // box at 90, 40.
    inline juce::Rectangle<float> liveRect (const faithful::Item& it)
    {
        return faithful::isRound (it.kind) ? juce::Rectangle<float> (it.x - it.w, it.y - it.w, 2.0f * it.w, 2.0f * it.w)
                                           : juce::Rectangle<float> (it.x, it.y, it.w, it.h);
    }

    inline float over127 (int v) { return juce::jlimit (0.0f, 1.0f, (float) v / 127.0f); }

    /** Draws a text fitted to one line: shrunk horizontally down to `minScale`, then cut with an ellipsis. */
    inline void fitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Justification j, float minScale)
    {
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || text.isEmpty())
            return;

        g.drawFittedText (text, r.getSmallestIntegerContainer().withX ((int) std::floor (r.getX())), j, 1, minScale);
    }
}

//==============================================================================
// Positions.

template <typename E>
float NordStage4FaithfulCanvas<E>::knobNorm (Id id) const
{
    const auto& s = snapshot;
    const auto& fx = s.fx;
    const auto* program = activeProgram();
    const auto* layer = program != nullptr ? &program->synth.layers[(size_t) juce::jlimit (0, 2, synthSub)] : nullptr;
    using canvasdetail::over127;

    // Encoders 102 to 104 arrive here as k from 0 to 2, and the open synth page picks what they
    // show. On the last page the vibrato delay counts from 1, so 1 gives 0 and 30 gives 1; without
    // an active program that page reads 0.
    auto encoder = [&] (int k) -> float
    {
        switch (juce::jlimit (0, 3, synthPage))
        {
            case 0: return s.synthKnobs[(size_t) (4 + k)];
            case 1: return s.synthKnobs[(size_t) k];
            case 2: return k == 0 ? s.synthKnobs[3] : k == 1 ? s.glide : (float) s.synthUnison / 3.0f;
            default:
                if (layer == nullptr) return 0.0f;
                return k == 0 ? over127 (layer->vibratoRate) : k == 1 ? (float) layer->vibratoAmount / 50.0f
                                                                      : (float) (layer->vibratoDelay - 1) / 29.0f;
        }
    };

    switch (id)
    {
        case 3: return masterLevelValue;
        case 5: return over127 (s.rotaryDrive);
        // Whatever the dial angle, the sine folds it into 0 to 1: angle 0 gives 0.5 and a quarter
        // turn gives 1.
        case 57: return 0.5f + 0.5f * std::sin (pianoModelDialAngle);
        case 72: return 0.5f + 0.5f * std::sin (programDialAngle);
        case 102: case 103: case 104: return encoder (id - 102);
        case 111: return layer != nullptr ? over127 (layer->arpRate) : 0.5f;
        case 113: return layer != nullptr ? over127 (layer->arpRange) : 0.0f;
        case 116: return s.glide;
        case 120: return layer != nullptr ? over127 (layer->lfoAmount) : 0.0f;
        case 121: return layer != nullptr ? over127 (layer->lfoRate) : 0.5f;
        case 125: return s.synthKnobs[3];
        case 129: return s.synthKnobs[2];
        case 130: return s.synthKnobs[0];
        case 131: return s.synthKnobs[1];
        case 141: return over127 (fx.mod1Rate);
        case 142: return over127 (fx.mod1Amount);
        case 151: return over127 (fx.mod2Rate);
        case 152: return over127 (fx.mod2Amount);
        case 161: return over127 (fx.ampDrive);
        case 162: return s.eqMidFreq;
        case 163: return s.eqBass;
        case 164: return s.eqMid;
        case 165: return s.eqTreble;
        case 174: return juce::jlimit (0.0f, 1.0f, (float) fx.delayTempo / 16383.0f);
        case 175: return over127 (fx.delayFeedback);
        case 176: return over127 (fx.delayMix);
        case 189: return over127 (fx.compAmount);
        case 202: return over127 (fx.reverbAmount);
        // A round control without a case reports the middle. It adds a constant to the signature,
        // and a mapped value acts on it as an offset: 0.8 reaches knobDelta as 0.3.
        default: return 0.5f;
    }
}

template <typename E>
faithful::LedInputs NordStage4FaithfulCanvas<E>::ledInputs() const
{
    faithful::LedInputs in;
    in.snapshot = &snapshot;
    in.program = activeProgram();
    in.selectedOrganLayer = organSub;
    in.selectedPianoLayer = pianoSub;
    in.selectedSynthLayer = synthSub;
    in.liveMode = liveMode;
    in.morphSource = morphSource;
    in.soloMode = lastSoloKind;
    in.soloMask = processor.nordSoloMask.load (std::memory_order_relaxed);
    in.libraryBrowseSection = libraryBrowse;
    in.synthDisplayPage = synthPage;
    in.currentProgramButton = currentProgramButton();
    return in;
}

//==============================================================================
// Change detection.

template <typename E>
std::uint64_t NordStage4FaithfulCanvas<E>::panelStateSignature() const
{
    constexpr std::uint64_t multiplier = 0x100000001b3ull;
    std::uint64_t h = 0x14650fb0739d0383ull;

    for (const auto& it : faithful::itemTable())
    {
        // MASTER LEVEL follows the channel volume, which the canvas's own timer already repaints.
        if (it.id == 0 || it.id == 3 || ! faithful::isRound (it.kind))
            continue;

        // A position that is no number (or far out of range) hashes as the lowest 32-bit value instead of an
        // undefined conversion.
        const double scaled = std::nearbyint ((double) (knobNorm (it.id) * 4096.0f));
        // Positions count in steps of 1/4096: 0.5 gives 2048, and 0.50005 gives 2048.2, which is
        // still 2048 and leaves the hash as it was. The comparison is false for a NaN, which is
        // how it reaches the fallback.
        const auto position = std::abs (scaled) < 2.0e9 ? (std::int32_t) scaled : std::numeric_limits<std::int32_t>::min();
        h = (h ^ (std::uint64_t) (std::int64_t) position) * multiplier;
    }

    const auto in = ledInputs();

    for (const auto& led : faithful::ledTable())
    {
        const std::uint32_t colour = faithful::ledState (led, in) ? faithful::litLedColour (led, in) : 0u;
        h = (h ^ (std::uint64_t) colour) * multiplier;
    }

    return h;
}

template <typename E>
bool NordStage4FaithfulCanvas<E>::updateDisplaySnapshot (const DisplaySnapshot& next)
{
    // Compared before anything is copied: most refreshes change nothing and must cost no string assignment.
    if (next == snapshot)
    {
        // Equal snapshots do not settle it: the layer selections, the synth page, live mode and
        // the dial angles are kept outside the snapshot and show up only in the signature.
        const auto signature = panelStateSignature();

        if (signature == lastPanelSignature)
            return false;

        lastPanelSignature = signature;
    }
    else
    {
        // The copy comes first because the signature reads the member. Hashed before the copy, it
        // would describe the old state, and the next unchanged refresh would repaint for nothing.
        snapshot = next;
        lastPanelSignature = panelStateSignature();
    }

    repaint();
    return true;
}

//==============================================================================
// Mapped input.

template <typename E>
void NordStage4FaithfulCanvas<E>::setMappedValue (Id id, float value)
{
    // A value that is no number would round to nothing meaningful: dropped like any value that changes nothing.
    if (std::isnan (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    const auto fader = canvasdetail::faderLayer (id);

    if (fader.first >= 0)
    {
        const int section = fader.first, sub = fader.second, slot = slotOf (section, sub);
        // 0.5 gives 63.5, which rounds to the even 64. A controller that resends a value, or moves
        // within one level, returns below before any callback, message or processor call.
        const int level = canvasdetail::roundEven (value * 127.0f);

        if (level == snapshot.layerLevel[(size_t) slot])
            return;

        hudControl = id;
        faderSection = section;
        faderSub = sub;
        if (onLayersChanged) onLayersChanged();
        processor.setNordProgramSubLayerLevel (channel, section, sub, level);
        writeBackLayer (section, sub, juce::jlimit (0, 127, level));
        showHud (canvasdetail::layerName (section, sub) + "  " + juce::String (canvasdetail::roundEven (value * 100.0f)) + "%");
        notifyMutated();
        return;
    }

    // Ids 29 to 37 are nine drawbars with settings 0 to 8. For id 31 a value of 0.3 gives 2.4, so
    // index 2 is set to 2 and the message reads "DRAWBAR 3: 2".
    if (id >= 29 && id <= 37)
    {
        const int index = id - 29;
        const int setting = canvasdetail::roundEven (value * 8.0f);

        if (setting == snapshot.drawbars[(size_t) index])
            return;

        hudControl = id;
        processor.setNordProgramOrganDrawbar (channel, organSub, index, setting);
        // Updated here rather than at the next refresh, so that the following controller message
        // is compared with the setting just sent.
        snapshot.drawbars[(size_t) index] = setting;
        showHud ("DRAWBAR " + juce::String (index + 1) + ": " + juce::String (setting));
        notifyMutated();
        return;
    }

    if (faithful::isRound (faithful::item (id).kind))
    {
        // knobDelta takes a movement, not a position, so the target becomes the distance from
        // where the knob stands: from 0.25 to 0.75 it is 0.5. Dropping tiny distances also leaves
        // the sign test below with a real direction.
        const float delta = value - knobNorm (id);

        if (std::abs (delta) < 0.0001f)
            return;

        // The carry starts at a half step so the knob lands on the nearest whole step and keeps no remainder.
        knobRemainder = delta > 0.0f ? 0.5f : -0.5f;
        knobDelta (id, delta);
        knobRemainder = 0.0f;
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::pressMapped (Id id, bool shifted)
{
    // Id 0, the keyboard and ids beyond it are turned away before the item lookup.
    if (id <= 0 || id >= faithful::keyboardId)
        return;

    if (faithful::isRound (faithful::item (id).kind))
    {
        if (shifted)
            toggleMasterClockSync (id);
        return;
    }

    handleButtonPress (id, shifted ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
    repaint();
}

//==============================================================================
// Pedal areas.

template <typename E>
juce::Rectangle<int> NordStage4FaithfulCanvas<E>::getPedalRestArea() const
{
    const auto view = computeView();
    const auto B = getLocalBounds().toFloat();
    auto rounded = [] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> ((int) std::nearbyint (x), (int) std::nearbyint (y), (int) std::nearbyint (w), (int) std::nearbyint (h));
    };

    if (! view.twoRow)
    {
        // The mapping is 2130 photo units wide, and the area ends 29 units below its top. With the
        // mapping at y 100 and 1065 wide, 29 units are 14.5 pixels, so for bounds starting at 0
        // the height is 114.5 - 8 = 106.5, rounded to 106.
        const auto& V = view.upper;
        return rounded (V.getX() + 0.03f * V.getWidth(), B.getY() + 8.0f, 0.72f * V.getWidth(),
                        V.getY() + V.getWidth() * 29.0f / 2130.0f - B.getY() - 8.0f);
    }

    const float L = juce::jmin (view.upperClip.getX(), view.lowerClip.getX());
    const float K = view.keysTop;
    // Width of the margin left of both rows, less 8 pixels on either side. A margin of 200 gives
    // 184 and is used; one of 160 gives 144, under the limit of 150, and the area moves below
    // keysTop at 60% of the width.
    const float F = juce::jmax (juce::jmax (L - B.getX(), 0.0f) - 16.0f, 0.0f);

    if (F >= 150.0f)
        return rounded (juce::jmin (L, B.getX()) + 8.0f, juce::jmin (K, B.getY()) + 8.0f, F,
                        juce::jmax (juce::jmax (K - B.getY(), 0.0f) - 16.0f, 0.0f));

    return rounded (B.getX() + 8.0f, K + 8.0f, juce::jmax (0.6f * B.getWidth() - 16.0f, 0.0f),
                    juce::jmax (B.getBottom() - K - 16.0f, 0.0f));
}

template <typename E>
std::vector<typename NordStage4FaithfulCanvas<E>::PedalArea> NordStage4FaithfulCanvas<E>::getPedalFreeAreas() const
{
    const auto view = computeView();
    const auto B = getLocalBounds().toFloat();
    std::vector<PedalArea> areas;

    auto consider = [&areas] (float x, float y, float w, float h, bool below)
    {
        // The size limits apply after the 8 pixel margins, so a raw area needs at least 76 by 56
        // to be listed. Sides without room arrive as 0 and drop out here.
        const float w2 = juce::jmax (w - 16.0f, 0.0f), h2 = juce::jmax (h - 16.0f, 0.0f);

        if (w2 >= 60.0f && h2 >= 40.0f)
            areas.push_back ({ { (int) std::nearbyint (x + 8.0f), (int) std::nearbyint (y + 8.0f), (int) std::nearbyint (w2),
                                 (int) std::nearbyint (h2) }, below });
    };

    if (view.twoRow)
    {
        const float L = juce::jmin (view.upperClip.getX(), view.lowerClip.getX());
        const float R = juce::jmax (view.upperClip.getRight(), view.lowerClip.getRight());
        const float K = view.keysTop, T = view.lowerClip.getBottom(), top1 = view.upperClip.getY();
        // Left, right, above the rows, then the gap between the lower row and the keys. The areas
        // can overlap, since the side columns and the full-width band above both reach the top
        // corners, so the list is not a tiling.
        consider (juce::jmin (L, B.getX()), juce::jmin (K, B.getY()), juce::jmax (L - B.getX(), 0.0f), juce::jmax (K - B.getY(), 0.0f), false);
        consider (R, juce::jmin (B.getY(), K), juce::jmax (B.getRight() - R, 0.0f), juce::jmax (K - B.getY(), 0.0f), false);
        consider (B.getX(), juce::jmin (top1, B.getY()), B.getWidth(), juce::jmax (top1 - B.getY(), 0.0f), false);
        consider (B.getX(), juce::jmin (T, K), B.getWidth(), juce::jmax (K - T, 0.0f), false);
    }
    else
    {
        const auto& V = view.upper;
        const float U = V.getY() + V.getWidth() * 29.0f / 2130.0f;
        consider (B.getX(), juce::jmin (B.getY(), U), B.getWidth(), juce::jmax (U - B.getY(), 0.0f), false);
        consider (B.getX(), V.getBottom(), B.getWidth(), juce::jmax (B.getBottom() - V.getBottom(), 0.0f), true);
    }

    return areas;
}

} // namespace belvarion::nord

#include "ui/nordpanel/NordStage4FaithfulCanvasDisplays.h"
