// Recall, capture, editing and glides on a fake engine whose clock the test steps: retries every 250 ms and the
// give-up after 120, the rollback to the previous scene, a newer recall cancelling older work, the player's
// keyboard response kept, the empty page, refused saves restoring everything, solo folding, setlist compaction,
// glide frames every 16 ms, and waiting only for loads that are really on their way.

#include "scenes/LiveScenes.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;
using BelvarionLive::Resultado;
using belvarion::test::scenes::FakeSceneHost;
using belvarion::test::scenes::FakeSceneEngine;

namespace
{
    // Members are built in the order they are declared, and `scenes` takes a reference to `host`
    // and two paths out of `folder`, so both must stay above it. Moving `scenes` up would hand it
    // objects that do not exist yet.
    struct RecallRig
    {
        juce::File folder = belvarion::test::freshFolder ("scenes-recall");
        FakeSceneHost host;
        LiveScenes scenes { host, folder.getChildFile ("live-scenes.xml"), folder.getChildFile ("live-scene-pages") };

        FakeSceneEngine& engine() { return host.engine; }

        /** Puts a sound on the fake engine and records it into a slot. */
        Resultado record (int slot, const juce::String& content, float vol0, double transition = 0.0)
        {
            // Sound and level go onto the engine before the capture because the capture reads them
            // from there. The slot recorded last is also the active scene afterwards, which many
            // tests below use as their starting point.
            engine().content = content;
            engine().setNormalised ("vol0", vol0);
            // The glide time is written straight into the slot and has to survive the capture: a
            // later recall of this slot glides for that many seconds. Recording the slot again
            // without the argument sets it back to 0.
            scenes.cenas[(size_t) slot].transition = transition;
            const auto r = scenes.capturarCena (slot);
            host.settle();
            return r;
        }

        // Counts the page files on disk, not the slots, so it shows whether slots share a page and
        // whether an unused page was removed. A page folder that does not exist yet counts as 0.
        int pageFiles() const
        {
            return folder.getChildFile ("live-scene-pages").findChildFiles (juce::File::findFiles, false).size();
        }
    };
}

TEST (LiveSceneCapture, StoresWhatWasHeardWithSolosFolded)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    // Bit n stands for layer n, so binary 1110 leaves layer 0 and everything from layer 4 up
    // without content.
    rig.engine().contentMask = 0b1110; // layers 1, 2, 3 hold content
    rig.engine().solo = true;
    // Layer 3 is the soloed one. Folding turns that into mutes on the other layers with content, 1
    // and 2, so the stored scene sounds the same without a solo flag. Layer 5 has no content and
    // keeps its mute off.
    rig.engine().setValue ("solo3", 1.0f);
    rig.engine().names[3] = "Piano";
    rig.host.master.level = -6.0f;
    rig.host.pad.playing = 4;

    ASSERT_EQ (rig.scenes.capturarCena (0), Resultado::Ok);
    const auto& c = rig.scenes.cenas[0];
    EXPECT_TRUE (c.filled);
    EXPECT_TRUE (c.camadas[1].mute);
    EXPECT_TRUE (c.camadas[2].mute);
    EXPECT_FALSE (c.camadas[3].mute);
    EXPECT_FALSE (c.camadas[5].mute) << "layers without content are not folded";

    for (const auto& row : c.camadas)
        EXPECT_FALSE (row.solo);

    EXPECT_EQ (c.camadas[3].timbre, "Piano");
    EXPECT_EQ (c.masterDb, -6.0f);
    EXPECT_EQ (c.padKey, 4);
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);
    EXPECT_EQ (rig.host.selectedActive, 0);
    EXPECT_TRUE (rig.scenes.paginas().arquivo (c.idDeEstadoDoMotor).existsAsFile());
    EXPECT_EQ (log.countContaining ("LIVE: cena 1 gravada"), 1);

    // The same sound in a second slot shares the page; deleting one keeps it.
    ASSERT_EQ (rig.scenes.capturarCena (1), Resultado::Ok);
    // Two slots hold the same sound but one file exists. Slot 1 is then deleted while slot 0 still
    // names that page, so the file has to stay; a delete that did not look at the other slots
    // would leave scene 1 without its sound.
    EXPECT_EQ (rig.pageFiles(), 1);
    rig.scenes.apagarCenaConfirmada (1);
    EXPECT_EQ (rig.pageFiles(), 1);
}

TEST (LiveSceneCapture, RefusalsLeaveMemoryAndDiskAsTheyWere)
{
    belvarion::test::LogCapture log;
    RecallRig rig;

    rig.engine().loadInFlight = true;
    // A load in flight gives Carregando, not NaoGravou: the sound is still changing, so a page
    // taken now could miss part of it.
    EXPECT_EQ (rig.scenes.capturarCena (0), Resultado::Carregando);
    rig.engine().loadInFlight = false;

    rig.engine().refuseCapture = true;
    EXPECT_EQ (rig.scenes.capturarCena (0), Resultado::NaoGravou);
    EXPECT_EQ (log.countContaining ("LIVE: cena 1 NAO gravada; estado de plugin incompleto"), 1);
    rig.engine().refuseCapture = false;

    // This flag makes the scenes file refuse to be written. The slot must then stay unfilled and
    // cenaAtiva keep the -1 it had before, so memory does not claim a scene the disk lacks.
    rig.scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_EQ (rig.scenes.capturarCena (0), Resultado::NaoGravou);
    EXPECT_FALSE (rig.scenes.cenas[0].filled);
    EXPECT_EQ (rig.scenes.cenaAtiva, -1);
    EXPECT_EQ (rig.pageFiles(), 0) << "the page of a failed capture is removed again";

    rig.host.hasEngine = false;
    EXPECT_EQ (rig.scenes.capturarCena (0), Resultado::MotorIndisponivel);
    EXPECT_EQ (rig.scenes.capturarCena (10), Resultado::MotorIndisponivel);
}

TEST (LiveSceneCapture, ContentThatCanNeverArriveDoesNotBlockCaptureOrRecall)
{
    // A layer whose plug-in is not installed stays restore-pending for good; only loads in flight are waited for.
    RecallRig rig;
    rig.engine().restorePendingForever = true;
    ASSERT_EQ (rig.record (0, "missing-plugin", 0.4f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.2f), Resultado::Ok);
    // The recall has to return Ok in the call itself. Treating the pending layer as a load would
    // give Carregando and start retries that could not succeed.
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    EXPECT_EQ (rig.engine().content, "missing-plugin");
}

TEST (LiveSceneRecall, RecallPutsTheSceneBackAndKeepsThePlayersKeyboardResponse)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    // Three different curves tell the possible outcomes apart: 1 goes into the page of scene 1, 4
    // into that of scene 2, and 5 is what the player has at recall time. Ending on 1 would mean
    // the page had won.
    rig.engine().response.activeCurve = 1;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    rig.engine().response.activeCurve = 4;
    ASSERT_EQ (rig.record (1, "organ", 0.1f), Resultado::Ok);

    rig.engine().response.activeCurve = 5; // the player draws a curve now
    // Switched on after both recordings, so the recall itself has to clear it.
    rig.engine().setValue ("solo2", 1.0f);
    // Counted just before the recall, because what matters is exactly one panic for this scene
    // change, whatever the recordings did.
    const int panics = rig.engine().panics;
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    rig.host.settle();

    EXPECT_EQ (rig.engine().content, "piano");
    EXPECT_FLOAT_EQ (rig.engine().normalised ("vol0"), 0.5f);
    EXPECT_EQ (rig.engine().value ("solo2"), 0.0f) << "scenes never carry a solo";
    EXPECT_EQ (rig.engine().response.activeCurve, 5) << "the page's curve does not replace the player's";
    EXPECT_EQ (rig.engine().panics, panics + 1);
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);
    EXPECT_EQ (rig.host.pickupClears > 0, true);
    EXPECT_EQ (rig.scenes.geracaoComGravacaoSuprimida, -1) << "no glide: the suppression ends at once";
    EXPECT_EQ (log.countContaining ("LIVE: cena 1 aplicada"), 1);
}

TEST (LiveSceneRecall, BusyEngineIsPolledEvery250MsAndGivesUpAfter120Retries)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.1f), Resultado::Ok);

    // Three busy polls are used up by the call itself and by the retries at 250 and 500 ms, so the
    // retry at 750 ms is the first to find the engine ready.
    rig.engine().busyPollsAfterRestore = 3;
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Carregando);
    // One millisecond short of the third retry. Until the engine is ready, cenaAtiva keeps naming
    // the previous scene.
    rig.host.advance (749);
    EXPECT_EQ (rig.scenes.cenaAtiva, 1) << "two retries found it busy";
    rig.host.advance (1);
    EXPECT_EQ (rig.scenes.cenaAtiva, 0) << "the third retry, 750 ms on, finishes the recall";
    EXPECT_EQ (rig.engine().restores, 1) << "the page is handed over once";

    rig.engine().busyPollsAfterRestore = 0;
    rig.engine().alwaysBusy = false;
    rig.engine().restores = 0;
    // Busy for good after the page went in.
    rig.engine().busyPollsAfterRestore = 1000000;
    EXPECT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::Carregando);
    // 120 retries of 250 ms make 30000 ms; at 29999 ms the last one has not run, so nothing may be
    // logged yet.
    rig.host.advance (120 * 250 - 1);
    EXPECT_EQ (log.countContaining ("desistiu"), 0);
    // Cleared before the last retry so that the rollback's own restore does not make the engine
    // busy again. The polls already counted in busyLeft remain, so the last retry still finds it
    // busy and gives up.
    rig.engine().busyPollsAfterRestore = 0;
    rig.host.advance (1);
    EXPECT_EQ (log.countContaining ("LIVE: cena 2 desistiu, timbre ainda carregando"), 1);
    EXPECT_TRUE (rig.host.notices.contains (juce::String::fromUTF8 ("TIMBRE DEMOROU — TOQUE NA CENA DE NOVO")));

    // The rollback recalls the previous scene in full.
    rig.engine().busyLeft = 0;
    // Clearing busyLeft and stepping a little lets the rollback complete. Scene 1 was on air
    // before the failed recall, so its sound and its active mark both have to return.
    rig.host.advance (10);
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);
    EXPECT_EQ (rig.engine().content, "piano");
}

TEST (LiveSceneRecall, NewerRecallCancelsOlderDelayedWork)
{
    RecallRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.1f, 2.0), Resultado::Ok);
    ASSERT_EQ (rig.record (2, "strings", 0.9f), Resultado::Ok);

    rig.engine().busyPollsAfterRestore = 2;
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Carregando);
    rig.engine().busyPollsAfterRestore = 0;
    // The first recall has left the engine busy. Without this reset the second one would also
    // answer Carregando, and no glide would be running for the third to cancel.
    rig.engine().busyLeft = 0;
    EXPECT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::Ok) << "a two-second glide starts";
    rig.host.advance (500);
    // Scene 3 has no glide and leaves this counter alone, so a rise after this point would come
    // from the cancelled glide of scene 2. That glide still had 1500 ms to run, and the 3000 ms
    // below go well past it.
    const int framesAtSwitch = rig.scenes.framesDaUltimaTransicao;
    EXPECT_EQ (rig.scenes.aplicarCena (2, 0, false), Resultado::Ok);
    const int restores = rig.engine().restores;
    rig.host.advance (3000);

    EXPECT_EQ (rig.scenes.cenaAtiva, 2);
    EXPECT_EQ (rig.engine().content, "strings");
    EXPECT_EQ (rig.engine().restores, restores) << "the old retries do nothing";
    EXPECT_FLOAT_EQ (rig.engine().normalised ("vol0"), 0.9f) << "the old glide stopped";
    EXPECT_EQ (rig.scenes.framesDaUltimaTransicao, framesAtSwitch);
    EXPECT_EQ (rig.scenes.geracaoComGravacaoSuprimida, -1);
}

TEST (LiveSceneRecall, EmptySlotPreparesAnEmptyPage)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    // A sounding pad is needed here, as the -1 below then shows that preparing the empty page
    // stopped it.
    rig.host.pad.playing = 3;

    EXPECT_EQ (rig.scenes.aplicarCena (5, 0, false), Resultado::Vazia);
    EXPECT_EQ (rig.engine().empties, 1);
    EXPECT_EQ (rig.host.pad.playing, -1);

    // Each layer must have both its level and its switch at zero, so no value of the scene that
    // was on air remains on the empty page.
    for (int l = 0; l < 14; ++l)
    {
        EXPECT_EQ (rig.engine().value ("vol" + juce::String (l)), 0.0f);
        EXPECT_EQ (rig.engine().value ("on" + juce::String (l)), 0.0f);
    }

    // No scene is active now, but the slot is remembered as prepared. Slots count from 0 and log
    // texts from 1, so slot 5 is reported as "cena 6".
    EXPECT_EQ (rig.scenes.cenaAtiva, -1);
    EXPECT_EQ (rig.scenes.cenaVaziaPreparada, 5);
    EXPECT_EQ (rig.host.preparedEmpty, 5);
    EXPECT_EQ (log.countContaining ("LIVE: cena 6 preparada como pagina vazia"), 1);

    // Keys: an empty slot is only reported.
    EXPECT_EQ (rig.scenes.aplicarCenaGravada (7), Resultado::Vazia);
    EXPECT_EQ (rig.host.emptyToasts, std::vector<int> { 7 });
    EXPECT_EQ (log.countContaining ("LIVE: cena 8 vazia; atalho ignorado"), 1);
}

TEST (LiveSceneRecall, RefusedSavesAndBadPagesRestoreEverything)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.1f), Resultado::Ok);

    rig.scenes.gravacaoDeCenasBloqueada = true;
    // The recall must be undone when the choice of scene cannot be saved. The step of 100 ms then
    // gives delayed work a chance to run, and scene 2 must still be the active one afterwards.
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::NaoGravou);
    EXPECT_EQ (rig.scenes.cenaAtiva, 1);
    rig.host.advance (100);
    EXPECT_EQ (rig.scenes.cenaAtiva, 1);
    EXPECT_EQ (rig.scenes.aplicarCena (4, 0, false), Resultado::NaoGravou) << "nor an empty page";
    rig.scenes.gravacaoDeCenasBloqueada = false;

    // A page altered on disk.
    rig.scenes.paginas().arquivo (rig.scenes.cenas[0].idDeEstadoDoMotor).replaceWithText ("tampered");
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::PaginaAusente);
    EXPECT_EQ (rig.scenes.cenaAtiva, 1);

    // A page whose bytes match its name but that the engine's reader refuses: never handed over, never applied.
    juce::String unreadable;
    // The length is given by hand so that the terminating zero stays out: three opening tags of 3
    // bytes and three closing tags of 4 make 21. gravar returns the page's id through its last
    // argument.
    ASSERT_TRUE (rig.scenes.paginas().gravar (juce::MemoryBlock ("<d><d><d></d></d></d>", 21), unreadable));
    // Copying a good scene and changing only its page id makes the page the one possible reason
    // for the refusal.
    rig.scenes.cenas[2] = rig.scenes.cenas[1];
    rig.scenes.cenas[2].idDeEstadoDoMotor = unreadable;
    // Both counts must be unchanged after the recall, which holds only if the page is checked
    // before the panic and the restore. In the other order the audience would hear the sound cut
    // off for nothing.
    const auto panics = rig.engine().panics, restores = rig.engine().restores;
    EXPECT_EQ (rig.scenes.aplicarCena (2, 0, false), Resultado::PaginaAusente);
    EXPECT_EQ (rig.scenes.cenaAtiva, 1);
    EXPECT_EQ (rig.engine().restores, restores);
    EXPECT_EQ (rig.engine().panics, panics) << "the sound on air is not stopped for a page that cannot play";
    EXPECT_EQ (rig.engine().content, "organ");
    EXPECT_EQ (log.countContaining ("LIVE: cena 3 aplicada"), 0);
    EXPECT_EQ (log.countContaining ("LIVE: pagina de cena ilegivel para o motor " + unreadable.substring (0, 12) + "; cena 3 nao aplicada"), 1);

    // A page the engine throws on: the previous scene is recalled again.
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    rig.engine().throwOnRestore = true;
    EXPECT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::PaginaAusente);
    // The rollback runs as delayed work and restores a page of its own, so the engine has to
    // accept pages again before the clock moves.
    rig.engine().throwOnRestore = false;
    rig.host.advance (10);
    EXPECT_EQ (rig.engine().content, "piano");
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);

    EXPECT_EQ (rig.scenes.aplicarCena (-1, 0, false), Resultado::MotorIndisponivel);
    rig.host.hasEngine = false;
    EXPECT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::MotorIndisponivel);
}

TEST (LiveSceneRecall, AStepThroughASetlistThatComesBackToASceneLandsWhereItSteppedTo)
{
    RecallRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.1f), Resultado::Ok);
    ASSERT_EQ (rig.record (2, "strings", 0.9f), Resultado::Ok);

    // The service 1, 2, 1, 3: scene 1 opens it and comes back before scene 3.
    auto& s = rig.scenes.setlist;
    // Entries are slot numbers counted from 0, so this service reads 0, 1, 0, 2. Positions 0 and 2
    // get their 0 from the clearing.
    s.size = 4;
    s.entradas = {};
    s.entradas[1] = 1;
    s.entradas[3] = 2;
    s.pos = -1;

    // The fallbacks cannot be mistaken for a position: -9 means the SETLIST element has no pos,
    // and -99 that the file or the element is missing. A plain -1 would look like a setlist that
    // stands nowhere.
    const auto posOnDisk = [&rig]
    {
        auto xml = juce::parseXML (rig.folder.getChildFile ("live-scenes.xml"));
        auto* e = xml != nullptr ? xml->getChildByName ("SETLIST") : nullptr;
        return e != nullptr ? e->getIntAttribute ("pos", -9) : -99;
    };

    // A row with a position of 0 or more steps through the setlist; otherwise `scene` is recalled
    // directly, and -1 marks the field not in use. `onAir` and `pos` are the slot and position
    // expected afterwards.
    struct Step { const char* what; int position, scene, onAir, pos; };
    // The rows depend on each other, each starting where the one before ended. In the fourth,
    // position 2 already holds scene 1, so the recall stays there. In the last, position 3 holds
    // scene 3, so the search starts from the front and finds 0.
    const Step steps[] = {
        { "scene 1 recalled from elsewhere: the first position holding it", -1, 0, 0, 0 },
        { "a step to position 2", 1, -1, 1, 1 },
        { "a step to position 3, scene 1 again", 2, -1, 0, 2 },
        { "scene 1 recalled again where the setlist stands on it", -1, 0, 0, 2 },
        { "a step to position 4", 3, -1, 2, 3 },
        { "scene 1 recalled from position 4: the first position holding it", -1, 0, 0, 0 },
    };

    for (const auto& step : steps)
    {
        const auto r = step.position >= 0 ? rig.scenes.aplicarCenaNaPosicao (step.position)
                                          : rig.scenes.aplicarCena (step.scene, 0, false);
        rig.host.settle();
        EXPECT_EQ (r, Resultado::Ok) << step.what;
        EXPECT_EQ (rig.scenes.cenaAtiva, step.onAir) << step.what;
        EXPECT_EQ (s.pos, step.pos) << step.what;
        EXPECT_EQ (posOnDisk(), step.pos) << step.what << ": the file";
    }

    // A recording of the scene the setlist stands on keeps the position too.
    ASSERT_EQ (rig.scenes.aplicarCenaNaPosicao (2), Resultado::Ok);
    // A search from the front would give 0, so staying on 2 shows that the current position is
    // looked at first.
    ASSERT_EQ (rig.record (0, "piano", 0.6f), Resultado::Ok);
    EXPECT_EQ (s.pos, 2) << "recorded at position 3";

    // A step that waits for its timbre lands where it stepped to once the engine is ready.
    ASSERT_EQ (rig.scenes.aplicarCenaNaPosicao (3), Resultado::Ok);
    rig.engine().busyPollsAfterRestore = 2;
    EXPECT_EQ (rig.scenes.aplicarCenaNaPosicao (2), Resultado::Carregando);
    rig.host.advance (1000);
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);
    EXPECT_EQ (s.pos, 2) << "the retries keep the step's position";
    rig.engine().busyPollsAfterRestore = 0;

    // A newer recall from elsewhere is one: the step's position does not carry over to it.
    ASSERT_EQ (rig.scenes.aplicarCenaNaPosicao (3), Resultado::Ok);
    rig.engine().busyPollsAfterRestore = 2;
    EXPECT_EQ (rig.scenes.aplicarCenaNaPosicao (2), Resultado::Carregando);
    rig.engine().busyPollsAfterRestore = 0;
    rig.engine().busyLeft = 0;
    // Scene 1 is at positions 0 and 2. The abandoned step was going to 2, but this recall comes
    // from position 3 and has to look for itself, which gives 0.
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    rig.host.advance (1000);
    EXPECT_EQ (s.pos, 0);

    // A step the scenes file does not take leaves the setlist where it was; a position outside it is refused.
    ASSERT_EQ (rig.scenes.aplicarCenaNaPosicao (1), Resultado::Ok);
    rig.scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_EQ (rig.scenes.aplicarCenaNaPosicao (2), Resultado::NaoGravou);
    EXPECT_EQ (s.pos, 1);
    rig.scenes.gravacaoDeCenasBloqueada = false;
    rig.host.advance (1000);
    // With four entries the valid positions are 0 to 3, so 4 and -1 are the nearest values outside
    // on either side.
    EXPECT_EQ (rig.scenes.aplicarCenaNaPosicao (4), Resultado::MotorIndisponivel);
    EXPECT_EQ (rig.scenes.aplicarCenaNaPosicao (-1), Resultado::MotorIndisponivel);
    EXPECT_EQ (s.pos, 1);
}

TEST (LiveSceneRecall, ValuesAreAppliedWithinTheirLimits)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    auto& c = rig.scenes.cenas[3];
    c.filled = true; // a scene recorded before pages existed: applied over the engine, no panic
    c.transition = 0.0;
    // Values beyond their range are brought to its edge, not refused: pad gain 2.0 becomes 1.5,
    // pad key 14 becomes 11, and layer level 1.3 becomes 1.0. The master level of -60 dB is
    // applied as it is and just noted in the log.
    c.padGain = 2.0f;
    c.padKey = 14;
    c.camadas[0].vol = 1.3f;
    c.temLive = true;
    c.liveGtransp = 2;
    c.temMaster = true;
    c.masterDb = -60.0f;

    EXPECT_EQ (rig.scenes.aplicarCena (3, 0, false), Resultado::Ok);
    EXPECT_EQ (rig.engine().panics, 0);
    EXPECT_EQ (rig.host.pad.vol, 1.5f);
    EXPECT_EQ (rig.host.pad.playing, 11);
    EXPECT_EQ (rig.host.pad.transpose, 2) << "the pad follows the engine's transposition";
    EXPECT_EQ (rig.engine().normalised ("vol0"), 1.0f);
    EXPECT_EQ (rig.host.master.level, -60.0f);
    EXPECT_EQ (log.countContaining ("LIVE: cena 4 tem o master no fundo (-inf)"), 1);
}

TEST (LiveSceneGlide, FramesEvery16MsNoneBelowFourHundredthsAndNeverForNonFiniteTimes)
{
    RecallRig rig;
    rig.engine().setNormalised ("vol0", 0.0f);
    ASSERT_EQ (rig.record (0, "quiet", 0.0f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "loud", 1.0f, 0.5), Resultado::Ok);

    // Recording scene 2 left the level at 1. Scene 1 brings it down to 0, so the glide has a
    // distance to cover.
    ASSERT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    rig.host.settle();
    rig.engine().sets.clear();
    ASSERT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::Ok);
    EXPECT_FLOAT_EQ (rig.engine().normalised ("vol0"), 0.0f) << "the glide starts from where the level was";
    // While a glide runs, the suppression carries the generation of the recall that started it;
    // once the glide ends it is back to -1.
    EXPECT_EQ (rig.scenes.geracaoComGravacaoSuprimida, rig.scenes.geracaoDeCena);

    // Sixteen frames of 16 ms are 256 ms, so p is 0.512 of the half second and the expected level
    // 0.512² × (3 − 1.024), about 0.518. A straight line would give 0.512, well outside the
    // tolerance.
    rig.host.advance (16 * 16);
    const float halfway = rig.engine().normalised ("vol0");
    const double p = 256.0 / 500.0;
    EXPECT_NEAR (halfway, p * p * (3 - 2 * p), 1e-4) << "smoothstep of the elapsed share";
    // Passes the end of the glide. Frame 31 falls at 496 ms, still short of 500, so frame 32 at
    // 512 ms is the one that reaches the target.
    rig.host.advance (300);
    EXPECT_FLOAT_EQ (rig.engine().normalised ("vol0"), 1.0f);
    EXPECT_EQ (rig.scenes.framesDaUltimaTransicao, 1 + 32) << "one frame at once, then one every 16 ms to 512 ms";
    EXPECT_EQ (rig.scenes.geracaoComGravacaoSuprimida, -1);

    // 0.03 s lies just under the shortest glide. NaN answers false to every comparison, so a plain
    // "less than" check would let it through, and an infinite time would never reach its end.
    for (double t : { 0.03, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (t);
        rig.scenes.cenas[1].transition = t;
        ASSERT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
        rig.host.settle();
        const auto before = rig.host.tasks.size();
        ASSERT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::Ok);
        // Checked before settle(), so the level has to be reached within the call and not by later
        // work.
        EXPECT_FLOAT_EQ (rig.engine().normalised ("vol0"), 1.0f);
        rig.host.settle();
        EXPECT_EQ (rig.host.tasks.size(), before) << "no frame is scheduled";
        EXPECT_EQ (rig.scenes.geracaoComGravacaoSuprimida, -1);
    }
}

TEST (LiveSceneEditing, DeleteCompactsTheSetlistAndEmptiesTheEngineForTheActiveScene)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    ASSERT_EQ (rig.record (1, "piano", 0.5f), Resultado::Ok);
    auto& s = rig.scenes.setlist;
    s.size = 4;
    s.entradas = { 1, 3, 1, 4 };
    s.pos = 2;

    // The call just asks. The scene, the setlist and the engine change when the stored
    // confirmation is run below.
    rig.scenes.apagarCena (1);
    EXPECT_EQ (rig.host.confirmTitle, "Apagar cena 2");
    ASSERT_TRUE (rig.host.pendingConfirm != nullptr);
    rig.host.pendingConfirm();

    // Both entries for slot 1 go, leaving 3 and 4. The setlist stood on the second of them, at
    // position 2; one removed entry lay before it, so the position becomes 1 and lands on slot 4,
    // the entry that followed.
    EXPECT_EQ (s.size, 2);
    EXPECT_EQ (s.entradas[0], 3);
    EXPECT_EQ (s.entradas[1], 4);
    EXPECT_EQ (s.pos, 1);
    EXPECT_FALSE (rig.scenes.cenas[1].filled);
    EXPECT_EQ (rig.scenes.cenaAtiva, -1);
    EXPECT_EQ (rig.engine().empties, 1);
    EXPECT_EQ (rig.pageFiles(), 0);
    EXPECT_EQ (log.countContaining ("LIVE: cena 2 apagada"), 1);

    // Removing the last entry must put the position at -1, since a 0 would point into an empty
    // setlist.
    BelvarionLive::Setlist single;
    single.size = 1;
    single.entradas[0] = 6;
    single.pos = 0;
    BelvarionLive::removerDoSetlist (single, 6);
    EXPECT_EQ (single.size, 0);
    EXPECT_EQ (single.pos, -1);
}

TEST (LiveSceneEditing, DeletingAsksWhatGoesWithTheSceneAndSaysWhatWentAndHowToBringItBack)
{
    // The texts hold accents and dashes in UTF-8. juce::String built from a plain char pointer
    // does not decode them, so the comparison would fail on correct messages.
    const auto u8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    // `deleted` is the slot counted from 0, while the texts show the scene counted from 1. An
    // empty `question` means the delete must finish without asking.
    struct Case
    {
        const char* label;
        int deleted;
        const char* question;   // empty: no question
        const char* notice;
        bool engineEmptied;
    };
    // Scene 1 "Abertura" and scene 2 are recorded, scene 2 last, so it is the one on air.
    const Case cases[] = {
        { "the scene on air", 1,
          "A cena \"2\" está no ar: apagá-la também tira o som do palco, e todos os canais ficam vazios. Para trazer a "
          "cena e o som de volta, toque em DESFAZER na página Sessão.",
          "APAGAR: cena 2 apagada e canais esvaziados — DESFAZER na página Sessão traz a cena e o som de volta", true },
        { "another scene", 0,
          "A cena \"Abertura\" será apagada. Para trazê-la de volta, toque em DESFAZER na página Sessão.",
          "APAGAR: cena 1 \"Abertura\" apagada — DESFAZER na página Sessão traz a cena de volta", false },
        { "an empty scene", 5, "", "APAGAR: cena 6 está vazia — nada foi apagado", false },
    };

    for (const auto& c : cases)
    {
        RecallRig rig;
        // Named before it is recorded, and the capture keeps the name. Scene 2 stays unnamed, so
        // its question falls back to the number.
        rig.scenes.cenas[0].name = "Abertura";
        ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
        ASSERT_EQ (rig.record (1, "orgao", 0.7f), Resultado::Ok);
        ASSERT_EQ (rig.scenes.cenaAtiva, 1);

        rig.scenes.apagarCena (c.deleted);

        if (*c.question == 0)
        {
            EXPECT_TRUE (rig.host.pendingConfirm == nullptr) << c.label << ": nothing to ask";
        }
        else
        {
            EXPECT_EQ (rig.host.confirmMessage, u8 (c.question)) << c.label;
            ASSERT_TRUE (rig.host.pendingConfirm != nullptr) << c.label;
            EXPECT_TRUE (rig.host.toasts.isEmpty()) << c.label << ": nothing is said before the answer";
            rig.host.pendingConfirm();
        }

        // Exactly one notice may appear, so the recordings and the emptying of the engine must not
        // add their own.
        ASSERT_EQ (rig.host.toasts.size(), 1) << c.label << ": " << rig.host.toasts.joinIntoString (" | ");
        EXPECT_EQ (rig.host.toasts[0], u8 (c.notice)) << c.label;
        EXPECT_EQ (rig.engine().empties, c.engineEmptied ? 1 : 0) << c.label;
        EXPECT_FALSE (rig.scenes.cenas[(size_t) c.deleted].filled) << c.label;
        EXPECT_EQ (rig.scenes.cenaAtiva, c.engineEmptied ? -1 : 1) << c.label;
    }
}

TEST (LiveSceneEditing, RenameDetailsAndTapTempoKeepTheirLimits)
{
    RecallRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    rig.scenes.renomearCena (0, juce::String::repeatedString ("n", 50));
    // 50 characters go in and 42 are kept. Slot 4 holds no scene, so renaming it changes nothing.
    EXPECT_EQ (rig.scenes.cenas[0].name.length(), 42);
    rig.scenes.renomearCena (4, "x");
    EXPECT_TRUE (rig.scenes.cenas[4].name.isEmpty());

    BelvarionLive::Cena details;
    // One value for each rule: a blank key becomes C, 10 bpm is raised to 30, a glide of 99 s is
    // cut to 15, and an empty section becomes "Cena".
    details.key = " ";
    details.bpm = 10;
    details.transition = 99;
    details.section = {};
    rig.scenes.atualizarMetadadosDaCena (0, details);
    EXPECT_EQ (rig.scenes.cenas[0].key, "C");
    EXPECT_EQ (rig.scenes.cenas[0].bpm, 30.0);
    EXPECT_EQ (rig.scenes.cenas[0].transition, 15.0);
    EXPECT_EQ (rig.scenes.cenas[0].section, "Cena");
    EXPECT_TRUE (rig.scenes.cenas[0].filled) << "details never change the sound";

    // Times are in milliseconds. The first tap has nothing to be measured against and just sets
    // the start; the second comes 500 ms later, and 60000 / 500 gives 120 bpm for the active
    // scene.
    EXPECT_FALSE (rig.scenes.tocarTempo (10000));
    EXPECT_TRUE (rig.scenes.tocarTempo (10500));
    EXPECT_EQ (rig.scenes.cenas[0].bpm, 120.0);
    EXPECT_FALSE (rig.scenes.tocarTempo (13000)) << "2.5 s is no tap";
    // Gaps from 200 to 2000 ms count, both ends included: 60000 / 200 is 300 bpm and 60000 / 2000
    // is 30. Outside that range the result is 0, meaning no tempo.
    EXPECT_EQ (BelvarionLive::bpmDoToque (199), 0.0);
    EXPECT_EQ (BelvarionLive::bpmDoToque (2000), 30.0);
    EXPECT_EQ (BelvarionLive::bpmDoToque (200), 300.0);
}

TEST (LiveSceneStartup, SavedActiveSceneIsReappliedOnceTheEngineIsReady)
{
    belvarion::test::LogCapture log;
    RecallRig rig;
    ASSERT_EQ (rig.record (2, "piano", 0.5f), Resultado::Ok);

    RecallRig next;
    next.folder = rig.folder;
    // Opens the files of the first rig on a second host, as a restart would. It is declared after
    // that host, so it is destroyed before the host it refers to.
    LiveScenes restarted (next.host, rig.folder.getChildFile ("live-scenes.xml"), rig.folder.getChildFile ("live-scene-pages"));
    restarted.restaurarCenas (nullptr);
    // Reading the file just notes the scene as pending. cenaAtiva stays at -1 until the engine has
    // really taken the sound, as the check after 1000 ms shows.
    ASSERT_EQ (restarted.cenaPendenteDoStartup, 2);
    next.engine().alwaysBusy = true;
    next.engine().content = "startup";
    restarted.agendarReconciliacaoDoStartup();
    next.host.advance (1000);
    EXPECT_EQ (restarted.cenaAtiva, -1);
    next.engine().alwaysBusy = false;
    // The polls up to 1000 ms found the engine busy; the next one, at 1250 ms, is the first to
    // find it ready and applies the scene.
    next.host.advance (250);
    EXPECT_EQ (restarted.cenaAtiva, 2);
    EXPECT_EQ (next.engine().content, "piano");
    EXPECT_EQ (log.countContaining ("LIVE: cena 3 aplicada"), 1);

    RecallRig late;
    late.folder = rig.folder;
    LiveScenes never (late.host, rig.folder.getChildFile ("live-scenes.xml"), rig.folder.getChildFile ("live-scene-pages"));
    never.restaurarCenas (nullptr);
    late.engine().alwaysBusy = true;
    never.agendarReconciliacaoDoStartup();
    // 30250 ms, one interval beyond 120 polls, so the last attempt has certainly passed. The
    // pending scene is then dropped, and an engine that becomes ready later does not change the
    // sound by surprise.
    late.host.advance (121 * 250);
    EXPECT_EQ (never.cenaPendenteDoStartup, -1);
    EXPECT_TRUE (late.host.notices.contains ("MOTOR AINDA INICIANDO"));
    EXPECT_EQ (log.countContaining ("LIVE: cena ativa do startup nao reconciliada"), 1);
}
