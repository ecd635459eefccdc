#pragma once

#include "engine/state/VelocityCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class VedizurProcessor;

/** The "Resposta das teclas" editor: the engine's system-wide keyboard response as a curve, eleven tiles (the five
    built-in responses, five ready drawn curves and the user's own "Minha curva"), point editing, and the last played
    touches marked on the curve. Every change reaches the engine at once (there is no confirm step and closing never
    reverts); one level of undo. While open it asks the engine to report each note-on's raw velocity.

    It follows the engine by polling 30 times a second: a response changed elsewhere (the settings page's box, a scene,
    a restored state) is re-read within one tick. Message thread only. */
class VelocityCurvePanel : public juce::Component,
                           private juce::Timer
{
public:
    using Curve = belvarion::velocity::Curve;
    using Table = belvarion::velocity::Table;

    static constexpr int tileCount = 11;
    static constexpr int ownTile = 10;
    static constexpr int maxTouches = 8;
    static constexpr int touchFadeMs = 2600;

    /** The curve with its grid, touches and handles. */
    class Graph : public juce::Component
    {
    public:
        explicit Graph (VelocityCurvePanel&);
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;

        juce::Rectangle<float> plotArea() const;
        float xOf (int input) const;
        float yOf (int output) const;
        int inputAt (float x) const;
        int outputAt (float y) const;
        /** The handle nearer than 22 pixels to a position (first of equal distances), or −1. */
        int handleNear (juce::Point<float>) const;

        VelocityCurvePanel& panel;
        bool dragStarted = false;
        int pendingInsertInput = 0;
    };

    /** One tile: its thumbnail and title. Never takes keyboard focus. */
    class TileButton : public juce::Button
    {
    public:
        TileButton (VelocityCurvePanel&, int index);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        VelocityCurvePanel& panel;
        const int index;
    };

    struct TileInfo
    {
        const char* title;
        const char* description;
        int builtIn;     // the engine's "velcurve" index, −1 for none
        int readyCurve;  // −1 for none
    };
    static const TileInfo tiles[tileCount];

    VelocityCurvePanel (VedizurProcessor& engine, float cornerRadius);
    ~VelocityCurvePanel() override;

    /** Invoked by "×", "Concluir" and Escape; the opener deletes the panel asynchronously. */
    std::function<void()> onClose;

    /** The component itself when it is a panel, else the first one depth-first among its children, else null. */
    static VelocityCurvePanel* findIn (juce::Component&);

    static Curve readyCurve (int index);
    /** The response a tile stands for: its built-in index, or 5 (the drawn curve) for tiles 5..10. */
    static int responseOfTile (int tile);
    Curve curveForTile (int tile) const;
    /** 5 while the drawn curve is on, else the "velcurve" index. */
    int activeResponse() const;

    void readFromProcessor();
    void apply();
    void curveEdited();
    void refresh();
    void undo();
    void addPointInWidestGap();
    void removeSelectedPoint();
    void chooseTile (int tile);
    /** Moves the selected point by arrow steps; false when nothing is selected. */
    void nudgeSelectedPoint (int inputStep, int outputStep);

    static juce::Path pathFor (const Table& table, juce::Rectangle<float> area);
    /** The display table of a tile: the built-in rule for tiles 0..4, else the table of `curve`. */
    static Table tableForTile (int tile, const Curve& curve);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    /** The 30 Hz poll; public so that tests can run one tick. */
    void timerCallback() override;

    juce::String statusText() const;
    juce::String descriptionText() const;

    //==============================================================================
    VedizurProcessor& engine;
    const float cornerRadius;

    int selectedTile = 0;
    int selectedPoint = -1;
    Curve current, own;
    Table displayTable {};

    struct Snapshot
    {
        bool hasUndo = false;
        int tile = 0;
        Curve current, own;
    } snapshotState;

    struct Touch { int velocity = 0; juce::uint32 timeMs = 0; };
    std::array<Touch, maxTouches> touches {};
    int touchCount = 0;
    juce::uint32 lastTouchWord = 0;

    bool compact = false;
    int headerHeight = 84;
    juce::Rectangle<int> headerArea, titleArea, subtitleArea, footerArea, footerHintArea, graphCard, tileCard,
                         headingArea, descriptionArea, statusArea;

    Graph graph { *this };
    juce::OwnedArray<TileButton> tileButtons;
    juce::TextButton addPointButton, removePointButton, undoButton, doneButton, closeButton;

private:
    void storeSnapshot();
    void setParameterIndex (int response);
    void layoutTileCard (juce::Rectangle<int> card);
    void paintCard (juce::Graphics&, juce::Rectangle<int>) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityCurvePanel)
};
