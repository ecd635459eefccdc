/*
 * Builds the organ's character page and lays it out. Edits of the profile selector go to the sink,
 * and the three knob groups are given the same sink; showSnapshot carries state the other way,
 * into the selector and each group. The sink is held by reference, so it must outlive the page.
 */
#include "ui/organeditor/SolmeaOrganCharacterPage.h"

namespace belvarion::organ
{

using CharacterParameter = SolmeaOrganParameter;

CharacterEditingPage::CharacterEditingPage (SolmeaOrganParameterSink& s)
    : EditingPageBase (juce::String::fromUTF8 ("Personalidade do órgão"), "Character",
                       juce::String::fromUTF8 ("Do desgaste das tonewheels à resposta do amplificador.")),
      sink (s),
      profileControl ("Tonewheel profile", { "CLEAN", "AGED", "ROAD", "CUSTOM" }),
      tonewheelGroup (s, "TONEWHEEL", "SOURCE",
                      { { "AGE", CharacterParameter::age },
                        { "TONE", CharacterParameter::tone },
                        { "TRANSFORMER", CharacterParameter::transformer } }),
      contactsGroup (s, "CONTACTS & LEAKAGE", "ARTICULATION",
                     { { "KEY CLICK", CharacterParameter::keyClick },
                       { "LEAKAGE", CharacterParameter::leakage },
                       { "CROSSTALK", CharacterParameter::crosstalk },
                       { "HUM", CharacterParameter::hum },
                       { "CONTACT", CharacterParameter::contact } }),
      amplifierGroup (s, "AMPLIFIER & CABINET", "OUTPUT",
                      { { "DRIVE", CharacterParameter::drive },
                        { "AMPLIFIER", CharacterParameter::amplifier },
                        { "CABINET", CharacterParameter::cabinet },
                        { "REVERB", CharacterParameter::reverb } })
{
    addAndMakeVisible (profileControl);
    addAndMakeVisible (tonewheelGroup);
    addAndMakeVisible (contactsGroup);
    addAndMakeVisible (amplifierGroup);
    profileControl.onSelectionChanged = [this] (int i) { sink.setTonewheelProfile (i); };
}

void CharacterEditingPage::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    // Without a notification the selector skips onSelectionChanged, so showing a snapshot doesn't
    // send the profile back to the sink.
    profileControl.setSelectedIndex (s.tonewheelProfile, juce::dontSendNotification);
    tonewheelGroup.showSnapshot (s);
    contactsGroup.showSnapshot (s);
    amplifierGroup.showSnapshot (s);
}

void CharacterEditingPage::resized()
{
    const auto body = bodyBounds();
    const int bx = body.getX(), bw = body.getWidth(), bh = body.getHeight();
    const int profileHeight = juce::jmin (getWidth() < 500 ? 52 : 58, bh);
    profileControl.setBounds (bx, body.getY(), bw, profileHeight);

    // The gap shrinks before anything overflows: a body 60 high with a profile row of 58 leaves a
    // gap of 2 and a rest of 0.
    const int gap = juce::jmin (bh - profileHeight, 10);
    const int y = body.getY() + profileHeight + gap;
    const int rest = bh - profileHeight - gap;

    if (getWidth() >= 940)
    {
        // The 20 stands for two gaps of 10. With bw 940, k is 306 and the last group takes the
        // remaining 308, so rounding leaves no empty strip at the right.
        const int k = (bw - 20) / 3;
        int x = bx, left = bw;
        // Places one group, then moves x past it and its gap; left shrinks by the same amounts, so
        // x + left stays at the body's right edge.
        auto take = [&] (juce::Component& c, int width)
        {
            c.setBounds (x, y, width, rest);
            x += width;
            left -= width;
            const int g = juce::jmin (left, 10);
            x += g;
            left -= g;
        };
        take (tonewheelGroup, juce::jmin (left, k));
        take (contactsGroup, juce::jmin (left, k));
        amplifierGroup.setBounds (x, y, left, rest);
    }
    else
    {
        // With a rest under 20, k can turn negative, hence the clamps to 0 below: a rest of 5
        // gives k = -5, a first height of 0 and a gap of 5, which uses up the space.
        const int k = (rest - 20) / 3;
        int top = y, left = rest;
        auto take = [&] (juce::Component& c, int height)
        {
            c.setBounds (bx, top, bw, height);
            top += height;
            left -= height;
            const int g = juce::jmin (left, 10);
            top += g;
            left -= g;
        };
        take (tonewheelGroup, juce::jmax (0, juce::jmin (left, k)));
        take (contactsGroup, juce::jmax (0, juce::jmin (left, k)));
        amplifierGroup.setBounds (bx, top, bw, left);
    }
}

} // namespace belvarion::organ
