// Alert boxes in the default look, shown as windows on a private X server: the icon stays inside the box, in the
// column left of the text, clear of the box's edges and of the title; the warning draws in the look's amber.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;

namespace belvarion::test::look
{
    void ignoreXErrors();
}

namespace
{
    /** Pixels that are neither the box's background nor close to it: anything drawn on it. */
    int alertDrawnPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        area = area.getIntersection (image.getBounds());
        int drawn = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                drawn += distance (image.getPixelAt (x, y), background) > 40 ? 1 : 0;

        return drawn;
    }

    /** Keeps the picture where the developer asks (BELVARION_SNAPSHOT_DIR). */
    void alertKeepPicture (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (! folder.isDirectory())
            return;

        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }
}

TEST (AlertLook, TheIconStaysInsideTheBoxLeftOfTheTitleAndTheText)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    ignoreXErrors();
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    struct Case { juce::MessageBoxIconType icon; const char* title; const char* message; };
    const Case cases[] = {
        { juce::MessageBoxIconType::WarningIcon, "Plugins desativados protegidos",
          "O Belvarion n\xc3\xa3o conseguiu criar a c\xc3\xb3pia de seguran\xc3\xa7" "a da lista antiga. Os plugins continuam "
          "desativados e nenhuma lista foi apagada. Verifique o acesso \xc3\xa0 pasta de configura\xc3\xa7\xc3\xa3o e tente "
          "abrir Plugins novamente." },
        { juce::MessageBoxIconType::InfoIcon, "Local do plugin",
          "Este formato usa um identificador do sistema e n\xc3\xa3o possui um arquivo que possa ser mostrado." },
    };

    for (const auto& c : cases)
    {
        juce::AlertWindow alert (juce::String::fromUTF8 (c.title), juce::String::fromUTF8 (c.message), c.icon);
        alert.addButton ("OK", 1);
        alert.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        alert.setVisible (true);
        belvarion::test::pumpMessages (100);

        const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
        const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
        const int w = image.getWidth(), h = image.getHeight();
        SCOPED_TRACE (c.title);
        alertKeepPicture (image, c.icon == juce::MessageBoxIconType::WarningIcon ? "alert-warning" : "alert-info");
        ASSERT_GT (h, 150) << "a box with a few lines of text";

        // Inside the 2-pixel outline: nothing along the top edge above the title, nothing along the left edge.
        EXPECT_EQ (alertDrawnPixels (image, { 3, 3, w - 6, 20 }, background), 0) << "drawn over the box's top edge";
        EXPECT_EQ (alertDrawnPixels (image, { 3, 3, 10, h - 70 }, background), 0) << "drawn over the box's left edge";

        // The title and the text start 81 pixels in; the strip just left of them stays clear over the icon's rows.
        EXPECT_EQ (alertDrawnPixels (image, { 68, 24, 12, 64 }, background), 0) << "the icon runs into the title";

        // The icon is there, in the column left of the text.
        const float shown = shareWhere (image, { 8, 30, 64, 48 }, [&background] (juce::Colour p) { return distance (p, background) > 40; });
        EXPECT_GT (shown, 0.25f) << "no icon";

        if (c.icon == juce::MessageBoxIconType::WarningIcon)
            EXPECT_GT (shareNear (image, { 8, 30, 64, 48 }, juce::Colour (0xfff4b73bu), 24), 0.2f) << "the warning is amber";

        alert.setVisible (false);
        alert.removeFromDesktop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
