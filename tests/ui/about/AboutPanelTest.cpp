// The About card: its button layout at the natural size, what each button opens, the diagnostic log's clipboard
// text, and the two looks of its card.

#include "tests/support/TestEnvironment.h"
#include "ui/about/AboutPanel.h"

#include <gtest/gtest.h>

using belvarion::test::freshFolder;

TEST (AboutPanel, ButtonsSitWhereTheNaturalSizePutsThem)
{
    AboutPanel panel;
    ASSERT_EQ (panel.getWidth(), 428);
    ASSERT_EQ (panel.getHeight(), 512);

    EXPECT_EQ (panel.getDiagnosticButton().getBounds(), juce::Rectangle<int> (42, 388, 344, 38));
    EXPECT_EQ (panel.getPrivacyButton().getBounds(), juce::Rectangle<int> (42, 432, 109, 38));
    EXPECT_EQ (panel.getContactButton().getBounds(), juce::Rectangle<int> (159, 432, 109, 38));
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (276, 432, 110, 38));

    // Shrunk by its owner, the card keeps its own layout.
    panel.setTransform (juce::AffineTransform::scale (0.375f));
    EXPECT_EQ (panel.getWidth(), 428);
    EXPECT_EQ (panel.getDiagnosticButton().getBounds(), juce::Rectangle<int> (42, 388, 344, 38));

    EXPECT_EQ (panel.getDiagnosticButton().getButtonText(), juce::String::fromUTF8 ("Enviar log de diagnóstico"));
    EXPECT_EQ (panel.getContactButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1f8f4du));
}

TEST (AboutPanel, LinksOpenTheirSettingsAndCloseRunsTheHook)
{
    AboutPanel::Links links;
    links.privacyPolicyUrl = "https://exemplo.test/politica-de-privacidade.html";
    links.chatUrl = "https://exemplo.test/conversa";
    AboutPanel panel (links);

    juce::StringArray opened;
    panel.openLink = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };
    int closes = 0;
    panel.onClose = [&closes] { ++closes; };

    panel.getPrivacyButton().triggerClick();
    panel.getContactButton().triggerClick();
    panel.getCloseButton().triggerClick();
    belvarion::test::pumpMessages (50);

    EXPECT_EQ (opened.joinIntoString ("|"), links.privacyPolicyUrl + "|" + links.chatUrl);
    EXPECT_EQ (closes, 1);

    // The product's own values.
    const AboutPanel::Links defaults;
    EXPECT_TRUE (defaults.privacyPolicyUrl.endsWith ("/politica-de-privacidade.html"));
    EXPECT_TRUE (defaults.privacyPolicyUrl.startsWith ("https://"));
    EXPECT_TRUE (defaults.chatUrl.startsWith ("https://"));
}

TEST (AboutPanel, DiagnosticTextNamesTheLogFileOrSaysThereIsNone)
{
    // No file log (self-test mode logs to standard output).
    EXPECT_EQ (AboutPanel::diagnosticText (nullptr), juce::String::fromUTF8 ("Log de arquivo indisponível neste modo."));

    const auto folder = freshFolder ("about-log");
    const auto file = folder.getChildFile ("belvarion.log");

    {
        // The framework's file logger writes a welcome line; an empty file is made afterwards.
        juce::FileLogger logger (file, {});
        file.replaceWithText ({});
        EXPECT_EQ (AboutPanel::diagnosticText (&logger), file.getFullPathName() + "\r\n\r\n");

        file.replaceWithData ("AUDIO_GOOD: ok\n", 15);
        EXPECT_EQ (AboutPanel::diagnosticText (&logger), file.getFullPathName() + "\r\n\r\nAUDIO_GOOD: ok\n");

        // A log file that is gone still gives its path.
        file.deleteFile();
        EXPECT_EQ (AboutPanel::diagnosticText (&logger), file.getFullPathName());
    }
}

TEST (AboutPanel, TheCardTakesTheLookOfItsWindow)
{
    juce::Component desktopParent, classicParent;
    classicParent.getProperties().set ("solmeaDesktopShell", false);

    for (auto* parent : { &desktopParent, &classicParent })
    {
        const bool desktop = parent == &desktopParent;
        SCOPED_TRACE (desktop ? "desktop" : "classic");
        AboutPanel panel;
        parent->setSize (428, 512);
        parent->addAndMakeVisible (panel);

        juce::Image image (juce::Image::ARGB, 428, 512, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);

        // Outside the card nothing is drawn; inside, the card's own fill.
        EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (30, 300).getARGB(), desktop ? 0xff1b1f26u : 0xff14141au);
        parent->removeChildComponent (&panel);
    }
}
