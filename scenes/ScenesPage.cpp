/*
 * Runs the behaviour behind the page: filling it from the bank, selecting, loading and recording
 * scenes, and working out the geometry and texts. New data comes in through atualizar, which
 * settles the selection, refills the editors and calls resized to place, show or hide the
 * controls. Actions go out through the hooks, and the Resultado from a load or a recording becomes
 * a notice in avisarResultado. Pending edits are committed before the selection changes or a scene
 * loads, because a commit writes to the selected scene. One timer serves both the notice and the
 * armed confirmation, so both end when it fires.
 */
#include "scenes/ScenesPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using BelvarionLive::Cena;
using BelvarionLive::Resultado;

namespace
{
    // Literals with accents or symbols must go through here, because juce::String's plain const
    // char* constructor expects ASCII.
    juce::String pageUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
    juce::String pageTwoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

    int pageN (float k, float u) { return juce::roundToInt (k * u); }
    // Scales k but keeps at least m pixels: S (20, 8) in the layout gives 20 at u = 1 and 8 at u =
    // 0.3, where 20 * 0.3 is only 6.
    int pageS (float k, int m, float u) { return std::max (m, pageN (k, u)); }

    const juce::Colour pageButtonText { 0xfff5f3f4 };
    const juce::Colour pageAccent { 0xffd92b40 };
    const juce::Colour pageRaised { 0xff1c1c24 };

    // These values index both the text arrays and the editor list in atualizarEditores, so the
    // order here and the order of that list must change together.
    enum PageEditorIndex { pageSong = 0, pageSection, pageKey, pageTempo, pageMeter };

    // Single-line editors pass Return to the listener instead of inserting a line break, which is
    // what makes Return commit the details.
    void pageStyleEditor (juce::TextEditor& e)
    {
        e.setMultiLine (false);
        e.setReturnKeyStartsNewLine (false);
        e.setSelectAllWhenFocused (true);
        e.setScrollbarsShown (false);
        e.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d0d11));
        e.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2b2b36));
        e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffff5a6e));
        e.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff5f3f4));
        e.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffd92b40).withAlpha (0.45f));
        e.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        e.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffff8a98));
    }
}

//==============================================================================
ScenesPage::ScenesPage()
{
    // An opaque component must have its whole area filled by paint, since JUCE skips what lies
    // behind it.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (auto* b : { &botaoCarregar, &botaoGravar, &botaoLimpar, &botaoAnterior, &botaoProxima, &botaoZerar })
    {
        // Buttons leave the keyboard focus where it is, so clicking one does not by itself trigger
        // textEditorFocusLost. That is why selecionar and carregar call commitDetalhes themselves.
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->setColour (juce::TextButton::textColourOffId, pageButtonText);
        b->setColour (juce::TextButton::textColourOnId, pageButtonText);
        addAndMakeVisible (*b);
    }

    botaoCarregar.setButtonText ("Carregar agora");
    botaoAnterior.setButtonText (pageUtf8 ("‹ Anterior"));
    botaoProxima.setButtonText (pageUtf8 ("Próxima ›"));
    botaoLimpar.setButtonText ("Limpar");
    botaoGravar.setTooltip (pageUtf8 ("Grava o som que está na mesa agora nesta cena"));

    botaoCarregar.onClick = [this] { carregar (selecionada); };
    botaoAnterior.onClick = [this] { carregarVizinha (-1); };
    botaoProxima.onClick = [this] { carregarVizinha (+1); };
    botaoGravar.onClick = [this] { pedirGravar(); };
    botaoLimpar.onClick = [this] { pedirLimpar(); };

    botaoZerar.setButtonText ("Zerar timbres");
    botaoZerar.setComponentID ("scenesResetTimbres");
    botaoZerar.setTooltip (pageUtf8 ("Remove os timbres e plugins de todos os canais; as cenas salvas ficam"));
    botaoZerar.onClick = [this]
    {
        if (aoZerarTimbres != nullptr)
            aoZerarTimbres();
    };

    for (auto* e : { &editorMusica, &editorSecao, &editorTom, &editorBpm, &editorCompasso })
    {
        pageStyleEditor (*e);
        e->addListener (this);
        addAndMakeVisible (*e);
    }

    const juce::Colour placeholder (0xff8e8c99);
    editorMusica.setTextToShowWhenEmpty (pageUtf8 ("Nome da música"), placeholder);
    editorSecao.setTextToShowWhenEmpty (pageUtf8 ("Intro, Verso, Refrão…"), placeholder);
    // These filters limit the characters and the length, not the form of the text, so
    // commitDetalhes still has to check the tempo and the meter.
    editorTom.setInputRestrictions (4, "ABCDEFGabcdefg#b");
    editorBpm.setInputRestrictions (6, "0123456789.");
    editorCompasso.setInputRestrictions (5, "0123456789/");

    estilizarBotoes();
}

ScenesPage::~ScenesPage()
{
    // The timer and the listeners are detached first, so that no callback reaches the page while
    // its members are being destroyed.
    stopTimer();

    for (auto* e : { &editorMusica, &editorSecao, &editorTom, &editorBpm, &editorCompasso })
        e->removeListener (this);
}

//==============================================================================
void ScenesPage::mostrarAjustesMantidos (int cena)
{
    if (cena == cenaComAjustes)
        return;

    cenaComAjustes = cena;
    // The wider on-air chip and the line above the sound list both depend on ajustesNoAr, so the
    // geometry has to be redone, not just the drawing.
    resized();
    repaint();
}

juce::String ScenesPage::textoDosAjustes()
{
    return juce::String::fromUTF8 ("A mesa tem ajustes feitos depois desta cena");
}

// Replaces the whole copy of the bank. A valid selection is kept; otherwise it goes to the active
// scene, then to the first filled one, then to 0. With no active scene and scenes 2 and 5 filled,
// it becomes 2. Text typed but not yet committed is overwritten by the refill.
void ScenesPage::atualizar (const Cena* novas, int novaAtiva)
{
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        cenas[(size_t) i] = novas != nullptr ? novas[i] : Cena();

    ativa = novaAtiva;

    if (! juce::isPositiveAndBelow (selecionada, BelvarionLive::numCenas))
    {
        selecionada = 0;

        if (juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
        {
            selecionada = ativa;
        }
        else
        {
            for (int i = 0; i < BelvarionLive::numCenas; ++i)
            {
                if (cenas[(size_t) i].filled)
                {
                    selecionada = i;
                    break;
                }
            }
        }
    }

    // The confirmation was asked about the previous content of the scene, so it must not carry
    // over to the new content.
    if (confirmacao != 0)
        desarmar();

    atualizarEditores();
    // The bounds have not changed, but which controls are visible and how wide the record button
    // is depend on whether the selected scene is filled.
    resized();
    repaint();
}

void ScenesPage::atualizarEditores()
{
    // An unfilled scene leaves all five texts empty. A filled one shows its name when it has no
    // song, and the default section "Cena" appears as an empty field, so the placeholder is seen
    // instead.
    const auto& c = cenas[(size_t) selecionadaValida()];
    std::array<juce::String, 5> texts;

    if (c.filled)
    {
        texts[pageSong] = c.song.isNotEmpty() ? c.song : c.name;
        texts[pageSection] = c.section == "Cena" ? juce::String() : c.section;
        texts[pageKey] = c.key;
        texts[pageTempo] = textoDoBpm (c.bpm);
        texts[pageMeter] = c.meter;
    }

    const std::array<juce::TextEditor*, 5> editors { &editorMusica, &editorSecao, &editorTom, &editorBpm, &editorCompasso };

    for (size_t i = 0; i < editors.size(); ++i)
    {
        // No change message is sent for text set by the page. The text is then read back from the
        // editor, so the edited test in commitDetalhes compares like with like.
        editors[i]->setText (texts[i], false);
        textosMostrados[i] = editors[i]->getText();
    }
}

// Builds a changed copy of the selected scene and hands it to the hook. The page's own bank stays
// as it is until atualizar brings the new one. Runs on Return, on loss of focus, and before a load
// or a change of selection.
void ScenesPage::commitDetalhes()
{
    const int s = selecionadaValida();
    const auto& stored = cenas[(size_t) s];

    if (! stored.filled || aoSalvarDetalhes == nullptr)
        return;

    // Only a field whose editor no longer shows what it was filled with is taken from the editor: a song field
    // showing the scene's name (its song being empty) must not become the song just because the page committed.
    const auto edited = [this] (const juce::TextEditor& e, int i) { return e.getText() != textosMostrados[(size_t) i]; };
    auto copy = stored;

    if (edited (editorMusica, pageSong))
        copy.song = editorMusica.getText().trim();

    if (edited (editorSecao, pageSection))
    {
        const auto text = editorSecao.getText().trim();
        // An emptied section is stored as "Cena", the value that atualizarEditores and
        // textoDoResumoDaLinha treat as no section.
        copy.section = text.isEmpty() ? juce::String ("Cena") : text;
    }

    if (edited (editorTom, pageKey))
    {
        const auto text = editorTom.getText().trim();
        copy.key = text.isEmpty() ? juce::String ("C") : text;
    }

    if (edited (editorBpm, pageTempo))
    {
        // An empty or zero entry keeps the stored tempo; others are clamped, so 20 becomes 30 and
        // 500 becomes 300. An untouched field is skipped altogether, so a stored 120.1234567 shown
        // as 120.123 keeps its full precision.
        const double typed = editorBpm.getText().trim().getDoubleValue();
        copy.bpm = juce::jlimit (30.0, 300.0, (std::isfinite (typed) && typed > 0.0) ? typed : stored.bpm);
    }

    if (edited (editorCompasso, pageMeter))
    {
        const auto text = editorCompasso.getText().trim();

        // Text without a slash, such as "34", leaves the stored meter in place.
        if (text.contains ("/"))
            copy.meter = text;
    }

    // Return followed by loss of focus commits twice; comparing with the stored scene keeps
    // unchanged details from reaching the hook.
    if (copy.song == stored.song && copy.section == stored.section && copy.key == stored.key
        && copy.bpm == stored.bpm && copy.meter == stored.meter)
        return;

    aoSalvarDetalhes (s, copy);
}

void ScenesPage::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // The refill must come before the unfocus: losing focus runs commitDetalhes, which would
    // otherwise save the very text that Escape is meant to drop.
    atualizarEditores();
    juce::Component::unfocusAllComponents();
}

//==============================================================================
void ScenesPage::selecionar (int index)
{
    if (index == selecionada)
        return;

    // Must run while selecionada still names the old scene, or the old scene's edits would be
    // written into the new one.
    commitDetalhes();
    selecionada = index;

    if (confirmacao != 0)
        desarmar();

    atualizarEditores();
    resized();
    repaint();
}

void ScenesPage::desarmar()
{
    // Clears the state only. The timer keeps running, because a notice may still depend on it to
    // disappear.
    confirmacao = 0;
    cenaDaConfirmacao = -1;
    estilizarBotoes();
}

void ScenesPage::carregar (int index)
{
    if (! juce::isPositiveAndBelow (index, BelvarionLive::numCenas) || aoCarregar == nullptr || ! cenas[(size_t) index].filled)
        return;

    // Edits go out before the load, so the scene being loaded already has its new details when it
    // is the selected one.
    commitDetalhes();
    const auto result = aoCarregar (index);
    avisarResultado (result, "Cena carregada");
}

// Steps from the active scene, not the selected one, to the nearest filled scene, wrapping at both
// ends. Any step is reduced to -1 or +1, and nothing happens when no scene is filled.
void ScenesPage::carregarVizinha (int step)
{
    step = step < 0 ? -1 : 1;
    // With no active scene the base is chosen so that the first candidate is scene 0 going forward
    // and the last scene going back.
    const int base = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) ? ativa : (step > 0 ? -1 : 0);
    int candidate = -1;

    for (int k = 1; k <= BelvarionLive::numCenas; ++k)
    {
        // The remainder of a negative number is negative in C++, hence the added numCenas: from 0
        // going back, -1 % 10 is -1, and -1 + 10 gives 9. The last k returns to the base, so a
        // lone filled scene that is active is loaded again.
        const int c = ((base + k * step) % BelvarionLive::numCenas + BelvarionLive::numCenas) % BelvarionLive::numCenas;

        if (cenas[(size_t) c].filled)
        {
            candidate = c;
            break;
        }
    }

    if (candidate < 0)
        return;

    selecionar (candidate);
    carregar (candidate);
}

// An empty scene is recorded at once. A filled one needs two presses: the first arms the
// confirmation for four seconds, the second records if the same scene is still selected.
void ScenesPage::pedirGravar()
{
    if (aoGravar == nullptr)
        return;

    const int s = selecionadaValida();

    if (cenas[(size_t) s].filled)
    {
        if (! confirmacaoArmada())
        {
            confirmacao = 1;
            // confirmacaoArmada compares this with the selection, so a confirmation given for one
            // scene cannot overwrite another.
            cenaDaConfirmacao = selecionada;
            estilizarBotoes();
            // Restarts the shared timer, so a notice still on screen now also lasts until these
            // four seconds end.
            startTimer (4000);
            repaint();
            return;
        }

        // Disarmed before the hook runs, so the next press on a filled scene has to ask again
        // whatever the result.
        desarmar();
    }
    else if (confirmacao != 0)
    {
        desarmar();
    }

    const auto result = aoGravar (s);
    avisarResultado (result, "Som salvo na cena " + pageTwoDigits (s + 1));
}

void ScenesPage::pedirLimpar()
{
    const int s = selecionadaValida();

    if (aoApagar != nullptr && cenas[(size_t) s].filled)
        aoApagar (s);
}

void ScenesPage::avisarResultado (Resultado result, const juce::String& okText)
{
    juce::String text;
    bool error = true;

    switch (result)
    {
        case Resultado::Ok:                text = okText; error = false; break;
        // An empty scene gives no notice, and one already showing keeps its text and its time.
        case Resultado::Vazia:             return;
        case Resultado::Carregando:        text = "Aguarde o timbre terminar de carregar"; break;
        case Resultado::NaoGravou:         text = pageUtf8 ("Não foi possível gravar em disco"); break;
        case Resultado::MotorIndisponivel: text = pageUtf8 ("O motor de som ainda não iniciou"); break;
        case Resultado::PaginaAusente:     text = pageUtf8 ("A página desta cena está inválida"); break;
        default:                           return;
    }

    mostrarAviso (text, error);
}

void ScenesPage::mostrarAviso (const juce::String& text, bool error)
{
    aviso = text;
    avisoDeErro = error;
    // Errors stay for five seconds and other notices for three. Starting the timer again replaces
    // the time left from an earlier notice or from an armed confirmation.
    startTimer (error ? 5000 : 3000);
    repaint();
}

void ScenesPage::tempoEsgotado()
{
    // JUCE timers repeat until stopped; this call makes it fire once.
    stopTimer();
    aviso.clear();

    if (confirmacao != 0)
        desarmar();

    repaint();
}

void ScenesPage::estilizarBotoes()
{
    const int s = selecionadaValida();
    const bool filled = cenas[(size_t) s].filled;
    // The record button takes the accent colour when the scene is empty or a press would overwrite
    // it, and the quiet colour when the first press would only ask.
    const bool armed = confirmacaoArmada();

    botaoCarregar.setColour (juce::TextButton::buttonColourId, pageAccent);
    botaoCarregar.setButtonText (selecionada == ativa ? "Recarregar" : "Carregar agora");

    for (auto* b : { &botaoAnterior, &botaoProxima, &botaoLimpar, &botaoZerar })
        b->setColour (juce::TextButton::buttonColourId, pageRaised);

    botaoGravar.setColour (juce::TextButton::buttonColourId, (armed || ! filled) ? pageAccent : pageRaised);
    botaoGravar.setButtonText (armed ? "Confirmar: substituir o som"
                                     : filled ? "Salvar som atual aqui" : "Salvar som atual nesta cena");
}

//==============================================================================
ScenesPage::Layout ScenesPage::calcularLayout (SolmeaLiveSkin::Metrics metrics) const
{
    // Computes every rectangle from the bounds, the scale and the current state, without moving
    // any control. Widths and heights are capped by the room left, so a small page shrinks its
    // areas instead of giving them negative sizes.
    const float u = metrics.u;
    const auto n = [u] (float k) { return pageN (k, u); };
    const auto S = [u] (float k, int m) { return pageS (k, m, u); };
    const auto bounds = getLocalBounds();
    const int X = bounds.getX(), Y = bounds.getY(), W = bounds.getWidth(), H = bounds.getHeight();
    Layout l;

    const int my = S (20, 8), mx = S (28, 10);
    const int left = X + mx, top = Y + my;
    const int cw = std::max (0, W - 2 * mx), ch = std::max (0, H - 2 * my);
    const int right = left + cw;

    // Header band, its two buttons at the right end, the on-air chip left of them.
    const int hh = std::min (ch, S (62, 40));
    const int ba = std::min (cw, S (280, 200));
    const int bw = S (132, 92), bh = S (44, 32);
    const int by = top + (hh - bh) / 2;
    // o and second are the slots the two buttons get. A button keeps its full size and is centred
    // on its slot, so the offset is zero when the slot is wide enough. With cw = 1000 and u = 1
    // the left edges are right - 132 and right - 272.
    const int o = std::min (ba, bw);
    l.botaoProxima = { right - o + (o - bw) / 2, by, bw, bh };
    const int t = std::min (ba - o, S (8, 4));
    const int second = std::min (ba - o - t, bw);
    l.botaoAnterior = { right - o - t - second + (second - bw) / 2, by, bw, bh };

    const int rw = cw - ba;
    // The chip of a scene on air over a changed desk carries the words "+ AJUSTES" too.
    const int chipW = ajustesNoAr() ? S (340, 200) : S (260, 150), chipH = S (38, 28);
    const int ns = std::min (rw, chipW);
    l.noAr = { left + rw - ns + (ns - chipW) / 2, top + (hh - chipH) / 2, chipW, chipH };
    l.cabecalho = { left, top, rw - ns, hh };

    // The reset button takes the right end of the header texts when they keep room for the title and count.
    const int zw = S (150, 100), zh = S (34, 26);

    // Left empty when there is no hook or no room, which resized reads as hidden. At u = 1 the
    // texts need 150 + 16 + 240 = 406: a cw of 1000 leaves 460 beside the normal chip, but only
    // 380 beside the wider "+ AJUSTES" one, so the button goes.
    if (aoZerarTimbres != nullptr && l.cabecalho.getWidth() >= zw + S (16, 8) + S (240, 160))
        l.botaoZerar = { l.cabecalho.getRight() - zw, top + (hh - zh) / 2, zw, zh };

    // Detail panel at the right, list at the left.
    int dw = juce::jlimit (S (320, 260), S (470, 340), (int) (0.4 * cw));
    // The panel aims for 40 % of the width within limits: at u = 1 a cw of 1000 gives 400, 700
    // gives 320 and 1400 gives 470. The lower limit can exceed a very narrow page, hence this cap.
    dw = std::min (dw, cw);
    const int g1 = std::min (ch - hh, S (14, 6));
    const int bt = top + hh + g1, bh2 = ch - hh - g1;
    l.detalhe = { left + cw - dw, bt, dw, bh2 };
    const int lw = (cw - dw) - std::min (cw - dw, my);
    l.lista = { left, bt, lw, bh2 };

    const int rg = S (7, 3);
    // Ten rows with nine gaps share the height, but a row keeps at least 28 pixels and 50 scaled
    // ones. At u = 1 a bh2 of 613 gives (613 - 63) / 10 = 55. The 9 and the 10 are tied to
    // numCenas.
    const int rh = std::max ({ 28, n (50), (bh2 - 9 * rg) / 10 });

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        l.linhas[(size_t) i] = { left, bt + i * (rh + rg), lw, rh };

    // The detail panel's inside, top to bottom; the buttons and the foot line are stacked from the bottom up.
    const int ip = S (22, 10);
    const int ix = l.detalhe.getX() + ip, iy = bt + ip;
    const int iw = std::max (0, dw - 2 * ip), ih = std::max (0, bh2 - 2 * ip);
    const int lh = S (16, 12), fh = S (40, 32), q = S (12, 6), block = lh + fh;

    const int th = std::min (ih, S (34, 24));
    l.titulo = { ix, iy, iw, th };
    const int g = std::min (ih - th, S (14, 6));
    // r is the height still free in the panel. Each step takes at most r and subtracts what it
    // took, so r stays at zero or above however short the panel is.
    int r = ih - th - g;
    const int y0 = iy + th + g;

    l.editorMusica = { ix, y0 + lh, iw, fh };
    // p is the height taken by a label and its editor, s the gap below them. At u = 1 a full block
    // is 16 + 40 = 56 and the gap 12, so the next row starts 68 lower.
    int p = std::min (r, block), s = std::min (r - p, q);
    r -= p + s;
    const int y1 = y0 + p + s;

    const int kw = (2 * iw) / 5;
    l.editorSecao = { ix, y1 + lh, (iw - kw) - std::min (iw - kw, q), fh };
    l.editorTom = { ix + iw - kw, y1 + lh, kw, fh };
    p = std::min (r, block);
    s = std::min (r - p, q);
    r -= p + s;
    const int y2 = y1 + p + s;

    // The gap is split between both fields. With iw = 356 and q = 12, half is 178 and hq is 6:
    // each field is 172 wide, and the second starts at ix + 184.
    const int half = iw / 2, hq = q / 2;
    l.editorBpm = { ix, y2 + lh, (iw - half) - std::min (iw - half, hq), fh };
    l.editorCompasso = { ix + iw + hq - half, y2 + lh, std::max (0, half - hq), fh };

    p = std::min (r, block);
    s = std::min (r - p, S (18, 8));
    // Z is the top of the space below the editors. From here on r is cut first and the rectangle
    // then placed at Z + r, which stacks the foot line and the buttons upwards.
    const int Z = y2 + p + s;
    r -= p + s;

    const int fl = std::min (r, S (22, 16));
    r -= fl;
    l.rodape = { ix, Z + r, iw, fl };

    const int br = std::min (r, S (44, 34));
    r -= br;
    const int cwd = std::min (iw, S (96, 70));
    l.botaoLimpar = { ix + iw - cwd, Z + r, cwd, br };
    // The clear button is hidden for an empty scene, so the record button takes the full width
    // there.
    l.botaoGravar = cenas[(size_t) selecionadaValida()].filled ? juce::Rectangle<int> (ix, Z + r, (iw - cwd) - std::min (iw - cwd, q), br)
                                                                : juce::Rectangle<int> (ix, Z + r, iw, br);

    r -= std::min (r, q);
    const int lb = std::min (r, S (48, 36));
    r -= lb;
    l.botaoCarregar = { ix, Z + r, iw, lb };

    r -= std::min (r, S (14, 6));
    const int hh2 = std::min (r, lh);
    l.rotuloDoSom = { ix, Z, iw, hh2 };
    const int sg = std::min (r - hh2, S (6, 3));
    // The sound list gets whatever height is left between its label and the load button, possibly
    // none.
    l.som = { ix, Z + hh2 + sg, iw, r - hh2 - sg };

    // removeFromTop also shortens som, so the line and the list cannot overlap; it has to come
    // after som is set.
    if (ajustesNoAr() && selecionadaValida() == ativa)
        l.ajustes = l.som.removeFromTop (std::min (l.som.getHeight(), S (28, 22)));

    return l;
}

int ScenesPage::linhaEm (juce::Point<int> point) const
{
    // Uses the same geometry as resized, so hits follow the current size and scale. A point in the
    // gap between two rows belongs to neither and gives -1.
    const auto l = calcularLayout (SolmeaLiveSkin::metricsOf (*this));

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        if (l.linhas[(size_t) i].contains (point))
            return i;

    return -1;
}

// Also serves as the refresh after a change of scene or selection, which is why other methods call
// it without a new size.
void ScenesPage::resized()
{
    const auto metrics = SolmeaLiveSkin::metricsOf (*this);
    const float u = metrics.u;
    const auto l = calcularLayout (metrics);

    botaoAnterior.setBounds (l.botaoAnterior);
    botaoZerar.setBounds (l.botaoZerar);
    botaoZerar.setVisible (! l.botaoZerar.isEmpty());
    botaoProxima.setBounds (l.botaoProxima);
    editorMusica.setBounds (l.editorMusica);
    editorSecao.setBounds (l.editorSecao);
    editorTom.setBounds (l.editorTom);
    editorBpm.setBounds (l.editorBpm);
    editorCompasso.setBounds (l.editorCompasso);
    botaoCarregar.setBounds (l.botaoCarregar);
    botaoGravar.setBounds (l.botaoGravar);
    botaoLimpar.setBounds (l.botaoLimpar);

    const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, std::max (12.0f, 19.0f * u), 0.0f);
    const bool filled = cenas[(size_t) selecionadaValida()].filled;

    for (auto* e : { &editorMusica, &editorSecao, &editorTom, &editorBpm, &editorCompasso })
    {
        e->setFont (font);
        // setFont covers only text entered later; the text already in the editor needs this call
        // as well.
        e->applyFontToAllText (font, true);
        e->setIndents (std::max (0, pageN (12, u)), std::max (0, pageN (8, u)));
        e->setVisible (filled);
    }

    botaoCarregar.setVisible (filled);
    botaoLimpar.setVisible (filled);
    botaoGravar.setVisible (true);
    botaoAnterior.setVisible (true);
    botaoProxima.setVisible (true);
    estilizarBotoes();
}

//==============================================================================
void ScenesPage::mouseMove (const juce::MouseEvent& e)
{
    const int row = linhaEm (e.getPosition());

    // Repaints only when the pointer crosses into another row, not on every movement.
    if (row == linhaSobMouse)
        return;

    linhaSobMouse = row;
    setMouseCursor (row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ScenesPage::mouseExit (const juce::MouseEvent&)
{
    if (linhaSobMouse == -1)
        return;

    linhaSobMouse = -1;
    repaint();
}

void ScenesPage::mouseDown (const juce::MouseEvent& e)
{
    const int row = linhaEm (e.getPosition());

    if (row < 0)
    {
        // The page does not take focus on a click, so it is released here, which commits the
        // edited details through textEditorFocusLost.
        juce::Component::unfocusAllComponents();
        return;
    }

    selecionar (row);

    // A recorded row loads at once, also when it is already selected or on air; an empty row is only selected.
    if (cenas[(size_t) row].filled)
        carregar (row);
}

//==============================================================================
juce::String ScenesPage::tituloDaCena (const Cena& c, int index)
{
    if (c.song.isNotEmpty())
        return c.song;

    if (c.name.isNotEmpty())
        return c.name;

    return "Cena " + juce::String (index + 1);
}

juce::String ScenesPage::nomeDoTom (int pitchClass)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Out-of-range values are clamped, not wrapped: -1 gives "C" and 14 gives "B".
    return names[juce::jlimit (0, 11, pitchClass)];
}

juce::StringArray ScenesPage::instrumentosDaCena (const Cena& c)
{
    juce::StringArray list;

    for (const auto& layer : c.camadas)
        if (layer.on && layer.timbre.isNotEmpty())
            list.add (layer.timbre);

    // A negative padKey means the scene has no pad; 2 adds "Pad D" after the layers.
    if (c.padKey >= 0)
        list.add ("Pad " + nomeDoTom (std::min (c.padKey, 11)));

    return list;
}

juce::String ScenesPage::resumoDoSom (const Cena& c)
{
    const auto list = instrumentosDaCena (c);

    if (list.isEmpty())
        return {};

    juce::StringArray firstThree;

    for (int i = 0; i < std::min (3, list.size()); ++i)
        firstThree.add (list[i]);

    auto text = firstThree.joinIntoString (pageUtf8 (" · "));

    // Counts the instruments beyond the first three: five of them end in "  +2".
    if (list.size() > 3)
        text << "  +" << (list.size() - 3);

    return text;
}

juce::String ScenesPage::textoDoResumoDaLinha (const Cena& c)
{
    const auto sound = resumoDoSom (c);
    juce::String text;

    // "Cena" is the stored form of an empty section, so it is left out of the row.
    if (c.section.isNotEmpty() && c.section != "Cena")
        text = sound.isNotEmpty() ? c.section + pageUtf8 (" · ") + sound : c.section;
    else
        text = sound;

    return text.isNotEmpty() ? text : juce::String ("Sem instrumentos gravados");
}

juce::String ScenesPage::textoDaContagem() const
{
    int filled = 0;

    for (const auto& c : cenas)
        filled += c.filled ? 1 : 0;

    return juce::String (filled) + " de " + juce::String (BelvarionLive::numCenas) + " gravadas";
}

juce::String ScenesPage::textoDoNoAr() const
{
    if (! juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
        return {};

    return "NO AR  " + pageTwoDigits (ativa + 1) + "  " + tituloDaCena (cenas[(size_t) ativa], ativa)
           + (ajustesNoAr() ? "  + AJUSTES" : "");
}

juce::String ScenesPage::textoDoNivel (float volume)
{
    // The volume is multiplied by 1.5 before the conversion: 1.0 reads "3.5 dB", 0.5 reads "-2.5
    // dB", and about 0.667 reads "0.0 dB". Levels of 0.0001 or less, and NaN, read as minus
    // infinity.
    const double level = (double) volume * 1.5;

    if (level > 0.0001)
    {
        const double db = 20.0 * std::log10 (level);

        if (db >= -90.0)
            return juce::String (db, 1) + " dB";
    }

    return pageUtf8 ("-∞ dB");
}

juce::String ScenesPage::textoDoBpm (double bpm)
{
    char text[32] {};
    // Drops trailing zeros and rounds to six digits: 120.0 gives "120", 92.5 stays "92.5" and
    // 120.1234567 gives "120.123".
    std::snprintf (text, sizeof (text), "%.6g", bpm);
    return juce::String (text);
}

ScenesPage::ListaDoSom ScenesPage::listaDoSom (const Cena& c, int areaHeight, SolmeaLiveSkin::Metrics metrics)
{
    ListaDoSom list;

    for (int k = 0; k < BelvarionLive::numCamadas; ++k)
    {
        const auto& layer = c.camadas[(size_t) k];

        // Layers with content are packed at the front of itens, while canal keeps the original
        // zero-based index. total cannot pass numCamadas, the size of the array.
        if (layer.on && layer.timbre.isNotEmpty())
            list.itens[(size_t) list.total++] = { k, layer.timbre, layer.vol };
    }

    if (list.total == 0)
    {
        // Without layers, padKey decides which of the two lines is shown.
        list.vazio = pageUtf8 (c.padKey < 0 ? "Cena legada: só o mixer foi gravado." : "Só o Pad contínuo foi gravado.");
        return list;
    }

    const int lineHeight = pageS (28, 22, metrics.u);
    int fit = std::max (1, areaHeight / lineHeight);

    // When not everything fits, one line is given up for the "+N canais" text. At u = 1 a height
    // of 140 holds five lines: eight layers show four and "+4 canais". With room for a single
    // line, three layers show none and "+3 canais".
    if (fit < list.total)
        fit -= 1;

    list.mostrados = std::max (0, std::min (fit, list.total));

    if (list.mostrados < list.total)
        list.resto = "+" + juce::String (list.total - list.mostrados) + " canais";

    return list;
}
