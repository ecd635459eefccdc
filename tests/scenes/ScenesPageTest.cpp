// The scenes page as a component without a window: which row a refresh selects, clicks on rows, the neighbour
// search from the scene on air, the two-step record with its time-out, the notices, the details written back (and
// the song field that shows the name but must not become the song), the page geometry, the texts it draws and the
// pixels of a painted page.

#include "scenes/ScenesPage.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using BelvarionLive::Cena;
using BelvarionLive::Resultado;
using belvarion::test::utf8;

namespace
{
    // Stands in for the main window around a bare page. The page calls a hook, the hook logs the
    // call, changes bank or active and refreshes the page, and only then returns its result. The
    // hooks capture this, so a rig must stay where it was built: a copy or move would leave them
    // pointing at the old one.
    struct PageRig
    {
        ScenesPage page;
        BelvarionLive::Banco bank {};
        // Zero-based like every scene index here, with -1 for nothing on air; the page's own texts
        // count from 1, so index 2 reads "03".
        int active = -1;
        std::vector<int> loads, records, clears;
        std::vector<std::pair<int, Cena>> details;
        // What the load and record hooks answer. Set one before the call to act out a failure; the
        // bank and active then stay as they were, but the page is still refreshed.
        Resultado loadResult = Resultado::Ok, recordResult = Resultado::Ok;

        explicit PageRig (bool withHooks = true)
        {
            // The scale that metricsOf reads back. The pixel numbers in the geometry tests hold
            // only for 1.0 together with the 1400 x 900 bounds below.
            page.getProperties().set ("solmeaU", 1.0);
            page.setBounds (0, 0, 1400, 900);

            if (! withHooks)
                return;

            // The hooks behave like the main window's: a success changes the bank and refreshes the page.
            page.aoCarregar = [this] (int i)
            {
                loads.push_back (i);

                if (loadResult == Resultado::Ok)
                    active = i;

                // The refresh reaches the page while it is still inside its own load call. Since a
                // refresh also disarms a pending confirmation, the page has to set its notice from
                // the returned result, after this, for the notice to survive.
                refresh();
                return loadResult;
            };
            page.aoGravar = [this] (int i)
            {
                records.push_back (i);

                if (recordResult == Resultado::Ok)
                {
                    bank[(size_t) i].filled = true;
                    active = i;
                }

                refresh();
                return recordResult;
            };
            page.aoSalvarDetalhes = [this] (int i, const Cena& edited)
            {
                // details keeps what the page sent and bank what was stored from it, so a test can
                // check the two apart. The page sends a whole scene, not just the edited field.
                details.emplace_back (i, edited);
                BelvarionLive::aplicarDetalhes (bank[(size_t) i], edited);
                refresh();
            };
            // Only logs the request: the scene stays recorded and no refresh follows, so a test
            // that clears and goes on still has a filled scene.
            page.aoApagar = [this] (int i) { clears.push_back (i); };
        }

        // Overwrites song and name but leaves the other fields as they were, which on a new rig
        // means the defaults, such as key C and tempo 120. The page sees nothing of it until
        // refresh runs.
        void fill (int i, const juce::String& song = {}, const juce::String& name = {})
        {
            bank[(size_t) i].filled = true;
            bank[(size_t) i].song = song;
            bank[(size_t) i].name = name;
        }

        void refresh() { page.atualizar (bank.data(), active); }

        // Computed anew on each call from the page's present size and state. A layout kept from
        // earlier does not follow later changes, which is what lets a test compare before and
        // after.
        ScenesPage::Layout layout() const { return page.calcularLayout (SolmeaLiveSkin::metricsOf (page)); }

        // Hands the press straight to the page's mouseDown, with no window and no search for the
        // child under the point. The point is in page coordinates, and a point over a button or an
        // editor still arrives at the page itself.
        void click (juce::Point<int> p)
        {
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &page, &page, juce::Time::getCurrentTime(), p.toFloat(),
                                      juce::Time::getCurrentTime(), 1, false);
            page.mouseDown (e);
        }

        void clickRow (int i) { click (layout().linhas[(size_t) i].getCentre()); }
    };

    // Builds a recorded scene whose first channels carry the given names, so { "Piano", "Cordas" }
    // switches on channels 0 and 1. The list must not be longer than camadas, because k is not
    // checked. An empty list gives a recorded scene with no channel on.
    Cena withLayers (std::initializer_list<const char*> timbres)
    {
        Cena c;
        c.filled = true;

        // Everything goes off first, so the channels that end up on are exactly the named ones,
        // whatever a new Cena starts with.
        for (auto& layer : c.camadas)
            layer.on = false;

        int k = 0;

        for (auto* t : timbres)
        {
            c.camadas[(size_t) k].on = true;
            c.camadas[(size_t) k].timbre = t;
            ++k;
        }

        return c;
    }
}

//==============================================================================
TEST (ScenesPage, FirstRefreshSelectsTheSceneOnAirElseTheFirstRecordedElseSceneOne)
{
    struct Case { int active; std::vector<int> filled; int selected; };
    // The scene on air wins even when it is not recorded, as in { 3, {}, 3 }. An active index
    // outside 0 to 9 counts as none: 12 with only scene 8 filled selects 8.
    const Case cases[] = {
        { -1, {}, 0 },
        { 3, {}, 3 },
        { 3, { 1, 3 }, 3 },
        { -1, { 5, 7 }, 5 },
        { 12, { 8 }, 8 },
    };

    for (const auto& c : cases)
    {
        PageRig rig;
        // Nothing is selected until the first refresh; -1 is the state that makes that refresh
        // choose a row.
        EXPECT_EQ (rig.page.getSelecionada(), -1);

        for (int i : c.filled)
            rig.fill (i, "Song " + juce::String (i));

        rig.active = c.active;
        rig.refresh();
        EXPECT_EQ (rig.page.getSelecionada(), c.selected) << "active " << c.active;
    }

    // Scene 1 empty: its editors, load and clear are hidden; the record button spans the panel.
    PageRig rig;
    rig.refresh();
    EXPECT_FALSE (rig.page.getEditorMusica().isVisible());
    EXPECT_FALSE (rig.page.getBotaoCarregar().isVisible());
    EXPECT_FALSE (rig.page.getBotaoLimpar().isVisible());
    EXPECT_TRUE (rig.page.getBotaoGravar().isVisible());
    EXPECT_EQ (rig.page.getBotaoGravar().getButtonText(), "Salvar som atual nesta cena");
    // The panel is 470 wide with 22 of padding on each side, which leaves 426. A recorded scene
    // shares that width with the clear button: 318 + 12 + 96 = 426.
    EXPECT_EQ (rig.page.getBotaoGravar().getWidth(), rig.layout().detalhe.getWidth() - 2 * 22);
}

TEST (ScenesPage, ARecordedRowLoadsOnEveryClickAnEmptyRowIsOnlySelected)
{
    PageRig rig;
    rig.fill (2, "Grandioso");
    rig.active = 2;
    rig.refresh();
    ASSERT_EQ (rig.page.getSelecionada(), 2);
    EXPECT_EQ (rig.page.getBotaoCarregar().getButtonText(), "Recarregar");

    rig.clickRow (2);
    EXPECT_EQ (rig.loads, std::vector<int> { 2 }) << "already selected and on air, still loaded again";
    // The notice appears although the hook refreshed the page during the load, so it must be set
    // after the hook returns.
    EXPECT_EQ (rig.page.getAviso(), "Cena carregada");
    EXPECT_FALSE (rig.page.isAvisoDeErro());
    EXPECT_EQ (rig.page.periodoDoTemporizador(), 3000);

    rig.clickRow (6);
    EXPECT_EQ (rig.loads.size(), 1u) << "an empty row loads nothing";
    EXPECT_EQ (rig.page.getSelecionada(), 6);
    EXPECT_EQ (rig.page.getBotaoCarregar().getButtonText(), "Carregar agora");

    // Outside every row nothing is selected or loaded.
    rig.click ({ 5, 5 });
    EXPECT_EQ (rig.page.getSelecionada(), 6);
    EXPECT_EQ (rig.loads.size(), 1u);

    // Without a load hook a click on a recorded row only selects it.
    PageRig bare (false);
    bare.fill (4, "Santo");
    bare.refresh();
    // The page has to test the hook before calling it. With no hook there is no result either, so
    // no notice may appear.
    bare.clickRow (4);
    EXPECT_EQ (bare.page.getSelecionada(), 4);
    EXPECT_TRUE (bare.page.getAviso().isEmpty());
}

TEST (ScenesPage, NeighboursAreSearchedFromTheSceneOnAirAndWrapAround)
{
    struct Case { std::vector<int> filled; int active; int step; int loaded; };
    // The search takes at most one full round of ten and comes to its starting scene last. From 6
    // going up it passes 7, 8, 9 and 0 and stops at 1; with only 4 filled it goes all the way
    // round to 4 again. A loaded value of -1 means no load is expected.
    const Case cases[] = {
        { { 1, 6 }, 6, +1, 1 },    // scene 7 on air: next wraps to scene 2
        { { 1, 6 }, -1, +1, 1 },   // nothing on air: next starts from scene 1
        { { 1, 6 }, -1, -1, 6 },   // nothing on air: previous starts from scene 10
        { { 1, 6 }, 1, -1, 6 },
        { { 4 }, 4, +1, 4 },       // only the scene on air: it loads again
        { {}, -1, +1, -1 },
        { {}, -1, -1, -1 },
    };

    for (const auto& c : cases)
    {
        PageRig rig;

        for (int i : c.filled)
            rig.fill (i, "S" + juce::String (i));

        rig.active = c.active;
        rig.refresh();
        (c.step > 0 ? rig.page.getBotaoProxima() : rig.page.getBotaoAnterior()).triggerClick();
        // triggerClick posts the click as a message instead of running it, so the message loop has
        // to turn before the loads can be checked.
        belvarion::test::pumpMessages (20);

        if (c.loaded < 0)
        {
            EXPECT_TRUE (rig.loads.empty());
            continue;
        }

        // Compares the whole list, so a step that loaded two scenes or the same one twice fails as
        // well.
        ASSERT_EQ (rig.loads, std::vector<int> { c.loaded }) << "active " << c.active << " step " << c.step;
        EXPECT_EQ (rig.page.getSelecionada(), c.loaded);
        EXPECT_EQ (rig.page.getAtiva(), c.loaded);
    }
}

TEST (ScenesPage, RecordingOverASoundNeedsASecondPressWithinFourSeconds)
{
    PageRig rig;
    rig.fill (2, "Aleluia");
    rig.refresh();
    ASSERT_EQ (rig.page.getSelecionada(), 2);
    EXPECT_EQ (rig.page.getBotaoGravar().getButtonText(), "Salvar som atual aqui");

    rig.page.pedirGravar();
    EXPECT_TRUE (rig.records.empty()) << "the first press only arms";
    EXPECT_TRUE (rig.page.confirmacaoArmada());
    EXPECT_EQ (rig.page.getBotaoGravar().getButtonText(), "Confirmar: substituir o som");
    // The confirmation and the notices share one timer, and its period tells which is running:
    // 4000 for an armed record, 3000 for a success, 5000 for an error.
    EXPECT_EQ (rig.page.periodoDoTemporizador(), 4000);

    rig.page.pedirGravar();
    EXPECT_EQ (rig.records, std::vector<int> { 2 });
    EXPECT_EQ (rig.page.getAviso(), "Som salvo na cena 03");
    EXPECT_EQ (rig.page.getBotaoGravar().getButtonText(), "Salvar som atual aqui");

    // Armed, then the time runs out: disarmed, text back.
    rig.page.pedirGravar();
    ASSERT_TRUE (rig.page.confirmacaoArmada());
    // Calls the timer's handler directly instead of waiting four seconds. Disarming by time-out
    // must leave no notice, since nothing was recorded.
    rig.page.tempoEsgotado();
    EXPECT_FALSE (rig.page.confirmacaoArmada());
    EXPECT_EQ (rig.page.getBotaoGravar().getButtonText(), "Salvar som atual aqui");
    EXPECT_TRUE (rig.page.getAviso().isEmpty());

    // Armed, then a refresh arrives (a scene recalled elsewhere): disarmed.
    rig.page.pedirGravar();
    ASSERT_TRUE (rig.page.confirmacaoArmada());
    // The confirmation belongs to the bank as it was when the question was asked. If it outlived a
    // refresh, the second press could replace a sound the player was never asked about.
    rig.refresh();
    EXPECT_FALSE (rig.page.confirmacaoArmada());
    EXPECT_EQ (rig.records.size(), 1u);

    // Armed on one scene, then another row selected: disarmed, and the empty scene records at once.
    rig.page.pedirGravar();
    rig.clickRow (9);
    EXPECT_FALSE (rig.page.confirmacaoArmada());
    rig.page.pedirGravar();
    EXPECT_EQ (rig.records, (std::vector<int> { 2, 9 }));
    EXPECT_EQ (rig.page.getAviso(), "Som salvo na cena 10");
}

TEST (ScenesPage, ResultsBecomeTheirNoticesWithTheirLifetimes)
{
    struct Case { Resultado result; const char* text; bool error; int ms; };
    const Case cases[] = {
        { Resultado::Ok, "Cena carregada", false, 3000 },
        { Resultado::Carregando, "Aguarde o timbre terminar de carregar", true, 5000 },
        { Resultado::NaoGravou, "Não foi possível gravar em disco", true, 5000 },
        { Resultado::MotorIndisponivel, "O motor de som ainda não iniciou", true, 5000 },
        { Resultado::PaginaAusente, "A página desta cena está inválida", true, 5000 },
    };

    for (const auto& c : cases)
    {
        PageRig rig;
        rig.fill (0, "Abertura");
        rig.refresh();
        rig.loadResult = c.result;
        // The row ends up selected for failures too, so the error notice stands beside the scene
        // it speaks of.
        rig.page.carregar (0);
        EXPECT_EQ (rig.page.getAviso(), utf8 (c.text));
        EXPECT_EQ (rig.page.isAvisoDeErro(), c.error);
        EXPECT_EQ (rig.page.periodoDoTemporizador(), c.ms);
        EXPECT_EQ (rig.page.getSelecionada(), 0);
    }

    // An empty-scene result changes nothing; loads of empty scenes or outside 0..9 are never sent.
    PageRig rig;
    rig.fill (0, "Abertura");
    rig.refresh();
    rig.page.avisarResultado (Resultado::Vazia, "x");
    EXPECT_TRUE (rig.page.getAviso().isEmpty());

    // -1 and 10 lie outside the bank of ten and 5 is an empty scene. The range has to be checked
    // before the bank is read, or the first two would index past its ends.
    for (int index : { -1, 10, 5 })
        rig.page.carregar (index);

    EXPECT_TRUE (rig.loads.empty());

    // "Limpar" asks only for a recorded scene.
    rig.page.pedirLimpar();
    EXPECT_EQ (rig.clears, std::vector<int> { 0 });
    rig.clickRow (5);
    rig.page.pedirLimpar();
    EXPECT_EQ (rig.clears.size(), 1u);
}

TEST (ScenesPage, EditedDetailsAreStoredWithinTheirLimits)
{
    // editor is a position in the editors array below: 0 song, 1 section, 2 key, 3 tempo, 4 meter.
    // The remaining fields are the values expected in the scene that is sent, so each case also
    // proves that the untouched ones come through unchanged.
    struct Case { int editor; const char* typed; double bpm; const char* meter; const char* section; const char* key; };
    // The tempo is held to 30 to 300, so "500" becomes 300 and "12" becomes 30, while 92.5 passes
    // as typed. An emptied section falls back to "Cena" and an emptied key to "C".
    const Case cases[] = {
        { 3, "500", 300.0, "6/8", "Verso", "D" },
        { 3, "12", 30.0, "6/8", "Verso", "D" },
        { 3, "92.5", 92.5, "6/8", "Verso", "D" },
        { 4, "3/4", 100.0, "3/4", "Verso", "D" },
        { 1, "", 100.0, "6/8", "Cena", "D" },
        { 2, "", 100.0, "6/8", "Verso", "C" },
        { 2, "Bb", 100.0, "6/8", "Verso", "Bb" },
    };

    for (const auto& c : cases)
    {
        PageRig rig;
        rig.fill (0, "Santo");
        rig.bank[0].bpm = 100.0;
        rig.bank[0].meter = "6/8";
        rig.bank[0].section = "Verso";
        rig.bank[0].key = "D";
        rig.refresh();

        juce::TextEditor* editors[] = { &rig.page.getEditorMusica(), &rig.page.getEditorSecao(), &rig.page.getEditorTom(),
                                        &rig.page.getEditorBpm(), &rig.page.getEditorCompasso() };
        // The false keeps the editor from announcing the change, so the one entry in details comes
        // from commitDetalhes reading the fields and not from a listener.
        editors[c.editor]->setText (c.typed, false);
        rig.page.commitDetalhes();

        ASSERT_EQ (rig.details.size(), 1u) << c.typed;
        const auto& sent = rig.details[0].second;
        EXPECT_EQ (sent.bpm, c.bpm) << c.typed;
        EXPECT_EQ (sent.meter, c.meter);
        EXPECT_EQ (sent.section, c.section);
        EXPECT_EQ (sent.key, c.key);
        EXPECT_EQ (sent.song, "Santo");
    }

    // Typed values that keep the stored ones send nothing: an empty or zero tempo, a meter without a slash.
    for (auto [editor, typed] : { std::pair<int, const char*> { 3, "" }, { 3, "0" }, { 4, "44" } })
    {
        PageRig rig;
        rig.fill (0, "Santo");
        rig.refresh();
        (editor == 3 ? rig.page.getEditorBpm() : rig.page.getEditorCompasso()).setText (typed, false);
        // An empty or zero tempo is taken as no entry and not as a low one: it keeps the stored
        // value, where "12" above is raised to 30.
        rig.page.commitDetalhes();
        EXPECT_TRUE (rig.details.empty()) << typed;
    }

    // A stored "Cena" section shows as an empty field.
    PageRig rig;
    rig.fill (0, "Santo");
    rig.refresh();
    // The reverse of the rule that an empty section is stored as "Cena". The two together let an
    // untouched field be committed without counting as an edit.
    EXPECT_EQ (rig.page.getEditorSecao().getText(), "");
    EXPECT_EQ (rig.page.getEditorBpm().getText(), "120");
}

TEST (ScenesPage, TheSongFieldShowingTheNameNeverWritesTheNameIntoTheSong)
{
    PageRig rig;
    rig.fill (0, {}, "Abertura");
    rig.fill (1, {}, "Comunhao");
    rig.refresh();
    ASSERT_EQ (rig.page.getEditorMusica().getText(), "Abertura") << "an empty song shows the name";

    // Loading (which commits first), selecting another row and losing focus all leave the song empty.
    rig.page.carregar (0);
    rig.clickRow (1);
    rig.page.commitDetalhes();
    // The field's text differs from the stored song the whole time, "Abertura" against an empty
    // string. The commit therefore has to compare with what the field was given to show, not with
    // the song alone.
    EXPECT_TRUE (rig.details.empty());
    EXPECT_TRUE (rig.bank[0].song.isEmpty());
    EXPECT_TRUE (rig.bank[1].song.isEmpty());

    // Editing another field sends that field only: the song stays empty.
    rig.page.getEditorTom().setText ("E", false);
    rig.page.commitDetalhes();
    ASSERT_EQ (rig.details.size(), 1u);
    EXPECT_EQ (rig.details[0].first, 1);
    EXPECT_EQ (rig.details[0].second.key, "E");
    EXPECT_TRUE (rig.details[0].second.song.isEmpty());
    // The hook's refresh fills the field again, and since the song is still empty it falls back to
    // the name.
    EXPECT_EQ (rig.page.getEditorMusica().getText(), "Comunhao");

    // Typing a song stores it, trimmed.
    rig.page.getEditorMusica().setText ("  Porque Ele vive ", false);
    rig.page.commitDetalhes();
    ASSERT_EQ (rig.details.size(), 2u);
    EXPECT_EQ (rig.bank[1].song, "Porque Ele vive");
    EXPECT_EQ (rig.bank[1].name, "Comunhao");

    // Emptying the song field is an edit: the song is cleared, the name stays.
    rig.page.getEditorMusica().setText ("", false);
    rig.page.commitDetalhes();
    EXPECT_EQ (rig.details.size(), 3u);
    EXPECT_TRUE (rig.bank[1].song.isEmpty());
    EXPECT_EQ (rig.bank[1].name, "Comunhao");
}

TEST (ScenesPage, EscapeRestoresTheStoredTextAndReturnStoresTheEdit)
{
    PageRig rig;
    rig.fill (0, "Santo");
    rig.refresh();
    // Gives the page a parent component, still without a window. The parent does not own the page
    // and is destroyed before the rig, so the page is taken out again at the end.
    juce::Component parent;
    parent.setSize (1400, 900);
    parent.addAndMakeVisible (rig.page);

    auto& key = rig.page.getEditorTom();
    key.setText ("F#", false);
    key.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The editor reports escape and return through posted messages, so the text is put back, or
    // the edit stored, only once the loop has run.
    belvarion::test::pumpMessages (30);
    EXPECT_EQ (key.getText(), "C");
    EXPECT_TRUE (rig.details.empty());
    EXPECT_FALSE (key.hasKeyboardFocus (true));

    key.setText ("F#", false);
    key.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    belvarion::test::pumpMessages (30);
    ASSERT_EQ (rig.details.size(), 1u);
    EXPECT_EQ (rig.bank[0].key, "F#");
    parent.removeChildComponent (&rig.page);
}

//==============================================================================
TEST (ScenesPage, GeometryAtFullScale)
{
    PageRig rig;
    rig.fill (0, "Santo");
    rig.refresh();
    const auto l = rig.layout();
    using R = juce::Rectangle<int>;

    // Across the top, 1400 less a margin of 28 ends at 1372, and the buttons and the chip are set
    // leftwards from there with gaps of 8. In the panel, each line of fields fills 426: 244 + 12 +
    // 170 for section and key, 207 + 12 + 207 for tempo and meter. The ten rows share 784 with
    // gaps of 7: (784 - 63) / 10 gives 72, so a row starts every 79 and the last one at 96 + 9 *
    // 79 = 807.
    const std::pair<R, R> expected[] = {
        { l.cabecalho, R (28, 20, 804, 62) },
        { l.noAr, R (832, 32, 260, 38) },
        { l.botaoAnterior, R (1100, 29, 132, 44) },
        { l.botaoProxima, R (1240, 29, 132, 44) },
        { l.lista, R (28, 96, 854, 784) },
        { l.detalhe, R (902, 96, 470, 784) },
        { l.titulo, R (924, 118, 426, 34) },
        { l.editorMusica, R (924, 182, 426, 40) },
        { l.editorSecao, R (924, 250, 244, 40) },
        { l.editorTom, R (1180, 250, 170, 40) },
        { l.editorBpm, R (924, 318, 207, 40) },
        { l.editorCompasso, R (1143, 318, 207, 40) },
        { l.rotuloDoSom, R (924, 376, 426, 16) },
        { l.som, R (924, 398, 426, 320) },
        { l.botaoCarregar, R (924, 732, 426, 48) },
        { l.botaoGravar, R (924, 792, 318, 44) },
        { l.botaoLimpar, R (1254, 792, 96, 44) },
        { l.rodape, R (924, 836, 426, 22) },
        { l.linhas[0], R (28, 96, 854, 72) },
        { l.linhas[9], R (28, 807, 854, 72) },
    };

    for (const auto& [got, want] : expected)
        EXPECT_EQ (got, want);

    // The components sit in their rectangles; rows are hit where they are.
    EXPECT_EQ (rig.page.getEditorBpm().getBounds(), l.editorBpm);
    EXPECT_EQ (rig.page.getBotaoProxima().getBounds(), l.botaoProxima);
    EXPECT_EQ (rig.page.linhaEm ({ 30, 98 }), 0);
    // Row 0 ends at 168 and row 1 starts at 175, so 170 falls between them.
    EXPECT_EQ (rig.page.linhaEm ({ 30, 170 }), -1) << "the gap between rows";
    EXPECT_EQ (rig.page.linhaEm ({ 950, 300 }), -1) << "the detail panel";
}

TEST (ScenesPage, ASmallPageKeepsItsMinimumSizes)
{
    PageRig rig;
    // At 0.44 most sizes would scale below their floors: a header button to 58 against 92, the
    // panel to 207 against 260, an editor to 18 against 32. The gap between rows has no such floor
    // in play: 7 * 0.44 gives 3.
    rig.page.getProperties().set ("solmeaU", 0.44);
    rig.page.setBounds (0, 0, 600, 300);
    rig.refresh();
    const auto l = rig.layout();

    EXPECT_EQ (l.linhas[0].getHeight(), 28) << "rows never get lower than 28";
    EXPECT_EQ (l.linhas[1].getY() - l.linhas[0].getBottom(), 3);
    EXPECT_EQ (l.detalhe.getWidth(), 260);
    EXPECT_EQ (l.botaoProxima.getWidth(), 92);
    EXPECT_EQ (l.editorMusica.getHeight(), 32);
    // The sound list takes the height the other parts leave, so on a low page it is the one to
    // shrink, to nothing but never below zero.
    EXPECT_GE (l.som.getHeight(), 0);
    EXPECT_LE (l.rodape.getBottom(), l.detalhe.getBottom());
    EXPECT_EQ (l.botaoGravar.getWidth(), l.titulo.getWidth()) << "an empty scene's record button spans the panel";
}

//==============================================================================
TEST (ScenesPage, TextsOfTheHeaderRowsAndSoundList)
{
    PageRig rig;
    rig.refresh();
    EXPECT_EQ (rig.page.textoDaContagem(), "0 de 10 gravadas");
    EXPECT_TRUE (rig.page.textoDoNoAr().isEmpty());

    rig.fill (1);
    rig.active = 1;
    rig.refresh();
    // Index 1 is written as 02, and with neither song nor name the title falls back to "Cena 2".
    EXPECT_EQ (rig.page.textoDoNoAr(), "NO AR  02  Cena 2");
    EXPECT_EQ (rig.page.textoDaContagem(), "1 de 10 gravadas");

    struct TitleCase { const char* song; const char* name; const char* title; };
    for (const auto& c : { TitleCase { "Santo", "Abertura", "Santo" }, TitleCase { "", "Abertura", "Abertura" }, TitleCase { "", "", "Cena 8" } })
    {
        Cena scene;
        scene.song = c.song;
        scene.name = c.name;
        EXPECT_EQ (ScenesPage::tituloDaCena (scene, 7), c.title);
    }

    auto five = withLayers ({ "Piano", "Cordas", "Coro", "Baixo", "Pad Quente" });
    // Three names at most, then the number left over: 5 - 3 = 2.
    EXPECT_EQ (ScenesPage::resumoDoSom (five), utf8 ("Piano · Cordas · Coro  +2"));
    five.padKey = 2;
    // The pad follows the channels as one more instrument. Its key counts semitones from C, so 2
    // is D.
    EXPECT_EQ (ScenesPage::instrumentosDaCena (five).joinIntoString ("|"), "Piano|Cordas|Coro|Baixo|Pad Quente|Pad D");
    five.padKey = 40;
    EXPECT_EQ (ScenesPage::instrumentosDaCena (five)[5], "Pad B") << "a key above 11 is capped";

    auto refrain = withLayers ({});
    refrain.section = utf8 ("Refrão");
    EXPECT_EQ (ScenesPage::textoDoResumoDaLinha (refrain), utf8 ("Refrão"));
    refrain.section = "Cena";
    EXPECT_EQ (ScenesPage::textoDoResumoDaLinha (refrain), "Sem instrumentos gravados");
    auto piano = withLayers ({ "Piano" });
    EXPECT_EQ (ScenesPage::textoDoResumoDaLinha (piano), "Piano");
    piano.section = "Verso";
    EXPECT_EQ (ScenesPage::textoDoResumoDaLinha (piano), utf8 ("Verso · Piano"));

    struct LevelCase { float volume; const char* text; };
    // 0 dB sits at two thirds of the volume range, so full volume is 20 * log10 (1.5), or 3.5 dB.
    // A volume of 1.0e-6 would come to about -116 dB and is already written as minus infinity,
    // like zero.
    for (const auto& c : { LevelCase { 2.0f / 3.0f, "0.0 dB" }, LevelCase { 0.0f, "-∞ dB" }, LevelCase { 1.0f, "3.5 dB" },
                           LevelCase { 1.0e-6f, "-∞ dB" } })
        EXPECT_EQ (ScenesPage::textoDoNivel (c.volume), utf8 (c.text));

    EXPECT_EQ (ScenesPage::textoDoBpm (120.0), "120");
    EXPECT_EQ (ScenesPage::textoDoBpm (92.5), "92.5");
    EXPECT_EQ (ScenesPage::nomeDoTom (1), "C#");
}

TEST (ScenesPage, TheSoundListKeepsALineForWhatDoesNotFit)
{
    const SolmeaLiveSkin::Metrics m { 1.0f };
    const auto five = withLayers ({ "Piano", "Cordas", "Coro", "Baixo", "Pad Quente" });

    struct Case { int height; int shown; const char* rest; };
    // Lines are 28 high and only whole ones count. When the channels do not all fit, the last line
    // is given to the rest: 84 holds three lines, so two channels and "+3 canais"; 139 holds four,
    // so three and "+2 canais". At height 10 no channel fits, yet the rest is still counted.
    for (const auto& c : { Case { 3 * 28, 2, "+3 canais" }, Case { 5 * 28, 5, "" }, Case { 10, 0, "+5 canais" }, Case { 4 * 28 + 27, 3, "+2 canais" } })
    {
        const auto list = ScenesPage::listaDoSom (five, c.height, m);
        EXPECT_EQ (list.total, 5);
        EXPECT_EQ (list.mostrados, c.shown) << c.height;
        EXPECT_EQ (list.resto, c.rest) << c.height;
    }

    auto legacy = withLayers ({});
    EXPECT_EQ (ScenesPage::listaDoSom (legacy, 300, m).vazio, utf8 ("Cena legada: só o mixer foi gravado."));
    legacy.padKey = 4;
    EXPECT_EQ (ScenesPage::listaDoSom (legacy, 300, m).vazio, utf8 ("Só o Pad contínuo foi gravado."));

    auto offLayer = withLayers ({ "Piano", "Cordas" });
    offLayer.camadas[0].on = false;
    const auto list = ScenesPage::listaDoSom (offLayer, 300, m);
    ASSERT_EQ (list.total, 1);
    // canal is the channel's place in the scene, not in the list: with channel 0 off, the first
    // item is channel 1.
    EXPECT_EQ (list.itens[0].canal, 1);
}

TEST (ScenesPage, PaintedPageShowsRowStatesAndTheDetailPanel)
{
    PageRig rig;
    rig.bank[0] = withLayers ({ "Piano" });
    rig.bank[0].song = "Santo";
    rig.bank[3] = withLayers ({ "Cordas" });
    rig.active = 3;
    rig.refresh();
    rig.clickRow (0);   // selects and loads scene 1: it goes on air
    rig.active = 3;
    // The click put scene 1 on air. Setting it back to scene 4 keeps selected and on air on two
    // different rows, and the refresh must not move the selection, because only the first one
    // chooses a row.
    rig.refresh();
    ASSERT_EQ (rig.page.getSelecionada(), 0);

    const auto image = rig.page.createComponentSnapshot (rig.page.getLocalBounds(), true, 1.0f);
    const auto l = rig.layout();
    // The snapshot is taken at scale 1, so page coordinates are image coordinates. Alpha is set to
    // full so that only the colour is compared.
    const auto pixel = [&] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y).withAlpha (1.0f); };

    EXPECT_EQ (pixel ({ 3, 3 }), juce::Colour (0xff0a0a0d)) << "page background";
    EXPECT_EQ (pixel ({ l.detalhe.getX() + 6, l.detalhe.getCentreY() }), juce::Colour (0xff14141a)) << "detail surface";

    // Scene 4 on air: its badge is filled with the accent.
    const auto row3 = l.linhas[3];
    EXPECT_EQ (pixel ({ row3.getX() + 24, row3.getCentreY() }), juce::Colour (0xffd92b40));

    // The selected scene 1 has the raised surface; the empty scene 6 the deep one.
    EXPECT_EQ (pixel ({ l.linhas[0].getRight() - 8, l.linhas[0].getY() + 6 }), juce::Colour (0xff1c1c24));
    EXPECT_EQ (pixel ({ l.linhas[5].getRight() - 8, l.linhas[5].getCentreY() }), juce::Colour (0xff0d0d11));

    // The sound list's level bar of scene 1's piano is drawn in the selection colour at the default volume.
    const int barLeft = l.som.getX() + 34 + (426 - 34 - 62 - 76) + 10;
    // The bar starts at 924 + 34 + 254 + 10 = 1222 and is sampled at 398 + 14 = 412, half-way down
    // the first 28-high line. A change to the list's columns moves this point.
    EXPECT_EQ (pixel ({ barLeft, l.som.getY() + 14 }), juce::Colour (0xffff5a6e));
}

TEST (ScenesPage, TheResetButtonShowsOnlyWithItsHookAndRoom)
{
    PageRig rig;
    rig.refresh();
    EXPECT_FALSE (rig.page.getBotaoZerar().isVisible()) << "no hook, no button";
    EXPECT_TRUE (rig.layout().botaoZerar.isEmpty());

    int resets = 0;
    rig.page.aoZerarTimbres = [&resets] { ++resets; };
    // Setting the hook tells the page nothing, so the layout has to be run again before the button
    // can appear.
    rig.page.resized();
    EXPECT_TRUE (rig.page.getBotaoZerar().isVisible());
    // The button ends at 682 + 150 = 832, where the chip of the scene on air begins, and is
    // centred on the header's height.
    EXPECT_EQ (rig.page.getBotaoZerar().getBounds(), juce::Rectangle<int> (682, 34, 150, 34));
    EXPECT_EQ (rig.page.getBotaoZerar().getButtonText(), "Zerar timbres");
    EXPECT_FALSE (rig.page.getBotaoZerar().getWantsKeyboardFocus());

    rig.page.getBotaoZerar().triggerClick();
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (resets, 1);
    EXPECT_TRUE (rig.records.empty());
    EXPECT_TRUE (rig.clears.empty());

    // The outcome the main window reports stays like a result's notice.
    rig.page.mostrarAviso ("NAO FOI POSSIVEL ZERAR COM SEGURANCA", true);
    EXPECT_TRUE (rig.page.isAvisoDeErro());
    EXPECT_EQ (rig.page.periodoDoTemporizador(), 5000);

    // A header too narrow for the title and the button drops the button.
    rig.page.setBounds (0, 0, 760, 500);
    // With the chip and the two buttons at their full-scale widths, the header keeps 760 - 28 -
    // 568 = 164, and a button of 150 would leave the title 14.
    EXPECT_FALSE (rig.page.getBotaoZerar().isVisible());
}

TEST (ScenesPage, TheSceneOnAirOverAChangedDeskSaysSoInItsChipsAndAboveItsSound)
{
    // The list shows the scene's own channels; when a start kept the player's later changes over it, the page
    // must not let the desk pass for the scene.
    PageRig rig;
    rig.bank[1] = withLayers ({ "Piano" });
    rig.bank[4] = withLayers ({ "Cordas" });
    rig.active = 1;
    rig.refresh();
    const auto plain = rig.layout();

    // The page stores the mark and compares it with the scene on air when asked, so marking
    // another scene changes no text.
    rig.page.mostrarAjustesMantidos (4);
    EXPECT_FALSE (rig.page.ajustesNoAr()) << "only the scene on air can hold the changes";
    EXPECT_EQ (rig.page.textoDoNoAr(), "NO AR  02  Cena 2");

    rig.page.mostrarAjustesMantidos (1);
    ASSERT_TRUE (rig.page.ajustesNoAr());
    EXPECT_EQ (rig.page.textoDoNoAr(), "NO AR  02  Cena 2  + AJUSTES");

    const auto l = rig.layout();
    EXPECT_GT (l.noAr.getWidth(), plain.noAr.getWidth()) << "the longer chip keeps its words at full size";
    // The chip grows to the left, so the buttons beside it stay where they were.
    EXPECT_EQ (l.noAr.getRight(), plain.noAr.getRight());
    ASSERT_EQ (rig.page.getSelecionada(), 1);
    ASSERT_FALSE (l.ajustes.isEmpty());
    // The line takes the top of the sound list's place and the list moves down. Nothing above the
    // list shifts.
    EXPECT_EQ (l.ajustes.getY(), plain.som.getY()) << "the line stands above the scene's sound list";
    EXPECT_GT (l.som.getY(), l.ajustes.getY());

    // Drawn in amber, with the header chip's dot in the same colour.
    const juce::Colour amber (0xfff4b73b);
    const auto image = rig.page.createComponentSnapshot (rig.page.getLocalBounds(), true, 1.0f);
    // Counts only exact matches. Smoothed letter edges blend with the background and drop out, so
    // the thresholds below are kept low.
    const auto amberIn = [&] (juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).withAlpha (1.0f) == amber ? 1 : 0;

        return n;
    };
    EXPECT_GT (amberIn (l.ajustes), 20);
    EXPECT_GT (amberIn (l.noAr), 20);
    EXPECT_EQ (ScenesPage::textoDosAjustes(), utf8 ("A mesa tem ajustes feitos depois desta cena"));

    // Another scene picked: its own sound, no line; a new scene on air ends the mark.
    rig.clickRow (4);
    EXPECT_TRUE (rig.layout().ajustes.isEmpty());
    EXPECT_FALSE (rig.page.ajustesNoAr()) << "scene 5 went on air";
}
