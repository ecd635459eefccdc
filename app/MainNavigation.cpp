/*
 * Works out where the About card goes, what the splash reports, what a key press means, how effect
 * slots are numbered and which control gets the keys. The functions up to `railMarkFor` keep no
 * state: a caller gathers the facts, asks, and carries out the answer itself, as with the action
 * `decideKey` returns. The rest reads the live component tree. There `playerSees` is the base
 * test, `isTabStop` builds on it, and `WindowFocusTraverser` filters the framework's Tab ring with
 * that. `enterTabRing` and `keepFocusInSight` then move the real keyboard focus.
 */
#include "app/MainNavigation.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace belvarion::mainnav
{

AboutPlacement placeAboutPanel (juce::Rectangle<int> contentArea, juce::Rectangle<int> localBounds, int panelWidth,
                                int panelHeight)
{
    const auto area = contentArea.getWidth() >= 1 && contentArea.getHeight() >= 1 ? contentArea : localBounds;

    AboutPlacement p;
    // Raising each side to at least 9 before taking 8 off keeps the scale above zero, which the
    // divisions below rely on. Both panel sides must be above zero too.
    p.scale = juce::jmin ((float) (juce::jmax (area.getWidth(), 9) - 8) / (float) panelWidth,
                          (float) (juce::jmax (area.getHeight(), 9) - 8) / (float) panelHeight, 1.0f);
    p.transformed = p.scale < 0.999f;

    const int mx = juce::jmax ((area.getWidth() - juce::roundToInt (p.scale * (float) panelWidth)) / 2, 2);
    const int my = juce::jmax ((area.getHeight() - juce::roundToInt (p.scale * (float) panelHeight)) / 2, 2);
    // Divided by the scale because a scaling transform about the origin multiplies the position as
    // well. A card of 800 x 600 in an area of 408 x 308 at (0, 0) gets scale 0.5 and margins of 4,
    // so its top-left is (8, 8), which the transform brings back to (4, 4).
    p.topLeft = { juce::roundToInt ((float) (area.getX() + mx) / p.scale),
                  juce::roundToInt ((float) (area.getY() + my) / p.scale) };
    return p;
}

LoadReport loadReportFor (const std::vector<EngineLoadState>& engines)
{
    LoadReport report;
    report.detail = juce::String::fromUTF8 ("Preparando áudio e plugins...");

    // A pass of its own over every engine, because the loop below stops at the first unfinished
    // one. With a first engine still scanning and a second one busy, the detail speaks of the scan
    // while `stillLoading` comes from the second.
    for (const auto& e : engines)
        report.stillLoading = report.stillLoading || e.busyLoading;

    for (const auto& e : engines)
    {
        if (! e.scanDone)
        {
            report.detail = "Lendo as bibliotecas de samples...";
            report.progress = 0.5f;
            break;
        }

        if (e.busyLoading)
        {
            report.detail = "Carregando os timbres dos canais...";
            report.progress = 0.88f;
            break;
        }
    }

    return report;
}

namespace
{
    struct MergedPadLabel
    {
        juce::String text;
        bool connected = true;
    };

    // Adds one key to a label, so the order of the mappings matters. An absent keyboard's C3, then
    // a plugged-in one's D3 and E3, give "C3", "D3+" and "D3+": the first connected key replaces
    // an absent one, and the plus is added just once.
    void mergePadKey (MergedPadLabel& label, const juce::String& noteName, bool connected)
    {
        if (label.text.isEmpty())
        {
            label.text = noteName;
            label.connected = connected;
        }
        else if (! label.connected && connected)
        {
            label.text = noteName + "+";
            label.connected = true;
        }
        else if (! label.text.endsWith ("+"))
        {
            label.text << "+";
        }
    }
}

PadKeyLabels padKeyLabelsFor (const std::vector<PadKeyMapping>& mappings, const juce::StringArray& connectedInputIds)
{
    std::array<MergedPadLabel, 12> tones;
    MergedPadLabel stop;

    for (const auto& m : mappings)
    {
        const auto name = juce::MidiMessage::getMidiNoteName (m.note, true, true, 3);
        const int cut = m.sourceId.indexOf ("midi:");
        // The 5 is the length of "midi:". What follows must equal an entry of `connectedInputIds`;
        // an id without the prefix is compared whole.
        const auto keyboard = cut >= 0 ? m.sourceId.substring (cut + 5) : m.sourceId;
        const bool connected = connectedInputIds.contains (keyboard);

        // A tone outside 0..11 is dropped here, which keeps the array index valid. Mappings of
        // other kinds leave the labels alone.
        if (m.kind == 2)
            mergePadKey (stop, name, connected);
        else if (m.kind == 1 && juce::isPositiveAndBelow (m.argument, 12))
            mergePadKey (tones[(size_t) m.argument], name, connected);
    }

    PadKeyLabels labels;

    for (size_t i = 0; i < tones.size(); ++i)
    {
        labels.tones[i] = tones[i].text;
        labels.tonesConnected[i] = tones[i].connected;
    }

    labels.stop = stop.text;
    labels.stopConnected = stop.connected;
    return labels;
}

KeyDecision decideKey (const juce::KeyPress& key, const KeyContext& context)
{
    using Action = KeyDecision::Action;
    // Without a callback each scene counts as empty, so number keys warn and arrows find nothing.
    const auto filled = [&context] (int scene) { return context.sceneIsFilled != nullptr && context.sceneIsFilled (scene); };

    // The order of these checks is the rule: a focused text field keeps every key, digits and
    // Escape included, and a running MIDI learn then lets nothing but Escape through. Moving the
    // scene keys up would switch scenes while someone types.
    if (context.textEditorHasFocus)
        return {};

    if (context.midiLearnActive)
        return key.isKeyCode (juce::KeyPress::escapeKey) ? KeyDecision { true, Action::finishLearn, -1 } : KeyDecision {};

    const int code = key.getKeyCode();

    // The number keys reach scenes 0..7 while the arrows search 0..9. Key '5' gives scene 4.
    if (code >= '1' && code <= '8')
    {
        const int scene = code - '1';
        return { true, filled (scene) ? Action::applyScene : Action::warnEmptyScene, scene };
    }

    if (code == juce::KeyPress::leftKey)
    {
        const int active = context.activeScene;

        if (active < 0)
        {
            // With no active scene, left starts from the lowest filled scene, just as right does.
            for (int s = 0; s < 10; ++s)
                if (filled (s))
                    return { true, Action::applyScene, s };
        }
        else
        {
            for (int s = active - 1; s >= 0; --s)
                if (filled (s))
                    return { true, Action::applyScene, s };
        }

        // Consumed although nothing happens, so the arrow is not offered elsewhere. The search
        // does not wrap: with scenes 0, 3 and 7 filled and 3 active, left gives 0 and right gives
        // 7, and right from 7 ends in no action.
        return { true, Action::none, -1 };
    }

    if (code == juce::KeyPress::rightKey)
    {
        for (int s = context.activeScene < 0 ? 0 : context.activeScene + 1; s < 10; ++s)
            if (filled (s))
                return { true, Action::applyScene, s };

        return { true, Action::none, -1 };
    }

    // While the MIDI map is on, Escape closes it first; the panic needs a press with the map off.
    if (code == juce::KeyPress::escapeKey)
        return { true, context.midiMapOn ? Action::finishLearn : Action::panic, -1 };

    if (code == juce::KeyPress::spaceKey)
        return { true, Action::togglePad, -1 };

    return {};
}

int padResumeKey (int activeScene, bool sceneFilled, int scenePadKey, int lastKey)
{
    // All three conditions must hold. Scene 2 filled but with pad key -1 falls through to
    // `lastKey`.
    if (juce::isPositiveAndBelow (activeScene, 10) && sceneFilled && scenePadKey >= 0)
        return scenePadKey;

    return juce::jmax (lastKey, 0);
}

juce::Rectangle<int> stageNoticeArea (juce::Rectangle<int> bounds, int headerHeight, int displayRowHeight)
{
    // Each trim is limited to what is left, so a small window gives an empty area inside its
    // bounds. At 40 high, with 30 and 20 of headers, 56 is wanted and 40 taken; at 12 wide the
    // left takes 8 and the right the remaining 4.
    auto area = bounds.withTrimmedTop (juce::jmin (bounds.getHeight(), headerHeight + displayRowHeight + 6));
    area = area.withTrimmedLeft (juce::jmin (8, area.getWidth()));
    return area.withTrimmedRight (juce::jmin (8, area.getWidth()));
}

float stageNoticeScale (int width, int height)
{
    // The tighter side decides: 1920 x 720 gives min(1.2, 0.8) = 0.8.
    return juce::jlimit (0.44f, 1.4f, juce::jmin ((float) width / 1600.0f, (float) height / 900.0f));
}

int insertIndexFor (int channel, int slot) noexcept
{
    if (! juce::isPositiveAndBelow (channel, numChannels) || ! juce::isPositiveAndBelow (slot, effectSlotsPerChannel))
        return -1;

    // Channel 13, slot 3 gives 2 + 52 + 3 = 57, the last of the `numInserts` indices; 0 and 1
    // belong to no effect slot.
    return 2 + effectSlotsPerChannel * channel + slot;
}

int effectToggleLearnArgument (int channel, int slot) noexcept
{
    // Equals the insert index plus 200 for a valid slot. The arguments are not checked, so the
    // caller must keep them in range: channel 0 with slot 4 would give 206, the number of channel
    // 1, slot 0.
    return 202 + effectSlotsPerChannel * channel + slot;
}

juce::String effectToggleLearnLabel (const juce::String& pluginName, int channel)
{
    return "Liga/desliga " + pluginName + "  Canal " + juce::String (channel + 1);
}

int clampSelectedChannel (int channel) noexcept
{
    return channel < 0 ? -1 : juce::jmin (channel, numChannels - 1);
}

//==============================================================================
RailMark railMarkFor (const WorkspaceState& state) noexcept
{
    if (state.padEditorOpen)
        return RailMark::pad;

    if (state.scenesPageOpen)
        return RailMark::scenes;

    if (state.sessionPageOpen)
        return RailMark::session;

    // Tested before the Nord editor, so an editor flagged over the desk marks nothing unless Mesa
    // is toggled.
    if (! state.mesaToggled)
        return RailMark::none;

    return state.nordEditorOverDesk ? RailMark::stage : RailMark::mesa;
}

namespace
{
    /** Whether `c`, or something inside it, stands over a point of `c` (in its coordinates): takes a press there or
        paints itself opaque there. */
    bool standsOver (juce::Component& c, juce::Point<int> p)
    {
        if (! c.isVisible() || ! c.getLocalBounds().contains (p) || c.getAlpha() <= 0.0f
            || dynamic_cast<juce::TooltipWindow*> (&c) != nullptr)
            return false;

        // `getComponentAt` returns null where neither the component nor a child takes the press,
        // so a notice that lets clicks through passes this test unless it is opaque.
        if (c.isOpaque() || c.getComponentAt (p) != nullptr)
            return true;

        // A child that paints itself opaque though it takes no press.
        for (auto* child : c.getChildren())
            if (standsOver (*child, child->getLocalPoint (&c, p)))
                return true;

        return false;
    }

    /** Whether anything in front of `c` stands over a point of it (in its coordinates). */
    bool coveredAt (juce::Component& c, juce::Point<int> p)
    {
        // Climbs from `c` to the window and looks at the later siblings on each level, which JUCE
        // draws in front. The children of `c` itself are never asked, so a control is not covered
        // by its own content.
        for (auto* level = &c; level->getParentComponent() != nullptr; level = level->getParentComponent())
        {
            auto* parent = level->getParentComponent();
            const auto inParent = parent->getLocalPoint (&c, p);

            for (int i = parent->getIndexOfChildComponent (level) + 1; i < parent->getNumChildComponents(); ++i)
                if (auto* front = parent->getChildComponent (i); standsOver (*front, front->getLocalPoint (parent, inParent)))
                    return true;
        }

        return false;
    }
}

bool playerSees (juce::Component& c)
{
    // A tree that is not on the screen (laid out, never shown) is judged by its layout alone.
    for (auto* level = &c; level != nullptr; level = level->getParentComponent())
        if ((! level->isVisible() && (level->getParentComponent() != nullptr || level->isOnDesktop())) || level->getAlpha() <= 0.0f)
            return false;

    if (auto* peer = c.getPeer(); peer != nullptr && peer->isMinimised())
        return false;

    // The part of it inside every parent, the window's own bounds last.
    auto area = c.getLocalBounds();

    for (auto* parent = c.getParentComponent(); parent != nullptr && ! area.isEmpty(); parent = parent->getParentComponent())
        area = area.getIntersection (c.getLocalArea (parent, parent->getLocalBounds()));

    // One point stands for the whole control. If the parents leave 0..40 of a 100 wide button, it
    // is tested at 20, and something over its edge alone does not hide it. A control of no size
    // fails on the empty area.
    return ! area.isEmpty() && ! coveredAt (c, area.getCentre());
}

namespace
{
    /** The part of a component inside every parent, the window's own bounds last, in screen pixels. */
    juce::Rectangle<int> shownScreenArea (juce::Component& c)
    {
        auto area = c.getScreenBounds();

        for (auto* parent = c.getParentComponent(); parent != nullptr && ! area.isEmpty(); parent = parent->getParentComponent())
            area = area.getIntersection (parent->getScreenBounds());

        return area;
    }

    /** Whether a control inside `c` that Tab stops at too covers all of `c` the window shows: `c`'s ring would stand
        where that control's stands, so a Tab from one to the other would change nothing on the screen. */
    bool coveredWholeByAStopInside (juce::Component& c, const std::vector<juce::Component*>& ring)
    {
        const auto area = shownScreenArea (c);

        // The inner control has to be seen, but need not be a stop itself. With three nested
        // controls of equal bounds, the outer two are both passed over and the innermost keeps the
        // stop.
        for (auto* inside : ring)
            if (inside != &c && c.isParentOf (inside) && shownScreenArea (*inside).contains (area) && playerSees (*inside))
                return true;

        return false;
    }

    /** A stop of the Tab walk among the framework's ring of a container: a control the player sees that no other
        stop inside it covers whole. */
    bool isTabStop (juce::Component& c, const std::vector<juce::Component*>& ring)
    {
        return playerSees (c) && ! coveredWholeByAStopInside (c, ring);
    }
}

juce::Component* WindowFocusTraverser::step (juce::Component* current, bool forwards)
{
    if (current == nullptr)
        return nullptr;

    // The framework's ring of the container, hidden and covered controls included, walked from the current one.
    const auto ring = juce::KeyboardFocusTraverser::getAllComponents (current->findKeyboardFocusContainer());
    const auto at = std::find (ring.begin(), ring.end(), current);

    if (at == ring.end())
    {
        // Not in the ring (a container that took the keys itself): the framework's neighbour, then the next stop.
        auto* next = forwards ? juce::KeyboardFocusTraverser::getNextComponent (current)
                              : juce::KeyboardFocusTraverser::getPreviousComponent (current);

        // These calls are qualified as well: the overrides would lead straight back into `step`.
        while (next != nullptr && ! isTabStop (*next, ring))
            next = forwards ? juce::KeyboardFocusTraverser::getNextComponent (next)
                            : juce::KeyboardFocusTraverser::getPreviousComponent (next);

        return next;
    }

    // Past either end the framework starts the ring again from `getAllComponents`, which holds only the stops.
    if (forwards)
    {
        for (auto it = std::next (at); it != ring.end(); ++it)
            if (isTabStop (**it, ring))
                return *it;
    }
    else
    {
        // The iterator is moved before it is read, so `current` is skipped and the loop does not
        // run when it is already first.
        for (auto it = at; it != ring.begin();)
            if (isTabStop (**--it, ring))
                return *it;
    }

    return nullptr;
}

juce::Component* WindowFocusTraverser::getNextComponent (juce::Component* current) { return step (current, true); }
juce::Component* WindowFocusTraverser::getPreviousComponent (juce::Component* current) { return step (current, false); }

std::vector<juce::Component*> WindowFocusTraverser::getAllComponents (juce::Component* parentComponent)
{
    const auto all = juce::KeyboardFocusTraverser::getAllComponents (parentComponent);
    std::vector<juce::Component*> stops;
    // The test gets the unfiltered ring, since whether a container is a stop depends on the
    // controls inside it. The order is kept, so `getDefaultComponent` and `enterTabRing` can rely
    // on first and last.
    std::copy_if (all.begin(), all.end(), std::back_inserter (stops), [&all] (juce::Component* c) { return isTabStop (*c, all); });
    return stops;
}

juce::Component* WindowFocusTraverser::getDefaultComponent (juce::Component* parentComponent)
{
    for (auto* c : getAllComponents (parentComponent))
        if (dynamic_cast<juce::TextEditor*> (c) == nullptr)
            return c;

    // Nothing but text fields: the container's parent is asked next, up to the window, which takes the keys.
    return nullptr;
}

bool enterTabRing (juce::Component& content, const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::tabKey) || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    const auto ring = WindowFocusTraverser().getAllComponents (&content);

    // Needed before `front` and `back`, which are undefined on an empty vector.
    if (ring.empty())
        return false;

    (key.getModifiers().isShiftDown() ? ring.back() : ring.front())->grabKeyboardFocus();
    return true;
}

void keepFocusInSight (juce::Component& window)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // `isParentOf` is false for the window itself, so a window that already holds the keys is left
    // alone.
    if (focused == nullptr || ! window.isParentOf (focused) || playerSees (*focused))
        return;

    window.grabKeyboardFocus();
}

std::optional<juce::Array<juce::File>> qaChosenFiles (const juce::String& value)
{
    if (value.trim().isEmpty())
        return std::nullopt;

    juce::Array<juce::File> files;

    for (auto part : juce::StringArray::fromTokens (value, ";", {}))
    {
        // Trimmed first, because a leading space would make an absolute path look relative and
        // drop it. With no quote characters given to `fromTokens`, a ';' splits even inside
        // quotes.
        part = part.trim();

        if (juce::File::isAbsolutePath (part))
            files.add (juce::File (part));
    }

    return files;
}

} // namespace belvarion::mainnav
