// Both pedals on a private X server: a gallery of each pedal in its normal and wide layouts, refreshed by the real
// message loop from fake hooks, kept as a PNG and checked at a few regions (body colours, lit LEDs, the selected
// machine, the sounding key); and the reverb pedal's machine menu, really shown, answered, dismissed and outlived.

#include "ui/pedals/SolmeaPadPedal.h"
#include "ui/pedals/SolmeaReverbPedal.h"
#include "tests/ui/pedals/PedalTestSupport.h"
#include "tests/ui/look/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using namespace belvarion::test::pedals;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    /** The four pedals side by side, each fed by its own fake engine state. */
    struct PedalGallery : public juce::Component
    {
        PedalGallery()
        {
            reverbNormalState.machine = 8;
            reverbNormalState.hold = true;
            reverbWideState.machine = 3;
            reverbWideState.on = false;
            reverbWideState.pluginName = "Catedral";
            padNormalState.key = 4;           // E sounds
            padWideState.footswitchKey = 2;   // silent, D on the footswitch

            reverbNormal.getState = [this] { return reverbNormalState; };
            reverbWide.getState = [this] { return reverbWideState; };
            padNormal.getState = [this] { return padNormalState; };
            padWide.getState = [this] { return padWideState; };

            addAndMakeVisible (reverbWide);
            addAndMakeVisible (padWide);
            addAndMakeVisible (reverbNormal);
            addAndMakeVisible (padNormal);
            reverbWide.setBounds (0, 0, 800, 300);
            padWide.setBounds (0, 310, 800, 300);
            reverbNormal.setBounds (810, 0, 300, 500);
            padNormal.setBounds (1120, 0, 300, 500);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101114)); }

        SolmeaReverbPedal::State reverbNormalState, reverbWideState;
        SolmeaPadPedal::State padNormalState, padWideState;
        SolmeaReverbPedal reverbNormal, reverbWide;
        SolmeaPadPedal padNormal, padWide;
    };

    /** A small square of the gallery's picture around a point of a pedal. */
    juce::Rectangle<int> spotOf (const juce::Component& pedal, juce::Point<float> local, int half = 1)
    {
        const auto at = (local + pedal.getPosition().toFloat()).roundToInt();
        return { at.x - half, at.y - half, 2 * half + 1, 2 * half + 1 };
    }

    juce::Rectangle<int> areaOf (const juce::Component& pedal, juce::Rectangle<float> local)
    {
        return (local + pedal.getPosition().toFloat()).getSmallestIntegerContainer();
    }
}

TEST (PedalWindow, GalleryOfBothPedalsInBothLayouts)
{
    PedalGallery gallery;
    OnScreen screen (gallery, 1420, 620);

    // The real timer brings every pedal the state of its fake engine.
    ASSERT_TRUE (pumpUntil ([&]
    {
        return gallery.reverbNormal.getShownState().machine == 8 && gallery.reverbWide.getShownState().machine == 3
               && gallery.padNormal.getShownState().key == 4 && gallery.padWide.getShownState().footswitchKey == 2;
    }, 3000));

    int pedals = 0;

    for (auto* child : gallery.getChildren())
        pedals += (dynamic_cast<SolmeaReverbPedal*> (child) != nullptr || dynamic_cast<SolmeaPadPedal*> (child) != nullptr)
                      && child->isShowing() ? 1 : 0;

    EXPECT_EQ (pedals, 4);

    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    keepPicture (image, "pedal-gallery");

    // Reverb, normal layout: blue body, both LEDs lit (ON cyan, HOLD amber), HALL selected in the list.
    {
        auto& p = gallery.reverbNormal;
        const auto l = p.computeLayout();
        EXPECT_GT (shareNear (image, spotOf (p, { l.body.getCentreX(), l.body.getY() + 0.03f * l.scale }, 2),
                              juce::Colour (0xff2f72aa), 14), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.leds[0].getCentre()), juce::Colour (0xff9be8ff), 20), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.leds[1].getCentre()), juce::Colour (0xffffb547), 20), 0.9f);

        for (int m = 0; m < 12; ++m)
        {
            const auto dotSide = areaOf (p, l.machineButtons[(size_t) m].withWidth (0.3f * l.machineButtons[(size_t) m].getWidth()));
            const float selected = shareNear (image, dotSide, juce::Colour (0xffd9f6ff), 20);
            const float idle = shareNear (image, dotSide, juce::Colour (0xff12324f), 20);

            if (m == 8)
                EXPECT_GT (selected, 0.02f) << m;
            else
                EXPECT_TRUE (selected == 0.0f && idle > 0.02f) << m << " " << selected << " " << idle;
        }

        // HOLD shows as an amber word in the display's title row.
        EXPECT_GT (shareNear (image, areaOf (p, l.display), juce::Colour (0xffffb547), 30), 0.005f);
    }

    // Reverb, wide layout: switched off (dark ON LED), SHIMMER's segment lit in the strip.
    {
        auto& p = gallery.reverbWide;
        const auto l = p.computeLayout();
        EXPECT_GT (shareNear (image, spotOf (p, l.leds[0].getCentre()), juce::Colour (0xff1a2c3d), 16), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.machineButtons[3].getCentre()), juce::Colour (0xffd9f6ff), 20), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.machineButtons[4].getCentre()), juce::Colour (0xff12324f), 20), 0.9f);
        EXPECT_GT (shareWhere (image, spotOf (p, l.nextButton.getCentre()), [] (juce::Colour c) { return c.getBrightness() > 0.8f; }),
                   0.5f); // the arrow
    }

    // Pad, normal layout: grey body, E sounding in red, the LED and the status strip lit.
    {
        auto& p = gallery.padNormal;
        const auto l = p.computeLayout();
        EXPECT_GT (shareNear (image, spotOf (p, { l.body.getX() + 0.1f * l.scale, l.body.getY() + 0.03f * l.scale }, 2),
                              juce::Colour (0xff3b3e45), 14), 0.9f);
        const auto e = l.keys[4];
        EXPECT_GT (shareNear (image, areaOf (p, e.reduced (0.2f * e.getWidth(), 0.0f).withTrimmedTop (0.62f * e.getHeight()).withHeight (0.1f * e.getHeight())),
                              juce::Colour (0xfff43f5e), 20), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.keys[2].getCentre().translated (0.0f, 0.2f * l.keys[2].getHeight())),
                              juce::Colour (0xffe9e4da), 20), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.led.getCentre()), juce::Colour (0xfff43f5e), 20), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, l.statusStrip.getCentre(), 0), juce::Colour (0xfff43f5e), 20), 0.9f);
    }

    // Pad, wide layout: silent, the dark strip and LED, a red dot on D for the footswitch.
    {
        auto& p = gallery.padWide;
        const auto l = p.computeLayout();
        EXPECT_GT (shareNear (image, spotOf (p, l.statusStrip.getCentre(), 0), juce::Colour (0xff1c1d21), 12), 0.9f);
        EXPECT_LT (shareNear (image, spotOf (p, l.led.getCentre()), juce::Colour (0xfff43f5e), 40), 0.1f);
        const auto d = l.keys[2];
        EXPECT_GT (shareNear (image, spotOf (p, { d.getCentreX(), d.getY() + 0.52f * d.getHeight() }), juce::Colour (0xfff43f5e), 20), 0.9f);
        EXPECT_GT (shareNear (image, spotOf (p, { l.keys[0].getCentreX(), l.keys[0].getY() + 0.52f * l.keys[0].getHeight() }),
                              juce::Colour (0xffe9e4da), 20), 0.9f);
    }

    // Without pad content the keys are dimmed.
    gallery.padWideState.installed = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! gallery.padWide.getShownState().installed; }, 3000));
    const auto dimmed = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    keepPicture (dimmed, "pedal-gallery-not-installed");
    const auto l = gallery.padWide.computeLayout();
    const auto keyC = spotOf (gallery.padWide, { l.keys[0].getCentreX(), l.keys[0].getY() + 0.3f * l.keys[0].getHeight() });
    EXPECT_EQ (shareNear (dimmed, keyC, juce::Colour (0xffe9e4da), 20), 0.0f);
    EXPECT_LT (dimmed.getPixelAt (keyC.getCentreX(), keyC.getCentreY()).getBrightness(), 0.6f);

    // A touched knob is ringed in its pedal's accent while its value shows, and the real timer takes it away.
    Hand<SolmeaReverbPedal> reverbHand (gallery.reverbNormal);
    Hand<SolmeaPadPedal> padHand (gallery.padNormal);
    const auto rl = gallery.reverbNormal.computeLayout();
    const auto pl = gallery.padNormal.computeLayout();
    reverbHand.wheel (rl.knobs[2].getCentre(), 0.5f);
    padHand.wheel (pl.knobs[1].getCentre(), -0.5f);
    const auto touched = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    keepPicture (touched, "pedal-gallery-knob-shown");

    const auto ringShare = [&] (const juce::Image& picture, juce::Component& pedal, juce::Rectangle<float> knob, juce::Colour accent)
    {
        return shareNear (picture, areaOf (pedal, knob), accent, 30);
    };

    EXPECT_GT (ringShare (touched, gallery.reverbNormal, rl.knobs[2], juce::Colour (0xff9be8ff)), 0.03f);
    EXPECT_EQ (ringShare (touched, gallery.reverbNormal, rl.knobs[0], juce::Colour (0xff9be8ff)), 0.0f);
    EXPECT_GT (ringShare (touched, gallery.padNormal, pl.knobs[1], juce::Colour (0xfff43f5e)), 0.03f);
    EXPECT_EQ (ringShare (touched, gallery.padNormal, pl.knobs[0], juce::Colour (0xfff43f5e)), 0.0f);

    ASSERT_TRUE (pumpUntil ([&] { return gallery.reverbNormal.getShownKnob() < 0 && gallery.padNormal.getShownKnob() < 0; }, 5000));
    const auto later = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (ringShare (later, gallery.reverbNormal, rl.knobs[2], juce::Colour (0xff9be8ff)), 0.0f);
    EXPECT_EQ (ringShare (later, gallery.padNormal, pl.knobs[1], juce::Colour (0xfff43f5e)), 0.0f);
}

TEST (PedalWindow, MachineMenuShownAnsweredDismissedAndOutlived)
{
    auto pedal = std::make_unique<SolmeaReverbPedal>();
    std::vector<int> machines;
    pedal->onMachineChanged = [&] (int m) { machines.push_back (m); };
    auto screen = std::make_unique<OnScreen> (*pedal, 300, 500);
    Hand<SolmeaReverbPedal> hand (*pedal);
    const auto display = pedal->computeLayout().display.getCentre();

    const auto openMenu = [&]
    {
        hand.press (display);
        hand.releaseBy();
        return pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 3000);
    };
    const auto menuGone = [] { return juce::Component::getCurrentlyModalComponent() == nullptr; };

    // Dismissed: nothing is sent.
    ASSERT_TRUE (openMenu());
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil (menuGone, 3000));
    pumpMessages (100);
    EXPECT_TRUE (machines.empty());
    EXPECT_EQ (pedal->getShownState().machine, 1);

    // Answered from the keyboard: the third item, CHORALE.
    ASSERT_TRUE (openMenu());
    auto* menu = juce::Component::getCurrentlyModalComponent();

    for (int i = 0; i < 3; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return ! machines.empty(); }, 3000));
    EXPECT_EQ (machines, std::vector<int> ({ 2 }));
    EXPECT_EQ (pedal->getShownState().machine, 2);

    // The pedal goes while its menu is open: the menu closes and its answer reaches no one.
    ASSERT_TRUE (pumpUntil (menuGone, 3000));
    ASSERT_TRUE (openMenu());
    screen.reset();
    pedal.reset();
    EXPECT_TRUE (pumpUntil (menuGone, 3000));
    pumpMessages (100);
    EXPECT_EQ (machines, std::vector<int> ({ 2 }));
}
