/*
 * Shows a card with logo, version, owner and contact line, and four buttons whose outside effects
 * go through callbacks the host sets. The constructor wires the buttons and sets the size last,
 * which leads to the layout in resized(). That places the child components from the bottom edge
 * up, while paint() draws the texts from the top down, so a change of height in one has to be
 * checked against the other. The diagnostic button copies the log to the clipboard and reports the
 * outcome in a label that stays hidden until then.
 */
#include "ui/about/AboutPanel.h"
#include "files/RegularFiles.h"
#include "ui/look/RoroVazuRozUder.h"
#include "BelvarionBinaryData.h"

namespace
{
    void colourAboutButton (juce::TextButton& b, juce::uint32 fill)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (fill));
        b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    }

    /** Takes up to `amount` off the top of the area and returns it. */
    juce::Rectangle<int> takeAboutRow (juce::Rectangle<int>& area, int amount)
    {
        // The cap keeps rows inside a card that is too small: with 10 pixels left, a request for
        // 16 returns 10 and leaves an empty area, so later rows get no height.
        return area.removeFromTop (juce::jmin (amount, area.getHeight()));
    }

    void drawAboutLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> strip)
    {
        g.drawText (text, strip, juce::Justification::centred, true);
    }
}

AboutPanel::AboutPanel() : AboutPanel (Links()) {}

AboutPanel::AboutPanel (Links l) : links (std::move (l))
{
    logo = juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png, BelvarionBinaryData::logo_round_pngSize);

    diagnosticButton.setButtonText (juce::String::fromUTF8 ("Enviar log de diagnóstico"));
    colourAboutButton (privacyButton, 0xff2a2d35u);
    colourAboutButton (diagnosticButton, 0xff2a2d35u);
    colourAboutButton (contactButton, 0xff1f8f4du);

    // The callback is tested at each click, not here, so the host may set it after construction;
    // while it is unset the button does nothing.
    privacyButton.onClick = [this] { if (openLink) openLink (juce::URL (links.privacyPolicyUrl)); };
    contactButton.onClick = [this] { if (openLink) openLink (juce::URL (links.chatUrl)); };
    closeButton.onClick = [this] { if (onClose) onClose(); };
    diagnosticButton.onClick = [this] { sendDiagnosticLog(); };

    for (auto* b : { &privacyButton, &contactButton, &closeButton, &diagnosticButton })
        addAndMakeVisible (*b);

    diagnosticResult.setFont (juce::Font (12.5f));
    diagnosticResult.setJustificationType (juce::Justification::centred);
    diagnosticResult.setMinimumHorizontalScale (0.8f);
    diagnosticResult.setColour (juce::Label::textColourId, juce::Colour (0xfff5f3f4u));
    diagnosticResult.setInterceptsMouseClicks (false, false);
    // Added without being made visible, unlike the buttons above; sendDiagnosticLog() shows it
    // once there is something to say.
    addChildComponent (diagnosticResult);

    setSize (naturalWidth, naturalHeight);
}

// Gives the log's path followed by its contents, or the path alone when the file cannot be opened.
// A null logger, or one that does not write to a file, fails the cast and gets the fixed sentence
// at the end.
juce::String AboutPanel::diagnosticText (juce::Logger* logger)
{
    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (logger))
    {
        const auto file = fileLogger->getLogFile();
        auto text = file.getFullPathName();

        if (const auto in = belvarion::files::openRegularFile (file))
            text << "\r\n\r\n" << in->readEntireStreamAsString();

        return text;
    }

    return juce::String::fromUTF8 ("Log de arquivo indisponível neste modo.");
}

void AboutPanel::sendDiagnosticLog()
{
    auto* logger = juce::Logger::getCurrentLogger();
    juce::String said;

    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (logger))
    {
        const auto file = fileLogger->getLogFile();
        const auto folder = file.getParentDirectory().getFullPathName();

        if (! file.existsAsFile())
            said = juce::String::fromUTF8 ("O arquivo de log ainda não existe; só o caminho dele foi copiado: ") + file.getFullPathName();
        else if (revealFolder != nullptr && revealFolder (file.getParentDirectory()))
            said = juce::String::fromUTF8 ("Log copiado: cole-o na conversa com o suporte. Pasta do log aberta: ") + folder;
        else
            said = juce::String::fromUTF8 ("Log copiado: cole-o na conversa com o suporte. Não foi possível abrir a pasta ")
                   + folder + ".";
    }
    else
    {
        said = juce::String::fromUTF8 ("Neste modo o log não vai para um arquivo: não há log para enviar.");
    }

    // Runs in every branch, so the clipboard is replaced even without a log file, then with the
    // fixed sentence from diagnosticText().
    juce::SystemClipboard::copyTextToClipboard (diagnosticText (logger));
    diagnosticResult.setText (said, juce::dontSendNotification);
    diagnosticResult.setTitle (said);   // what a screen reader (and the control list of a self-test) reads
    diagnosticResult.setVisible (true);
}

void AboutPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int contentWidth = juce::jmax (w - 84, 0);
    // The card's margin of 18 plus the 24 that paint() insets its content, so buttons and texts
    // share the same edges. Both sides together make the 84 taken off the width.
    const int left = 42;

    // For a height of 500 the row starts at 420 and is 38 high, ending at 458, which is 24 above
    // the card's lower edge. The clamps keep sizes from going negative in a tiny panel.
    const int rowTop = 18 + juce::jmax (h - 98, 0);
    const int rowHeight = juce::jmin (juce::jmax (h - 36, 0), 38);
    // The 84 of side margins plus two gaps of 8 leave three columns: a width of 460 gives 120
    // each. The close button takes what remains, including any rounding remainder.
    const int column = (w - 100) / 3;

    juce::Rectangle<int> row (left, rowTop, contentWidth, rowHeight);
    privacyButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), column)));
    row.removeFromLeft (juce::jmin (row.getWidth(), 8));
    contactButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), column)));
    row.removeFromLeft (juce::jmin (row.getWidth(), 8));
    closeButton.setBounds (row);

    const int diagnosticHeight = juce::jmin (juce::jmax (h - 98, 0), 38);
    // Starts 44 above the row: 38 for the button and 6 of gap. At a height of 500 that is 376.
    diagnosticButton.setBounds (left, rowTop - juce::jmin (juce::jmax (h - 98, 0), 44), contentWidth, diagnosticHeight);

    // What the diagnostic button did: in the free band between the contact line and the button.
    const int resultBottom = diagnosticButton.getY() - 4;
    diagnosticResult.setBounds (left - 12, juce::jmax (0, resultBottom - 44), contentWidth + 24, juce::jmin (44, juce::jmax (0, resultBottom)));
}

void AboutPanel::paint (juce::Graphics& g)
{
    const bool desktop = RoroVazuRozUder::usesDesktopControls (*this);

    // The card.
    const auto card = getLocalBounds().toFloat().reduced (18.0f);
    g.setColour (juce::Colour (desktop ? 0xff1b1f26u : 0xff14141au));
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (juce::Colour (desktop ? 0xff3b414bu : 0xff2b2b36u));
    g.drawRoundedRectangle (card.reduced (0.5f), 14.0f, 1.0f);

    // Each takeAboutRow() call below shrinks this area, so the order of the calls is the layout: a
    // row added or resized moves everything under it.
    auto content = card.getSmallestIntegerContainer().reduced (24, 22);
    takeAboutRow (content, 4);
    const auto band = takeAboutRow (content, 168);

    // The logo, clipped to its circle.
    if (logo.isValid())
    {
        const int side = desktop ? 112 : 168;
        juce::Rectangle<int> square (0, 0, side, side);
        // Only the horizontal centre counts here, as setY() replaces the vertical position. In a
        // full band of 168 the desktop logo sits 9 below the top and ends at 121, clear of the
        // name in the last 32 pixels; the other logo fills the band.
        square.setCentre (band.getCentreX(), 0);
        square.setY (desktop ? band.getY() + (juce::jmax (band.getHeight(), 38) - 150) / 2
                             : band.getCentreY() - side / 2);

        // Restores the clip region at the end of this block; without it the texts below would be
        // cut to the logo's circle.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path circle;
        circle.addEllipse (square.toFloat());
        g.reduceClipRegion (circle);
        g.setOpacity (1.0f);
        g.drawImage (logo, square.toFloat(), juce::RectanglePlacement::centred);
    }

    if (desktop)
    {
        g.setColour (juce::Colour (0xfff5f3f4u));
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        drawAboutLine (g, "Belvarion", band.withTrimmedTop (juce::jmax (0, band.getHeight() - 32)));
    }

    takeAboutRow (content, 12);
    auto* app = juce::JUCEApplicationBase::getInstance();
    // The version comes from the running application; where there is no application object, "--"
    // stands in its place.
    const auto version = juce::String::fromUTF8 ("Versão ")
                         + (app != nullptr ? app->getApplicationVersion() : juce::String ("--"));
    g.setColour (juce::Colour (0xffa3a1adu).withMultipliedAlpha (desktop ? 1.0f : 0.75f));
    g.setFont (juce::Font (12.0f));
    drawAboutLine (g, version, takeAboutRow (content, 16));

    takeAboutRow (content, 14);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (takeAboutRow (content, 1));

    takeAboutRow (content, 16);
    auto caption = desktop ? juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.035f)
                           : juce::Font (9.5f, juce::Font::bold).withExtraKerningFactor (0.18f);
    g.setColour (desktop ? juce::Colour (0xffa3a1adu) : juce::Colour (0xffff5a6eu).withAlpha (0.9f));
    g.setFont (caption);
    drawAboutLine (g, juce::String::fromUTF8 ("PROPRIETÁRIO"), takeAboutRow (content, 14));

    takeAboutRow (content, 4);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (21.0f, juce::Font::bold));
    drawAboutLine (g, links.ownerName, takeAboutRow (content, 28));

    takeAboutRow (content, 2);
    g.setColour (juce::Colour (0xffa3a1adu));
    g.setFont (juce::Font (14.0f));
    drawAboutLine (g, links.contactLine, takeAboutRow (content, 20));
}
