/*
 * Builds a small window and paints it by hand, without child components. The constructor fetches
 * the logo and fixes the size; paint then lays out everything from the current bounds, top to
 * bottom, through one running cursor. Detail text and progress are read at each paint, while the
 * header's setters only store them, so a change shows at the next repaint.
 */
#include "app/SplashWindow.h"
#include "app/AppIdentity.h"
#include "BelvarionBinaryData.h"

SplashWindow::SplashWindow (bool show)
    : juce::TopLevelWindow ("Belvarion", show)
{
    logo = juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png, BelvarionBinaryData::logo_round_pngSize);
    setOpaque (true);
    setAlwaysOnTop (true);
    setDropShadowEnabled (true);

    // Without a screen (a headless test) there is nothing to centre on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize (460, 400);
    else
        setSize (460, 400);

    // Made visible only once size and position are set, so it does not first appear somewhere
    // else.
    if (show)
        setVisible (true);
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::paint (juce::Graphics& g)
{
    auto b = getLocalBounds();
    const int x = b.getX(), w = b.getWidth();
    int y = b.getY(), left = b.getHeight();

    // The window is declared opaque, so paint has to cover its whole area itself.
    g.fillAll (juce::Colour (0xff0c0d10u));

    // Cuts the next strip off the top and moves the cursor down. The height is clamped to what is
    // left, so a short window yields empty boxes rather than ones past its edge; at 400 high the
    // strips use 382.
    auto take = [&] (int wanted)
    {
        const int h = juce::jmin (wanted, left);
        juce::Rectangle<int> box (x, y, w, h);
        y += h;
        left -= h;
        return box;
    };

    auto logoZone = take (296);

    if (logo.isValid())
    {
        juce::Rectangle<int> square (x + (w - 280) / 2, logoZone.getY() + (logoZone.getHeight() - 280) / 2, 280, 280);
        // Confines the circular clip to this block; without it the texts and the bar below would
        // be cut to the logo's circle.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path circle;
        circle.addEllipse (square.toFloat());
        g.reduceClipRegion (circle);
        g.setOpacity (1.0f);
        g.drawImage (logo, square.toFloat(), juce::RectanglePlacement::centred);
    }

    auto detailBox = take (24);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (detail, detailBox, juce::Justification::centred, 1, 1.0f);

    auto bar = take (16);
    const int trackW = juce::roundToInt (0.62 * w);
    juce::Rectangle<float> track ((float) (x + (w - trackW) / 2), (float) (bar.getY() + (bar.getHeight() - 4) / 2),
                                  (float) trackW, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.fillRoundedRectangle (track, 2.0f);

    const float fillW = juce::jmax (0.0f, (float) trackW * progress);

    // At 460 wide the track is 285, so the initial progress of 0.04 fills 11.4 pixels. A fill of 2
    // pixels or less is not drawn.
    if (fillW > 2.0f)
    {
        auto fill = track.withWidth (fillW);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd92b40u), fill.getX(), fill.getY(),
                                                 juce::Colour (0xffff5a6eu), fill.getRight(), fill.getY(), false));
        g.fillRoundedRectangle (fill, 2.0f);
    }

    take (12);

    auto nameBox = take (18);
    g.setColour (juce::Colours::white.withAlpha (0.42f));
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("Belvarion · teclados ao vivo para o culto"), nameBox, juce::Justification::centred, true);

    auto contactBox = take (16);
    g.setColour (juce::Colours::white.withAlpha (0.26f));
    g.setFont (juce::Font (11.0f));
    g.drawText (juce::String::fromUTF8 ("Versão ") + belvarion::applicationVersion, contactBox,
                juce::Justification::centred, true);
}
