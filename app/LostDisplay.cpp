// Compiled alone: the framework's X11 declarations come in through its own headers here, and X11's macros clash
// with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/LostDisplay.h"
#include "app/CloseBound.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    void (*closeWithoutTheDisplay)() = nullptr;
    std::atomic<bool> lostElsewhere { false };
    bool closingOnTheMessageThread = false;

    [[noreturn]] void waitHereForTheEnd()
    {
        for (;;)
            std::this_thread::sleep_for (std::chrono::hours (1));
    }

    int onConnectionBroken (::Display* display)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            // A second time here means the close itself spoke to the dead display: it cannot go on, and ends now
            // with what it wrote.
            if (std::exchange (closingOnTheMessageThread, true) || closeWithoutTheDisplay == nullptr)
                belvarion::closing::endAtOnce();

            closeWithoutTheDisplay();
            belvarion::closing::endAtOnce();
        }

        // The close runs against its bound from now on, even when the message thread cannot get to it.
        juce::Logger::writeToLog ("SHUTDOWN: conexao com a tela perdida fora da thread de mensagens");
        belvarionBeginTheClose();
        lostElsewhere.store (true);

        // The library took the display for this thread before it called here, so that no other thread can use it
        // meanwhile: handed back, the message thread's next call finds the connection broken itself (or its watch
        // sees the flag) and closes.
        juce::X11Symbols::getInstance()->xUnlockDisplay (display);
        waitHereForTheEnd();
    }
}

void belvarionTakeOverLostDisplay (void (*closeWithoutDisplay)())
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    closeWithoutTheDisplay = closeWithoutDisplay;
    juce::X11Symbols::getInstance()->xSetIOErrorHandler (onConnectionBroken);
}

bool belvarionDisplayLostElsewhere()
{
    return lostElsewhere.load();
}
