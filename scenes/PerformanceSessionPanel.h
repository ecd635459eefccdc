#pragma once

// The performance and session panel that lives on the pad synthesizer: the ten scenes with load, previous, next,
// record, delete and the details of the scene picked, the service setlist (name, add, remove, reorder), the stage
// actions (panic, safe piano, stage test, auto patch, playback, continuous pad), global sustain and transpose, the
// pad volume knob, the fourteen channel areas, the service-session export and import, and undo and redo of scene
// changes.
//
// The panel never acts itself: every control calls one of its hooks, which the main window fills, and the main
// window hands the new state back through `atualizar` (and the two small setters below). The main window shows it as
// a page over the workspace while its navigation entry ("Sessão") has it open, and hides it with empty bounds
// otherwise; even hidden it carries the tap tempo of the MIDI tap action and offers its pad-volume knob as a
// MIDI-learn target; its ten scene buttons and "TAP" are MIDI-learn targets of the scene's and the tap tempo's
// actions. Its layout keeps every control whole and apart at any size a page gets. Message thread only.

#include "scenes/LiveSceneModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class PadSynthProcessor;

class PerformanceSessionPanel : public juce::Component,
                                private juce::ListBoxModel,
                                private juce::TextEditor::Listener
{
public:
    explicit PerformanceSessionPanel (PadSynthProcessor& padSynth);
    ~PerformanceSessionPanel() override;

    //==============================================================================
    // The hooks. An empty hook leaves its control without effect.

    /** "CARREGAR CENA" (the scene picked), "ANTERIOR" and "PRÓXIMA" (the neighbour the panel works out; an index
        outside 0..9 when there is none, which the main window only answers with a refresh). */
    std::function<void (int)> aoCarregar;
    /** "ANTERIOR" and "PRÓXIMA" through the setlist: the scene and the setlist position stepped to (the main window
        puts the setlist there once the scene is on air). Without it they go through `aoCarregar`. */
    std::function<void (int scene, int position)> aoCarregarDoSetlist;
    /** "ANTERIOR" and "PRÓXIMA" passed these empty scenes of the setlist on their way, in the order met, before the
        load (the main window says so). */
    std::function<void (const juce::Array<int>&)> aoPassarPorVazias;
    /** "GRAVAR SOM ATUAL": records the sound on the desk into the scene picked. */
    std::function<void (int)> aoGravar;
    /** "APAGAR": the scene picked (the main window asks for confirmation). */
    std::function<void (int)> aoApagar;
    /** "SALVAR DETALHES" with the scene picked and its edited details, and the tap tempo with the scene on air and its
        new tempo; the main window stores and saves them. */
    std::function<void (int, const BelvarionLive::Cena&)> aoSalvarDetalhes;
    /** The tap tempo ("TAP" and the MIDI tap) with the scene on air and its new tempo: the main window stores and
        saves it and answers whether the scenes file took it; when not, it says why itself and the tap says nothing
        that reads as kept. Without it the details hook hears of the tempo. */
    std::function<bool (int, const BelvarionLive::Cena&)> aoMarcarAndamento;
    /** The setlist after a change of its name, "+ SETLIST", "REMOVER", "SUBIR" or "DESCER". */
    std::function<void (const BelvarionLive::Setlist&)> aoAtualizarSetlist;
    std::function<void()> aoPanico, aoPianoSeguro, aoTestarPalco, aoAutoPatch, aoPlayback, aoPadContinuo;
    /** "SUSTAIN": the state wanted (the opposite of the one shown). */
    std::function<void (bool)> aoSustain;
    /** "-" and "+": the transposition wanted, one semitone from the one shown (the engine keeps its own range). */
    std::function<void (int)> aoTransposicao;
    /** The "PAD VOLUME" knob moved by the player: its level, 0..1.5. */
    std::function<void (float)> aoVolumeDoPad;
    /** A channel area: its channel, 0..13. */
    std::function<void (int)> aoCanal;
    std::function<void()> aoExportar, aoImportar, aoDesfazer, aoRefazer;
    /** "FECHAR": back to the mixer. */
    std::function<void()> aoFechar;
    /** A short notice for the player, from a control that answers on its own ("TAP"). */
    std::function<void (const juce::String&)> aoAvisar;

    //==============================================================================
    /** What the window shows of the session: the scenes, the setlist, the scene on air, the pad and sustain state and
        the global transpose. */
    void atualizar (const BelvarionLive::Cena* cenas, const BelvarionLive::Setlist& setlist, int ativa, bool padLigado,
                    bool sustain, int transposicao);
    /** The knob follows the pad's volume without calling its hook. */
    void mostrarVolumeDoPad (float level);
    /** Whether "DESFAZER" and "REFAZER" have a step to take. */
    void mostrarHistorico (bool podeDesfazer, bool podeRefazer);
    /** The stems that sound now: "PLAYBACK" stays lit while any does, its tooltip says how many. */
    void mostrarPlayback (int stemsTocando);
    int getStemsTocando() const noexcept { return stemsTocando; }
    /** The scene on air whose desk holds changes made after it (-1 none): the title says so. */
    void mostrarAjustesMantidos (int cena);
    /** Why no scene can go on air now (the scenes file protected, or not taken by the disk), in the player's words;
        empty when one can. "TAP" without a scene on air says it rather than sending the player to load one. */
    void mostrarMotivoSemCenaNoAr (const juce::String& motivo) { motivoSemCenaNoAr = motivo; }
    /** The title line: the scene picked and the scene on air. */
    juce::String textoDoTitulo() const;

    /** Tags the pad-volume slider as the MIDI-learn target of the parameter; nothing when either is null. */
    void setPadVolumeMidiLearnTarget (juce::AudioProcessor* processor, juce::AudioProcessorParameter* parameter);

    /** One tap of the tap tempo, now ("TAP"): says what it did, or why it could not (no scene on air). */
    void triggerTapTempo();
    /** One tap at a given time: 200 to 2000 ms after the previous tap, the scene on air gets 60000 / interval BPM
        (within 30..300) and the tempo hook (else the details hook) hears of it. Every tap becomes the previous one.
        True when a tempo was stored; false too when the scenes file did not take it (`andamentoRecusado`). */
    bool tocar (juce::uint32 nowMs);
    /** The last tap's tempo was not kept: the scenes file did not take it. */
    bool andamentoRecusado() const noexcept { return andamentoNaoGravado; }

    //==============================================================================
    // The actions, as the controls run them.
    void selecionar (int index);
    /** The neighbour "ANTERIOR" (-1) or "PRÓXIMA" (+1) loads: the setlist's nearest previous or next entry that holds
        a sound when the setlist has entries, else the nearest recorded scene before or after the one on air (or the
        one picked); -1 when there is none. Empty scenes are passed over, the setlist's in `vazias` when given; the
        setlist position of the neighbour goes to `posicao` when given (-1 without a setlist or a neighbour). */
    int vizinha (int step, juce::Array<int>* vazias = nullptr, int* posicao = nullptr) const;
    /** "ANTERIOR" (-1) and "PRÓXIMA" (+1): the empty entries passed are told, then the neighbour is loaded. */
    void carregarVizinha (int step);
    /** The scene picked with the details as the editors hold them. */
    BelvarionLive::Cena detalhesEditados() const;
    void adicionarNaSetlist();
    void removerDaSetlist (int position);
    void moverNaSetlist (int position, int step);
    void renomearSetlist (const juce::String& name);

    //==============================================================================
    // State, read by the main window and the tests.
    bool temToqueAnterior() const noexcept { return temUltimoToque; }
    juce::uint32 ultimoToque() const noexcept { return ultimoToqueMs; }
    int getAtiva() const noexcept { return ativa; }
    int getSelecionada() const noexcept { return selecionada; }
    bool getSustain() const noexcept { return sustain; }
    int getTransposicao() const noexcept { return transposicao; }
    const BelvarionLive::Setlist& getSetlist() const noexcept { return setlist; }
    const BelvarionLive::Cena& cena (int index) const { return cenas[(size_t) juce::jlimit (0, BelvarionLive::numCenas - 1, index)]; }
    juce::Slider& padVolumeSlider() noexcept { return padVolume; }
    juce::ListBox& listaDaSetlist() noexcept { return setlistBox; }
    /** The panel's text button with this text (the scene chips read "1" … "10", the channel areas "C1" … "C14"), or
        null. */
    juce::TextButton* botao (const juce::String& text);
    /** The detail editors: 0 name, 1 song, 2 section, 3 key, 4 meter, 5 tempo, 6 transition; then 7 the setlist's
        name. */
    juce::TextEditor& editor (int index) { return *editores[(size_t) juce::jlimit (0, numEditores - 1, index)]; }

    void paint (juce::Graphics&) override;
    /** The picked scene's outline around its button when that scene is the one on air (the button stays lit). */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    static constexpr int numEditores = 8;
    /** The smallest row the layout gives a control; below it the details pair up to save rows. */
    static constexpr int minRowHeight = 18;

private:
    // ListBoxModel: the setlist's rows.
    int getNumRows() override { return setlist.size; }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void construirBotoes();
    void preencherEditores();
    void atualizarBotoes();
    void enviarSetlist (const BelvarionLive::Setlist& s);
    juce::TextButton& novoBotao (const juce::String& text, const juce::String& id, std::function<void()> action);
    /** The width a button needs to show its text whole at a row height, with the look that draws it. */
    int larguraMinima (juce::TextButton& button, int rowHeight);
    /** The header row the title is painted in, left of "FECHAR" (set by `resized`). */
    juce::Rectangle<int> areaDoTitulo;

    PadSynthProcessor& synth;
    BelvarionLive::Banco cenas {};
    BelvarionLive::Setlist setlist;
    int ativa = -1;
    int cenaComAjustes = -1;
    int selecionada = 0;
    bool escolhidaPeloJogador = false;
    bool padLigado = false;
    bool sustain = false;
    int transposicao = 0;
    juce::uint32 ultimoToqueMs = 0;
    bool temUltimoToque = false;
    bool andamentoNaoGravado = false;
    juce::String motivoSemCenaNoAr;

    juce::OwnedArray<juce::TextButton> botoes;
    std::array<juce::TextButton*, BelvarionLive::numCenas> chipsDeCena {};
    std::array<juce::TextButton*, BelvarionLive::numCamadas> areasDeCanal {};
    juce::TextButton* botaoSustain = nullptr;
    juce::TextButton* botaoDesfazer = nullptr;
    juce::TextButton* botaoRefazer = nullptr;
    juce::TextButton* botaoPad = nullptr;
    juce::TextButton* botaoPlayback = nullptr;
    int stemsTocando = 0;
    juce::OwnedArray<juce::TextEditor> editoresDonos;
    std::array<juce::TextEditor*, numEditores> editores {};
    juce::OwnedArray<juce::Label> rotulos;
    juce::Label transposicaoTexto, rotuloVolume;
    juce::ListBox setlistBox { "setlist", this };
    juce::Slider padVolume;
    /** The details the editors were last filled with, so that a refresh overwrites them only when the scene changed. */
    BelvarionLive::Cena detalhesMostrados;
    int selecaoMostrada = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceSessionPanel)
};
