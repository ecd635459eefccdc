// The live scene buttons panel, the stage-safety dock and the note monitor, as components without a window: the
// panel's taps, arming and time-outs with their texts, the two-row rule, the one face of its ten keys, the long
// press and the amber mark of the key on air while the desk holds changes; the dock's stacking;
// the monitor's flash, rates and lines.

#include "scenes/LiveScenePanel.h"
#include "scenes/PerformanceDock.h"
#include "scenes/StageSafetyDock.h"
#include "tests/support/ShortNotices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/support/TimerMoment.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using BelvarionLive::Resultado;
using belvarion::test::utf8;

namespace
{
    // Stands in for the scenes behind a real panel: the three callbacks note the index they were
    // given and answer with what the test has set, so a test taps the panel and then reads both
    // sides. The callbacks hold the rig's own address, so a rig must stay where it was built and
    // not be copied or moved.
    struct PanelRig
    {
        LiveScenePanel panel;
        BelvarionLive::Banco bank {};
        std::vector<int> loads, records, deletes;
        // Set before a tap to choose what the next load or recording answers; both start as a
        // success.
        Resultado loadResult = Resultado::Ok, recordResult = Resultado::Ok;

        PanelRig()
        {
            panel.setBounds (0, 0, 900, 70);
            // An unfilled slot answers Vazia whatever loadResult says, as loadResult counts only
            // for filled ones. That answer is what turns a tap on an empty scene into choosing the
            // recording target.
            panel.aoCarregar = [this] (int i) { loads.push_back (i); return bank[(size_t) i].filled ? loadResult : Resultado::Vazia; };
            panel.aoGravar = [this] (int i) { records.push_back (i); return recordResult; };
            panel.aoApagar = [this] (int i) { deletes.push_back (i); };
        }

        // Passes -1 as the active scene, so filling a slot puts nothing on air. A test that needs
        // a scene on air calls atualizar again with its index.
        void fill (int i, const juce::String& name = {})
        {
            bank[(size_t) i].filled = true;
            bank[(size_t) i].name = name;
            panel.atualizar (bank.data(), -1);
        }
    };

    // The press position is fixed at (5, 5) whatever p is, so a drag's distance is measured from
    // there: p at (20, 5) is a drag of 15 px. Callers should therefore press at (5, 5) too.
    juce::MouseEvent pressOn (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods, bool dragged = false)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                 juce::Time::getCurrentTime(), 1, dragged);
    }
}

TEST (LiveScenePanel, TapOnAnEmptySceneMakesItTheRecordingTarget)
{
    PanelRig rig;
    rig.fill (0, "Abertura");
    EXPECT_EQ (rig.panel.botao (0).getButtonText(), "Abertura");
    // Indices count from 0 and the texts from 1, so the unnamed slot 3 reads "Cena 4". The notices
    // and status lines below follow the same shift.
    EXPECT_EQ (rig.panel.botao (3).getButtonText(), "Cena 4");

    // The panel does not decide by itself that the slot is empty: it asks for the load, gets Vazia
    // back and takes the slot as its target.
    rig.panel.acionar (3);
    EXPECT_EQ (rig.loads, std::vector<int> { 3 });
    EXPECT_EQ (rig.panel.getSelecionada(), 3);
    EXPECT_EQ (rig.panel.botaoGravar().getButtonText(), "SALVAR");
    EXPECT_EQ (rig.panel.statusText(), utf8 ("CENA 4 NOVA  •  ajuste o som e toque SALVAR"));
    EXPECT_TRUE (rig.panel.getAviso().isEmpty()) << "the empty page is no notice";
    EXPECT_TRUE (rig.panel.destinoMarcado (3));

    // "SALVAR" records at once and leaves record mode off, whatever the result.
    rig.recordResult = Resultado::Carregando;
    // The synchronous notification runs the button's handler inside this call, so the checks can
    // follow without pumping messages. The target is an empty scene, which has nothing to
    // overwrite, so no second tap is asked for.
    rig.panel.botaoGravar().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rig.records, std::vector<int> { 3 });
    EXPECT_FALSE (rig.panel.isRecordArmed());
    // The button's word follows the recording's answer: after Carregando it offers another try
    // instead of going back to "SALVAR".
    EXPECT_EQ (rig.panel.botaoGravar().getButtonText(), "TENTAR");
    EXPECT_EQ (rig.panel.getAviso(), utf8 ("CARREGANDO TIMBRE… TOQUE SALVAR DE NOVO"));
}

TEST (LiveScenePanel, ArmedRecordingWaitsForATapAndDisarmsAfterNineSeconds)
{
    PanelRig rig;
    rig.fill (1);
    // A filled slot answers Ok here and becomes the target as well. This is the precondition for
    // the arming below, since an empty target would be recorded at once.
    rig.panel.acionar (1);
    ASSERT_EQ (rig.panel.getSelecionada(), 1);

    rig.panel.botaoGravar().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (rig.records.empty()) << "a filled target waits for a tap";
    // Compares the running time-out with the panel's own constant, so the check still holds if
    // that period is changed.
    EXPECT_EQ (rig.panel.recordTimeoutRunning(), LiveScenePanel::recordTimeoutMs);
    EXPECT_EQ (rig.panel.statusText(), utf8 ("LIVE MODE  •  toque numa cena para GRAVAR por cima"));

    rig.recordResult = Resultado::NaoGravou;
    // While armed, the same tap that loaded the scene before now goes to the record callback. The
    // time-out must still be running after the failure, or the mode would stay armed for good.
    rig.panel.acionar (1);
    EXPECT_EQ (rig.records, std::vector<int> { 1 });
    EXPECT_TRUE (rig.panel.isRecordArmed()) << "a failed tap keeps the mode armed";
    EXPECT_EQ (rig.panel.botaoGravar().getButtonText(), "CENA");
    EXPECT_EQ (rig.panel.recordTimeoutRunning(), LiveScenePanel::recordTimeoutMs);

    // Calls the expiry by hand instead of waiting for the timer, which keeps the test quick and
    // independent of the clock.
    rig.panel.expirarGravacao();
    EXPECT_FALSE (rig.panel.isRecordArmed());
    EXPECT_EQ (rig.panel.getAviso(), "GRAVAR DESARMOU SOZINHO");
    EXPECT_EQ (rig.panel.botaoGravar().getButtonText(), "GRAVAR");
}

TEST (LiveScenePanel, ClearModeWarnsOnEmptyScenesAndHandsFilledOnesOver)
{
    PanelRig rig;
    // With an empty bank there is nothing to delete, so the button stays disabled until atualizar
    // brings a filled scene.
    EXPECT_FALSE (rig.panel.botaoLimpar().isEnabled());
    rig.fill (2);
    ASSERT_TRUE (rig.panel.botaoLimpar().isEnabled());
    rig.panel.botaoLimpar().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rig.panel.statusText(), utf8 ("LIMPAR  •  toque na cena que deseja apagar"));

    // A tap on an empty scene only warns and leaves the mode armed, so the next tap can still pick
    // a filled one. The filled scene's index is handed over once and the mode ends.
    rig.panel.acionar (5);
    EXPECT_EQ (rig.panel.getAviso(), utf8 ("CENA 6 ESTÁ VAZIA"));
    EXPECT_TRUE (rig.panel.isClearArmed());
    rig.panel.acionar (2);
    EXPECT_EQ (rig.deletes, std::vector<int> { 2 });
    EXPECT_FALSE (rig.panel.isClearArmed());
    EXPECT_TRUE (rig.loads.empty()) << "clearing never loads";

    // Deleting the target elsewhere moves the target to the active scene.
    rig.bank[2] = {};
    // The rig's delete callback only notes the index, so the test empties the slot itself and
    // reports the bank again. No scene is active, so the target falls back to -1.
    rig.panel.atualizar (rig.bank.data(), -1);
    EXPECT_EQ (rig.panel.getSelecionada(), -1);
}

TEST (LiveScenePanel, TwoRowsOnlyWhenNarrowAndTallEnough)
{
    // Both conditions are needed for two rows: 400 x 80 is narrow but too low, and 900 x 110 is
    // tall but too wide. The status line shrinks with the height in one row: 14 px at 80, 10 px at
    // 62, none at 58.
    struct Case { int w, h; bool twoRows; int status; };
    const Case cases[] = { { 400, 110, true, 14 }, { 400, 80, false, 14 }, { 900, 110, false, 14 }, { 900, 62, false, 10 },
                           { 900, 58, false, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        LiveScenePanel panel;
        panel.setBounds (0, 0, c.w, c.h);
        // Key 5 standing lower than key 0 is what tells two rows from one.
        EXPECT_EQ (panel.botao (5).getY() > panel.botao (0).getY(), c.twoRows);
        EXPECT_EQ (panel.getAlturaDoStatus(), c.status);
        // The added 1 turns the strict comparison into "at most": the last key may touch the
        // record button but not overlap it.
        EXPECT_LT (panel.botao (9).getRight(), panel.botaoGravar().getX() + 1);
    }

    LiveScenePanel narrow;
    narrow.setBounds (0, 0, 400, 110);
    EXPECT_EQ (narrow.botaoLimpar().getButtonText(), "LIMPAR");
    EXPECT_GT (narrow.botaoLimpar().getY(), narrow.botaoGravar().getY()) << "record above clear in two rows";
}

// The row of ten keys reads in one face at every width it is laid out at, "Cena 10" as "Cena 1", though the last key
// of a row is wider by what the division leaves.
TEST (LiveScenePanel, TheTenScenesReadInOneFace)
{
    // Declared before the panels so that it outlives each of them.
    RoroVazuRozUder look;
    struct Case { int w, h; };
    const Case cases[] = { { 834, 66 }, { 700, 62 }, { 900, 70 }, { 1400, 70 }, { 400, 110 }, { 520, 110 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        LiveScenePanel panel;
        panel.setLookAndFeel (&look);
        panel.setBounds (0, 0, c.w, c.h);
        // Key 0 is the reference. The look picks a font from the key it is given, so one key
        // shrinking its text to fit would show as a different height here; the comparison is
        // exact, so even a fraction of a pixel fails.
        const auto first = look.getTextButtonFont (panel.botao (0), panel.botao (0).getHeight());

        for (int i = 1; i < 10; ++i)
        {
            auto& key = panel.botao (i);
            const auto font = look.getTextButtonFont (key, key.getHeight());
            EXPECT_EQ (font.getHeight(), first.getHeight()) << key.getButtonText() << " " << key.getWidth() << " wide beside "
                                                            << panel.botao (0).getWidth();
            EXPECT_EQ (font.getStyleFlags(), first.getStyleFlags()) << key.getButtonText();
        }

        // Detaches the look at the end of each case, so no panel still refers to it when it is
        // destroyed after the loop.
        panel.setLookAndFeel (nullptr);
    }
}

TEST (LiveScenePanel, LongPressOpensTheMenuInsteadOfATap)
{
    PanelRig rig;
    int menus = 0;
    // The cast to a reference throws if the key is of another type, so the test fails here instead
    // of going on with a null pointer.
    auto& b = dynamic_cast<LiveScenePanel::BotaoDeCena&> (rig.panel.botao (4));
    b.aoPedirMenu = [&menus] (int) { ++menus; };

    b.mouseDown (pressOn (b, { 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // The hold's timer is fired by hand, so nothing waits in real time. The release that follows
    // must not count as a tap, or opening the menu would also load the scene.
    b.timerCallback(); // 550 ms held
    b.mouseUp (pressOn (b, { 5, 5 }, {}));
    EXPECT_EQ (menus, 1);
    EXPECT_TRUE (rig.loads.empty());

    // A drag farther than 10 px keeps it a tap: the timer stops.
    b.mouseDown (pressOn (b, { 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // The pointer moves from (5, 5) to (20, 5), 15 px and so past the 10 px limit; the menu count
    // must stay at 1 after the release.
    b.mouseDrag (pressOn (b, { 20, 5 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), true));
    EXPECT_FALSE (b.segurou);
    b.mouseUp (pressOn (b, { 20, 5 }, {}, true));
    EXPECT_EQ (menus, 1);

    // Right button: the menu at once, the release swallowed.
    b.mouseDown (pressOn (b, { 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    b.mouseUp (pressOn (b, { 5, 5 }, {}));
    EXPECT_EQ (menus, 2);
    EXPECT_TRUE (rig.loads.empty());

    // The menu on an empty scene is the empty-scene notice.
    rig.panel.mostrarMenu (6);
    EXPECT_EQ (rig.panel.getAviso(), utf8 ("CENA 7 ESTÁ VAZIA"));
}

TEST (LiveScenePanel, NoticeClearsAfterItsOwnTime)
{
    // The notices' times halved, the moments below with them: the order of the clears is what is checked, on the
    // timer clock the notice's own clear runs on.
    belvarion::test::ShortNotices notices (2);
    // Runs a time through the same function the notices use, so the moments below shrink together
    // with them. The shortening object above must exist before the first call.
    const auto scaled = [] (int productMs) { return belvarion::notices::onScreenMs (productMs); };
    PanelRig rig;
    rig.panel.mostrarAviso ("UM");
    // Each moment counts from where it is made, so it is created right after its notice. With N
    // the halved notice time and the 800 ms pause halved to 400, the first notice's clear falls at
    // N and the second's at N + 400; this moment, at N + 200, lies between the two.
    belvarion::test::TimerMoment firstsTime (scaled (LiveScenePanel::noticeMs) + 200);
    ASSERT_TRUE (belvarion::test::TimerMoment (scaled (800)).come());
    rig.panel.mostrarAviso ("DOIS");
    // Brackets the second notice's own clear by 200 ms on either side. These margins are not
    // halved, which leaves the timers the same room for lateness.
    belvarion::test::TimerMoment beforeItsTime (scaled (LiveScenePanel::noticeMs) - 200),
                                 afterItsTime (scaled (LiveScenePanel::noticeMs) + 200);

    ASSERT_TRUE (firstsTime.come());
    EXPECT_EQ (rig.panel.getAviso(), "DOIS") << "the first notice's clear does nothing";
    ASSERT_TRUE (beforeItsTime.come());
    EXPECT_EQ (rig.panel.getAviso(), "DOIS") << "not before its own time";
    ASSERT_TRUE (afterItsTime.come());
    EXPECT_TRUE (rig.panel.getAviso().isEmpty()) << "cleared once its own time has passed";
}

TEST (StageSafetyDock, ButtonsStackOrHideBySize)
{
    StageSafetyDock dock;
    dock.setBounds (0, 0, 150, 90);
    // The full stack fills the height exactly: 44 for PANIC, a gap of 6 and 40 for the release
    // button make 90.
    EXPECT_EQ (dock.panicButton().getBounds(), juce::Rectangle<int> (0, 0, 150, 44));
    EXPECT_EQ (dock.releaseButton().getBounds(), juce::Rectangle<int> (0, 50, 150, 40));
    EXPECT_TRUE (dock.releaseButton().isVisible());
    EXPECT_EQ (dock.panicButton().getProperties()["solmeaSkin"].toString(), "panic");

    dock.setBounds (0, 0, 150, 60);
    EXPECT_FALSE (dock.releaseButton().isVisible());
    // Without room for both, PANIC keeps its height of 44 and is centred: (60 - 44) / 2 = 8.
    EXPECT_EQ (dock.panicButton().getBounds(), juce::Rectangle<int> (0, 8, 150, 44));

    dock.setBounds (0, 0, 60, 44);
    EXPECT_EQ (dock.panicButton().getProperties()["solmeaSkin"].toString(), "primary");
    EXPECT_EQ (dock.panicButton().getComponentID(), "stageSafetyPanic");
    EXPECT_EQ (dock.releaseButton().getComponentID(), "stageSafetyRelease");

    int panics = 0, releases = 0;
    dock.onPanic = [&] { ++panics; };
    dock.onReleaseNotes = [&] { ++releases; };
    // triggerClick only posts the click, so messages must be pumped before the counts are read.
    dock.panicButton().triggerClick();
    dock.releaseButton().triggerClick();
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (panics, 1);
    EXPECT_EQ (releases, 1);
    // Both start as the opposite of what is expected, so a call that left them untouched would
    // fail the checks.
    bool self = true, children = false;
    dock.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self) << "clicks on the dock's background pass through";
    EXPECT_TRUE (children);
}

TEST (PerformanceDock, StrikeFlashDecaysWithItsTimeConstant)
{
    // The state is shared: the test feeds MIDI into it, and the dock picks the changes up when
    // avancar is called with a time. No timer is needed, since the test supplies the clock.
    auto state = std::make_shared<PianoVisualState>();
    PerformanceDock dock (state);
    dock.sincronizarGolpes();
    double now = 1000.0;
    dock.avancar (now);
    EXPECT_EQ (dock.timerRate(), 30);
    EXPECT_EQ (dock.linhaDoPedal(), "Monitor MIDI");

    // The note is struck and released before the dock's next step. The flash must come from the
    // strike itself, not from the key being down, or so short a note would never show.
    state->observe (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    state->observe (juce::MidiMessage::noteOff (1, 60));
    // Moves the clock in steps of 16 ms, about one frame at 60 a second: tick (320) is twenty
    // steps. The flash is thus still alive 336 ms after the strike and gone at 384 ms.
    const auto tick = [&] (double ms) { for (double t = 0; t < ms; t += 16.0) dock.avancar (now += 16.0); };
    tick (16);
    EXPECT_GT (dock.nota (60).flash, 0.8f);
    EXPECT_EQ (dock.timerRate(), 60);
    tick (320);
    EXPECT_GT (dock.nota (60).flash, 0.02f) << "still alive about a third of a second on";
    tick (48);
    // The exact zero matters: a faded flash is cut off rather than left as a tiny remainder, so
    // the dock can return to its slower rate.
    EXPECT_EQ (dock.nota (60).flash, 0.0f) << "gone below 0.02 after about 0.35 s";
    tick (400);
    EXPECT_EQ (dock.timerRate(), 30);
}

TEST (PerformanceDock, SustainedNotesCountAndOnlySixNamesAreListed)
{
    // Controller 64 is the sustain pedal, pressed before the notes so that the later release of 72
    // leaves it sounding.
    auto state = std::make_shared<PianoVisualState>();
    PerformanceDock dock (state);
    state->observe (juce::MidiMessage::controllerEvent (1, 64, 127));

    for (int n : { 48, 52, 55, 60, 64, 67, 72 })
        state->observe (juce::MidiMessage::noteOn (1, n, (juce::uint8) 90));

    state->observe (juce::MidiMessage::noteOff (1, 72));
    dock.avancar (100.0);
    EXPECT_TRUE (dock.sustainOn());
    EXPECT_EQ (dock.notasSoando(), 7) << "a released key under the pedal still counts";
    EXPECT_EQ (dock.linhaDoPedal(), "7 notas");
    // Seven notes sound, but the list stops at the six lowest: 72, the highest, is counted and not
    // named. Note 60 reads C4 in this numbering.
    EXPECT_EQ (dock.nomesDasNotas(), utf8 ("C3 · E3 · G3 · C4 · E4 · G4"));

    // Notes struck while hidden do not flash when it shows again.
    state->observe (juce::MidiMessage::noteOn (1, 80, (juce::uint8) 90));
    // Marks the strikes so far as already seen. Without it, the next avancar would take note 80 as
    // a fresh strike and flash it.
    dock.sincronizarGolpes();
    dock.avancar (120.0);
    EXPECT_EQ (dock.nota (80).flash, 0.0f);
}

TEST (PerformanceDock, NarrowDocksDropTheShortcutsFirst)
{
    auto state = std::make_shared<PianoVisualState>();
    PerformanceDock dock (state);
    dock.onShowEffects = [] {};
    dock.onShowStagePanel = [] {};
    // The Nord shortcut needs this flag besides the room; the last check clears it at the full
    // width of 1400 and the area is empty again.
    dock.mostrarBotaoNord = true;

    dock.setSize (1400, 60);
    auto a = dock.calcularAreas();
    EXPECT_FALSE (a.nord.isEmpty());
    EXPECT_FALSE (a.effects.isEmpty());

    dock.setSize (780, 60); // 780 − 36 − 186 − 16 = 542 left: room for the Nord button, then not for the tab
    a = dock.calcularAreas();
    EXPECT_FALSE (a.nord.isEmpty());
    EXPECT_TRUE (a.effects.isEmpty());

    // The Nord button is tried first. Here it no longer fits and takes no room, so the effects
    // tab, which had to give way at 780, gets a place again at a smaller width.
    dock.setSize (660, 60);
    a = dock.calcularAreas();
    EXPECT_TRUE (a.nord.isEmpty());
    EXPECT_FALSE (a.effects.isEmpty());

    dock.mostrarBotaoNord = false;
    dock.setSize (1400, 60);
    EXPECT_TRUE (dock.calcularAreas().nord.isEmpty()) << "the shortcut stays hidden until it is asked for";
}

TEST (LiveScenePanel, TheStatusLineSaysTheDeskHoldsChangesMadeAfterTheSceneOnAir)
{
    PanelRig rig;
    rig.fill (2, "Abertura");
    rig.panel.atualizar (rig.bank.data(), 2);
    EXPECT_EQ (rig.panel.statusText(), utf8 ("LIVE MODE  •  toque para trocar de música"));

    // Takes the index of the scene on air whose settings were changed afterwards; -1 takes the
    // mark away. The key's description carries the same news for screen readers.
    rig.panel.mostrarAjustesMantidos (2);
    EXPECT_EQ (rig.panel.statusText(), utf8 ("CENA 3 NO AR  •  AJUSTES MANTIDOS")) << "said for as long as it holds";
    EXPECT_TRUE (rig.panel.botao (2).getDescription().contains ("a mesa tem ajustes feitos depois dela"));

    // A notice of the moment goes first; the line comes back after it.
    rig.panel.avisar (utf8 ("NÃO GRAVOU NO DISCO"));
    EXPECT_EQ (rig.panel.statusText(), utf8 ("NÃO GRAVOU NO DISCO"));

    // The mark is taken away while the notice still covers the line. Once the empty text removes
    // the notice, the ordinary line must show, not the one the notice had covered.
    rig.panel.mostrarAjustesMantidos (-1);
    rig.panel.avisar ({});
    EXPECT_EQ (rig.panel.statusText(), utf8 ("LIVE MODE  •  toque para trocar de música"));
}

TEST (LiveScenePanel, TheKeyOnAirWearsTheAmberRingAndItsWordWholeBesideItsNameWhileTheDeskHoldsChanges)
{
    RoroVazuRozUder look;
    // The word where the name leaves room for it; a name in two lines leaves the ring alone, as a chip with only its
    // number does.
    struct Case { int w, h; bool desktop; const char* name; const char* word; };
    const Case cases[] = {
        { 834, 66, false, "", "+ AJUSTES" }, { 834, 66, true, "", "+ AJUSTES" }, { 700, 62, false, "Hino", "+ AJUSTES" },
        { 700, 62, true, "Louvor de abertura do culto", "" }, { 900, 70, false, "Ofertório", "+ AJUSTES" },
        { 1400, 70, true, "", "+ AJUSTES" }, { 400, 110, false, "", "+ AJUSTES" }, { 520, 110, true, "Hino", "+ AJUSTES" },
    };

    // Counts pixels with high red, middling green and low blue. A colour such as (255, 180, 60)
    // counts; white fails on green and blue, and a plain red on green.
    const auto amberIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int amber = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                amber += c.getRed() > 200 && c.getGreen() > 140 && c.getGreen() < 215 && c.getBlue() < 110 ? 1 : 0;
            }

        return amber;
    };

    for (const auto& c : cases)
    {
        const auto name = utf8 (c.name);
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + (c.desktop ? " desktop " : " compact ") + name);
        // The panel sits in a parent because the look and the desktop setting are given to the
        // window, not to the panel; a component without a look of its own uses its parent's.
        juce::Component window;
        window.getProperties().set ("solmeaDesktopShell", c.desktop);
        window.setLookAndFeel (&look);
        LiveScenePanel panel;
        window.addAndMakeVisible (panel);
        window.setSize (c.w, c.h);
        panel.setBounds (0, 0, c.w, c.h);

        BelvarionLive::Banco bank {};
        // Two filled scenes: 2 is on air and gets the mark, 0 is the control that must stay
        // without it.
        bank[0].filled = bank[2].filled = true;
        bank[2].name = name;
        panel.atualizar (bank.data(), 2);
        EXPECT_FALSE (panel.botaoDeCena (2).comAjustes) << "no changes kept yet";

        panel.mostrarAjustesMantidos (2);
        auto& onAir = panel.botaoDeCena (2);
        ASSERT_TRUE (onAir.comAjustes);
        EXPECT_FALSE (panel.botaoDeCena (0).comAjustes);

        // The word, whole inside the ring and apart from the name.
        const auto mark = onAir.marcaDeAjustes();
        // An empty word is an expected result too: it means the name left no room and only the
        // ring is drawn.
        EXPECT_EQ (mark.texto, c.word) << "in a " << onAir.getWidth() << " x " << onAir.getHeight() << " key, the name at "
                                       << onAir.caixaDoNome().toString();
        EXPECT_TRUE (onAir.getLocalBounds().toFloat().contains (onAir.caixaDoNome()));

        if (mark.texto.isNotEmpty())
        {
            // Leaves 3 px on each side for the ring, so the pill may not run into it.
            const auto inner = onAir.getLocalBounds().toFloat().reduced (3.0f);
            EXPECT_TRUE (inner.contains (mark.pilula)) << mark.pilula.toString() << " in " << inner.toString();
            // The text must fit the pill at its own font, so it is not cut, and the font must not
            // have been shrunk below 7 to get there.
            EXPECT_LE (mark.fonte.getStringWidthFloat (mark.texto), mark.pilula.getWidth());
            EXPECT_GE (mark.fonte.getHeight(), 7.0f);
            EXPECT_FALSE (mark.pilula.intersects (onAir.caixaDoNome())) << mark.pilula.toString() << " over the name at "
                                                                        << onAir.caixaDoNome().toString();
        }

        // Drawn: the ring at the key's edge and the pill, on this key only.
        const auto image = onAir.createComponentSnapshot (onAir.getLocalBounds());
        // A strip 4 px wide and 6 px high at the middle of the left edge, clear of the corners: in
        // a key 40 high it covers rows 17 to 22.
        const auto edge = juce::Rectangle<int> (0, onAir.getHeight() / 2 - 3, 4, 6);
        EXPECT_GT (amberIn (image, edge), 0) << "the ring";
        // The snapshot is at scale 1, so areas can be compared with pixel counts. A third is
        // enough, since the letters cover part of the pill: one of 60 x 12 needs more than 240
        // amber pixels.
        if (mark.texto.isNotEmpty())
            EXPECT_GT (amberIn (image, mark.pilula.reduced (1.0f).getSmallestIntegerContainer()),
                       mark.pilula.getWidth() * mark.pilula.getHeight() / 3) << "the pill";
        auto& other = panel.botaoDeCena (0);
        EXPECT_EQ (amberIn (other.createComponentSnapshot (other.getLocalBounds()), other.getLocalBounds()), 0);

        // Gone with the changes.
        panel.mostrarAjustesMantidos (-1);
        EXPECT_FALSE (onAir.comAjustes);
        // Takes a new snapshot, as the earlier image keeps the key as it was while marked.
        EXPECT_EQ (amberIn (onAir.createComponentSnapshot (onAir.getLocalBounds()), onAir.getLocalBounds()), 0);
        window.setLookAndFeel (nullptr);
    }
}
