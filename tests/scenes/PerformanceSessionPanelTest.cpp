// The performance panel's tap tempo, its pad-volume learn target, its controls and their hooks, its layout at the
// sizes the main window gives it, and the scene on air lit among the scene buttons.

#include "midi/BelvarionMidiLearnTarget.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "scenes/PerformanceSessionPanel.h"
#include "tests/support/TestEnvironment.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
    struct SessionRig
    {
        PadSynthProcessor synth;
        PerformanceSessionPanel panel { synth };
        BelvarionLive::Banco bank {};
        std::vector<std::pair<int, double>> stored;

        explicit SessionRig (int active)
        {
            bank[2].filled = true;
            bank[2].name = "Abertura";
            bank[2].bpm = 90.0;
            panel.atualizar (bank.data(), BelvarionLive::Setlist(), active, false, false, 0);
            panel.aoSalvarDetalhes = [this] (int index, const BelvarionLive::Cena& c)
            {
                stored.emplace_back (index, c.bpm);
                EXPECT_EQ (c.name, "Abertura") << "the other details go back as they were";
            };
        }
    };
}

TEST (PerformanceSessionPanel, TapsSetTheTempoOfTheSceneOnAirWithinTheirWindow)
{
    struct Case { juce::uint32 first, second; double bpm; };
    const Case cases[] = {
        { 1000, 1500, 120.0 },
        { 1000, 1200, 300.0 },
        { 1000, 3000, 30.0 },
        { 0xffffff00u, 0x000000f4u, 120.0 },   // the millisecond counter wrapped between the taps
    };

    for (const auto& c : cases)
    {
        SessionRig rig (2);
        EXPECT_FALSE (rig.panel.tocar (c.first)) << "a first tap only starts the count";
        EXPECT_TRUE (rig.panel.tocar (c.second));
        ASSERT_EQ (rig.stored.size(), 1u);
        EXPECT_EQ (rig.stored[0].first, 2);
        EXPECT_DOUBLE_EQ (rig.stored[0].second, c.bpm);
        EXPECT_EQ (rig.panel.ultimoToque(), c.second);
    }

    // Too quick, too slow, or no scene on air: nothing stored, but the tap still counts as the previous one.
    for (auto [active, gap] : { std::pair<int, juce::uint32> { 2, 199 }, { 2, 2001 }, { -1, 500 } })
    {
        SessionRig rig (active);
        rig.panel.tocar (5000);
        EXPECT_FALSE (rig.panel.tocar (5000 + gap));
        EXPECT_TRUE (rig.stored.empty());
        EXPECT_TRUE (rig.panel.temToqueAnterior());
        EXPECT_EQ (rig.panel.ultimoToque(), 5000 + gap);
    }

    // The tempo hook goes first; a tempo it did not keep is no stored tempo, and the scene keeps its own.
    for (const bool kept : { true, false })
    {
        SessionRig rig (2);
        std::vector<double> tapped;
        rig.panel.aoMarcarAndamento = [&tapped, kept] (int index, const BelvarionLive::Cena& c)
        {
            EXPECT_EQ (index, 2);
            tapped.push_back (c.bpm);
            return kept;
        };
        rig.panel.tocar (1000);
        EXPECT_EQ (rig.panel.tocar (1500), kept);
        EXPECT_EQ (rig.panel.andamentoRecusado(), ! kept);
        ASSERT_EQ (tapped.size(), 1u);
        EXPECT_DOUBLE_EQ (tapped[0], 120.0);
        EXPECT_TRUE (rig.stored.empty()) << "the details hook does not hear of it as well";
        EXPECT_DOUBLE_EQ (rig.panel.cena (2).bpm, kept ? 120.0 : 90.0);
        rig.panel.tocar (1550);
        EXPECT_FALSE (rig.panel.andamentoRecusado()) << "a tap too quick to set a tempo refused none";
    }
}

TEST (PerformanceSessionPanel, PadVolumeIsTaggedAsLearnTargetOnlyWithAProcessorAndAParameter)
{
    SessionRig rig (-1);
    PadProcessor pad;
    auto& props = rig.panel.padVolumeSlider().getProperties();

    rig.panel.setPadVolumeMidiLearnTarget (&pad, nullptr);
    rig.panel.setPadVolumeMidiLearnTarget (nullptr, pad.getParameters()[0]);
    EXPECT_FALSE (props.contains (BelvarionMidiLearnTarget::processorPointerProperty));

    juce::AudioProcessorParameter* volume = nullptr;

    for (auto* p : pad.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == "padVolume")
            volume = p;

    ASSERT_NE (volume, nullptr);
    rig.panel.setPadVolumeMidiLearnTarget (&pad, volume);
    EXPECT_EQ ((int) props[BelvarionMidiLearnTarget::parameterIndexProperty], volume->getParameterIndex());
    EXPECT_EQ (props[BelvarionMidiLearnTarget::displayNameProperty].toString(), "Pad Volume");
}

//==============================================================================
// The controls and their hooks.

namespace
{
    /** Every hook of the panel, recording what it was called with as "<hook>:<argument>". */
    struct HookRecorder
    {
        explicit HookRecorder (PerformanceSessionPanel& p)
        {
            auto note = [this] (const juce::String& what) { calls.add (what); };
            p.aoCarregar = [note] (int n) { note ("load:" + juce::String (n)); };
            p.aoPassarPorVazias = [note] (const juce::Array<int>& empty)
            {
                juce::StringArray numbers;

                for (int n : empty)
                    numbers.add (juce::String (n));

                note ("passed:" + numbers.joinIntoString ("+"));
            };
            p.aoGravar = [note] (int n) { note ("record:" + juce::String (n)); };
            p.aoApagar = [note] (int n) { note ("delete:" + juce::String (n)); };
            p.aoSalvarDetalhes = [this, note] (int n, const BelvarionLive::Cena& c) { details = c; note ("details:" + juce::String (n)); };
            p.aoAtualizarSetlist = [this, note] (const BelvarionLive::Setlist& s) { setlist = s; note ("setlist"); };
            p.aoPanico = [note] { note ("panic"); };
            p.aoPianoSeguro = [note] { note ("safePiano"); };
            p.aoTestarPalco = [note] { note ("stageTest"); };
            p.aoAutoPatch = [note] { note ("autoPatch"); };
            p.aoPlayback = [note] { note ("playback"); };
            p.aoPadContinuo = [note] { note ("pad"); };
            p.aoSustain = [note] (bool on) { note ("sustain:" + juce::String (on ? 1 : 0)); };
            p.aoTransposicao = [note] (int t) { note ("transpose:" + juce::String (t)); };
            p.aoVolumeDoPad = [note] (float v) { note ("padVolume:" + juce::String (v, 2)); };
            p.aoCanal = [note] (int c) { note ("channel:" + juce::String (c)); };
            p.aoExportar = [note] { note ("export"); };
            p.aoImportar = [note] { note ("import"); };
            p.aoDesfazer = [note] { note ("undo"); };
            p.aoRefazer = [note] { note ("redo"); };
            p.aoFechar = [note] { note ("close"); };
        }

        juce::StringArray calls;
        BelvarionLive::Cena details;
        BelvarionLive::Setlist setlist;
    };

    /** A press through the button's own click path (delivered on the message loop). */
    void press (juce::Button* button)
    {
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        belvarion::test::pumpMessages (5);
    }

    BelvarionLive::Setlist setlistOf (std::initializer_list<int> scenes, int pos)
    {
        BelvarionLive::Setlist s;
        s.name = "Culto";

        for (int scene : scenes)
            s.entradas[(size_t) s.size++] = scene;

        s.pos = pos;
        return s;
    }
}

TEST (PerformanceSessionPanel, EveryControlCallsItsOwnHookThroughItsClick)
{
    PadSynthProcessor synth;
    PerformanceSessionPanel panel { synth };
    panel.setSize (1000, 640);
    HookRecorder hooks (panel);

    BelvarionLive::Banco bank {};
    bank[3].filled = true;
    panel.atualizar (bank.data(), BelvarionLive::Setlist(), 3, false, false, 2);

    struct Case { const char* text; const char* call; };
    const Case cases[] = {
        { "CARREGAR CENA", "load:6" },      // the scene picked below, not the one on air
        { "GRAVAR SOM ATUAL", "record:6" },
        { "APAGAR", "delete:6" },
        { "SALVAR DETALHES", "details:6" },
        { "PANIC", "panic" },
        { "PIANO SEGURO", "safePiano" },
        { "TESTAR PALCO", "stageTest" },
        { "AUTO PATCH", "autoPatch" },
        { "PLAYBACK", "playback" },
        { "PAD CONTÍNUO", "pad" },
        { "SUSTAIN", "sustain:1" },         // the opposite of what shows
        { "-", "transpose:1" },             // one below the 2 shown
        { "+", "transpose:3" },
        { "C1", "channel:0" },
        { "C14", "channel:13" },
        { "EXPORTAR DEZAV", "export" },
        { "IMPORTAR DEZAV", "import" },
        { "DESFAZER", "undo" },
        { "REFAZER", "redo" },
        { "+ SETLIST", "setlist" },
        { "FECHAR", "close" },
    };

    press (panel.botao ("7"));
    ASSERT_EQ (panel.getSelecionada(), 6);

    for (const auto& c : cases)
    {
        hooks.calls.clear();
        auto* button = panel.botao (juce::String::fromUTF8 (c.text));
        ASSERT_NE (button, nullptr) << c.text;
        EXPECT_TRUE (button->isVisible()) << c.text;
        EXPECT_FALSE (button->getBounds().isEmpty()) << c.text << ": laid out";
        press (button);
        EXPECT_EQ (hooks.calls.joinIntoString (","), c.call) << c.text;
    }

    // The knob moved by the player reports its level; set by the window it stays quiet.
    hooks.calls.clear();
    panel.mostrarVolumeDoPad (0.4f);
    EXPECT_TRUE (hooks.calls.isEmpty());
    EXPECT_DOUBLE_EQ (panel.padVolumeSlider().getValue(), 0.4);
    panel.padVolumeSlider().setValue (1.2, juce::sendNotificationSync);
    EXPECT_EQ (hooks.calls.joinIntoString (","), "padVolume:1.20");
    EXPECT_EQ (panel.padVolumeSlider().getMaximum(), 1.5) << "the knob reaches the pad's whole range";

    // Undo and redo are only pressable with a step to take.
    panel.mostrarHistorico (false, true);
    EXPECT_FALSE (panel.botao ("DESFAZER")->isEnabled());
    EXPECT_TRUE (panel.botao ("REFAZER")->isEnabled());
}

TEST (PerformanceSessionPanel, PreviousAndNextFollowTheSetlistOrTheSceneOnAirPastEmptyScenes)
{
    PadSynthProcessor synth;
    PerformanceSessionPanel panel { synth };
    BelvarionLive::Banco full {}, some {};

    for (auto& c : full)
        c.filled = true;

    for (int i : { 0, 1, 2, 3, 7 })
        some[(size_t) i].filled = true;

    struct Case { const BelvarionLive::Banco& bank; BelvarionLive::Setlist setlist; int active, picked, previous, next; };
    const Case cases[] = {
        { full, {}, 4, 0, 3, 5 },
        { full, {}, 9, 0, 8, -1 },                          // past the last scene: nothing
        { full, {}, 0, 0, -1, 1 },
        { full, {}, -1, 6, 5, 7 },                          // nothing on air: the scene picked
        { full, setlistOf ({ 4, 7, 2 }, 1), 7, 0, 4, 2 },
        { full, setlistOf ({ 4, 7, 2 }, 2), 2, 0, 7, -1 },  // the setlist's end
        { full, setlistOf ({ 4, 7, 2 }, -1), 2, 0, 7, -1 }, // no position: where the scene on air stands
        { full, setlistOf ({ 4, 7, 2 }, -1), -1, 0, -1, 4 },
        // Empty scenes are passed over, in the setlist (scenes 3, 6, 1, 2 with 6 empty) and without one.
        { some, setlistOf ({ 2, 5, 0, 1 }, 0), 2, 2, -1, 0 },
        { some, setlistOf ({ 2, 5, 0, 1 }, 2), 0, 0, 2, 1 },
        { some, setlistOf ({ 2, 5, 0, 1 }, 3), 1, 1, 0, -1 },
        { some, setlistOf ({ 2, 5, 6 }, 0), 2, 2, -1, -1 },    // nothing recorded after it
        { some, {}, 3, 3, 2, 7 },
        { some, {}, 7, 7, 3, -1 },
    };

    for (const auto& c : cases)
    {
        panel.atualizar (c.bank.data(), c.setlist, c.active, false, false, 0);
        panel.selecionar (c.picked);
        EXPECT_EQ (panel.vizinha (-1), c.previous) << "active " << c.active << ", size " << c.setlist.size;
        EXPECT_EQ (panel.vizinha (1), c.next) << "active " << c.active << ", size " << c.setlist.size;
    }

    HookRecorder hooks (panel);
    panel.atualizar (full.data(), setlistOf ({ 4, 7, 2 }, 0), 4, false, false, 0);
    press (panel.botao (juce::String::fromUTF8 ("PRÓXIMA")));
    press (panel.botao ("ANTERIOR"));
    EXPECT_EQ (hooks.calls.joinIntoString (","), "load:7,load:-1");

    // The empty scenes passed are told before the load, in both directions; without a scene after them, only told.
    hooks.calls.clear();
    panel.atualizar (some.data(), setlistOf ({ 2, 5, 6, 0, 1 }, 0), 2, false, false, 0);
    press (panel.botao (juce::String::fromUTF8 ("PRÓXIMA")));
    panel.atualizar (some.data(), setlistOf ({ 2, 5, 6, 0, 1 }, 3), 0, false, false, 0);
    press (panel.botao ("ANTERIOR"));
    panel.atualizar (some.data(), setlistOf ({ 2, 5 }, 0), 2, false, false, 0);
    press (panel.botao (juce::String::fromUTF8 ("PRÓXIMA")));
    EXPECT_EQ (hooks.calls.joinIntoString (","), "passed:5+6,load:0,passed:6+5,load:2,passed:5,load:-1");
}

TEST (PerformanceSessionPanel, StepsThroughASetlistThatComesBackToASceneNameThePositionTheyStepTo)
{
    PadSynthProcessor synth;
    PerformanceSessionPanel panel { synth };
    BelvarionLive::Banco bank {};

    for (int i : { 0, 1, 2 })
        bank[(size_t) i].filled = true;

    // The service 1, 2, 1, 3, standing on its second scene 1: its neighbours are positions 2 and 4, not the first 1's.
    struct Case { int pos, active, previous, previousAt, next, nextAt; };
    const Case cases[] = {
        { 2, 0, 1, 1, 2, 3 },
        { 0, 0, -1, -1, 1, 1 },
        { 1, 1, 0, 0, 0, 2 },
        { -1, 0, -1, -1, 1, 1 },   // no position: the first one of the scene on air
    };

    for (const auto& c : cases)
    {
        panel.atualizar (bank.data(), setlistOf ({ 0, 1, 0, 2 }, c.pos), c.active, false, false, 0);
        int at = -9;
        EXPECT_EQ (panel.vizinha (-1, nullptr, &at), c.previous) << "position " << c.pos;
        EXPECT_EQ (at, c.previousAt) << "position " << c.pos;
        EXPECT_EQ (panel.vizinha (1, nullptr, &at), c.next) << "position " << c.pos;
        EXPECT_EQ (at, c.nextAt) << "position " << c.pos;
    }

    // The buttons hand the position over with the scene; a step with nowhere to go, or without a setlist, loads by
    // scene as before.
    HookRecorder hooks (panel);
    panel.aoCarregarDoSetlist = [&hooks] (int scene, int position)
    {
        hooks.calls.add ("loadAt:" + juce::String (scene) + "@" + juce::String (position));
    };
    panel.atualizar (bank.data(), setlistOf ({ 0, 1, 0, 2 }, 2), 0, false, false, 0);
    press (panel.botao (juce::String::fromUTF8 ("PRÓXIMA")));
    press (panel.botao ("ANTERIOR"));
    panel.atualizar (bank.data(), setlistOf ({ 0, 1, 0, 2 }, 3), 2, false, false, 0);
    press (panel.botao (juce::String::fromUTF8 ("PRÓXIMA")));
    panel.atualizar (bank.data(), {}, 1, false, false, 0);
    press (panel.botao (juce::String::fromUTF8 ("PRÓXIMA")));
    EXPECT_EQ (hooks.calls.joinIntoString (","), "loadAt:2@3,loadAt:1@1,load:-1,load:2");
}

TEST (PerformanceSessionPanel, ThePickFollowsEverySceneGoingOnAirAndSurvivesOtherRefreshes)
{
    PadSynthProcessor synth;
    PerformanceSessionPanel panel { synth };
    BelvarionLive::Banco bank {};
    bank[0].filled = bank[2].filled = bank[5].filled = true;
    bank[0].name = "Abertura";

    panel.atualizar (bank.data(), {}, 2, false, false, 0);
    EXPECT_EQ (panel.getSelecionada(), 2);

    // The player picks another scene: refreshes with the same scene on air keep the pick.
    panel.selecionar (5);
    panel.atualizar (bank.data(), {}, 2, false, false, 0);
    EXPECT_EQ (panel.getSelecionada(), 5);

    // A scene goes on air (from here, a chip, a key or a pedal): it is the one picked, with its details, so that
    // "GRAVAR SOM ATUAL" offers to replace the scene that sounds.
    panel.atualizar (bank.data(), {}, 0, false, false, 0);
    EXPECT_EQ (panel.getSelecionada(), 0);
    EXPECT_EQ (panel.editor (0).getText(), "Abertura");
    EXPECT_TRUE (panel.textoDoTitulo().startsWith ("CENA 1")) << panel.textoDoTitulo();

    // No scene on air any more (the scene deleted): the pick stays where it was.
    panel.atualizar (bank.data(), {}, -1, false, false, 0);
    EXPECT_EQ (panel.getSelecionada(), 0);
}

TEST (PerformanceSessionPanel, SetlistEditsKeepThePositionOnItsEntry)
{
    PadSynthProcessor synth;
    PerformanceSessionPanel panel { synth };
    panel.setSize (1000, 640);
    HookRecorder hooks (panel);
    BelvarionLive::Banco bank {};

    const auto show = [&] (const BelvarionLive::Setlist& s) { panel.atualizar (bank.data(), s, -1, false, false, 0); };
    const auto entries = [] (const BelvarionLive::Setlist& s)
    {
        juce::StringArray out;

        for (int i = 0; i < s.size; ++i)
            out.add (juce::String (s.entradas[(size_t) i]));

        return out.joinIntoString (" ") + " @" + juce::String (s.pos);
    };

    // "+ SETLIST" appends the scene picked; a full setlist takes no more.
    show (setlistOf ({ 1, 2 }, 1));
    panel.selecionar (5);
    press (panel.botao ("+ SETLIST"));
    EXPECT_EQ (entries (hooks.setlist), "1 2 5 @1");

    BelvarionLive::Setlist full;
    full.size = BelvarionLive::maxSetlist;
    show (full);
    hooks.calls.clear();
    panel.adicionarNaSetlist();
    EXPECT_TRUE (hooks.calls.isEmpty());

    struct Case { std::initializer_list<int> scenes; int pos; const char* button; int row; const char* after; };
    const Case cases[] = {
        { { 3, 4, 5, 6 }, 2, "REMOVER", 0, "4 5 6 @1" },   // before the position: it moves down with its entry
        { { 3, 4, 5, 6 }, 2, "REMOVER", 3, "3 4 5 @2" },   // after it: unchanged
        { { 3, 4, 5, 6 }, 2, "REMOVER", 2, "3 4 6 @2" },   // its own entry: the next one takes the place
        { { 3, 4, 5, 6 }, 3, "REMOVER", 3, "3 4 5 @2" },   // the last entry: the new last one
        { { 3 }, 0, "REMOVER", 0, " @-1" },
        { { 3, 4, 5, 6 }, 2, "SUBIR", 2, "3 5 4 6 @1" },   // the entry at the position moves, the position follows
        { { 3, 4, 5, 6 }, 1, "SUBIR", 2, "3 5 4 6 @2" },   // swapped with the entry at the position
        { { 3, 4, 5, 6 }, 2, "DESCER", 0, "4 3 5 6 @2" },
        { { 3, 4, 5, 6 }, 2, "SUBIR", 0, "" },             // nowhere to go: no change is sent
        { { 3, 4, 5, 6 }, 2, "DESCER", 3, "" },
    };

    for (const auto& c : cases)
    {
        show (setlistOf (c.scenes, c.pos));
        panel.listaDaSetlist().selectRow (c.row);
        hooks.calls.clear();
        hooks.setlist = {};
        press (panel.botao (c.button));

        if (juce::String (c.after).isEmpty())
            EXPECT_TRUE (hooks.calls.isEmpty()) << c.button << " " << c.row;
        else
            EXPECT_EQ (entries (hooks.setlist), c.after) << c.button << " " << c.row;
    }

    // The name is sent when typed and confirmed, not when it stays the same.
    show (setlistOf ({ 1 }, 0));
    auto& name = panel.editor (PerformanceSessionPanel::numEditores - 1);
    EXPECT_EQ (name.getText(), "Culto");
    hooks.calls.clear();
    name.setText ("Culto da noite", juce::dontSendNotification);
    name.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    belvarion::test::pumpMessages (5);
    EXPECT_EQ (hooks.setlist.name, "Culto da noite");
    hooks.calls.clear();
    name.setText ("Culto", juce::dontSendNotification);
    name.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    belvarion::test::pumpMessages (5);
    EXPECT_TRUE (hooks.calls.isEmpty());
}

TEST (PerformanceSessionPanel, TypedDetailsGoOutWithTheSceneAndSurviveARefresh)
{
    PadSynthProcessor synth;
    PerformanceSessionPanel panel { synth };
    HookRecorder hooks (panel);
    BelvarionLive::Banco bank {};
    bank[2].filled = true;
    bank[2].name = "Abertura";
    bank[2].song = "Hino 1";
    bank[2].bpm = 90.0;
    bank[2].transition = 0.5;
    panel.atualizar (bank.data(), {}, 2, false, false, 0);
    EXPECT_EQ (panel.getSelecionada(), 2) << "the scene on air is picked first";
    EXPECT_EQ (panel.editor (0).getText(), "Abertura");
    EXPECT_EQ (panel.editor (5).getText(), "90");
    EXPECT_EQ (panel.editor (6).getText(), "0.5");

    panel.editor (1).setText ("Hino 2", juce::dontSendNotification);
    panel.editor (5).setText ("96,5", juce::dontSendNotification);
    panel.editor (6).setText ("rapido", juce::dontSendNotification);

    // A refresh of an unchanged bank keeps what is being typed.
    panel.atualizar (bank.data(), {}, 2, false, false, 0);
    EXPECT_EQ (panel.editor (1).getText(), "Hino 2");

    press (panel.botao ("SALVAR DETALHES"));
    ASSERT_EQ (hooks.calls.joinIntoString (","), "details:2");
    EXPECT_EQ (hooks.details.name, "Abertura");
    EXPECT_EQ (hooks.details.song, "Hino 2");
    EXPECT_DOUBLE_EQ (hooks.details.bpm, 96.5) << "a decimal comma reads as a point";
    EXPECT_DOUBLE_EQ (hooks.details.transition, 0.5) << "a glide that is not a number keeps the stored one";

    // The stored scene changed (saved, or recorded again): the editors show it.
    bank[2].song = "Hino 3";
    panel.atualizar (bank.data(), {}, 2, false, false, 0);
    EXPECT_EQ (panel.editor (1).getText(), "Hino 3");

    // Another scene picked shows its own details.
    press (panel.botao ("1"));
    EXPECT_EQ (panel.editor (1).getText(), "");
    EXPECT_EQ (panel.editor (2).getText(), "Cena");
}

//==============================================================================
// The layout at the sizes the main window gives the page.

namespace
{
    /** What does not show whole or lies on another control, one line each. */
    juce::StringArray layoutFaults (PerformanceSessionPanel& panel)
    {
        juce::StringArray faults;
        const auto inside = panel.getLocalBounds();
        std::vector<juce::Component*> shown;

        for (auto* child : panel.getChildren())
        {
            if (! child->isVisible())
                continue;

            const auto name = child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName();
            const auto b = child->getBounds();

            if (b.isEmpty() || ! inside.contains (b))
                faults.add (name + " " + b.toString() + " is not whole inside " + inside.toString());

            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // The framework's text layout: indents at both ends, then the text on one line.
                const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
                const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f),
                                               2 + juce::jmin (button->getWidth(), button->getHeight()) / 4);
                const auto room = (float) (button->getWidth() - 2 * indent);

                if (font.getStringWidthFloat (button->getButtonText()) > room)
                    faults.add ("\"" + button->getButtonText() + "\" needs " + juce::String (font.getStringWidthFloat (button->getButtonText()), 1)
                                + " px, has " + juce::String (room, 1));

                if (button->getHeight() < PerformanceSessionPanel::minRowHeight)
                    faults.add ("\"" + button->getButtonText() + "\" is " + juce::String (button->getHeight()) + " px high");
            }
            else if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                const auto font = label->getFont();
                const auto room = label->getBorderSize().subtractedFrom (label->getLocalBounds());

                if (font.getStringWidthFloat (label->getText()) > (float) room.getWidth() || font.getHeight() > (float) room.getHeight() + 1.0f)
                    faults.add ("label \"" + label->getText() + "\" does not fit " + room.toString());
            }
            else if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            {
                if (editor->getFont().getHeight() > (float) editor->getHeight())
                    faults.add (name + ": its font is taller than the box");
            }

            shown.push_back (child);
        }

        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                    faults.add (shown[i]->getComponentID() + " " + shown[i]->getBounds().toString() + " lies on "
                                + shown[j]->getComponentID() + " " + shown[j]->getBounds().toString());

        return faults;
    }

    /** The keys a player reads at a glance (the scenes "1" … "10" and the channels "C1" … "C14") not drawn in one
        face, or smaller than the texts of the page's other buttons in rows of their height, one line each. */
    juce::StringArray keyFaceFaults (PerformanceSessionPanel& panel)
    {
        juce::StringArray faults;
        std::optional<juce::Font> keyFace;
        std::map<int, float> othersTallest;   // by the buttons' height
        int keyHeight = 0;

        for (auto* child : panel.getChildren())
        {
            auto* button = dynamic_cast<juce::TextButton*> (child);

            if (button == nullptr || ! button->isVisible())
                continue;

            const auto text = button->getButtonText();
            const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
            const bool key = text.isNotEmpty() && (text.containsOnly ("0123456789") || (text.startsWith ("C") && text.length() > 1 && text.substring (1).containsOnly ("0123456789")));

            // The signs of transpose are drawn, not written.
            if (text == "-" || text == "+")
                continue;

            if (! key)
            {
                auto& tallest = othersTallest[button->getHeight()];
                tallest = juce::jmax (tallest, font.getHeight());
                continue;
            }

            if (! keyFace.has_value())
            {
                keyFace = font;
                keyHeight = button->getHeight();
            }
            else if (font.getHeight() != keyFace->getHeight() || font.isBold() != keyFace->isBold())
                faults.add ("\"" + text + "\" is drawn at " + juce::String (font.getHeight()) + (font.isBold() ? " bold" : "")
                            + ", the first key at " + juce::String (keyFace->getHeight()) + (keyFace->isBold() ? " bold" : ""));
        }

        if (keyFace.has_value() && keyFace->getHeight() < othersTallest[keyHeight])
            faults.add ("the keys are drawn at " + juce::String (keyFace->getHeight()) + ", the page's other buttons at "
                        + juce::String (othersTallest[keyHeight]));

        return faults;
    }
}

TEST (PerformanceSessionPanel, EveryControlShowsWholeAndApartAtThePageSizesOfEveryForm)
{
    // The window's own look, which sizes the buttons' fonts from the form (the desktop's or the compact one).
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    struct Case { int w, h; bool desktop; const char* form; };
    const Case cases[] = {
        { 1196, 536, true, "rail, 1280 x 720 content (and 1920 x 1080, scaled)" },
        { 1196, 516, true, "rail, 1920 x 1080 window" },
        { 1196, 506, true, "rail, 1280 x 720 window" },
        { 960, 372, true, "desktop shell, 960 x 600 content with the console" },
        { 960, 460, false, "compact, 960 x 600 window" },
        { 950, 472, true, "desktop shell without the rail" },
        { 899, 676, false, "compact, tall" },
        { 800, 450, false, "compact, short" },
        { 760, 340, false, "compact, the smallest window" },
        { 2460, 1200, true, "a large rail window" },
    };

    for (const auto& c : cases)
    {
        PadSynthProcessor synth;
        juce::Component window;
        window.getProperties().set ("solmeaDesktopShell", c.desktop);
        PerformanceSessionPanel panel { synth };
        window.addAndMakeVisible (panel);
        window.setSize (c.w, c.h);

        // The longest texts the panel shows.
        BelvarionLive::Banco bank {};
        bank[9].filled = true;
        BelvarionLive::Setlist setlist;
        panel.atualizar (bank.data(), setlist, 9, true, true, -12);
        panel.setBounds (0, 0, c.w, c.h);

        const auto faults = layoutFaults (panel);
        EXPECT_TRUE (faults.isEmpty()) << c.form << " " << c.w << "x" << c.h << ":\n" << faults.joinIntoString ("\n");
        const auto faces = keyFaceFaults (panel);
        EXPECT_TRUE (faces.isEmpty()) << c.form << " " << c.w << "x" << c.h << ":\n" << faces.joinIntoString ("\n");
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (PerformanceSessionPanel, TheTitleSaysTheDeskHoldsChangesMadeAfterTheSceneOnAir)
{
    SessionRig rig (2);
    const auto plain = rig.panel.textoDoTitulo();
    EXPECT_TRUE (plain.endsWith ("NO AR: 3")) << plain;

    rig.panel.mostrarAjustesMantidos (2);
    EXPECT_EQ (rig.panel.textoDoTitulo(), plain + " + AJUSTES MANTIDOS");

    rig.panel.mostrarAjustesMantidos (-1);
    EXPECT_EQ (rig.panel.textoDoTitulo(), plain);
}

TEST (PerformanceSessionPanel, TheSceneOnAirIsLitWhetherOrNotItIsThePickedOne)
{
    // Drawn by the window's own look in both forms, where a picked button shows as an outline on a dark fill.
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto litRed = [] (juce::Colour c) { return c.getRed() > 150 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue(); };

    for (bool desktop : { true, false })
    {
        PadSynthProcessor synth;
        juce::Component window;
        window.getProperties().set ("solmeaDesktopShell", desktop);
        PerformanceSessionPanel panel { synth };
        window.addAndMakeVisible (panel);
        window.setSize (1196, 536);
        panel.setBounds (window.getLocalBounds());

        BelvarionLive::Banco bank {};
        bank[0].filled = bank[2].filled = true;
        const auto form = juce::String (desktop ? "desktop" : "compact");

        // Scene 3 on air and picked, as every start and every recording leave it; then scene 1 picked beside it.
        panel.atualizar (bank.data(), BelvarionLive::Setlist(), 2, false, false, 0);
        ASSERT_EQ (panel.getSelecionada(), 2);

        for (int picked : { 2, 0 })
        {
            panel.selecionar (picked);
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
            const auto fillOf = [&] (int scene)
            {
                const auto b = panel.botao (juce::String (scene + 1))->getBounds();
                return image.getPixelAt (b.getX() + 6, b.getCentreY());
            };
            const auto what = form + ", scene " + juce::String (picked + 1) + " picked";

            EXPECT_TRUE (litRed (fillOf (2))) << what << ": the scene on air is lit, " << fillOf (2).toDisplayString (false);
            EXPECT_FALSE (litRed (fillOf (1))) << what << ": an empty scene is not";

            if (picked != 2)
            {
                EXPECT_FALSE (litRed (fillOf (picked))) << what << ": the picked scene that does not play is not lit";
            }

            // The picked outline goes round the scene on air when it is the one picked.
            const auto onAir = panel.botao ("3")->getBounds();
            const auto ring = image.getPixelAt (onAir.getCentreX(), onAir.getY() - 2);
            EXPECT_EQ (ring.getBrightness() > 0.6f, picked == 2) << what << ": " << ring.toDisplayString (false);
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
