/*
 * Drives the start-up screen. Each show function sets the texts, the progress and the two buttons,
 * then has the panel laid out and painted again. The download makes an install through a
 * replaceable factory, numbers it and hears from it through callbacks that carry the number; its
 * completion destroys the install, gives the screen saver back and leads to the ready or the
 * failure screen. Two static functions compute the button boxes in whole pixels and the painted
 * boxes in floats from the same margins, so a change to a margin belongs in both.
 */
#include "app/startup/StartupPanel.h"
#include "services/InstalledLibraries.h"

#include <cmath>

using BelvarionServices::LibraryPack;

namespace
{
    // The literals hold accented letters in UTF-8, while JUCE's plain char constructor expects
    // ASCII, so a text with such letters has to go through here.
    juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    int nearest (double v) { return (int) std::lround (v); }

    // Head-room on top of the download and the installed size: the installer keeps a 256 MiB margin free.
    constexpr juce::int64 installHeadroomBytes = 268435456;

    /** The product's install: the library installer's own thread. */
    class LibraryInstall : public StartupPanel::Install
    {
    public:
        LibraryInstall (const LibraryPack& pack, StartupPanel::ProgressCallback progress,
                        StartupPanel::CompletionCallback completion)
            : installer (pack, std::move (progress), std::move (completion))
        {
        }

        void start() override { installer.startThread (juce::Thread::Priority::normal); }
        void cancel() override { installer.cancel(); }

    private:
        BelvarionServices::LibraryInstaller installer;
    };

    void paintGradientBar (juce::Graphics& g, juce::Rectangle<float> bar)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd92b40u), bar.getX(), bar.getY(),
                                                 juce::Colour (0xffff5a6eu), bar.getRight(), bar.getY(), false));
        g.fillRoundedRectangle (bar, 4.0f);
    }
}

StartupPanel::StartupPanel (juce::Image logoImage)
    : logo (std::move (logoImage))
{
    // Opaque promises that every pixel is filled, which paint() keeps with its full-size
    // background.
    setOpaque (true);

    primaryButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40u));
    primaryButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff5a6eu));
    secondaryButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a35u));
    secondaryButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff353543u));

    for (auto* b : { &primaryButton, &secondaryButton })
    {
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addChildComponent (*b);
    }

    installFactory = [] (const LibraryPack& pack, ProgressCallback progress, CompletionCallback completion)
    { return std::make_unique<LibraryInstall> (pack, std::move (progress), std::move (completion)); };

    screenSaver.isEnabled = [] { return juce::Desktop::isScreenSaverEnabled(); };
    screenSaver.setEnabled = [] (bool enabled) { juce::Desktop::setScreenSaverEnabled (enabled); };

    setSize (820, 540);
}

StartupPanel::~StartupPanel()
{
    // The install is stopped while the panel's members still exist; the saver is then put back
    // even when the panel closes in mid-download.
    installer.reset();
    restoreScreenSaver();
}

void StartupPanel::setInstallFactory (InstallFactory factory) { installFactory = std::move (factory); }
void StartupPanel::setScreenSaverSwitch (ScreenSaverSwitch s) { screenSaver = std::move (s); }

// The whole id must match: "DEZAV-Offline" counts, "dezav-offline-v2" does not.
bool StartupPanel::isLightStarterPackId (const juce::String& id)
{
    for (auto* light : { "pad-continuo", "pad-continuos", "dezav-offline", "dezav-offline-v1" })
        if (id.equalsIgnoreCase (light))
            return true;

    return false;
}

//==============================================================================
void StartupPanel::setButton (juce::TextButton& button, const juce::String& label, bool enabled,
                              std::function<void()> action)
{
    // Replaces label, state and action together, so nothing of the button's earlier role remains.
    // The bounds depend on visibility, so callers finish with stateChanged().
    button.setButtonText (label);
    button.setEnabled (enabled);
    // The actions capture a bare `this`; the weak pointer is checked first, so a click handled
    // after the panel is gone does not reach it.
    button.onClick = [safe = juce::Component::SafePointer<StartupPanel> (this), action = std::move (action)]
    {
        if (safe != nullptr && action != nullptr)
            action();
    };
    button.setVisible (true);
}

void StartupPanel::hideButton (juce::TextButton& button)
{
    button.setVisible (false);
}

void StartupPanel::stateChanged()
{
    // Called directly, because showing or hiding a button does not change the panel's size.
    resized();
    repaint();
}

void StartupPanel::showChecking()
{
    headerText = "BELVARION  /  ANDROID";
    titleText = "Preparando seu instrumento";
    bodyText = text ("Verificando atualizações e o catálogo de bibliotecas...");
    // A negative value selects the moving sweep in paint(), as no fraction is known yet.
    progress = -1.0f;
    hideButton (primaryButton);
    hideButton (secondaryButton);
    stateChanged();
}

void StartupPanel::showReady()
{
    headerText = "PRONTO";
    titleText = "Abrindo o Belvarion";
    bodyText = text ("Iniciando áudio, MIDI e seus timbres...");
    noteText.clear();
    progress = 1.0f;
    hideButton (primaryButton);
    hideButton (secondaryButton);
    stateChanged();
}

// A live catalogue with a downloadable pack offers the download, one without leaves only the way
// in, and no live catalogue offers a retry if onRetry is set. The secondary button opens the app
// in all three cases.
void StartupPanel::showStarterChoice (const std::optional<LibraryPack>& pack, bool catalogueOnline)
{
    // Kept as a copy, because the download and a retry after a failure start later from this
    // member.
    starterPack = pack;
    lightPack = starterPack.has_value() && isLightStarterPackId (starterPack->id);

    headerText = text ("PRIMEIRA CONFIGURAÇÃO");
    titleText = text ("Baixe o que quiser — ou entre sem samples");
    progress = 0.0f;
    noteText = lightPack ? text ("Dezav offline (leve) ou pack completo em Bibliotecas. No mixer você também baixa "
                                 "camadas extras 1 a 1 (ex.: Pad 2, Strings).")
                         : text ("Pack completo, pack leve ou timbres 1 a 1 no seletor do canal. Nada é obrigatório "
                                 "para abrir o app.");

    if (catalogueOnline && starterPack.has_value() && starterPack->canDownload())
    {
        const auto& p = *starterPack;
        // The peak counts the download and the installed files together plus the margin: 1000 MiB
        // and 1500 MiB give 2756 MiB.
        bodyText = juce::String (lightPack ? "DEZAV OFFLINE  /  download " : "PACK COMPLETO  /  download ")
                 + BelvarionServices::humanBytes (p.downloadBytes)
                 + text ("\nPico estimado de espaço: ")
                 + BelvarionServices::humanBytes (p.downloadBytes + p.installedBytes + installHeadroomBytes)
                 + text ("\nPartes já retomadas podem reduzir esse pico.")
                 + "\n"
                 + (lightPack ? text ("Pads A–G para culto ao vivo sem baixar 12 GB agora.") : p.description)
                 + text ("\nPrefira Wi-Fi e mantenha o app aberto durante a instalação.");

        setButton (primaryButton, lightPack ? "Baixar Dezav offline" : "Baixar pack completo", true,
                   [this] { beginStarterDownload(); });
    }
    else if (catalogueOnline)
    {
        bodyText = text ("O pack inicial ainda não foi publicado no catálogo. Você pode abrir o app e instalar "
                         "depois em Bibliotecas.");
        hideButton (primaryButton);
    }
    else
    {
        bodyText = text ("Não foi possível falar com o servidor agora. Confira a internet do aparelho e toque em "
                         "Tentar novamente.");

        if (onRetry != nullptr)
        {
            setButton (primaryButton, "Tentar novamente", true, [this]
            {
                // Disabled before the callback runs, so a second press cannot start a second
                // check. The next setButton() enables it again.
                primaryButton.setButtonText ("Verificando...");
                primaryButton.setEnabled (false);

                if (auto retry = onRetry)
                    retry();
            });
        }
        else
        {
            hideButton (primaryButton);
        }
    }

    setButton (secondaryButton, "Abrir sem baixar", true, [this] { recordChoiceAndContinue(); });
    stateChanged();
}

void StartupPanel::beginStarterDownload()
{
    // A second install would replace the owning pointer and so destroy the running one.
    if (! starterPack.has_value() || installer != nullptr)
        return;

    // Each way out from here on has to undo this: the branch without an install below,
    // installFinished() and the destructor do.
    suspendScreenSaver();
    cancelRequested = false;

    headerText = "INSTALADOR DE BIBLIOTECAS";
    titleText = "Instalando " + starterPack->name;
    bodyText = "Preparando download...";
    noteText = text ("Pode demorar em packs grandes. Não feche o app durante a instalação.");
    progress = 0.0f;

    hideButton (primaryButton);
    setButton (secondaryButton, "Cancelar", true, [this] { requestStarterCancel(); });

    // Both callbacks carry this number. If run 1 fails and the retry is run 2, a late report of
    // run 1 no longer matches installRun and is dropped.
    const int run = ++installRun;
    juce::Component::SafePointer<StartupPanel> safe (this);

    auto onProgress = [safe, run] (float fraction, const juce::String& message)
    {
        // The install is tested too: after installFinished() the number still matches, and a late
        // report would otherwise change the end screen.
        if (safe == nullptr || safe->installRun != run || safe->installer == nullptr)
            return;

        safe->progress = fraction;

        // While a cancel is under way its own text stays: a late progress report must not hide it.
        if (! safe->cancelRequested)
            safe->bodyText = message;

        safe->repaint();
    };

    auto onFinished = [safe, run] (const juce::Result& result)
    {
        if (safe != nullptr)
            safe->installFinished (run, result);
    };

    // Stored before start(), because both callbacks ignore reports while `installer` is null.
    installer = installFactory != nullptr ? installFactory (*starterPack, std::move (onProgress), std::move (onFinished))
                                          : nullptr;
    stateChanged();

    // No completion will arrive without an install, so the saver is restored and the failure shown
    // right here.
    if (installer == nullptr)
    {
        restoreScreenSaver();
        showInstallFailed ({});
        return;
    }

    installer->start();
}

void StartupPanel::requestStarterCancel()
{
    if (installer == nullptr || cancelRequested)
        return;

    // Flag, text and button change before cancel() is called: a completion arriving inside that
    // call draws the failure screen, which later lines here would overwrite.
    cancelRequested = true;
    bodyText = text ("Cancelando com segurança... As partes válidas ficam salvas para retomar.");
    secondaryButton.setButtonText ("Cancelando...");
    secondaryButton.setEnabled (false);
    repaint();
    installer->cancel();
}

void StartupPanel::installFinished (int run, const juce::Result& result)
{
    // A result of an earlier install (or one that arrives twice) is not this install's end.
    if (run != installRun || installer == nullptr)
        return;

    // Cleared before the next screen, since beginStarterDownload() refuses to run while an install
    // exists.
    installer.reset();
    restoreScreenSaver();
    cancelRequested = false;
    // A cancel left the button disabled. The failure screen enables it through setButton(), but
    // showReady() only hides it.
    secondaryButton.setEnabled (true);

    if (result.wasOk())
    {
        // Recorded before the pause, so the choice stands even if the panel closes before the
        // timer fires.
        BelvarionServices::rememberStarterChoiceCompleted();
        showReady();
        continueAfter (550);
        return;
    }

    showInstallFailed (result.getErrorMessage());
}

// Also reached by a cancel, whose completion arrives as a failure. The offered pack is kept, so
// the retry installs the same one.
void StartupPanel::showInstallFailed (const juce::String& message)
{
    headerText = text ("NÃO FOI POSSÍVEL INSTALAR");
    titleText = text ("O download não foi concluído");
    bodyText = message;
    noteText = text ("Nada incompleto foi ativado. Você pode tentar de novo.");
    progress = 0.0f;

    // A new install resumes from the parts already verified.
    setButton (primaryButton, "Tentar novamente", true, [this] { beginStarterDownload(); });
    setButton (secondaryButton, "Abrir sem baixar", true, [this] { recordChoiceAndContinue(); });
    stateChanged();
}

void StartupPanel::recordChoiceAndContinue()
{
    BelvarionServices::rememberStarterChoiceCompleted();

    // The callback may close this panel; the local copy keeps the function alive, and no member is
    // touched after the call.
    if (auto next = onContinue)
        next();
}

void StartupPanel::continueAfter (int delayMs)
{
    juce::Timer::callAfterDelay (delayMs, [safe = juce::Component::SafePointer<StartupPanel> (this)]
    {
        if (safe == nullptr)
            return;

        // Read when the timer fires, so a function set during the delay is the one called.
        if (auto next = safe->onContinue)
            next();
    });
}

void StartupPanel::suspendScreenSaver()
{
    // A second call would record the already disabled state as the user's own, and the saver would
    // then stay off for good.
    if (screenSaverSuspended)
        return;

    // A saver that was off stays off: nothing is switched here or on restoring. A missing
    // isEnabled counts as off.
    screenSaverWasEnabled = screenSaver.isEnabled != nullptr && screenSaver.isEnabled();
    screenSaverSuspended = true;

    if (screenSaverWasEnabled && screenSaver.setEnabled != nullptr)
        screenSaver.setEnabled (false);
}

void StartupPanel::restoreScreenSaver()
{
    // Lets the destructor call this at any time, even after installFinished() has done so.
    if (! screenSaverSuspended)
        return;

    if (screenSaverWasEnabled && screenSaver.setEnabled != nullptr)
        screenSaver.setEnabled (true);

    screenSaverSuspended = false;
}

//==============================================================================
StartupPanel::ButtonLayout StartupPanel::layoutButtons (juce::Rectangle<int> bounds, bool primaryShown,
                                                        bool secondaryShown)
{
    // At 820 x 540 the margins are 45 and 32, which gives a card of 730 x 476 at (45, 32). The
    // minimums rule in small panels: a width of 200 gets 16, not 11.
    const int w = bounds.getWidth(), h = bounds.getHeight();
    const int mx = std::max (16, nearest (0.055 * w));
    const int my = std::max (14, nearest (0.06 * h));
    const juce::Rectangle<int> card (bounds.getX() + mx, bounds.getY() + my, std::max (0, w - 2 * mx),
                                     std::max (0, h - 2 * my));

    // In that card the padding is 51 and 38, so the inner box is 628 x 400 at (96, 70).
    const int ix = std::max (24, nearest (0.07 * card.getWidth()));
    const int iy = std::max (22, nearest (0.08 * card.getHeight()));
    const juce::Rectangle<int> inner (card.getX() + ix, card.getY() + iy, std::max (0, card.getWidth() - 2 * ix),
                                      std::max (0, card.getHeight() - 2 * iy));

    // The buttons stand on the inner box's bottom edge and are never taller than it: here from y
    // 412 to 470.
    const int bh = std::min (58, inner.getHeight());
    const int top = inner.getBottom() - bh;
    ButtonLayout layout;

    if (primaryShown && secondaryShown)
    {
        // Two equal halves around a 10-pixel gap: (628 - 10) / 2 = 309, so the secondary button
        // spans x 96 to 405 and the primary 415 to 724.
        const int bw = std::max (0, (inner.getWidth() - 10) / 2);
        layout.secondary = { inner.getX(), top, bw, bh };
        layout.primary = { inner.getX() + bw + 10, top, bw, bh };
    }
    else if (secondaryShown)
    {
        const int bw = std::min (310, inner.getWidth());
        // Alone, the secondary button is centred: 96 + (628 - 310) / 2 = 255. The primary is
        // right-aligned instead, from 414 to 724.
        layout.secondary = { inner.getX() + (inner.getWidth() - bw) / 2, top, bw, bh };
    }
    else if (primaryShown)
    {
        const int bw = std::min (310, inner.getWidth());
        layout.primary = { inner.getRight() - bw, top, bw, bh };
    }

    return layout;
}

void StartupPanel::resized()
{
    const auto layout = layoutButtons (getLocalBounds(), primaryButton.isVisible(), secondaryButton.isVisible());
    primaryButton.setBounds (layout.primary);
    secondaryButton.setBounds (layout.secondary);
}

StartupPanel::PaintLayout StartupPanel::layoutPaint (juce::Rectangle<float> b, bool withLogo)
{
    // The boxes go from the top down, with r as the height still free; only the note is measured
    // up from the bottom. Each height is limited by r, so none turns negative in a tiny panel.
    PaintLayout l;
    l.compact = b.getHeight() < 430.0f;
    const bool compact = l.compact;

    // The same fractions and minimums as in layoutButtons(); if they differ, the buttons drift
    // away from the painted card.
    const float mx = std::max (16.0f, 0.055f * b.getWidth());
    const float my = std::max (14.0f, 0.06f * b.getHeight());
    l.card = { b.getX() + mx, b.getY() + my, std::max (0.0f, b.getWidth() - 2 * mx), std::max (0.0f, b.getHeight() - 2 * my) };

    const float ix = std::max (24.0f, 0.07f * l.card.getWidth());
    const float iy = std::max (22.0f, 0.08f * l.card.getHeight());
    l.inner = { l.card.getX() + ix, l.card.getY() + iy, std::max (0.0f, l.card.getWidth() - 2 * ix),
                std::max (0.0f, l.card.getHeight() - 2 * iy) };

    const float x = l.inner.getX(), y = l.inner.getY(), iw = l.inner.getWidth(), ih = l.inner.getHeight();

    // Header row: the round logo, then the header text.
    const float hh = std::min ({ ih, 0.2f * ih, compact ? 44.0f : 86.0f });
    // At 820 x 540 the inner box is about 399 high, so the row takes a fifth, about 80, and stays
    // under its limit of 86.
    l.headerRow = { x, y, iw, hh };
    float textLeft = x;

    if (withLogo)
    {
        const float s = std::min (iw, hh);
        l.logoEllipse = { x + 4, y + 4, std::max (0.0f, s - 8), std::max (0.0f, hh - 8) };
        textLeft = x + s;
    }

    const float textWidth = iw - (textLeft - x);
    l.headerText = { textLeft + 14, y + 4, std::max (0.0f, textWidth - 28), std::max (0.0f, hh - 8) };

    // Title.
    float r = ih - hh;
    const float gap = std::min (r, compact ? 4.0f : std::max (8.0f, 0.035f * r));
    // With about 319 left, 0.24 of it is 76.6, cut to 74; the font becomes 0.46 x 74 = 34, inside
    // its range of 23 to 38.
    const float th = std::min ({ r, (compact ? 0.25f : 0.24f) * r, compact ? 42.0f : 74.0f });
    l.titleFontHeight = juce::jlimit (compact ? 20.0f : 23.0f, compact ? 29.0f : 38.0f, (compact ? 0.48f : 0.46f) * th);
    const float titleTop = y + hh + gap;
    l.titleBox = juce::Rectangle<float> (x, titleTop, iw, th).toNearestInt();

    // Body.
    r -= th;
    // Normally 0.38 of what is left: 245 gives 93. The compact body takes all but 93 of it, yet at
    // least 48 while that much is free.
    const float bodyHeight = std::min (r, compact ? std::max (48.0f, r - 93) : std::min (100.0f, 0.38f * r));
    const float bodyTop = titleTop + th;
    l.bodyBox = juce::Rectangle<float> (x, bodyTop, iw, bodyHeight).toNearestInt();
    l.bodyFontHeight = compact ? 13.0f : 15.0f;
    l.bodyMaxLines = compact ? 7 : 4;
    l.bodySqueeze = compact ? 0.78f : 0.85f;

    // Progress track.
    r -= bodyHeight;
    const float trackGap = std::min (r, compact ? 5.0f : 8.0f);
    const float trackHeight = std::min (r, 8.0f);
    l.track = { x, bodyTop + bodyHeight + trackGap, iw, trackHeight };

    // Note, right above the button zone.
    r -= trackHeight;
    // Taller than the 58-pixel buttons, which keeps the note about 10 pixels above them, or 4 when
    // compact.
    const float buttonZone = std::min (r, compact ? 62.0f : 68.0f);
    const float noteHeight = std::min (r - buttonZone, compact ? 18.0f : 26.0f);
    l.noteBox = juce::Rectangle<float> (x, l.inner.getBottom() - buttonZone - noteHeight, iw, noteHeight).toNearestInt();
    return l;
}

void StartupPanel::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto l = layoutPaint (b, logo.isValid());

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0a0du), b.getX(), b.getY(),
                                             juce::Colour (0xff18181fu), b.getRight(), b.getBottom(), false));
    g.fillRect (b);

    const float cx = b.getX() + 0.5f * b.getWidth();
    // The last argument makes the gradient radial: centred at 23 percent of the height and faded
    // out at 82 percent.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x42c4112eu), cx, 0.23f * b.getBottom(),
                                             juce::Colours::transparentBlack, cx, 0.82f * b.getBottom(), true));
    g.fillEllipse (juce::Rectangle<float> (0.82f * b.getWidth(), 1.15f * b.getHeight()).withCentre (b.getCentre()));

    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (l.card.translated (0.0f, 8.0f), 24.0f);
    g.setColour (juce::Colour (0xff18181fu).withAlpha (0.97f));
    g.fillRoundedRectangle (l.card, 24.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (l.card, 24.0f, 1.0f);

    if (logo.isValid())
    {
        // Limits the circular clip to the logo; without the saved state the texts below would be
        // cut to the circle too.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path circle;
        circle.addEllipse (l.logoEllipse);
        g.reduceClipRegion (circle);
        g.setOpacity (1.0f); // the outline's faint colour would otherwise carry over to the picture
        g.drawImage (logo, l.logoEllipse, juce::RectanglePlacement::centred);
    }

    g.setColour (juce::Colour (0xffff5a6eu));
    g.setFont (juce::Font (12.5f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.drawText (headerText, l.headerText, juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (l.titleFontHeight, juce::Font::bold));
    g.drawFittedText (titleText, l.titleBox, juce::Justification::centredLeft, 2, 0.86f);

    g.setColour (juce::Colours::white.withAlpha (0.68f));
    g.setFont (juce::Font (l.bodyFontHeight));
    g.drawFittedText (bodyText, l.bodyBox, juce::Justification::topLeft, l.bodyMaxLines, l.bodySqueeze);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRoundedRectangle (l.track, 4.0f);

    if (progress < 0.0f)
    {
        // A pass takes 1.4 seconds and starts again at the left. At 700 ms the phase is 0.5, so
        // the left edge is at (1 - 0.18) x 0.5 = 0.41 of the width.
        const float sweepWidth = 0.18f * l.inner.getWidth();
        const float phase = (float) (juce::Time::getMillisecondCounter() % 1400) / 1400.0f;
        const float left = l.inner.getX() + (l.inner.getWidth() - sweepWidth) * phase;
        paintGradientBar (g, l.track.withX (left).withWidth (sweepWidth));

        // The sweep keeps moving: the track is painted again on the next frame.
        repaint (l.track.getSmallestIntegerContainer());
    }
    else if (progress > 0.0f)
    {
        // A value above 1 fills the track and no more; exactly 0 leaves it empty.
        paintGradientBar (g, l.track.withWidth (l.inner.getWidth() * std::min (1.0f, progress)));
    }

    g.setColour (juce::Colours::white.withAlpha (0.36f));
    g.setFont (juce::Font (11.5f));
    g.drawFittedText (noteText, l.noteBox, juce::Justification::centredLeft, 1, 0.8f);
}
