// The CHARACTER, ROTARY and WORSHIP pages on a fake sink: their layouts at the widths where they change, what each
// gesture sends, and what a refresh shows.

#include "ui/organeditor/SolmeaOrganCharacterPage.h"
#include "ui/organeditor/SolmeaOrganRotaryPage.h"
#include "ui/organeditor/SolmeaOrganWorshipPage.h"
#include "tests/ui/organeditor/FakeOrganSink.h"
#include "tests/ui/organeditor/OrganPageTestSupport.h"

#include <set>

using namespace belvarion::organ;
using namespace belvarion::test;
using PagesCalls = std::vector<std::string>;
using PagesRect = juce::Rectangle<int>;

// The bounds depend on width alone here. At 940 the body is 940 - 28 = 912 wide; two gaps of 10
// leave 892, which gives 297, 297 and 298, the last group taking the odd pixel. At 939 the groups
// use the full 911 and share the height instead: 3 × 174 + 2 × 10 = 542.
TEST (CharacterEditingPage, GroupsSideBySideFrom940AndStackedBelow)
{
    FakeOrganSink sink;

    struct Case { int width; PagesRect tonewheel, contacts, amplifier; };
    const Case cases[] = {
        { 940, { 14, 170, 297, 542 }, { 321, 170, 297, 542 }, { 628, 170, 298, 542 } },
        { 939, { 14, 170, 911, 174 }, { 14, 354, 911, 174 }, { 14, 538, 911, 174 } },
    };

    for (const auto& c : cases)
    {
        // A new page for each width, so no layout is left over from the case before.
        CharacterEditingPage page (sink);
        OrganPageInViewport view (page, c.width, 700, 720);
        EXPECT_EQ (page.getProfileControl().getBounds(), PagesRect (14, 102, c.width - 28, 58)) << c.width;
        EXPECT_EQ (page.getTonewheelGroup().getBounds(), c.tonewheel) << c.width;
        EXPECT_EQ (page.getContactsGroup().getBounds(), c.contacts) << c.width;
        EXPECT_EQ (page.getAmplifierGroup().getBounds(), c.amplifier) << c.width;
    }

    // Narrow pages give the profile control 52 pixels.
    CharacterEditingPage narrow (sink);
    OrganPageInViewport view (narrow, 480, 700, 1120);
    EXPECT_EQ (narrow.getProfileControl().getHeight(), 52);
}

// Runs both directions in turn: gestures must reach the sink as calls, then a snapshot must reach
// the controls without causing calls.
TEST (CharacterEditingPage, ProfileAndKnobsAskTheSinkAndFollowTheRefresh)
{
    FakeOrganSink sink;
    CharacterEditingPage page (sink);
    page.setSize (1000, 720);

    page.getProfileControl().setSelectedIndex (3, juce::sendNotification);
    // The sliders work in percent and the sink in fractions, so 80 arrives as 0.80. The
    // synchronous notification puts the call in the list before the comparison below.
    page.getContactsGroup().getCell (0)->getSlider().setValue (80.0, juce::sendNotificationSync);
    page.getAmplifierGroup().getCell (1)->getSlider().setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (sink.calls, (PagesCalls { "setTonewheelProfile 3", "setParameter 5 0.80", "setParameter 11 0.10" }));

    // Emptied so that the check after the refresh sees just what the refresh itself sent.
    sink.calls.clear();
    sink.snapshot.tonewheelProfile = 2;
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::hum] = 0.33f;
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::reverb] = 1.0f;
    page.showSnapshot (sink.snapshot);
    EXPECT_EQ (page.getProfileControl().getSelectedIndex(), 2);
    // An exact comparison: 0.33f has no exact binary form, yet the slider must stand on 33.0 and
    // not beside it.
    EXPECT_EQ (page.getContactsGroup().getCell (3)->getSlider().getValue(), 33.0);
    EXPECT_EQ (page.getAmplifierGroup().getCell (3)->getSlider().getValue(), 100.0);
    // Showing a snapshot must not be taken for a gesture, or a refresh would write its values back
    // to the organ.
    EXPECT_TRUE (sink.calls.empty());

    // The cells in order, with the control each one writes.
    struct Cell { ParameterGroup* group; int index; const char* label; SolmeaOrganParameter parameter; };
    // A cell is tied to its control by position, so moving a cell within a group also means
    // changing the indices used here and in the gestures above.
    const Cell cells[] = {
        { &page.getTonewheelGroup(), 0, "AGE", SolmeaOrganParameter::age },
        { &page.getTonewheelGroup(), 2, "TRANSFORMER", SolmeaOrganParameter::transformer },
        { &page.getContactsGroup(), 4, "CONTACT", SolmeaOrganParameter::contact },
        { &page.getAmplifierGroup(), 0, "DRIVE", SolmeaOrganParameter::drive },
        { &page.getAmplifierGroup(), 2, "CABINET", SolmeaOrganParameter::cabinet },
    };

    for (const auto& c : cells)
    {
        EXPECT_EQ (c.group->getCell (c.index)->getCaption().getText(), c.label);
        EXPECT_EQ (c.group->getCell (c.index)->getParameter(), c.parameter) << c.label;
    }

    EXPECT_EQ (page.getTonewheelGroup().getNumCells(), 3);
    EXPECT_EQ (page.getContactsGroup().getNumCells(), 5);
    EXPECT_EQ (page.getAmplifierGroup().getNumCells(), 4);
}

// The body is 972 wide at width 1000. The stage takes 40 per cent of it, 388.8 cut to 388, and
// after a gap of 10 the knobs get the other 574. Below 780 the stage lies on top with half the
// body height, 305 of 610. The row for 340 has margins of 8 in place of 14.
TEST (RotaryEditingPage, StageBesideTheKnobsFrom780AndAboveThemBelow)
{
    FakeOrganSink sink;

    struct Case { int width; PagesRect stage, group; int columns; };
    const Case cases[] = {
        { 1000, { 14, 102, 388, 610 }, { 412, 102, 574, 610 }, 3 },
        { 780, { 14, 102, 300, 610 }, { 324, 102, 442, 610 }, 3 },
        { 779, { 14, 102, 751, 305 }, { 14, 417, 751, 295 }, 4 },
        { 340, { 8, 96, 324, 308 }, { 8, 414, 324, 298 }, 2 },
    };

    for (const auto& c : cases)
    {
        RotaryEditingPage page (sink);
        OrganPageInViewport view (page, c.width, 700, 720);
        EXPECT_EQ (page.getStage().getBounds(), c.stage) << c.width;
        EXPECT_EQ (page.getAdvancedGroup().getBounds(), c.group) << c.width;

        // Cells in one column share a left edge, so the number of different x values is the number
        // of columns, however the eight cells fall into rows.
        std::set<int> xs;
        for (int i = 0; i < 8; ++i)
            xs.insert (page.getAdvancedGroup().getCell (i)->getX());

        EXPECT_EQ ((int) xs.size(), c.columns) << c.width;

        // The speed control along the bottom of the stage (at most 60 high), the picture above it after 8.
        auto& stage = page.getStage();
        const auto content = stage.getPanel().getContentBounds();
        // A quarter of the content height up to the limit of 60: content 200 high gives 50, and
        // from 240 on it stays at 60.
        const int s = juce::jmin (content.getHeight() / 4, 60);
        EXPECT_EQ (stage.getSpeedControl().getBounds(), PagesRect (content.getX(), content.getBottom() - s, content.getWidth(), s)) << c.width;
        // The picture loses the speed control and the gap from its height: content 200 high leaves
        // 200 - 50 - 8 = 142.
        EXPECT_EQ (stage.getVisualizer().getBounds(), content.withHeight (content.getHeight() - s - 8)) << c.width;
    }
}

TEST (RotaryEditingPage, SpeedAndKnobsAskTheSinkAndThePictureFollowsTheRefresh)
{
    FakeOrganSink sink;
    RotaryEditingPage page (sink);
    page.setSize (1000, 720);
    auto& speed = page.getStage().getSpeedControl();

    // The option index is also the mode number sent, so reordering the options would change what
    // the organ is asked for.
    for (int option : { 3, 2, 1, 0 })
        speed.setSelectedIndex (option, juce::sendNotification);

    // Cell order is not parameter order: cell 2 writes parameter 20, while cell 7 writes 19.
    page.getAdvancedGroup().getCell (2)->getSlider().setValue (46.0, juce::sendNotificationSync);
    page.getAdvancedGroup().getCell (7)->getSlider().setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (sink.calls, (PagesCalls { "setRotaryMode 3", "setRotaryMode 2", "setRotaryMode 1", "setRotaryMode 0",
                                         "setParameter 20 0.46", "setParameter 19 0.05" }));

    sink.calls.clear();
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::hornLevel] = 0.25f;
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::drumLevel] = 0.5f;

    struct Case { int mode; int option; };
    // Mode 7 has no option of its own. The speed control falls back to option 0, while the picture
    // keeps the number it was given.
    for (const auto& c : { Case { 3, 3 }, Case { 2, 2 }, Case { 1, 1 }, Case { 0, 0 }, Case { 7, 0 } })
    {
        sink.snapshot.rotaryMode = static_cast<SolmeaOrganRotaryMode> (c.mode);
        page.showSnapshot (sink.snapshot);
        EXPECT_EQ (speed.getSelectedIndex(), c.option) << c.mode;
        EXPECT_EQ ((int) page.getStage().getVisualizer().getMode(), c.mode) << c.mode;
    }

    // The refresh brings the levels to two places, the text in the picture and the knobs, and both
    // must agree: 0.25 is H 25 and also 25.0 in cell 0.
    EXPECT_EQ (page.getStage().getVisualizer().levelsText(), "H 25  D 50");
    EXPECT_EQ (page.getAdvancedGroup().getCell (0)->getSlider().getValue(), 25.0);
    EXPECT_TRUE (sink.calls.empty());
}

// At 820 the body is 792 wide and the card takes 40 per cent, 316.8 cut to 316. One pixel narrower
// the card moves on top and takes 40 per cent of the height, 244 of 610, which leaves 610 - 244 -
// 10 = 356 for the layers.
TEST (WorshipEditingPage, MacroCardBesideTheLayersFrom820AndAboveThemBelow)
{
    FakeOrganSink sink;

    struct Case { int width; PagesRect card, group; };
    const Case cases[] = {
        { 1000, { 14, 102, 388, 610 }, { 412, 102, 574, 610 } },
        { 820, { 14, 102, 316, 610 }, { 340, 102, 466, 610 } },
        { 819, { 14, 102, 791, 244 }, { 14, 356, 791, 356 } },
    };

    for (const auto& c : cases)
    {
        WorshipEditingPage page (sink);
        OrganPageInViewport view (page, c.width, 700, 720);
        EXPECT_EQ (page.getMacroCard().getBounds(), c.card) << c.width;
        EXPECT_EQ (page.getLayerGroup().getBounds(), c.group) << c.width;
    }

    // Inside a card of 388 × 610 (content 372 × 558 at 8, 44): AUTO MIX at the top right, the picture along the
    // bottom, the 80-pixel slider centred between them.
    WorshipEditingPage page (sink);
    OrganPageInViewport view (page, 1000, 700, 720);
    auto& card = page.getMacroCard();
    // Right-aligned: the content ends at 8 + 372 = 380, and 380 - 150 = 230.
    EXPECT_EQ (card.getAutoMixButton().getBounds(), PagesRect (230, 44, 150, 50));
    EXPECT_EQ (card.getLayers().getBounds(), PagesRect (8, 558, 372, 44));
    // The button ends at 94 and the picture starts at 558. Their middle is 326, so a slider 80
    // high starts at 286.
    EXPECT_EQ (card.getIntensitySlider().getBounds(), PagesRect (8, 286, 372, 80));
}

// The card keeps no auto mix state of its own making: a click sends a request, and the button
// changes when a later snapshot reports the new state.
TEST (WorshipEditingPage, AutoMixAsksAndShowsOnlyWhatTheRefreshReports)
{
    FakeOrganSink sink;
    WorshipEditingPage page (sink);
    page.setSize (1000, 720);
    auto& card = page.getMacroCard();
    // Until the first refresh the card shows neutral texts, with no percentage and neither ON nor
    // OFF.
    EXPECT_EQ (card.getPanel().getDetail(), "BELVARION SIGNATURE");
    EXPECT_EQ (card.getAutoMixButton().getButtonText(), "AUTO MIX");

    sink.snapshot.autoMixEnabled = false;
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::worshipIntensity] = 0.18f;
    page.showSnapshot (sink.snapshot);
    EXPECT_EQ (card.getPanel().getDetail(), "18%");
    EXPECT_EQ (card.getAutoMixButton().getButtonText(), "AUTO MIX OFF");
    EXPECT_EQ (card.getIntensitySlider().getValue(), 18.0);
    EXPECT_FLOAT_EQ (card.getLayers().getIntensity(), 0.18f);

    clickOrganButton (card.getAutoMixButton());
    // The request is the opposite of the state last shown: OFF on the button asks for 1.
    EXPECT_EQ (sink.calls, (PagesCalls { "setAutoMixEnabled 1" }));
    EXPECT_EQ (card.getAutoMixButton().getButtonText(), "AUTO MIX OFF") << "the click alone changes nothing";

    // Plays the part of the organ accepting the request, as the snapshot here changes just when
    // the test sets it.
    sink.snapshot.autoMixEnabled = true;
    page.showSnapshot (sink.snapshot);
    EXPECT_EQ (card.getAutoMixButton().getButtonText(), "AUTO MIX ON");
    EXPECT_TRUE (card.getAutoMixButton().getToggleState());

    sink.calls.clear();
    // With ON now shown, the same click asks for 0.
    clickOrganButton (card.getAutoMixButton());
    card.getIntensitySlider().setValue (64.0, juce::sendNotificationSync);
    page.getLayerGroup().getCell (4)->getSlider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (sink.calls, (PagesCalls { "setAutoMixEnabled 0", "setParameter 3 0.64", "setParameter 26 0.50" }));

    // The percentage rounds halves to even.
    struct Case { float value; const char* detail; };
    // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true ties. Rounding halves up
    // would give 13% for the first.
    for (const auto& c : { Case { 0.125f, "12%" }, Case { 0.375f, "38%" }, Case { 1.0f, "100%" }, Case { 0.0f, "0%" } })
    {
        sink.snapshot.parameters[(size_t) SolmeaOrganParameter::worshipIntensity] = c.value;
        page.showSnapshot (sink.snapshot);
        EXPECT_EQ (card.getPanel().getDetail(), c.detail) << c.value;
    }
}
