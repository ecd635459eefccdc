#include "scenes/PerformanceSessionPanel.h"

#include "midi/BelvarionMidiLearnTarget.h"

namespace
{
    juce::String sessionUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour sessionBackground { 0xff111117 };
    const juce::Colour sessionRaised { 0xff1c1c24 };
    const juce::Colour sessionAccent { 0xffd92b40 };
    const juce::Colour sessionText { 0xfff5f3f4 };
    const juce::Colour sessionDim { 0xff8d8d9a };

    /** A number as the editors show it: at most two decimals, no trailing zeros. */
    juce::String sessionNumber (double value)
    {
        auto text = juce::String (value, 2);

        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    }

    /** The number typed in an editor (a decimal comma reads as a point); false for anything else. */
    bool sessionParse (const juce::String& typed, double& out)
    {
        const auto text = typed.trim().replaceCharacter (',', '.');

        if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
            return false;

        out = text.getDoubleValue();
        return true;
    }

    void sessionStyleEditor (juce::TextEditor& e)
    {
        e.setMultiLine (false);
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
    setOpaque (true);
    setWantsKeyboardFocus (false);

    padVolume.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    padVolume.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    padVolume.setRange (0.0, 1.5, 0.001);
    padVolume.setValue (0.9, juce::dontSendNotification);
    padVolume.setComponentID ("performancePadVolume");
    padVolume.onValueChange = [this]
    {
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

    const char* const labels[numEditores] = { "NOME", "MÚSICA", "SEÇÃO", "TOM", "COMPASSO", "BPM", "TRANSIÇÃO (s)", "SETLIST" };

    for (int i = 0; i < numEditores; ++i)
    {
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

    construirBotoes();
    preencherEditores();
    atualizarBotoes();
}

PerformanceSessionPanel::~PerformanceSessionPanel()
{
    for (auto* e : editores)
        e->removeListener (this);

    setlistBox.setModel (nullptr);
}

juce::TextButton& PerformanceSessionPanel::novoBotao (const juce::String& text, const juce::String& id,
                                                      std::function<void()> action)
{
    auto* b = botoes.add (new juce::TextButton (text));
    b->setComponentID (id);
    b->setWantsKeyboardFocus (false);
    b->setMouseClickGrabsKeyboardFocus (false);
    b->setColour (juce::TextButton::textColourOffId, sessionText);
    b->setColour (juce::TextButton::textColourOnId, sessionText);
    b->onClick = std::move (action);
    addAndMakeVisible (*b);
    return *b;
}

void PerformanceSessionPanel::construirBotoes()
{
    const auto call = [] (const std::function<void()>& hook) { if (hook != nullptr) hook(); };

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        chipsDeCena[(size_t) i] = &novoBotao (juce::String (i + 1), "performanceScene" + juce::String (i), [this, i] { selecionar (i); });

    novoBotao ("ANTERIOR", "performancePrevious", [this] { if (aoCarregar != nullptr) aoCarregar (vizinha (-1)); });
    novoBotao ("CARREGAR CENA", "performanceLoad", [this] { if (aoCarregar != nullptr) aoCarregar (selecionada); });
    novoBotao (sessionUtf8 ("PRÓXIMA"), "performanceNext", [this] { if (aoCarregar != nullptr) aoCarregar (vizinha (1)); });
    novoBotao ("GRAVAR SOM ATUAL", "performanceRecord", [this] { if (aoGravar != nullptr) aoGravar (selecionada); });
    novoBotao ("APAGAR", "performanceDelete", [this] { if (aoApagar != nullptr) aoApagar (selecionada); });
    novoBotao ("SALVAR DETALHES", "performanceDetails", [this]
    {
        if (aoSalvarDetalhes != nullptr)
            aoSalvarDetalhes (selecionada, detalhesEditados());
    });
    novoBotao ("TAP", "performanceTap", [this] { triggerTapTempo(); });

    novoBotao ("+ SETLIST", "performanceSetlistAdd", [this] { adicionarNaSetlist(); });
    novoBotao ("REMOVER", "performanceSetlistRemove", [this] { removerDaSetlist (setlistBox.getSelectedRow()); });
    novoBotao ("SUBIR", "performanceSetlistUp", [this] { moverNaSetlist (setlistBox.getSelectedRow(), -1); });
    novoBotao ("DESCER", "performanceSetlistDown", [this] { moverNaSetlist (setlistBox.getSelectedRow(), 1); });

    novoBotao ("PANIC", "performancePanic", [this, call] { call (aoPanico); })
        .setColour (juce::TextButton::buttonColourId, sessionAccent);
    novoBotao ("PIANO SEGURO", "performanceSafePiano", [this, call] { call (aoPianoSeguro); });
    novoBotao ("TESTAR PALCO", "performanceStageTest", [this, call] { call (aoTestarPalco); });
    novoBotao ("AUTO PATCH", "performanceAutoPatch", [this, call] { call (aoAutoPatch); });
    novoBotao ("PLAYBACK", "performancePlayback", [this, call] { call (aoPlayback); });
    botaoPad = &novoBotao (sessionUtf8 ("PAD CONTÍNUO"), "performanceContinuousPad", [this, call] { call (aoPadContinuo); });
    botaoSustain = &novoBotao ("SUSTAIN", "performanceSustain", [this] { if (aoSustain != nullptr) aoSustain (! sustain); });
    novoBotao ("-", "performanceTransposeDown", [this] { if (aoTransposicao != nullptr) aoTransposicao (transposicao - 1); });
    novoBotao ("+", "performanceTransposeUp", [this] { if (aoTransposicao != nullptr) aoTransposicao (transposicao + 1); });

    for (int c = 0; c < BelvarionLive::numCamadas; ++c)
        areasDeCanal[(size_t) c] = &novoBotao ("C" + juce::String (c + 1), "performanceChannel" + juce::String (c),
                                               [this, c] { if (aoCanal != nullptr) aoCanal (c); });

    novoBotao ("EXPORTAR DEZAV", "performanceExport", [this, call] { call (aoExportar); });
    novoBotao ("IMPORTAR DEZAV", "performanceImport", [this, call] { call (aoImportar); });
    botaoDesfazer = &novoBotao ("DESFAZER", "performanceUndo", [this, call] { call (aoDesfazer); });
    botaoRefazer = &novoBotao ("REFAZER", "performanceRedo", [this, call] { call (aoRefazer); });

    for (auto* b : { botaoPad, botaoSustain })
        b->setColour (juce::TextButton::buttonOnColourId, sessionAccent);
}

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
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        cenas[(size_t) i] = novas != nullptr ? novas[i] : BelvarionLive::Cena();

    setlist = novaSetlist;
    ativa = novaAtiva;
    padLigado = pad;
    sustain = sustainOn;
    transposicao = transpose;

    // Until the player picks a scene, the one on air is the one picked.
    if (! escolhidaPeloJogador && juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
        selecionada = ativa;

    // Typed details survive a refresh; only a change of the scene itself (a save, a recording) refills them.
    const auto& shown = cenas[(size_t) selecionada];
    const auto& was = detalhesMostrados;
    const bool sameDetails = shown.filled == was.filled && shown.name == was.name && shown.song == was.song
                             && shown.section == was.section && shown.key == was.key && shown.meter == was.meter
                             && shown.bpm == was.bpm && shown.transition == was.transition;

    if (selecaoMostrada != selecionada || ! sameDetails)
        preencherEditores();

    if (auto* nameEditor = editores[(size_t) numEditores - 1]; ! nameEditor->hasKeyboardFocus (true))
        nameEditor->setText (setlist.name, juce::dontSendNotification);

    setlistBox.updateContent();
    atualizarBotoes();
    repaint();
}

void PerformanceSessionPanel::mostrarVolumeDoPad (float level)
{
    padVolume.setValue (juce::jlimit (0.0, 1.5, (double) level), juce::dontSendNotification);
}

void PerformanceSessionPanel::mostrarHistorico (bool podeDesfazer, bool podeRefazer)
{
    botaoDesfazer->setEnabled (podeDesfazer);
    botaoRefazer->setEnabled (podeRefazer);
}

void PerformanceSessionPanel::selecionar (int index)
{
    if (! juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        return;

    selecionada = index;
    escolhidaPeloJogador = true;
    preencherEditores();
    atualizarBotoes();
    repaint();
}

int PerformanceSessionPanel::vizinha (int step) const
{
    step = step < 0 ? -1 : 1;

    if (setlist.size > 0)
    {
        int p = setlist.pos;

        if (! juce::isPositiveAndBelow (p, setlist.size))
            p = BelvarionLive::primeiraPosicaoNoSetlist (setlist, ativa);

        const int target = p < 0 ? (step > 0 ? 0 : -1) : p + step;
        return juce::isPositiveAndBelow (target, juce::jmin (setlist.size, BelvarionLive::maxSetlist))
                   ? setlist.entradas[(size_t) target]
                   : -1;
    }

    const int base = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) ? ativa : selecionada;
    return base + step;
}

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

void PerformanceSessionPanel::atualizarBotoes()
{
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        auto& chip = *chipsDeCena[(size_t) i];
        const auto& c = cenas[(size_t) i];
        chip.setToggleState (i == selecionada, juce::dontSendNotification);
        chip.setColour (juce::TextButton::buttonColourId,
                        i == ativa ? sessionAccent.withAlpha (0.75f) : c.filled ? juce::Colour (0xff2f2f3c) : sessionRaised);
        chip.setColour (juce::TextButton::buttonOnColourId, i == ativa ? sessionAccent : juce::Colour (0xff4a4a5c));
        chip.setTooltip (c.filled ? (c.name.isNotEmpty() ? c.name : "Cena " + juce::String (i + 1))
                                  : sessionUtf8 ("Cena ") + juce::String (i + 1) + " vazia");
    }

    const bool onAir = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) && cenas[(size_t) ativa].filled;

    for (int l = 0; l < BelvarionLive::numCamadas; ++l)
        areasDeCanal[(size_t) l]->setTooltip (onAir ? cenas[(size_t) ativa].camadas[(size_t) l].timbre : juce::String());

    botaoSustain->setToggleState (sustain, juce::dontSendNotification);
    botaoPad->setToggleState (padLigado, juce::dontSendNotification);
    transposicaoTexto.setText (transposicao > 0 ? "+" + juce::String (transposicao) : juce::String (transposicao),
                               juce::dontSendNotification);
}

//==============================================================================
void PerformanceSessionPanel::enviarSetlist (const BelvarionLive::Setlist& s)
{
    if (aoAtualizarSetlist != nullptr)
        aoAtualizarSetlist (s);
}

void PerformanceSessionPanel::adicionarNaSetlist()
{
    if (setlist.size >= BelvarionLive::maxSetlist)
        return;

    auto s = setlist;
    s.size = juce::jlimit (0, BelvarionLive::maxSetlist - 1, s.size);
    s.entradas[(size_t) s.size++] = selecionada;
    enviarSetlist (s);
}

void PerformanceSessionPanel::removerDaSetlist (int position)
{
    if (! juce::isPositiveAndBelow (position, juce::jmin (setlist.size, BelvarionLive::maxSetlist)))
        return;

    auto s = setlist;

    for (int j = position; j < s.size - 1; ++j)
        s.entradas[(size_t) j] = s.entradas[(size_t) j + 1];

    s.entradas[(size_t) s.size - 1] = 0;
    --s.size;

    // The current position stays on its entry; when that entry goes, on the one that took its place.
    if (position < s.pos || (position == s.pos && s.pos >= s.size))
        --s.pos;

    if (s.size == 0 || s.pos < 0)
        s.pos = -1;

    enviarSetlist (s);
}

void PerformanceSessionPanel::moverNaSetlist (int position, int step)
{
    const int size = juce::jmin (setlist.size, BelvarionLive::maxSetlist);
    const int other = position + (step < 0 ? -1 : 1);

    if (! juce::isPositiveAndBelow (position, size) || ! juce::isPositiveAndBelow (other, size))
        return;

    auto s = setlist;
    std::swap (s.entradas[(size_t) position], s.entradas[(size_t) other]);

    if (s.pos == position)
        s.pos = other;
    else if (s.pos == other)
        s.pos = position;

    enviarSetlist (s);
    setlistBox.selectRow (other);
}

void PerformanceSessionPanel::renomearSetlist (const juce::String& name)
{
    if (name.trim() == setlist.name)
        return;

    auto s = setlist;
    s.name = name.trim();
    enviarSetlist (s);
}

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
    if (! juce::isPositiveAndBelow (row, juce::jmin (setlist.size, BelvarionLive::maxSetlist)))
        return;

    if (selected)
        g.fillAll (juce::Colour (0xff2f2f3c));

    const int scene = setlist.entradas[(size_t) row];
    const auto& c = cenas[(size_t) juce::jlimit (0, BelvarionLive::numCenas - 1, scene)];
    const auto name = c.filled ? (c.name.isNotEmpty() ? c.name : c.song) : juce::String ("(vazia)");

    g.setColour (row == setlist.pos ? sessionAccent.brighter (0.3f) : sessionText);
    g.setFont ((float) height * 0.6f);
    g.drawText (juce::String (row + 1).paddedLeft ('0', 2) + "  Cena " + juce::String (scene + 1) + "  " + name,
                6, 0, width - 12, height, juce::Justification::centredLeft, true);
}

//==============================================================================
void PerformanceSessionPanel::setPadVolumeMidiLearnTarget (juce::AudioProcessor* processor, juce::AudioProcessorParameter* parameter)
{
    if (processor == nullptr || parameter == nullptr)
        return;

    BelvarionMidiLearnTarget::tag (padVolume, *processor, *parameter, "Pad Volume");
}

void PerformanceSessionPanel::triggerTapTempo()
{
    tocar (juce::Time::getMillisecondCounter());
}

bool PerformanceSessionPanel::tocar (juce::uint32 nowMs)
{
    bool stored = false;

    if (temUltimoToque && juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
    {
        const auto interval = nowMs - ultimoToqueMs;   // unsigned: a counter that wrapped still gives the interval

        if (interval >= 200 && interval <= 2000)
        {
            auto& scene = cenas[(size_t) ativa];
            scene.bpm = juce::jlimit (30.0, 300.0, 60000.0 / (double) interval);
            stored = true;

            if (aoSalvarDetalhes != nullptr)
                aoSalvarDetalhes (ativa, scene);
        }
    }

    ultimoToqueMs = nowMs;
    temUltimoToque = true;
    repaint();
    return stored;
}

//==============================================================================
void PerformanceSessionPanel::mostrarAjustesMantidos (int cena)
{
    if (cena == cenaComAjustes)
        return;

    cenaComAjustes = cena;
    repaint();
}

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

void PerformanceSessionPanel::paint (juce::Graphics& g)
{
    g.fillAll (sessionBackground);

    auto header = getLocalBounds().reduced (12, 6).removeFromTop (22);
    g.setColour (sessionText);
    g.setFont (16.0f);
    g.drawText (textoDoTitulo(), header, juce::Justification::centredLeft, true);
}

void PerformanceSessionPanel::resized()
{
    auto area = getLocalBounds().reduced (12, 6);
    area.removeFromTop (26);

    const int gap = 6;
    const int columnWidth = (area.getWidth() - 2 * gap) / 3;
    auto left = area.removeFromLeft (columnWidth);
    area.removeFromLeft (gap);
    auto middle = area.removeFromLeft (columnWidth);
    area.removeFromLeft (gap);
    auto right = area;

    const auto row = [gap] (juce::Rectangle<int>& column, int height)
    {
        auto r = column.removeFromTop (height);
        column.removeFromTop (gap);
        return r;
    };

    const auto spread = [gap] (juce::Rectangle<int> r, std::initializer_list<juce::Component*> items)
    {
        const int n = (int) items.size();
        const int w = (r.getWidth() - gap * (n - 1)) / juce::jmax (1, n);

        for (auto* item : items)
        {
            item->setBounds (r.removeFromLeft (w));
            r.removeFromLeft (gap);
        }
    };

    const int h = juce::jlimit (18, 34, area.getHeight() / 16);

    // The scenes: two rows of five chips, then the scene actions.
    for (int line = 0; line < 2; ++line)
    {
        auto r = row (left, h);
        spread (r, { chipsDeCena[(size_t) line * 5], chipsDeCena[(size_t) line * 5 + 1], chipsDeCena[(size_t) line * 5 + 2],
                     chipsDeCena[(size_t) line * 5 + 3], chipsDeCena[(size_t) line * 5 + 4] });
    }

    spread (row (left, h), { botao ("ANTERIOR"), botao ("CARREGAR CENA"), botao (sessionUtf8 ("PRÓXIMA")) });
    spread (row (left, h), { botao ("GRAVAR SOM ATUAL"), botao ("APAGAR") });

    // The details of the scene picked, labels to the left of their editors.
    const int labelWidth = juce::jmin (120, left.getWidth() / 3);

    const auto labelled = [&] (juce::Rectangle<int> r, int index)
    {
        rotulos[index]->setBounds (r.removeFromLeft (labelWidth - gap));
        r.removeFromLeft (gap);
        editores[(size_t) index]->setBounds (r);
    };

    for (int i = 0; i < numEditores - 1; ++i)
        labelled (row (left, h), i);

    spread (row (left, h), { botao ("SALVAR DETALHES"), botao ("TAP") });

    // The setlist.
    labelled (row (middle, h), numEditores - 1);
    spread (row (middle, h), { botao ("+ SETLIST"), botao ("REMOVER"), botao ("SUBIR"), botao ("DESCER") });
    auto session = middle.removeFromBottom (2 * h + gap);
    setlistBox.setBounds (middle.withTrimmedBottom (gap));
    spread (row (session, h), { botao ("EXPORTAR DEZAV"), botao ("IMPORTAR DEZAV") });
    spread (row (session, h), { botao ("DESFAZER"), botao ("REFAZER") });

    // The stage actions, sustain and transpose, the pad volume and the channel areas.
    spread (row (right, h), { botao ("PANIC"), botao ("PIANO SEGURO") });
    spread (row (right, h), { botao ("TESTAR PALCO"), botao ("AUTO PATCH") });
    spread (row (right, h), { botao ("PLAYBACK"), botao (sessionUtf8 ("PAD CONTÍNUO")) });
    spread (row (right, h), { botao ("SUSTAIN"), botao ("-"), &transposicaoTexto, botao ("+") });

    auto knob = row (right, juce::jmax (h, juce::jmin (96, right.getHeight() / 3)));
    rotuloVolume.setBounds (knob.removeFromLeft (knob.getWidth() / 2));
    padVolume.setBounds (knob.withSizeKeepingCentre (juce::jmin (knob.getWidth(), knob.getHeight()), knob.getHeight()));

    for (int line = 0; line < 2; ++line)
    {
        auto r = row (right, h);
        const int first = line * 7;
        spread (r, { areasDeCanal[(size_t) first], areasDeCanal[(size_t) first + 1], areasDeCanal[(size_t) first + 2],
                     areasDeCanal[(size_t) first + 3], areasDeCanal[(size_t) first + 4], areasDeCanal[(size_t) first + 5],
                     areasDeCanal[(size_t) first + 6] });
    }
}
