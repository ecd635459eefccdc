// The overlay's studio controls as the player meets them: every caption, tooltip and slider range, the header's
// hooks and view switches, the pedal buttons, the scene switch keeping host edits, the sub-layer choice reaching the
// drawn panel, and the synth envelope knobs that must leave the rest of a playing synth's voice alone.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "ui/nordeditor/NordOverlayLearn.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

// Named, and holding the tests too: the test files are compiled together, and these helpers share names with theirs.
namespace overlaycatalogue
{

using Overlay = NordStageEditorOverlay<VedizurProcessor>;
using belvarion::test::canvas::EngineWithProgram;

// The captions and tooltips below hold accents, arrows and ellipses as UTF-8 bytes. juce::String's
// plain const char* constructor expects ASCII, so such text has to be decoded here before it can
// equal what a button returns.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

using belvarion::test::nordeditor::click;
using belvarion::test::nordeditor::ShiftHeld;

using belvarion::test::canvas::EmptyEngine;

/** An engine whose layer 0 plays a stand-alone analog synth with a voice of its own, and no program session. */
struct StandaloneSynth
{
    // The order of these members matters. They are constructed top to bottom and destroyed bottom
    // to top, so the places are set up before the engine rig and outlive it, and the reference
    // below binds to a rig that already exists.
    belvarion::test::nordlib::ScopedNordPlaces places;
    belvarion::test::EngineRig rig;
    VedizurProcessor& engine = *rig.engine;
    // Non-owning: the engine takes the instance over in the constructor, and the tests read the
    // synth's voice back through this pointer.
    NordLayerInstance* instance = nullptr;

    StandaloneSynth()
    {
        // Runs before createSynth below, so the engine is installed by the time the instance is
        // made.
        installNordInstanceSynthEngine();
        NordSynthParams p;
        p.oscBank = (int32_t) NordSynthOscBank::analogBank;
        p.unison = 2;
        p.voiceMode = 2;           // legato
        // The instance takes glide as a fraction of the knob's 127 steps, so knob 40 becomes about
        // 0.315. The program's record stores the whole step instead, as in the glide of 77 used
        // further down.
        p.glide = 40.0f / 127.0f;  // knob 40
        p.vibratoMode = 3;
        auto made = NordLayerInstance::createSynth (nullptr, p, 48000.0, 256, {}, "Lead");
        // Taken before the move in the next statement, because a moved-from unique_ptr is null.
        instance = made.get();
        // An ASSERT cannot be used in a constructor, since it returns from the function. A refused
        // commit is therefore recorded as a failure while the test body still runs, which is why
        // the tests check their own starting state as well.
        EXPECT_TRUE (engine.commitNordLayerInstance (0, std::move (made), "/nord/Lead.nsmp4", {}, "Lead", "Nord", "SYNTH", true));
    }
};

/** A window that learns MIDI: the overlay's "Mapear MIDI" reaches it as its nearest learning ancestor. */
struct LearningWindow final : juce::Component, BelvarionMidiLearnTarget::Host
{
    // Written by the overlay through setMidiLearnModeActive and read back through
    // isMidiLearnModeActive, so the button and the window share one state.
    bool learning = false;
    std::vector<std::pair<juce::String, int>> arms; // ("param" or "action", parameter index or argument)

    bool isMidiLearnModeActive() const override { return learning; }
    void setMidiLearnModeActive (bool a) override { learning = a; }
    // Accepts each request and keeps only the index. The processor and the display name are
    // ignored, so a test can tell which parameter was armed but not for which processor.
    bool armMidiLearnParameterTarget (juce::AudioProcessor&, int index, const juce::String&) override
    {
        arms.emplace_back ("param", index);
        return true;
    }
    // Keeps the second number, the argument, and drops the first, so two actions with the same
    // argument look alike in `arms`.
    bool armMidiLearnActionTarget (int, int argument, const juce::String&) override
    {
        arms.emplace_back ("action", argument);
        return true;
    }
    // A constant, so a caller that compares serials sees no new mapping while the window lives.
    juce::uint32 getMidiLearnMappedSerial() const override { return 1; }
    juce::String getMidiLearnMappedText() const override { return {}; }
};

/** The last message the overlay queued for the engine's next block. */
std::vector<int> lastQueuedMidi (VedizurProcessor& engine)
{
    // With nothing queued the result is an empty vector, which a test can tell apart from a
    // message because a message brings its bytes.
    const int ready = engine.liveMidiFifo.getNumReady();
    if (ready == 0)
        return {};
    int s1 = 0, n1 = 0, s2 = 0, n2 = 0;
    // The FIFO is a ring, so the ready cells may come as two runs: one up to the end of the buffer
    // and one from its start. The second run is empty when nothing wraps.
    engine.liveMidiFifo.prepareToRead (ready, s1, n1, s2, n2);
    // The newest message ends the second run if there is one, otherwise the first. In a ring of 8
    // with 3 ready from cell 6, the runs are 6 to 7 and 0 to 0, so s2 + n2 - 1 picks cell 0.
    // Without the wrap case it would pick cell 7, an older message.
    const auto& cell = engine.liveMidiCells[(size_t) (n2 > 0 ? s2 + n2 - 1 : s1 + n1 - 1)];
    std::vector<int> bytes;
    for (int i = 0; i < cell.length; ++i)
        bytes.push_back (cell.bytes[(size_t) i]);
    // Consumes every ready cell, not just the one returned, so a call also empties the queue.
    // Tests use that to drop earlier messages. The bytes are copied out first, because a cell may
    // be written again once it is released.
    engine.liveMidiFifo.finishedRead (n1 + n2);
    return bytes;
}

//==============================================================================
TEST (NordOverlayCatalogue, CaptionsTooltipsAndSliderRanges)
{
    EmptyEngine f;
    Overlay o (f.engine, 0);

    const juce::String fxCycle ("Clique: ligar/desligar modulo Nord Stage 4 | Shift+Clique: trocar algoritmo "
                                "(Pan/Trem/AutoWah / Phaser/Chorus/Ensemble/Spin)");
    const juce::String splitTip (" (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    struct Text { juce::Button* button; juce::String caption, tooltip; };
    // An empty caption means the caption is not compared, while an empty tooltip is a real
    // expectation: the button must have none. Only the FX 1 and FX 2 rows leave the caption empty.
    const Text texts[] = {
        { &o.prevButton, utf8 ("\xe2\x97\x80"), {} },
        { &o.nextButton, utf8 ("\xe2\x96\xb6"), {} },
        { &o.catalogButton, utf8 ("Cat\xc3\xa1logo Nord \xe2\x96\xbe"), {} },
        { &o.sceneButton, "Scene I", {} },
        { &o.releaseNotesButton, "Soltar notas", {} },
        { &o.moreButton, utf8 ("Mais \xe2\x96\xbe"), utf8 ("O que n\xc3\xa3o coube na barra nesta janela") },
        { &o.panicButton, "PANIC", "Corta todo o som na hora (o mesmo PANIC da Mesa)" },
        { &o.auditionButton, utf8 ("\xe2\x96\xb6 Ouvir"), "Tocar previa estereo do timbre Nord carregado" },
        { &o.importButton, utf8 ("Importar\xe2\x80\xa6"),
          "Importar arquivo .npno, .nsmp4, .ns4p ou pacote .ns4b / .ns4pbundle do computador. Para as ondas Wave originais "
          "do synth, importe o \"Update Nord Stage 4 OS\" (.zip do site da Nord)" },
        { &o.backButton, utf8 ("\xe2\x86\x90 Mesa"), "Voltar para a Mesa sem interromper o som (Esc)" },
        { &o.consoleButton, "Console", utf8 ("Alternar entre modo Est\xc3\xba" "dio e Console de Hardware Completo") },
        { &o.fullNordButton, "Full Nord", "Mostrar so o Nord Stage 4 em tela cheia: tudo se controla nele (Esc volta)" },
        { &o.camButton, "SolmeaCam", "Abrir o SolmeaCam para gravar a tela, a webcam e o audio (fica vermelho gravando)" },
        { &o.wholeViewButton, "Ver inteiro",
          "Alternar entre o painel em duas fileiras (maior, com as 88 teclas inteiras embaixo) e o Nord inteiro na largura "
          "da tela, com o pitch stick e a roda" },
        { &o.midiLearnButton, "Mapear MIDI",
          utf8 ("Mapear o seu controlador: ligue, clique num knob, fader, drawbar ou bot\xc3\xa3o do painel e mexa no "
                "controle f\xc3\xadsico. Bot\xc3\xa3o direito escolhe a fun\xc3\xa7\xc3\xa3o impressa embaixo do "
                "bot\xc3\xa3o. Clique aqui de novo para concluir e salvar") },
        { &o.reverbButton, "Reverb",
          utf8 ("Mostrar ou esconder o pedal de reverb em cima do teclado: 12 m\xc3\xa1quinas, DECAY, PRE-DELAY, MIX, TONE, "
                "MOD, ON e HOLD (congela a cauda). Arraste o pedal pela caixa para mudar de lugar") },
        { &o.padButton, "Pad",
          utf8 ("Mostrar ou esconder o pedal do Pad Cont\xc3\xadnuo em cima do teclado: ON / OFF, o tom (uma oitava), "
                "VOLUME e CORTE. Arraste o pedal pela caixa para mudar de lugar") },
        { &o.sectionButtons[0], "ORGAN", "Selecionar secao do Nord Stage 4" },
        { &o.sectionButtons[3], "FX & SPLITS", "Selecionar secao do Nord Stage 4" },
        { &o.layerButtons[2], "LAYER C", "Selecionar / ativar sub-camada Nord Stage 4 (Clique duplo muta/ativa)" },
        { &o.voicingButtons[2], "MID", "Presenca focada nos medios (1.5 kHz) para cortar no mix" },
        { &o.voicingButtons[5], "DYNO 2", "Curva Dyno Preamp 2 (corpo em 120 Hz + brilho harmonico)" },
        { &o.touchButtons[2], "HEAVY", "Curva de resposta de velocidade do teclado (KB Touch)" },
        { &o.dynCompButtons[1], "SOFT", "Compressao dinamica de pianissimo estilo Nord Stage 4" },
        { &o.unisonButtons[3], "3", "Unison por zonas vizinhas sem comb-filtering" },
        { &o.stringResButton, "STRING RES", "Ressonancia simpatica fisica de 128 cordas abertas" },
        { &o.softReleaseButton, "SOFT RELEASE", "Amortecimento longo dos abafadores ao soltar as teclas" },
        { &o.pedalNoiseButton, "PEDAL NOISE", "Ruido mecanico e impacto acustico dos abafadores no sustain" },
        { &o.pianoCategoryButtons[4], "DIGI", "Categoria da Nord Piano Library" },
        { &o.prevModelButton, "< MODEL", "Modelo anterior da categoria" },
        { &o.nextModelButton, "MODEL >", "Proximo modelo da categoria" },
        { &o.sampleEditorButton, "EDITOR COMPLETO DE SAMPLE / PAD", "Abrir editor completo de envelope, filtro e loop de sample" },
        { &o.synthEngineButtons[3], "FM", "Motor do Nord Stage 4 Synth (Sample Library / Osciladores)" },
        { &o.prevWaveButton, "< WAVE/SMP", "Sample ou forma de onda anterior" },
        { &o.nextWaveButton, "WAVE/SMP >", "Proximo sample ou forma de onda" },
        { &o.filterOnButton, "FILTER ON", "Ativar filtro dedicado Nord Synth / Sample" },
        { &o.sampleBrightButton, "BRIGHT", "Realce harmonico de brilho do sample" },
        { &o.filterTypeButtons[3], "LP+HP", "Topologia do filtro do motor Nord Synth" },
        { &o.organModelButtons[3], "PIPE 1", "Modelo do motor Nord Stage 4 Organ" },
        { &o.percOnButton, "PERC ON", "Ativar percussao harmonica B3" },
        { &o.percThirdButton, "3RD", "Harmonica 3rd (ligado) vs 2nd (desligado)" },
        { &o.percFastButton, "FAST", "Decaimento rapido da percussao" },
        { &o.percSoftButton, "SOFT", "Volume suave da percussao" },
        { &o.vibChorusButton, "VIB / CHOR", "Scanner Vibrato / Chorus" },
        { &o.rotaryStopButton, "STOP", "Parar alto-falante rotativo Leslie" },
        { &o.rotarySlowButton, "SLOW", "Velocidade Chorale (Slow)" },
        { &o.rotaryFastButton, "FAST", "Velocidade Tremolo (Fast)" },
        { &o.fxButtons[0], {}, fxCycle }, // the mirror names the chosen effect type on FX 1 and FX 2
        { &o.fxButtons[1], {}, fxCycle },
        { &o.fxButtons[2], "COMP", "Ativar modulo de efeito Nord Stage 4" },
        { &o.splitOnButton, "SPLIT ON", "Ativar divisao de zonas no teclado (Splits)" },
        { &o.splitLowButton, "LOW", "Ponto de divisao grave" + splitTip },
        { &o.splitMidButton, "MID", "Ponto de divisao central" + splitTip },
        { &o.splitHighButton, "HIGH", "Ponto de divisao agudo" + splitTip },
        { &o.xfadeButton, "XFADE", "Largura de crossfade de potencia constante (Off / 6st / 12st)" },
        { &o.transposeDownButton, "TR -", "Transposicao global -1 semitom" },
        { &o.transposeUpButton, "TR +", "Transposicao global +1 semitom" },
        { &o.eqOnButton, "EQ ON", "Ativar equalizador de palco Nord de 3 bandas neste canal" },
    };
    for (const auto& t : texts)
    {
        if (t.caption.isNotEmpty())
            EXPECT_EQ (t.button->getButtonText(), t.caption);
        EXPECT_EQ (t.button->getTooltip(), t.tooltip) << t.caption;
        // Only the three attached switches flip themselves; every other LED is lit by the mirror.
        const bool selfToggling = t.button == &o.filterOnButton || t.button == &o.sampleBrightButton || t.button == &o.eqOnButton;
        EXPECT_EQ (t.button->getClickingTogglesState(), selfToggling) << t.caption;
        // The `click` helper calls onClick directly, so a button without a handler could not be
        // pressed by the other tests.
        EXPECT_TRUE (t.button->onClick != nullptr) << t.caption;
    }
    EXPECT_EQ (o.programsButton.getButtonText(), utf8 ("Programas A\xe2\x80\x93H \xe2\x96\xbe"));
    EXPECT_EQ (o.pedalBar.getTooltip(),
               utf8 ("Pedal de express\xc3\xa3o (CC11): arraste para trazer as camadas presas ao pedal, como cordas e pads. "
                     "Um pedal ou bot\xc3\xa3o MIDI em CC11 faz o mesmo"));
    EXPECT_EQ (o.quickMixSliders[2].getTooltip(), "Volume do Pad / Synth ativo (A/B/C)");

    // `step` is the slider's interval, and `suffix` is the unit it appends to its text, including
    // the leading space.
    struct Range { juce::Slider* slider; double lo, hi, step; const char* suffix; };
    const Range ranges[] = {
        { &o.quickMixSliders[0], 0, 127, 1, "" },   { &o.resLevelSlider, 0, 150, 1, " %" },
        { &o.cutoffSlider, 13.97, 32000, 0.1, " Hz" }, { &o.resonanceSlider, 0, 1, 0.01, "" },
        { &o.envAmountSlider, 0, 1, 0.01, "" },     { &o.attackSlider, 0, 127, 1, "" },
        { &o.oscCtrlSlider, 0, 127, 1, "" },        { &o.drawbarSliders[8], 0, 8, 1, "" },
        { &o.rotaryDriveSlider, 0, 100, 1, " %" },  { &o.fxAmountSliders[4], 0, 100, 1, " %" },
        { &o.eqBassSlider, -15, 15, 0.1, " dB" },   { &o.eqMidFreqSlider, 200, 8000, 1, " Hz" },
        { &o.eqTrebleSlider, -15, 15, 0.1, " dB" },
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (testing::Message() << r.lo << ".." << r.hi << r.suffix);
        EXPECT_DOUBLE_EQ (r.slider->getMinimum(), r.lo);
        EXPECT_DOUBLE_EQ (r.slider->getMaximum(), r.hi);
        EXPECT_DOUBLE_EQ (r.slider->getInterval(), r.step);
        EXPECT_EQ (r.slider->getTextValueSuffix(), juce::String (r.suffix));
    }
    // The registration a new overlay shows: the first three drawbars fully out at 8, the other six
    // in at 0. No program is loaded here, so these are the overlay's own starting values.
    const double drawbars[] = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (o.drawbarSliders[i].getValue(), drawbars[i]) << i;
    // Called while the engine is still alive. Locals die in reverse order, so the overlay goes
    // before `f` in any case, and the detach comes before both.
    o.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayCatalogue, HeaderButtonsReachTheirHooksAndTheEngine)
{
    EmptyEngine f;
    // Channel 3 rather than 0, so a hook that lost the channel and passed a default 0 would fail
    // the checks below.
    Overlay o (f.engine, 3);
    o.setSize (1400, 900);

    // -1 is no channel, so an import hook that never ran cannot pass for a valid one.
    int importedChannel = -1, closes = 0, panics = 0;
    o.onImportRequest = [&] (int c) { importedChannel = c; };
    o.onCloseRequest = [&] { ++closes; };
    click (o.importButton);
    EXPECT_EQ (importedChannel, 3);
    click (o.backButton);
    EXPECT_EQ (closes, 1);

    // "EDITOR COMPLETO DE SAMPLE / PAD" closes the editor before the pad editor is asked for.
    std::vector<juce::String> order;
    // Replaces the counting hook above, so `closes` stays at 1 from here on. Both hooks write into
    // one vector, which makes the comparison below check order and number of calls together.
    o.onCloseRequest = [&] { order.push_back ("close"); };
    f.engine.hostHooks.setOpenPadEditor ([&] (int layer, const juce::String&) { order.push_back ("pad " + juce::String (layer)); });
    click (o.sampleEditorButton);
    EXPECT_EQ (order, (std::vector<juce::String> { "close", "pad 3" }));

    // "Soltar notas" sends all-notes-off on MIDI channel 1 into the engine, with or without the application's answer,
    // and hands the application its answer; nothing once the editor is detached.
    int releases = 0;
    // Drops whatever is already queued. Otherwise an older message could stand in for the one this
    // click has to send.
    lastQueuedMidi (f.engine);
    click (o.releaseNotesButton);
    // 0xB0 is a control change on MIDI channel 1, controller 123 is All Notes Off, and its value
    // is 0.
    EXPECT_EQ (lastQueuedMidi (f.engine), (std::vector<int> { 0xB0, 123, 0 }));
    // Installed between the two presses: the first ran without an application hook and the second
    // runs with one. The same three bytes are expected both times, so the hook adds to the MIDI
    // message and does not replace it.
    f.engine.hostHooks.setExternalReleaseNotes ([&] { ++releases; });
    click (o.releaseNotesButton);
    EXPECT_EQ (lastQueuedMidi (f.engine), (std::vector<int> { 0xB0, 123, 0 }));
    EXPECT_EQ (releases, 1);

    // "Ver inteiro" switches the drawn panel between its two layouts, and back.
    const bool twoRows = o.canvas.twoRowAllowed;
    click (o.wholeViewButton);
    // Compared with the state read beforehand, not with a fixed value, so the check holds
    // whichever layout the panel starts in.
    EXPECT_NE (o.canvas.twoRowAllowed, twoRows);
    click (o.wholeViewButton);
    EXPECT_EQ (o.canvas.twoRowAllowed, twoRows);

    // "SolmeaCam" presses the main window's studio button while it lives (a click the message loop delivers);
    // once that button is gone, nothing happens.
    int camClicks = 0;
    {
        // Lives only inside these braces. When it is destroyed, `studioNavButton` must no longer
        // lead to it, which the click after the block checks.
        juce::TextButton nav;
        nav.onClick = [&] { ++camClicks; };
        o.studioNavButton = &nav;
        click (o.camButton);
        // The click on `nav` is only queued by the overlay's handler, so the counter would still
        // be 0 without running the message loop here.
        belvarion::test::pumpMessages (50);
        EXPECT_EQ (camClicks, 1);
    }
    click (o.camButton);
    // Pumped here as well, so that a wrongly queued click would have the chance to arrive and
    // raise the count.
    belvarion::test::pumpMessages (50);
    EXPECT_EQ (camClicks, 1);

    // PANIC runs the application's stage panic, and nothing once the editor is detached.
    f.engine.hostHooks.setExternalPanic ([&] { ++panics; });
    click (o.panicButton);
    EXPECT_EQ (panics, 1);
    // From here on the overlay has no engine. Its buttons can still be pressed, so each handler
    // must cope with that: PANIC must not reach its hook, and "Soltar notas" must neither queue
    // MIDI nor call its own.
    o.detachFromProcessor();
    click (o.panicButton);
    EXPECT_EQ (panics, 1);
    // Empties the queue again, so that an empty result below can only mean the click sent nothing.
    lastQueuedMidi (f.engine);
    click (o.releaseNotesButton);
    EXPECT_EQ (releases, 1);
    EXPECT_TRUE (lastQueuedMidi (f.engine).empty());
    // These hooks capture local counters by reference. The engine is declared first and so
    // outlives them, and clearing the hooks keeps it from holding references to variables that are
    // gone.
    f.engine.hostHooks.setExternalPanic (nullptr);
    f.engine.hostHooks.setExternalReleaseNotes (nullptr);
    f.engine.hostHooks.setOpenPadEditor (nullptr);
}

// Drives each press from a chosen starting state and checks both flags as well as the visible
// pedal. Unmerged, a button flips only its own pedal; merged, "Reverb" hides both if either is
// shown and shows both if neither is.
TEST (NordOverlayCatalogue, PedalButtonsShowAndHideThePedals)
{
    EmptyEngine f;
    belvarion::engine::ExternalPadBridge bridge;
    bridge.setPadKey = [] (int) {};
    f.engine.hostHooks.setExternalPadBridge (bridge);
    Overlay o (f.engine, 0);
    o.fullNordMode = true;   // the pedals and their buttons belong to Full Nord
    o.setSize (1400, 900);

    // With the two buttons merged into one, "Reverb" stands for both pedals.
    struct Case { bool paired, reverb, pad; juce::TextButton Overlay::*button; bool reverbAfter, padAfter; };
    // The last row is the mixed case: the reverb is hidden and the pad shown, so the merged button
    // hides both. Flipping each flag on its own would have given reverb shown and pad hidden.
    const Case cases[] = {
        { false, true, true, &Overlay::reverbButton, false, true },
        { false, false, false, &Overlay::reverbButton, true, false },
        { false, true, true, &Overlay::padButton, true, false },
        { true, false, false, &Overlay::reverbButton, true, true },
        { true, true, true, &Overlay::reverbButton, false, false },
        { true, false, true, &Overlay::reverbButton, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "paired " << c.paired << " reverb " << c.reverb << " pad " << c.pad);
        // The Full Nord bar merges the buttons when it has no room for "Pad": the widest such bar.
        o.reverbPedalShown = c.reverb;
        o.padPedalShown = c.pad;
        // JUCE calls resized only when the size really changes, so the unmerged rows, all at this
        // size, lean on what the previous row left visible: row two starts with the reverb hidden
        // as row one left it, row three with it shown as row two left it. Keep that chain when
        // reordering rows. After a merged row this call widens the bar again.
        o.setSize (1400, 900);
        // Narrows in steps of 10 pixels and stops at the first width where the bar merges the
        // buttons. If none above 300 does, the loop ends and the assertion below reports it.
        // Unmerged rows skip the loop, because `c.paired` is false.
        for (int w = 1400; c.paired && ! o.pedalsPaired && w > 300; w -= 10)
            o.setSize (w, 900);
        ASSERT_EQ (o.pedalsPaired, c.paired);
        ASSERT_EQ (o.reverbPedal.isVisible(), c.reverb);
        // The row holds a pointer to member, so the table can name a button without an overlay;
        // `.*` applies it to this one.
        click (o.*c.button);
        EXPECT_EQ (o.reverbPedalShown, c.reverbAfter);
        EXPECT_EQ (o.padPedalShown, c.padAfter);
        // Nothing resizes the overlay after the click, so the handler itself has to lay the pedals
        // out for this to hold.
        EXPECT_EQ (o.reverbPedal.isVisible(), c.reverbAfter) << "laid out again";
    }
    o.detachFromProcessor();
    f.engine.hostHooks.setExternalPadBridge ({});
}

//==============================================================================
TEST (NordOverlayCatalogue, SceneSwitchMakesTheSessionAndKeepsHostEdits)
{
    // Before any program: the first press makes one and lands on scene II; the next goes back to scene I.
    {
        EmptyEngine f;
        Overlay o (f.engine, 0);
        // Pinned by hand so that the scene press has something to clear; without it the check
        // below would pass even if pins were left alone.
        o.quickMix.quickMixPinned[1] = true;
        click (o.sceneButton);
        ASSERT_TRUE (f.engine.nordSession.active);
        // Scenes count from 0, so 1 is scene II.
        EXPECT_EQ (f.engine.nordSession.program.activeScene, 1);
        EXPECT_FALSE (o.quickMix.quickMixPinned[1]);
        click (o.sceneButton);
        EXPECT_EQ (f.engine.nordSession.program.activeScene, 0);
        o.detachFromProcessor();
    }

    // A filter moved through the playing layer's host parameter reaches the program before the scene changes.
    StandaloneSynth f;
    // Wraps the playing stand-alone synth in a program, so the same filter exists twice: as the
    // layer's host parameter and as a field of the program's record.
    f.engine.ensureActiveNordProgramForLayer (0);
    ASSERT_TRUE (f.engine.nordSession.active);
    Overlay o (f.engine, 0);
    o.currentSection = 2;
    o.synthLayer = 0;
    // Binds the filter controls to the host parameters of the layer that plays this sub-layer. The
    // assertion below confirms the binding, which the rest of the test depends on.
    o.refreshStateFromEngine();
    ASSERT_EQ (o.filterAttachmentLayer, 0);
    auto* type = f.engine.layers[0].nFilterType;
    ASSERT_NE (type, nullptr);
    const int before = f.engine.nordSession.program.synth.layers[0].filterType;
    // Always a different type and always within 0 to 5: a start of 0 gives 2, and a start of 5
    // gives (5 + 2) % 6 = 1.
    const int moved = (before + 2) % 6;
    // setValueNotifyingHost takes the normalised 0 to 1 value, so the type number is converted
    // first.
    type->setValueNotifyingHost (type->convertTo0to1 ((float) moved));
    // No refresh runs between the parameter change and this press. The scene button must therefore
    // bring the moved filter into the program itself, or the old type would still be there.
    click (o.sceneButton);
    EXPECT_EQ (f.engine.nordSession.program.synth.layers[0].filterType, moved);
    o.detachFromProcessor();
}

// Sections are 0 organ, 1 piano, 2 synth and 3 effects and splits. Each of the first three
// remembers its own sub-layer, and the drawn panel has to follow all three at once.
TEST (NordOverlayCatalogue, SubLayerChoiceReachesTheDrawnPanel)
{
    EngineWithProgram f;
    Overlay o (f.engine, 0);
    o.setSize (1400, 900);
    o.organLayer = o.pianoLayer = o.synthLayer = 0;
    struct Case { int section, button, organ, piano, synth; };
    // The rows build on each other: synth C, then piano B, then organ B, each leaving the earlier
    // choices alone. The last row presses LAYER A under effects and splits, which must move none
    // of them, so it expects 1, 1, 2 again.
    for (const auto& c : { Case { 2, 2, 0, 0, 2 }, Case { 1, 1, 0, 1, 2 }, Case { 0, 1, 1, 1, 2 }, Case { 3, 0, 1, 1, 2 } })
    {
        click (o.sectionButtons[(size_t) c.section]);
        click (o.layerButtons[(size_t) c.button]);
        SCOPED_TRACE (testing::Message() << "section " << c.section << " button " << c.button);
        EXPECT_EQ (o.canvas.organSub, c.organ);
        EXPECT_EQ (o.canvas.pianoSub, c.piano);
        EXPECT_EQ (o.canvas.synthSub, c.synth);
    }
    o.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayCatalogue, EnvelopeKnobsLeaveAStandaloneSynthsVoiceAlone)
{
    StandaloneSynth f;
    ASSERT_NE (f.instance, nullptr);
    ASSERT_EQ (f.engine.resolveStandaloneNordSectionChannel (0, 2, 0), 0);
    Overlay o (f.engine, 0);
    // The test never sets the section: the overlay has to open on the synth because that is what
    // layer 0 plays.
    ASSERT_EQ (o.currentSection, 2);
    EXPECT_EQ (o.resolveCurrentUnison(), 2) << "the unison the synth plays";

    for (auto* knob : { &o.attackSlider, &o.decaySlider, &o.releaseSlider, &o.oscCtrlSlider })
    {
        // A JUCE slider sends no notification when set to the value it already has, so a knob
        // resting at 64 goes to 65 instead. Each knob thus really runs its handler.
        knob->setValue (knob->getValue() == 64.0 ? 65.0 : 64.0, juce::sendNotificationSync);
        EXPECT_EQ (f.instance->getUnison(), 2);
        EXPECT_EQ (f.instance->getSynthVoiceMode(), 2);
        // Compared with a tolerance because glide is a float fraction; the other voice settings
        // are whole numbers and must match exactly.
        EXPECT_NEAR (f.instance->getSynthGlide(), 40.0f / 127.0f, 1.0e-6f);
        EXPECT_EQ (f.instance->getSynthVibratoMode(), 3);
    }
    EXPECT_FALSE (f.engine.nordSession.active) << "an envelope knob makes no program";

    // A value the mirror writes is not the player's edit.
    f.instance->setSynthUnison (1);
    o.refreshing = true;
    // The notification has to be synchronous, so that the handler runs while `refreshing` is still
    // set. An asynchronous one would arrive after the flag is cleared and count as the player's
    // edit.
    o.attackSlider.setValue (10.0, juce::sendNotificationSync);
    o.refreshing = false;
    EXPECT_EQ (f.instance->getUnison(), 1);
    o.detachFromProcessor();
}

// The envelope knobs write into a record that also holds the voice settings, so each edit has to
// carry those along. The four fields get different values, so one stored in another's place would
// show.
TEST (NordOverlayCatalogue, EnvelopeKnobsPassTheProgramsVoiceAndTheResolvedUnison)
{
    EngineWithProgram f;
    auto& program = f.engine.nordSession.program;
    Overlay o (f.engine, 0);
    o.synthLayer = 1;
    auto& synth = program.synth.layers[1];
    synth.unison = 3;
    synth.voiceMode = 1;
    synth.glide = 77;
    synth.vibratoMode = 4;
    program.piano.layers[0].unison = 1;
    o.pianoLayer = 0;

    // No layer plays the program's sub-layers here, so the program's record gives the unison, per section.
    struct Case { int section, unison; };
    // Only the synth section reads the synth record's 3. The piano, organ and effects sections all
    // give 1, the value set on piano sub-layer 0.
    for (const auto& c : { Case { 2, 3 }, Case { 1, 1 }, Case { 0, 1 }, Case { 3, 1 } })
    {
        o.currentSection = c.section;
        EXPECT_EQ (o.resolveCurrentUnison(), c.unison) << c.section;
    }

    // The loop above left the section at 3, and the unison an edit carries depends on the section,
    // so it is set back to the synth first.
    o.currentSection = 2;
    o.decaySlider.setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (synth.ampEnvDecay, 100);
    EXPECT_EQ (synth.unison, 3);
    EXPECT_EQ (synth.voiceMode, 1);
    EXPECT_EQ (synth.glide, 77);
    EXPECT_EQ (synth.vibratoMode, 4);

    // Out of the synth section the knobs carry the piano sub-layer's unison into the synth record.
    o.currentSection = 1;
    o.attackSlider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (synth.ampEnvAttack, 12);
    // It was 3 until this edit. The attack still lands in the synth record from the piano section,
    // but the unison written with it is the piano's 1.
    EXPECT_EQ (synth.unison, 1);
    o.detachFromProcessor();
}

TEST (NordOverlayCatalogue, EffectButtonsWithShift)
{
    EngineWithProgram f;
    Overlay o (f.engine, 0);
    o.currentSection = 1;
    o.sectionChosenByUser = true;
    o.pianoLayer = 0;
    // Returns a fresh copy from the program on each call, so every check reads the current state.
    // Changing `state` below therefore has no effect until it is handed back through
    // setNordProgramLayerFx.
    const auto fx = [&] { return f.engine.nordSession.program.piano.layers[0].fx; };

    auto state = fx();
    state.mod1On = true;
    state.mod1Type = 2;
    state.compOn = true;
    f.engine.setNordProgramLayerFx (0, 1, 0, state);

    {
        // Shift is held from here to the closing brace, where the destructor clears JUCE's global
        // modifiers. The plain click after the block relies on that.
        ShiftHeld shift;
        click (o.fxButtons[0]); // FX 1 with Shift: next type, never switched off
        EXPECT_EQ (fx().mod1Type, 3);
        EXPECT_TRUE (fx().mod1On);
        click (o.fxButtons[2]); // COMP ignores Shift and toggles
        EXPECT_FALSE (fx().compOn);
    }
    click (o.fxButtons[0]); // a plain click switches FX 1 off and keeps its type
    EXPECT_FALSE (fx().mod1On);
    EXPECT_EQ (fx().mod1Type, 3);
    o.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayCatalogue, OverflowItemsDoWhatTheirButtonsDo)
{
    EngineWithProgram f;
    Overlay o (f.engine, 0);
    o.setSize (1400, 900);
    int imports = 0;
    o.onImportRequest = [&] (int) { ++imports; };

    const int scene = f.engine.nordSession.program.activeScene;
    o.runStageOverflowItem (1);
    EXPECT_NE (f.engine.nordSession.program.activeScene, scene);
    o.runStageOverflowItem (2);
    EXPECT_TRUE (o.consoleMode);
    // The button names the mode it leads to, so it offers the studio while the console is showing.
    // The literal is split because a hex escape takes every hex digit that follows: "\xba" and the
    // "d" of "dio" would otherwise merge into one escape.
    EXPECT_EQ (o.consoleButton.getButtonText(), utf8 ("Est\xc3\xba" "dio"));
    o.runStageOverflowItem (6);
    EXPECT_EQ (imports, 1);
    // Item 21 selects section 1 and item 31 further down selects layer 1, so the units digit is
    // the index in each group.
    o.runStageOverflowItem (21);
    EXPECT_EQ (o.currentSection, 1);
    EXPECT_TRUE (o.sectionChosenByUser);

    // A layer item selects; choosing the ticked layer again leaves it sounding, where a second button click mutes.
    o.pianoLayer = 0;
    // Read beforehand because the checks compare with whatever the program starts with: the
    // repeated menu choice must leave this state as it is, and the button press must invert it.
    const bool bOn = f.engine.isEffectiveNordSubLayerActive (0, 1, 1);
    o.runStageOverflowItem (31);
    EXPECT_EQ (o.pianoLayer, 1);
    o.runStageOverflowItem (31);
    EXPECT_EQ (f.engine.isEffectiveNordSubLayerActive (0, 1, 1), bOn);
    click (o.layerButtons[1]);
    EXPECT_NE (f.engine.isEffectiveNordSubLayerActive (0, 1, 1), bOn);

    // 24 and 33 are the first numbers past the four sections and the three layers, and 7 follows
    // the import item. 0 is what a JUCE popup menu returns when it is dismissed, so it must do
    // nothing.
    for (const int nothing : { 0, 7, 24, 33, 99 })
        o.runStageOverflowItem (nothing);
    EXPECT_EQ (o.currentSection, 1);
    EXPECT_EQ (o.pianoLayer, 1);
    EXPECT_EQ (imports, 1);
    o.detachFromProcessor();
}

TEST (NordOverlayCatalogue, OrganSwitchesKeepTheOthersAndTheFamilysVibrato)
{
    // Before a program exists the pressed switch is the only one on.
    {
        EmptyEngine f;
        Overlay o (f.engine, 0);
        click (o.percFastButton);
        ASSERT_TRUE (f.engine.nordSession.active);
        const auto& l = f.engine.nordSession.program.organ.layers[0];
        EXPECT_FALSE (l.percussionOn);
        EXPECT_FALSE (l.percussionThird);
        EXPECT_TRUE (l.percussionFast);
        EXPECT_FALSE (l.percussionSoft);
        o.detachFromProcessor();
    }

    EngineWithProgram f;
    Overlay o (f.engine, 0);
    // Layer B rather than the first, so a handler that always wrote to layer 0 would fail.
    o.organLayer = 1;
    auto& organ = f.engine.nordSession.program.organ;
    auto& l = organ.layers[1];
    l.percussionOn = true;
    l.percussionThird = false;
    l.percussionFast = true;
    l.percussionSoft = false;
    // The same order as the `before` and `after` arrays, since index `i` has to mean the same
    // switch in all three.
    juce::TextButton* const buttons[] = { &o.percOnButton, &o.percThirdButton, &o.percFastButton, &o.percSoftButton };
    for (int i = 0; i < 4; ++i)
    {
        // Copies of the four flags, not references, so they keep the state from before the press.
        // Presses accumulate over the loop: the start on, off, on, off ends as off, on, off, on,
        // which covers both directions.
        const bool before[] = { l.percussionOn, l.percussionThird, l.percussionFast, l.percussionSoft };
        click (*buttons[i]);
        const bool after[] = { l.percussionOn, l.percussionThird, l.percussionFast, l.percussionSoft };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (after[k], k == i ? ! before[k] : before[k]) << "pressed " << i << ", switch " << k;
    }

    // VIB / CHOR flips the switch and keeps the vibrato setting of the layer's organ family.
    struct Family { int model; int32_t NordOrganSectionState::*mode; int value; };
    // Each family keeps its vibrato setting in its own field of the organ section, and the layer's
    // model decides which applies: 1 for Vox, 2 for Farfisa, 0 for B3. The pointer to member picks
    // the field to set and to check.
    for (const auto& c : { Family { 1, &NordOrganSectionState::voxVibratoMode, 2 },
                           Family { 2, &NordOrganSectionState::farfisaVibratoMode, 3 },
                           Family { 0, &NordOrganSectionState::b3VibratoMode, 5 } })
    {
        l.model = c.model;
        organ.*c.mode = c.value;
        // Read anew in each round, because the previous press left the switch flipped.
        const bool on = l.vibratoOn;
        click (o.vibChorusButton);
        EXPECT_NE (l.vibratoOn, on) << c.model;
        EXPECT_EQ (organ.*c.mode, c.value) << c.model;
    }
    o.detachFromProcessor();
}

// Button 3, FM, alternates between banks 2 and 3, while buttons 1 and 2 go straight to banks 1 and
// 4.
TEST (NordOverlayCatalogue, SynthEngineButtonsChooseTheBankAndFmSwitchesBetweenItsTwo)
{
    installNordInstanceSynthEngine();
    EngineWithProgram f;
    Overlay o (f.engine, 0);
    o.synthLayer = 1;
    auto& layer = f.engine.nordSession.program.synth.layers[1];
    layer.useOscillator = true;
    layer.oscBank = 2;

    struct Press { int button; int bank; };
    // Starting from bank 2, FM gives 3, then 2 again. Button 1 gives bank 1 and button 2 gives
    // bank 4. The last FM press comes from bank 4 and lands on 2, so entering FM from another bank
    // starts at 2 and only a press on bank 2 moves to 3.
    for (const auto& p : { Press { 3, 3 }, Press { 3, 2 }, Press { 1, 1 }, Press { 2, 4 }, Press { 3, 2 } })
    {
        click (o.synthEngineButtons[(size_t) p.button]);
        EXPECT_TRUE (layer.useOscillator) << p.button;
        EXPECT_EQ ((int) layer.oscBank, p.bank) << "after " << o.synthEngineButtons[(size_t) p.button].getButtonText();
    }
    o.detachFromProcessor();
}

TEST (NordOverlayCatalogue, MapearMidiSwitchesTheEnclosingLearnHost)
{
    EmptyEngine f;
    Overlay o (f.engine, 0);

    // Outside a learning window the button changes nothing.
    click (o.midiLearnButton);
    EXPECT_EQ (o.midiLearnButton.getButtonText(), "Mapear MIDI");
    EXPECT_FALSE (o.canvas.learnMode);

    LearningWindow window;
    // Makes the window the overlay's parent, which is how the button finds a learn host; the first
    // click had no parent to search.
    window.addAndMakeVisible (o);
    click (o.midiLearnButton);
    EXPECT_TRUE (window.learning);
    EXPECT_EQ (o.midiLearnButton.getButtonText(), "Concluir mapa");
    EXPECT_TRUE (o.midiLearnButton.getToggleState());
    EXPECT_TRUE (o.canvas.learnMode);

    // A clicked drawbar arms its panel parameter through the canvas's learn hook.
    faithful::Id drawbar = 0;
    // Takes the lowest drawbar id from the panel's own item list, so the test does not depend on a
    // fixed number. Ids start at 1, which leaves 0 to mean that none was found.
    for (faithful::Id id = 1; id < faithful::keyboardId && drawbar == 0; ++id)
        if (faithful::item (id).kind == faithful::Kind::Drawbar)
            drawbar = id;
    ASSERT_NE (drawbar, 0);
    ASSERT_TRUE (o.canvas.onMidiLearn != nullptr);
    o.canvas.onMidiLearn (drawbar, false);
    // Asserted, not merely expected, because the next line reads element 0.
    ASSERT_EQ (window.arms.size(), 1u);
    EXPECT_EQ (window.arms[0].first, "param");
    EXPECT_EQ (o.canvas.learnTargetId, drawbar);

    click (o.midiLearnButton);
    EXPECT_FALSE (window.learning);
    EXPECT_EQ (o.midiLearnButton.getButtonText(), "Mapear MIDI");
    EXPECT_FALSE (o.midiLearnButton.getToggleState());
    // The window is declared after the overlay and so is destroyed first. Taking the overlay out
    // beforehand ends the parent link while both are alive, and only after the last press, which
    // still needed the learn host.
    window.removeChildComponent (&o);
    o.detachFromProcessor();
}

// An EQ edit on a layer that is playing has two destinations, the host parameter and the program's
// effect record, and one slider move must reach both.
TEST (NordOverlayCatalogue, EqOnABoundLayerMovesTheHostParameterThenTheProgram)
{
    StandaloneSynth f;
    f.engine.ensureActiveNordProgramForLayer (0);
    Overlay o (f.engine, 0);
    o.currentSection = 2;
    o.synthLayer = 0;
    // Binds the EQ sliders to layer 0's host parameters, which the assertion below confirms.
    o.refreshStateFromEngine();
    ASSERT_EQ (o.eqAttachmentLayer, 0);
    auto* bass = f.engine.layers[0].nAmpBass;
    ASSERT_NE (bass, nullptr);

    o.eqBassSlider.setValue (6.0, juce::sendNotificationSync);
    // The tolerance of 0.05 dB is half the slider's 0.1 dB step, so a value one step off would
    // fail.
    EXPECT_NEAR (bass->get(), 6.0f, 0.05f);
    EXPECT_EQ (f.engine.nordSession.program.synth.layers[0].fx.eqBass, 24) << "6 dB in quarter decibels";

    // The mirror writing the slider is not an edit: the program keeps what it has.
    o.refreshing = true;
    // Stored as an edit, this would have become -36, four steps per decibel, so the 24 checked
    // below shows that nothing was written to the program.
    o.eqBassSlider.setValue (-9.0, juce::sendNotificationSync);
    o.refreshing = false;
    EXPECT_EQ (f.engine.nordSession.program.synth.layers[0].fx.eqBass, 24);
    o.detachFromProcessor();
}

TEST (NordOverlayCatalogue, FirstCrossfadePressMakesAProgramWithTheDefaultPoints)
{
    EmptyEngine f;
    Overlay o (f.engine, 0);
    click (o.xfadeButton);
    ASSERT_TRUE (f.engine.nordSession.active);
    const auto& s = f.engine.nordSession.program.split;
    // The press creates the program and sets the widths but does not turn the split on.
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.lowPosition, 2);
    EXPECT_EQ (s.midPosition, 4);
    EXPECT_EQ (s.highPosition, 6);
    // A single press moves all three widths together to the first step.
    EXPECT_EQ (s.lowWidth, 1);
    EXPECT_EQ (s.midWidth, 1);
    EXPECT_EQ (s.highWidth, 1);
    o.detachFromProcessor();
}

} // namespace overlaycatalogue
