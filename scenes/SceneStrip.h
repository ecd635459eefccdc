#pragma once

// The narrow strip of scene chips in the main window's header: a scenes icon, then one chip per recorded scene
// with its number and, room permitting, its title. The chip on air is served first; the others share the rest
// fairly, narrowest first, and fall back to numbers only when the share gets too small. Chips are recomputed on
// every paint and hit test. Message thread only.

#include "scenes/LiveSceneModel.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class SceneStrip : public juce::Component
{
public:
    SceneStrip();

    std::function<BelvarionLive::Resultado (int)> aoEscolherCena;
    std::function<void()> aoAbrirPagina;
    /** Asked when the chip on air is pressed while it tells of no changes: the host looks whether the stage still
        sounds as that scene and, where it does not, marks the chip (mostrarAjustesMantidos) before the press is
        taken. May be empty. */
    std::function<void()> aoConferirCenaNoAr;

    struct Chip
    {
        int indice = 0;
        juce::Rectangle<int> area;
        bool comTitulo = true;
    };

    struct Layout
    {
        juce::Rectangle<int> icone, faixa;
        std::vector<Chip> fichas;
    };

    /** The code of the icon and the hint: they open the scenes page. */
    static constexpr int alvoDaPagina = 100;

    void atualizar (const BelvarionLive::Cena* cenas, int ativa);
    /** The scene on air whose desk holds changes made after it (-1 none): its chip wears an amber ring and, after
        its title, "+ ajustes". */
    void mostrarAjustesMantidos (int cena);
    /** The chip of this scene tells of changes made after it. */
    bool fichaComAjustes (int index) const noexcept { return index >= 0 && index == ativa && index == cenaComAjustes; }
    static juce::String sufixoDeAjustes() { return "+ ajustes"; }
    Layout calcular (SolmeaLiveSkin::Metrics metrics) const;
    int alvoEm (juce::Point<int> p) const;
    static juce::String titulo (const BelvarionLive::Cena& cena, int index);

    int getAtiva() const noexcept { return ativa; }
    int getAlvoSobMouse() const noexcept { return alvoSobMouse; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void atualizarTitulo();

    BelvarionLive::Banco cenas {};
    int ativa = -1;
    int cenaComAjustes = -1;
    int alvoSobMouse = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneStrip)
};
