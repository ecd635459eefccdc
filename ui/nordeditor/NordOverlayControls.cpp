/*
 * Styles the overlay's buttons, finds a button elsewhere in the component tree, builds the
 * overflow menu and moves the overlay between its home and the window. The functions keep no
 * changing state of their own: what must last, such as the parent to return to, is held by the
 * caller and passed in.
 */
#include "ui/nordeditor/NordOverlayControls.h"

namespace belvarion::nord
{

void setLedButtonActive (juce::TextButton& button, bool active, bool enabled)
{
    const bool lit = active && enabled;
    // No notification, so refreshing the look does not run the button's click handlers.
    button.setToggleState (lit, juce::dontSendNotification);
    button.setEnabled (enabled);

    // Active but disabled counts as unlit. The colour goes to both the off and on ids, so the
    // toggle state does not change the background.
    const auto colour = lit ? juce::Colour (0xffd92b40u) : enabled ? juce::Colour (0xff20232bu) : juce::Colour (0xff181a20u);
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId, colour);

    const bool bright = (bool) button.getProperties().getWithDefault ("brightText", false);
    const auto text = ! enabled ? juce::Colour (0xff7d7b88u) : bright ? juce::Colour (0xfff5f3f4u) : juce::Colour (0xffa3a1adu);
    button.setColour (juce::TextButton::textColourOffId, text);
}

void styleSubLayerButton (juce::TextButton& button, int index, bool selected, bool on, bool compact)
{
    static const char* const kLetters[] = { "A", "B", "C" };
    // An index outside 0..2 is clamped, so 5 reads as "C".
    const juce::String letter (kLetters[juce::jlimit (0, 2, index)]);
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");

    button.setButtonText ((compact ? letter : "LAYER " + letter) + dot + (on ? "ON" : "OFF"));
    button.setToggleState (selected, juce::dontSendNotification);

    juce::uint32 background, text;
    // The comma joins both assignments into one statement, so each unbraced branch sets background
    // and text. A selected layer that is off gets a darker red.
    if (selected)
        background = on ? 0xffd92b40u : 0xff52232cu, text = 0xffffffffu;
    else if (on)
        background = 0xff21362cu, text = 0xff8af2beu;
    else
        background = 0xff1d2028u, text = 0xffa3a1adu;

    button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (text));
}

juce::Button* findAppButton (juce::Component* root, const juce::Component* self, const juce::String& componentId)
{
    // Skipping self keeps the search out of the caller's own subtree, where the same id may occur.
    if (root == nullptr || root == self)
        return nullptr;

    // A match that is not a button ends this branch with null, its children unsearched; the
    // caller's loop goes on with the siblings.
    if (root->getComponentID() == componentId)
        return dynamic_cast<juce::Button*> (root);

    for (auto* child : root->getChildren())
        if (auto* found = findAppButton (child, self, componentId))
            return found;

    return nullptr;
}

juce::PopupMenu buildStageOverflowMenu (const StageOverflowMenuState& s)
{
    juce::PopupMenu menu;

    // Ids stay fixed whichever items are present: 1..6 for functions, 20..23 for sections, 30..32
    // for layers. A menu closed without a choice reports 0, so no item may use it.
    if (s.scene)
        menu.addItem (1, s.sceneTwoActive ? "Trocar para a Scene I" : "Trocar para a Scene II");
    // The literal is split before "dio" because d is a hex digit and would be read as part of the
    // escape.
    if (s.view)
        menu.addItem (2, s.consoleView ? juce::String::fromUTF8 ("Vista Est\xc3\xba" "dio") : juce::String ("Vista Console"));
    if (s.releaseNotes)
        menu.addItem (3, "Soltar notas");
    if (s.catalogue)
        menu.addItem (4, juce::String::fromUTF8 ("Cat\xc3\xa1logo Nord\xe2\x80\xa6"));
    if (s.listen)
        menu.addItem (5, juce::String::fromUTF8 ("\xe2\x96\xb6 Ouvir"));
    if (s.import)
        menu.addItem (6, juce::String::fromUTF8 ("Importar\xe2\x80\xa6"));

    if (s.sectionAndLayer)
    {
        menu.addSectionHeader (juce::String::fromUTF8 ("SE\xc3\x87\xc3\x83O"));

        for (int i = 0; i < 4; ++i)
            menu.addItem (20 + i, s.sectionTexts[i], true, s.selectedSection == i);

        // Section 3 has no layers; section 2 has three and the earlier ones two.
        if (s.selectedSection <= 2)
        {
            menu.addSectionHeader ("CAMADA");
            const int layers = s.selectedSection == 2 ? 3 : 2;

            for (int i = 0; i < layers; ++i)
                menu.addItem (30 + i, "Layer " + juce::String::charToString ((juce::juce_wchar) ('A' + i)), true,
                              s.selectedSubLayer == i);
        }
    }

    return menu;
}

bool liftToWindow (juce::Component& overlay, juce::WeakReference<juce::Component>& homeParent, bool lift)
{
    static const juce::Identifier shellProperty ("solmeaDesktopShell");

    if (lift)
    {
        auto* parent = overlay.getParentComponent();
        juce::Component* target = nullptr;

        // No break: the last match wins, which is the outermost marked ancestor.
        for (auto* c = parent; c != nullptr; c = c->getParentComponent())
            if (c->getProperties().contains (shellProperty))
                target = c;

        // Also covers a second lift: the parent is then the target itself, and homeParent keeps
        // the original home.
        if (target == nullptr || target == parent)
            return false;

        // Must be saved before the next line, which changes the overlay's parent.
        homeParent = parent;
        target->addAndMakeVisible (overlay);
        overlay.setBounds (target->getLocalBounds());
        overlay.toFront (false);
    }
    else
    {
        // The weak reference reads null if the home was deleted or the overlay was never lifted;
        // the overlay then stays where it is.
        auto* home = homeParent.get();

        if (home == nullptr)
            return false;

        home->addAndMakeVisible (overlay);
        overlay.setBounds (home->getLocalBounds());
        homeParent = nullptr;
    }

    // JUCE expects a component to be showing when it asks for the keyboard.
    if (overlay.isShowing())
        overlay.grabKeyboardFocus();

    return true;
}

} // namespace belvarion::nord
