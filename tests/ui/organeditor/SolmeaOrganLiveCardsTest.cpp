/*
 * Checks the cards of the LIVE page one at a time, each on a fake sink. A control that is moved
 * makes the card call the sink, and showSnapshot sets controls and detail text from the model
 * without calling back. The card does not change its own state on a request, so the tests alter
 * the snapshot and show it again to see the result. The later tests turn to layout, where a card
 * picks the form of its slider and drops the worship picture according to its size.
 */
#include "ui/organeditor/SolmeaOrganLiveCards.h"
#include "tests/ui/organeditor/FakeOrganSink.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::organ;
using belvarion::test::FakeOrganSink;
using Calls = std::vector<std::string>;
using CardRect = juce::Rectangle<int>;

TEST (LivePerformanceCard, ChorusOptionsStandForModes0156AndSnapshotsFoldOntoThem)
{
    FakeOrganSink sink;
    LivePerformanceCard card (LivePerformanceCard::chorusVibrato, sink);
    auto& options = *card.getSegmentedControl();

    // Option 0 comes last, so that choosing it is a real change from option 3 and sends a
    // notification.
    for (int i : { 1, 2, 3, 0 })
        options.setSelectedIndex (i, juce::sendNotification);

    EXPECT_EQ (sink.calls, (Calls { "setChorusMode 1", "setChorusMode 5", "setChorusMode 6", "setChorusMode 0" }));

    struct Case { int mode; int option; const char* detail; };
    // The seven modes share four options: 0 gives option 0, 1 and 2 give 1, 3 to 5 give 2, and 6
    // gives 3. The way back is therefore not exact: mode 3 shows as option 2, but choosing option
    // 2 sends mode 5.
    const Case cases[] = { { 0, 0, "Scanner off" }, { 1, 1, "Scanner active" }, { 2, 1, "Scanner active" },
                           { 3, 2, "Scanner active" }, { 4, 2, "Scanner active" }, { 5, 2, "Scanner active" },
                           { 6, 3, "Scanner active" } };

    sink.calls.clear();
    for (const auto& c : cases)
    {
        sink.snapshot.chorusMode = c.mode;
        card.showSnapshot (sink.snapshot);
        EXPECT_EQ (options.getSelectedIndex(), c.option) << c.mode;
        EXPECT_EQ (card.getPanel().getDetail(), c.detail) << c.mode;
    }

    EXPECT_TRUE (sink.calls.empty()) << "a refresh echoed into the sink";
}

TEST (LivePerformanceCard, PercussionButtonAsksAndWaitsForTheRefresh)
{
    FakeOrganSink sink;
    LivePerformanceCard card (LivePerformanceCard::percussion, sink);
    // The card needs a snapshot first, because the click below asks for the opposite of the state
    // it was last shown.
    card.showSnapshot (sink.snapshot);
    auto& button = *card.getPercussionButton();
    EXPECT_EQ (button.getButtonText(), "ON");
    EXPECT_EQ (card.getPanel().getDetail(), "3nd/rd");

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (sink.calls, (Calls { "setPercussionEnabled 0" }));
    // The request has gone out, but the text stays until a snapshot confirms it; a refused request
    // thus leaves no wrong state on the button.
    EXPECT_EQ (button.getButtonText(), "ON");

    EXPECT_TRUE (card.getSegmentedControl()->getOptionButton (1)->getToggleState()) << "3RD lit while percussion sounds";

    sink.snapshot.percussionEnabled = false;
    card.showSnapshot (sink.snapshot);
    EXPECT_EQ (button.getButtonText(), "OFF");
    EXPECT_EQ (card.getPanel().getDetail(), "Off");
    // "Off" beside a lit "3RD" read as a contradiction: the kept harmonic stays selected but unlit.
    EXPECT_EQ (card.getSegmentedControl()->getSelectedIndex(), 1);
    // Selection and lighting are separate here: the selected index keeps the harmonic for the next
    // time percussion is on, while the toggle state follows whether percussion sounds.
    EXPECT_FALSE (card.getSegmentedControl()->getOptionButton (0)->getToggleState());
    EXPECT_FALSE (card.getSegmentedControl()->getOptionButton (1)->getToggleState());

    sink.snapshot.percussionEnabled = true;
    sink.snapshot.percussionHarmonic = 2;
    card.showSnapshot (sink.snapshot);
    EXPECT_EQ (card.getPanel().getDetail(), "2nd/rd");
    // The options stand for harmonics 2 and 3 at index 0 and 1, so harmonic 2 selects index 0, and
    // the calls below add the 2 back.
    EXPECT_EQ (card.getSegmentedControl()->getSelectedIndex(), 0);

    sink.calls.clear();
    card.getSegmentedControl()->setSelectedIndex (1, juce::sendNotification);
    card.getSegmentedControl()->setSelectedIndex (0, juce::sendNotification);
    EXPECT_EQ (sink.calls, (Calls { "setPercussionHarmonic 3", "setPercussionHarmonic 2" }));

    // Button, gap of 5 and segments fill the content exactly: 40 + 5 + 75 = 120, and 58 + 5 + 237
    // = 300. The card is made 16 wider for the 8 pixels of padding on either side.
    for (const auto& [width, button_, segment] : { std::tuple<int, int, int> { 120, 40, 75 }, { 300, 58, 237 } })
    {
        card.setSize (width + 16, 140);
        EXPECT_EQ (card.getPercussionButton()->getWidth(), button_) << width;
        EXPECT_EQ (card.getSegmentedControl()->getX(), 8 + button_ + 5) << width;
        EXPECT_EQ (card.getSegmentedControl()->getWidth(), segment) << width;
    }
}

TEST (LivePerformanceCard, RotaryOptionsAndDetail)
{
    FakeOrganSink sink;
    LivePerformanceCard card (LivePerformanceCard::rotary, sink);
    card.getSegmentedControl()->setSelectedIndex (3, juce::sendNotification);
    card.getSegmentedControl()->setSelectedIndex (0, juce::sendNotification);
    EXPECT_EQ (sink.calls, (Calls { "setRotaryMode 3", "setRotaryMode 0" }));

    struct Case { int mode; int option; const char* detail; };
    // Modes and options match one to one. The value 9 belongs to none of them and shows as Stop
    // instead of leaving the former selection.
    for (const auto& c : { Case { 0, 0, "Stop" }, Case { 1, 1, "Slow" }, Case { 2, 2, "Fast" }, Case { 3, 3, "Brake" },
                           Case { 9, 0, "Stop" } })
    {
        sink.snapshot.rotaryMode = static_cast<SolmeaOrganRotaryMode> (c.mode);
        card.showSnapshot (sink.snapshot);
        EXPECT_EQ (card.getSegmentedControl()->getSelectedIndex(), c.option) << c.mode;
        EXPECT_EQ (card.getPanel().getDetail(), c.detail) << c.mode;
    }
}

TEST (LivePerformanceCard, SliderCardsTextsAndSinkCalls)
{
    struct Case { int kind; SolmeaOrganParameter parameter; float value; const char* detail; };
    // The drive and reverb pairs sit on both sides of their wording limits, and the limit itself
    // belongs to the upper text. 0.125 and 0.375 are exact in binary, so they give true halves:
    // 12.5 becomes 12 and 37.5 becomes 38, which is rounding to the even neighbour.
    const Case cases[] = {
        { LivePerformanceCard::drive, SolmeaOrganParameter::drive, 0.35f, "Driven amp" },
        { LivePerformanceCard::drive, SolmeaOrganParameter::drive, 0.34f, "Warm valve" },
        { LivePerformanceCard::reverb, SolmeaOrganParameter::reverb, 0.4f, "Wide space" },
        { LivePerformanceCard::reverb, SolmeaOrganParameter::reverb, 0.39f, "Chapel" },
        { LivePerformanceCard::expression, SolmeaOrganParameter::expression, 0.125f, "12%" },
        { LivePerformanceCard::expression, SolmeaOrganParameter::expression, 0.375f, "38%" },
        { LivePerformanceCard::worshipBlend, SolmeaOrganParameter::worshipIntensity, 0.42f, "42%" },
    };

    for (const auto& c : cases)
    {
        // A new sink and card for each row keep the calls and the slider value of one case out of
        // the next.
        FakeOrganSink sink;
        LivePerformanceCard card (c.kind, sink);
        sink.snapshot.parameters[(size_t) c.parameter] = c.value;
        card.showSnapshot (sink.snapshot);
        EXPECT_EQ (card.getPanel().getDetail(), c.detail) << c.kind << " " << c.value;
        EXPECT_TRUE (sink.calls.empty());

        // 73 differs from the value shown in all of the rows, so the slider sees a change and
        // notifies; setting a slider to the value it already has sends nothing.
        card.getParameterSlider()->setValue (73.0, juce::sendNotificationSync);
        EXPECT_EQ (sink.calls, (Calls { "setParameter " + std::to_string ((int) c.parameter) + " 0.73" }));
    }
}

TEST (LivePerformanceCard, DriveAndReverbLieFlatWhereTheirKnobWouldBeTooSmallToRead)
{
    FakeOrganSink sink;

    // The card sizes the LIVE page gives at its widths: a low card of the wide windows, the short card of the
    // 960 x 600 window (whose knob once came out 18 pixels across), a taller one and a large one.
    struct Case { int w, h; bool rotary; };
    // One card goes through all four sizes in turn, so the third step also shows that a flat
    // slider turns back into a knob. Height is what decides: at a width of 200, 89 is flat and 130
    // is round.
    const Case cases[] = { { 200, 89, false }, { 247, 107, false }, { 200, 130, true }, { 200, 200, true } };

    for (const int kind : { LivePerformanceCard::drive, LivePerformanceCard::reverb })
    {
        LivePerformanceCard card (kind, sink);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (LivePerformanceCard::titleFor (kind) + " " + juce::String (c.w) + "x" + juce::String (c.h));
            card.setSize (c.w, c.h);
            auto& slider = *card.getParameterSlider();
            const auto content = card.getPanel().getContentBounds();

            if (c.rotary)
            {
                ASSERT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
                EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
                // The organ look draws the knob 10 pixels inside the square it gets above the value.
                const auto knob = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds;
                // The layout's slider bounds leave out the text box. The knob is round, so the
                // shorter side limits it, and after the 10 pixels at least 40 must remain.
                EXPECT_GE (juce::jmin (knob.getWidth(), knob.getHeight()) - 10, 40);
                EXPECT_TRUE (content.contains (slider.getBounds()));
            }
            else
            {
                ASSERT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
                EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
                // The flat slider takes the whole content area, with its value box at the right
                // end, so it loses no height to the text.
                EXPECT_EQ (slider.getBounds(), content);
                EXPECT_GE (content.getHeight(), LivePerformanceCard::sliderValueBoxHeight) << "the value box shows whole";
            }
        }
    }

    // A large card keeps its knob of 96 square in the middle.
    LivePerformanceCard card (LivePerformanceCard::drive, sink);
    card.setSize (200, 200);
    const auto content = card.getPanel().getContentBounds();
    EXPECT_EQ (card.getParameterSlider()->getBounds(),
               CardRect (content.getX() + (content.getWidth() - 96) / 2, content.getY() + (content.getHeight() - 96) / 2, 96, 96));
}

TEST (LivePerformanceCard, TheWorshipPictureGivesWayToTheSliderOnLowCards)
{
    FakeOrganSink sink;
    // The program's face, in which the layers' names are measured.
    RoroVazuRozUder look;
    // The default look applies to the whole process. The typeface cache is emptied after the
    // change, so that fonts already resolved under the former look are looked up again before text
    // is measured.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();

    // A worship card with 60 pixels of content: the picture's 20 at the bottom, the slider the top 36.
    LivePerformanceCard worship (LivePerformanceCard::worshipBlend, sink);
    worship.setSize (260, 60 + 16 + 36);
    ASSERT_EQ (worship.getPanel().getContentBounds().getHeight(), 60);
    // 36 for the slider and 20 for the picture leave a gap of 4 in the 60 pixels.
    EXPECT_EQ (worship.getParameterSlider()->getHeight(), 36);
    EXPECT_TRUE (worship.getWorshipLayers()->isVisible());

    // Low cards: the picture gives way so that the slider keeps the height of its value box (it once got 6 pixels
    // and cut its percentage in half); a picture of less than 8 pixels is left out.
    struct Low { int content, slider, picture; };
    // The gap of 4 stays as long as there is a picture: 23 + 4 + 13 = 40 and 22 + 4 + 10 = 36. At
    // 32 a slider of 22 would leave 32 - 22 - 4 = 6 for the picture, less than 8, so the slider
    // gets all 32.
    for (const auto& c : { Low { 40, 23, 13 }, Low { 36, 22, 10 }, Low { 32, 32, 0 }, Low { 20, 20, 0 } })
    {
        // These low cards spend 26 pixels around the content, against 52 on the card above. The
        // assertion after this line guards that sum, since the expected heights mean nothing for
        // another content height.
        worship.setSize (260, c.content + 26);
        ASSERT_EQ (worship.getPanel().getContentBounds().getHeight(), c.content);
        EXPECT_EQ (worship.getParameterSlider()->getHeight(), c.slider) << c.content;
        EXPECT_EQ (worship.getWorshipLayers()->getHeight(), c.picture) << c.content;
        EXPECT_EQ (worship.getWorshipLayers()->isVisible(), c.picture > 0) << c.content;
    }

    // The card of the 960 x 600 window shows the layers' names as large as its detail beside the title; a card too
    // narrow for them at that size gives the picture's room to the slider.
    worship.setSize (247, 107);
    ASSERT_TRUE (worship.getWorshipLayers()->isVisible());
    const auto detail = worship.getPanel().getDetailLayout().font.getHeight();

    // The names are compared with the detail font of the same card, not with a fixed size, so the
    // check holds when the panel scales its text.
    for (int i = 0; i < 5; ++i)
        EXPECT_GE (worship.getWorshipLayers()->labelFont (i).getHeight(), detail) << SolmeaOrganWorshipLayers::layerName (i);

    // The height is still 107, so it is the width alone that removes the picture here. The slider
    // then takes the full content area, as it does when the height is too small.
    worship.setSize (170, 107);
    EXPECT_FALSE (worship.getWorshipLayers()->isVisible());
    EXPECT_EQ (worship.getParameterSlider()->getBounds(), worship.getPanel().getContentBounds());
    // The look is a local object and the default is global, so JUCE's own look is put back before
    // this one is destroyed. Clearing the cache once more lets later tests measure their text with
    // the normal fonts.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
