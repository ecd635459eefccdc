#pragma once

// The full-window page on which the player manages the ten live scenes: a list of ten rows with a summary of the
// sound each holds, and a detail panel for the selected scene with its five editable details (song, section, key,
// tempo, meter), the load, previous, next, record and clear actions and a notice line.
//
// The page never changes a scene itself. It keeps a copy of the bank, sends every change out through its four
// hooks and gets the new bank back through `atualizar`. A commit of the details sends only the fields the player
// actually edited: the song field shows the scene's name when the song is empty, and taking that shown text back
// as a song would quietly rename songs on every load. Message thread only.

#include "scenes/LiveSceneModel.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class ScenesPage : public juce::Component,
                   private juce::Timer,
                   private juce::TextEditor::Listener
{
public:
    ScenesPage();
    ~ScenesPage() override;

    // Hooks, filled by the main window; an empty hook disables its action.
    std::function<BelvarionLive::Resultado (int)> aoCarregar;
    std::function<BelvarionLive::Resultado (int)> aoGravar;
    std::function<void (int, const BelvarionLive::Cena&)> aoSalvarDetalhes;
    std::function<void (int)> aoApagar;
    /** "Zerar timbres" in the header: empties every channel of the project (the saved scenes stay). The button is
        shown only while this hook is set. */
    std::function<void()> aoZerarTimbres;

    /** The page geometry for a scale; every paint and hit test recomputes it. */
    struct Layout
    {
        juce::Rectangle<int> cabecalho, noAr, botaoAnterior, botaoProxima, lista, detalhe, titulo;
        juce::Rectangle<int> editorMusica, editorSecao, editorTom, editorBpm, editorCompasso;
        juce::Rectangle<int> rotuloDoSom, som, botaoCarregar, botaoGravar, botaoLimpar, rodape;
        std::array<juce::Rectangle<int>, BelvarionLive::numCenas> linhas {};
        /** The reset button at the right end of the header texts; empty without its hook or room. */
        juce::Rectangle<int> botaoZerar;
        /** Above the sound list of the scene on air over a changed desk: the line that says so; else empty. */
        juce::Rectangle<int> ajustes;
    };

    /** Takes the ten scenes (null reads as ten empty ones) and the active scene (-1 none). */
    void atualizar (const BelvarionLive::Cena* cenas, int ativa);
    /** The scene on air whose desk holds changes made after it (-1 none): its chips and its detail say so, since
        the sound list shows the scene, not the desk. */
    void mostrarAjustesMantidos (int cena);
    /** The scene on air is one over a changed desk. */
    bool ajustesNoAr() const noexcept { return ativa >= 0 && ativa == cenaComAjustes && cenas[(size_t) ativa].filled; }
    /** The line of the detail panel for the scene on air over a changed desk. */
    static juce::String textoDosAjustes();

    Layout calcularLayout (SolmeaLiveSkin::Metrics metrics) const;
    /** The row (0..9) whose rectangle holds the point, else -1. */
    int linhaEm (juce::Point<int> p) const;

    // The actions, as the buttons, clicks and editors run them.
    void carregar (int index);
    void carregarVizinha (int step);
    void pedirGravar();
    void pedirLimpar();
    void commitDetalhes();
    void avisarResultado (BelvarionLive::Resultado result, const juce::String& okText);
    /** A notice of the main window's own (the outcome of the reset), with the lifetime of a result's notice. */
    void mostrarAviso (const juce::String& text, bool error);
    void atualizarEditores();
    void estilizarBotoes();
    /** What the shared one-shot timer does when it fires: the notice goes, an armed confirmation is disarmed. */
    void tempoEsgotado();

    // Texts the page draws, kept apart so that they can be checked without pixels.
    static juce::String tituloDaCena (const BelvarionLive::Cena& cena, int index);
    static juce::StringArray instrumentosDaCena (const BelvarionLive::Cena& cena);
    static juce::String resumoDoSom (const BelvarionLive::Cena& cena);
    static juce::String nomeDoTom (int pitchClass);
    /** "N de 10 gravadas". */
    juce::String textoDaContagem() const;
    /** The on-air chip's text; empty when no scene is on air. */
    juce::String textoDoNoAr() const;
    /** The summary text of a filled row: section and sound, or "Sem instrumentos gravados". */
    static juce::String textoDoResumoDaLinha (const BelvarionLive::Cena& cena);
    /** A layer's level as the sound list shows it ("0.0 dB", "-∞ dB"). */
    static juce::String textoDoNivel (float volume);
    /** The tempo as the tempo editor shows it: shortest form, up to six significant digits. */
    static juce::String textoDoBpm (double bpm);

    /** The sound list of a scene as it is drawn in an area of the given height. */
    struct ListaDoSom
    {
        struct Item
        {
            int canal = 0;
            juce::String nome;
            float volume = 0.0f;
        };

        std::array<Item, BelvarionLive::numCamadas> itens {};
        int total = 0;        // layers with content
        int mostrados = 0;    // lines listed
        juce::String vazio;   // the one line of a scene without layers
        juce::String resto;   // "+N canais" when some are not listed
    };

    static ListaDoSom listaDoSom (const BelvarionLive::Cena& cena, int areaHeight, SolmeaLiveSkin::Metrics metrics);

    // State, read by the main window and the tests.
    int getSelecionada() const noexcept { return selecionada; }
    int getAtiva() const noexcept { return ativa; }
    int getLinhaSobMouse() const noexcept { return linhaSobMouse; }
    bool confirmacaoArmada() const noexcept { return confirmacao == 1 && cenaDaConfirmacao == selecionada; }
    const juce::String& getAviso() const noexcept { return aviso; }
    bool isAvisoDeErro() const noexcept { return avisoDeErro; }
    int periodoDoTemporizador() const { return isTimerRunning() ? getTimerInterval() : 0; }
    const BelvarionLive::Cena& cena (int index) const { return cenas[(size_t) juce::jlimit (0, BelvarionLive::numCenas - 1, index)]; }

    juce::TextButton& getBotaoCarregar() noexcept { return botaoCarregar; }
    juce::TextButton& getBotaoGravar() noexcept { return botaoGravar; }
    juce::TextButton& getBotaoLimpar() noexcept { return botaoLimpar; }
    juce::TextButton& getBotaoAnterior() noexcept { return botaoAnterior; }
    juce::TextButton& getBotaoProxima() noexcept { return botaoProxima; }
    juce::TextButton& getBotaoZerar() noexcept { return botaoZerar; }
    juce::TextEditor& getEditorMusica() noexcept { return editorMusica; }
    juce::TextEditor& getEditorSecao() noexcept { return editorSecao; }
    juce::TextEditor& getEditorTom() noexcept { return editorTom; }
    juce::TextEditor& getEditorBpm() noexcept { return editorBpm; }
    juce::TextEditor& getEditorCompasso() noexcept { return editorCompasso; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override { tempoEsgotado(); }
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commitDetalhes(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override { commitDetalhes(); }

    void selecionar (int index);
    void desarmar();
    int selecionadaValida() const noexcept { return juce::jlimit (0, BelvarionLive::numCenas - 1, selecionada); }

    // Drawing (ScenesPagePaint.cpp).
    void desenharNoAr (juce::Graphics&, juce::Rectangle<int> area, SolmeaLiveSkin::Metrics);
    void desenharLinha (juce::Graphics&, juce::Rectangle<int> area, int index, SolmeaLiveSkin::Metrics);
    void desenharDetalhe (juce::Graphics&, const Layout&, SolmeaLiveSkin::Metrics);
    void desenharSom (juce::Graphics&, juce::Rectangle<int> area, const BelvarionLive::Cena&, SolmeaLiveSkin::Metrics);
    static juce::Rectangle<float> ficha (juce::Graphics&, juce::Point<float> anchor, const juce::String& text,
                                         const juce::Font&, juce::Colour, SolmeaLiveSkin::Metrics, bool solid);

    BelvarionLive::Banco cenas {};
    int ativa = -1;
    int cenaComAjustes = -1;
    int selecionada = -1;
    int linhaSobMouse = -1;
    int confirmacao = 0;
    int cenaDaConfirmacao = -1;
    juce::String aviso;
    bool avisoDeErro = false;

    juce::TextButton botaoCarregar, botaoGravar, botaoLimpar, botaoAnterior, botaoProxima, botaoZerar;
    juce::TextEditor editorMusica, editorSecao, editorTom, editorBpm, editorCompasso;

    // The texts the editors were last filled with: a field counts as edited only when its editor differs.
    std::array<juce::String, 5> textosMostrados;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScenesPage)
};
