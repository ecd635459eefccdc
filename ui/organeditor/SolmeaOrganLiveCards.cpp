/*
 * Builds one LIVE card per kind: a titled panel with the controls that kind needs laid over it.
 * Data runs in two separate directions: a player's action goes to the sink, and showSnapshot
 * brings the resulting state back to the controls without notifying, so showing a value does not
 * send it again. The kind is fixed at construction and decides which control pointers are filled,
 * and both showSnapshot and resized rely on that. Layout then adapts the controls to the height
 * the card is given.
 */
#include "ui/organeditor/SolmeaOrganLiveCards.h"

#include <cmath>

namespace belvarion::organ
{

namespace
{
    /** value × 100 to the nearest integer (halves to even) followed by "%". */
    juce::String liveCardPercent (float value)
    {
        return juce::String ((int) std::nearbyint (value * 100.0f)) + "%";
    }
}

juce::String LivePerformanceCard::titleFor (int kind)
{
    // In the order of CardKind, which indexes it; a kind outside the seven gets an empty title.
    static const char* const titles[] = { "PERCUSSION", "CHORUS / VIBRATO", "DRIVE", "ROTARY", "EXPRESSION",
                                          "WORSHIP BLEND", "REVERB" };
    return kind >= 0 && kind < 7 ? juce::String (titles[kind]) : juce::String();
}

int LivePerformanceCard::chorusModeForOption (int option) noexcept
{
    // The four buttons OFF, V1, C2 and C3 stand for these mode numbers; modes 2, 3 and 4 have no
    // button of their own.
    static constexpr int modes[] = { 0, 1, 5, 6 };
    return modes[juce::jlimit (0, 3, option)];
}

// Gives a mode without its own button the nearest group: 2 shows as V1, 3 and 4 as C2, and
// anything above 5 as C3. Going from option to mode and back returns the same option, but not the
// reverse: mode 2 becomes option 1, which stands for mode 1. Showing a snapshot therefore must not
// write the mode back.
int LivePerformanceCard::chorusOptionForMode (int mode) noexcept
{
    if (mode <= 0)
        return 0;
    if (mode <= 2)
        return 1;
    return mode <= 5 ? 2 : 3;
}

LivePerformanceCard::LivePerformanceCard (int k, SolmeaOrganParameterSink& s)
    : kind (k), sink (s), panel (titleFor (k), {}, false)
{
    // Added before the controls so that they lie in front of the panel and receive the mouse.
    addAndMakeVisible (panel);
    createControls();
}

LivePerformanceCard::~LivePerformanceCard() = default;

void LivePerformanceCard::createSlider (const juce::String& label, SolmeaOrganParameter parameter,
                                        SolmeaOrganParameterSlider::Presentation presentation)
{
    parameterSlider = std::make_unique<SolmeaOrganParameterSlider> (label, presentation, "%");
    sliderParameter = parameter;
    auto* slider = parameterSlider.get();
    // The raw pointer stays valid for as long as the callback can run, because the slider it
    // points to owns the callback. The parameter is read from the member at the time of the
    // change.
    slider->onValueChange = [this, slider] { sink.setParameter (sliderParameter, slider->getNormalisedValue()); };
    addAndMakeVisible (*slider);
}

void LivePerformanceCard::createControls()
{
    using P = SolmeaOrganParameterSlider::Presentation;

    // Pointers that a kind does not fill stay null; resized tests for that, and a kind outside the
    // list ends up as a bare panel.
    switch (kind)
    {
        case percussion:
            percussionButton = std::make_unique<juce::TextButton> ("ON");
            // A click does not flip the button itself. It asks the sink for the opposite of the
            // state shown, and the button changes when a snapshot reports it, so it cannot drift
            // from the model.
            percussionButton->setClickingTogglesState (false);
            percussionButton->setTitle ("Percussion power");
            percussionButton->setDescription ("Enable or disable harmonic percussion");
            percussionButton->setTooltip ("Percussion on or off");
            percussionButton->onClick = [this] { sink.setPercussionEnabled (! percussionButton->getToggleState()); };
            addAndMakeVisible (*percussionButton);

            segmentedControl = std::make_unique<SolmeaOrganSegmentedControl> ("Percussion harmonic",
                                                                               std::vector<juce::String> { "2ND", "3RD" });
            // Index 0 is the second harmonic and 1 the third; showSnapshot makes the reverse
            // choice.
            segmentedControl->onSelectionChanged = [this] (int i) { sink.setPercussionHarmonic (i == 0 ? 2 : 3); };
            addAndMakeVisible (*segmentedControl);
            break;

        case chorusVibrato:
            segmentedControl = std::make_unique<SolmeaOrganSegmentedControl> (
                "Scanner chorus and vibrato", std::vector<juce::String> { "OFF", "V1", "C2", "C3" });
            segmentedControl->onSelectionChanged = [this] (int i) { sink.setChorusMode (chorusModeForOption (i)); };
            addAndMakeVisible (*segmentedControl);
            break;

        case drive:
            createSlider ("Drive", SolmeaOrganParameter::drive, P::rotary);
            break;

        case rotary:
            segmentedControl = std::make_unique<SolmeaOrganSegmentedControl> (
                "Rotary speed", std::vector<juce::String> { "STOP", "SLOW", "FAST", "BRAKE" });
            segmentedControl->onSelectionChanged = [this] (int i)
            {
                // The button's index is used directly as the mode number, so the order of the
                // labels must match the enum's values. An index outside 1 to 3 becomes stop.
                sink.setRotaryMode (i >= 1 && i <= 3 ? static_cast<SolmeaOrganRotaryMode> (i) : SolmeaOrganRotaryMode::stop);
            };
            addAndMakeVisible (*segmentedControl);
            break;

        case expression:
            createSlider ("Expression", SolmeaOrganParameter::expression, P::linear);
            break;

        case worshipBlend:
            createSlider ("Vavazoz Intensity", SolmeaOrganParameter::worshipIntensity, P::linear);
            worshipLayers = std::make_unique<SolmeaOrganWorshipLayers>();
            addAndMakeVisible (*worshipLayers);
            break;

        case reverb:
            createSlider ("Reverb", SolmeaOrganParameter::reverb, P::rotary);
            break;

        default:
            break;
    }
}

// Expects the controls that createControls made for this kind and uses most of them without a null
// test, so a new kind needs a matching branch in both methods.
void LivePerformanceCard::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    switch (kind)
    {
        case percussion:
        {
            percussionButton->setToggleState (s.percussionEnabled, juce::dontSendNotification);
            const juce::String text (s.percussionEnabled ? "ON" : "OFF");

            if (percussionButton->getButtonText() != text)
                percussionButton->setButtonText (text);

            // The harmonic is selected even while percussion is off, so the choice remains
            // visible; the lit state alone follows the power. A harmonic other than 2 shows as
            // 3RD.
            segmentedControl->setSelectedIndex (s.percussionHarmonic == 2 ? 0 : 1, juce::dontSendNotification);
            segmentedControl->setSelectionLit (s.percussionEnabled);
            panel.setDetail (s.percussionEnabled ? juce::String (s.percussionHarmonic) + "nd/rd" : juce::String ("Off"));
            break;
        }

        case chorusVibrato:
            segmentedControl->setSelectedIndex (chorusOptionForMode (s.chorusMode), juce::dontSendNotification);
            panel.setDetail (s.chorusMode == 0 ? "Scanner off" : "Scanner active");
            break;

        case drive:
        {
            const float v = s.parameter (SolmeaOrganParameter::drive);
            parameterSlider->setNormalisedValue (v, juce::dontSendNotification);
            // The wording changes at the threshold itself: a value just below 0.35 reads "Warm
            // valve", 0.35 reads "Driven amp".
            panel.setDetail (v < 0.35f ? "Warm valve" : "Driven amp");
            break;
        }

        case rotary:
        {
            const int mode = static_cast<int> (s.rotaryMode);
            // Other mode values fall back to index 0, which shows STOP and keeps the lookup in
            // `words` within its four entries.
            const bool moving = mode >= 1 && mode <= 3;
            segmentedControl->setSelectedIndex (moving ? mode : 0, juce::dontSendNotification);
            static const char* const words[] = { "Stop", "Slow", "Fast", "Brake" };
            panel.setDetail (words[moving ? mode : 0]);
            break;
        }

        case expression:
        case worshipBlend:
        {
            const float v = s.parameter (kind == expression ? SolmeaOrganParameter::expression
                                                            : SolmeaOrganParameter::worshipIntensity);
            parameterSlider->setNormalisedValue (v, juce::dontSendNotification);

            // Expression shares this branch but has no layer picture, hence the test. For
            // worshipBlend one value drives the slider, the picture and the percentage: 0.42 shows
            // as "42%".
            if (worshipLayers != nullptr)
                worshipLayers->setIntensity (v);

            panel.setDetail (liveCardPercent (v));
            break;
        }

        case reverb:
        {
            const float v = s.parameter (SolmeaOrganParameter::reverb);
            parameterSlider->setNormalisedValue (v, juce::dontSendNotification);
            panel.setDetail (v < 0.4f ? "Chapel" : "Wide space");
            break;
        }

        default:
            break;
    }
}

void LivePerformanceCard::resized()
{
    // The panel is sized before its content bounds are read, so they belong to the new size. It
    // sits at the card's origin, so its content coordinates also hold for the controls, which are
    // the card's children.
    panel.setBounds (getLocalBounds());
    const auto c = panel.getContentBounds();
    const int x = c.getX(), y = c.getY(), w = c.getWidth(), h = c.getHeight();

    if (kind == percussion)
    {
        // The power button takes a third of the width, at most 58: a content width of 150 gives
        // button 50, gap 5 and segments 95, while 240 gives 58, 5 and 177.
        const int b = juce::jmin (w / 3, 58, w);
        percussionButton->setBounds (x, y, b, h);
        // Limited to what the button leaves, so the segments' width cannot go below zero on a very
        // narrow card.
        const int g = juce::jmin (w - b, 5);
        segmentedControl->setBounds (x + b + g, y, w - b - g, h);
        return;
    }

    // Reached by chorusVibrato and rotary, whose segments fill the content; percussion has already
    // returned.
    if (segmentedControl != nullptr)
    {
        segmentedControl->setBounds (c);
        return;
    }

    if (parameterSlider == nullptr)
        return;

    if (kind == worshipBlend)
    {
        // The worship-layer picture takes the bottom third (at most 30 pixels); the slider the rest. On a low card
        // the picture gives way first, so the slider keeps the height of its value box; a picture lower than
        // 8 pixels would show nothing and is left out.
        int p = juce::jmin (h / 3, 30, h);
        // With h = 90 the first split is picture 30, gap 4 and slider 56, before the test against
        // the value box's height.
        int g = juce::jmin (h - p, 4);

        if (h - p - g < sliderValueBoxHeight)
        {
            // Shares the height out again in order of need: slider, then gap, then picture. Each
            // takes no more than is left, so p cannot become negative.
            const int sliderHeight = juce::jmin (h, sliderValueBoxHeight);
            g = juce::jmin (h - sliderHeight, 4);
            p = h - sliderHeight - g;

            if (p < 8)
                p = g = 0;
        }

        // So is one whose layer names would have to shrink below the card's captions to fit.
        if (p > 0 && ! SolmeaOrganWorshipLayers::namesFitIn (w, p))
            p = g = 0;

        // The picture is anchored to the bottom edge. Where it was dropped, p and g are both 0, so
        // it is hidden and the slider gets the full height.
        worshipLayers->setBounds (x, y + h - p, w, p);
        worshipLayers->setVisible (p > 0);
        parameterSlider->setBounds (x, y, w, h - p - g);
        return;
    }

    if (kind == drive || kind == reverb)
    {
        // The knob takes at most 96 pixels square less its value box below; one smaller than 40 across is too
        // small to read or to take (the short cards of the smallest window gave it 18): the slider then lies flat
        // with its value at its right, as on the low cards of the wider windows.
        constexpr int valueBoxBelow = 20, knobMargin = 10, smallestKnob = 40;
        // A content area of 200 x 96 gives min(96, 76) - 10 = 66 and keeps the knob; 200 x 60
        // gives 40 - 10 = 30 and lays the slider flat. Height 70 is the lowest that still gives a
        // knob, at exactly 40.
        const int knob = juce::jmin (juce::jmin (w, 96), juce::jmin (h, 96) - valueBoxBelow) - knobMargin;
        const bool horizontal = knob < smallestKnob;
        const auto wanted = horizontal ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag;

        // Style and text box change together, and just when the card crosses the limit, so
        // ordinary resizing leaves both alone.
        if (parameterSlider->getSliderStyle() != wanted)
        {
            parameterSlider->setSliderStyle (wanted);

            if (horizontal)
                parameterSlider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 22);
            else
                parameterSlider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, valueBoxBelow);
        }
    }

    // Tests the style rather than the kind, so a drive or reverb slider laid flat just above fills
    // the content too.
    if (parameterSlider->getSliderStyle() == juce::Slider::LinearHorizontal)
    {
        parameterSlider->setBounds (c);
        return;
    }

    // Otherwise the slider is centred in a box of at most 96 a side: content of 200 x 80 gives 96
    // x 80, moved 52 to the right.
    const int bw = juce::jmin (w, 96), bh = juce::jmin (h, 96);
    parameterSlider->setBounds (x + (w - bw) / 2, y + (h - bh) / 2, bw, bh);
}

} // namespace belvarion::organ
