#pragma once

// The workstation's main window as the program builds and places it (the document window with its title bar and
// scaled content), on the fake audio device, for tests that check pages inside the real window at the three window
// sizes of the stage trials.

#include "app/MainWindow.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/TestEnvironment.h"
#include "ui/look/RoroVazuRozUder.h"

namespace belvarion::test::app
{

void ignorePluginWindowXErrors();

inline const char* const windowSizes[] = { "1920x1080", "1280x720", "960x600" };

/** A press and release of the left button at a screen point, handed to a window's peer the way the display's
    events reach the framework (so a modal box, a hit test or a window in front has its say). */
inline void pressThroughPeer (juce::ComponentPeer& peer, juce::Point<int> screen)
{
    const auto local = peer.globalToLocal (screen.toFloat());
    const auto now = juce::Time::currentTimeMillis();
    using juce::ModifierKeys;
    using Type = juce::MouseInputSource::InputSourceType;
    peer.handleMouseEvent (Type::mouse, local, {}, 0.0f, 0.0f, now);
    peer.handleMouseEvent (Type::mouse, local, ModifierKeys (ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now + 1);
    peer.handleMouseEvent (Type::mouse, local, {}, 0.0f, 0.0f, now + 2);
}

/** A known list of one effect in the settings, for a `RealMainWindow` to start on: the plug-in page opens on its
    card and starts no scan. */
inline void storeOneKnownEffect()
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = "Echo";
    d.manufacturerName = "Tapeworks";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/opt/vst3/Echo.vst3";
    d.uniqueId = d.deprecatedUid = 0x4242;
    juce::KnownPluginList list;
    list.addType (d);

    auto s = MainComponentRig::settingsOnDisk();
    s->setValue ("pluginList", list.createXml().get());
    s->setValue ("pluginBlacklistSemanticsVersion", 3);
    ASSERT_TRUE (s->save());
}

/** The workstation's main window, built and placed as the program builds it, on the fake audio device. */
struct RealMainWindow
{
    /** `beforeStart` writes what the start is to find in the settings. */
    explicit RealMainWindow (const std::function<void()>& beforeStart = {})
    {
        if (beforeStart)
            beforeStart();

        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        ignorePluginWindowXErrors();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        juce::Typeface::clearTypefaceCache();
        RoroVazuRozUder::installPortugueseStrings();
        place (windowSizes[0]);
        window = std::make_unique<BelvarionApplication::MainWindow> ("Belvarion", false, &rig.gate);
        setEnv ("BELVARION_QA_WINDOW", {});
        pumpMessages (200);
    }

    ~RealMainWindow()
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    /** Where the program puts its window for this QA size, and the window moved there. */
    void place (const juce::String& size)
    {
        setEnv ("BELVARION_QA_WINDOW", size);

        if (window == nullptr)
            return;

        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        window->setBounds (computeMainWindowPlacement (display->userArea.toDouble(), {}, size).client);
        setEnv ("BELVARION_QA_WINDOW", {});
        pumpMessages (200);
    }

    MainComponent& mc() { return *window->getMainComponent(); }

    /** The pixels of the screen once every window has painted. */
    juce::Image screen()
    {
        pumpMessages (250);
        return grabScreen();
    }

    RoroVazuRozUder look;
    MainComponentRig rig;
    std::unique_ptr<BelvarionApplication::MainWindow> window;
};

} // namespace belvarion::test::app
