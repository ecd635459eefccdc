/*
 * Lays out and paints the header of a scrolling editing page, and builds the knob grids that go in
 * its body. The page's width and the height visible through its viewport decide headerHeight;
 * headerLayout and bodyBounds both build on that value, so header and body meet without
 * overlapping. A knob gesture goes straight from the slider to the sink, while showSnapshot
 * carries values the other way without notification, so a refresh is not written back.
 */
#include "ui/organeditor/SolmeaOrganEditingPage.h"

namespace belvarion::organ
{

using PageTokens = SolmeaOrganDesignTokens;

// Runs after toUpperCase and moves letters that are still lower case down by 32, the Latin-1
// distance between the cases: é (0xe9) becomes É (0xc9). The division sign 0xf7 is excluded by
// hand, and ß (0xdf) lies just below the range, so this step leaves both.
juce::String upperWithAccents (const juce::String& text)
{
    const auto upper = text.toUpperCase();
    juce::String out;
    out.preallocateBytes (upper.getNumBytesAsUTF8());

    for (auto p = upper.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
            c -= 32;

        out += juce::String::charToString (c);
    }

    return out;
}

//==============================================================================================================
EditingPageBase::EditingPageBase (juce::String eyebrow, juce::String title, juce::String subtitle)
    : eyebrowText (std::move (eyebrow)), titleText (std::move (title)), subtitleText (std::move (subtitle))
{
    setTitle (titleText);
    setDescription (subtitleText);
    setAccessible (true);
}

// A page inside a viewport can be taller than what is seen of it, so its own height cannot tell
// whether the header has to be compact.
int EditingPageBase::visibleHeight() const
{
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        return viewport->getMaximumVisibleHeight();

    return getHeight();
}

int EditingPageBase::headerHeight() const
{
    if (visibleHeight() < 460)
        return 26;

    return getWidth() < 500 ? 88 : 94;
}

// Takes what the header and an 8 pixel margin at top and bottom leave over. A page 600 high with a
// 94 header gets a body from y 102, 490 high, ending at 592; a page too low gets height 0, not a
// negative one.
juce::Rectangle<int> EditingPageBase::bodyBounds() const
{
    const int pad = pagePadding(), h = headerHeight();
    return { pad, 8 + h, juce::jmax (0, getWidth() - 2 * pad), juce::jmax (0, juce::jmax (0, getHeight() - 16) - h) };
}

EditingPageBase::HeaderLayout EditingPageBase::headerLayout() const
{
    HeaderLayout l;
    const int w = getWidth(), pad = pagePadding(), h = headerHeight();
    const bool narrow = w < 500;
    l.area = { pad, 8, juce::jmax (0, w - 2 * pad), juce::jmin (h, juce::jmax (0, getHeight() - 16)) };
    l.compact = visibleHeight() < 460;

    if (l.compact)
    {
        l.titleFontHeight = 16.0f;
        l.title = l.area;
        // The measured title width decides where the eyebrow starts, 12 pixels after it on the
        // same row; a title wider than the area leaves the eyebrow a width of 0.
        const int tw = (int) PageTokens::valueFont (16.0f).getStringWidthFloat (titleText);
        l.eyebrow = { l.area.getX() + tw + 12, l.area.getY(), juce::jmax (0, l.area.getWidth() - (tw + 12)), l.area.getHeight() };
        return l;
    }

    const int total = l.area.getHeight();
    // Rows are served from the top, so a low page loses the subtitle first: the full 94 splits
    // into 18, 42 and 34, but an area of 44 gives 18, 26 and 0.
    const int e = juce::jmin (total, 18);
    const int t = juce::jmin (total - e, narrow ? 34 : 42);
    l.eyebrow = l.area.withHeight (e);
    l.title = { l.area.getX(), l.area.getY() + e, l.area.getWidth(), t };
    l.subtitle = { l.area.getX(), l.area.getY() + e + t, l.area.getWidth(), juce::jmax (0, total - e - t) };
    l.titleFontHeight = narrow ? 24.0f : 30.0f;
    l.subtitleFontHeight = narrow ? 11.0f : 13.0f;
    l.subtitleLines = narrow ? 2 : 1;
    return l;
}

void EditingPageBase::paint (juce::Graphics& g)
{
    g.fillAll (PageTokens::canvas);
    const auto l = headerLayout();
    const auto eyebrow = upperWithAccents (eyebrowText);

    g.setColour (PageTokens::textPrimary);
    g.setFont (PageTokens::valueFont (l.titleFontHeight));
    g.drawFittedText (titleText, l.title, juce::Justification::centredLeft, 1);

    g.setColour (PageTokens::gold);
    g.setFont (PageTokens::stageLabelFont (9.0f));
    g.drawFittedText (eyebrow, l.eyebrow, juce::Justification::centredLeft, 1);

    if (! l.compact)
    {
        g.setColour (PageTokens::textMuted);
        g.setFont (PageTokens::bodyFont (l.subtitleFontHeight));
        g.drawFittedText (subtitleText, l.subtitle, juce::Justification::centredLeft, l.subtitleLines);
    }
}

//==============================================================================================================
ParameterCell::ParameterCell (SolmeaOrganParameterSink& s, juce::String label, SolmeaOrganParameter p,
                              SolmeaOrganParameterSlider::Presentation presentation)
    : sink (s), parameter (p), caption (label, label), slider (label, presentation, "%")
{
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (PageTokens::stageLabelFont (9.0f));
    caption.setColour (juce::Label::textColourId, PageTokens::textMuted);
    caption.setAccessible (false);
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);
    addAndMakeVisible (slider);
    slider.onValueChange = [this] { sink.setParameter (parameter, slider.getNormalisedValue()); };
}

void ParameterCell::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    slider.setNormalisedValue (s.parameter (parameter), juce::dontSendNotification);
}

void ParameterCell::resized()
{
    const int top = juce::jmin (getHeight(), 18);
    caption.setBounds (0, 0, getWidth(), top);
    slider.setBounds (0, top, getWidth(), getHeight() - top);
}

//==============================================================================================================
ParameterGroup::ParameterGroup (SolmeaOrganParameterSink& sink, juce::String title, juce::String detail,
                                std::vector<ParameterSpec> specs)
    : panel (std::move (title), std::move (detail), false)
{
    addAndMakeVisible (panel);

    for (auto& spec : specs)
    {
        cells.push_back (std::make_unique<ParameterCell> (sink, spec.label, spec.parameter, spec.presentation));
        addAndMakeVisible (*cells.back());
    }
}

ParameterCell* ParameterGroup::getCell (int index) const
{
    return index >= 0 && index < (int) cells.size() ? cells[(size_t) index].get() : nullptr;
}

void ParameterGroup::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    for (auto& cell : cells)
        cell->showSnapshot (s);
}

void ParameterGroup::resized()
{
    // The panel fills the group from its origin, so its content bounds can place the cells
    // directly although they are siblings of the panel, not its children.
    panel.setBounds (getLocalBounds());
    const auto content = panel.getContentBounds();
    const int n = (int) cells.size();

    // Without cells, columns could become 0 and be divided by, and cells.front() would have no
    // element to return.
    if (n == 0)
        return;

    const int w = getWidth();
    int columns = w < 360 ? 2 : (w < 580 ? juce::jmin (n, 3) : juce::jmin (n, 4));

    // A low strip of cells that were laid out before keeps them on one row where it can.
    if (cells.front()->getHeight() > 0 && getHeight() <= 149)
        columns = juce::jmin (n, 4);

    // Rounds up, so five cells in four columns need (5 + 3) / 4 = 2 rows.
    const int rows = (n + columns - 1) / columns;
    const int cellWidth = juce::jmax (1, (content.getWidth() - 7 * (columns - 1)) / columns);
    const int cellHeight = juce::jmin (juce::jmax (1, (content.getHeight() - 7 * (rows - 1)) / rows), 210);
    const int total = rows * cellHeight + 7 * (rows - 1);
    const int top = content.getY() + (total < content.getHeight() ? content.getHeight() / 2 - total / 2 : 0);

    for (int i = 0; i < n; ++i)
    {
        const int column = i % columns, row = i / columns;
        const int x = content.getX() + column * (cellWidth + 7);
        // The last column takes the pixels lost in the division: a content width of 300 in four
        // columns gives 69, 69, 69 and 300 - 3 * 76 = 72.
        const int width = column == columns - 1 ? content.getWidth() - (columns - 1) * (cellWidth + 7) : cellWidth;
        cells[(size_t) i]->setBounds (x, top + row * (cellHeight + 7), width, cellHeight);
    }
}

} // namespace belvarion::organ
