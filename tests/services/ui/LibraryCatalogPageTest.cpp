// The library page against a local server: the saved catalogue at once and the live one after the refresh, the
// words of every failed refresh, the filters, the refresh button, an install cancelled safely and resumed to the
// end, and closing the page during an install (briefly, or longer at application shutdown).

#include "services/ui/LibraryCatalogPanel.h"
#include "tests/support/Text.h"
#include "services/RemoteManifest.h"
#include "services/UpdatePolicyState.h"
#include "tests/services/ui/LibraryCatalogTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test::services;
using belvarion::test::LocalHttpServer;
using belvarion::test::LogCapture;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    using belvarion::test::utf8;

    // Joins each card's label and enabled state into one string, so a single array comparison
    // checks both. A disabled card labelled "Instalada" reads "Instalada (off)", an enabled one
    // just "Baixar".
    juce::StringArray buttonTexts (const LibraryCatalogPanel& page)
    {
        juce::StringArray texts;

        for (auto& card : page.getCards())
            texts.add (card->getActionButton().getButtonText() + (card->getActionButton().isEnabled() ? "" : " (off)"));

        return texts;
    }

    bool live (const LibraryCatalogPanel& page) { return page.isCatalogLive(); }

    /** A page whose first refresh has been applied. */
    std::unique_ptr<LibraryCatalogPanel> openedPage()
    {
        // Nothing here asks for a refresh: the page starts its first one by itself, and this
        // function only runs the message loop until the result shows.
        auto page = std::make_unique<LibraryCatalogPanel>();
        // Both conditions must hold: no refresh running and a connection text that has moved on
        // from checking. Success is not required, so the function also serves pages whose refresh
        // fails. It uses EXPECT because fatal assertions need a void function; after a timeout the
        // page is still returned and the caller's own checks run on it.
        EXPECT_TRUE (pumpUntil ([&] { return ! page->isRefreshRunning() && page->getConnectionText() != utf8 ("Verificando..."); },
                                20000));
        // Lets messages that were queued while the result was being applied run before the caller
        // looks at the page.
        pumpMessages (20);
        return page;
    }

    // The framework builds a new fixture for each test, so the server and the captured log start
    // afresh. Pages are locals of the test body and are therefore destroyed before both.
    class LibraryPage : public ::testing::Test
    {
    protected:
        CatalogServer catalog;
        LogCapture log;
    };
}

TEST_F (LibraryPage, SavedCatalogueAtOnceThenTheLiveOne)
{
    auto first = catalog.unservedPack ("coro-ambiente", 2000000);
    auto second = catalog.unservedPack ("cordas-suaves", 3000000);
    // The saved catalogue holds one pack and the live one two, so the list of cards tells which of
    // them is on screen.
    catalog.primeCache ({ first });
    catalog.publish ({ first, second });

    // Built directly instead of through openedPage(), which runs the message loop and would go
    // past the saved state checked next.
    LibraryCatalogPanel page;

    // Before any message is handled: the saved catalogue, its buttons waiting for the check.
    EXPECT_EQ (page.getWidth(), 900);
    EXPECT_EQ (page.getHeight(), 590);
    EXPECT_FALSE (page.isOpaque());
    EXPECT_TRUE (page.getWantsKeyboardFocus());
    EXPECT_EQ (cardIds (page.getCards()), juce::StringArray ("coro-ambiente"));
    EXPECT_EQ (page.getStatusText(), utf8 ("Catálogo salvo. Validando a conexão..."));
    EXPECT_EQ (buttonTexts (page), juce::StringArray ("Verificando... (off)"));
    EXPECT_EQ (page.getCards()[0]->getBadgeText(), utf8 ("INCLUÍDA"));
    EXPECT_FALSE (page.isCatalogLive());

    // A card's action while the catalogue is only saved does nothing.
    page.handleAction (first);
    // The call went straight to handleAction(), past the disabled button, so the page itself must
    // refuse while the catalogue is not live.
    EXPECT_FALSE (page.isInstallRunning());

    ASSERT_TRUE (pumpUntil ([&] { return live (page); }, 20000));
    EXPECT_EQ (cardIds (page.getCards()), juce::StringArray ("coro-ambiente", "cordas-suaves"));
    EXPECT_EQ (page.getStatusText(), utf8 ("Catálogo atualizado e pronto"));
    EXPECT_EQ (buttonTexts (page), juce::StringArray ("Baixar", "Baixar"));
    EXPECT_TRUE (page.getConnectionText().isEmpty());
    EXPECT_FALSE (page.getEmptyLabel().isVisible());
    EXPECT_TRUE (page.getRefreshButton().isEnabled());
    EXPECT_TRUE (log.startingWith ("Library catalog unavailable").isEmpty());
}

// A damaged anti-replay state no longer shuts the catalogue: the live policy starts it again, the damaged file is
// kept aside, and the status line says so once.
TEST_F (LibraryPage, ADamagedUpdateStateIsKeptAsideAndTheStatusSaysSoOnce)
{
    catalog.publish ({ catalog.unservedPack ("coro-ambiente", 2000000) });
    // The folder has to exist before the damaged file can be written into it.
    updatePolicyStateFile().getParentDirectory().createDirectory();
    // The text stops in the middle of a key, so it cannot be parsed as JSON.
    ASSERT_TRUE (updatePolicyStateFile().replaceWithText ("{\"schema_version\":2,\"policy_ser"));

    auto page = openedPage();
    EXPECT_TRUE (page->isCatalogLive());
    EXPECT_EQ (page->getStatusText(), utf8 ("Registro de segurança danificado guardado à parte; atualizações retomadas."));
    EXPECT_EQ (cardIds (page->getCards()), juce::StringArray ("coro-ambiente"));
    // The pattern leaves the end of the name open. Exactly one match means the damaged file was
    // set aside once and not copied again.
    EXPECT_EQ (updatePolicyStateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "android-update-policy-state.damaged-*"), 1);
    EXPECT_EQ (log.startingWith ("[update] estado anti-replay danificado guardado em ").size(), 1);

    page->getRefreshButton().triggerClick();
    // The page is already live, so waiting on isCatalogLive() would end before the click is even
    // handled. The status text is what changes: the second refresh finds a sound state file and
    // the ordinary words replace the notice.
    EXPECT_TRUE (pumpUntil ([&] { return page->getStatusText() == utf8 ("Catálogo atualizado e pronto"); }, 20000))
        << page->getStatusText();
}

TEST_F (LibraryPage, StatusBeforeTheFirstCheckByTheAgeOfTheSavedCatalogue)
{
    const auto pack = catalog.unservedPack ("coro-ambiente", 2000000);

    {
        // No saved catalogue exists yet. The inner scope destroys this page before the cache is
        // written, so the page below is the one that opens with it.
        LibraryCatalogPanel page;
        EXPECT_EQ (page.getStatusText(), utf8 ("Buscando o catálogo..."));
        EXPECT_TRUE (page.getCards().empty());
        EXPECT_TRUE (page.getEmptyLabel().isVisible());
        EXPECT_EQ (page.getEmptyLabel().getText(), utf8 ("Buscando o catálogo..."));
    }

    catalog.primeCache ({ pack });
    // The file holds the time of saving as milliseconds in text. Eight days back is 8 * 86400000 =
    // 691200000 ms, old enough to count as expired. It is written after primeCache() so that this
    // time is the one the page reads.
    ASSERT_TRUE (cachedManifestTimeFile().replaceWithText (juce::String (juce::Time::currentTimeMillis() - 8 * 86400000LL)));

    LibraryCatalogPanel page;
    EXPECT_EQ (page.getStatusText(), utf8 ("Catálogo salvo expirado. Conecte para atualizar."));
    // Expiry changes the status line only; the saved cards are still listed.
    EXPECT_EQ (cardIds (page.getCards()), juce::StringArray ("coro-ambiente"));
}

// A plain TEST without the fixture: every row builds its own server and log capture, so a stopped
// server or a logged line cannot reach the next row.
TEST (LibraryPageFailures, FailedRefreshesSayWhyAndKeepWhatIsShown)
{

    // The ways a refresh is made to fail: no server to reach, a server that answers with an error,
    // and a manifest that arrives but does not pass the policy.
    enum Break { offline, serverError, unvouched };

    // An installed library changes the status words when the server is offline or failing, while
    // the text for an empty list depends on the fault alone.
    const struct
    {
        const char* name;
        bool cached;
        bool installedLibrary;
        Break fault;
        const char* status;
        // Null also means that no catalogue card is expected, so it must be null exactly in the
        // rows where cached is false.
        const char* cardButton; // of the catalogue's card, when there is one
        // Compared in every row, including those where cards are shown and the label is hidden.
        const char* empty;
    } cases[] = {
        { "offline, saved catalogue", true, false, offline, "Sem conexão com o catálogo. Tente atualizar.", "Sem conexão",
          "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo." },
        { "offline with an installed library", true, true, offline,
          "Sem conexão. Bibliotecas instaladas continuam disponíveis.", "Sem conexão",
          "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo." },
        { "offline, nothing saved, nothing installed", false, false, offline,
          "Sem conexão com o catálogo. Tente atualizar.", nullptr,
          "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo." },
        { "offline, nothing saved, a library installed", false, true, offline,
          "Sem conexão. Bibliotecas instaladas continuam disponíveis.", nullptr,
          "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo." },
        { "server error", true, false, serverError, "Catálogo indisponível no servidor. Tente novamente.",
          "Indisponível", "Catálogo temporariamente indisponível.\nToque em Atualizar catálogo para tentar novamente." },
        { "server error with an installed library", true, true, serverError,
          "Servidor indisponível. Bibliotecas instaladas continuam disponíveis.", "Indisponível",
          "Catálogo temporariamente indisponível.\nToque em Atualizar catálogo para tentar novamente." },
        { "manifest the policy does not vouch for", true, false, unvouched,
          "Não foi possível validar o catálogo. Tente atualizar.", "Não validado",
          "Não foi possível validar o catálogo.\nToque em Atualizar catálogo para tentar novamente." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CatalogServer server;
        LogCapture lines;
        const auto pack = server.unservedPack ("coro-ambiente", 2000000);

        if (c.cached)
            server.primeCache ({ pack });

        if (c.installedLibrary)
            writeLibraryFolder (server.places.libraries().getChildFile ("banda"), "banda", 1);

        // The fault is put in place before the page opens, because the page's very first refresh
        // has to meet it.
        if (c.fault == offline)
            server.packs.server.stop();
        else if (c.fault == serverError)
            server.failManifest (503);
        else
            server.publishUnvouchedManifest ({ pack });

        auto page = openedPage();
        EXPECT_FALSE (page->isCatalogLive());
        EXPECT_EQ (page->getStatusText(), utf8 (c.status));
        // getEmptyText() is checked apart from the label's visibility: the words are set for the
        // fault even when cards cover the list.
        EXPECT_EQ (page->getEmptyText(), utf8 (c.empty));

        // Catalogue cards come before libraries found only on disk, so the order of these
        // additions matters: with both present the list is "coro-ambiente", "banda".
        juce::StringArray expectedIds;

        if (c.cardButton != nullptr)
            expectedIds.add ("coro-ambiente");

        if (c.installedLibrary)
            expectedIds.add ("banda");

        EXPECT_EQ (cardIds (page->getCards()), expectedIds);
        // The label shows only when there is no card at all, which here is the row with nothing
        // saved and nothing installed.
        EXPECT_EQ (page->getEmptyLabel().isVisible(), expectedIds.isEmpty());

        if (c.cardButton != nullptr)
        {
            auto* card = page->findCard ("coro-ambiente");
            EXPECT_EQ (card->getActionButton().getButtonText(), utf8 (c.cardButton));
            // The saved card stays on show, but nothing can be installed from a catalogue that
            // this refresh could not confirm.
            EXPECT_FALSE (card->getActionButton().isEnabled());
            EXPECT_EQ (card->getBadgeText(), utf8 ("INCLUÍDA"));
        }

        if (c.installedLibrary)
            EXPECT_EQ (page->findCard ("banda")->getBadgeText(), "INSTALADA");

        // One failed refresh writes one line that carries both an update and a catalog part.
        const auto logged = lines.startingWith ("Library catalog unavailable: update=");
        ASSERT_EQ (logged.size(), 1);
        EXPECT_TRUE (logged[0].contains (" catalog="));
    }
}

TEST_F (LibraryPage, FiltersHiddenPacksAndOneCardPerId)
{
    auto coro = catalog.unservedPack ("coro-ambiente", 2000000);
    auto cordas = catalog.unservedPack ("cordas-suaves", 2000000);
    auto piano = catalog.unservedPack ("grand-cauda", 2000000);
    auto organ = catalog.unservedPack ("igreja", 2000000);
    // The id says nothing of an organ; the word is only in the name, and in capitals. The pack is
    // absent from the expected cards below.
    organ.name = "ORGAN de tubos";
    catalog.publish ({ coro, cordas, piano, organ });

    const auto libraries = catalog.places.libraries();
    writeLibraryFolder (libraries.getChildFile ("coro-ambiente"), "coro-ambiente", 1); // also in the catalogue
    writeLibraryFolder (libraries.getChildFile ("banda"), "banda", 1);                 // only on this computer
    writeLibraryFolder (libraries.getChildFile ("b3-classico"), "b3-classico", 1);     // hidden even installed

    auto page = openedPage();
    ASSERT_TRUE (page->isCatalogLive());
    // Four published packs and three installed folders give three cards: "coro-ambiente" is in
    // both sets but appears once, and "grand-cauda", "igreja" and "b3-classico" are left out.
    EXPECT_EQ (cardIds (page->getCards()), juce::StringArray ("coro-ambiente", "cordas-suaves", "banda"));
    // A folder on disk and the catalogue both describe this id. The download address shows that
    // the catalogue's entry was kept, while the button text below still reflects the installed
    // folder.
    EXPECT_EQ (page->findCard ("coro-ambiente")->getPack().downloadUrl, coro.downloadUrl) << "the catalogue's card";
    EXPECT_EQ (buttonTexts (*page), juce::StringArray ("Instalada (off)", "Baixar", "Instalada (off)"));

    // Filter 1 keeps installed libraries, 2 those still to be downloaded and 0 all of them. Ending
    // on 0 shows that filtering hides cards without losing them.
    const struct { int filter; juce::StringArray visible; const char* empty; } steps[] = {
        { 1, { "coro-ambiente", "banda" }, nullptr },
        { 2, { "cordas-suaves" }, nullptr },
        { 0, { "coro-ambiente", "cordas-suaves", "banda" }, nullptr },
    };

    for (auto& step : steps)
    {
        click (page->getFilterButton (step.filter));
        EXPECT_EQ (page->getFilter(), step.filter);

        // All three buttons are checked each time, so the old filter's button must go off when the
        // new one goes on.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (page->getFilterButton (i).getToggleState(), i == step.filter);

        // The second argument limits the ids to visible cards.
        EXPECT_EQ (cardIds (page->getCards(), true), step.visible) << step.filter;
        EXPECT_FALSE (page->getEmptyLabel().isVisible());
    }

    // The visible cards are stacked from the top of the list at the full pitch.
    click (page->getFilterButton (1));
    EXPECT_EQ (page->findCard ("coro-ambiente")->getY(), 0);
    // A card is 130 high with a gap of 12, so the second visible one starts at 142. The hidden
    // "cordas-suaves" lies between the two in the list; had it kept its place, this would be 284.
    EXPECT_EQ (page->findCard ("banda")->getY(), 142);
    EXPECT_EQ (page->findCard ("banda")->getHeight(), 130);
}

TEST_F (LibraryPage, EmptyListTextsByFilter)
{
    // Nothing installed, nothing published: the label says so for each filter.
    catalog.publish ({});
    auto empty = openedPage();
    // An empty catalogue is a valid answer: the page is live, and the status is not one of the
    // failure texts.
    ASSERT_TRUE (empty->isCatalogLive());
    EXPECT_EQ (empty->getStatusText(), utf8 ("Nenhum pack publicado. As bibliotecas instaladas continuam disponíveis."));

    // Filters 1 and 2 have short texts of their own; filter 0 repeats the status line's message,
    // split over two lines.
    const struct { int filter; const char* text; } labels[] = {
        { 1, "Nenhuma biblioteca instalada." },
        { 2, "Nenhuma biblioteca disponível." },
        { 0, "Nenhum pack publicado.\nAs bibliotecas instaladas continuam disponíveis." },
    };

    for (auto& l : labels)
    {
        click (empty->getFilterButton (l.filter));
        EXPECT_TRUE (empty->getEmptyLabel().isVisible());
        EXPECT_EQ (empty->getEmptyLabel().getText(), utf8 (l.text));
    }
}

TEST_F (LibraryPage, RefreshButtonChecksAgainOnce)
{
    auto coro = catalog.unservedPack ("coro-ambiente", 2000000);
    catalog.publish ({ coro });
    auto page = openedPage();
    ASSERT_TRUE (page->isCatalogLive());
    // Counted after the first refresh, so the final comparison measures only what the clicks below
    // cause.
    const auto requestsBefore = catalog.manifestRequests();

    // The next check answers late, so the page can be seen checking.
    auto cordas = catalog.unservedPack ("cordas-suaves", 2000000);
    catalog.publish ({ coro, cordas });
    LocalHttpServer::Response late;
    late.body = CatalogServer::manifestText ({ coro, cordas }).toStdString();
    late.delayBeforeHeadersMs = 600;
    // Set after publish() so that it replaces the manifest route. The body is the manifest just
    // published, so only the timing differs and the refresh still succeeds.
    catalog.packs.server.setRoute ("/app/android/manifest.json", late);

    // triggerClick() only posts the click, so both are handled inside pumpMessages(). The 50 ms
    // spent there end well before the 600 ms delay, which leaves the page visibly checking.
    page->getRefreshButton().triggerClick();
    page->getRefreshButton().triggerClick();
    pumpMessages (50);

    EXPECT_FALSE (page->isCatalogLive());
    EXPECT_FALSE (page->getRefreshButton().isEnabled());
    EXPECT_EQ (page->getStatusText(), utf8 ("Buscando o catálogo seguro..."));
    // The card from the earlier refresh stays during the check, with its button turned off.
    EXPECT_EQ (buttonTexts (*page), juce::StringArray ("Verificando... (off)"));

    ASSERT_TRUE (pumpUntil ([&] { return live (*page); }, 20000));
    EXPECT_EQ (cardIds (page->getCards()), juce::StringArray ("coro-ambiente", "cordas-suaves"));
    EXPECT_TRUE (page->getRefreshButton().isEnabled());
    EXPECT_EQ (catalog.manifestRequests(), requestsBefore + 1) << "a second click while checking is ignored";
}

TEST_F (LibraryPage, InstallCancelledSafelyThenResumedToTheEnd)
{
    const auto served = catalog.servedPack ("coro-ambiente", 300000);
    // The flag is shared with the slow route and atomic, since the test changes it while the
    // server is in use: true holds the first download back long enough to cancel it, false lets
    // the retry run at full speed.
    auto slow = std::make_shared<std::atomic<bool>> (true);
    catalog.serveSlowly (served, slow);
    catalog.publish ({ served.pack });

    auto page = openedPage();
    ASSERT_TRUE (page->isCatalogLive());
    int changes = 0, closes = 0;
    page->onLibrariesChanged = [&] { ++changes; };
    page->onClose = [&] { ++closes; };

    // The screen saver stays off exactly while an install runs.
    bool screenSaverOn = true;
    // Counting each direction separately shows a repeated switch that the final state alone would
    // hide.
    int switchedOff = 0, switchedOn = 0;
    // The page gets a pair of functions, one to read the state and one to set it, so the real
    // screen saver is not touched.
    page->setScreenSaverSwitch ({ [&] { return screenSaverOn; },
                                  [&] (bool on) { screenSaverOn = on; ++(on ? switchedOn : switchedOff); } });

    // This pointer is used until the end of the test, so the page must keep the same card object
    // through the cancel and the retry.
    auto* card = page->findCard ("coro-ambiente");
    ASSERT_NE (card, nullptr);
    ASSERT_EQ (card->getActionButton().getButtonText(), "Baixar");
    click (card->getActionButton());

    ASSERT_TRUE (page->isInstallRunning());
    EXPECT_FALSE (screenSaverOn);
    EXPECT_EQ (switchedOff, 1);
    EXPECT_EQ (page->getCloseButton().getButtonText(), "Cancelar");
    EXPECT_TRUE (page->getCloseButton().isEnabled());
    EXPECT_FALSE (page->getRefreshButton().isEnabled());
    EXPECT_EQ (page->getStatusText(), "Download seguro em andamento...");

    // Escape neither closes nor cancels during an install.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 0);

    // Bytes arrive: the card shows the installer's progress.
    const auto partFile = catalog.places.libraries().getChildFile (".coro-ambiente.download.part");
    // Waiting for more than 8192 bytes makes sure that the cancel leaves something to resume from.
    ASSERT_TRUE (pumpUntil ([&] { return card->isInstalling() && partFile.getSize() > 8192; }, 20000));
    EXPECT_EQ (card->getActionButton().getButtonText(), "Instalando...");
    EXPECT_FALSE (card->getActionButton().isEnabled());
    EXPECT_TRUE (card->getProgressText().isNotEmpty());

    // One click cancels; the button then waits for the installer. The click runs here directly: the installer's
    // report of the cancel cannot arrive before the loop runs again, so the waiting state can be seen.
    page->getCloseButton().onClick();
    EXPECT_EQ (page->getCloseButton().getButtonText(), "Cancelando...");
    EXPECT_FALSE (page->getCloseButton().isEnabled());
    EXPECT_EQ (page->getStatusText(), utf8 ("Cancelando com segurança. Partes válidas serão preservadas..."));
    page->getCloseButton().onClick();
    EXPECT_EQ (page->getCloseButton().getButtonText(), "Cancelando...") << "further clicks do nothing";
    EXPECT_EQ (closes, 0);

    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstallRunning(); }, 20000));
    EXPECT_EQ (closes, 0);
    // A cancelled install changes no library, so the owner is not told of a change.
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (page->getCloseButton().getButtonText(), "Fechar");
    EXPECT_TRUE (page->getCloseButton().isEnabled());
    EXPECT_TRUE (page->getRefreshButton().isEnabled());
    EXPECT_TRUE (screenSaverOn);
    EXPECT_EQ (switchedOn, 1);
    EXPECT_EQ (card->getBadgeText(), "TENTE NOVAMENTE");
    EXPECT_EQ (card->getActionButton().getButtonText(), "Tentar novamente");
    EXPECT_TRUE (card->getActionButton().isEnabled());
    // The stem matches whatever the word's ending, and case is ignored.
    EXPECT_TRUE (card->getErrorText().containsIgnoreCase ("cancelad")) << card->getErrorText();
    EXPECT_EQ (page->getStatusText(), card->getErrorText());

    // Read only once the install has ended, when the file no longer grows. The range check below
    // needs this exact size.
    const auto keptBytes = partFile.getSize();
    EXPECT_GT (keptBytes, 8192) << "the bytes already fetched stay for the retry";
    // Only the partial download remains; no library folder exists until an install completes.
    EXPECT_FALSE (catalog.places.libraries().getChildFile ("coro-ambiente").exists());

    // The retry resumes where the cancel stopped and installs.
    slow->store (false);
    click (card->getActionButton());
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstallRunning(); }, 30000));

    EXPECT_EQ (changes, 1);
    // Each of the two attempts switched the screen saver off once and on once.
    EXPECT_EQ (switchedOff, 2);
    EXPECT_EQ (switchedOn, 2);
    EXPECT_TRUE (screenSaverOn);
    EXPECT_EQ (page->getStatusText(), "Biblioteca instalada e pronta para uso.");
    EXPECT_EQ (card->getBadgeText(), "INSTALADA");
    EXPECT_EQ (card->getActionButton().getButtonText(), "Instalada");
    EXPECT_FALSE (card->getActionButton().isEnabled());
    EXPECT_EQ (filesBelow (catalog.places.libraries().getChildFile ("coro-ambiente")), served.files);
    EXPECT_FALSE (partFile.exists());

    const auto requests = catalog.packs.server.requests();
    std::string lastRange;

    // Every request for the same target overwrites the value, so the last one left is the retry's.
    for (auto& r : requests)
        if (r.target == served.targets.front())
            lastRange = r.header ("range");

    // Byte positions start at zero, so the first missing byte has the number keptBytes. With 20000
    // bytes kept the header is "bytes=20000-", open-ended to fetch the rest.
    EXPECT_EQ (lastRange, "bytes=" + std::to_string (keptBytes) + "-");

    // Without an install the close button and Escape ask the owner to close.
    click (page->getCloseButton());
    EXPECT_EQ (closes, 1);
    // Now the key is consumed, and it takes the same way out as the button: one more call of
    // onClose.
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 2);
}

TEST_F (LibraryPage, PacksBelowOneHundredMebibytesInstallAtOnce)
{
    // One byte under the limit: 100 * 1024 * 1024 = 104857600.
    auto justBelow = catalog.unservedPack ("coro-ambiente", 104857599);
    auto notIncluded = catalog.unservedPack ("cordas-suaves", 1000);
    notIncluded.included = false;
    catalog.publish ({ justBelow, notIncluded });

    auto page = openedPage();
    ASSERT_TRUE (page->isCatalogLive());

    // handleAction() is called directly, so the refusal has to come from the page and not from the
    // state of the card's button.
    page->handleAction (page->findCard ("cordas-suaves")->getPack());
    EXPECT_FALSE (page->isInstallRunning()) << "a pack sold separately is never installed";

    page->handleAction (page->findCard ("coro-ambiente")->getPack());
    // The install is running as soon as the call returns, with no question asked first.
    EXPECT_TRUE (page->isInstallRunning());

    // The archive is not served: the install fails and the card offers a retry.
    ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstallRunning(); }, 20000));
    EXPECT_EQ (page->findCard ("coro-ambiente")->getBadgeText(), "TENTE NOVAMENTE");
    EXPECT_EQ (page->getStatusText(), page->findCard ("coro-ambiente")->getErrorText());
}

TEST_F (LibraryPage, ClosingDuringAnInstallWaitsBrieflyOrLongerAtShutdown)
{
    const auto served = catalog.servedPack ("coro-ambiente");
    catalog.publish ({ served.pack });

    // Both rounds use the same pack, which works because a cancelled install leaves no library
    // folder behind.
    for (const bool atShutdown : { false, true })
    {
        SCOPED_TRACE (atShutdown ? "application closing" : "user closing");

        // The installer is held at its space check; at shutdown it lets go 300 ms after the page cancels it.
        BlockingFreeSpace space (atShutdown ? 300 : -1);

        auto page = openedPage();
        ASSERT_TRUE (page->isCatalogLive());
        int changes = 0;
        page->onLibrariesChanged = [&] { ++changes; };

        // A screen saver that was on comes back with the page's end; one that was off is never switched.
        bool screenSaverOn = atShutdown;
        int switches = 0;
        page->setScreenSaverSwitch ({ [&] { return screenSaverOn; }, [&] (bool on) { screenSaverOn = on; ++switches; } });
        page->handleAction (served.pack);
        // The page must be closed while the installer is inside the space check; closing earlier
        // would test a different moment.
        ASSERT_TRUE (space.waitUntilEntered (20000));
        ASSERT_TRUE (LibraryInstaller::isPackInstallRunning ("coro-ambiente"));

        EXPECT_FALSE (screenSaverOn);
        // Must be set before reset(), since the page's destructor is what chooses between the
        // brief and the longer wait.
        page->applicationClosing = atShutdown;
        page.reset();
        EXPECT_EQ (screenSaverOn, atShutdown);
        // At shutdown there are two switches: off when the install starts and on when the page
        // ends. In the other round it was off already, so neither happens.
        EXPECT_EQ (switches, atShutdown ? 2 : 0);
        EXPECT_TRUE (pumpUntil ([&] { return space.cancelSeen.load(); }, 5000));

        if (atShutdown)
        {
            EXPECT_FALSE (LibraryInstaller::isPackInstallRunning ("coro-ambiente")) << "the page waited for the installer";
        }
        else
        {
            EXPECT_TRUE (LibraryInstaller::isPackInstallRunning ("coro-ambiente")) << "the page did not wait for it";
            // Released only after the check above; earlier, the installer could have finished
            // before it was seen outliving the page.
            space.release();
        }

        // The installer finishes its cancel; its late reports find no page.
        ASSERT_TRUE (pumpUntil ([] { return ! LibraryInstaller::isPackInstallRunning ("coro-ambiente"); }, 20000));
        // Gives late reports time to be delivered. One that still reached onLibrariesChanged would
        // raise the count checked next.
        pumpMessages (100);
        EXPECT_EQ (changes, 0);
        EXPECT_FALSE (catalog.places.libraries().getChildFile ("coro-ambiente").exists());
    }
}
