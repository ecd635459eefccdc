// The About card: its button layout at the natural size, what each button opens, the diagnostic log's clipboard
// text and what the card says the button did, and the two looks of its card.

#include "tests/support/TestEnvironment.h"
#include "ui/about/AboutPanel.h"

#include <gtest/gtest.h>

using belvarion::test::freshFolder;

// The three lower buttons share the width of the diagnostic button above them: 344 less two gaps
// of 8 leaves 328, split as 109, 109 and 110, so the row ends at 386 like the button above.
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
    // A component's size and bounds leave its own transform out, so the numbers from before the
    // scaling must still hold.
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
    // This hook stands in for opening a browser and records the address without its query
    // parameters.
    panel.openLink = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };
    int closes = 0;
    panel.onClose = [&closes] { ++closes; };

    panel.getPrivacyButton().triggerClick();
    panel.getContactButton().triggerClick();
    panel.getCloseButton().triggerClick();
    // triggerClick posts the click instead of running it, so the hooks are called while messages
    // are pumped here.
    belvarion::test::pumpMessages (50);

    // The joined text checks number and order as well as the addresses: a third opening, say from
    // the close button, would make it differ.
    EXPECT_EQ (opened.joinIntoString ("|"), links.privacyPolicyUrl + "|" + links.chatUrl);
    EXPECT_EQ (closes, 1);

    // The product's own values.
    const AboutPanel::Links defaults;
    // Only the scheme and the end of the path are checked, so the host may change without failing
    // this test.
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
        // An empty file still gives the path and a blank line, which tells it apart from the
        // missing file below, where the path stands alone.
        EXPECT_EQ (AboutPanel::diagnosticText (&logger), file.getFullPathName() + "\r\n\r\n");

        // The 15 bytes are written as they are, so the line ending stays a lone "\n" while the
        // separator after the path is "\r\n\r\n".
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
    // The other parent leaves this property unset, so the test also fixes that a window without it
    // gets the desktop look.
    classicParent.getProperties().set ("solmeaDesktopShell", false);

    for (auto* parent : { &desktopParent, &classicParent })
    {
        const bool desktop = parent == &desktopParent;
        SCOPED_TRACE (desktop ? "desktop" : "classic");
        AboutPanel panel;
        parent->setSize (428, 512);
        // The panel joins its parent before it is painted, because the look under test comes from
        // the parent's property.
        parent->addAndMakeVisible (panel);

        // The image starts cleared to transparent, so an alpha of 0 later means that nothing was
        // painted at that pixel.
        juce::Image image (juce::Image::ARGB, 428, 512, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);

        // Outside the card nothing is drawn; inside, the card's own fill.
        EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (30, 300).getARGB(), desktop ? 0xff1b1f26u : 0xff14141au);
        parent->removeChildComponent (&panel);
    }
}

TEST (AboutPanel, TheDiagnosticButtonSaysOnTheCardWhatItDid)
{
    const auto folder = freshFolder ("about-said");
    const auto file = folder.getChildFile ("Belvarion.log");
    juce::FileLogger logger (file, "Belvarion iniciado");

    struct Case
    {
        // The fields up to "opens" set the scene, "opens" being the answer the fake folder opener
        // gives; the last two are what the card must then say and whether that text includes the
        // folder's path.
        const char* name;
        juce::Logger* logger;
        bool fileThere, opens;
        const char* said;
        bool namesFolder;
    };

    const Case cases[] = {
        { "the log copied and its folder opened", &logger, true, true, "Log copiado: cole-o na conversa com o suporte. Pasta do log aberta: ", true },
        { "the folder could not be opened", &logger, true, false, "Log copiado: cole-o na conversa com o suporte. Não foi possível abrir a pasta ", true },
        { "no log file yet", &logger, false, true, "O arquivo de log ainda não existe; só o caminho dele foi copiado: ", true },
        { "no file log in this mode", nullptr, true, true, "Neste modo o log não vai para um arquivo: não há log para enviar.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AboutPanel panel;
        juce::Array<juce::File> revealed;
        // Replaces the real folder opener: it notes each request and answers as the case demands,
        // so a failure to open can be played without touching the desktop.
        panel.revealFolder = [&] (const juce::File& f) { revealed.add (f); return c.opens; };

        if (c.fileThere)
            file.replaceWithText ("AUDIO_GOOD: ok\n");
        else
            file.deleteFile();

        // The logger has to be current while the posted click runs, not just when it is triggered.
        // It is taken back straight after the pump, before any assertion can leave the test,
        // because the framework keeps a plain pointer to this local object.
        juce::Logger::setCurrentLogger (c.logger);
        panel.getDiagnosticButton().triggerClick();
        belvarion::test::pumpMessages (50);
        juce::Logger::setCurrentLogger (nullptr);

        const auto said = panel.getDiagnosticResult();
        EXPECT_TRUE (said.startsWith (juce::String::fromUTF8 (c.said))) << said;
        EXPECT_EQ (said.contains (folder.getFullPathName()), c.namesFolder) << said;
        // Counts requests, not successes: the first two cases expect 1, even though the second is
        // refused, and the cases without a file or without a logger expect 0.
        EXPECT_EQ (revealed.size(), c.logger != nullptr && c.fileThere ? 1 : 0);

        if (! revealed.isEmpty())
            EXPECT_EQ (revealed[0], folder);

        // On the card, between the contact line and the button, and showing.
        juce::Label* shown = nullptr;

        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == said)
                shown = label;

        // Stops the test here when no label carries the text, since the checks below dereference
        // the pointer.
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->isVisible());
        // With the button's top at 388, as the layout test expects, the label has to fit between y
        // 339 and 388.
        EXPECT_LE (shown->getBottom(), panel.getDiagnosticButton().getY());
        EXPECT_GE (shown->getY(), 339) << "below the contact line";
        // On the 428 by 512 panel, taking 18 off each side leaves x from 18 to 410 and y from 18
        // to 494.
        EXPECT_TRUE (panel.getLocalBounds().reduced (18).contains (shown->getBounds())) << "inside the card";
    }
}
