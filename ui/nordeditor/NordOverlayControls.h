#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::nord
{

// The overlay's control helpers that need components but no engine: LED and sub-layer button styling, the "Mais ▾"
// menu, the search for the application's camera button and the lift into the desktop shell for Full Nord.
// Message thread only.

/** Lights a LED button (toggle state without notification): red when lit, dark when off or disabled; the off text is
    bright for buttons with the `brightText` property. */
void setLedButtonActive (juce::TextButton& button, bool active, bool enabled);

/** A "LAYER A/B/C" button: its text ("A · ON" when compact, else "LAYER A · ON"), toggle state and colours for
    selected and on. */
void styleSubLayerButton (juce::TextButton& button, int index, bool selected, bool on, bool compact);

/** The first button whose component ID is `componentId`, depth first from `root`; none when root is absent or is
    `self` (the overlay never finds its own buttons), and none when the component with that ID is not a button. */
juce::Button* findAppButton (juce::Component* root, const juce::Component* self, const juce::String& componentId);

/** What the "Mais ▾" menu shows: the overflow flags and the state its texts and ticks read. */
struct StageOverflowMenuState
{
    bool scene = false, view = false, releaseNotes = false, catalogue = false, listen = false, import = false,
         sectionAndLayer = false;
    bool sceneTwoActive = false;          // the session is active and its program plays scene II
    bool consoleView = false;
    int selectedSection = 0;              // 0 organ, 1 piano, 2 synth / pad, 3 effects and splits
    int selectedSubLayer = 0;             // of the selected section
    juce::StringArray sectionTexts;       // the four section buttons' current texts
};

/** Item ids: 1 scene, 2 view, 3 release notes, 4 catalogue, 5 listen, 6 import, 20..23 sections, 30..32 layers. */
juce::PopupMenu buildStageOverflowMenu (const StageOverflowMenuState& state);

/** Full Nord: moves `overlay` into its outermost ancestor carrying the "solmeaDesktopShell" property, on top and
    filling it, remembering the parent it came from in `homeParent`; with `lift` false puts it back there. The
    overlay takes the keyboard focus when it moved and is showing (so Esc reaches it). False when nothing moved. */
bool liftToWindow (juce::Component& overlay, juce::WeakReference<juce::Component>& homeParent, bool lift);

} // namespace belvarion::nord
