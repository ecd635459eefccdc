/*
 * Turns the layout and audio state into the boxes, colours and texts the main window is painted
 * from. Most functions are plain calculations on a `MainLayout` or a status area and draw nothing.
 * `renderBoxShadow` does draw, into an image of its own, and `ShadowCache` is the one holder of
 * state, keeping the last image between paints.
 */
#include "app/MainPaintPlan.h"

#include "ui/look/SolmeaLiveSkin.h"

#include <cmath>

namespace belvarion::mainpaint
{

const char* const wordmarkSecondWord = "LIVE";
const char* const brandTagLine = "TECLADO DE PALCO PARA O CULTO";

StatusPill statusPillFor (bool ready, const juce::String& audioErrorText)
{
    StatusPill pill;
    pill.fill = juce::Colour (ready ? 0xff0f1f17u : 0xff1f190fu);
    pill.outline = juce::Colour (ready ? 0xff1f5c3bu : 0xff5c4a1fu);
    pill.dot = juce::Colour (ready ? 0xff3ddc84u : 0xfff4b73bu);

    // Ready wins over an error text, which is then ignored. Otherwise the text only chooses
    // between the two failure messages and is not shown itself.
    if (ready)
        pill.text = "Pronto para tocar";
    else if (audioErrorText.isNotEmpty())
        pill.text = juce::String::fromUTF8 ("Falha de áudio");
    else
        pill.text = juce::String::fromUTF8 ("Sem áudio");

    return pill;
}

PillGeometry pillGeometry (Rect s, float textWidth)
{
    // The 12.4 is the 6.4 dot plus a gap of 6, and long text is held 6 away from either side. In
    // an area 200 wide at x 0, text of 87.6 gives a pill of 100 from x 50, with its text box at 62
    // and 88 wide.
    const float g = std::min (textWidth + 12.4f, (float) s.getWidth() - 12.0f);
    const float gx = (float) s.getX() + (float) s.getWidth() / 2.0f - g / 2.0f;

    PillGeometry p;
    p.dot = { gx, (float) s.getY() + (float) s.getHeight() / 2.0f - 3.2f, 6.4f, 6.4f };
    p.text = Rect ((int) std::lround (gx + 12.4f), s.getY(), (int) std::lround (g - 12.4f), s.getHeight());
    return p;
}

juce::Font statusPillFont()
{
    return SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, 10.4f, 0.0f);
}

PillGeometry pillGeometryFor (Rect s, const juce::String& text)
{
    // Measured with `statusPillFont`, so the text has to be drawn in that font to fit its box.
    return pillGeometry (s, SolmeaLiveSkin::textWidth (statusPillFont(), text));
}

HeaderBand headerBandFor (const mainlayout::MainLayout& l, int componentHeight)
{
    const auto c = l.contentArea;
    HeaderBand h;
    // Starts at 0 rather than at the content's top, and never reaches below the component or gets
    // a negative height.
    h.band = Rect (c.getX(), 0, c.getWidth(), std::max (0, std::min (l.headerHeight, componentHeight)));
    h.fill = juce::Colour (! l.desktopRail && l.desktopShell ? 0xff18181eu : 0xff0a0a0du);

    // The compact header sits on brushed graphite, faint enough that its buttons and texts keep their contrast.
    if (! l.desktopRail && ! l.desktopShell && ! h.band.isEmpty())
        h.artworkOpacity = 0.35f;

    return h;
}

BrandForm brandFormFor (const mainlayout::MainLayout& l)
{
    // The rail is asked first, so it decides even when `desktopShell` is set as well.
    if (l.desktopRail)
        return BrandForm::railWordmark;

    return l.desktopShell ? BrandForm::shellText : BrandForm::compactLogo;
}

CompactBrand compactBrandFor (const mainlayout::MainLayout& l)
{
    const bool tall = ! l.shortWindow;
    const int cy = l.contentArea.getY();

    CompactBrand b;
    const int s = tall ? 46 : 32;
    b.logoBox = Rect (tall ? 17 : 8, cy + (l.headerHeight - s) / 2, s, s);
    b.cornerRadius = tall ? 11.0f : 9.0f;
    b.shadowRadius = tall ? 8 : 5;
    b.shadowOffset = { 0, tall ? 2 : 1 };
    b.logoMargin = tall ? 3.0f : 1.5f;

    b.wordmark = ! l.narrowShortWindow;
    b.wordmarkHeight = tall ? 28.0f : 20.0f;
    b.wordmarkX = tall ? 107 : 62;

    b.tagLine = tall;
    // At least 9 before the 8 comes off leaves a width of 1 or more. A brand width of 300 in the
    // tall form gives 300 - 107 - 8 = 185.
    b.tagLineArea = Rect (b.wordmarkX, cy + 57, std::max (9, l.brandWidth - b.wordmarkX) - 8, 14);

    const int t = tall ? 11 : 6;
    b.dividerX = l.brandWidth + (tall ? 8 : 4);
    b.dividerTop = cy + t;
    b.dividerHeight = std::max (0, l.headerHeight - 2 * t);
    return b;
}

std::optional<EmptyWorkspaceHint> emptyWorkspaceHint (const mainlayout::MainLayout& l)
{
    const auto c = l.contentArea;
    const int cx = c.getX(), cy = c.getY(), cw = c.getWidth(), ch = c.getHeight();
    const int top = std::min (ch, l.headerHeight + l.displayRowHeight + l.rackHeight);
    const int free = ch - top;

    if (free < 151)
        return std::nullopt;

    // The two sizes meet at 330, where 330 - 210 is 120 again, and the logo stops growing at 190.
    const int L = free < 330 ? 120 : std::min (free, 400) - 210;
    // Raised above the middle by a third of the logo plus 10, to make room for the two lines under
    // it. With 360 free below a top of 200, and content at y 0, the logo is 150 and starts at 200
    // + 105 - 50 - 10 = 245.
    const int y = cy + top + (free - L) / 2 - L / 3 - 10;
    const int x = cx + (cw - L) / 2;

    EmptyWorkspaceHint hint;
    hint.logo = Rect (x, y, L, L);
    hint.title = Rect (cx, y + L + 16, cw, 24);
    hint.subtitle = Rect (cx, y + L + 44, cw, 20);
    return hint;
}

const juce::Image& ShadowCache::get (const Key& key, const std::function<juce::Image()>& render)
{
    // Only the box and radius are compared, so anything else `render` uses, such as a colour, must
    // not change on its own or the old image stays. The returned reference is to the member, which
    // the next differing key replaces.
    if (! lastKey.has_value() || ! (*lastKey == key))
    {
        image = render();
        lastKey = key;
        ++renders;
    }

    return image;
}

juce::Image renderBoxShadow (int w, int h, int margin, float corner, juce::Colour colour, int radius, juce::Point<int> offset)
{
    // The margin must hold the blur and the offset, or the image edge cuts the shadow. The minimum
    // of 1 keeps the image valid for an empty box.
    juce::Image image (juce::Image::ARGB, std::max (1, w + 2 * margin), std::max (1, h + 2 * margin), true);
    juce::Graphics g (image);
    juce::Path box;
    box.addRoundedRectangle ((float) margin, (float) margin, (float) w, (float) h, corner);
    juce::DropShadow (colour, radius, offset).drawForPath (g, box);
    return image;
}

} // namespace belvarion::mainpaint
