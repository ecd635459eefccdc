// The library page on screen (a private X server) over a local server, in the product's look: its component tree
// (cards, badges, button texts), pixels of its snapshots in both drawing styles and the tight layout, an install in
// progress, and the large-download question box driven through its real buttons.

#include "services/ui/LibraryCatalogPanel.h"
#include "tests/support/Text.h"
#include "tests/services/ui/LibraryCatalogTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace BelvarionServices;
using namespace belvarion::test::services;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    using belvarion::test::utf8;

    /** Stands in for the main window: a dark desktop window that the page covers whole. */
    class Host : public juce::Component
    {
    public:
        // This fill is the base of the dimmed colour tested below: black at 58 % leaves 42 % of
        // 0a0a0d, so 10 becomes 4 and 13 becomes 5, giving 040405.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0a0a0du)); }
    };

    juce::Image snapshot (juce::Component& c, const juce::String& name)
    {
        // Scale 1 makes one image pixel one unit of the component's coordinates, so the areas from
        // `within` address pixels directly.
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);

        // Kept where the developer asks, to be looked at; otherwise in the test's scratch folder.
        auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (! folder.isDirectory())
            folder = belvarion::test::freshFolder ("snapshots");

        juce::PNGImageFormat png;
        auto file = folder.getChildFile (name + ".png");
        // An output stream on an existing file appends to it, so an older picture has to go first.
        file.deleteFile();

        // A file that cannot be opened is skipped without failing the test; the checks use the
        // returned image.
        if (auto out = file.createOutputStream())
            png.writeImageToStream (image, *out);

        return image;
    }

    // Sum of the three channel differences, 0 to 765, with alpha ignored. The on and off filter
    // bodies, 2a1219 and 1c1c24, are 14 + 10 + 11 = 35 apart, well beyond the tolerance of 4 used
    // for them.
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    /** The share of pixels of a region within `tolerance` of a colour. */
    float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
    {
        // Clipped so that only pixels that exist are counted; an area wholly outside gives 0,
        // which fails a "greater than" check instead of dividing by zero.
        area = area.getIntersection (image.getBounds());
        int near = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                near += distance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;

        return area.isEmpty() ? 0.0f : (float) near / (float) (area.getWidth() * area.getHeight());
    }

    /** The share of pixels of a region that pass `test`. */
    template <typename Test>
    float shareWhere (const juce::Image& image, juce::Rectangle<int> area, Test test)
    {
        area = area.getIntersection (image.getBounds());
        int passing = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                passing += test (image.getPixelAt (x, y)) ? 1 : 0;

        return area.isEmpty() ? 0.0f : (float) passing / (float) (area.getWidth() * area.getHeight());
    }

    juce::Rectangle<int> within (juce::Component& c, juce::Component& root)
    {
        // Holds only for the current layout and scroll position, so the area has to be taken again
        // after either changes.
        return root.getLocalArea (&c, c.getLocalBounds());
    }

    std::vector<juce::AlertWindow*> alertWindows()
    {
        std::vector<juce::AlertWindow*> found;
        auto& desktop = juce::Desktop::getInstance();

        // Message boxes are top-level windows, so they are found on the desktop and not among the
        // page's children. Hidden ones are left out, which lets the test wait for a box to go by
        // waiting for an empty list.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (w->isShowing())
                    found.push_back (w);

        return found;
    }

    juce::TextButton* alertButton (juce::AlertWindow& w, const juce::String& text)
    {
        // Looks at direct children only and matches the whole text; returns null if no button has
        // it, which the caller checks before clicking.
        for (auto* c : w.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
                return b;

        return nullptr;
    }
}

// Runs as one sequence over a single page: the folders and the catalogue are set up before the
// page exists, and later steps start from the state the previous ones left, such as the scroll
// position, the drawing style and the number of requests. Moving a step can change what the
// following ones see.
TEST (LibraryPageOnScreen, ComponentTreeSnapshotsInstallAndLargeDownloadQuestion)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    // JUCE takes a set `createInstance` as the sign of a standalone application; no application
    // object is made here, so the function returns null.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        // The inner block destroys page, host and server while `look` is still alive and still the
        // default look.
        CatalogServer catalog;
        const auto libraries = catalog.places.libraries();

        // One pack for every state of the card.
        auto coro = catalog.unservedPack ("coro-ambiente", 2400000);
        coro.name = "Coro ambiente";
        coro.description = utf8 ("Vozes suaves para momentos de oração.");
        writeLibraryFolder (libraries.getChildFile ("coro-ambiente"), "coro-ambiente", 1);

        // Exactly 100 MiB: the smallest download that asks first.
        auto cordas = catalog.unservedPack ("cordas-suaves", 104857600);
        cordas.name = "Cordas suaves";
        // Catalogue version 2 over a marker of version 1 on disk makes the update state.
        cordas.version = 2;
        cordas.versionName = "2.0";
        cordas.description = "Ensemble de cordas com ataque lento.";
        writeLibraryFolder (libraries.getChildFile ("cordas-suaves"), "cordas-suaves", 1);

        auto banda = catalog.unservedPack ("banda-louvor", 52000000);
        banda.name = "Banda de louvor";
        banda.description = utf8 ("Baixo, guitarras e percussão.");
        writeLibraryFolder (libraries.getChildFile ("banda-louvor"), "banda-louvor", 1);

        // The marker stays and only the audio goes, which is the case the page calls repair.
        for (auto& f : libraries.getChildFile ("banda-louvor").findChildFiles (juce::File::findFiles, true, "*.wav"))
            f.deleteFile();

        // A hundred times the default 4000 frames, so that the slowed download lasts long enough
        // to be seen and cancelled.
        const auto pad = catalog.servedPack ("pad-continuo", 400000);
        auto slow = std::make_shared<std::atomic<bool>> (true);
        catalog.serveSlowly (pad, slow);

        auto metais = catalog.unservedPack ("metais", 1000);
        metais.name = "Metais de festa";
        metais.included = false;
        metais.priceLabel = "r$ 49,90";
        // Without URL, hash and parts there is nothing to download. `included` set to false is
        // what separates this pack from "sinos", which has no download either but shows as coming
        // soon.
        metais.downloadUrl.clear();
        metais.sha256.clear();
        metais.downloadBytes = metais.installedBytes = 0;

        auto sinos = catalog.unservedPack ("sinos", 1000);
        sinos.name = "Sinos";
        sinos.description = utf8 ("Chega na próxima versão.");
        sinos.downloadUrl.clear();
        sinos.sha256.clear();
        sinos.downloadBytes = sinos.installedBytes = 0;

        auto piano = catalog.unservedPack ("piano-de-cauda", 1000);
        // Seven packs are published: "piano-de-cauda" is hidden as a legacy pack, and "harpa",
        // present only on disk, is added at the end, which makes seven cards again.
        catalog.publish ({ coro, cordas, banda, pad.pack, metais, sinos, piano });
        writeLibraryFolder (libraries.getChildFile ("harpa"), "harpa", 1);

        Host host;
        host.setSize (1100, 760);
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);

        auto page = std::make_unique<LibraryCatalogPanel>();
        host.addAndMakeVisible (*page);
        page->setBounds (host.getLocalBounds());
        page->toFront (true);

        ASSERT_TRUE (pumpUntil ([&] { return page->isCatalogLive(); }, 20000));
        pumpMessages (100);

        // The tree: the page's own controls, then one card per shown pack with its badge and button.
        EXPECT_EQ (page->getCloseButton().getButtonText(), "Fechar");
        EXPECT_EQ (page->getRefreshButton().getButtonText(), utf8 ("Atualizar catálogo"));
        EXPECT_EQ (page->getFilterButton (0).getButtonText(), "Todas");
        EXPECT_EQ (page->getFilterButton (1).getButtonText(), "Instaladas");
        EXPECT_EQ (page->getFilterButton (2).getButtonText(), utf8 ("Disponíveis"));
        EXPECT_EQ (page->getViewport().getViewedComponent()->getNumChildComponents(), 8) << "7 cards and the label";

        // In display order: catalogue order first, then the pack known only from disk. The price
        // is written "r$" in the catalogue and shown in capitals.
        const struct { const char* id; const char* badge; const char* button; bool enabled; } tree[] = {
            { "coro-ambiente", "INSTALADA", "Instalada", false },
            { "cordas-suaves", "ATUALIZAÇÃO DISPONÍVEL", "Atualizar", true },
            { "banda-louvor", "PRECISA DE REPARO", "Reparar", true },
            { "pad-continuo", "INCLUÍDA", "Baixar", true },
            { "metais", "R$ 49,90", "Em breve", false },
            { "sinos", "EM BREVE", "Indisponível", false },
            { "harpa", "INSTALADA", "Instalada", false },
        };

        // Has to stop the test on a mismatch, because the loop indexes the cards by the table's
        // rows.
        ASSERT_EQ (page->getCards().size(), std::size (tree));

        for (size_t i = 0; i < std::size (tree); ++i)
        {
            auto& card = *page->getCards()[i];
            SCOPED_TRACE (tree[i].id);
            EXPECT_EQ (card.getPack().id, tree[i].id);
            EXPECT_EQ (card.getBadgeText(), utf8 (tree[i].badge));
            EXPECT_EQ (card.getActionButton().getButtonText(), utf8 (tree[i].button));
            EXPECT_EQ (card.getActionButton().isEnabled(), tree[i].enabled);
            EXPECT_EQ (card.getParentComponent(), page->getViewport().getViewedComponent());
            EXPECT_EQ (card.getHeight(), 130);
            // A card takes its height of 130 plus a gap of 12, so the third one starts at 284.
            EXPECT_EQ (card.getY(), 142 * (int) i);
        }

        // Pixels of the desktop style: the dimmed window, the flat box, the "on" filter, the green badge text.
        auto image = snapshot (host, "library-page-desktop");
        // Repeats the page's own layout: in 1100 x 760 the box starts at x 100, y 85.
        const auto box = juce::Rectangle<int> (900, 590).withCentre (host.getLocalBounds().getCentre());
        EXPECT_GT (shareNear (image, { 0, 0, 60, 60 }, juce::Colour (0xff040405u), 4), 0.99f) << "black at 58 % over the window";
        EXPECT_GT (shareNear (image, { box.getX() + 4, box.getCentreY() - 40, 16, 80 }, juce::Colour (0xff1e1e26u), 2), 0.99f);
        // The look draws a toggled crimson button as an active one (dark red body, pink label) and an off one in
        // its widget grey.
        EXPECT_GT (shareNear (image, within (page->getFilterButton (0), host).reduced (4, 2).removeFromLeft (12),
                              juce::Colour (0xff2a1219u), 4), 0.5f) << "the on filter";
        // Smoothed glyph edges blend with the button's body, so the label is matched by channel
        // ranges, and one pixel in a hundred is enough.
        EXPECT_GT (shareWhere (image, within (page->getFilterButton (0), host).reduced (6, 4),
                               [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 160 && c.getBlue() > 130; }),
                   0.01f) << "its pink label";
        EXPECT_GT (shareNear (image, within (page->getFilterButton (1), host).reduced (4, 2).removeFromLeft (12),
                              juce::Colour (0xff1c1c24u), 4), 0.5f) << "an off filter";

        // Also used for the styled snapshot below; it stays valid because only the drawing changes
        // in between.
        auto firstCard = within (*page->getCards()[0], host);
        EXPECT_GT (shareNear (image, firstCard.withTrimmedLeft (18).withTrimmedTop (13).withSize (90, 20),
                              juce::Colour (0xff63d28bu), 60), 0.02f) << "the green INSTALADA text";
        EXPECT_GT (shareNear (image, firstCard.withTrimmedLeft (4).withTrimmedTop (60).withSize (10, 20),
                              juce::Colour (0xff24242eu), 3), 0.9f) << "the flat card";

        // The other style: gradients, the accent bar on the box and coloured stripes and pills on the cards.
        host.getProperties().set ("solmeaDesktopShell", false);
        host.repaint();
        auto styled = snapshot (host, "library-page-styled");
        EXPECT_GT (shareNear (styled, { box.getCentreX() - 40, box.getY() + 1, 80, 1 }, juce::Colour (0xffe75465u), 30), 0.9f)
            << "the accent bar centred on the box's top edge";
        EXPECT_GT (shareNear (styled, firstCard.withTrimmedLeft (1).withTrimmedTop (30).withSize (2, 60),
                              juce::Colour (0xff4ba06cu), 60), 0.5f) << "the green stripe of the installed card";
        // Back to the desktop style for the snapshots that follow.
        host.getProperties().remove ("solmeaDesktopShell");

        // An install in progress: the card's bar fills in the accent colour.
        auto* padCard = page->findCard ("pad-continuo");
        click (padCard->getActionButton());
        // More than 5 % done, so that the 20 pixels sampled at the left end of the bar are already
        // filled.
        ASSERT_TRUE (pumpUntil ([&] { return padCard->isInstalling() && padCard->getProgress() > 0.05f; }, 20000));
        // The fourth card starts at 3 x 142 = 426. It is scrolled into view before `padArea` is
        // taken, as that area depends on the scroll position.
        page->getViewport().setViewPosition (0, padCard->getY());
        pumpMessages (100);
        auto installing = snapshot (host, "library-page-installing");
        const auto padArea = within (*padCard, host);
        EXPECT_GT (shareNear (installing, padArea.withTrimmedLeft (18).withTop (padArea.getBottom() - 14).withSize (20, 4),
                              juce::Colour (0xffff5a6eu), 30), 0.5f) << "the filled part of the progress bar";
        EXPECT_EQ (page->getCloseButton().getButtonText(), "Cancelar");
        EXPECT_EQ (padCard->getActionButton().getButtonText(), "Instalando...");

        // While an install runs this button cancels it instead of closing the page, so the page is
        // still there for the checks below.
        click (page->getCloseButton());
        ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstallRunning(); }, 20000));
        EXPECT_EQ (padCard->getBadgeText(), "TENTE NOVAMENTE");
        page->getViewport().setViewPosition (0, 0);

        // A download of 100 MiB or more asks first; "Cancelar" installs nothing, "Baixar agora" starts the install.
        const auto archiveRequests = [&] { return catalog.packs.server.requestCount ("/api/v1/library/files/cordas-suaves.zip"); };

        // Refusal comes first: the request count must still be 0 after it, which could no longer
        // be told once the accepted run has fetched the archive.
        for (const bool accept : { false, true })
        {
            page->handleAction (cordas);
            juce::AlertWindow* question = nullptr;
            // The condition also stores the box it found, so `question` is set when the wait
            // succeeds.
            ASSERT_TRUE (pumpUntil ([&] { return ! alertWindows().empty() && (question = alertWindows().front()) != nullptr; }, 10000));
            EXPECT_EQ (question->getName(), "Baixar Cordas suaves?");
            EXPECT_FALSE (page->isInstallRunning());

            if (accept)
                snapshot (*question, "library-page-question");

            auto* button = alertButton (*question, accept ? "Baixar agora" : "Cancelar");
            ASSERT_NE (button, nullptr);
            // The answer is handled later, in the message loop, and may delete the box; `question`
            // and `button` are not used after this.
            button->triggerClick();
            ASSERT_TRUE (pumpUntil ([] { return alertWindows().empty(); }, 10000));

            if (accept)
            {
                EXPECT_TRUE (pumpUntil ([&] { return archiveRequests() > 0; }, 10000)) << "the install fetches the archive";
            }
            else
            {
                // There is no event to wait for here, so an install started by mistake gets 200 ms
                // to show itself.
                pumpMessages (200);
                EXPECT_FALSE (page->isInstallRunning());
                EXPECT_EQ (archiveRequests(), 0);
            }
        }

        // The archive is not served: the install ends with its error on the card.
        ASSERT_TRUE (pumpUntil ([&] { return ! page->isInstallRunning(); }, 20000));
        EXPECT_EQ (page->findCard ("cordas-suaves")->getBadgeText(), "TENTE NOVAMENTE");

        // The tight layout of a small window.
        host.setSize (820, 480);
        // `Host` does not lay out its children, so the page has to be resized by hand.
        page->setBounds (host.getLocalBounds());
        pumpMessages (100);
        EXPECT_EQ (page->getCards()[0]->getHeight(), 112);
        // A height of 112 plus a gap of 8, against 130 and 12 in the large window.
        EXPECT_EQ (page->getCards()[1]->getY(), 120);
        EXPECT_EQ (page->getCloseButton().getHeight(), 48);
        EXPECT_EQ (page->getCloseButton().getWidth(), 106);
        snapshot (host, "library-page-tight");

        page.reset();
        host.removeFromDesktop();
    }

    // `look` is about to be destroyed and must not remain the default.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
