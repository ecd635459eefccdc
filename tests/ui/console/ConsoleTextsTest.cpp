// The console's value texts, colours, zone presets, badges and MIDI input items.

#include "ui/console/ConsoleTexts.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::console;
using belvarion::test::utf8;

namespace
{
    // These literals are the colours the readout functions must return, so a change of the
    // console's palette has to be made here too. The fader test uses all three; the master test
    // shares amber and red but expects white at 85 % where the fader shows grey.
    const juce::Colour textRed (0xffd83a3au), textAmber (0xffe0a83au), textGrey (0xffa3a1adu);
}

TEST (ConsoleTexts, FaderReadoutTextAndColour)
{
    // The input is a linear gain, shown as 20·log10 of it: 0.5 gives -6.02 and reads "-6.0 dB",
    // 1.5 gives 3.52 and is already red. 0.0009 is about -60.9 dB and reads like silence.
    struct Case { double gain; const char* text; juce::Colour colour; };
    const Case cases[] {
        { 0.0, "\xe2\x88\x92\xe2\x88\x9e dB", textGrey },
        { 0.0009, "\xe2\x88\x92\xe2\x88\x9e dB", textGrey },
        { 1.0, "+0.0 dB", textGrey },
        { 0.5, "-6.0 dB", textGrey },
        { 1.1, "+0.8 dB", textAmber },
        { 1.5, "+3.5 dB", textRed },
        { 1.0065, "+0.1 dB", textAmber }, // 0.056 dB is above the amber line
    };

    for (auto& c : cases)
    {
        const auto r = faderReadout (c.gain);
        EXPECT_EQ (r.text, utf8 (c.text)) << c.gain;
        EXPECT_EQ (r.colour, c.colour) << c.gain;
    }
}

TEST (ConsoleTexts, MasterLevelTextAndColour)
{
    // Here the input is already in decibels. -59.95 still reads as silence while -59.9 gets a
    // number, and unity itself stays white: amber needs a value above 0.
    struct Case { double dB; const char* text; juce::Colour colour; };
    const Case cases[] {
        { -60.0, "\xe2\x88\x92\xe2\x88\x9e dB", juce::Colours::white.withAlpha (0.85f) },
        { -59.95, "\xe2\x88\x92\xe2\x88\x9e dB", juce::Colours::white.withAlpha (0.85f) },
        { -59.9, "-59.9 dB", juce::Colours::white.withAlpha (0.85f) },
        { -6.0, "-6.0 dB", juce::Colours::white.withAlpha (0.85f) },
        { 0.0, "+0.0 dB", juce::Colours::white.withAlpha (0.85f) },
        { 0.1, "+0.1 dB", textAmber },
        { 3.1, "+3.1 dB", textRed },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (masterLevelText (c.dB), utf8 (c.text)) << c.dB;
        EXPECT_EQ (masterLevelColour (c.dB), c.colour) << c.dB;
    }
}

TEST (ConsoleTexts, ToneKnobTexts)
{
    // The function pointer lets three formatters share one table. Times change form with size:
    // milliseconds below 1 s, two decimals from there, one decimal at 12 s. Unlike the fader's
    // readout, signedDbText puts no plus before zero, nor before 0.04, which rounds to it.
    struct Case { juce::String (*format) (double); double value; const char* text; };
    const Case cases[] {
        { percentText, 0.65, "65%" },
        { percentText, 0.0, "0%" },
        { percentText, 1.0, "100%" },
        { percentText, 0.125, "12%" },      // halves to even
        { timeText, 0.003, "3 ms" },
        { timeText, 0.55, "550 ms" },
        { timeText, 0.999, "999 ms" },
        { timeText, 1.0, "1.00 s" },
        { timeText, 2.5, "2.50 s" },
        { timeText, 12.0, "12.0 s" },
        { signedDbText, -3.0, "-3.0 dB" },
        { signedDbText, 0.0, "0.0 dB" },
        { signedDbText, 0.04, "0.0 dB" },
        { signedDbText, 3.0, "+3.0 dB" },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.format (c.value), utf8 (c.text)) << c.value;
}

TEST (ConsoleTexts, ReverbReturnTypedText)
{
    // The result is a fraction, so "72,5" with a decimal comma becomes 0.725. Text without a
    // number gives 0.0.
    struct Case { const char* typed; double value; };
    const Case cases[] { { "72%", 0.72 }, { "72,5", 0.725 }, { "80", 0.8 }, { "abc", 0.0 }, { " 100 % ", 1.0 } };

    for (auto& c : cases)
        EXPECT_NEAR (parseReturnPercent (c.typed), c.value, 1.0e-9) << c.typed;
}

TEST (ConsoleTexts, ZonePresetsBothWays)
{
    // After the whole range the presets come in pairs that meet without gap or overlap: 47/48,
    // 59/60 and 71/72.
    struct Case { int id; const char* text; int low, high; };
    const Case cases[] {
        { 1, "Zona: Toda", 0, 127 },       { 2, "Zona: at\xc3\xa9 B2", 0, 47 }, { 3, "Zona: de C3", 48, 127 },
        { 4, "Zona: at\xc3\xa9 B3", 0, 59 }, { 5, "Zona: de C4", 60, 127 },      { 6, "Zona: at\xc3\xa9 B4", 0, 71 },
        { 7, "Zona: de C5", 72, 127 },
    };

    for (auto& c : cases)
    {
        const auto* preset = zonePresetFor (c.id);
        // A null preset must stop the test here, as the next lines dereference it.
        ASSERT_NE (preset, nullptr) << c.id;
        EXPECT_EQ (utf8 (preset->text), utf8 (c.text));
        EXPECT_EQ (preset->low, c.low);
        EXPECT_EQ (preset->high, c.high);
        EXPECT_EQ (zoneIdForRange (c.low, c.high), c.id);
    }

    EXPECT_EQ (zonePresetFor (0), nullptr);
    EXPECT_EQ (zonePresetFor (8), nullptr);
    // One note more than preset 4 (0 to 59) is enough to lose the match; 90 lies outside the
    // preset ids 1 to 7.
    EXPECT_EQ (zoneIdForRange (0, 60), 90);
    // The literal is split because a hex escape takes in every hex digit after it, and C4 would be
    // two more. The G on the next check ends its escape by itself.
    EXPECT_EQ (customZoneText (0, 60), utf8 ("Zona: C-1\xe2\x80\x93" "C4"));
    EXPECT_EQ (customZoneText (61, 127), utf8 ("Zona: C#4\xe2\x80\x93G9"));
}

TEST (ConsoleTexts, BadgeUpperCasing)
{
    // The division sign must survive: in Latin-1 it lies among the lower-case accented letters,
    // where a plain shift of 32 would turn it into a multiplication sign.
    EXPECT_EQ (badgeText (utf8 ("pianos acústicos")), utf8 ("PIANOS ACÚSTICOS"));
    EXPECT_EQ (badgeText (utf8 ("órgão ÷ x")), utf8 ("ÓRGÃO ÷ X"));
    EXPECT_EQ (badgeText ("Nord Stage 4 Piano"), "STAGE 4\nPIANO");
    EXPECT_EQ (badgeText ("Grand (SF2)"), "GRAND (SF2)");
}

TEST (ConsoleTexts, MidiInputItemsKeepTheDeviceEachItemWasWrittenWith)
{
    // Two devices share a name and one has none, so neither the name nor its presence can be
    // relied on to tell devices apart.
    const juce::Array<juce::MidiDeviceInfo> devices { juce::MidiDeviceInfo ("Teclado A", "id-a"), juce::MidiDeviceInfo ("", "id-b"),
                                                      juce::MidiDeviceInfo ("Teclado A", "id-c") };

    // With nothing bound the first item is chosen. Ids are the item's index plus one.
    const auto all = midiInputItems (devices, {}, {});
    ASSERT_EQ (all.items.size(), 4u);
    EXPECT_EQ (all.selectedId, 1);
    EXPECT_EQ (all.items[0].text, "MIDI: Todos");
    EXPECT_EQ (all.items[1].text, "MIDI: Teclado A");
    EXPECT_EQ (all.items[2].text, "MIDI: id-b");   // a nameless device shows its identifier
    EXPECT_EQ (all.items[2].identifier, "id-b");

    // Bound by name: the last matching item is selected.
    EXPECT_EQ (midiInputItems (devices, "Teclado A", "Teclado A").selectedId, 4);
    EXPECT_EQ (midiInputItems (devices, "id-b", "").selectedId, 3);

    // A bound keyboard that is not connected gets its own item, carrying its identifier and name.
    const auto offline = midiInputItems (devices, "id-gone", "Teclado Velho");
    ASSERT_EQ (offline.items.size(), 5u);
    EXPECT_EQ (offline.selectedId, 5);
    EXPECT_EQ (offline.items[4].text, "MIDI: Teclado Velho (offline)");
    EXPECT_EQ (offline.items[4].identifier, "id-gone");
    EXPECT_EQ (offline.items[4].name, "Teclado Velho");
}
