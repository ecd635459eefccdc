#pragma once

// The main window's layout pass as plain functions of the window size and the page state. The main component
// feeds them what it knows, then applies the result to its children (bounds, visibility, texts, colours, toggle
// states, the order at the front); painting and pointer handling read the layout state the pass leaves behind.
// Nothing here touches a component, so every size and mode can be checked without a window.
//
// Three forms, chosen from the size alone: the compact layout (header with brand block, slot rack below), the
// desktop shell (at least 900 x 580: header with brand and navigation rows, a 76-px band at the foot) and the
// desktop rail (at least 984 x 580: the desktop shell with its navigation moved into an 84-px column at the left).

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace belvarion::mainlayout
{

using Rect = juce::Rectangle<int>;

/** Every child the pass places, whether or not the main component holds it yet. */
enum class Control
{
    // Header and navigation.
    scenesButton, liveButton, stageButton, midiMapButton, clearMapButton, padButton, pluginsButton, liveCamButton,
    librariesButton, audioMidiButton, saveButton, statusLabel, deviceInfoBar, performanceButton,
    /** "Lista de mapas": the mapping page's button, placed beside the mapping buttons while mapping. */
    mappingPageButton,

    // Display row.
    programDisplay, midiLearnPanel, liveScenePanel, undoButton, redoButton, notesButton, sceneStrip,

    // Slot rack and master strip.
    slotLabel0, slotLabel1, slotLabel2, slotLabel3,
    slotChooser0, slotChooser1, slotChooser2, slotChooser3,
    slotButton0, slotButton1, slotButton2, slotButton3,
    masterLabel, masterSlider, masterMeter, ombrastButton,
    macroSlider0, macroSlider1, macroSlider2, macroSlider3,

    // Docked-editor frame.
    editorTitle, undockButton, closeEditorButton, editorViewport,

    // Docks, sheets, pages and overlays.
    performanceDock, channelFxDock, channelFxSheet, moreSheet, audioSettingsPage, aboutPanel, librariesPage, padPanel,
    padEditorPanel, scenesPage, performanceSessionPanel, midiMappingPanel, midiLearnOverlay,

    count
};

constexpr int numControls = (int) Control::count;

inline Control slotLabel (int slot)   { return (Control) ((int) Control::slotLabel0 + slot); }
inline Control slotChooser (int slot) { return (Control) ((int) Control::slotChooser0 + slot); }
inline Control slotButton (int slot)  { return (Control) ((int) Control::slotButton0 + slot); }
inline Control macroSlider (int i)    { return (Control) ((int) Control::macroSlider0 + i); }

/** A readable name of a control, for test messages. */
const char* nameOf (Control);

/** What the pass sets on one child. An unset field is left as it is. */
struct Placement
{
    std::optional<Rect> bounds;
    std::optional<bool> visible;
    std::optional<juce::String> text;
    std::optional<juce::String> tooltip;
    std::optional<bool> toggled;
    std::optional<juce::uint32> buttonColour, buttonOnColour;
};

/** The eleven buttons that stand in the rail, in the order the rail hides the ones it leaves out. */
constexpr std::array<Control, 11> railButtons { Control::scenesButton, Control::liveButton, Control::stageButton,
                                                Control::midiMapButton, Control::clearMapButton, Control::padButton,
                                                Control::pluginsButton, Control::liveCamButton,
                                                Control::librariesButton, Control::audioMidiButton,
                                                Control::performanceButton };

/** The icon name a rail button draws instead of its identifier's; empty for the others. */
juce::String railIconFor (Control);

/** The rail (`layoutDesktopRail`): its buttons' bounds and texts, the group title and separator areas, and the
    place of the stage-safety dock at its foot. */
struct RailLayout
{
    std::array<Rect, 3> groupTitleAreas;
    Rect separatorArea;
    Rect safetyDockSlot;
    int buttonHeight = 0;
    /** The rail buttons in a group, top to bottom within each group, with their bounds. */
    std::vector<std::pair<Control, Rect>> placed;
};

RailLayout layoutDesktopRail (Rect railArea, bool mapping);

/** One button of the header navigation with its share. */
struct NavItem
{
    Control control;
    int weight;
};

/** The navigation buttons of the header row, with their weights, for the form and mode. */
std::vector<NavItem> headerNavItems (bool desktopShell, bool mapping, bool withScenes);

/** `layoutHeaderNav`: the buttons share the row by weight (5-px gaps in the desktop shell, none in the compact
    layout); the last takes what is left. */
std::vector<std::pair<Control, Rect>> layoutHeaderNav (Rect row, bool desktopShell, const std::vector<NavItem>& items);

/** The page and mode state the pass reads. */
struct LayoutInput
{
    int width = 0, height = 0;

    /** The previous pass laid out the rail (kept between passes). */
    bool railLaidOut = false;

    bool scenesPageOpen = false;
    /** The performance and session page ("Sessão") is open over the workspace. */
    bool performancePanelOpen = false;
    bool padEditorOpen = false;
    bool midiLearnActive = false;
    bool quickMappingActive = false;
    bool clearMapConfirmPending = false;
    bool bottomDockShowsNotes = false;
    bool midiMapToggled = false;
    bool liveScenePanelVisible = false;

    bool editorDocked = false;
    bool dockedEditorIsLayerEngine = false;

    /** Slot 0 holds the built-in timbre engine and slots 1 to 3 are empty. */
    bool onlyInstrument = false;

    /** The pad page, when it exists: its bounds now and where the pass last centred it (kept between passes). */
    bool padPanelExists = false;
    Rect padPanelBounds;
    Rect padPanelPlacedBounds;

    bool layerEngineDocked() const noexcept { return dockedEditorIsLayerEngine && editorDocked; }
    bool mapping() const noexcept { return midiMapToggled || midiLearnActive; }
};

/** How the docked editor is shown in what is left below the rack. */
struct DockedEditorPlan
{
    Rect viewport;
    bool verticalScrollBar = false, horizontalScrollBar = false;
    /** The view goes back to its origin (short compact window). */
    bool resetViewPosition = false;

    /** The layer engine's console only: its height, the holder's first size (desktop shell, width 0 otherwise),
        and whether its width is the whole content width instead of the viewport's visible width. */
    int layerEngineHeight = 0;
    juce::Point<int> holderFirstSize;
    bool widthIsContentWidth = false;
};

/** The scroll-bar rules of the docked editor. */
struct ScrollBarRules
{
    bool vertical = false, horizontal = false, resetView = false;
};

ScrollBarRules dockedEditorScrollBars (bool isLayerEngine, bool desktopShell, bool shortWindow, int areaHeight);

/** `layoutDockHolder`: the holder is at least the visible size, and the editor is centred in it. */
struct HolderLayout
{
    juce::Point<int> holderSize;
    Rect editorBounds;
};

HolderLayout layoutDockHolder (juce::Point<int> editorSize, juce::Point<int> visibleSize);

/** The pad page: centred in the area under the header, or, once the user moved it, kept around its centre. */
struct PadPanelPlacement
{
    Rect bounds;
    Rect placedBounds;
};

PadPanelPlacement placePadPanel (Rect area, Rect current, Rect placed);

/** The device bar's drawing flags. */
struct DeviceBarFlags
{
    bool compactLayout = false;
    bool desktopLayout = false;
    /** Only the desktop shell sets it; the compact layout leaves it as it was. */
    std::optional<bool> railLayout;
};

/** A control brought to the front, in order; some only when they are visible at that moment. */
struct FrontRequest
{
    Control control;
    bool onlyWhenVisible;
};

/** The whole result of one pass. */
struct MainLayout
{
    // Layout state (read by painting and pointer handling).
    Rect contentArea;
    bool desktopShell = false, desktopRail = false;
    Rect railArea;
    bool railLaidOut = false;
    /** The rail was shown by the previous pass and is not any more: its styling is undone on this pass. */
    bool clearRail = false;
    int headerHeight = 64, displayRowHeight = 112, brandWidth = 228;
    bool shortWindow = false, narrowShortWindow = false, headerWraps = false, sceneStripRow = false;
    Rect header, headerInner, displayRow, lowerArea;
    Rect statusArea, workspaceChipArea, bottomBand, safetyDockSlot;
    Rect brandArea;
    int rackHeight = 168;
    Rect masterArea;
    std::array<Rect, 4> slotAreas;
    Rect editorToolbarArea;
    Rect padPanelPlacedBounds;
    float layoutScale = 1.0f;

    RailLayout rail;
    bool railShown() const noexcept { return desktopRail; }

    // What the component applies.
    std::array<Placement, numControls> controls;
    Placement& operator[] (Control c) { return controls[(size_t) c]; }
    const Placement& operator[] (Control c) const { return controls[(size_t) c]; }

    DeviceBarFlags deviceBar;
    /** The status label's font: the compact monospaced one, or the desktop one. */
    bool statusLabelDesktopFont = false;
    /** The note monitor shows its chips (outside the rail). */
    bool noteMonitorChips = true;

    std::optional<DockedEditorPlan> dockedEditor;
    std::vector<FrontRequest> front;
};

/** One layout pass. Calling it twice with the same input gives the same result. */
MainLayout computeMainLayout (const LayoutInput&);

/** The layout scale some pages draw at: the rail's width over 104 in the rail, else the window's size over
    1600 x 900, kept within 0.44 to 1.4. */
float layoutScaleFor (bool rail, int railWidth, int width, int height);

} // namespace belvarion::mainlayout
