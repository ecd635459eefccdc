#pragma once

// The strip of ten scene buttons the player uses on stage: a tap recalls a filled scene or prepares an empty one,
// an armed "GRAVAR" (or "SALVAR" on an empty target) records, an armed "LIMPAR" picks a scene to delete without
// loading it, and a long press or a right-click opens a menu to rename or delete. A status line above tells what
// the next tap will do. The panel keeps only copies of what it draws; every action leaves through its hooks.
// Message thread only; delayed work holds the panel weakly.

#include "scenes/LiveSceneModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LiveScenePanel : public juce::Component,
                       private juce::Timer
{
public:
    LiveScenePanel();
    ~LiveScenePanel() override;

    std::function<BelvarionLive::Resultado (int)> aoCarregar;
    std::function<BelvarionLive::Resultado (int)> aoGravar;
    std::function<void (int, juce::String)> aoRenomear;
    std::function<void (int)> aoApagar;
    std::function<void (const BelvarionLive::Cena*, int)> aoAtualizar;

    void atualizar (const BelvarionLive::Cena* cenas, int ativa);
    void selecionarCenaAtiva (int index);
    void avisar (const juce::String& text) { mostrarAviso (text); }
    void mostrarAviso (const juce::String& text);
    /** The empty slot becomes the target when the panel shows it empty (after an empty page was prepared). */
    void prepararVazia (int index);
    /** No target. */
    void semAlvo();
    /** The scene on air whose desk holds changes made after it (-1 none): the status line says so while no other
        message is up. */
    void mostrarAjustesMantidos (int cena);
    int getCenaComAjustes() const noexcept { return cenaComAjustes; }

    // Actions, as the buttons and gestures run them.
    void acionar (int index);
    void executarGravacao (int index, bool fromSaveButton);
    void armarOuDesarmar();
    void armarOuDesarmarLimpeza();
    void desarmar();
    void mostrarMenu (int index);
    void concluirRenome (bool commit);
    void atualizarAcoes();

    // State, read by tests and the main window.
    int getSelecionada() const noexcept { return selecionada; }
    int getAtiva() const noexcept { return ativa; }
    const juce::String& getAviso() const noexcept { return aviso; }
    int getAlturaDoStatus() const noexcept { return alturaDoStatus; }
    juce::String statusText() const;
    juce::TextButton& botaoGravar() noexcept { return gravar; }
    juce::TextButton& botaoLimpar() noexcept { return limpar; }
    juce::TextEditor& editorDeNome() noexcept { return editorNome; }
    /** Scene button i (0..9). */
    juce::TextButton& botao (int i);
    bool destinoMarcado (int i) const;
    /** Scene button i (0..9) as the panel draws it (its marks). */
    class BotaoDeCena;
    BotaoDeCena& botaoDeCena (int i);
    bool isRecordArmed() const { return gravar.getToggleState(); }
    bool isClearArmed() const { return limpar.getToggleState(); }
    int getRenomeando() const noexcept { return renomeando; }
    /** The record time-out's period while it runs, else 0. */
    int recordTimeoutRunning() const { return isTimerRunning() ? getTimerInterval() : 0; }
    /** What the record time-out does when it fires. */
    void expirarGravacao() { timerCallback(); }

    static constexpr int recordTimeoutMs = 9000;
    static constexpr int noticeMs = 2600;
    static constexpr int longPressMs = 550;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    void atualizarAcessibilidadeDasCenas();
    bool targetIsEmptyScene() const;

    std::array<bool, BelvarionLive::numCenas> filled {};
    std::array<juce::String, BelvarionLive::numCenas> names;
    int selecionada = -1;
    int ativa = -1;
    int cenaComAjustes = -1;
    int renomeando = -1;
    juce::String aviso;
    int geracaoDoAviso = 0;
    bool tentarDeNovo = false;
    bool tentarPelaCena = false;
    int alturaDoStatus = 14;

    juce::OwnedArray<BotaoDeCena> botoes;
    juce::TextButton gravar { "GRAVAR" }, limpar { "LIMPAR" };
    juce::TextEditor editorNome;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LiveScenePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveScenePanel)
};

/** One scene button: a tap clicks it; a right-click, a ctrl-click or a press held 550 ms opens the menu instead. */
class LiveScenePanel::BotaoDeCena : public juce::TextButton,
                                    private juce::Timer
{
public:
    BotaoDeCena (int index);

    const int indice;
    std::function<void (int)> acionar;
    std::function<void (int)> aoPedirMenu;
    bool segurou = false;
    bool destinoMarcado = false;
    /** The scene on air whose desk holds changes made after it: drawn with an amber ring and a word. */
    bool comAjustes = false;

    /** The word of a key with changes kept: its text ("+ AJUSTES", else "+"; empty when no room holds it whole),
        the pill it is drawn in, apart from the name, and its face. */
    struct MarcaDeAjustes
    {
        juce::String texto;
        juce::Rectangle<float> pilula;
        juce::Font fonte;
    };
    MarcaDeAjustes marcaDeAjustes();
    /** Where the look draws the name: its glyphs' box. */
    juce::Rectangle<float> caixaDoNome();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;
    /** The long-press timer (tests call it to stand in for 550 ms of holding). */
    void timerCallback() override;

private:
    void pintarAjustes (juce::Graphics& g);

    juce::Point<int> pressPoint;
    bool swallowRelease = false;
};
