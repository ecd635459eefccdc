// The start-up panel's states driven by hand and by a fake install: exact texts and button states, the starter offer
// for light and full packs, retry, "Abrir sem baixar", one cancel per install, late callbacks of an earlier install,
// the screen saver, and the button and painting layout.

#include "tests/app/startup/StartupTestSupport.h"
#include "tests/support/Text.h"
#include "services/InstalledLibraries.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::startup;
using BelvarionServices::LibraryPack;

namespace
{
    using belvarion::test::utf8;

    // These literals hold accented UTF-8 text, so the tests pass them through utf8() before
    // comparing; juce::String's plain `const char*` constructor expects ASCII.
    const char* const offlineBody = "Não foi possível falar com o servidor agora. Confira a internet do aparelho e toque "
                                    "em Tentar novamente.";
    const char* const unpublishedBody = "O pack inicial ainda não foi publicado no catálogo. Você pode abrir o app e "
                                        "instalar depois em Bibliotecas.";
    const char* const lightNote = "Dezav offline (leve) ou pack completo em Bibliotecas. No mixer você também baixa "
                                  "camadas extras 1 a 1 (ex.: Pad 2, Strings).";
    const char* const fullNote = "Pack completo, pack leve ou timbres 1 a 1 no seletor do canal. Nada é obrigatório "
                                 "para abrir o app.";

    // The panel is declared after the places and the fakes, so it is destroyed before them. That
    // order matters because its destructor still ends a running install and switches the screen
    // saver back on.
    struct PanelFixture : public ::testing::Test
    {
        ScopedPlaces places;
        FakeInstalls installs;
        FakeScreenSaver screenSaver;
        std::unique_ptr<StartupPanel> panel = std::make_unique<StartupPanel> (juce::Image());
        int continues = 0, retries = 0;

        // onRetry is left unset here. The offline offer hides its retry button without it, so
        // tests that need that button set the callback themselves.
        PanelFixture()
        {
            panel->setInstallFactory (installs.factory());
            panel->setScreenSaverSwitch (screenSaver.makeSwitch());
            panel->onContinue = [this] { ++continues; };
        }

        juce::TextButton& primary() { return panel->getPrimaryButton(); }
        juce::TextButton& secondary() { return panel->getSecondaryButton(); }

        void offerForDownload (const juce::String& id = "piano-completo")
        {
            // The default id is not one of the light packs, so the offer uses the full pack's
            // texts. The sizes are 1.2 GB to download and 2 GB installed.
            panel->showStarterChoice (downloadablePack (id, 1200000000, 2000000000), true);
        }

        // Starts an install of the offered pack through its button, as the user does.
        void startInstall()
        {
            // A failed ASSERT in here leaves only this helper, not the calling test. Calling
            // onClick directly runs the handler synchronously, so the install is already under way
            // when the last check looks.
            offerForDownload();
            ASSERT_TRUE (primary().isVisible());
            primary().onClick();
            ASSERT_TRUE (panel->isInstalling());
        }
    };
}

TEST_F (PanelFixture, StartsEmptyAndShowsCheckingAndReady)
{
    EXPECT_EQ (panel->getWidth(), 820);
    EXPECT_EQ (panel->getHeight(), 540);
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_TRUE (panel->getHeaderText().isEmpty());
    EXPECT_TRUE (panel->getBodyText().isEmpty());
    // -1 stands for progress without a known amount, both here and while checking; the offer shows
    // 0 and the ready state 1.
    EXPECT_FLOAT_EQ (panel->getProgress(), -1.0f);
    EXPECT_FALSE (primary().isVisible());
    EXPECT_FALSE (secondary().isVisible());

    // Checking leaves the note as it was; ready clears it.
    panel->showStarterChoice (std::nullopt, true);
    panel->showChecking();
    EXPECT_EQ (panel->getHeaderText(), "BELVARION  /  ANDROID");
    EXPECT_EQ (panel->getTitleText(), "Preparando seu instrumento");
    EXPECT_EQ (panel->getBodyText(), utf8 ("Verificando atualizações e o catálogo de bibliotecas..."));
    EXPECT_EQ (panel->getNoteText(), utf8 (fullNote));
    EXPECT_FLOAT_EQ (panel->getProgress(), -1.0f);
    EXPECT_FALSE (primary().isVisible());
    EXPECT_FALSE (secondary().isVisible());
    EXPECT_TRUE (secondary().getBounds().isEmpty()) << "a hidden button gets empty bounds";

    panel->showReady();
    EXPECT_EQ (panel->getHeaderText(), "PRONTO");
    EXPECT_EQ (panel->getTitleText(), "Abrindo o Belvarion");
    EXPECT_EQ (panel->getBodyText(), utf8 ("Iniciando áudio, MIDI e seus timbres..."));
    EXPECT_TRUE (panel->getNoteText().isEmpty());
    EXPECT_FLOAT_EQ (panel->getProgress(), 1.0f);
    EXPECT_FALSE (primary().isVisible());
    EXPECT_FALSE (secondary().isVisible());
}

TEST_F (PanelFixture, StarterOfferNamesLightAndFullPacksWithTheirSizes)
{
    struct Case
    {
        const char* id;
        bool light;
    };

    // Ids match without regard to case but only as a whole: "Dezav-Offline-V1" is light, while
    // "dezav-offline-v2" and "pad-continuo-2" are not. A comparison by prefix would get those last
    // two wrong.
    const Case cases[] = { { "dezav-offline", true },  { "DEZAV-OFFLINE", true },   { "Dezav-Offline-V1", true },
                           { "pad-continuo", true },   { "PAD-CONTINUOS", true },   { "dezav-offline-v2", false },
                           { "pad-continuo-2", false }, { "piano-completo", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (StartupPanel::isLightStarterPackId (c.id), c.light);

        // 1.2 GB to download, 2 GB installed: peak 1.2 + 2 + 0.268 GB.
        panel->showStarterChoice (downloadablePack (c.id, 1200000000, 2000000000), true);

        // Sizes use decimal units with one decimal and a comma. The peak adds a reserve of 256
        // MiB: 1,200,000,000 + 2,000,000,000 + 268,435,456 = 3,468,435,456 bytes, shown as "3,5
        // GB".
        const juce::String expectedBody =
            (c.light ? "DEZAV OFFLINE  /  download 1,2 GB" : "PACK COMPLETO  /  download 1,2 GB")
            + utf8 ("\nPico estimado de espaço: 3,5 GB\nPartes já retomadas podem reduzir esse pico.\n")
            + (c.light ? utf8 ("Pads A–G para culto ao vivo sem baixar 12 GB agora.") : utf8 ("Pianos, pads e cordas para o culto."))
            + utf8 ("\nPrefira Wi-Fi e mantenha o app aberto durante a instalação.");

        EXPECT_EQ (panel->getHeaderText(), utf8 ("PRIMEIRA CONFIGURAÇÃO"));
        EXPECT_EQ (panel->getTitleText(), utf8 ("Baixe o que quiser — ou entre sem samples"));
        EXPECT_EQ (panel->getBodyText(), expectedBody);
        EXPECT_EQ (panel->getNoteText(), utf8 (c.light ? lightNote : fullNote));
        EXPECT_FLOAT_EQ (panel->getProgress(), 0.0f);
        EXPECT_EQ (primary().getButtonText(), c.light ? "Baixar Dezav offline" : "Baixar pack completo");
        EXPECT_TRUE (primary().isVisible());
        EXPECT_TRUE (primary().isEnabled());
        EXPECT_EQ (secondary().getButtonText(), "Abrir sem baixar");
        EXPECT_TRUE (secondary().isVisible());
        ASSERT_TRUE (panel->getStarterPack().has_value());
        EXPECT_EQ (panel->getStarterPack()->id, juce::String (c.id));
    }

    // Megabytes and the peak rounded to one decimal: 350 MB + 400 MB + 256 MiB = 1.018 GB.
    panel->showStarterChoice (downloadablePack ("dezav-offline", 350000000, 400000000), true);
    // Each figure picks its own unit, so one text can hold "350,0 MB" for the download and "1,0
    // GB" for the peak.
    EXPECT_TRUE (panel->getBodyText().startsWith (utf8 ("DEZAV OFFLINE  /  download 350,0 MB\nPico estimado de espaço: 1,0 GB\n")))
        << panel->getBodyText();
}

TEST_F (PanelFixture, StarterOfferWithoutALiveDownloadablePack)
{
    auto notDownloadable = downloadablePack ("dezav-offline", 350000000, 400000000);
    // Only the address differs from a downloadable pack, so the refusal checked below comes from
    // the URL and not from a missing size or hash.
    notDownloadable.downloadUrl = "https://outro.exemplo/dezav-offline.zip";
    ASSERT_FALSE (notDownloadable.canDownload());

    struct Case
    {
        const char* name;
        std::optional<LibraryPack> pack;
        bool online;
        bool retrySet;
        const char* body;
        bool primaryShown;
        const char* note;
    };

    // Being offline decides the body even when a downloadable pack is passed. The note depends on
    // the pack alone: the light pack that cannot be downloaded still gets the light note, and no
    // pack gets the full one.
    const Case cases[] = {
        { "online, nothing published", std::nullopt, true, true, unpublishedBody, false, fullNote },
        { "online, pack not downloadable", notDownloadable, true, true, unpublishedBody, false, lightNote },
        { "offline with retry", downloadablePack ("piano-completo", 1000, 2000), false, true, offlineBody, true, fullNote },
        { "offline without retry", std::nullopt, false, false, offlineBody, false, fullNote },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same panel serves each row, so the callback is assigned or cleared every time. A
        // callback left from the row before would bring up the retry button in the "offline
        // without retry" row.
        panel->onRetry = c.retrySet ? std::function<void()> ([this] { ++retries; }) : nullptr;
        panel->showStarterChoice (c.pack, c.online);

        EXPECT_EQ (panel->getHeaderText(), utf8 ("PRIMEIRA CONFIGURAÇÃO"));
        EXPECT_EQ (panel->getBodyText(), utf8 (c.body));
        EXPECT_EQ (panel->getNoteText(), utf8 (c.note));
        EXPECT_EQ (primary().isVisible(), c.primaryShown);

        if (c.primaryShown)
        {
            EXPECT_EQ (primary().getButtonText(), "Tentar novamente");
            EXPECT_TRUE (primary().isEnabled());
        }

        EXPECT_EQ (secondary().getButtonText(), "Abrir sem baixar");
        EXPECT_TRUE (secondary().isVisible());
        EXPECT_TRUE (secondary().isEnabled());
    }

    // Showing an offer starts nothing by itself: no check is repeated and no install created until
    // a button is pressed.
    EXPECT_EQ (retries, 0);
    EXPECT_TRUE (installs.runs.empty());
}

TEST_F (PanelFixture, RetryShowsCheckingOnTheButtonUntilTheNextResult)
{
    // Set before the offer is shown, because the offline offer includes the retry button only when
    // this callback exists.
    panel->onRetry = [this] { ++retries; };
    panel->showStarterChoice (std::nullopt, false);

    // The press reports to onRetry once and disables the button, so an impatient second press
    // cannot ask for another check. The panel stays like this until its owner shows the next
    // result.
    primary().onClick();
    EXPECT_EQ (retries, 1);
    EXPECT_EQ (primary().getButtonText(), "Verificando...");
    EXPECT_FALSE (primary().isEnabled());
    EXPECT_TRUE (primary().isVisible());

    // The new check's result replaces the state, and its download button works again.
    offerForDownload();
    // One button has several jobs: it repeats the check in the offline offer, downloads in the
    // online one and starts the install again after a failure. Each state must therefore set its
    // text and its enabled flag anew.
    EXPECT_EQ (primary().getButtonText(), "Baixar pack completo");
    EXPECT_TRUE (primary().isEnabled());
    EXPECT_FALSE (juce::File (places.choiceFile()).exists()) << "retrying is not a choice";
}

TEST_F (PanelFixture, OpenWithoutDownloadingRecordsTheChoiceAndContinues)
{
    // The hardest case for leaving the offer: no pack, no network and no retry callback. Opening
    // without a download must depend on none of them.
    panel->showStarterChoice (std::nullopt, false);
    ASSERT_FALSE (places.choiceFile().exists());

    secondary().onClick();
    EXPECT_EQ (continues, 1);
    EXPECT_EQ (places.choiceFile().loadFileAsString(), "1");
    // Compares the service's own path with the fixture's, so that the file checked above is the
    // one the program consults.
    EXPECT_EQ (BelvarionServices::starterChoiceCompletedFile(), places.choiceFile());
}

TEST_F (PanelFixture, InstallShowsProgressAndCancelsOnce)
{
    startInstall();
    // The run is the fake's record of one install, not the installer itself. It can still be read
    // after the panel has destroyed the install, which the `destroyed` check below relies on.
    auto& run = installs.last();
    EXPECT_TRUE (run.started);
    EXPECT_EQ (run.pack.id, "piano-completo");

    EXPECT_EQ (panel->getHeaderText(), "INSTALADOR DE BIBLIOTECAS");
    EXPECT_EQ (panel->getTitleText(), "Instalando Pack piano-completo");
    EXPECT_EQ (panel->getBodyText(), "Preparando download...");
    EXPECT_EQ (panel->getNoteText(), utf8 ("Pode demorar em packs grandes. Não feche o app durante a instalação."));
    EXPECT_FLOAT_EQ (panel->getProgress(), 0.0f);
    EXPECT_FALSE (primary().isVisible());
    EXPECT_EQ (secondary().getButtonText(), "Cancelar");
    EXPECT_TRUE (secondary().isEnabled());

    // The test plays the installer's part by calling the callbacks the panel handed over; the
    // panel applies them at once, so no messages need pumping.
    run.progress (0.25f, "Baixando parte 1 de 1 - 25%");
    EXPECT_FLOAT_EQ (panel->getProgress(), 0.25f);
    EXPECT_EQ (panel->getBodyText(), "Baixando parte 1 de 1 - 25%");

    // A second start while one runs makes no second install.
    panel->beginStarterDownload();
    EXPECT_EQ (installs.runs.size(), 1u);

    secondary().onClick();
    secondary().onClick();
    // Goes past the disabled button to the method itself: the limit of one cancel is kept by the
    // panel's own flag, not only by the button's state.
    panel->requestStarterCancel();
    EXPECT_EQ (run.cancels, 1) << "one cancel request per install";
    EXPECT_TRUE (panel->isCancelRequested());
    EXPECT_EQ (panel->getBodyText(), utf8 ("Cancelando com segurança... As partes válidas ficam salvas para retomar."));
    EXPECT_EQ (secondary().getButtonText(), "Cancelando...");
    EXPECT_FALSE (secondary().isEnabled());

    // Progress that was already on its way keeps the cancel text.
    run.progress (0.3f, "Baixando parte 1 de 1 - 30%");
    EXPECT_FLOAT_EQ (panel->getProgress(), 0.3f);
    EXPECT_FALSE (secondary().isEnabled()) << "the button stays disabled until the install ends";

    // A cancel ends as a failed result like any other error, so it leads to the same failure
    // screen, with the installer's message as the body. This is also what clears the cancel flag,
    // ready for the next install.
    run.completion (juce::Result::fail ("Instalacao cancelada. O staging e o journal foram preservados para retomar."));
    EXPECT_TRUE (run.destroyed);
    EXPECT_FALSE (panel->isInstalling());
    EXPECT_FALSE (panel->isCancelRequested());
    EXPECT_EQ (panel->getHeaderText(), utf8 ("NÃO FOI POSSÍVEL INSTALAR"));
    EXPECT_EQ (panel->getTitleText(), utf8 ("O download não foi concluído"));
    EXPECT_EQ (panel->getBodyText(), "Instalacao cancelada. O staging e o journal foram preservados para retomar.");
    EXPECT_EQ (panel->getNoteText(), "Nada incompleto foi ativado. Você pode tentar de novo.");
    // The bar goes back to 0 from the 0.3 reported last, so the failure screen does not look like
    // an install still under way.
    EXPECT_FLOAT_EQ (panel->getProgress(), 0.0f);
    EXPECT_EQ (primary().getButtonText(), "Tentar novamente");
    EXPECT_TRUE (primary().isVisible());
    EXPECT_TRUE (primary().isEnabled());
    EXPECT_EQ (secondary().getButtonText(), "Abrir sem baixar");
    EXPECT_TRUE (secondary().isEnabled());
    EXPECT_FALSE (places.choiceFile().exists()) << "a failed install leaves the offer for the next start";
    EXPECT_EQ (continues, 0);
}

TEST_F (PanelFixture, RetryAfterAFailureIgnoresTheEarlierInstallAndSucceeds)
{
    startInstall();
    // Taken by value, so that it stays usable when the retry adds a second entry to the list of
    // runs.
    auto first = installs.runs.front();
    first->completion (juce::Result::fail ("Falha ao baixar parte 1"));
    ASSERT_EQ (primary().getButtonText(), "Tentar novamente");

    // After a failed install this button starts the download of the same pack again. It does not
    // go through onRetry, which is unset in this fixture, yet a second run appears.
    primary().onClick();
    ASSERT_EQ (installs.runs.size(), 2u);
    auto second = installs.runs.back();
    EXPECT_TRUE (second->started);
    EXPECT_EQ (secondary().getButtonText(), "Cancelar");

    // Late reports of the first install change nothing of the second.
    first->progress (0.9f, "Atrasado");
    // If this late success were taken for the second install's, the panel would show "PRONTO",
    // write the choice and destroy an install that is still working.
    first->completion (juce::Result::ok());
    EXPECT_TRUE (panel->isInstalling());
    EXPECT_EQ (panel->getBodyText(), "Preparando download...");
    EXPECT_FALSE (second->destroyed);

    second->progress (1.0f, "Biblioteca instalada");
    second->completion (juce::Result::ok());
    EXPECT_TRUE (second->destroyed);
    EXPECT_EQ (panel->getHeaderText(), "PRONTO");
    // The choice is already on disk before onContinue is called, so closing the program during the
    // short wait does not bring the offer back.
    EXPECT_EQ (places.choiceFile().loadFileAsString(), "1");

    // The panel opens the workstation 550 ms later, not at once.
    EXPECT_EQ (continues, 0);
    pumpMessages (300);
    EXPECT_EQ (continues, 0);
    EXPECT_TRUE (pumpUntil ([this] { return continues == 1; }, waitBoundMs));
    // A little more time after the first call, to catch a delayed call that repeats.
    pumpMessages (50);
    EXPECT_EQ (continues, 1);
}

TEST_F (PanelFixture, ScreenSaverIsSwitchedOffOnlyWhileInstallingAndOnlyWhenItWasOn)
{
    // On before: off during the install, on again after it, also across a retry.
    startInstall();
    EXPECT_TRUE (panel->isScreenSaverSuspended());
    EXPECT_FALSE (screenSaver.enabled);
    installs.last().completion (juce::Result::fail ("x"));
    EXPECT_TRUE (screenSaver.enabled);
    EXPECT_FALSE (panel->isScreenSaverSuspended());

    // The retry suspends the saver a second time, and each suspension is matched by one restore,
    // hence the two counts of 2 below.
    primary().onClick();
    EXPECT_FALSE (screenSaver.enabled);
    installs.last().completion (juce::Result::ok());
    EXPECT_TRUE (screenSaver.enabled);
    EXPECT_EQ (screenSaver.switchedOff, 2);
    EXPECT_EQ (screenSaver.switchedOn, 2);

    // Off before: it stays off, untouched.
    FakeScreenSaver off;
    off.enabled = false;
    panel->setScreenSaverSwitch (off.makeSwitch());
    startInstall();
    // The flag says that the panel is in its suspended phase, not that it switched anything: it is
    // true here although the saver was already off. The remembered earlier state is what keeps the
    // panel from switching it on afterwards.
    EXPECT_TRUE (panel->isScreenSaverSuspended());
    installs.last().completion (juce::Result::fail ("x"));
    EXPECT_FALSE (off.enabled);
    // A sum of zero means neither direction was used, not even a redundant "off".
    EXPECT_EQ (off.switchedOff + off.switchedOn, 0);
}

TEST_F (PanelFixture, DestroyingThePanelStopsTheInstallAndRestoresTheScreenSaver)
{
    startInstall();
    auto run = installs.runs.back();
    ASSERT_FALSE (screenSaver.enabled);

    // Destroying the panel in the middle of an install must do what a completion would have done:
    // release the installer and give the screen saver back.
    panel.reset();
    EXPECT_TRUE (run->destroyed);
    EXPECT_TRUE (screenSaver.enabled);

    // Its callbacks may still arrive: nothing happens.
    run->progress (0.5f, "tarde");
    run->completion (juce::Result::ok());
    // Longer than the 550 ms between a success and onContinue, so a delayed call started by the
    // late completion would show up within this wait.
    pumpMessages (700);
    EXPECT_EQ (continues, 0);
    EXPECT_FALSE (places.choiceFile().exists());
}

TEST_F (PanelFixture, DownloadNeedsAnOfferedPack)
{
    // Covers both ways of having no pack: nothing was offered yet, and an offer was shown with an
    // empty pack. The call then has to return before it creates an install or touches the screen
    // saver.
    panel->beginStarterDownload();
    EXPECT_TRUE (installs.runs.empty());
    EXPECT_FALSE (panel->isScreenSaverSuspended());

    panel->showStarterChoice (std::nullopt, true);
    panel->beginStarterDownload();
    EXPECT_TRUE (installs.runs.empty());
    EXPECT_EQ (panel->getHeaderText(), utf8 ("PRIMEIRA CONFIGURAÇÃO"));
}

TEST (StartupPanelLayout, ButtonsSitOnTheInnerAreasBottom)
{
    // 820 x 540: margins 45 / 32, card 730 x 476, inset 51 / 38, inner (96, 70, 628, 400).
    const juce::Rectangle<int> bounds (0, 0, 820, 540);

    // Two buttons share the inner width with a gap of 10: (628 - 10) / 2 = 309 each, the right one
    // starting at 96 + 309 + 10 = 415. Their top is the inner bottom less their height, 70 + 400 -
    // 58 = 412.
    auto both = StartupPanel::layoutButtons (bounds, true, true);
    EXPECT_EQ (both.secondary, juce::Rectangle<int> (96, 412, 309, 58));
    EXPECT_EQ (both.primary, juce::Rectangle<int> (415, 412, 309, 58));

    // A single secondary button is 310 wide and centred, starting at x = 255.
    auto secondaryOnly = StartupPanel::layoutButtons (bounds, false, true);
    EXPECT_EQ (secondaryOnly.secondary, juce::Rectangle<int> (96 + (628 - 310) / 2, 412, 310, 58));
    EXPECT_TRUE (secondaryOnly.primary.isEmpty());

    // A single primary button is also 310 wide but keeps to the right edge of the inner area, 96 +
    // 628 = 724, so it starts at x = 414.
    auto primaryOnly = StartupPanel::layoutButtons (bounds, true, false);
    EXPECT_EQ (primaryOnly.primary, juce::Rectangle<int> (724 - 310, 412, 310, 58));
    EXPECT_TRUE (primaryOnly.secondary.isEmpty());

    auto none = StartupPanel::layoutButtons (bounds, false, false);
    EXPECT_TRUE (none.primary.isEmpty());
    EXPECT_TRUE (none.secondary.isEmpty());

    // A small panel: the minimum margins and insets win, the buttons shrink to the inner area.
    // 300 x 160: margins 17 / 14 (nearest 16.5 and 9.6 -> 17, floor 14), card 266 x 132, inset 24 / 22.
    auto small = StartupPanel::layoutButtons ({ 10, 20, 300, 160 }, true, false);
    // The inner area is 266 - 2 * 24 = 218 wide and 132 - 2 * 22 = 88 high. The usual 310 is
    // therefore cut to 218, while the height stays 58, which puts the top at y = 86.
    EXPECT_EQ (small.primary, juce::Rectangle<int> (10 + 17 + 24, 20 + 14 + 22 + 88 - 58, 218, 58));

    // Too small for anything: empty inner area, empty buttons, nothing negative.
    auto tiny = StartupPanel::layoutButtons ({ 0, 0, 20, 20 }, true, true);
    EXPECT_GE (tiny.primary.getWidth(), 0);
    EXPECT_EQ (tiny.secondary.getHeight(), 0);

    // The panel applies it when its buttons change.
    StartupPanel panel { juce::Image() };
    panel.onRetry = [] {};
    panel.showStarterChoice (std::nullopt, false);
    EXPECT_EQ (panel.getSecondaryButton().getBounds(), both.secondary);
    EXPECT_EQ (panel.getPrimaryButton().getBounds(), both.primary);
    // The panel keeps its size here; only the set of visible buttons changes. The bounds must
    // follow that change without waiting for a resize.
    panel.showStarterChoice (std::nullopt, true);
    EXPECT_EQ (panel.getSecondaryButton().getBounds(), secondaryOnly.secondary);
    EXPECT_TRUE (panel.getPrimaryButton().getBounds().isEmpty());
}

TEST (StartupPanelLayout, PanelsBelow430PixelsUseTheCompactSizes)
{
    // The two heights are one pixel apart, on either side of the limit, so the large differences
    // below come from the switch of mode and not from scaling.
    const auto normal = StartupPanel::layoutPaint ({ 0.0f, 0.0f, 820.0f, 430.0f }, true);
    const auto compact = StartupPanel::layoutPaint ({ 0.0f, 0.0f, 820.0f, 429.0f }, true);

    EXPECT_FALSE (normal.compact);
    EXPECT_TRUE (compact.compact);

    // Header row: a fifth of the inner height (63.57) against the compact cap of 44.
    EXPECT_NEAR (normal.headerRow.getHeight(), 0.2f * normal.inner.getHeight(), 1e-3f);
    EXPECT_NEAR (normal.headerRow.getHeight(), 63.571f, 1e-2f);
    EXPECT_FLOAT_EQ (compact.headerRow.getHeight(), 44.0f);
    EXPECT_FLOAT_EQ (normal.logoEllipse.getWidth(), normal.headerRow.getHeight() - 8.0f);
    EXPECT_FLOAT_EQ (compact.logoEllipse.getHeight(), 36.0f);

    // Title: 0.24 of the rest (61.03) with a 0.46 font, against 42 (the compact cap) with a 0.48 font.
    EXPECT_EQ (normal.titleBox.getHeight(), 61);
    // Worked through: the inner height is 317.86, less the header row's 63.57 leaves 254.29. A
    // share of 0.24 is 61.03, and 0.46 of that gives a font of about 28.07.
    EXPECT_NEAR (normal.titleFontHeight, 0.46f * 0.24f * (normal.inner.getHeight() - normal.headerRow.getHeight()), 1e-3f);
    EXPECT_EQ (compact.titleBox.getHeight(), 42);
    EXPECT_NEAR (compact.titleFontHeight, 20.16f, 1e-3f);

    EXPECT_EQ (normal.bodyMaxLines, 4);
    EXPECT_EQ (compact.bodyMaxLines, 7);
    EXPECT_FLOAT_EQ (normal.bodyFontHeight, 15.0f);
    EXPECT_FLOAT_EQ (compact.bodyFontHeight, 13.0f);
    EXPECT_EQ (normal.noteBox.getHeight(), 26);
    EXPECT_EQ (compact.noteBox.getHeight(), 18);

    // The note sits right on the button zone (68 / 62 above the inner bottom).
    EXPECT_EQ (normal.noteBox.getBottom(), juce::roundToInt (normal.inner.getBottom() - 68.0f));
    EXPECT_EQ (compact.noteBox.getBottom(), juce::roundToInt (compact.inner.getBottom() - 62.0f));

    // A tall panel's title box stops at 74 (font 0.46 x 74); a tiny compact one's font stays at its floor of 20.
    const auto tall = StartupPanel::layoutPaint ({ 0.0f, 0.0f, 1600.0f, 1400.0f }, true);
    // Both caps of the normal mode are reached at this height: 74 for the title box, whose font is
    // then 0.46 * 74 = 34.04, and 86 for the header row.
    EXPECT_EQ (tall.titleBox.getHeight(), 74);
    EXPECT_FLOAT_EQ (tall.titleFontHeight, 34.04f);
    EXPECT_FLOAT_EQ (tall.headerRow.getHeight(), 86.0f);
    EXPECT_FLOAT_EQ (StartupPanel::layoutPaint ({ 0.0f, 0.0f, 400.0f, 200.0f }, true).titleFontHeight, 20.0f);

    // Without a logo the header text starts at the inner area (plus its 14 px inset).
    const auto noLogo = StartupPanel::layoutPaint ({ 0.0f, 0.0f, 820.0f, 540.0f }, false);
    EXPECT_FLOAT_EQ (noLogo.headerText.getX(), noLogo.inner.getX() + 14.0f);
    EXPECT_TRUE (noLogo.logoEllipse.isEmpty());
}

TEST (StartupPanelPainting, CompactAndNormalPanelsPaintTheirTextsAndBar)
{
    // The null image means a panel without a logo, so the layout used for comparison below has to
    // be asked for without one too.
    StartupPanel panel { juce::Image() };
    panel.showStarterChoice (std::nullopt, true);

    // Both sides of the compact limit, and the height at which the start-up window is normally
    // shown.
    for (int height : { 429, 430, 540 })
    {
        SCOPED_TRACE (height);
        panel.setSize (820, height);
        // At scale 1 an image pixel is a panel coordinate, so the boxes from layoutPaint can be
        // used directly to look up pixels.
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const auto l = StartupPanel::layoutPaint (panel.getLocalBounds().toFloat(), false);

        // The panel's top-left corner is the background gradient's start, its bottom-right corner the end.
        const auto near = [] (juce::Colour c, juce::uint32 argb)
        {
            // Two steps of tolerance per channel: a corner pixel lies slightly inside the
            // gradient, so its colour need not equal the end colour exactly.
            const juce::Colour e (argb);
            return std::abs (c.getRed() - e.getRed()) <= 2 && std::abs (c.getGreen() - e.getGreen()) <= 2
                   && std::abs (c.getBlue() - e.getBlue()) <= 2;
        };
        EXPECT_TRUE (near (image.getPixelAt (0, 0), 0xff0a0a0du)) << image.getPixelAt (0, 0).toString();
        EXPECT_TRUE (near (image.getPixelAt (819, height - 1), 0xff18181fu)) << image.getPixelAt (819, height - 1).toString();

        // The title is white text: some of its box is nearly white.
        int bright = 0;

        // Looks only at the first 200 columns, where the title begins. Counting bright pixels
        // instead of comparing shapes keeps the test independent of the installed font; the
        // background gradient cannot add to the count, its lighter end having a brightness of only
        // about 0.12.
        for (int y = l.titleBox.getY(); y < l.titleBox.getBottom(); ++y)
            for (int x = l.titleBox.getX(); x < l.titleBox.getX() + 200; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

        EXPECT_GT (bright, 20);
    }
}
