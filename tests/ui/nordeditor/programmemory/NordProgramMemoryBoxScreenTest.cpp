// The program-memory operations' own message boxes on a private X server: which button counts as the answer that
// goes ahead, and that emptying program memory happens only on "Esvaziar".

#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"
#include "tests/ui/nordeditor/programmemory/ProgramMemoryTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::programmemory;

namespace
{
    // Searches the desktop's components on each call instead of keeping a pointer, so a box that
    // was dismissed but not yet deleted is passed over by the visibility check. Null means no box
    // is showing.
    juce::AlertWindow* openAlert()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isVisible())
                return alert;

        return nullptr;
    }

    /** Clicks the open box's button named `text`; false when there is no such box or button. */
    bool clickAlertButton (const juce::String& text)
    {
        auto* alert = openAlert();

        if (alert == nullptr)
            return false;

        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            {
                // triggerClick only posts the click, so the messages must be pumped before a
                // caller can see the reply. Nothing touches the box or button after that, since
                // answering may delete them.
                button->triggerClick();
                pumpMessages (100);
                return true;
            }

        return false;
    }
}

TEST (NordProgramMemoryBoxesOnScreen, TheFirstButtonGoesAheadAndTheOtherDeclines)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    // JUCE counts the process as a standalone application as soon as this pointer is set; the
    // factory itself may return null.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    OpsRig rig;
    rig.overlay.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    rig.overlay.setVisible (true);
    // Shares the host of rig.ops, so changes made through it still show up in rig's program list
    // and counters.
    NordProgramMemoryOperations ops (rig.ops->host);   // with the desktop's own boxes

    struct Case { const char* ok; const char* cancel; const char* click; bool expected; };
    // The button's role decides the answer, not its wording: "OK" in the third case is the cancel
    // button and gives false, while the lone "Entendi" gives true.
    const Case cases[] {
        { "Salvar assim mesmo", "Cancelar", "Salvar assim mesmo", true },
        { "Salvar assim mesmo", "Cancelar", "Cancelar", false },
        { "Mostrar na pasta", "OK", "OK", false },
        { "Entendi", "", "Entendi", true },
    };

    for (const auto& c : cases)
    {
        ProgramMemoryBox box;
        box.title = "Salvar backup";
        box.message = "?";
        box.okText = c.ok;
        box.cancelText = c.cancel;
        // A list rather than one bool, so that a missing or repeated reply fails the comparison
        // too.
        std::vector<bool> replies;
        ops.seams.showBox (box, [&replies] (bool ok) { replies.push_back (ok); });
        pumpMessages (50);

        ASSERT_NE (openAlert(), nullptr) << c.click;
        EXPECT_EQ (openAlert()->getNumButtons(), juce::String (c.cancel).isEmpty() ? 1 : 2);
        ASSERT_TRUE (clickAlertButton (c.click)) << c.click;
        EXPECT_EQ (replies, std::vector<bool> { c.expected }) << c.click;
        EXPECT_EQ (openAlert(), nullptr) << c.click;
    }

    // Emptying program memory: "Cancelar" keeps every program, "Esvaziar" empties the banks.
    rig.program ("Anthem.ns4p", 0, 0);
    rig.program ("Choir.ns4p", 0, 1);
    ops.confirmEmptyProgramMemory();
    pumpMessages (50);
    ASSERT_TRUE (clickAlertButton ("Cancelar"));
    // Refilled first, so the count of two is not just the list left from before the box.
    rig.refill();
    EXPECT_EQ (rig.names().size(), 2u);

    ops.confirmEmptyProgramMemory();
    pumpMessages (50);
    ASSERT_TRUE (clickAlertButton ("Esvaziar"));
    // No refill here: the operation itself must have brought the list up to date.
    EXPECT_TRUE (rig.names().empty());
    EXPECT_GE (rig.programsChanged, 1);

    rig.overlay.removeFromDesktop();
}
