// The keys of the main window stay with what the player sees. Opening a page or a sheet never puts a text field in
// focus: in the real main window at the three window sizes of the stage trials, a scene key the player presses next
// reaches the window (its "Cena 3 vazia" notice) and types nothing into a field, whatever held the keys before (the
// window itself as after the start, the main component as after a press on its background, or the Stage page), and
// after a press on the page's own background or one of its labels too. Tab walks, both ways, only through controls
// that show inside the window and are not under the open page, and Space at each stop reaches nothing under it; a
// control that held the keys when a page opened over it gives them up, so Return and Space press nothing nobody
// sees; the sequence a player met (an edit on the mixer, "0,5" typed into the session page's transition, Tab,
// Return) leaves the mixer's edit standing; and every stop of the Tab walk shows the keys inside its bounds (its own
// focus look or the ring) on a side that nothing in front of it covers.

#include "engine/state/VedizurProcessor.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "tests/app/FocusRing.h"
#include "tests/app/RealMainWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/console/fx/ChannelFxDock.h"
#include "ui/more/MoreSheet.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/ScenesPage.h"
#include "ui/about/AboutPanel.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "ui/mapping/MidiMappingPanel.h"
#include "ui/picker/TimbrePicker.h"

#include <set>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    using Field = juce::Component::SafePointer<juce::TextEditor>;

    /** Every text field in the window with its text, to tell afterwards whether a key was typed into one. */
    std::vector<std::pair<Field, juce::String>> textFieldsOf (juce::Component& root)
    {
        std::vector<std::pair<Field, juce::String>> fields;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* e = dynamic_cast<juce::TextEditor*> (&c))
                fields.emplace_back (e, e->getText());

            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (root);
        return fields;
    }

    juce::String focusedName()
    {
        auto* f = juce::Component::getCurrentlyFocusedComponent();
        return f == nullptr ? juce::String ("nothing") : juce::String (typeid (*f).name()) + " '" + f->getComponentID() + "'";
    }

    struct Page
    {
        const char* name;
        std::function<void (MainComponent&)> open, close;
        /** The page's own component, for a press on its background. */
        std::function<juce::Component* (MainComponent&)> component;
    };

    /** A point of the page where a press lands on the page itself or on one of its labels, on the screen. */
    std::optional<juce::Point<int>> backgroundOf (juce::Component& page)
    {
        for (int y = 8; y < page.getHeight(); y += 12)
            for (int x = 8; x < page.getWidth(); x += 12)
                if (auto* at = page.getComponentAt (x, y); at == &page || dynamic_cast<juce::Label*> (at) != nullptr)
                    return page.localPointToGlobal (juce::Point<int> (x, y));

        return std::nullopt;
    }


    struct Before
    {
        const char* name;
        std::function<void (RealMainWindow&)> take;
    };
}

TEST (MainComponentPageFocus, OpeningAPageLeavesTheKeysWithTheWindowAndNoTextFieldInFocus)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    ASSERT_TRUE (pumpUntil ([&] { auto* e = mc.getChain().getSolmeaLive(); return e != nullptr && ! e->isBusyLoading(); }, 20000));

    // The instrument picker is left out: its list takes the keys and sends a typed letter to its search on purpose.
    const Page pages[] = {
        { "Sessão", [] (MainComponent& m) { m.getPerformanceButton().triggerClick(); }, [] (MainComponent& m) { m.closePerformancePanel(); },
          [] (MainComponent& m) -> juce::Component* { return m.getPerformanceSessionPanel(); } },
        { "Cenas", [] (MainComponent& m) { m.showScenesPage(); }, [] (MainComponent& m) { m.closeScenesPage(); },
          [] (MainComponent& m) -> juce::Component* { return m.getScenesPage(); } },
        { "Áudio e MIDI", [] (MainComponent& m) { m.showAudioSettings(); }, [] (MainComponent& m) { m.showAudioSettings(); },
          [] (MainComponent& m) { return m.getAudioSettingsPage(); } },
        { "Bibliotecas", [] (MainComponent& m) { m.showLibraries(); }, [] (MainComponent& m) { if (auto* p = m.getLibrariesPage()) p->onClose(); },
          [] (MainComponent& m) -> juce::Component* { return m.getLibrariesPage(); } },
        { "Mais", [] (MainComponent& m) { m.showMoreSheet(); }, [] (MainComponent& m) { if (auto* s = m.getMoreSheet()) s->onDismiss(); },
          [] (MainComponent&) -> juce::Component* { return nullptr; } },   // a press on its background closes it
        { "the channel effects", [] (MainComponent& m) { m.showChannelEffectsSheet (0); },
          [] (MainComponent& m) { if (auto* s = m.getChannelFxSheet()) s->onClose(); },
          [] (MainComponent& m) -> juce::Component* { return m.getChannelFxSheet(); } },
        { "the pad editor", [] (MainComponent& m) { m.showPadEditor (0, "Canal 1"); }, [] (MainComponent& m) { m.closePadEditor(); },
          [] (MainComponent& m) -> juce::Component* { return m.getPadEditorPanel(); } },
        { "Stage", [] (MainComponent& m) { m.openInstrumentWorkspace(); }, [] (MainComponent& m) { m.getLiveButton().triggerClick(); },
          [] (MainComponent& m) -> juce::Component* { return m.getConsole() != nullptr ? m.getConsole()->nordStageEditor : nullptr; } },
    };

    const Before befores[] = {
        { "the window", [] (RealMainWindow& w) { w.window->grabKeyboardFocus(); } },
        { "the main component", [] (RealMainWindow& w) { w.mc().grabKeyboardFocus(); } },
        { "the Stage page", [] (RealMainWindow& w) { w.mc().openInstrumentWorkspace(); } },
    };

    for (const auto* size : windowSizes)
    {
        main.place (size);

        for (const auto& before : befores)
        {
            for (const auto& page : pages)
            {
                const auto what = juce::String (size) + ", keys with " + before.name + ", " + juce::String::fromUTF8 (page.name);
                SCOPED_TRACE (what);

                before.take (main);
                pumpPending();
                page.open (mc);
                pumpPending();

                // A scene key goes where the framework sends it: to the focused component and up its parents, or to
                // the window when nothing has the focus; then once more after a press on the page's background.
                auto* peer = main.window->getPeer();
                ASSERT_NE (peer, nullptr);
                auto* shown = page.component (mc);
                const auto background = shown != nullptr ? backgroundOf (*shown) : std::nullopt;

                for (const bool pressed : { false, true })
                {
                    if (pressed && ! background.has_value())
                        continue;

                    if (pressed)
                        pressThroughPeer (*peer, *background);

                    pumpPending();
                    const auto when = pressed ? "after a press on the page: " : "";
                    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()), nullptr)
                        << when << "focus on " << focusedName();
                    const auto fields = textFieldsOf (*main.window);
                    mc.showStageNotice ("-");
                    peer->handleKeyPress (juce::KeyPress ('3', {}, '3'));
                    pumpPending();
                    EXPECT_EQ (mc.getStageToast().getText(), "Cena 3 vazia") << when << "the key reached the window; focus on " << focusedName();

                    for (const auto& [field, text] : fields)
                        if (field != nullptr)
                            EXPECT_EQ (field->getText(), text) << when << "a text field took the key: " << field->getComponentID();
                }

                page.close (mc);
                pumpPending();
            }
        }
    }
}

//==============================================================================
namespace
{
    /** A key as the display hands it to the window: the key going down, the key, the key coming up. */
    void typeThroughPeer (juce::ComponentPeer& peer, const juce::KeyPress& key)
    {
        peer.handleKeyUpOrDown (true);
        peer.handleKeyPress (key);
        peer.handleKeyUpOrDown (false);
        pumpPending();
    }

    const juce::KeyPress tab (juce::KeyPress::tabKey), backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0),
        returnKey (juce::KeyPress::returnKey), space (juce::KeyPress::spaceKey, {}, ' ');


    /** Whether a control lies under an open page: its middle is inside the page's area on the screen, it is no part of
        the page, and it stands behind it (under the parent the two share, its branch comes before the page's). */
    bool underThePage (juce::Component& c, juce::Component& page)
    {
        if (&c == &page || page.isParentOf (&c) || ! page.getScreenBounds().contains (c.getScreenBounds().getCentre()))
            return false;

        for (auto* branch = &c; branch->getParentComponent() != nullptr; branch = branch->getParentComponent())
        {
            auto* shared = branch->getParentComponent();

            if (shared != &page && ! shared->isParentOf (&page))
                continue;

            auto* pageBranch = &page;

            while (pageBranch->getParentComponent() != shared)
                pageBranch = pageBranch->getParentComponent();

            return shared->getIndexOfChildComponent (branch) < shared->getIndexOfChildComponent (pageBranch);
        }

        return false;
    }

    /** Why the keys may not stop at a control, or nothing when they may: it shows, inside the window, not under the
        open page (when one is open). */
    std::optional<juce::String> faultOfStop (juce::Component* c, juce::Component& window, juce::Component* page)
    {
        if (c == nullptr)
            return juce::String ("the keys went to nothing");

        if (! c->isShowing())
            return "a hidden control took the keys: " + describedControl (c);

        if (c->getScreenBounds().getIntersection (window.getScreenBounds()).isEmpty())
            return "a control outside the window took the keys: " + describedControl (c);

        if (page != nullptr && underThePage (*c, *page))
            return "a control under the page took the keys: " + describedControl (c);

        return std::nullopt;
    }

    /** Every control of a window that takes the keys, in the order of its tree. */
    std::vector<juce::Component*> keyTakersOf (juce::Component& root)
    {
        std::vector<juce::Component*> all;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (c.getWantsKeyboardFocus())
                all.push_back (&c);

            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (root);
        return all;
    }

    /** Hears every key that reaches one of the controls it is attached to while that control holds the keys itself
        (a key also passes the parents of the control that holds it: a container under a page around a control
        the player sees does not count). */
    struct KeyWitness : juce::KeyListener
    {
        explicit KeyWitness (std::vector<juce::Component*> controls)
        {
            for (auto* c : controls)
            {
                c->addKeyListener (this);
                watched.emplace_back (c);
            }
        }

        ~KeyWitness() override
        {
            for (auto& c : watched)
                if (c != nullptr)
                    c->removeKeyListener (this);
        }

        bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override
        {
            if (originator != nullptr && originator->hasKeyboardFocus (false))
                heard.add (key.getTextDescription() + " reached " + describedControl (originator));

            return false;
        }

        std::vector<juce::Component::SafePointer<juce::Component>> watched;
        juce::StringArray heard;
    };

    /** The drawn Stage panel's mirror of one of its knobs: it only tells the host where the knob stands, and the
        page's own timer writes it a moment after the page opens, whatever the keys do. */
    bool isPanelMirror (juce::AudioProcessorParameter* p)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        return withId != nullptr && withId->paramID.startsWith ("nordPanel");
    }

    /** What a key pressed under a page could change without the player seeing it: what the mixer's edit history can
        undo and redo, the master's saturation and every parameter of the live layer engine but the panel's mirrors. */
    struct Desk
    {
        std::pair<bool, bool> undoRedo;
        bool ombrast = false;
        std::vector<float> parameters;

        bool operator== (const Desk& o) const { return undoRedo == o.undoRedo && ombrast == o.ombrast && parameters == o.parameters; }

        /** What differs from `o`, in words. */
        juce::String changesFrom (const Desk& o, MainComponent& mc) const
        {
            juce::StringArray changes;

            if (undoRedo != o.undoRedo)
                changes.add ("undo/redo " + juce::String ((int) o.undoRedo.first) + juce::String ((int) o.undoRedo.second) + " -> "
                             + juce::String ((int) undoRedo.first) + juce::String ((int) undoRedo.second));

            if (ombrast != o.ombrast)
                changes.add ("ombrast");

            if (auto* engine = mc.getChain().getSolmeaLive())
            {
                size_t i = 0;

                for (auto* p : engine->getParameters())
                {
                    if (isPanelMirror (p))
                        continue;

                    if (i < parameters.size() && i < o.parameters.size() && parameters[i] != o.parameters[i])
                        changes.add (p->getName (64) + " " + juce::String (o.parameters[i]) + " -> " + juce::String (parameters[i]));

                    ++i;
                }
            }

            return changes.joinIntoString (", ");
        }
    };

    Desk deskOf (MainComponent& mc)
    {
        Desk d { {}, mc.isOmbrastEnabled(), {} };

        if (auto* history = mc.getConsole() != nullptr ? mc.getConsole()->editUndoManager() : nullptr)
            d.undoRedo = { history->canUndo(), history->canRedo() };

        if (auto* engine = mc.getChain().getSolmeaLive())
            for (auto* p : engine->getParameters())
                if (! isPanelMirror (p))
                    d.parameters.push_back (p->getValue());

        return d;
    }

    /** The reverb's return moved on the mixer as its slider's drag moves it: one edit the mixer can undo. */
    void moveReverbReturn (VedizurProcessor& engine, float to)
    {
        engine.rvbreturn->beginChangeGesture();
        engine.rvbreturn->setValueNotifyingHost (engine.rvbreturn->convertTo0to1 (to));
        engine.rvbreturn->endChangeGesture();
        pumpPending();
    }

    using Open = std::function<void (MainComponent&)>;

    /** A page of the main window, opened and closed the way its entries do it; the component it shows. */
    struct Sheet
    {
        const char* name;
        Open open, close;
        std::function<juce::Component* (MainComponent&)> component;
    };

    std::vector<Sheet> sheetsOfTheWindow()
    {
        const auto console = [] (MainComponent& m) -> VedizurEditor& { return *m.getConsole(); };

        return {
            { "Sessão", [] (MainComponent& m) { m.getPerformanceButton().triggerClick(); }, [] (MainComponent& m) { m.closePerformancePanel(); },
              [] (MainComponent& m) -> juce::Component* { return m.getPerformanceSessionPanel(); } },
            { "Cenas", [] (MainComponent& m) { m.showScenesPage(); }, [] (MainComponent& m) { m.closeScenesPage(); },
              [] (MainComponent& m) -> juce::Component* { return m.getScenesPage(); } },
            { "Áudio e MIDI", [] (MainComponent& m) { m.showAudioSettings(); }, [] (MainComponent& m) { if (m.getAudioSettingsPage() != nullptr) m.showAudioSettings(); },
              [] (MainComponent& m) { return m.getAudioSettingsPage(); } },
            { "Bibliotecas", [] (MainComponent& m) { m.showLibraries(); }, [] (MainComponent& m) { if (auto* p = m.getLibrariesPage()) p->onClose(); },
              [] (MainComponent& m) -> juce::Component* { return m.getLibrariesPage(); } },
            { "Mais", [] (MainComponent& m) { m.showMoreSheet(); }, [] (MainComponent& m) { if (auto* s = m.getMoreSheet()) s->onDismiss(); },
              [] (MainComponent& m) -> juce::Component* { return m.getMoreSheet(); } },
            { "About", [] (MainComponent& m) { m.showAbout(); }, [] (MainComponent& m) { if (m.getAboutPanel() != nullptr) m.showAbout(); },
              [] (MainComponent& m) -> juce::Component* { return m.getAboutPanel(); } },
            { "the channel effects", [] (MainComponent& m) { m.showChannelEffectsSheet (0); },
              [] (MainComponent& m) { if (auto* s = m.getChannelFxSheet()) s->onClose(); },
              [] (MainComponent& m) -> juce::Component* { return m.getChannelFxSheet(); } },
            { "the pad editor", [] (MainComponent& m) { m.showPadEditor (0, "Canal 1"); }, [] (MainComponent& m) { m.closePadEditor(); },
              [] (MainComponent& m) -> juce::Component* { return m.getPadEditorPanel(); } },
            { "the mapping page", [] (MainComponent& m) { m.openMidiMappingPage(); }, [] (MainComponent& m) { m.finishMidiLearn (true); },
              [] (MainComponent& m) -> juce::Component* { return m.getMidiMappingPage(); } },
            { "Stage", [] (MainComponent& m) { m.openInstrumentWorkspace(); }, [] (MainComponent& m) { m.getLiveButton().triggerClick(); },
              [=] (MainComponent& m) -> juce::Component* { return m.getConsole() != nullptr ? console (m).nordStageEditor : nullptr; } },
            { "the instrument picker", [=] (MainComponent& m) { console (m).openPickerFor (0); }, [=] (MainComponent& m) { console (m).closePicker(); },
              [=] (MainComponent& m) -> juce::Component* { return m.getConsole() != nullptr ? console (m).timbrePicker.get() : nullptr; } },
            { "the organ editor", [=] (MainComponent& m) { console (m).openSolmeaOrganEditor (0); },
              [=] (MainComponent& m) { console (m).closeSolmeaOrganEditor(); },
              [=] (MainComponent& m) -> juce::Component* { return m.getConsole() != nullptr ? console (m).getSolmeaOrganOverlay() : nullptr; } },
        };
    }

    /** The main window with channel 1 playing the built-in organ (whose editor is one of the pages). */
    struct WindowWithOrgan
    {
        WindowWithOrgan()
        {
            EXPECT_TRUE (pumpUntil ([&] { auto* e = engine(); return e != nullptr && ! e->isBusyLoading() && main.mc().getConsole() != nullptr; }, 20000));

            if (auto* e = engine())
            {
                EXPECT_TRUE (e->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
                e->sendChangeMessage();
                pumpPending();
            }
        }

        VedizurProcessor* engine() { return main.mc().getChain().getSolmeaLive(); }

        RealMainWindow main;
    };
}

TEST (MainComponentPageFocus, TabWalksOnlyWhatThePlayerSeesOnEveryPageAndSpaceAtEachStopReachesNothingUnderIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    WindowWithOrgan w;
    auto& mc = w.main.mc();
    ASSERT_NE (w.engine(), nullptr);

    auto sheets = sheetsOfTheWindow();
    sheets.insert (sheets.begin(), { "the mixer", [] (MainComponent&) {}, [] (MainComponent&) {}, [] (MainComponent&) -> juce::Component* { return nullptr; } });

    for (const auto* size : windowSizes)
    {
        w.main.place (size);
        auto* peer = w.main.window->getPeer();
        ASSERT_NE (peer, nullptr);

        for (const auto& sheet : sheets)
        {
            const auto what = juce::String (size) + ", " + juce::String::fromUTF8 (sheet.name);
            SCOPED_TRACE (what);
            sheet.open (mc);
            pumpPending();
            const juce::Component::SafePointer<juce::Component> page (sheet.component (mc));

            if (juce::String (sheet.name) != "the mixer")
                ASSERT_TRUE (page != nullptr && page->isShowing());

            std::vector<juce::Component*> under;

            if (page != nullptr)
                for (auto* c : keyTakersOf (*w.main.window))
                    if (underThePage (*c, *page))
                        under.push_back (c);

            KeyWitness witness (under);

            // From where the page leaves the keys (the window when they are elsewhere), round the ring and back.
            if (auto* f = juce::Component::getCurrentlyFocusedComponent(); f == nullptr || ! w.main.window->isParentOf (f))
                mc.grabKeyboardFocus();

            const auto ringSize = keyTakersOf (*w.main.window).size() + 2;

            for (const auto& [key, pressSpace] : { std::pair (tab, true), std::pair (backTab, false) })
            {
                std::set<juce::Component*> visited;

                for (size_t i = 0; i < ringSize; ++i)
                {
                    typeThroughPeer (*peer, key);
                    auto* stop = juce::Component::getCurrentlyFocusedComponent();
                    ASSERT_TRUE (page.getComponent() == sheet.component (mc)) << "the keys closed the page";

                    if (const auto fault = faultOfStop (stop, *w.main.window, page))
                    {
                        ADD_FAILURE() << (pressSpace ? "Tab: " : "Shift+Tab: ") << *fault;
                        break;
                    }

                    if (! visited.insert (stop).second)
                        break;

                    if (pressSpace)
                    {
                        typeThroughPeer (*peer, space);
                        ASSERT_TRUE (page.getComponent() == sheet.component (mc)) << "Space at " << describedControl (stop) << " closed the page";
                        const auto after = faultOfStop (juce::Component::getCurrentlyFocusedComponent(), *w.main.window, page);
                        EXPECT_FALSE (after.has_value()) << "after Space at " << describedControl (stop) << ": " << after.value_or (juce::String());
                    }
                }

                EXPECT_FALSE (visited.empty()) << "Tab found no control";
            }

            EXPECT_TRUE (witness.heard.isEmpty()) << witness.heard.joinIntoString ("\n");
            sheet.close (mc);
            pumpPending();
        }
    }
}

TEST (MainComponentPageFocus, TabFromTheWindowThatHoldsTheKeysEntersTheRingOfWhatThePlayerSees)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    WindowWithOrgan w;
    auto& mc = w.main.mc();

    // After the start the window itself holds the keys: Tab and Shift+Tab must reach a control the player sees,
    // on the mixer and on a page opened over it, and never leave the keys where they were.
    const std::pair<const char*, std::function<void (MainComponent&)>> places[] = {
        { "the mixer", [] (MainComponent&) {} },
        { "Sessão", [] (MainComponent& m) { m.getPerformanceButton().triggerClick(); } },
    };

    for (const auto* size : windowSizes)
    {
        w.main.place (size);
        auto* peer = w.main.window->getPeer();
        ASSERT_NE (peer, nullptr);

        for (const auto& [name, open] : places)
        {
            open (mc);
            pumpPending();
            juce::Component* page = juce::String (name) == "the mixer" ? nullptr : mc.getPerformanceSessionPanel();

            for (const auto& key : { tab, backTab })
            {
                SCOPED_TRACE (juce::String (size) + ", " + juce::String::fromUTF8 (name) + (key == tab ? ", Tab" : ", Shift+Tab"));
                w.main.window->grabKeyboardFocus();
                pumpPending();
                ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), w.main.window.get());

                typeThroughPeer (*peer, key);
                auto* stop = juce::Component::getCurrentlyFocusedComponent();
                EXPECT_NE (stop, w.main.window.get()) << "Tab left the keys with the window";
                const auto fault = faultOfStop (stop, *w.main.window, page);
                EXPECT_FALSE (fault.has_value()) << fault.value_or (juce::String());
            }

            if (page != nullptr)
                mc.closePerformancePanel();

            pumpPending();
        }
    }
}

TEST (MainComponentPageFocus, AControlThatHeldTheKeysGivesThemUpToThePageOpenedOverIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    WindowWithOrgan w;
    auto& mc = w.main.mc();
    auto* engine = w.engine();
    ASSERT_NE (engine, nullptr);

    // An edit on the mixer, which its "Desfazer" would take back.
    moveReverbReturn (*engine, 0.66f);

    for (const auto* size : windowSizes)
    {
        w.main.place (size);
        auto* peer = w.main.window->getPeer();
        ASSERT_NE (peer, nullptr);

        // The mixer's own ring, as Tab walks it (the edit buttons offering what the history holds).
        std::vector<juce::Component::SafePointer<juce::Component>> mixerRing;
        mc.runHousekeepingTick();
        mc.grabKeyboardFocus();

        for (size_t i = 0; i < keyTakersOf (*w.main.window).size(); ++i)
        {
            typeThroughPeer (*peer, tab);
            auto* stop = juce::Component::getCurrentlyFocusedComponent();

            if (stop == nullptr || std::find (mixerRing.begin(), mixerRing.end(), stop) != mixerRing.end())
                break;

            mixerRing.emplace_back (stop);
        }

        ASSERT_FALSE (mixerRing.empty());

        for (const auto& sheet : sheetsOfTheWindow())
        {
            // Which of the mixer's stops this page covers or hides: the first of each kind of control (a button takes
            // Return itself, a text field every key, a list or a box the arrows), in the ring's order.
            sheet.open (mc);
            pumpPending();
            auto* page = sheet.component (mc);
            ASSERT_NE (page, nullptr) << sheet.name;
            std::vector<juce::Component::SafePointer<juce::Component>> covered;
            std::set<std::string> kinds;
            const auto kindOf = [] (const juce::Component& c) { return std::string (typeid (c).name()); };

            for (auto& stop : mixerRing)
                if (stop != nullptr && (! stop->isShowing() || underThePage (*stop, *page)) && kinds.insert (kindOf (*stop)).second)
                    covered.push_back (stop);

            sheet.close (mc);
            pumpPending();

            for (auto& stop : covered)
            {
                if (stop == nullptr || ! stop->isShowing() || ! stop->isEnabled())
                    continue;

                const auto what = juce::String (size) + ", " + juce::String::fromUTF8 (sheet.name) + ", keys with " + describedControl (stop);
                SCOPED_TRACE (what);
                stop->grabKeyboardFocus();
                pumpPending();
                ASSERT_TRUE (stop->hasKeyboardFocus (false));

                // The page's entry takes no keys from the control; the page opens over it.
                sheet.open (mc);
                pumpPending();
                page = sheet.component (mc);
                ASSERT_NE (page, nullptr);
                const auto before = deskOf (mc);
                KeyWitness witness ({ stop.getComponent() });

                // (A page that the keys close itself, with the button that holds them when it opens, ends the keys.)
                const juce::Component::SafePointer<juce::Component> shown (page);

                for (const auto& key : { returnKey, space, returnKey })
                {
                    typeThroughPeer (*peer, key);

                    if (shown == nullptr || ! shown->isShowing())
                        break;

                    const auto fault = faultOfStop (juce::Component::getCurrentlyFocusedComponent(), *w.main.window, shown);
                    EXPECT_FALSE (fault.has_value()) << "after " << key.getTextDescription() << ": " << fault.value_or (juce::String());
                }

                EXPECT_TRUE (witness.heard.isEmpty()) << witness.heard.joinIntoString ("\n");
                const auto after = deskOf (mc);
                EXPECT_TRUE (after == before) << "a key changed the mixer under the page: " << after.changesFrom (before, mc);
                sheet.close (mc);
                pumpPending();
            }
        }
    }
}

TEST (MainComponentPageFocus, TabAndReturnAfterTheSessionPagesTransitionLeaveTheMixersEditStanding)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    ASSERT_TRUE (pumpUntil ([&] { auto* e = mc.getChain().getSolmeaLive(); return e != nullptr && ! e->isBusyLoading() && mc.getConsole() != nullptr; }, 20000));
    auto& engine = *mc.getChain().getSolmeaLive();

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        auto* peer = main.window->getPeer();
        ASSERT_NE (peer, nullptr);

        // "Retorno" moved on the mixer: one edit, "Desfazer" offered, "Refazer" not.
        moveReverbReturn (engine, 0.69f);
        moveReverbReturn (engine, 0.66f);
        mc.runHousekeepingTick();
        ASSERT_EQ (mc.getUndoButtonState(), std::make_pair (true, false));

        // "Sessão" pressed, the transition field pressed, "0,5" typed, then Tab and Return.
        pressThroughPeer (*peer, mc.getPerformanceButton().getScreenBounds().getCentre());
        pumpPending();
        auto* panel = mc.getPerformanceSessionPanel();
        ASSERT_TRUE (panel != nullptr && panel->isShowing());
        auto& transition = panel->editor (6);
        pressThroughPeer (*peer, transition.getScreenBounds().getCentre());
        pumpPending();
        ASSERT_TRUE (transition.hasKeyboardFocus (false));

        for (const auto c : { '0', ',', '5' })
            typeThroughPeer (*peer, juce::KeyPress (c, {}, (juce::juce_wchar) c));

        typeThroughPeer (*peer, tab);
        const auto stop = describedControl (juce::Component::getCurrentlyFocusedComponent());
        const auto fault = faultOfStop (juce::Component::getCurrentlyFocusedComponent(), *main.window, panel);
        EXPECT_FALSE (fault.has_value()) << fault.value_or (juce::String());
        typeThroughPeer (*peer, returnKey);

        EXPECT_FLOAT_EQ (engine.rvbreturn->get(), 0.66f) << "Return at " << stop << " took the mixer's edit back";
        mc.runHousekeepingTick();
        EXPECT_EQ (mc.getUndoButtonState(), std::make_pair (true, false)) << "Return at " << stop;

        mc.closeScenesPage();
        mc.closePerformancePanel();
        pumpPending();
    }
}

namespace
{
    /** The sides of a control that show whole in the window, as FocusRingSide bits: not clipped by its parents, and
        nothing in front of it (a page, a card) taking a press a little inside the side's middle half. */
    int sidesInSight (juce::Component& c, juce::Component& window)
    {
        const auto whole = window.getLocalArea (&c, c.getLocalBounds());
        auto shown = whole;

        for (auto* p = c.getParentComponent(); p != nullptr && p != &window; p = p->getParentComponent())
            shown = shown.getIntersection (window.getLocalArea (p, p->getLocalBounds()));

        const auto inSight = [&] (juce::Point<int> p)
        {
            auto* at = window.getComponentAt (p);
            return at == nullptr || at == &c || c.isParentOf (at) || at->isParentOf (&c);
        };
        const auto along = [&] (juce::Point<int> from, juce::Point<int> to)
        {
            for (const auto f : { 0.25f, 0.5f, 0.75f })
                if (! inSight (from + ((to - from).toFloat() * f).roundToInt()))
                    return false;

            return true;
        };

        const auto r = whole.reduced (3);
        return (shown.getY() == whole.getY() && along (r.getTopLeft(), r.getTopRight()) ? ringTop : 0)
               | (shown.getBottom() == whole.getBottom() && along (r.getBottomLeft(), r.getBottomRight()) ? ringBottom : 0)
               | (shown.getX() == whole.getX() && along (r.getTopLeft(), r.getBottomLeft()) ? ringLeft : 0)
               | (shown.getRight() == whole.getRight() && along (r.getTopRight(), r.getBottomRight()) ? ringRight : 0);
    }
}

TEST (MainComponentPageFocus, EveryStopOfTheTabWalkOnEveryPageShowsTheKeysInsideItsBounds)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    WindowWithOrgan w;
    auto& mc = w.main.mc();
    auto& window = *w.main.window;
    auto sheets = sheetsOfTheWindow();
    sheets.insert (sheets.begin(), { "the mixer", [] (MainComponent&) {}, [] (MainComponent&) {}, [] (MainComponent&) -> juce::Component* { return nullptr; } });

    for (const auto* size : windowSizes)
    {
        w.main.place (size);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // The window is drawn scaled above 1280 x 672: the ring's 2 px and the depth it is looked for at grow with it.
        const int depth = juce::roundToInt (8.0f * std::sqrt (std::abs (mc.getTransform().getDeterminant())));

        for (const auto& sheet : sheets)
        {
            sheet.open (mc);
            pumpPending();
            mc.grabKeyboardFocus();
            std::set<juce::Component*> visited;

            for (size_t i = 0; i < keyTakersOf (window).size() + 2; ++i)
            {
                typeThroughPeer (*peer, tab);
                auto* stop = juce::Component::getCurrentlyFocusedComponent();

                if (stop == nullptr || ! visited.insert (stop).second)
                    break;

                const auto what = juce::String (size) + ", " + juce::String::fromUTF8 (sheet.name) + ", Tab at " + describedControl (stop);
                SCOPED_TRACE (what);
                const juce::Component::SafePointer<juce::Component> at (stop), owner (stop->getParentComponent());
                const auto area = window.getLocalArea (stop, stop->getLocalBounds());
                const auto sides = sidesInSight (*stop, window);
                EXPECT_NE (sides, 0) << "no side of it in sight";
                const auto with = window.createComponentSnapshot (area, true, 1.0f);

                // The same place once the keys are the window's own (a label's field goes with them).
                window.grabKeyboardFocus();
                pumpPending();
                const auto without = window.createComponentSnapshot (area, true, 1.0f);

                // The control's own focus look or the ring, along a side of it in sight.
                EXPECT_TRUE (markedOnASide (with, without, with.getBounds(), depth, sides)) << "nothing shows the keys";

                // The walk goes on from the stop, or from the label whose field it was.
                if (at != nullptr)
                    at->grabKeyboardFocus();
                else if (owner != nullptr)
                    owner->grabKeyboardFocus();

                pumpPending();
            }

            EXPECT_FALSE (visited.empty()) << sheet.name;
            sheet.close (mc);
            pumpPending();
        }
    }
}
