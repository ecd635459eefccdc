// The library pack card: its state read from the disk (installed, repair, update, included, sold separately, offline),
// the failed and installing states, its button layout; and the page's pure rules (the words of an unavailable
// catalogue, the legacy packs it hides, the large-download question).

#include "services/DistributionConfig.h"
#include "tests/support/Text.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "services/LibraryCatalogRules.h"
#include "services/LibraryMarker.h"
#include "tests/services/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace BelvarionServices;
using namespace belvarion::test::services;

namespace
{
    using belvarion::test::utf8;

    // An entry that passes as downloadable: its URL lies under the distribution base and its hash
    // has 64 hex digits. Cases break one of these to get a pack that cannot be downloaded. Version
    // 1 gives the version name "1.0".
    LibraryPack manifestPack (const juce::String& id, int version)
    {
        LibraryPack pack;
        pack.id = id;
        pack.name = "Biblioteca " + id;
        pack.installFolder = id;
        pack.version = version;
        pack.versionName = juce::String (version) + ".0";
        pack.downloadUrl = distributionBaseUrl() + "/api/v1/library/files/" + id + ".zip";
        pack.sha256 = juce::String::repeatedString ("cd", 32);
        pack.downloadBytes = 2500000;
        pack.installedBytes = 4000000;
        pack.included = true;
        return pack;
    }

    // Writes one file per letter, so "ABC" gives pad_A.wav, pad_B.wav and pad_C.wav; the letter's
    // character code also goes into the tone. Returns nothing because a fatal GoogleTest assertion
    // can only be used in a function returning void.
    void writePadNotes (const juce::File& folder, const char* letters)
    {
        folder.createDirectory();

        for (auto* l = letters; *l != 0; ++l)
            ASSERT_TRUE (writeBytes (folder.getChildFile (juce::String ("pad_") + *l + ".wav"), toneWav (200, *l)));
    }

    // One row of the state table. `setUp` prepares the disk and may change the pack as well,
    // `online` and `connectionText` go into the card, and the members after them are what the card
    // must show.
    struct CardCase
    {
        const char* name;
        std::function<void (const juce::File& libraries, LibraryPack& pack)> setUp;
        bool online;
        const char* connectionText;
        const char* badge;
        // Compared with alpha included: 0x6bffffff, expected for packs that cannot be downloaded,
        // is white at about 42 % opacity.
        juce::uint32 accent;
        const char* button;
        bool enabled;
        bool installed;
    };
}

TEST (LibraryPackCard, StateTableFromWhatIsOnDisk)
{
    // Where several states apply, the rows fix which one wins: an installed pack stays installed
    // offline, and a pack that cannot be downloaded shows as coming soon even when its files need
    // repair.
    const CardCase cases[] = {
        { "installed and current",
          [] (auto& lib, auto& pack) { writeLibraryFolder (lib.getChildFile (pack.installFolder), pack.id, 2); pack.version = 2; },
          true, "", "INSTALADA", 0xff63d28b, "Instalada", false, true },
        { "installed and current stays so offline",
          [] (auto& lib, auto& pack) { writeLibraryFolder (lib.getChildFile (pack.installFolder), pack.id, 2); pack.version = 2; },
          false, "Sem conexao", "INSTALADA", 0xff63d28b, "Instalada", false, true },
        { "installed at 3, catalogue at 4, audio present",
          [] (auto& lib, auto& pack) { writeLibraryFolder (lib.getChildFile (pack.installFolder), pack.id, 3); pack.version = 4; },
          true, "", "ATUALIZAÇÃO DISPONÍVEL", 0xffe2ad54, "Atualizar", true, false },
        { "marker current but every audio file gone",
          [] (auto& lib, auto& pack)
          {
              const auto folder = lib.getChildFile (pack.installFolder);
              writeLibraryFolder (folder, pack.id, 1);

              // The marker keeps its valid id and version, so only the missing audio can lead to
              // repair.
              for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.wav"))
                  f.deleteFile();
          },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
        { "audio without a marker",
          [] (auto& lib, auto& pack) { ASSERT_TRUE (writeBytes (lib.getChildFile (pack.installFolder + "/a.wav"), toneWav (100, 1))); },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
        { "marker of another pack id",
          [] (auto& lib, auto& pack) { writeLibraryFolder (lib.getChildFile (pack.installFolder), "outro-pack", 1); },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
        { "a file at the install path",
          [] (auto& lib, auto& pack) { lib.createDirectory(); ASSERT_TRUE (lib.getChildFile (pack.installFolder).replaceWithText ("x")); },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
        { "continuous pad with A to F only",
          [] (auto& lib, auto& pack)
          {
              // Id and folder change together, because the seven-note rule is chosen by pack id.
              // The marker is valid; with G missing the pack still counts as damaged.
              pack.id = pack.installFolder = "pad-continuo";
              writeLibraryFolder (lib.getChildFile ("pad-continuo"), "pad-continuo", 1);
              writePadNotes (lib.getChildFile ("pad-continuo"), "ABCDEF");
          },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
        { "continuous pad with A to G one folder below",
          [] (auto& lib, auto& pack)
          {
              // The rule also covers this other id, in capitals. The notes may lie below the
              // library folder as long as one folder holds all seven.
              pack.id = pack.installFolder = "PAD-CONTINUOS";
              writeLibraryFolder (lib.getChildFile ("PAD-CONTINUOS"), "PAD-CONTINUOS", 1);
              writePadNotes (lib.getChildFile ("PAD-CONTINUOS/Pads/Suaves"), "ABCDEFG");
          },
          true, "", "INSTALADA", 0xff63d28b, "Instalada", false, true },
        { "continuous pad notes split over two folders",
          [] (auto& lib, auto& pack)
          {
              // A to G are all there, but neither folder has the full set: four in one and three
              // in the other are not added up.
              pack.id = pack.installFolder = "pad-continuo";
              writeLibraryFolder (lib.getChildFile ("pad-continuo"), "pad-continuo", 1);
              writePadNotes (lib.getChildFile ("pad-continuo/um"), "ABCD");
              writePadNotes (lib.getChildFile ("pad-continuo/dois"), "EFG");
          },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
        { "needs repair but cannot be downloaded",
          [] (auto& lib, auto& pack)
          {
              writeLibraryFolder (lib.getChildFile (pack.installFolder), pack.id, 1);

              for (auto& f : lib.getChildFile (pack.installFolder).findChildFiles (juce::File::findFiles, true, "*.wav"))
                  f.deleteFile();

              // Off the distribution base, so the pack does not count as downloadable and no
              // repair is offered for the missing audio.
              pack.downloadUrl = "https://example.org/a.zip";
          },
          true, "", "EM BREVE", 0x6bffffff, "Indisponível", false, false },
        { "cannot be downloaded, offline",
          [] (auto&, auto& pack) { pack.downloadUrl.clear(); pack.sha256.clear(); pack.downloadBytes = 0; },
          false, "Verificando...", "EM BREVE", 0x6bffffff, "Verificando...", false, false },
        { "included and not installed", [] (auto&, auto&) {},
          true, "", "INCLUÍDA", 0xffff5a6e, "Baixar", true, false },
        { "included and not installed, offline with the page's text", [] (auto&, auto&) {},
          false, "Sem conexão", "INCLUÍDA", 0xffff5a6e, "Sem conexão", false, false },
        { "offline without a text of the page", [] (auto&, auto&) {},
          false, "", "INCLUÍDA", 0xffff5a6e, "Sem conexão", false, false },
        { "sold separately, price in small letters",
          [] (auto&, auto& pack) { pack.included = false; pack.priceLabel = utf8 ("r$ 29,90 à vista, ação ñ"); },
          true, "", "R$ 29,90 À VISTA, AÇÃO Ñ", 0xffe2ad54, "Em breve", false, false },
        { "sold separately without a price",
          [] (auto&, auto& pack) { pack.included = false; },
          true, "", "VENDIDA SEPARADAMENTE", 0xffe2ad54, "Em breve", false, false },
        { "a link back to the library folder, no audio",
          [] (auto& lib, auto& pack)
          {
              const auto folder = lib.getChildFile (pack.installFolder);
              writeLibraryFolder (folder, pack.id, 1);

              // Done before the link exists, so this recursive listing does not meet the loop.
              for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.wav"))
                  f.deleteFile();

              folder.getChildFile ("sub").createDirectory();
              // sub/volta leads back to the folder that contains it. The search has to end on its
              // own and report no audio; following links without remembering visited folders would
              // go round.
              ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(),
                                    folder.getChildFile ("sub/volta").getFullPathName().toRawUTF8()), 0);
          },
          true, "", "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Fresh places for each row, so folders written by one row cannot affect the next.
        ScopedServicePlaces places;
        auto pack = manifestPack ("coro-ambiente", 1);
        // Runs before the card is built, because the card reads the disk on construction and no
        // refresh is requested here.
        c.setUp (places.libraries(), pack);

        LibraryPackCard card (pack, c.online, utf8 (c.connectionText));
        EXPECT_EQ (card.getBadgeText(), utf8 (c.badge));
        EXPECT_EQ (card.getAccentColour().getARGB(), c.accent);
        EXPECT_EQ (card.getActionButton().getButtonText(), utf8 (c.button));
        EXPECT_EQ (card.getActionButton().isEnabled(), c.enabled);
        EXPECT_EQ (card.isInstalled(), c.installed);
        EXPECT_EQ (card.getChildren().size(), 1) << "the button is the card's only child";
    }
}

TEST (LibraryPackCard, UsableSampleSearchFollowsLinksOnceAndStopsAtTheFirstHit)
{
    ScopedServicePlaces places;
    const auto root = places.libraries().getChildFile ("coro");
    const auto elsewhere = belvarion::test::freshFolder ("amostras");
    // The content is no real audio: the search goes by the extension, here in capitals and one
    // folder down.
    ASSERT_TRUE (writeBytes (elsewhere.getChildFile ("fundo/Coro.AIFF"), "x"));
    root.createDirectory();

    LibraryPackCard card (manifestPack ("coro", 1), true, {});
    EXPECT_FALSE (card.containsUsableSample (root));
    // A folder that does not exist counts as one without samples.
    EXPECT_FALSE (card.containsUsableSample (root.getChildFile ("nada")));

    // A link to another folder is followed; a link back up is not entered twice.
    ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("ciclo").getFullPathName().toRawUTF8()), 0);
    // Returning at all is part of the check, as `ciclo` points to the folder it lies in.
    EXPECT_FALSE (card.containsUsableSample (root));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), root.getChildFile ("externo").getFullPathName().toRawUTF8()), 0);
    // The only sample is reached through the link, with the loop still lying beside it.
    EXPECT_TRUE (card.containsUsableSample (root));

    // Other extensions do not count; letter case of the extension does not matter.
    const auto mixed = belvarion::test::freshFolder ("mistos");
    ASSERT_TRUE (writeBytes (mixed.getChildFile ("a.mp3"), "x"));
    // The free function takes the pack id along with the folder, since the id decides between "one
    // sample is enough" and the seven notes of a pad.
    EXPECT_FALSE (containsUsableLibrarySample (mixed, "coro"));
    ASSERT_TRUE (writeBytes (mixed.getChildFile ("deep/er/b.Flac"), "x"));
    EXPECT_TRUE (containsUsableLibrarySample (mixed, "coro"));
    EXPECT_FALSE (containsUsableLibrarySample (mixed, "pad-continuo")) << "a pad pack needs its seven notes";
}

// One card walks through idle, installing, failed, offline and installed. The states build on each
// other, so the order of the blocks matters.
TEST (LibraryPackCard, InstallingFailedAndRefreshedStates)
{
    ScopedServicePlaces places;
    const auto pack = manifestPack ("coro", 1);

    LibraryPackCard card (pack, true, {});
    int actions = 0;
    juce::String actedOn;
    card.onAction = [&] (const LibraryPack& p) { ++actions; actedOn = p.id; };

    // The click arrives through the message loop, so `actions` can only be read after pumping.
    card.getActionButton().triggerClick();
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (actedOn, "coro");

    // Locks the button as well, which keeps a second click from starting another install.
    card.setInstalling (0.25f, "Baixando parte 1 de 2");
    EXPECT_TRUE (card.isInstalling());
    EXPECT_FLOAT_EQ (card.getProgress(), 0.25f);
    EXPECT_EQ (card.getProgressText(), "Baixando parte 1 de 2");
    EXPECT_EQ (card.getActionButton().getButtonText(), "Instalando...");
    EXPECT_FALSE (card.getActionButton().isEnabled());

    card.getActionButton().triggerClick();
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (actions, 1) << "a disabled button does nothing";

    // The error text takes the place of the progress text, so both getters return it.
    card.setInstallFailed ("Falha de rede");
    EXPECT_FALSE (card.isInstalling());
    EXPECT_EQ (card.getBadgeText(), "TENTE NOVAMENTE");
    EXPECT_EQ (card.getAccentColour().getARGB(), 0xffee6b6bu);
    EXPECT_EQ (card.getErrorText(), "Falha de rede");
    EXPECT_EQ (card.getProgressText(), "Falha de rede");
    EXPECT_EQ (card.getActionButton().getButtonText(), "Tentar novamente");
    EXPECT_TRUE (card.getActionButton().isEnabled());

    // A retry needs the live catalogue and a downloadable pack.
    card.online = false;
    // The failure is set again after `online` has changed, so that the button is worked out with
    // the new value.
    card.setInstallFailed ("Falha de rede");
    EXPECT_FALSE (card.getActionButton().isEnabled());

    auto unsafe = pack;
    // Not 64 hex digits, so the pack does not count as downloadable: the retry stays off although
    // the card is online.
    unsafe.sha256 = "nao-hex";
    LibraryPackCard unsafeCard (unsafe, true, {});
    unsafeCard.setInstallFailed ("Falha");
    EXPECT_FALSE (unsafeCard.getActionButton().isEnabled());

    // After a successful install the page refreshes the card from the disk.
    writeLibraryFolder (places.libraries().getChildFile ("coro"), "coro", 1);
    card.online = true;
    // Wipes the failure too: badge, error and progress text now follow what is on disk, a marker
    // of version 1 that matches the pack.
    card.refreshState();
    EXPECT_EQ (card.getBadgeText(), "INSTALADA");
    EXPECT_TRUE (card.getErrorText().isEmpty());
    EXPECT_TRUE (card.getProgressText().isEmpty());
    EXPECT_FALSE (card.isInstalling());
}

// The height of the card picks the size class: rows up to 100 are small, 110 and 118 middle, and
// 130 large even when the card is narrow.
TEST (LibraryPackCard, ButtonSlotBySizeClass)
{
    ScopedServicePlaces places;
    LibraryPackCard card (manifestPack ("coro", 1), true, {});

    // The button sits at the right and is centred vertically: at 600 x 90 its left edge is 600 -
    // 10 - 112 = 478 and its top (90 - 36) / 2 = 27. In the narrow row 100 - 2 x 18 leaves 64 of
    // the 136 pixels of width, and in the low row 40 - 2 x 7 leaves 26 of the 36 of height.
    const struct { int width, height; juce::Rectangle<int> button; } cases[] = {
        { 600, 90, { 478, 27, 112, 36 } },  // small: 112 x 36, margins 10 / 7
        { 600, 100, { 478, 32, 112, 36 } },
        { 600, 110, { 436, 31, 150, 48 } }, // middle: 150 x 48, margins 14 / 8
        { 600, 118, { 436, 35, 150, 48 } },
        { 600, 130, { 446, 44, 136, 42 } }, // large: 136 x 42, margins 18 / 16
        { 100, 130, { 18, 44, 64, 42 } },   // the slot shrinks to the card less its margins
        { 600, 40, { 478, 7, 112, 26 } },   // a card lower than the button keeps its vertical margins
    };

    for (auto& c : cases)
    {
        // `setSize` lays the card out at once, so the bounds can be read without running the
        // message loop. One card serves all rows, so a layout must not depend on the previous one.
        card.setSize (c.width, c.height);
        EXPECT_EQ (card.getActionButton().getBounds(), c.button) << c.width << " x " << c.height;
    }
}

TEST (LibraryPackCard, DescriptionsAndTitles)
{
    // Expected for the pad ids in place of whatever the manifest says, as the rows with "Outra"
    // and "x" show.
    const auto padHint = utf8 ("Pacote leve para culto sem Wi-Fi: pads A–G. Baixe o Solmea Live para pianos, pads, strings e synths.");

    // Ids match in any letter case but not by prefix: the "-V1" form is a pad, while "-v2" keeps
    // its own text and name. The built-in text about several GB fills in only for an empty
    // description, and an id without a rule, such as "coro", stays empty.
    const struct { const char* id; const char* description; juce::String hint; const char* title; } cases[] = {
        { "pad-continuo", "Outra", padHint, "Dezav offline (Pad)" },
        { "PAD-CONTINUOS", "", padHint, "Dezav offline (Pad)" },
        { "dezav-offline", "x", padHint, "Dezav offline (Pad)" },
        { "Dezav-Offline-V1", "x", padHint, "Dezav offline (Pad)" },
        { "dezav-offline-v2", "x", "x", "Nome" },
        { "solmea-live", "", utf8 ("Pianos, pads, strings, bells e synths (vários GB)."), "Nome" },
        { "SOLMEA-LIVE", "", utf8 ("Pianos, pads, strings, bells e synths (vários GB)."), "Nome" },
        { "solmea-live", "Texto do manifesto", "Texto do manifesto", "Nome" },
        { "coro", "", "", "Nome" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (BelvarionAndroidDezav::descriptionHintForPack (c.id, c.description), c.hint) << c.id;
        EXPECT_EQ (BelvarionAndroidDezav::titleForPack (c.id, "Nome"), c.title) << c.id;
    }
}

TEST (LibraryCatalogRules, UnavailableTexts)
{
    using BelvarionDistribution::Failure;

    // `installed` changes the status text only; the card and empty-page texts depend on the
    // failure alone. The failure is held as a plain number and cast in the loop, so the table can
    // also try 4 and -1, which give three empty texts.
    const struct { int failure; bool installed; const char* card; const char* status; const char* empty; } cases[] = {
        { 0, false, "Indisponível", "Catálogo indisponível. Tente atualizar.",
          "Catálogo indisponível.\nToque em Atualizar catálogo para tentar novamente." },
        { 0, true, "Indisponível", "Catálogo indisponível. Bibliotecas instaladas continuam disponíveis.",
          "Catálogo indisponível.\nToque em Atualizar catálogo para tentar novamente." },
        { 1, false, "Sem conexão", "Sem conexão com o catálogo. Tente atualizar.",
          "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo." },
        { 1, true, "Sem conexão", "Sem conexão. Bibliotecas instaladas continuam disponíveis.",
          "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo." },
        { 2, false, "Indisponível", "Catálogo indisponível no servidor. Tente novamente.",
          "Catálogo temporariamente indisponível.\nToque em Atualizar catálogo para tentar novamente." },
        { 2, true, "Indisponível", "Servidor indisponível. Bibliotecas instaladas continuam disponíveis.",
          "Catálogo temporariamente indisponível.\nToque em Atualizar catálogo para tentar novamente." },
        { 3, false, "Não validado", "Não foi possível validar o catálogo. Tente atualizar.",
          "Não foi possível validar o catálogo.\nToque em Atualizar catálogo para tentar novamente." },
        { 3, true, "Não validado", "Catálogo não validado. Bibliotecas instaladas continuam disponíveis.",
          "Não foi possível validar o catálogo.\nToque em Atualizar catálogo para tentar novamente." },
        { 4, false, "", "", "" },
        { -1, true, "", "", "" },
    };

    for (auto& c : cases)
    {
        const auto texts = BelvarionLibraryStatus::unavailable ((Failure) c.failure, c.installed);
        EXPECT_EQ (texts.cardText, utf8 (c.card)) << c.failure << " " << c.installed;
        EXPECT_EQ (texts.statusText, utf8 (c.status)) << c.failure << " " << c.installed;
        EXPECT_EQ (texts.emptyText, utf8 (c.empty)) << c.failure << " " << c.installed;
    }
}

TEST (LibraryCatalogRules, LegacyPacksAreHiddenByIdOrName)
{
    // One match in either the id or the name is enough, in any letter case and also inside a
    // longer word: "hb3x" and "Som B3" are hidden, while the hyphen in "b-3" prevents the match.
    const struct { const char* id; const char* name; bool hidden; } cases[] = {
        { "coro-ambiente", "Coro ambiente", false },
        { "pad-continuo", "Pad contínuo", false },
        { "cordas", "PIANO de cauda", true },
        { "grand-cordas", "Cordas", true },
        { "hb3x", "Cordas", true },
        { "cordas", "Som B3", true },
        { "b-3", "Cordas", false },
        { "orgao-igreja", "Igreja", true },
        { "igreja", "Organ", true },
        { "x", "Upright bass", true },
        { "rhodes73", "x", true },
        { "x", "Wurlitzer", true },
        { "clavinet", "x", true },
        { "farfisa", "x", true },
        { "x", "Synth Keys", true },
    };

    for (auto& c : cases)
        EXPECT_EQ (LibraryCatalogPanel::shouldHideLegacyPack (c.id, utf8 (c.name)), c.hidden) << c.id << " / " << c.name;
}

TEST (LibraryCatalogRules, LargeDownloadQuestionAndItsPeak)
{
    LibraryPack pack;
    pack.name = "Solmea Live";
    pack.downloadBytes = 150000000;
    pack.installedBytes = 1200000000;
    pack.downloadUrl = "https://x/a.zip";

    // Installed size plus download plus a fixed 1292435456 bytes: 2642435456 in all, which the
    // message below shows as 2,6 GB. Sizes are in decimal units, so 150000000 bytes read 150,0 MB.
    EXPECT_EQ (installPeakBytes (pack), 1200000000LL + 150000000LL + 1292435456LL);
    EXPECT_EQ (largeDownloadQuestionTitle (pack), "Baixar Solmea Live?");
    EXPECT_EQ (largeDownloadQuestionMessage (pack),
               "Este e um pack completo, baixado como um unico conjunto.\n\nDownload: 150,0 MB\n"
               "Pico conservador de espaco: 2,6 GB\nCada parte e validada, extraida e liberada antes da proxima.\n"
               "Partes ja instaladas no staging reduzem ainda mais o restante.\n\n"
               "Prefira Wi-Fi, mantenha o app aberto e ligado durante a instalacao.");

    // With parts, the largest part counts; every addition saturates.
    pack.parts = { { "u1", "", 40000000 }, { "u2", "", 110000000 } };
    // Parts are fetched and released one at a time, so only the larger one, 110000000, is added
    // instead of the pack's 150000000: 2602435456 bytes.
    EXPECT_EQ (installPeakBytes (pack), 1200000000LL + 110000000LL + 1292435456LL);

    // Five below the largest 64-bit value, so adding either of the other terms would overflow; the
    // result has to stop at the maximum.
    pack.installedBytes = std::numeric_limits<juce::int64>::max() - 5;
    EXPECT_EQ (installPeakBytes (pack), std::numeric_limits<juce::int64>::max());
}
