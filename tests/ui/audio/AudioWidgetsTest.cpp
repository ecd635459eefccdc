// The page's small components: the quick buffer buttons over a driver combo, the MIDI input switches, the input
// level bar, and the header button's forms, painted headless.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/ui/look/WidgetTestSupport.h"
#include "ui/audio/AudioMidiButton.h"
#include "ui/audio/GuardedAudioDeviceSelector.h"
#include "ui/audio/MidiInputSwitches.h"
#include "ui/audio/SymbolTextButton.h"

using namespace belvarion::audiopage;
using belvarion::test::utf8;
using belvarion::test::pumpMessages;
using belvarion::test::look::paintAlone;
using belvarion::test::look::shareNear;

namespace
{
    /** A driver combo as the framework fills it: item id = size, text ending in the latency at the rate. */
    void fillDriverCombo (juce::ComboBox& combo, std::initializer_list<int> sizes, int selected, double rate = 48000.0)
    {
        combo.clear (juce::dontSendNotification);

        for (int size : sizes)
            combo.addItem (juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)", size);

        combo.setSelectedId (selected, juce::dontSendNotification);
    }

    struct ComboWatch
    {
        explicit ComboWatch (juce::ComboBox& c) { c.onChange = [this] { ++changes; }; }
        int changes = 0;
    };
}

TEST (BufferSizeButtons, MirrorTheDriversComboAndItsLatency)
{
    BufferSizeButtons buttons;
    juce::ComboBox combo;
    ComboWatch watch (combo);
    buttons.driverCombo = &combo;

    // 48 kHz at 256: the 256 button on, the sizes the driver offers enabled.
    fillDriverCombo (combo, { 128, 256, 512, 1024 }, 256);
    buttons.refresh();
    const bool enabled[] = { false, true, true, true };
    const bool on[] = { false, false, true, false };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (buttons.sizeButtons[i].isEnabled(), enabled[i]) << i;
        EXPECT_EQ (buttons.sizeButtons[i].getToggleState(), on[i]) << i;
    }

    EXPECT_EQ (buttons.moreButton.getButtonText(), utf8 ("5,3 ms ▾"));
    EXPECT_TRUE (buttons.moreButton.isEnabled());

    // A size outside the four: none on, the size before the latency.
    combo.setSelectedId (1024, juce::dontSendNotification);
    buttons.refresh();

    for (auto& b : buttons.sizeButtons)
        EXPECT_FALSE (b.getToggleState());

    EXPECT_EQ (buttons.moreButton.getButtonText(), utf8 ("1024 · 21,3 ms ▾"));

    // A click chooses the size through the combo (which applies it); the size in force sends nothing.
    buttons.sizeButtons[1].triggerClick();
    pumpMessages (20);
    EXPECT_EQ (combo.getSelectedId(), 128);
    EXPECT_EQ (watch.changes, 1);
    EXPECT_TRUE (buttons.sizeButtons[1].getToggleState());
    buttons.sizeButtons[1].triggerClick();
    pumpMessages (20);
    EXPECT_EQ (watch.changes, 1);

    // Without a combo (no device): four disabled buttons and the bare arrow, disabled.
    buttons.driverCombo = nullptr;
    buttons.refresh();

    for (auto& b : buttons.sizeButtons)
    {
        EXPECT_FALSE (b.isEnabled());
        EXPECT_FALSE (b.getToggleState());
    }

    EXPECT_EQ (buttons.moreButton.getButtonText(), utf8 ("▾"));
    EXPECT_FALSE (buttons.moreButton.isEnabled());
}

TEST (BufferSizeButtons, LayoutAndTheBarBehindTheFour)
{
    BufferSizeButtons buttons;
    buttons.setSize (400, 36);
    EXPECT_EQ (buttons.moreButton.getBounds(), juce::Rectangle<int> (304, 1, 96, 34));
    const int each = (400 - 96 - 8 - 9) / 4;

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buttons.sizeButtons[(size_t) i].getBounds(), juce::Rectangle<int> (i * (each + 3), 1, each, 34)) << i;

    buttons.setSize (200, 30);
    EXPECT_EQ (buttons.moreButton.getWidth(), 50);

    // The bar shows in the gaps between the four, not beside the arrow button.
    buttons.setSize (400, 36);
    const auto image = paintAlone (buttons, juce::Colour (0xff303030u));
    EXPECT_GT (shareNear (image, { each + 1, 10, 1, 10 }, juce::Colour (0xff0f0f13u), 16), 0.8f);
    EXPECT_EQ (shareNear (image, { 300, 10, 1, 10 }, juce::Colour (0xff0f0f13u), 16), 0.0f);
}

TEST (MidiInputSwitches, RowsFollowTheIdentifiersAndMirrorTheEnabledState)
{
    MidiInputSwitches switches;
    switches.setSize (400, 10);
    juce::StringArray enabled { "kbd-2" };
    auto isEnabled = [&enabled] (const juce::String& id) { return enabled.contains (id); };
    juce::StringArray toggled;
    switches.onToggle = [&toggled] (const juce::String& id, bool on) { toggled.add (id + (on ? "=1" : "=0")); };

    const juce::Array<juce::MidiDeviceInfo> two { juce::MidiDeviceInfo ("Teclado A", "kbd-1"), juce::MidiDeviceInfo ("Teclado B", "kbd-2") };
    switches.sync (two, isEnabled, true);
    ASSERT_EQ (switches.getNumRows(), 2);
    EXPECT_EQ (switches.getHeight(), 88);
    EXPECT_EQ (switches.getRow (0)->getButtonText(), "Teclado A");
    EXPECT_FALSE (switches.getRow (0)->getToggleState());
    EXPECT_TRUE (switches.getRow (1)->getToggleState());
    EXPECT_EQ (switches.getFirstEnabledRow(), 1);
    EXPECT_EQ (switches.getRow (1)->getBounds(), juce::Rectangle<int> (12, 48, 284, 36));

    // "recebendo" in green on the second row only.
    const auto image = paintAlone (switches);
    const juce::Colour green (0xff3ddc84u);
    EXPECT_GT (shareNear (image, { 400 - 100, 44 + 14, 8, 9 }, green, 40), 0.3f) << "the dot";
    EXPECT_EQ (shareNear (image, { 400 - 100, 14, 8, 9 }, green, 40), 0.0f);

    // Enabled elsewhere: the switch follows on the next sync without calling back.
    enabled.add ("kbd-1");
    switches.sync (two, isEnabled, false);
    EXPECT_TRUE (switches.getRow (0)->getToggleState());
    EXPECT_EQ (switches.getFirstEnabledRow(), 0);
    EXPECT_FALSE (switches.isReceiving());
    EXPECT_TRUE (toggled.isEmpty());
    EXPECT_EQ (switches.getRebuildCount(), 1);

    // The user's flip calls back with the identifier.
    switches.getRow (1)->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (toggled, juce::StringArray ("kbd-2=0"));

    // The same identifiers in another order rebuild every row; the same order never does.
    const juce::Array<juce::MidiDeviceInfo> swapped { juce::MidiDeviceInfo ("Teclado B", "kbd-2"), juce::MidiDeviceInfo ("Teclado A", "kbd-1") };
    switches.sync (swapped, isEnabled, false);
    EXPECT_EQ (switches.getRebuildCount(), 2);
    EXPECT_EQ (switches.getRow (0)->getButtonText(), "Teclado B");
    switches.sync (swapped, isEnabled, false);
    EXPECT_EQ (switches.getRebuildCount(), 2);

    // No inputs: one row's height keeps the empty text.
    switches.sync ({}, isEnabled, false);
    EXPECT_EQ (switches.getNumRows(), 0);
    EXPECT_EQ (switches.getHeight(), 44);
    const auto empty = paintAlone (switches);
    EXPECT_GT (shareNear (empty, { 0, 0, 300, 44 }, juce::Colour (0xffa3a1adu), 60), 0.01f) << "the empty text";
}

TEST (InputLevelBar, SegmentsLitByTheSquareRootOfTheLevel)
{
    EXPECT_EQ (InputLevelBar::segmentsFor (300), 33);
    EXPECT_EQ (InputLevelBar::greenSegments (33), 28);
    EXPECT_EQ (InputLevelBar::segmentsFor (0), 1);

    const std::pair<float, int> levels[] = { { 1.0f, 33 }, { 3.0f, 33 }, { 0.0025f, 2 }, { 0.25f, 17 }, { 0.0f, 0 }, { -0.5f, 0 } };

    for (auto [level, lit] : levels)
        EXPECT_EQ (InputLevelBar::litSegments (33, level), lit) << level;

    // Full level: the last segments red, the first green; no meter reads 0.
    InputLevelBar bar;
    bar.setSize (300, 8);
    bar.takeLevel (1.0f);
    const auto full = paintAlone (bar);
    EXPECT_GT (shareNear (full, { 1, 2, 4, 4 }, juce::Colour (0xff3ddc84u)), 0.9f);
    EXPECT_GT (shareNear (full, { 9 * 32 + 1, 2, 4, 4 }, juce::Colour (0xffff5a6eu)), 0.9f);

    const int repaints = bar.getRepaintCount();
    bar.takeLevel (0.5f);
    EXPECT_EQ (bar.getRepaintCount(), repaints + 1);
    bar.takeLevel (0.503f);
    EXPECT_EQ (bar.getRepaintCount(), repaints + 1) << "too small a change to see";
    EXPECT_FLOAT_EQ (bar.level, 0.5f);
    bar.timerCallback();
    EXPECT_FLOAT_EQ (bar.level, 0.0f) << "without a meter the bar reads 0";
}

TEST (AudioMidiButton, TheCardFormsMeasures)
{
    struct Case { float w, h; bool down; const char* label; float corner, light, icon, text; bool keyboard; };
    const Case cases[] = {
        { 160, 36, false, "Áudio / MIDI", 7.0f, 3.2f, 16.0f, 13.0f, true },
        { 160, 24, false, "Áudio / MIDI", 6.72f, 2.4f, 11.04f, 10.08f, true },
        { 160, 36, false, "  áudio ", 7.0f, 3.2f, 16.0f, 13.0f, false },
        { 89, 36, false, "Áudio / MIDI", 7.0f, 3.2f, 16.0f, 13.0f, false },
        { 160, 20, false, "Áudio / MIDI", 5.6f, 2.2f, 10.0f, 10.0f, true },
    };

    for (const auto& c : cases)
    {
        const auto g = AudioMidiButton::cardGeometry ({ 0, 0, c.w, c.h }, c.down, utf8 (c.label));
        EXPECT_NEAR (g.corner, c.corner, 0.001f) << c.h;
        EXPECT_NEAR (g.lightRadius, c.light, 0.001f) << c.h;
        EXPECT_NEAR (g.iconSize, c.icon, 0.001f) << c.h;
        EXPECT_NEAR (g.textHeight, c.text, 0.001f) << c.h;
        EXPECT_EQ (g.keyboardIcon, c.keyboard) << c.label << " " << c.w;

        if (! c.keyboard)
            EXPECT_NEAR (g.textX, g.iconTopLeft.x + g.iconSize + 5.0f, 0.001f);
    }

    // Pressed: the content moves down by one pixel.
    const auto up = AudioMidiButton::cardGeometry ({ 0, 0, 160, 36 }, false, "x");
    const auto down = AudioMidiButton::cardGeometry ({ 0, 0, 160, 36 }, true, "x");
    EXPECT_FLOAT_EQ (down.contentTop, up.contentTop + 1.0f);
    EXPECT_FLOAT_EQ (down.lightCentre.y, up.lightCentre.y + 1.0f);

    // No room for text: icons only.
    EXPECT_TRUE (up.textShown);
    EXPECT_FALSE (AudioMidiButton::cardGeometry ({ 0, 0, 40, 36 }, false, "x").textShown);
}

TEST (AudioMidiButton, TheFlatHeaderFormLightsWhileThePageIsOpen)
{
    AudioMidiButton button;
    button.setComponentID ("headerNav");
    button.label = utf8 ("Áudio");
    button.setSize (120, 40);
    bool open = false;
    button.isActive = [&open] { return open; };
    const juce::Colour accent (0xffff5a6eu);

    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_EQ (shareNear (paintAlone (button), { 20, 36, 80, 3 }, accent, 40), 0.0f);

    open = true;
    const auto lit = paintAlone (button);
    EXPECT_GT (shareNear (lit, { 20, 38, 80, 1 }, accent, 60), 0.8f) << "the underline";
    EXPECT_GT (shareNear (lit, { 0, 0, 120, 36 }, accent, 60), 0.01f) << "the icon and text in the accent";

    // The card form of another id: its body gradient fills the middle.
    AudioMidiButton card;
    card.setSize (160, 36);
    card.label = utf8 ("Áudio / MIDI");
    const auto body = paintAlone (card, juce::Colours::white);
    EXPECT_LT (belvarion::test::look::shareWhere (body, { 60, 30, 60, 2 }, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }), 0.5f);
}

TEST (SymbolTextButton, DrawsTheRefreshArrowAndTheCaretAsShapes)
{
    EXPECT_EQ (SymbolTextButton::typedPart (utf8 ("↻ Reiniciar áudio")), utf8 ("Reiniciar áudio"));
    EXPECT_EQ (SymbolTextButton::typedPart (utf8 ("5,3 ms ▾")), "5,3 ms");
    EXPECT_EQ (SymbolTextButton::typedPart (utf8 ("▾")), "");
    EXPECT_EQ (SymbolTextButton::typedPart ("..."), "...");

    // A caret alone: a filled triangle in the text colour, centred.
    SymbolTextButton caret;
    caret.setButtonText (utf8 ("▾"));
    caret.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    caret.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    caret.setSize (40, 30);
    const auto image = paintAlone (caret);
    EXPECT_GT (shareNear (image, { 18, 14, 4, 2 }, juce::Colours::white, 60), 0.5f);
    EXPECT_EQ (shareNear (image, { 2, 2, 6, 6 }, juce::Colours::white, 60), 0.0f);
    EXPECT_EQ (caret.getButtonText(), utf8 ("▾")) << "the text stays as written";
}
