// The keyboard-response editor and the key zone page in a real window on the private display: the editor opened
// from the audio page changes the engine's response, the zone page opened from a strip's zone button takes a drag
// on its keyboard into the layer's key range; both checked in the component tree and in pictures of the window.

#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/audio/AudioSettingsHolder.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/picker/VelocityCurvePanel.h"
#include "ui/picker/ZoneEditorPanel.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace belvarion::test::app
{
    void ignorePluginWindowXErrors();
}

namespace
{
    struct EditorsLook
    {
        EditorsLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~EditorsLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };

    juce::MouseEvent editorsMouse (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, dragged };
    }

    /** The centre of a white key's lower part, in the keyboard's own coordinates. */
    juce::Point<float> whiteKeyCentre (const ZoneKeyEditor& keys, int note)
    {
        for (auto& k : keys.whiteKeys)
            if (k.note == note)
                return { k.x + k.width * 0.5f, k.y + k.height * 0.85f };

        ADD_FAILURE() << "note " << note << " is not drawn";
        return {};
    }

    struct ShownMain
    {
        ShownMain()
        {
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
            // A bare server without a window manager lacks some atoms the framework's windows ask for.
            ignorePluginWindowXErrors();
            auto& mc = rig.start();
            mc.setSize (1280, 800);
            mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            mc.setVisible (true);
            pumpPosted();
        }

        ~ShownMain()
        {
            rig.mc().setVisible (false);
            rig.mc().removeFromDesktop();
        }

        EditorsLook look;
        MainComponentRig rig;
    };
}

TEST (EditorsOnScreen, TheCurveEditorOpensFromTheAudioPageAndChangesTheResponseLive)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    ShownMain shown;
    auto& mc = shown.rig.mc();
    auto* engine = shown.rig.engine();
    ASSERT_NE (engine, nullptr);
    *engine->velcurve = 2;
    *engine->velcustomon = false;

    mc.showAudioSettings();
    pumpPosted();
    auto* page = dynamic_cast<belvarion::audiopage::AudioSettingsHolder*> (mc.getAudioSettingsPage());
    ASSERT_NE (page, nullptr);
    page->getEditCurveButton().triggerClick();
    pumpPosted();

    // The tree: the panel on the audio page, found from the main component, with its graph, tiles and buttons.
    auto* panel = dynamic_cast<VelocityCurvePanel*> (page->getCurvePanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (VelocityCurvePanel::findIn (mc), panel);
    EXPECT_TRUE (panel->isShowing());
    EXPECT_EQ (panel->findChildWithID ("timbrePickerClose"), &panel->closeButton);
    EXPECT_EQ (panel->tileButtons.size(), 11);
    EXPECT_TRUE (panel->graph.isShowing());
    EXPECT_TRUE (engine->velocityPanelOpen.load());
    EXPECT_EQ (panel->selectedTile, 0);

    const auto origin = panel->getScreenPosition() - mc.getScreenPosition();
    const auto opened = keepWindowSnapshot (mc, "curve-editor-open");
    const auto title = panel->titleArea + origin;
    EXPECT_GT (meanBrightness (opened, title.withWidth (200)), 20.0f) << "the title's light text";
    const auto plot = panel->graph.plotArea().toNearestInt() + panel->graph.getPosition() + origin;
    // The straight "Natural" curve crosses the plot's centre in the accent colour.
    EXPECT_GT (shareNear (opened, juce::Rectangle<int> (5, 5).withCentre (plot.getCentre()), juce::Colour (0xffff5a6eu), 40), 0.2f);

    // A tile click reaches the engine at once; a touch shows on the status line.
    panel->tileButtons[3]->triggerClick();
    pumpPosted();
    EXPECT_EQ (engine->velcurve->getIndex(), 3);
    EXPECT_FALSE (engine->velcustomon->get());

    // The touch word as the audio path writes it for a note-on of velocity 100 (no audio runs in this window).
    engine->lastNoteOnVelocity.store ((((engine->lastNoteOnVelocity.load() >> 8) + 1) << 8) | 100u);
    ASSERT_TRUE (pumpUntil ([panel] { return panel->touchCount > 0; }, waitBoundMs));
    const auto touched = keepWindowSnapshot (mc, "curve-editor-pesada-touched");
    EXPECT_TRUE (panel->statusText().startsWith (juce::String::fromUTF8 ("Seu \xc3\xbaltimo toque: 100 ")));
    EXPECT_EQ (panel->touches[0].velocity, 100);
    const auto status = panel->statusArea + origin;
    EXPECT_GT (shareNear (touched, status.withWidth (120), juce::Colour (0xffffb648u), 60), 0.01f) << "the amber status text";

    // Escape closes it through the page's posted close; the capture stops.
    panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([page] { return page->getCurvePanel() == nullptr; }, waitBoundMs));
    EXPECT_FALSE (engine->velocityPanelOpen.load());
    EXPECT_EQ (engine->velcurve->getIndex(), 3) << "closing never reverts";
    pumpPosted();
}

TEST (EditorsOnScreen, AZonePageFromAStripTakesADragIntoTheLayersKeyRange)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    ShownMain shown;
    auto& mc = shown.rig.mc();
    auto* engine = shown.rig.engine();
    auto* console = mc.getConsole();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (console, nullptr);

    // Layer 1 holds a timbre, as a finished load leaves it.
    {
        const juce::ScopedLock names (engine->namesLock);
        engine->layers[1].timbre = "Warm Pad";
        engine->layers[1].lib = "Gerada";
    }
    engine->layersWithContent.fetch_or (2u);
    console->refreshFromProcessor();
    pumpPosted();

    auto& button = console->strips[1].zoneEditButton;
    ASSERT_TRUE (button.isVisible());
    EXPECT_EQ (button.getComponentID(), "zoneEdit");
    button.triggerClick();
    pumpPosted();

    auto* page = dynamic_cast<ZoneEditorPanel*> (console->zoneEditor);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (console->zoneEditorLayer, 1);
    EXPECT_TRUE (page->isShowing());
    EXPECT_EQ (page->getBounds(), console->getLocalBounds());
    EXPECT_EQ (page->rangeLabel.getText(), "Todo o teclado");
    EXPECT_EQ (page->channelNumber, 2);

    // Opening it again for the same layer keeps the page.
    console->openZoneEditor (1);
    EXPECT_EQ (console->zoneEditor, page);

    auto& keys = page->keyboard;
    const auto origin = keys.getScreenPosition() - mc.getScreenPosition();
    const auto before = keepWindowSnapshot (mc, "zone-page-open");
    const auto c2 = whiteKeyCentre (keys, 36).toInt() + origin;
    const auto c5 = whiteKeyCentre (keys, 72).toInt() + origin;
    const float litBefore = meanBrightness (before, juce::Rectangle<int> (4, 10).withCentre (c2));
    EXPECT_GT (litBefore, 150.0f) << "every key lies in the whole-keyboard zone";

    // A drag from C3 to B4 on the drawn keyboard.
    const auto from = whiteKeyCentre (keys, 48), to = whiteKeyCentre (keys, 71);
    keys.mouseDown (editorsMouse (keys, from, from, false));
    keys.mouseDrag (editorsMouse (keys, (from + to) * 0.5f, from, true));
    keys.mouseDrag (editorsMouse (keys, to, from, true));
    keys.mouseUp (editorsMouse (keys, to, from, true));
    pumpPosted();

    EXPECT_EQ (engine->noteLo[1].load(), 48);
    EXPECT_EQ (engine->noteHi[1].load(), 71);
    EXPECT_EQ (page->rangeLabel.getText(), juce::String::fromUTF8 ("C3  \xe2\x80\x93  B4"));
    EXPECT_EQ (console->zoneEditor, page) << "the refresh after the write keeps the page";

    const auto after = keepWindowSnapshot (mc, "zone-page-dragged");
    EXPECT_LT (meanBrightness (after, juce::Rectangle<int> (4, 10).withCentre (c2)), litBefore - 30.0f) << "C2 left the zone";
    EXPECT_LT (meanBrightness (after, juce::Rectangle<int> (4, 10).withCentre (c5)), litBefore - 30.0f) << "C5 left the zone";
    const auto e4 = whiteKeyCentre (keys, 64).toInt() + origin;
    EXPECT_GT (meanBrightness (after, juce::Rectangle<int> (4, 10).withCentre (e4)), 150.0f) << "E4 is inside";

    // Another layer's page replaces it; the back button closes it on a later turn.
    {
        const juce::ScopedLock names (engine->namesLock);
        engine->layers[2].timbre = "Strings";
    }
    engine->layersWithContent.fetch_or (4u);
    console->openZoneEditor (2);
    auto* second = dynamic_cast<ZoneEditorPanel*> (console->zoneEditor);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, page);
    EXPECT_EQ (second->channelNumber, 3);
    second->backButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([console] { return console->zoneEditor == nullptr; }, waitBoundMs));
    pumpPosted();
    EXPECT_EQ (console->zoneEditorLayer, -1);
}
