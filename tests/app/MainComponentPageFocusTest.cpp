// Opening a page or a sheet of the main window never puts a text field in focus: in the real main window at the
// three window sizes of the stage trials, a scene key the player presses next reaches the window (its "Cena 3 vazia"
// notice) and types nothing into a field, whatever held the keys before (the window itself as after the start, the
// main component as after a press on its background, or the Stage page), and after a press on the page's own
// background or one of its labels too.

#include "engine/state/VedizurProcessor.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "tests/app/RealMainWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/console/fx/ChannelFxDock.h"
#include "ui/more/MoreSheet.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "scenes/ScenesPage.h"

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
