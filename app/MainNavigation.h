#pragma once

// The main window's navigation rules that need no window: where the About card goes and how far it shrinks,
// what the splash's load gate reads from the layer engines, the continuous pad's key labels, the key table of a
// live set, the stage notice's area, and the numbering of the channels' effect slots.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace belvarion::mainnav
{

//==============================================================================
/** The About card over an area: the scale (1 when it fits) and its top-left in the card's unscaled coordinates. */
struct AboutPlacement
{
    float scale = 1.0f;
    bool transformed = false;   // scale < 0.999: the owner applies a scaling transform
    juce::Point<int> topLeft;
};

/** `contentArea` when both sides are at least 1, else `localBounds`; the card shrinks to leave 4 on every side and
    is centred with margins of at least 2. */
AboutPlacement placeAboutPanel (juce::Rectangle<int> contentArea, juce::Rectangle<int> localBounds, int panelWidth,
                                int panelHeight);

//==============================================================================
/** One layer engine of the four slots, as the load gate sees it. */
struct EngineLoadState
{
    bool scanDone = true;
    bool busyLoading = false;
};

struct LoadReport
{
    bool stillLoading = false;
    float progress = 1.0f;
    juce::String detail;
};

/** The first engine (slot order) whose library scan is unfinished or that is loading names the detail and the
    progress; each engine is asked about its scan first. Still loading while any engine is busy. */
LoadReport loadReportFor (const std::vector<EngineLoadState>& engines);

//==============================================================================
/** One note-action mapping as the pad labels read it. */
struct PadKeyMapping
{
    int note = 0;
    juce::String sourceId;   // "midi:…" source id of the keyboard
    int kind = 0;            // 1 pad tone, 2 pad stop
    int argument = 0;
};

struct PadKeyLabels
{
    std::array<juce::String, 12> tones;
    juce::String stop;
    /** Whether each label comes from a keyboard plugged in now (true for an empty label). */
    std::array<bool, 12> tonesConnected { true, true, true, true, true, true, true, true, true, true, true, true };
    bool stopConnected = true;
};

/** The note names mapped to the twelve tones and the stop, in key order. Keys of keyboards plugged in now win
    over keys of absent ones; more keys than one show as a trailing "+". */
PadKeyLabels padKeyLabelsFor (const std::vector<PadKeyMapping>& mappings, const juce::StringArray& connectedInputIds);

//==============================================================================
/** What a key press in the main window does. */
struct KeyContext
{
    bool textEditorHasFocus = false;
    bool midiLearnActive = false;
    bool midiMapOn = false;
    int activeScene = -1;
    std::function<bool (int)> sceneIsFilled;
};

struct KeyDecision
{
    enum class Action
    {
        none,
        finishLearn,
        applyScene,
        warnEmptyScene,
        panic,
        togglePad
    };

    bool consumed = false;
    Action action = Action::none;
    int scene = -1;
};

KeyDecision decideKey (const juce::KeyPress& key, const KeyContext& context);

/** The key the continuous pad resumes on: the active scene's pad key when it has one, else the pad's last key
    (a negative one read as 0). */
int padResumeKey (int activeScene, bool sceneFilled, int scenePadKey, int lastKey);

//==============================================================================
/** The area of a stage notice: the window below its two header strips plus 6, 8 in from the sides; never
    negative. */
juce::Rectangle<int> stageNoticeArea (juce::Rectangle<int> bounds, int headerHeight, int displayRowHeight);
/** min(width / 1600, height / 900), limited to 0.44..1.4. */
float stageNoticeScale (int width, int height);

//==============================================================================
constexpr int numChannels = 14, effectSlotsPerChannel = 4, numInserts = 58;

/** The engine's insert index of a channel's effect slot (2 + 4 × channel + slot), or −1 when the channel is not
    0..13 or the slot not 0..3. */
int insertIndexFor (int channel, int slot) noexcept;

/** The MIDI-learn action of a channel's effect slot: kind 12, argument 202 + 4 × channel + slot. */
constexpr int effectToggleLearnKind = 12;
int effectToggleLearnArgument (int channel, int slot) noexcept;
juce::String effectToggleLearnLabel (const juce::String& pluginName, int channel);

/** The selected channel a page asks for: −1 for a negative value, at most 13 otherwise. */
int clampSelectedChannel (int channel) noexcept;

//==============================================================================
/** The one workspace item of the rail's "TOCAR" group that shows as active. */
enum class RailMark { none, mesa, scenes, session, stage, pad };

/** What fills the workspace now, as the rail marks it. */
struct WorkspaceState
{
    bool padEditorOpen = false;
    bool scenesPageOpen = false;
    bool sessionPageOpen = false;
    /** The console's Nord editor covers the desk. */
    bool nordEditorOverDesk = false;
    /** Mesa's own toggle: the mixer console is docked and no page or mapping takes the workspace. */
    bool mesaToggled = false;
};

/** A page over the workspace takes the mark (the pad editor, the scenes page, the session page); else the Nord editor
    over the desk marks Stage and the desk itself Mesa. The floating continuous-pad panel is a tool over the
    workspace and takes no mark. */
RailMark railMarkFor (const WorkspaceState& state) noexcept;

//==============================================================================
/** Whether the player sees a component and can reach it with the pointer: it and every parent are visible (a tree
    that is not on the screen is judged by its layout alone) and not fully transparent, some of it lies inside every
    parent (the window included), and at the middle of that part nothing in front of it stands over it, where in
    front means a later child of its parent or of one of its parents, and standing over a point means taking a press
    there or painting itself opaque there. A page open over the workspace thus covers every control under it; a
    notice that takes no press, or a tooltip, covers nothing. */
bool playerSees (juce::Component&);

/** The keyboard focus traverser of the program's windows. Tab moves through the controls in the framework's order,
    but only through those the player sees (`playerSees`): a control hidden, of no size, outside the window or under
    an open page is passed over, so Tab stays within the page and what shows around it (the header, the rail, the
    safety dock). A container that takes the keys is passed over too while a control inside it that Tab stops at
    covers all of it (the main component under a page as large as the workspace): its ring would stand where that
    control's stands, and the player would see nothing move; the keys that control does not use still reach it.
    The component that a container hands the keys to when it does not take them itself (a press on a page's
    background or on one of its labels, a page given the focus) is one the player sees too and never a text field: a
    field gets the keys only when it is pressed or tabbed to, so a scene key pressed after opening a page is never
    typed into one of its fields. */
class WindowFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;

private:
    juce::Component* step (juce::Component* current, bool forwards);
};

/** Tab and Shift+Tab, without Ctrl or Alt, pressed while a window holds the keys itself (after it opens, or once what
    had them has gone): the framework's Tab moves only among the siblings of what holds the keys, and a window has
    none, so they give the keys to the first or the last stop inside `content` (`WindowFocusTraverser`). False, and
    the keys stay, for any other key or when `content` holds no stop. Message thread. */
bool enterTabRing (juce::Component& content, const juce::KeyPress&);

/** Takes the keys from a control of `window` that the player no longer sees (a page opened over it, the layout moved
    it away) and gives them to `window`, so that the next key is the window's own and never presses that control.
    Nothing happens while the keys are elsewhere or with a control the player sees. */
void keepFocusInSight (juce::Component& window);

/** `keepFocusInSight` for a window once what was posted before it has run: a page added, or brought to the front,
    and then placed (the About card takes its bounds after it is added) takes the keys from what it covers where it
    ends up, never from what it crossed on the way. Message thread. */
class FocusCheckLater : private juce::AsyncUpdater
{
public:
    explicit FocusCheckLater (juce::Component& w) : window (w) {}

    void post() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { keepFocusInSight (window); }

    juce::Component& window;
};

//==============================================================================
/** A file answer the QA settings give in place of a file chooser ("BELVARION_QA_SESSION_FILE",
    "BELVARION_QA_STEM_FILES"): unset or blank asks the real chooser (no value); otherwise the absolute paths in the
    value, separated by ';', in order (relative paths and empty parts are left out). A value without any absolute
    path answers as a cancelled choice (an empty list), so an end-to-end run never waits on a real chooser. */
std::optional<juce::Array<juce::File>> qaChosenFiles (const juce::String& value);

} // namespace belvarion::mainnav
