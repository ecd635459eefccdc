/*
 * Builds and runs the live session panel: scene keys, the picked scene's details, the setlist,
 * stage actions and the pad volume. User actions go out through the ao... hooks, each tested for
 * null before its call, and state comes back through atualizar, which copies the scenes, setlist
 * and flags and refreshes the controls. Two scene numbers are kept apart: selecionada is the one
 * picked for editing, ativa the one on air. Setlist edits work on a copy that is sent out. The
 * constructor creates editors and buttons before it fills them, and resized finds many of the
 * buttons by their text.
 */
#include "scenes/PerformanceSessionPanel.h"

#include "midi/BelvarionMidiLearnTarget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Literals with accents must pass through here: the plain juce::String constructor expects
    // ASCII, so "PRÓXIMA" would come out garbled.
    juce::String sessionUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour sessionBackground { 0xff111117 };
    const juce::Colour sessionRaised { 0xff1c1c24 };
    const juce::Colour sessionAccent { 0xffd92b40 };
    const juce::Colour sessionText { 0xfff5f3f4 };
    const juce::Colour sessionDim { 0xff8d8d9a };

    /** A number as the editors show it: at most two decimals, no trailing zeros. */
    juce::String sessionNumber (double value)
    {
        // 92.5 becomes "92.50" and then "92.5"; 120 becomes "120.00", then "120." and last "120".
        auto text = juce::String (value, 2);

        // The zeros may only be trimmed behind a decimal point: without this test a text "120"
        // would shrink to "12".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    }

    /** The number typed in an editor (a decimal comma reads as a point); false for anything else. */
    bool sessionParse (const juce::String& typed, double& out)
    {
        // "92,5" is read as 92.5, and spaces around the number do not matter.
        const auto text = typed.trim().replaceCharacter (',', '.');

        // A sign or a letter is refused, and so is a second point, as in "1.2.3". out is left
        // untouched then, so the caller can keep its stored value.
        if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
            return false;

        out = text.getDoubleValue();
        return true;
    }

    void sessionStyleEditor (juce::TextEditor& e)
    {
        e.setMultiLine (false);
        // Return is not typed into the text; it reaches the listener, where
        // textEditorReturnKeyPressed uses it to commit the setlist name.
        e.setReturnKeyStartsNewLine (false);
        e.setSelectAllWhenFocused (true);
        e.setScrollbarsShown (false);
        e.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d0d11));
        e.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2b2b36));
        e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffff5a6e));
        e.setColour (juce::TextEditor::textColourId, sessionText);
        e.setJustification (juce::Justification::centredLeft);
    }
}

//==============================================================================
PerformanceSessionPanel::PerformanceSessionPanel (PadSynthProcessor& padSynth)
    : synth (padSynth)
{
    // An opaque component has to cover its whole area itself; paint does so with a fillAll in a
    // colour of full alpha.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    // Every key keeps the face of its row (the layout gives each the width that face needs): the scene keys and the
    // channel areas read alike however narrow the window makes them.
    getProperties().set ("solmeaRowFont", true);

    padVolume.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    padVolume.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // mostrarVolumeDoPad clamps to this same range; change both together.
    padVolume.setRange (0.0, 1.5, 0.001);
    padVolume.setValue (0.9, juce::dontSendNotification);
    padVolume.setComponentID ("performancePadVolume");
    padVolume.onValueChange = [this]
    {
        // The hook is looked up when the knob moves, so it may be assigned at any time after
        // construction.
        if (aoVolumeDoPad != nullptr)
            aoVolumeDoPad ((float) padVolume.getValue());
    };
    addAndMakeVisible (padVolume);

    rotuloVolume.setText ("PAD VOLUME", juce::dontSendNotification);
    rotuloVolume.setJustificationType (juce::Justification::centred);
    rotuloVolume.setColour (juce::Label::textColourId, sessionDim);
    addAndMakeVisible (rotuloVolume);

    transposicaoTexto.setJustificationType (juce::Justification::centred);
    transposicaoTexto.setColour (juce::Label::textColourId, sessionText);
    transposicaoTexto.setComponentID ("performanceTranspose");
    addAndMakeVisible (transposicaoTexto);

    // The order is the index contract of the editors: detalhesEditados and preencherEditores read
    // and write 0 to 6 by number, and the last one, numEditores - 1, is the setlist name and not a
    // scene detail.
    const char* const labels[numEditores] = { "NOME", "MÚSICA", "SEÇÃO", "TOM", "COMPASSO", "BPM", "TRANSIÇÃO (s)", "SETLIST" };

    for (int i = 0; i < numEditores; ++i)
    {
        // editoresDonos owns the editor; editores keeps a plain pointer to it at a fixed index.
        auto* e = editoresDonos.add (new juce::TextEditor());
        sessionStyleEditor (*e);
        e->setComponentID ("performanceEditor" + juce::String (i));
        e->addListener (this);
        editores[(size_t) i] = e;
        addAndMakeVisible (*e);

        auto* l = rotulos.add (new juce::Label ({}, sessionUtf8 (labels[i])));
        l->setColour (juce::Label::textColourId, sessionDim);
        l->setJustificationType (juce::Justification::centredRight);
        l->setMinimumHorizontalScale (0.7f);
        addAndMakeVisible (*l);
    }

    setlistBox.setRowHeight (22);
    setlistBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff0d0d11));
    setlistBox.setComponentID ("performanceSetlist");
    addAndMakeVisible (setlistBox);

    // The order matters: atualizarBotoes dereferences the scene keys, the channel areas and the
    // sustain and pad buttons that construirBotoes creates, and preencherEditores writes into the
    // editors made above.
    construirBotoes();
    preencherEditores();
    atualizarBotoes();
}

// Cuts the ties back to the panel while its members still exist, so that neither an editor nor the
// list box calls into a half-destroyed object.
PerformanceSessionPanel::~PerformanceSessionPanel()
{
    for (auto* e : editores)
        e->removeListener (this);

    setlistBox.setModel (nullptr);
}

// Creates a button owned by botoes and returns a reference that stays valid as long as the panel
// keeps it. The text is more than a caption, since botao searches by it.
juce::TextButton& PerformanceSessionPanel::novoBotao (const juce::String& text, const juce::String& id,
                                                      std::function<void()> action)
{
    auto* b = botoes.add (new juce::TextButton (text));
    b->setComponentID (id);
    b->setWantsKeyboardFocus (false);
    // A click leaves the keyboard focus where it was, so pressing a button does not end the typing
    // in an editor.
    b->setMouseClickGrabsKeyboardFocus (false);
    b->setColour (juce::TextButton::textColourOffId, sessionText);
    b->setColour (juce::TextButton::textColourOnId, sessionText);
    b->onClick = std::move (action);
    addAndMakeVisible (*b);
    return *b;
}

// Creates the buttons and binds each to its hook or method. The ones whose state changes later are
// also kept as pointers (botaoPad, botaoSustain, botaoPlayback, botaoDesfazer, botaoRefazer); the
// others are found again through botao.
void PerformanceSessionPanel::construirBotoes()
{
    // Takes the hook by reference, so the member is read at the moment of the press: a hook
    // assigned after construction works, and an empty one makes the press do nothing.
    const auto call = [] (const std::function<void()>& hook) { if (hook != nullptr) hook(); };

    // While MIDI learn is on, a press on a scene button or on "TAP" arms that scene's or the tap tempo's action.
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        // A press only picks the scene; loading it takes "CARREGAR CENA".
        chipsDeCena[(size_t) i] = &novoBotao (juce::String (i + 1), "performanceScene" + juce::String (i), [this, i] { selecionar (i); });
        BelvarionMidiLearnTarget::tagAction (*chipsDeCena[(size_t) i], 3, i, "Cena " + juce::String (i + 1));
    }

    novoBotao ("ANTERIOR", "performancePrevious", [this] { carregarVizinha (-1); });
    novoBotao ("CARREGAR CENA", "performanceLoad", [this] { if (aoCarregar != nullptr) aoCarregar (selecionada); });
    novoBotao (sessionUtf8 ("PRÓXIMA"), "performanceNext", [this] { carregarVizinha (1); });
    novoBotao ("GRAVAR SOM ATUAL", "performanceRecord", [this] { if (aoGravar != nullptr) aoGravar (selecionada); });
    novoBotao ("APAGAR", "performanceDelete", [this] { if (aoApagar != nullptr) aoApagar (selecionada); });
    novoBotao ("SALVAR DETALHES", "performanceDetails", [this]
    {
        // Sends the scene with the typed details merged in; the panel's own copy does not change
        // here.
        if (aoSalvarDetalhes != nullptr)
            aoSalvarDetalhes (selecionada, detalhesEditados());
    });
    BelvarionMidiLearnTarget::tagAction (novoBotao ("TAP", "performanceTap", [this] { triggerTapTempo(); }), 8, -1, "Tap Tempo");

    novoBotao ("+ SETLIST", "performanceSetlistAdd", [this] { adicionarNaSetlist(); });
    novoBotao ("REMOVER", "performanceSetlistRemove", [this] { removerDaSetlist (setlistBox.getSelectedRow()); });
    novoBotao ("SUBIR", "performanceSetlistUp", [this] { moverNaSetlist (setlistBox.getSelectedRow(), -1); });
    novoBotao ("DESCER", "performanceSetlistDown", [this] { moverNaSetlist (setlistBox.getSelectedRow(), 1); });

    novoBotao ("PANIC", "performancePanic", [this, call] { call (aoPanico); })
        .setColour (juce::TextButton::buttonColourId, sessionAccent);
    novoBotao ("PIANO SEGURO", "performanceSafePiano", [this, call] { call (aoPianoSeguro); });
    novoBotao ("TESTAR PALCO", "performanceStageTest", [this, call] { call (aoTestarPalco); });
    novoBotao ("AUTO PATCH", "performanceAutoPatch", [this, call] { call (aoAutoPatch); });
    botaoPlayback = &novoBotao ("PLAYBACK", "performancePlayback", [this, call] { call (aoPlayback); });
    botaoPad = &novoBotao (sessionUtf8 ("PAD CONTÍNUO"), "performanceContinuousPad", [this, call] { call (aoPadContinuo); });
    // Asks for the opposite of the last state received. The flag itself does not flip here: it
    // changes when atualizar brings the new state, so the button shows what was really set.
    botaoSustain = &novoBotao ("SUSTAIN", "performanceSustain", [this] { if (aoSustain != nullptr) aoSustain (! sustain); });
    // The hook gets the wanted total and not a step: at +2 this button asks for 1. As with
    // sustain, the shown value follows through atualizar.
    novoBotao ("-", "performanceTransposeDown", [this] { if (aoTransposicao != nullptr) aoTransposicao (transposicao - 1); });
    novoBotao ("+", "performanceTransposeUp", [this] { if (aoTransposicao != nullptr) aoTransposicao (transposicao + 1); });

    for (int c = 0; c < BelvarionLive::numCamadas; ++c)
        areasDeCanal[(size_t) c] = &novoBotao ("C" + juce::String (c + 1), "performanceChannel" + juce::String (c),
                                               [this, c] { if (aoCanal != nullptr) aoCanal (c); });

    novoBotao ("EXPORTAR DEZAV", "performanceExport", [this, call] { call (aoExportar); });
    novoBotao ("IMPORTAR DEZAV", "performanceImport", [this, call] { call (aoImportar); });
    botaoDesfazer = &novoBotao ("DESFAZER", "performanceUndo", [this, call] { call (aoDesfazer); });
    botaoRefazer = &novoBotao ("REFAZER", "performanceRedo", [this, call] { call (aoRefazer); });
    novoBotao ("FECHAR", "performanceClose", [this, call] { call (aoFechar); })
        .setTooltip (sessionUtf8 ("Fechar a sessão e voltar à mesa"));

    for (auto* b : { botaoPad, botaoSustain, botaoPlayback })
        b->setColour (juce::TextButton::buttonOnColourId, sessionAccent);

    // mostrarPlayback returns early while the number of stems is unchanged, so the first tooltip
    // has to be set here.
    botaoPlayback->setTooltip (sessionUtf8 ("Nenhum stem tocando"));
}

// Finds a button by its visible text, first match first, and gives nullptr when there is none.
// resized uses the result without a test, so a caption changed in construirBotoes has to be
// changed in resized as well, and captions looked up here must stay unique.
juce::TextButton* PerformanceSessionPanel::botao (const juce::String& text)
{
    for (auto* b : botoes)
        if (b->getButtonText() == text)
            return b;

    return nullptr;
}

//==============================================================================
void PerformanceSessionPanel::atualizar (const BelvarionLive::Cena* novas, const BelvarionLive::Setlist& novaSetlist,
                                         int novaAtiva, bool pad, bool sustainOn, int transpose)
{
    // novas is either null, which empties all scenes, or points to at least numCenas of them.
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        cenas[(size_t) i] = novas != nullptr ? novas[i] : BelvarionLive::Cena();

    setlist = novaSetlist;
    // Must be worked out before ativa is overwritten; it tells a scene that just went on air from
    // a plain refresh.
    const bool outraNoAr = novaAtiva != ativa;
    ativa = novaAtiva;
    padLigado = pad;
    sustain = sustainOn;
    transposicao = transpose;

    // Until the player picks a scene, the one on air is the one picked; and a scene going on air, from here or from
    // anywhere else, is picked: "GRAVAR SOM ATUAL" and "SALVAR DETALHES" then act on the scene that sounds.
    if (juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) && (outraNoAr || ! escolhidaPeloJogador))
        selecionada = ativa;

    // Typed details survive a refresh; only a change of the scene itself (a save, a recording) refills them.
    const auto& shown = cenas[(size_t) selecionada];
    // What the editors were last filled with, not what is typed in them now. Comparing the stored
    // scene with it shows whether the scene changed underneath, while the typed text stays out of
    // the comparison.
    const auto& was = detalhesMostrados;
    const bool sameDetails = shown.filled == was.filled && shown.name == was.name && shown.song == was.song
                             && shown.section == was.section && shown.key == was.key && shown.meter == was.meter
                             && shown.bpm == was.bpm && shown.transition == was.transition;

    // A refill replaces all seven detail texts, even when a single field such as the tempo
    // differs.
    if (selecaoMostrada != selecionada || ! sameDetails)
        preencherEditores();

    // The setlist name has no such record, so the focus decides: while the player is typing in it,
    // a refresh must not overwrite the text.
    if (auto* nameEditor = editores[(size_t) numEditores - 1]; ! nameEditor->hasKeyboardFocus (true))
        nameEditor->setText (setlist.name, juce::dontSendNotification);

    // The list box has to be told that the number of rows may have changed.
    setlistBox.updateContent();
    atualizarBotoes();
    repaint();
}

// Shows a level set elsewhere. No notification is sent, so aoVolumeDoPad is not called and the
// value does not travel back to its source. Levels outside 0 to 1.5 are clamped.
void PerformanceSessionPanel::mostrarVolumeDoPad (float level)
{
    padVolume.setValue (juce::jlimit (0.0, 1.5, (double) level), juce::dontSendNotification);
}

void PerformanceSessionPanel::mostrarHistorico (bool podeDesfazer, bool podeRefazer)
{
    botaoDesfazer->setEnabled (podeDesfazer);
    botaoRefazer->setEnabled (podeRefazer);
}

// Lights the playback button while at least one stem sounds and names the number in its tooltip. A
// negative number counts as none, and an unchanged one returns at once, which makes repeated calls
// cheap.
void PerformanceSessionPanel::mostrarPlayback (int stems)
{
    stems = juce::jmax (0, stems);

    if (stems == stemsTocando)
        return;

    stemsTocando = stems;
    botaoPlayback->setToggleState (stems > 0, juce::dontSendNotification);
    botaoPlayback->setTooltip (stems == 0 ? sessionUtf8 ("Nenhum stem tocando")
                                          : juce::String (stems) + (stems == 1 ? " stem tocando" : " stems tocando"));
}

// Picks a scene for editing without loading it; an index out of range is ignored. Text typed for
// the details and not saved is replaced, also when the same scene is picked again.
void PerformanceSessionPanel::selecionar (int index)
{
    if (! juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        return;

    selecionada = index;
    // From here on a refresh with the same scene on air no longer moves the selection back to it.
    escolhidaPeloJogador = true;
    preencherEditores();
    atualizarBotoes();
    repaint();
}

// Finds the next recorded scene in the direction of step, of which only the sign counts. With a
// setlist the search follows its entries, otherwise the scene numbers. It returns -1 when nothing
// is found. posicao gets the setlist position of the hit, or -1, and vazias collects, without
// duplicates, the empty scenes passed over; it is filled only on the setlist path. Both pointers
// may be null.
int PerformanceSessionPanel::vizinha (int step, juce::Array<int>* vazias, int* posicao) const
{
    step = step < 0 ? -1 : 1;

    if (posicao != nullptr)
        *posicao = -1;

    const auto recorded = [this] (int scene) { return juce::isPositiveAndBelow (scene, BelvarionLive::numCenas) && cenas[(size_t) scene].filled; };

    // An empty scene on the way is passed over, so that the next song of the service can always be reached.
    if (setlist.size > 0)
    {
        // The stored size is capped, so that no index can go past the end of entradas.
        const int size = juce::jmin (setlist.size, BelvarionLive::maxSetlist);
        int p = setlist.pos;

        // Without a valid position the search starts from where the scene on air stands in the
        // setlist.
        if (! juce::isPositiveAndBelow (p, size))
            p = BelvarionLive::primeiraPosicaoNoSetlist (setlist, ativa);

        // If that gives no position either, a step forward starts at entry 0, and a step back
        // starts at -1, which ends the loop at once. Example with entries 2, 7, 7, 5 and position
        // 0, where scene 7 is empty: forward passes over targets 1 and 2, puts 7 once into vazias
        // and returns scene 5 with posicao 3.
        for (int target = p < 0 ? (step > 0 ? 0 : -1) : p + step; juce::isPositiveAndBelow (target, size); target += step)
        {
            const int scene = setlist.entradas[(size_t) target];

            if (recorded (scene))
            {
                if (posicao != nullptr)
                    *posicao = target;

                return scene;
            }

            if (vazias != nullptr)
                vazias->addIfNotAlreadyThere (scene);
        }

        // A setlist without a recorded entry in this direction ends the search; the scene numbers
        // are not tried as a substitute.
        return -1;
    }

    // Without a setlist the count starts at the scene on air, or at the picked one when none is on
    // air.
    const int base = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) ? ativa : selecionada;

    for (int scene = base + step; juce::isPositiveAndBelow (scene, BelvarionLive::numCenas); scene += step)
        if (recorded (scene))
            return scene;

    return -1;
}

// Runs "ANTERIOR" and "PRÓXIMA". The empty scenes passed over are reported first, then the load is
// requested. When vizinha finds nothing, aoCarregar is still called, with -1, so that hook has to
// expect this value.
void PerformanceSessionPanel::carregarVizinha (int step)
{
    juce::Array<int> vazias;
    int posicao = -1;
    const int scene = vizinha (step, &vazias, &posicao);

    if (! vazias.isEmpty() && aoPassarPorVazias != nullptr)
        aoPassarPorVazias (vazias);

    // A setlist that comes back to a scene is stepped through by position: the step lands where it stepped to.
    if (posicao >= 0 && aoCarregarDoSetlist != nullptr)
        aoCarregarDoSetlist (scene, posicao);
    else if (aoCarregar != nullptr)
        aoCarregar (scene);
}

// Starts from the stored scene and replaces only the seven typed details, so that the recorded
// flag and the layers go through unchanged.
BelvarionLive::Cena PerformanceSessionPanel::detalhesEditados() const
{
    auto c = cenas[(size_t) selecionada];
    c.name = editores[0]->getText();
    c.song = editores[1]->getText();
    c.section = editores[2]->getText();
    c.key = editores[3]->getText();
    c.meter = editores[4]->getText();

    // A tempo or glide that is not a number keeps the stored one.
    if (double bpm = 0.0; sessionParse (editores[5]->getText(), bpm))
        c.bpm = bpm;

    if (double seconds = 0.0; sessionParse (editores[6]->getText(), seconds))
        c.transition = seconds;

    return c;
}

// Writes the picked scene into the editors and records what was written. The last two assignments
// belong to the job: atualizar compares against them, and without them each refresh would refill
// the editors and wipe out typed text.
void PerformanceSessionPanel::preencherEditores()
{
    const auto& c = cenas[(size_t) selecionada];
    editores[0]->setText (c.name, juce::dontSendNotification);
    editores[1]->setText (c.song, juce::dontSendNotification);
    editores[2]->setText (c.section, juce::dontSendNotification);
    editores[3]->setText (c.key, juce::dontSendNotification);
    editores[4]->setText (c.meter, juce::dontSendNotification);
    editores[5]->setText (sessionNumber (c.bpm), juce::dontSendNotification);
    editores[6]->setText (sessionNumber (c.transition), juce::dontSendNotification);
    detalhesMostrados = c;
    selecaoMostrada = selecionada;
}

// Brings colours, toggle states, tooltips and the transpose text in line with the panel's fields.
// It changes none of those fields, so it can be called after any of them changed.
void PerformanceSessionPanel::atualizarBotoes()
{
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        auto& chip = *chipsDeCena[(size_t) i];
        const auto& c = cenas[(size_t) i];
        // A picked button is drawn as an outline only, which would hide that the scene plays: the scene on air stays
        // lit when it is the one picked too (as it is after every start), and the picked outline goes round it.
        chip.setToggleState (i == selecionada && i != ativa, juce::dontSendNotification);
        // On air wins over recorded, and recorded over empty.
        chip.setColour (juce::TextButton::buttonColourId,
                        i == ativa ? sessionAccent.withAlpha (0.75f) : c.filled ? juce::Colour (0xff2f2f3c) : sessionRaised);
        chip.setColour (juce::TextButton::buttonOnColourId, i == ativa ? sessionAccent : juce::Colour (0xff4a4a5c));
        chip.setTooltip (c.filled ? (c.name.isNotEmpty() ? c.name : "Cena " + juce::String (i + 1))
                                  : sessionUtf8 ("Cena ") + juce::String (i + 1) + " vazia");
    }

    // The channel tooltips name the sounds of the scene on air, not of the picked one; with no
    // recorded scene on air they are empty.
    const bool onAir = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) && cenas[(size_t) ativa].filled;

    for (int l = 0; l < BelvarionLive::numCamadas; ++l)
        areasDeCanal[(size_t) l]->setTooltip (onAir ? cenas[(size_t) ativa].camadas[(size_t) l].timbre : juce::String());

    botaoSustain->setToggleState (sustain, juce::dontSendNotification);
    botaoPad->setToggleState (padLigado, juce::dontSendNotification);
    // Only a positive value needs its sign added: 2 shows as "+2", while 0 and -3 show as they
    // are.
    transposicaoTexto.setText (transposicao > 0 ? "+" + juce::String (transposicao) : juce::String (transposicao),
                               juce::dontSendNotification);
}

//==============================================================================
void PerformanceSessionPanel::enviarSetlist (const BelvarionLive::Setlist& s)
{
    // Edits go out this way and do not touch the member setlist, which keeps its old content until
    // atualizar delivers the new list.
    if (aoAtualizarSetlist != nullptr)
        aoAtualizarSetlist (s);
}

// Appends the picked scene, recorded or not; the same scene may stand in the list more than once.
// A full list is left as it is, and the current position does not move.
void PerformanceSessionPanel::adicionarNaSetlist()
{
    if (setlist.size >= BelvarionLive::maxSetlist)
        return;

    auto s = setlist;
    // The test above already rules out a full list, so this limit matters for a negative size,
    // which would give a bad index in the next line.
    s.size = juce::jlimit (0, BelvarionLive::maxSetlist - 1, s.size);
    s.entradas[(size_t) s.size++] = selecionada;
    enviarSetlist (s);
}

// Takes out one entry and closes the gap. With no row selected the position is -1, which the range
// test turns away.
void PerformanceSessionPanel::removerDaSetlist (int position)
{
    if (! juce::isPositiveAndBelow (position, juce::jmin (setlist.size, BelvarionLive::maxSetlist)))
        return;

    auto s = setlist;

    for (int j = position; j < s.size - 1; ++j)
        s.entradas[(size_t) j] = s.entradas[(size_t) j + 1];

    // The slot freed at the end is reset, so no leftover scene number stays behind the last entry.
    s.entradas[(size_t) s.size - 1] = 0;
    --s.size;

    // The current position stays on its entry; when that entry goes, on the one that took its place.
    if (position < s.pos || (position == s.pos && s.pos >= s.size))
        --s.pos;

    if (s.size == 0 || s.pos < 0)
        s.pos = -1;

    enviarSetlist (s);
}

// Swaps an entry with its neighbour, of which only the sign of step decides the side. Both places
// must lie inside the list, so the first entry cannot go up, the last cannot go down, and a
// missing selection (-1) does nothing.
void PerformanceSessionPanel::moverNaSetlist (int position, int step)
{
    const int size = juce::jmin (setlist.size, BelvarionLive::maxSetlist);
    const int other = position + (step < 0 ? -1 : 1);

    if (! juce::isPositiveAndBelow (position, size) || ! juce::isPositiveAndBelow (other, size))
        return;

    auto s = setlist;
    std::swap (s.entradas[(size_t) position], s.entradas[(size_t) other]);

    // The position follows its entry through the swap, from whichever side it is moved; otherwise
    // the next step would start from the wrong song.
    if (s.pos == position)
        s.pos = other;
    else if (s.pos == other)
        s.pos = position;

    enviarSetlist (s);
    // The selection goes along with the moved entry, so repeated presses of "SUBIR" or "DESCER"
    // carry the same one further.
    setlistBox.selectRow (other);
}

// Pressing Return and then leaving the field both lead here. Once atualizar has brought the new
// name back, the second call finds nothing changed and sends nothing. Outer spaces are removed
// before comparing and storing.
void PerformanceSessionPanel::renomearSetlist (const juce::String& name)
{
    if (name.trim() == setlist.name)
        return;

    auto s = setlist;
    s.name = name.trim();
    enviarSetlist (s);
}

// Only the setlist name is committed this way; the scene details wait for "SALVAR DETALHES".
void PerformanceSessionPanel::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    if (&e == editores[(size_t) numEditores - 1])
        renomearSetlist (e.getText());
}

void PerformanceSessionPanel::textEditorFocusLost (juce::TextEditor& e)
{
    if (&e == editores[(size_t) numEditores - 1])
        renomearSetlist (e.getText());
}

void PerformanceSessionPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows below the last entry to fill its height; they stay blank.
    if (! juce::isPositiveAndBelow (row, juce::jmin (setlist.size, BelvarionLive::maxSetlist)))
        return;

    if (selected)
        g.fillAll (juce::Colour (0xff2f2f3c));

    const int scene = setlist.entradas[(size_t) row];
    // The clamp protects the lookup in cenas alone; the number drawn below is the one stored in
    // the entry.
    const auto& c = cenas[(size_t) juce::jlimit (0, BelvarionLive::numCenas - 1, scene)];
    // A recorded scene without a name is shown by its song.
    const auto name = c.filled ? (c.name.isNotEmpty() ? c.name : c.song) : juce::String ("(vazia)");

    g.setColour (row == setlist.pos ? sessionAccent.brighter (0.3f) : sessionText);
    g.setFont ((float) height * 0.6f);
    // Row 2 holding scene index 6 with the name "Intro" reads "03  Cena 7  Intro": rows and scenes
    // are stored from 0 and shown from 1.
    g.drawText (juce::String (row + 1).paddedLeft ('0', 2) + "  Cena " + juce::String (scene + 1) + "  " + name,
                6, 0, width - 12, height, juce::Justification::centredLeft, true);
}

//==============================================================================
void PerformanceSessionPanel::setPadVolumeMidiLearnTarget (juce::AudioProcessor* processor, juce::AudioProcessorParameter* parameter)
{
    // Unless both are given, the knob stays without a MIDI learn target.
    if (processor == nullptr || parameter == nullptr)
        return;

    BelvarionMidiLearnTarget::tag (padVolume, *processor, *parameter, "Pad Volume");
}

// Takes one tap and tells the player what came of it. Of the possible messages at most one is
// sent, and none when tocar reports a tempo that was not kept.
void PerformanceSessionPanel::triggerTapTempo()
{
    const bool onAir = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas);
    // The tap has to be taken before the test of aoAvisar: it counts even when there is nobody to
    // show a message to.
    const bool stored = tocar (juce::Time::getMillisecondCounter());

    if (aoAvisar == nullptr)
        return;

    // A tempo the scenes file did not take has been said by the main window, with why: nothing here may read as if
    // it had been kept.
    // Loading a scene cannot help while the scenes file cannot be written: that is said instead.
    if (! onAir && motivoSemCenaNoAr.isNotEmpty())
        aoAvisar (sessionUtf8 ("TAP: nenhuma cena no ar — ") + motivoSemCenaNoAr
                  + sessionUtf8 ("; uma cena só fica no ar quando o arquivo de cenas é gravado"));
    else if (! onAir)
        aoAvisar (sessionUtf8 ("TAP: nenhuma cena no ar — carregue uma cena para marcar o andamento dela"));
    else if (stored)
        aoAvisar ("TAP: cena " + juce::String (ativa + 1) + " em " + juce::String ((int) std::lround (cenas[(size_t) ativa].bpm)) + " BPM");
    else if (! andamentoNaoGravado)
        aoAvisar (sessionUtf8 ("TAP: toque de novo, no tempo da música"));
}

// Turns the time since the previous tap into the tempo of the scene on air; true means it was
// kept. Only the last two taps count, there is no average. The caller passes the time in
// milliseconds.
bool PerformanceSessionPanel::tocar (juce::uint32 nowMs)
{
    bool stored = false;
    andamentoNaoGravado = false;

    if (temUltimoToque && juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
    {
        // A last tap at 4294967200 and one now at 204 give 300 ms, which is 200 BPM.
        const auto interval = nowMs - ultimoToqueMs;   // unsigned: a counter that wrapped still gives the interval

        // The bounds match the tempo limits below: 200 ms is 300 BPM, 2000 ms is 30 BPM, and 500
        // ms in between is 120. Any other interval stores nothing, but the tap still serves as the
        // start of the next one.
        if (interval >= 200 && interval <= 2000)
        {
            // The number is held in a local: should a hook refresh the panel and change ativa, the
            // restore below still reaches the scene that was tapped.
            const int index = ativa;
            const double before = cenas[(size_t) index].bpm;
            // The hook receives the stored scene with the new tempo; details typed but not saved
            // are not part of it.
            auto scene = cenas[(size_t) index];
            scene.bpm = juce::jlimit (30.0, 300.0, 60000.0 / (double) interval);
            cenas[(size_t) index].bpm = scene.bpm;
            bool kept = true;

            // Only aoMarcarAndamento can report a refusal. The tempo counts as kept when
            // aoSalvarDetalhes is used, which returns nothing, and also when neither hook is set.
            if (aoMarcarAndamento != nullptr)
                kept = aoMarcarAndamento (index, scene);
            else if (aoSalvarDetalhes != nullptr)
                aoSalvarDetalhes (index, scene);

            stored = kept;
            andamentoNaoGravado = ! kept;

            // The scene keeps the tempo it had when the file did not take the tapped one.
            if (! kept)
                cenas[(size_t) index].bpm = before;
        }
    }

    // Runs for every tap, also with no scene on air, so a tap made before a scene was loaded can
    // be the first of a pair.
    ultimoToqueMs = nowMs;
    temUltimoToque = true;
    repaint();
    return stored;
}

//==============================================================================
void PerformanceSessionPanel::mostrarAjustesMantidos (int cena)
{
    // cena is a scene index. The title mentions it only while that scene is on air, so any index
    // other than ativa hides the mention.
    if (cena == cenaComAjustes)
        return;

    cenaComAjustes = cena;
    repaint();
}

// With index 2 picked and named "Ponte", and index 1 on air with kept adjustments, the title reads
// "CENA 3  Ponte   •   NO AR: 2 + AJUSTES MANTIDOS".
juce::String PerformanceSessionPanel::textoDoTitulo() const
{
    const auto& c = cenas[(size_t) selecionada];
    juce::String title = "CENA " + juce::String (selecionada + 1) + (c.filled ? "  " + c.name : sessionUtf8 ("  (vazia)"));

    if (juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
    {
        title << sessionUtf8 ("   •   NO AR: ") << juce::String (ativa + 1);

        if (ativa == cenaComAjustes)
            title << " + AJUSTES MANTIDOS";
    }

    return title;
}

// Draws the ring round the scene key that is picked and on air at once, the case atualizarBotoes
// leaves without a toggle state. It has to come after the children, since the ring overlaps the
// edge of the key. It is drawn by the panel, so a change of selecionada or ativa needs a repaint
// of the panel and not just of the key.
void PerformanceSessionPanel::paintOverChildren (juce::Graphics& g)
{
    if (selecionada != ativa || ! juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
        return;

    const auto& chip = *chipsDeCena[(size_t) ativa];

    if (! chip.isVisible() || chip.getBounds().isEmpty())
        return;

    const auto ring = chip.getBounds().toFloat().expanded (1.5f);
    g.setColour (sessionText.withAlpha (0.85f));
    g.drawRoundedRectangle (ring, juce::jmin (0.25f * ring.getHeight(), 7.0f), 1.5f);
}

void PerformanceSessionPanel::paint (juce::Graphics& g)
{
    g.fillAll (sessionBackground);

    g.setColour (sessionText);
    // areaDoTitulo is set by resized; the font follows the header height within 12 to 16.
    g.setFont (juce::jlimit (12.0f, 16.0f, 0.62f * (float) areaDoTitulo.getHeight()));
    g.drawText (textoDoTitulo(), areaDoTitulo, juce::Justification::centredLeft, true);
}

// Gives the width a button needs to show its text in full at a row height. The button is resized
// for the measurement and then put back, so its bounds do not change for the caller.
int PerformanceSessionPanel::larguraMinima (juce::TextButton& button, int rowHeight)
{
    // The look's font for a button of this height (measured at a width past the narrow-button sizes), and the
    // indents the framework's text layout keeps at both ends.
    const auto saved = button.getBounds();
    button.setSize (120, rowHeight);
    const auto font = getLookAndFeel().getTextButtonFont (button, rowHeight);
    button.setBounds (saved);
    // At a row height of 30 with a font 15 high, the indent is min (9, 2 + 7) = 9, so a text 80
    // wide asks for 80 + 18 + 6 = 104.
    const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + rowHeight / 4);
    return (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + 2 * indent + 6;
}

namespace
{
    /** One control of a flowing row with the width it needs. */
    struct SessionItem
    {
        // Not owned: the items live only while a layout is worked out.
        juce::Component* component;
        int minWidth;
    };

    /** How the items break into rows of a column: as many per row as fit (at most `maxPerRow`), each row shared out
        evenly. */
    std::vector<std::vector<SessionItem>> sessionRows (const std::vector<SessionItem>& items, int width, int gap, int maxPerRow)
    {
        std::vector<std::vector<SessionItem>> rows;
        std::vector<SessionItem> row;
        int widest = 0;

        for (const auto& item : items)
        {
            const int n = (int) row.size() + 1;
            // Items in a row all get the same width, so the widest one sets the need for each of
            // them.
            const int need = juce::jmax (widest, item.minWidth);

            // With a width of 300, a gap of 6 and items of 80, 120 and 70, two need 2 * 120 + 6 =
            // 246 and fit; three need 372, so the third starts a new row. An empty row takes its
            // item whatever the width, so an oversized item gets a row of its own and the loop
            // always moves on.
            if (! row.empty() && (n > maxPerRow || n * need + (n - 1) * gap > width))
            {
                rows.push_back (std::move (row));
                // A moved-from vector has no guaranteed content; clearing it makes it usable
                // again.
                row.clear();
                widest = 0;
            }

            row.push_back (item);
            widest = juce::jmax (widest, item.minWidth);
        }

        if (! row.empty())
            rows.push_back (std::move (row));

        // The same number of rows, shared out evenly (5 + 5 + 4 rather than 6 + 6 + 2), when every row still fits.
        const int n = (int) items.size(), k = (int) rows.size();

        if (k > 1)
        {
            // Rounded up: 14 items in 3 rows give 5 per row. This cannot exceed maxPerRow, because
            // k rows within that limit already held all the items, so the limit is not tested
            // again.
            const int per = (n + k - 1) / k;
            std::vector<std::vector<SessionItem>> even;

            for (int first = 0; first < n; first += per)
                even.emplace_back (items.begin() + first, items.begin() + juce::jmin (n, first + per));

            const auto fits = [width, gap] (const std::vector<SessionItem>& r)
            {
                int need = 0;

                for (const auto& item : r)
                    need = juce::jmax (need, item.minWidth);

                const int count = (int) r.size();
                return count * need + (count - 1) * gap <= width;
            };

            // Rounding up can yield fewer rows than before: 5 items in 4 rows give 2 per row and
            // only 3 rows. Then, or when an even row is too wide, the first division stands.
            if ((int) even.size() == k && std::all_of (even.begin(), even.end(), fits))
                return even;
        }

        return rows;
    }
}

// Lays the panel out in three equal columns. One row height h is found first, from the left
// column, and then used for all of them. Button widths depend on h through the font, so rows must
// be counted and placed with the same width and height.
void PerformanceSessionPanel::resized()
{
    const bool narrow = getWidth() < 900;
    auto area = getLocalBounds().reduced (narrow ? 8 : 12, 6);
    const int gap = narrow ? 4 : 6;

    // The header: the title and, at its right, the way back to the mixer.
    auto header = area.removeFromTop (juce::jlimit (22, 30, getHeight() / 16));
    // The gap comes off the area below before the columns are measured; their height is what
    // remains.
    area.removeFromTop (gap);
    auto* close = botao ("FECHAR");
    close->setBounds (header.removeFromRight (juce::jmax (larguraMinima (*close, header.getHeight()), 96)));
    header.removeFromRight (gap);
    areaDoTitulo = header;

    // At a panel width of 1200 the margins leave 1176, and (1176 - 12) / 3 gives columns of 388,
    // starting 394 apart.
    const int columnWidth = (area.getWidth() - 2 * gap) / 3;
    const auto columnAt = [&] (int i) { return juce::Rectangle<int> (area.getX() + i * (columnWidth + gap), area.getY(), columnWidth, area.getHeight()); };

    const auto button = [this] (const char* text) { return botao (sessionUtf8 (text)); };

    // The groups of each column, in order; every group flows into as many rows as its texts need.
    struct Group { std::vector<juce::TextButton*> buttons; int maxPerRow; };
    // The ten scene keys are listed one by one, so a different numCenas has to be carried over to
    // this list. The number closing each group is the most buttons it may have in a row.
    const std::vector<Group> scenesGroups {
        { { chipsDeCena[0], chipsDeCena[1], chipsDeCena[2], chipsDeCena[3], chipsDeCena[4],
            chipsDeCena[5], chipsDeCena[6], chipsDeCena[7], chipsDeCena[8], chipsDeCena[9] }, 5 },
        { { button ("ANTERIOR"), button ("CARREGAR CENA"), button ("PRÓXIMA") }, 3 },
        { { button ("GRAVAR SOM ATUAL"), button ("APAGAR") }, 2 },
    };
    const std::vector<Group> detailsGroups { { { button ("SALVAR DETALHES"), button ("TAP") }, 2 } };
    const std::vector<Group> setlistGroups { { { button ("+ SETLIST"), button ("REMOVER"), button ("SUBIR"), button ("DESCER") }, 4 } };
    const std::vector<Group> sessionGroups {
        { { button ("EXPORTAR DEZAV"), button ("IMPORTAR DEZAV") }, 2 },
        { { botaoDesfazer, botaoRefazer }, 2 },
    };
    const std::vector<Group> stageGroups {
        { { button ("PANIC"), button ("PIANO SEGURO"), button ("TESTAR PALCO"), button ("AUTO PATCH"),
            button ("PLAYBACK"), botaoPad }, 2 },
    };
    std::vector<juce::TextButton*> channels (areasDeCanal.begin(), areasDeCanal.end());
    const std::vector<Group> channelGroups { { channels, 7 } };

    // Each group starts its own rows, so buttons of different groups never share one.
    const auto rowsOf = [&] (const std::vector<Group>& groups, int width, int h)
    {
        std::vector<std::vector<SessionItem>> rows;

        for (const auto& group : groups)
        {
            std::vector<SessionItem> items;

            for (auto* b : group.buttons)
                items.push_back ({ b, larguraMinima (*b, h) });

            for (auto& r : sessionRows (items, width, gap, group.maxPerRow))
                rows.push_back (std::move (r));
        }

        return rows;
    };

    const auto placeRow = [gap] (juce::Rectangle<int> r, const std::vector<SessionItem>& items)
    {
        const int n = (int) items.size();
        // A strip of 100 with three items and a gap of 6 gives (100 - 12) / 3 = 29 for the first
        // two and 30 for the last.
        const int w = (r.getWidth() - gap * (n - 1)) / juce::jmax (1, n);

        for (int i = 0; i < n; ++i)
        {
            // The last item takes what rounding leaves.
            items[(size_t) i].component->setBounds (i == n - 1 ? r : r.removeFromLeft (w));
            r.removeFromLeft (gap);
        }
    };

    // The row height: the left column is the tallest (the scenes, seven details and their buttons); when it cannot
    // hold its rows at the smallest height, the four short details pair up.
    const int available = area.getHeight();
    const auto leftRows = [&] (int h, bool paired)
    {
        // Seven details take a row each; paired, three keep a full row and the other four share
        // two, which makes five.
        return (int) (rowsOf (scenesGroups, columnWidth, h).size() + rowsOf (detailsGroups, columnWidth, h).size())
               + (paired ? 5 : 7);
    };
    // The gaps lie between rows, one fewer than the rows: 500 high with 12 rows and a gap of 6
    // gives (500 - 66) / 12 = 36, which the callers limit to 34.
    const auto heightFor = [&] (int rows) { return (available - (rows - 1) * gap) / juce::jmax (1, rows); };

    // A smaller row makes the texts narrower and may need fewer rows, which leaves room for a taller row that needs
    // more rows again: a height is only kept once it holds its own rows.
    const auto holding = [&] (int from, bool paired)
    {
        // Goes down one pixel at a time and stops at minRowHeight, even if the rows do not fit
        // there; the test after the first search catches that case.
        while (from > minRowHeight && heightFor (leftRows (from, paired)) < from)
            --from;

        return from;
    };

    bool paired = false;
    // The number of rows depends on the height and the height on the number of rows. A trial at 26
    // gives a first height, the rows counted at that height give a second, and holding lowers it
    // until both agree.
    int h = juce::jlimit (minRowHeight, 34, heightFor (leftRows (26, false)));
    h = holding (juce::jlimit (minRowHeight, 34, heightFor (leftRows (h, false))), false);

    if (heightFor (leftRows (h, false)) < minRowHeight)
    {
        paired = true;
        h = holding (juce::jlimit (minRowHeight, 34, heightFor (leftRows (h, true))), true);
    }

    const auto labelFont = juce::Font (juce::jlimit (10.0f, 15.0f, 0.6f * (float) h));
    const auto editorFont = juce::Font (juce::jlimit (10.0f, 16.0f, 0.62f * (float) h));

    const auto take = [gap] (juce::Rectangle<int>& column, int height)
    {
        // A column that has run out gives an empty strip, so what comes last shrinks to nothing
        // instead of running over the column's end.
        auto r = column.removeFromTop (juce::jmin (height, column.getHeight()));
        column.removeFromTop (juce::jmin (gap, column.getHeight()));
        return r;
    };

    const auto placeGroups = [&] (juce::Rectangle<int>& column, const std::vector<Group>& groups)
    {
        for (auto& r : rowsOf (groups, column.getWidth(), h))
            placeRow (take (column, h), r);
    };

    // A detail: its label (as wide as its text) left of its editor.
    const auto labelled = [&] (juce::Rectangle<int> r, int index, int labelWidth)
    {
        auto* label = rotulos[index];
        label->setFont (labelFont);
        label->setBounds (r.removeFromLeft (labelWidth));
        r.removeFromLeft (gap);
        // Setting a font on a text editor affects only text entered later; this call also changes
        // what it already shows.
        editores[(size_t) index]->applyFontToAllText (editorFont);
        // The top indent centres the single line: a row of 30 with a font 16 high gives (30 - 16)
        // / 2 - 1 = 6.
        editores[(size_t) index]->setIndents (4, juce::jmax (0, (r.getHeight() - (int) editorFont.getHeight()) / 2 - 1));
        editores[(size_t) index]->setBounds (r);
    };

    // The widest of the given labels sets the width for all of them, so that their editors line
    // up.
    const auto labelWidthOf = [&] (std::initializer_list<int> indices)
    {
        int w = 0;

        for (int i : indices)
            w = juce::jmax (w, (int) std::ceil (labelFont.getStringWidthFloat (rotulos[i]->getText())) + 12);

        return w;
    };

    // Left: the scenes, their actions and the details of the scene picked.
    auto left = columnAt (0);
    placeGroups (left, scenesGroups);

    if (! paired)
    {
        // A label column never takes more than half the width, which keeps room for the editors
        // when the texts are long.
        const int lw = juce::jmin (labelWidthOf ({ 0, 1, 2, 3, 4, 5, 6 }), left.getWidth() / 2);

        for (int i = 0; i < numEditores - 1; ++i)
            labelled (take (left, h), i, lw);
    }
    else
    {
        const int lw = juce::jmin (labelWidthOf ({ 0, 1, 2 }), left.getWidth() / 2);

        for (int i = 0; i < 3; ++i)
            labelled (take (left, h), i, lw);

        for (const auto& pair : { std::pair { 3, 4 }, std::pair { 5, 6 } })
        {
            auto r = take (left, h);
            auto first = r.removeFromLeft ((r.getWidth() - gap) / 2);
            r.removeFromLeft (gap);
            // In a shared row each label is measured alone, as there is no column of editors to
            // line up.
            labelled (first, pair.first, juce::jmin (labelWidthOf ({ pair.first }), first.getWidth() / 2));
            labelled (r, pair.second, juce::jmin (labelWidthOf ({ pair.second }), r.getWidth() / 2));
        }
    }

    placeGroups (left, detailsGroups);

    // Middle: the setlist, then the session file and the scene history at the foot.
    auto middle = columnAt (1);
    labelled (take (middle, h), numEditores - 1, juce::jmin (labelWidthOf ({ numEditores - 1 }), middle.getWidth() / 2));
    placeGroups (middle, setlistGroups);
    const auto footRows = rowsOf (sessionGroups, middle.getWidth(), h);
    // The foot is cut off before the list box gets its bounds, so the list takes whatever height
    // is left. Two rows of 28 with a gap of 6 reserve 68; the gap removed from the top below
    // leaves 62, which is 28 + 6 + 28.
    auto foot = middle.removeFromBottom (juce::jmin (middle.getHeight(), (int) footRows.size() * (h + gap)));
    setlistBox.setRowHeight (juce::jlimit (18, 26, h));
    setlistBox.setBounds (middle.withTrimmedBottom (juce::jmin (gap, middle.getHeight())));
    foot.removeFromTop (juce::jmin (gap, foot.getHeight()));
    placeGroups (foot, sessionGroups);

    // Right: the stage actions, sustain and transpose, the pad volume and the channel areas.
    auto right = columnAt (2);
    placeGroups (right, stageGroups);

    {
        auto r = take (right, h);
        auto* down = button ("-");
        auto* up = button ("+");
        const int step = juce::jmax (h + 6, 30);
        // Sustain takes what the two keys and the number between them leave: in a column of 388
        // with h at 28, step is 34 and sustain gets 388 - 102 - 18 = 268.
        botaoSustain->setBounds (r.removeFromLeft (r.getWidth() - 3 * step - 3 * gap));
        r.removeFromLeft (gap);
        down->setBounds (r.removeFromLeft (step));
        r.removeFromLeft (gap);
        transposicaoTexto.setFont (juce::Font (juce::jlimit (11.0f, 16.0f, 0.62f * (float) h), juce::Font::bold));
        transposicaoTexto.setBounds (r.removeFromLeft (step));
        r.removeFromLeft (gap);
        up->setBounds (r);
    }

    // The channel rows are counted before the knob is placed, because their height has to be kept
    // free beneath it.
    const auto channelRows = rowsOf (channelGroups, right.getWidth(), h);
    const int channelHeight = (int) channelRows.size() * (h + gap);
    // The knob row takes the rest of the column up to 96, but at least one row height. The extra
    // gap subtracted is the one take removes after it.
    auto knob = take (right, juce::jmax (h, juce::jmin (96, right.getHeight() - channelHeight - gap)));
    rotuloVolume.setFont (labelFont);
    rotuloVolume.setBounds (knob.removeFromLeft (knob.getWidth() / 2));
    // No wider than it is high, so the knob stays centred in its half of the row.
    padVolume.setBounds (knob.withSizeKeepingCentre (juce::jmin (knob.getWidth(), knob.getHeight()), knob.getHeight()));

    for (auto& r : channelRows)
        placeRow (take (right, h), r);
}
