#pragma once

#include "app/BelvarionApplication.h"
#include "app/ModalWindowOrder.h"
#include "app/NativeWindowRaise.h"
#include "app/QaControlMap.h"
#include "app/TabStopRing.h"

#include <optional>

class MainComponent;

/** Where the main window goes: the primary display's work area inset by the native frame, or a fixed test size
    from "BELVARION_QA_WINDOW". Pure, so the rules can be checked without a screen. */
struct MainWindowPlacement
{
    bool fullScreen = false;            // no primary display known
    juce::Rectangle<int> client;        // the window's bounds, after the size limits
    int minWidth = 0, minHeight = 0;
    juce::String logLine;               // "WINDOW: outer=... client=... workArea=..."
    juce::String qaTitle;               // non-empty when the QA variable was set
};

MainWindowPlacement computeMainWindowPlacement (std::optional<juce::Rectangle<double>> workArea,
                                                juce::BorderSize<int> frame,
                                                const juce::String& qaWindowValue);

/** The uniform scale of the main component: it lays itself out in logical pixels and is enlarged, never shrunk,
    once the window exceeds 1280 x 672 in both directions. */
struct ScaledLayout
{
    double scale = 1.0;
    int logicalWidth = 0, logicalHeight = 0;
};

ScaledLayout computeScaledLayout (int width, int height);

/** The one document window of the workstation. Message thread only. */
class BelvarionApplication::MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, bool safeMode, BelvarionMidiMapping::DeferredOwnerTeardownGate* gate);
    ~MainWindow() override;

    void closeButtonPressed() override;

    /** A key the window gets itself (nothing inside it has the keys: after the start, or once the page or box that
        had them has gone) goes to the main component, so the scene keys always work. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The main component, or null once the content is gone. */
    MainComponent* getMainComponent() const;

    class ScaledHolder;

private:
    bool safeMode;
    /** The ring of the keys on the pages, lists and views that Tab reaches and that draw none of their own. */
    TabStopRing tabStopRing { *this };
    /** The boxes over boxes kept with the one holding the input in front. */
    ModalWindowOrder modalWindowOrder { [] (void* window, const std::vector<void*>& under) { belvarionStackUnder (window, under); } };
    /** Self-test mode only: where the controls stand, for tests that press them with a real pointer. */
    std::unique_ptr<QaControlMap> qaControlMap;
};
