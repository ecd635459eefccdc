/*
 * Builds the worship page: a card with one intensity slider and an automatic mix button, next to a
 * group of knobs for the single layers. Gestures leave through the parameter sink, and state comes
 * back through showSnapshot, which the page hands to both halves. The card sets its controls from
 * a snapshot without notification, so a refresh is not sent back to the sink as if the user had
 * moved something.
 */
#include "ui/organeditor/SolmeaOrganWorshipPage.h"

#include <cmath>

namespace belvarion::organ
{

WorshipMacroCard::WorshipMacroCard (SolmeaOrganParameterSink& s)
    : sink (s),
      panel ("WORSHIP INTENSITY", "BELVARION SIGNATURE", true),
      intensitySlider ("Vavazoz Intensity", SolmeaOrganParameterSlider::Presentation::linear, "%"),
      autoMixButton ("AUTO MIX")
{
    addAndMakeVisible (panel);
    addAndMakeVisible (intensitySlider);
    addAndMakeVisible (layers);
    addAndMakeVisible (autoMixButton);

    intensitySlider.onValueChange = [this]
    {
        sink.setParameter (SolmeaOrganParameter::worshipIntensity, intensitySlider.getNormalisedValue());
    };

    // The button must not toggle itself. A click asks the sink for the opposite of what is shown,
    // and showSnapshot changes the light once the state comes back. With self-toggling on, the
    // state would already be flipped when onClick runs, and the request would ask for the old
    // value.
    autoMixButton.setClickingTogglesState (false);
    autoMixButton.setTitle ("Automatic worship mix");
    autoMixButton.setDescription ("Keep the organ central while balancing worship layers");
    autoMixButton.setTooltip ("Automatic worship layer mixing");
    autoMixButton.onClick = [this] { sink.setAutoMixEnabled (! autoMixButton.getToggleState()); };
}

void WorshipMacroCard::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    const float intensity = s.parameter (SolmeaOrganParameter::worshipIntensity);
    intensitySlider.setNormalisedValue (intensity, juce::dontSendNotification);
    layers.setIntensity (intensity);

    // A NaN or infinite intensity is shown as 0%, because it has no integer to convert to. An
    // intensity of 0.42 reads "42%".
    const float shown = std::isfinite (intensity) ? intensity : 0.0f;
    panel.setDetail (juce::String ((int) std::nearbyint (shown * 100.0f)) + "%");

    autoMixButton.setToggleState (s.autoMixEnabled, juce::dontSendNotification);
    const juce::String text (s.autoMixEnabled ? "AUTO MIX ON" : "AUTO MIX OFF");

    if (autoMixButton.getButtonText() != text)
        autoMixButton.setButtonText (text);
}

void WorshipMacroCard::resized()
{
    panel.setBounds (getLocalBounds());
    const auto c = panel.getContentBounds();
    const int x = c.getX(), y = c.getY(), w = c.getWidth(), h = c.getHeight();

    // Every cut is bounded by the height still left, so a tiny card yields zero sizes, not
    // negative ones. Content of 400 by 300 gets a 150 by 50 button at the top right, 44 for the
    // layers at the bottom, and an 80 high slider centred in the 190 between the two gaps of 8.
    const int t = juce::jmin (h / 4, 50, h);
    const int a = juce::jmin (w, 150);
    autoMixButton.setBounds (x + w - a, y, a, t);

    const int gap = juce::jmin (h - t, 8);
    const int y2 = y + t + gap, h2 = h - t - gap;
    const int l = juce::jmin (h2 / 4, 44, h2);
    layers.setBounds (x, y2 + h2 - l, w, l);

    const int gap2 = juce::jmin (h2 - l, 8);
    const int h3 = h2 - l - gap2;
    const int sliderHeight = juce::jmin (h3, 80);
    intensitySlider.setBounds (x, y2 + (h3 - sliderHeight) / 2, w, sliderHeight);
}

//==============================================================================================================
WorshipEditingPage::WorshipEditingPage (SolmeaOrganParameterSink& sink)
    : EditingPageBase ("Assinatura Belvarion", "Vavazoz",
                       juce::String::fromUTF8 ("Um gesto constrói camadas, espaço e dinâmica ao redor do órgão.")),
      macroCard (sink),
      layerGroup (sink, "WORSHIP LAYER", "SCULPT",
                  { { "PAD", SolmeaOrganParameter::pad },
                    { "AIR", SolmeaOrganParameter::air },
                    { "STRINGS", SolmeaOrganParameter::strings },
                    { "SHIMMER", SolmeaOrganParameter::shimmer },
                    { "TEXTURE", SolmeaOrganParameter::texture },
                    { "DUCKING", SolmeaOrganParameter::ducking },
                    { "ATTACK", SolmeaOrganParameter::attack },
                    { "RELEASE", SolmeaOrganParameter::release } })
{
    addAndMakeVisible (macroCard);
    addAndMakeVisible (layerGroup);
}

void WorshipEditingPage::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    macroCard.showSnapshot (s);
    layerGroup.showSnapshot (s);
}

void WorshipEditingPage::resized()
{
    const auto body = bodyBounds();
    const int bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();

    // The choice depends on the width of the whole page, not of the body. Side by side, a body
    // 1000 wide gives 400 to the card, 10 to the gap and 590 to the knobs; the cap of 430 takes
    // hold from 1075.
    if (getWidth() >= 820)
    {
        const int cardWidth = juce::jmin (2 * bw / 5, 430, bw);
        macroCard.setBounds (bx, by, cardWidth, bh);
        const int gap = juce::jmin (bw - cardWidth, 10);
        layerGroup.setBounds (bx + cardWidth + gap, by, bw - cardWidth - gap, bh);
    }
    else
    {
        // Stacked, a body 600 high splits into 240, a gap of 10 and 350.
        const int cardHeight = juce::jmin (2 * bh / 5, 390, bh);
        macroCard.setBounds (bx, by, bw, cardHeight);
        const int gap = juce::jmin (bh - cardHeight, 10);
        layerGroup.setBounds (bx, by + cardHeight + gap, bw, bh - cardHeight - gap);
    }
}

} // namespace belvarion::organ
