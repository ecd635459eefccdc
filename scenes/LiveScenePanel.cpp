/*
 * Turns taps, holds and two toggle buttons into calls on the owner's hooks, and redraws from the
 * copies that atualizar hands in. Each scene key decides between a click and a menu request;
 * acionar then reads the toggles to choose between deleting, recording and loading, and shows the
 * hook's Resultado as a short notice. After a state change, atualizarAcoes derives labels,
 * descriptions and key marks from selecionada (the target), ativa (the scene on air), filled and
 * the retry flags, so it must run after those are set. A successful save, rename or delete shows
 * on the keys only once the owner calls atualizar again.
 */
#include "scenes/LiveScenePanel.h"
#include "ui/toast/NoticeTimes.h"

#include <limits>

namespace
{
    juce::String panelUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
    juce::String sceneTitle (int i) { return "Cena " + juce::String (i + 1); }

    const juce::Colour panelAccent (0xffd92b40);
    const juce::Colour panelMuted (0xffa3a1ad);

    // Leaves up to 2 px of air on each side, but never takes a cell of 44 px or more below 44. A
    // cell 47 wide gives (47 - 44) / 2 = 1, so the button is 45 wide; a cell of 40 is already too
    // small and is filled whole.
    void insetForButton (juce::Component& c, juce::Rectangle<int> r)
    {
        const int dx = juce::jlimit (0, 2, (r.getWidth() - 44) / 2);
        const int dy = juce::jlimit (0, 2, (r.getHeight() - 44) / 2);
        c.setBounds (r.reduced (dx, dy));
    }
}

//==============================================================================
LiveScenePanel::BotaoDeCena::BotaoDeCena (int index) : indice (index)
{
    setTitle (sceneTitle (index));
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// A right-click or ctrl-click asks for the menu at once and never reaches the base class, so the
// button does not go down and cannot click. Any other press starts the long-press timer beside the
// normal button handling; mouseUp settles which of the two it was.
void LiveScenePanel::BotaoDeCena::mouseDown (const juce::MouseEvent& e)
{
    pressPoint = e.getPosition();

    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        segurou = true;
        stopTimer();

        if (aoPedirMenu != nullptr)
            aoPedirMenu (indice);

        segurou = false;
        // The release that belongs to this press is still to come; the flag makes mouseUp drop it,
        // so the menu request is not followed by a click.
        swallowRelease = true;
        return;
    }

    swallowRelease = false;
    segurou = false;
    startTimer (LiveScenePanel::longPressMs);
    juce::TextButton::mouseDown (e);
}

void LiveScenePanel::BotaoDeCena::mouseDrag (const juce::MouseEvent& e)
{
    // Sliding more than 10 px before the 550 ms are over cancels the hold, and the press goes on
    // as a normal one. Once segurou is set, moving no longer matters: the release still asks for
    // the menu.
    if (e.getPosition().getDistanceFrom (pressPoint) > 10)
        stopTimer();

    if (! swallowRelease)
        juce::TextButton::mouseDrag (e);
}

// Ends a press in one of three ways: dropped after a menu click, a menu request after a hold, or
// the base class's own release, which leads to clicked() when the pointer is still over the key.
void LiveScenePanel::BotaoDeCena::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();

    if (swallowRelease)
    {
        swallowRelease = false;
        return;
    }

    if (segurou)
    {
        segurou = false;
        // The base mouseUp is skipped here because it would click the key and load the scene. The
        // pressed look that the base mouseDown gave must therefore be taken off by hand.
        setState (juce::Button::buttonNormal);

        if (aoPedirMenu != nullptr)
            aoPedirMenu (indice);

        return;
    }

    juce::TextButton::mouseUp (e);
}

// Fires once per press and only records that the hold was long enough. The menu waits for the
// release, so it does not open under a finger that is still down.
void LiveScenePanel::BotaoDeCena::timerCallback()
{
    stopTimer();
    segurou = true;
}

void LiveScenePanel::BotaoDeCena::clicked()
{
    if (acionar != nullptr)
        acionar (indice);
}

void LiveScenePanel::BotaoDeCena::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);
    pintarAjustes (g);

    // The target ring and the amber ring of pintarAjustes do not meet on one key: atualizarAcoes
    // gives the first only to a target that is not on air and the second only to the scene on air.
    if (destinoMarcado)
    {
        g.setColour (juce::Colour (0xffffc247));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 3.5f, 2.0f);
    }
}

juce::Rectangle<float> LiveScenePanel::BotaoDeCena::caixaDoNome()
{
    // The framework's own layout of a button's text, which the look keeps for these keys: up to two fitted lines in
    // the indented box, in the look's face, plain or (the key on air, on the desktop) bold; both are taken.
    const auto font = getLookAndFeel().getTextButtonFont (*this, getHeight());
    // These indents must follow the look's text layout, or marcaDeAjustes would measure its free
    // bands against the wrong box. On an unconnected key of 60 x 40, yIndent is 4, cornerSize 20
    // and each side indent at most 2 + 20 / 2 = 12.
    const int yIndent = juce::jmin (4, proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (getHeight(), getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));
    const int textWidth = getWidth() - leftIndent - rightIndent;
    juce::Rectangle<float> box;

    if (textWidth <= 0 || getButtonText().isEmpty())
        return box;

    // The union of the plain and the bold box is kept, so a mark placed outside it clears the name
    // in either face.
    for (const auto& face : { font, font.boldened() })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (face, getButtonText(), (float) leftIndent, (float) yIndent, (float) textWidth,
                              (float) (getHeight() - yIndent * 2), juce::Justification::centred, 2);
        const auto b = glyphs.getBoundingBox (0, -1, true);
        box = box.isEmpty() ? b : box.getUnion (b);
    }

    return box;
}

// Tries the full word below the name, then above it, and only then the bare "+" in the same order;
// the first fit wins. The pill is 2 px taller than its face, so a band under 9 px holds nothing.
// With a band of 10 px the search starts at a face of 8 and goes down by halves to 7. When nothing
// fits, texto stays empty and pintarAjustes draws the ring alone.
LiveScenePanel::BotaoDeCena::MarcaDeAjustes LiveScenePanel::BotaoDeCena::marcaDeAjustes()
{
    MarcaDeAjustes mark;

    if (! comAjustes)
        return mark;

    // The ring takes the key's edge; the word goes in a pill above or below the name, whole or not at all.
    constexpr float ring = 3.0f, minimumFont = 7.0f, maximumFont = 10.0f, pad = 3.0f;
    const auto inner = getLocalBounds().toFloat().reduced (ring);
    const auto name = caixaDoNome();
    const auto below = inner.withTop (juce::jmax (inner.getY(), name.getBottom() + 1.0f));
    const auto above = inner.withBottom (juce::jmin (inner.getBottom(), name.getY() - 1.0f));

    // The word at the largest face that holds it whole, else the sign alone.
    for (const auto* text : { "+ AJUSTES", "+" })
        for (const auto& band : { below, above })
            for (float h = juce::jmin (maximumFont, band.getHeight() - 2.0f); h >= minimumFont; h -= 0.5f)
            {
                const auto font = juce::Font (h, juce::Font::bold);
                const float w = font.getStringWidthFloat (text) + 2.0f * pad;

                if (w <= inner.getWidth())
                {
                    mark.texto = text;
                    mark.fonte = font;
                    mark.pilula = juce::Rectangle<float> (w, h + 2.0f).withCentre ({ inner.getCentreX(), band.getCentreY() });
                    return mark;
                }
            }

    return mark;
}

void LiveScenePanel::BotaoDeCena::pintarAjustes (juce::Graphics& g)
{
    // The desk holds changes made after this scene on air: the amber ring the header's chip wears, and its word.
    if (! comAjustes)
        return;

    const juce::Colour amber (0xfff4b73b);
    g.setColour (amber);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (2.0f), 3.5f, 2.0f);

    const auto mark = marcaDeAjustes();

    if (mark.texto.isEmpty())
        return;

    g.fillRoundedRectangle (mark.pilula, mark.pilula.getHeight() / 2.0f);
    g.setColour (juce::Colour (0xff14141a));
    g.setFont (mark.fonte);
    g.drawText (mark.texto, mark.pilula, juce::Justification::centred, false);
}

//==============================================================================
LiveScenePanel::LiveScenePanel()
{
    setTitle ("Cenas ao vivo");
    setDescription (panelUtf8 ("Dez cenas para preparar, salvar, carregar e limpar sem interromper o audio."));

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        auto* b = botoes.add (new BotaoDeCena (i));
        b->setButtonText (sceneTitle (i));
        // The keys are owned by the panel, so the captured pointer outlives neither of these two
        // hooks.
        b->acionar = [this] (int index) { acionar (index); };
        b->aoPedirMenu = [this] (int index) { mostrarMenu (index); };
        addAndMakeVisible (b);
    }

    gravar.setTitle ("Gravar cena");
    // The button flips its own toggle before onClick runs, so armarOuDesarmar and
    // armarOuDesarmarLimpeza read the new state, not the one before the tap.
    gravar.setClickingTogglesState (true);
    gravar.setWantsKeyboardFocus (false);
    gravar.setMouseClickGrabsKeyboardFocus (false);
    gravar.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2b37));
    gravar.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff8f0c21));
    gravar.setColour (juce::TextButton::textColourOffId, panelMuted);
    gravar.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    gravar.onClick = [this] { armarOuDesarmar(); };
    addAndMakeVisible (gravar);

    limpar.setTitle ("Limpar cena");
    limpar.setTooltip ("Limpar a cena selecionada");
    limpar.setClickingTogglesState (true);
    limpar.setWantsKeyboardFocus (false);
    limpar.setMouseClickGrabsKeyboardFocus (false);
    limpar.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff21212a));
    limpar.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff6f4a08));
    limpar.setColour (juce::TextButton::textColourOffId, panelMuted.withAlpha (0.9f));
    limpar.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    limpar.setEnabled (false);
    limpar.onClick = [this] { armarOuDesarmarLimpeza(); };
    addAndMakeVisible (limpar);

    editorNome.setComponentID ("sceneNameEditor");
    editorNome.setMultiLine (false);
    editorNome.setJustification (juce::Justification::centred);
    editorNome.setSelectAllWhenFocused (true);
    editorNome.setInputRestrictions (18);
    editorNome.setTextToShowWhenEmpty ("Nome da cena", panelMuted.withAlpha (0.78f));
    editorNome.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff111116));
    editorNome.setColour (juce::TextEditor::outlineColourId, panelAccent);
    editorNome.setColour (juce::TextEditor::focusedOutlineColourId, panelAccent);
    editorNome.onReturnKey = [this] { concluirRenome (true); };
    editorNome.onEscapeKey = [this]
    {
        editorNome.setVisible (false);
        // With no rename pending, a focus loss handled after this point finds nothing to commit,
        // so Escape drops the typed text.
        renomeando = -1;
    };
    // Tapping elsewhere keeps the typed name, just as Return does.
    editorNome.onFocusLost = [this] { concluirRenome (true); };
    addChildComponent (editorNome);

    atualizarAcoes();
}

LiveScenePanel::~LiveScenePanel()
{
    stopTimer();
}

// An index outside 0..9 is pulled to the nearest key (12 gives key 9), so the reference returned
// is always to an existing button.
juce::TextButton& LiveScenePanel::botao (int i)
{
    return *botoes[juce::jlimit (0, BelvarionLive::numCenas - 1, i)];
}

LiveScenePanel::BotaoDeCena& LiveScenePanel::botaoDeCena (int i)
{
    return *botoes[juce::jlimit (0, BelvarionLive::numCenas - 1, i)];
}

bool LiveScenePanel::destinoMarcado (int i) const
{
    return juce::isPositiveAndBelow (i, botoes.size()) && botoes[i]->destinoMarcado;
}

// True when the target is a slot the panel holds as empty. This is what turns "GRAVAR" into
// "SALVAR" and lets that button save without a second tap.
bool LiveScenePanel::targetIsEmptyScene() const
{
    return juce::isPositiveAndBelow (selecionada, BelvarionLive::numCenas) && ! filled[(size_t) selecionada];
}

//==============================================================================
void LiveScenePanel::atualizar (const BelvarionLive::Cena* cenas, int novaAtiva)
{
    if (aoAtualizar != nullptr)
        aoAtualizar (cenas, novaAtiva);

    // The one place that changes the scene on air; the other methods move only the target.
    ativa = novaAtiva;

    // Must be worked out before the loop below overwrites `filled`, since it compares the old
    // state with the new. An empty slot being prepared does not count as lost and stays the
    // target. If slot 3 was filled and now is not, with scene 7 on air, the target moves to 7;
    // with nothing on air it becomes -1.
    const bool targetLostItsScene = juce::isPositiveAndBelow (selecionada, BelvarionLive::numCenas)
                                    && filled[(size_t) selecionada] && cenas != nullptr && ! cenas[selecionada].filled;

    if (! juce::isPositiveAndBelow (selecionada, BelvarionLive::numCenas) || targetLostItsScene)
        selecionada = juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) ? ativa : -1;

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        filled[(size_t) i] = cenas != nullptr && cenas[i].filled;
        names[(size_t) i] = cenas != nullptr ? cenas[i].name : juce::String();

        auto& b = *botoes[i];
        // The name is shown whether or not the slot is filled, so an empty slot that keeps a name
        // is told apart by its colours.
        b.setButtonText (names[(size_t) i].isNotEmpty() ? names[(size_t) i] : sceneTitle (i));
        b.setColour (juce::TextButton::buttonColourId,
                     juce::Colour (i == ativa ? 0xffd92b40u : (filled[(size_t) i] ? 0xff31313eu : 0xff1e1e26u)));
        b.setColour (juce::TextButton::textColourOffId,
                     filled[(size_t) i] ? juce::Colours::white : panelMuted.withAlpha (0.55f));
        b.setTooltip (filled[(size_t) i] ? "Toque para carregar. Segure para renomear ou apagar."
                                         : "Toque para preparar uma nova cena.");
    }

    atualizarAcoes();
    repaint();
}

// Moves only the target, despite the name: ativa stays as atualizar last set it. An index out of
// range clears the target.
void LiveScenePanel::selecionarCenaAtiva (int index)
{
    selecionada = juce::isPositiveAndBelow (index, BelvarionLive::numCenas) ? index : -1;
    atualizarAcoes();
    repaint();
}

// Judges by the panel's own copy, so atualizar must already have delivered the slot as empty; a
// filled slot or an index out of range changes nothing.
void LiveScenePanel::prepararVazia (int index)
{
    if (juce::isPositiveAndBelow (index, BelvarionLive::numCenas) && ! filled[(size_t) index])
    {
        selecionada = index;
        atualizarAcoes();
        repaint();
    }
}

// The mark shows only while this scene is also the one on air. When another scene goes on air it
// disappears without a call here, and it returns if that scene comes back while the value still
// stands.
void LiveScenePanel::mostrarAjustesMantidos (int cena)
{
    if (cena == cenaComAjustes)
        return;

    cenaComAjustes = cena;
    atualizarAcoes();
    repaint();
}

void LiveScenePanel::semAlvo()
{
    selecionada = -1;
    atualizarAcoes();
    repaint();
}

// Shows a notice and schedules its removal; an empty text takes the current one down at once and
// schedules nothing.
void LiveScenePanel::mostrarAviso (const juce::String& text)
{
    aviso = text;

    if (text.isNotEmpty())
        setDescription ("Aviso: " + text);

    repaint();

    if (text.isEmpty())
        return;

    // Each notice gets its own number, and the delayed call clears only the notice it was made
    // for. If notice 5 is followed a second later by notice 6, the call for 5 finds 6 and leaves,
    // so the newer text keeps its full time.
    const int generation = ++geracaoDoAviso;

    juce::Timer::callAfterDelay (belvarion::notices::onScreenMs (noticeMs), [safe = juce::WeakReference<LiveScenePanel> (this), generation]
    {
        auto* self = safe.get();

        if (self == nullptr || self->geracaoDoAviso != generation)
            return;

        self->aviso = {};
        // The retry labels last as long as the notice that explains them; after this the record
        // button goes back to its usual word.
        self->tentarDeNovo = self->tentarPelaCena = false;
        self->atualizarAcoes();
        self->repaint();
    });
}

//==============================================================================
void LiveScenePanel::acionar (int index)
{
    using BelvarionLive::Resultado;
    const bool clear = limpar.getToggleState();

    if (! juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
    {
        atualizarAcoes();

        if (clear)
            mostrarAviso (BelvarionLive::avisoDoResultado (Resultado::Vazia, index));

        return;
    }

    selecionada = index;
    atualizarAcoes();

    if (clear)
    {
        // An empty slot has nothing to delete. The clear mode stays armed, so the next tap can
        // pick another scene.
        if (! filled[(size_t) index])
        {
            mostrarAviso (BelvarionLive::avisoDoResultado (Resultado::Vazia, index));
            return;
        }

        // Both modes are off before the hook is called, so whatever the owner does in response,
        // such as calling atualizar, meets a panel at rest.
        desarmar();
        limpar.setToggleState (false, juce::dontSendNotification);
        atualizarAcoes();
        repaint();

        if (aoApagar != nullptr)
            aoApagar (index);
        else
            mostrarAviso ("MOTOR AINDA INICIANDO");

        return;
    }

    if (gravar.getToggleState())
    {
        executarGravacao (index, false);
        return;
    }

    // Read before the hook runs, because aoCarregar may lead to atualizar and change the copy.
    const bool wasFilled = filled[(size_t) index];
    const auto r = aoCarregar != nullptr ? aoCarregar (index) : Resultado::MotorIndisponivel;

    // Vazia on a slot that was shown empty is the normal way to prepare a new scene, so no notice
    // appears and the status line can explain how to save. Vazia on a slot shown as filled goes on
    // to the notice below. The new generation number stops a pending expiry from acting later.
    if (! wasFilled && r == Resultado::Vazia)
    {
        ++geracaoDoAviso;
        aviso = {};
        tentarDeNovo = tentarPelaCena = false;
        atualizarAcoes();
        repaint();
        return;
    }

    // For Ok the text is empty, so a successful load also takes down an older notice.
    mostrarAviso (BelvarionLive::avisoDoResultado (r, index));
}

// Calls aoGravar and sets up the retry. A failed tap on a scene leaves the record mode armed with
// a fresh 9000 ms, so the same key can be tapped again. A failed "SALVAR" disarms, since that
// button has to be switched on again to repeat the attempt.
void LiveScenePanel::executarGravacao (int index, bool fromSaveButton)
{
    using BelvarionLive::Resultado;
    const auto r = aoGravar != nullptr ? aoGravar (index) : Resultado::MotorIndisponivel;

    if (r != Resultado::Ok && ! fromSaveButton)
        startTimer (recordTimeoutMs);
    else
        desarmar();

    // Set after desarmar, which clears both flags. Failure from the save button gives true and
    // false, labelled "TENTAR"; failure from a scene tap gives true and true, labelled "CENA"; Ok
    // gives false twice.
    tentarDeNovo = r != Resultado::Ok;
    tentarPelaCena = r != Resultado::Ok && ! fromSaveButton;

    if (r == Resultado::MotorIndisponivel)
        mostrarAviso (panelUtf8 (fromSaveButton ? "MOTOR INICIANDO… TOQUE SALVAR DE NOVO" : "MOTOR INICIANDO… TOQUE A CENA DE NOVO"));
    else if (r == Resultado::Carregando)
        mostrarAviso (panelUtf8 (fromSaveButton ? "CARREGANDO TIMBRE… TOQUE SALVAR DE NOVO" : "CARREGANDO TIMBRE… TOQUE A CENA DE NOVO"));
    else
        mostrarAviso (BelvarionLive::avisoDoResultado (r, index));

    atualizarAcoes();
    repaint();
}

// Runs after the record button has flipped. Switched on with an empty target it saves straight
// away; otherwise it waits for a scene tap until the time-out.
void LiveScenePanel::armarOuDesarmar()
{
    if (gravar.getToggleState())
    {
        // The two modes exclude each other. Without a notification the clear button's onClick does
        // not run, so this does not come back through armarOuDesarmarLimpeza.
        if (limpar.getToggleState())
            limpar.setToggleState (false, juce::dontSendNotification);

        atualizarAcoes();
        repaint();

        if (targetIsEmptyScene())
            executarGravacao (selecionada, true);
        else
            startTimer (recordTimeoutMs);

        return;
    }

    stopTimer();
    repaint();
}

// Arming the clear mode ends the record mode and removes its notice. Unlike recording, it has no
// time-out: it lasts until a filled scene is picked, a menu is asked for, recording is armed, the
// button is tapped again or the panel is hidden.
void LiveScenePanel::armarOuDesarmarLimpeza()
{
    if (limpar.getToggleState())
    {
        desarmar();
        aviso = {};
        tentarDeNovo = tentarPelaCena = false;
    }

    atualizarAcoes();
    repaint();
}

// Ends the record mode and wipes the notice and the retry flags. It leaves the clear button alone,
// so callers that want both modes off must switch that one off themselves. A notice meant to be
// seen has to be shown after this call.
void LiveScenePanel::desarmar()
{
    stopTimer();

    if (gravar.getToggleState())
        gravar.setToggleState (false, juce::dontSendNotification);

    // A removal already scheduled for the old notice now finds another number and does nothing.
    ++geracaoDoAviso;
    aviso = {};
    tentarDeNovo = tentarPelaCena = false;
    atualizarAcoes();
    repaint();
}

void LiveScenePanel::timerCallback()
{
    stopTimer();

    if (gravar.getToggleState())
    {
        desarmar();
        // Comes after desarmar, which would otherwise erase it.
        mostrarAviso ("GRAVAR DESARMOU SOZINHO");
    }
}

// Switches both modes off first, so the choice in the menu is not mixed with an armed delete or
// recording. The key becomes the target, and an empty slot gets a notice instead of a menu.
void LiveScenePanel::mostrarMenu (int index)
{
    desarmar();
    limpar.setToggleState (false, juce::dontSendNotification);
    atualizarAcoes();
    repaint();

    if (! juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        return;

    selecionada = index;
    atualizarAcoes();

    if (! filled[(size_t) index])
    {
        mostrarAviso (BelvarionLive::avisoDoResultado (BelvarionLive::Resultado::Vazia, index));
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, panelUtf8 ("Renomear cena…"));
    menu.addItem (2, "Apagar cena " + juce::String (index + 1));

    // The menu answers later, when the panel may be gone, hence the weak reference. Closing it
    // without a choice gives 0, which matches neither branch.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (botoes[index]),
                        [safe = juce::WeakReference<LiveScenePanel> (this), index] (int chosen)
    {
        auto* self = safe.get();

        if (self == nullptr)
            return;

        if (chosen == 2)
        {
            if (self->aoApagar != nullptr)
                self->aoApagar (index);
        }
        else if (chosen == 1)
        {
            // The editor opens in a later message, after the menu's callback has returned. The
            // panel can be destroyed in between, so the weak reference is checked a second time.
            juce::MessageManager::callAsync ([safe, index]
            {
                auto* panel = safe.get();

                if (panel == nullptr || index >= panel->botoes.size())
                    return;

                panel->renomeando = index;
                panel->editorNome.setText (panel->names[(size_t) index], juce::dontSendNotification);
                // The editor covers the key it renames; resized moves it along if the layout
                // changes while it is open.
                panel->editorNome.setBounds (panel->botoes[index]->getBounds());
                panel->editorNome.setVisible (true);
                panel->editorNome.toFront (false);
                panel->editorNome.grabKeyboardFocus();
            });
        }
    });
}

// Closes the editor and, when `commit` is true, hands the trimmed text to aoRenomear. An emptied
// field is passed on as an empty name; the key's label changes only with the next atualizar.
void LiveScenePanel::concluirRenome (bool commit)
{
    if (renomeando < 0)
        return;

    const int index = renomeando;
    // Cleared before the editor is hidden: hiding takes the focus away and calls this method again
    // through onFocusLost. The second call finds -1 and returns, so one rename is sent only once.
    renomeando = -1;
    editorNome.setVisible (false);

    if (commit && aoRenomear != nullptr)
        aoRenomear (index, editorNome.getText().trim());
}

//==============================================================================
void LiveScenePanel::atualizarAcoes()
{
    const bool clear = limpar.getToggleState();
    const bool record = gravar.getToggleState();
    const bool emptyTarget = targetIsEmptyScene();

    // A retry outranks the usual words: "CENA" asks for another tap on the scene, "TENTAR" for
    // another tap on this button. Without a retry the word depends on whether the target is empty.
    gravar.setButtonText (tentarDeNovo && tentarPelaCena ? "CENA" : tentarDeNovo ? "TENTAR" : emptyTarget ? "SALVAR" : "GRAVAR");

    bool any = false;

    for (auto f : filled)
        any = any || f;

    limpar.setEnabled (any);
    const int w = limpar.getWidth();
    // The word depends on the button's width, which is why resized ends by calling this method. At
    // 60 px it reads "SAIR" when armed and "LIMPAR" when not; at 40 px the idle word shrinks to
    // "X".
    limpar.setButtonText (clear ? (w < 70 ? "SAIR" : "CANCELAR") : (w < 48 ? "X" : "LIMPAR"));

    gravar.setDescription (record ? "Gravacao armada. Toque novamente numa cena para tentar salvar."
                                  : emptyTarget ? "Salvar o som atual na cena vazia selecionada."
                                                : "Armar gravacao de uma cena.");
    limpar.setDescription (clear ? "Limpeza armada. Toque numa cena preenchida para escolher sem carrega-la."
                                 : "Escolher uma cena preenchida para apagar sem mudar o audio.");

    // While a notice is up, the description set by mostrarAviso stays, so that assistive
    // technology can still read it.
    if (aviso.isEmpty())
        setDescription (clear ? "Modo de limpeza. O proximo toque escolhe uma cena para apagar sem carrega-la."
                              : emptyTarget ? "Nova cena selecionada. Ajuste o som e use Salvar."
                                            : "Dez cenas para preparar, salvar e carregar ao vivo.");

    atualizarAcessibilidadeDasCenas();

    for (int i = 0; i < botoes.size(); ++i)
    {
        // The scene on air already has its own colour, so being the target as well adds no ring.
        const bool marked = i == selecionada && selecionada != ativa;
        const bool changesKept = i == ativa && i == cenaComAjustes && filled[(size_t) i];

        // Keys are repainted only when a mark really changes, because this method runs several
        // times in the course of a single tap.
        if (botoes[i]->destinoMarcado != marked || botoes[i]->comAjustes != changesKept)
        {
            botoes[i]->destinoMarcado = marked;
            botoes[i]->comAjustes = changesKept;
            botoes[i]->repaint();
        }
    }
}

// Puts into words what the keys show by colour and ring: filled or empty, the name, on air,
// changes kept, or target.
void LiveScenePanel::atualizarAcessibilidadeDasCenas()
{
    for (int i = 0; i < botoes.size(); ++i)
    {
        auto text = "Cena " + juce::String (i + 1) + ". ";

        if (filled[(size_t) i])
            text << (names[(size_t) i].isNotEmpty() ? "Salva como " + names[(size_t) i] + "." : juce::String ("Salva sem nome."));
        else
            text << "Vazia. Toque para preparar e depois use Salvar.";

        if (i == ativa && i == cenaComAjustes)
            text << " Esta e a cena ativa no audio; a mesa tem ajustes feitos depois dela.";
        else if (i == ativa)
            text << " Esta e a cena ativa no audio.";
        else if (i == selecionada)
            text << " Selecionada como destino; nao esta ativa no audio.";

        botoes[i]->setDescription (text);
    }
}

// Picks the most urgent message first: a notice, then the clear mode, the record mode, an empty
// target waiting to be saved, changes kept on the scene on air, and last the general hint.
juce::String LiveScenePanel::statusText() const
{
    if (aviso.isNotEmpty())
        return aviso;

    if (limpar.getToggleState())
        return panelUtf8 ("LIMPAR  •  toque na cena que deseja apagar");

    if (gravar.getToggleState())
        return panelUtf8 ("LIVE MODE  •  toque numa cena para GRAVAR por cima");

    if (targetIsEmptyScene())
        return "CENA " + juce::String (selecionada + 1) + panelUtf8 (" NOVA  •  ajuste o som e toque SALVAR");

    if (juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) && ativa == cenaComAjustes)
        return "CENA " + juce::String (ativa + 1) + panelUtf8 (" NO AR  •  AJUSTES MANTIDOS");

    return panelUtf8 ("LIVE MODE  •  toque para trocar de música");
}

void LiveScenePanel::paint (juce::Graphics& g)
{
    if (alturaDoStatus <= 0)
        return;

    g.setFont (juce::Font (9.0f, juce::Font::bold).withExtraKerningFactor (0.22f));
    g.setColour (aviso.isNotEmpty() ? panelAccent : panelMuted);
    // Uses the same 8 and 4 px margins as resized, so the text ends where the keys begin.
    const juce::Rectangle<int> box (8, 4, juce::jmax (0, getWidth() - 16),
                                    juce::jmax (0, juce::jmin (getHeight() - 8, alturaDoStatus)));
    g.drawText (statusText(), box, juce::Justification::centred, true);
}

// Lays out the status line, the scene keys and the action column at the right, aiming at 44 px for
// every key. At 600 x 72 the inner area is 584 x 64: one row, 584 - 6 - 440 = 138 left for
// actions, 14 px of status, and ten cells of 44. At 400 x 120 it is 384 x 112: two rows of five,
// an action column of 96, and scene cells of 56 with the last one 58.
void LiveScenePanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int iw = W - 16, ih = H - 8;

    if (iw <= 0 || ih <= 0)
    {
        // With no room inside the margins the children keep their old bounds, and a height of 0
        // makes paint draw no status.
        alturaDoStatus = 0;
        return;
    }

    const int gap = juce::jmin (iw / 4, 6);
    // One row needs ten keys of 44 plus 88 for two actions side by side, which is 528, and the
    // gap. A narrower panel splits into two rows, but only when its height gives both rows 44.
    const bool twoRows = iw < 528 + gap && ih >= 88;
    const int rows = twoRows ? 2 : 1;
    const int cols = twoRows ? 5 : 10;
    const int minAction = twoRows ? 44 : 88;

    const int s = iw - gap - 44 * cols;
    int actionW;

    // Here the keys cannot all have 44 px. The actions then take a quarter of the width and the
    // keys share the rest: an inner width of 500 in one row leaves 54, so the column gets 125 and
    // each key 36.
    if (s < minAction)
        actionW = juce::jmin (juce::jmax (iw / 4, 1), iw);
    else
        actionW = iw / 4 < minAction ? minAction : juce::jmin (s, iw / 4, 154);

    const int e = ih - 44 * rows;
    // The status line gets only the height the rows do not need. With less than 10 px to spare it
    // is dropped; otherwise it takes up to 14.
    alturaDoStatus = e < 10 ? 0 : juce::jmin (e, 14);

    const int restY = 4 + alturaDoStatus;
    const int restH = juce::jmax (1, ih - alturaDoStatus);
    const int columnW = juce::jmin (actionW, iw);
    const juce::Rectangle<int> column (8 + iw - columnW, restY, columnW, restH);

    if (twoRows)
    {
        insetForButton (gravar, column.withHeight (restH / 2));
        insetForButton (limpar, column.withTrimmedTop (restH / 2));
    }
    else
    {
        const int clearW = juce::jmin (actionW / 2, columnW);
        insetForButton (limpar, column.withTrimmedLeft (columnW - clearW));
        insetForButton (gravar, column.withWidth (columnW - clearW));
    }

    const int remaining = iw - columnW;
    const int sceneW = remaining - juce::jmin (remaining, gap);
    const int rowH = restH / rows;

    for (int r = 0; r < rows; ++r)
    {
        const int bw = juce::jmax (1, sceneW / cols);

        for (int c = 0; c < cols; ++c)
        {
            const int i = r * cols + c;
            const int x = 8 + c * bw;
            // The last column takes the remainder of the division, so the row ends exactly at the
            // gap: 282 over five columns gives four of 56 and one of 58.
            const int w = c == cols - 1 ? juce::jmax (1, sceneW - c * bw) : bw;
            insetForButton (*botoes[i], { x, restY + r * rowH, w, rowH });
        }
    }

    // One face for the ten keys: the last of a row is wider by what the division leaves, and would otherwise read
    // "Cena 10" larger than "Cena 1".
    int narrowest = std::numeric_limits<int>::max();

    // Measured after every key has its final bounds, since insetForButton may have trimmed some of
    // them.
    for (auto* b : botoes)
        narrowest = juce::jmin (narrowest, b->getWidth());

    for (auto* b : botoes)
        if ((int) b->getProperties().getWithDefault ("solmeaFontWidth", -1) != narrowest)
        {
            b->getProperties().set ("solmeaFontWidth", narrowest);
            b->repaint();
        }

    if (renomeando >= 0 && editorNome.isVisible())
        editorNome.setBounds (botoes[renomeando]->getBounds());

    atualizarAcoes();
}

// Hiding the panel drops both armed modes, so that the first tap after it is shown again loads or
// prepares a scene and does not record over or delete one.
void LiveScenePanel::visibilityChanged()
{
    if (isVisible())
        return;

    desarmar();
    limpar.setToggleState (false, juce::dontSendNotification);
    atualizarAcoes();
    repaint();
}
