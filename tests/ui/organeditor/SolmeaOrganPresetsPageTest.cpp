/*
 * Runs the presets page on a fake sink with six sample presets, some tests adding more. Presets
 * enter through refresh, which fills the cards and marks the one whose id the snapshot names.
 * Search text and category then hide or show those cards without a call to the sink. A click on a
 * card sends a request, and the highlight waits for the next refresh. Further tests cover the
 * layout by width, the reuse of cards and the look of the current card.
 */
#include "ui/organeditor/SolmeaOrganPresetsPage.h"
#include "tests/ui/organeditor/FakeOrganSink.h"
#include "tests/ui/organeditor/OrganPageTestSupport.h"

using namespace belvarion::organ;
using namespace belvarion::test;
using PresetsRect = juce::Rectangle<int>;

namespace
{
    // Fills the summary field by field; the three texts after the id are what the search cases
    // below rely on.
    SolmeaOrganPresetSummary presetsPageSummary (const char* id, const char* name, const char* category, const char* tags,
                                                 bool favourite)
    {
        SolmeaOrganPresetSummary p;
        p.id = id;
        p.name = name;
        p.category = category;
        p.tags = tags;
        p.favourite = favourite;
        return p;
    }

    std::vector<SolmeaOrganPresetSummary> sixPresets()
    {
        return { presetsPageSummary ("soft-worship", "Soft Vavazoz", "Vavazoz", "Warm - Pad - Wide", true),
                 presetsPageSummary ("gospel-fire", "Gospel Fire", "Gospel", "Bright - Fast - Drive", false),
                 presetsPageSummary ("velvet-chapel", "Velvet Chapel", "Classic", "Clean - Slow - Soft", false),
                 presetsPageSummary ("open-heavens", "Open Heavens", "Vavazoz", "Shimmer - Air - Cinematic", true),
                 presetsPageSummary ("cathedral-principal", "Cathedral Principal", "Pipe", "Pipe - Grand - Room", false),
                 presetsPageSummary ("transistor-sun", "Transistor Sun", "Transistor", "Bite - Combo - Dry", false) };
    }

    // Reads the filter's result from card visibility. Cards that don't match stay in the page, so
    // getNumCards alone says nothing about the filter. The ids come in card order, which the
    // comparisons rely on.
    std::vector<juce::String> shownPresetIds (PresetsEditingPage& page)
    {
        std::vector<juce::String> ids;

        for (int i = 0; i < page.getNumCards(); ++i)
            if (page.getCard (i)->isVisible())
                ids.push_back (page.getCard (i)->summary.id);

        return ids;
    }

    // Finds the item by its text, so the tests don't depend on the order of the box. A text that
    // the box lacks leaves the earlier choice in place, with no failure reported.
    void choosePresetCategory (PresetsEditingPage& page, const juce::String& text)
    {
        auto& box = page.getCategoryBox();

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    }
}

TEST (PresetsEditingPage, SearchAndCategoryNarrowTheCards)
{
    FakeOrganSink sink;
    PresetsEditingPage page (sink);
    page.setSize (1000, 760);
    auto presets = sixPresets();
    // Category in capitals: it must still be found under Pipe.
    presets.push_back (presetsPageSummary ("odd-pipe", "Loud Flute", "PIPE", "Flute", false));
    // Not marked as a favourite, but its category bears that name in lower case, which is enough
    // to be listed under Favourites.
    presets.push_back (presetsPageSummary ("odd-fav", "Starred Row", "favourites", "Row", false));
    page.refresh (sink.snapshot, presets);
    ASSERT_EQ (page.getNumCards(), 8);

    struct Case { const char* query; const char* category; std::vector<juce::String> shown; };
    // The query is trimmed and its case ignored. "vavazoz vavazoz" finds Soft Vavazoz because its
    // name and category are searched as one text, joined by a space. "gospel-fire" finds nothing,
    // since the id is not searched. Query and category must both match, so "pipe" within Gospel is
    // empty.
    const Case cases[] = {
        { "", "All", { "soft-worship", "gospel-fire", "velvet-chapel", "open-heavens", "cathedral-principal", "transistor-sun", "odd-pipe", "odd-fav" } },
        { "  GOSPEL  ", "All", { "gospel-fire" } },
        { "vavazoz vavazoz", "All", { "soft-worship" } },
        { "slow - soft", "All", { "velvet-chapel" } },
        { "heavens", "All", { "open-heavens" } },
        { "gospel-fire", "All", {} },
        { "", "Pipe", { "cathedral-principal", "odd-pipe" } },
        { "", "Favourites", { "soft-worship", "open-heavens", "odd-fav" } },
        { "air", "Vavazoz", { "open-heavens" } },
        { "pipe", "Gospel", {} },
        { "", "Transistor", { "transistor-sun" } },
    };

    for (const auto& c : cases)
    {
        choosePresetCategory (page, c.category);
        page.getSearchField().setText (c.query, true);
        // The search field posts its change message instead of calling back at once. Without
        // running the message loop the cards could still show the filter of the case before.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (shownPresetIds (page), c.shown) << "'" << c.query << "' in " << c.category;
    }

    // Filtering is the page's own affair; the organ hears nothing of it.
    EXPECT_TRUE (sink.calls.empty());
}

// At 620 the body is 592 wide. The search field takes two thirds, 394.67 cut to 394, and after a
// gap of 9 the category box gets 189. Below 500 the two are stacked and the margins shrink from 14
// to 8.
TEST (PresetsEditingPage, ToolbarAndColumnsByWidth)
{
    FakeOrganSink sink;

    struct Case
    {
        int width;
        PresetsRect search, category;
        int columns, cardWidth, cardHeight;
    };

    // Visible height 700, page 760.
    const Case cases[] = {
        { 620, { 14, 102, 394, 50 }, { 417, 102, 189, 50 }, 2, 291, 191 },
        { 619, { 14, 102, 394, 50 }, { 417, 102, 188, 50 }, 1, 591, 91 },
        { 500, { 14, 102, 314, 50 }, { 337, 102, 149, 50 }, 1, 472, 91 },
        { 499, { 8, 96, 483, 46 }, { 8, 148, 483, 48 }, 1, 483, 86 },
    };

    for (const auto& c : cases)
    {
        PresetsEditingPage page (sink);
        OrganPageInViewport view (page, c.width, 700, 760);
        page.refresh (sink.snapshot, sixPresets());
        EXPECT_EQ (page.getSearchField().getBounds(), c.search) << c.width;
        EXPECT_EQ (page.getCategoryBox().getBounds(), c.category) << c.width;

        const auto body = page.bodyBounds();
        // The stacked toolbar is 100 high: 46 for the search field, a gap of 6 and 48 for the
        // category box. Side by side it is 50. The cards start 9 below it.
        const int top = body.getY() + (c.width < 500 ? 100 : 50) + 9;

        for (int i = 0; i < 6; ++i)
        {
            const auto b = page.getCard (i)->getBounds();
            const int column = i % c.columns, row = i / c.columns;
            // The last column takes the pixel lost in rounding: at 620 the first card is 291 wide
            // and the second 592 - 300 = 292. With a single column, the card fills the body.
            const int width = column == c.columns - 1 ? body.getWidth() - column * (c.cardWidth + 9) : c.cardWidth;
            EXPECT_EQ (b, PresetsRect (body.getX() + column * (c.cardWidth + 9), top + row * (c.cardHeight + 9), width, c.cardHeight))
                << c.width << " card " << i;
        }
    }
}

TEST (PresetsEditingPage, AClickAsksTheSinkAndTheHighlightFollowsTheSnapshot)
{
    FakeOrganSink sink;
    PresetsEditingPage page (sink);
    page.setSize (1000, 760);
    sink.snapshot.presetId = "soft-worship";
    page.refresh (sink.snapshot, sixPresets());

    // The cards are kept on a refresh with the same count, so this pointer stays valid to the end
    // of the test.
    auto* gospel = page.getCard (1);
    EXPECT_TRUE (page.getCard (0)->getToggleState());
    EXPECT_EQ (gospel->getTitle(), "Preset Gospel Fire");
    EXPECT_EQ (gospel->getDescription(), "Gospel. Bright - Fast - Drive");
    EXPECT_EQ (gospel->getTooltip(), "Load Gospel Fire with seamless switching");
    EXPECT_EQ (gospel->getName(), "Preset");

    clickOrganButton (*gospel);
    // The call carries the id and not the displayed name.
    EXPECT_EQ (sink.calls, (std::vector<std::string> { "selectPreset gospel-fire" }));
    EXPECT_FALSE (gospel->getToggleState()) << "highlighted before the organ said so";
    EXPECT_TRUE (page.getCard (0)->getToggleState());

    sink.snapshot.presetId = "gospel-fire";
    // The highlight moves here, since the snapshot now names the other preset; the old card must
    // lose it in the same refresh.
    page.refresh (sink.snapshot, sixPresets());
    EXPECT_TRUE (gospel->getToggleState());
    EXPECT_FALSE (page.getCard (0)->getToggleState());

    // An id that no preset has highlights nothing; the comparison is exact.
    sink.snapshot.presetId = "Gospel-Fire";
    page.refresh (sink.snapshot, sixPresets());
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (page.getCard (i)->getToggleState()) << i;
}

TEST (PresetsEditingPage, CardsAreRebuiltOnlyWhenTheNumberOfPresetsChanges)
{
    FakeOrganSink sink;
    PresetsEditingPage page (sink);
    page.setSize (1000, 760);
    EXPECT_EQ (page.getNumCards(), 0) << "no cards before the first refresh";

    page.refresh (sink.snapshot, sixPresets());
    // A SafePointer turns null when its component is deleted. A plain pointer could not show that,
    // since a new card might be given the old address.
    juce::Component::SafePointer<PresetButton> first (page.getCard (0));

    // Same count, new contents: the same cards show the new texts, and a click asks for the new preset.
    auto renamed = sixPresets();
    renamed[0] = presetsPageSummary ("evening-hymn", "Evening Hymn", "Classic", "Soft", false);
    page.refresh (sink.snapshot, renamed);
    EXPECT_EQ (page.getCard (0), first.getComponent());
    EXPECT_EQ (first->getTitle(), "Preset Evening Hymn");
    // The click must use the summary the card holds now, not the one it was created with.
    clickOrganButton (*first);
    EXPECT_EQ (sink.calls, (std::vector<std::string> { "selectPreset evening-hymn" }));

    // One more: every card is new.
    renamed.push_back (presetsPageSummary ("late", "Late Night", "Gospel", "Dark", false));
    page.refresh (sink.snapshot, renamed);
    // Going from six presets to seven deletes the old cards, so a card pointer must not be kept
    // across such a refresh.
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (page.getNumCards(), 7);

    // None left: the toolbar stays.
    page.refresh (sink.snapshot, {});
    EXPECT_EQ (page.getNumCards(), 0);
    EXPECT_TRUE (page.getSearchField().isVisible());
    EXPECT_EQ (page.getCategoryBox().getText(), "All");
}

TEST (PresetsEditingPage, TheCurrentCardIsDrawnWithTheAccentBar)
{
    FakeOrganSink sink;
    PresetsEditingPage page (sink);
    page.setSize (1000, 760);
    sink.snapshot.presetId = "gospel-fire";
    page.refresh (sink.snapshot, sixPresets());

    // Paints a card into a transparent image of its own size, so pixels can be read without a
    // window.
    auto shot = [] (PresetButton& card)
    {
        juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
        juce::Graphics g (image);
        card.paintEntireComponent (g, true);
        return image;
    };

    const auto current = shot (*page.getCard (1));
    const auto other = shot (*page.getCard (2));
    const int midY = current.getHeight() / 2;
    // Three pixels from the left edge at half height lies within the bar. The limits on red and
    // green accept a range of reds, so a slight change of shade passes.
    const auto bar = current.getPixelAt (3, midY);
    EXPECT_GT (bar.getRed(), 180) << "accent bar";
    EXPECT_LT (bar.getGreen(), 80);
    // The same spot on a card that is not current must show the plain panel colour.
    EXPECT_EQ (other.getPixelAt (3, midY).getRed(), SolmeaOrganDesignTokens::panel.getRed());
    EXPECT_EQ (current.getPixelAt (current.getWidth() / 2, current.getHeight() - 4), SolmeaOrganDesignTokens::control);
}
