// The safe preview: every failure ends in one alert with the plug-in's name and the reason, the instance released
// and the page idle; an editor is detached from its processor before it is deleted; a page that goes away while an
// instance is being made lets the instance go quietly. The window cases run on a private X server.

#include "tests/ui/plugins/PluginPageTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;
using Editor = FakeEditorInstance::Editor;

namespace
{
    /** A page over one known effect whose instances the test makes. */
    struct PreviewRig : PageRig
    {
        // Echo is in the known list before a test calls open(), and most tests open it without
        // setSelectedItem(), so they rely on the page starting with it selected.
        PreviewRig()
        {
            known.addType (describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3"));
        }

        // Not an owner, and not reset when the instance is deleted. Once the page has let the
        // instance go this pointer dangles, so compare it but do not dereference it.
        FakeEditorInstance* lastInstance = nullptr;

        // Sets how the next instances behave. Calling it again replaces the factory, which lets
        // one rig run through several editors in turn.
        void makeInstances (Editor editor, bool throwOnPrepare = false)
        {
            // The factory runs after makeInstances() has returned, so the two settings are
            // captured by value. It also holds the rig's address, so the rig must outlive any
            // creation.
            vst3->makeInstance = [this, editor, throwOnPrepare] (const juce::PluginDescription& d)
            {
                auto instance = std::make_unique<FakeEditorInstance> (d.name, editor);
                instance->throwOnPrepare = throwOnPrepare;
                lastInstance = instance.get();
                return instance;
            };
        }
    };

    // Runs the thrower and turns what it threw into the text the player would read. The message is
    // asked for inside the handler because the exception is current there and gone once the
    // handler ends.
    juce::String messageOf (const std::function<void()>& thrower)
    {
        try
        {
            thrower();
        }
        catch (...)
        {
            return BelvarionPluginPreview::currentExceptionMessage();
        }

        // Matches none of the expected texts, so a thrower that returns normally fails its
        // comparison.
        return "(nothing thrown)";
    }

    /** A window that something deletes as soon as it becomes visible. */
    struct VanishingWindow : juce::DocumentWindow
    {
        VanishingWindow() : juce::DocumentWindow ("Some", juce::Colours::black, 0, true) {}

        // Deletes the window while the call that showed it is still on the stack. It must
        // therefore live on the heap, and nothing here may touch a member after the delete. The
        // visibility check keeps a hide from deleting it.
        void visibilityChanged() override
        {
            if (isVisible())
                delete this;
        }
    };
}

TEST (PluginPreview, ExceptionTextsForStandardAndOtherThrows)
{
    // Text from a standard exception is read as UTF-8 and trimmed at both ends. If nothing
    // remains, as with three blanks or an empty string, a general sentence takes its place.
    EXPECT_EQ (messageOf ([] { throw std::runtime_error ("  sem licença  "); }), juce::String::fromUTF8 ("sem licença"));
    EXPECT_EQ (messageOf ([] { throw std::runtime_error ("   "); }), "Erro interno do plugin.");
    EXPECT_EQ (messageOf ([] { throw std::logic_error (""); }), "Erro interno do plugin.");
    // Neither an int nor a juce::String derives from std::exception, so the "sem detalhes"
    // sentence appears even though the String carries text.
    EXPECT_EQ (messageOf ([] { throw 42; }), "Erro interno do plugin sem detalhes.");
    EXPECT_EQ (messageOf ([] { throw juce::String ("text"); }), "Erro interno do plugin sem detalhes.");
}

TEST (PluginPreview, AFormatThatGivesNoInstanceEndsInOneAlert)
{
    // Each pair is the error the format reports and the reason shown. An empty error gets a stock
    // sentence, a filled one passes through unchanged.
    const std::pair<const char*, const char*> cases[] = { { "", "Falha sem detalhe do fabricante." },
                                                          { "Arquivo ausente", "Arquivo ausente" } };

    for (auto [error, shown] : cases)
    {
        // A new rig for each case starts the alerts and the log at zero, so the counts of one
        // below belong to this case.
        PreviewRig rig;
        rig.vst3->instanceError = error;
        auto& page = rig.open();

        // triggerClick() posts the click instead of running it, so nothing has happened until the
        // messages are pumped.
        page.openButton.triggerClick();
        pumpMessages (50);

        ASSERT_EQ (rig.alerts.size(), 1u) << error;
        EXPECT_EQ (rig.alerts[0].title, juce::String::fromUTF8 ("Não foi possível abrir o plugin"));
        EXPECT_EQ (rig.alerts[0].text, "Echo\n\n" + juce::String (shown));
        EXPECT_EQ (rig.log.countContaining ("PLUGIN_PREVIEW open_failed plugin=Echo error=" + juce::String (shown)), 1);
        EXPECT_FALSE (page.isPreviewLoading());
        EXPECT_EQ (page.openButton.getButtonText(), "Abrir plugin");
        EXPECT_TRUE (page.openButton.isEnabled()) << "the page stays usable";
    }
}

TEST (PluginPreview, AFailedEntryOpensNothing)
{
    PreviewRig rig;
    rig.quarantine = { "/p/Broken.vst3" };
    auto& page = rig.open();

    // Row 0 is the known Echo and row 1 the quarantined bundle. The assertion below confirms that
    // the row is a failed one before the opening is tried.
    page.setSelectedItem (1);
    ASSERT_TRUE (page.getVisibleItems()[1].failed);
    page.openSelectedPlugin();
    EXPECT_EQ (rig.vst3->creations, 0);
    EXPECT_FALSE (page.isPreviewLoading());
}

TEST (PluginPreview, APageClosedWhileTheInstanceIsMadeLetsItGoQuietly)
{
    PreviewRig rig;
    rig.makeInstances (Editor::resizable);
    // Holds the finished instance back, so the page is still loading when openSelectedPlugin()
    // returns and can be destroyed in between.
    rig.vst3->completeLater = true;
    auto& page = rig.open();
    // The counter is shared by every fake instance in the process, so tests compare it with its
    // value beforehand, not with zero.
    const int deletionsBefore = FakeEditorInstance::deletions();

    page.openSelectedPlugin();
    EXPECT_TRUE (page.isPreviewLoading());
    EXPECT_EQ (page.openButton.getButtonText(), "ABRINDO...");
    EXPECT_FALSE (page.openButton.isEnabled());
    page.openSelectedPlugin();

    // The page goes before any message is pumped, so the instance arrives with no page to take it.
    // It must then be deleted without an alert.
    rig.page.reset();
    pumpMessages (50);

    EXPECT_EQ (rig.vst3->creations, 1) << "opening again while loading does nothing";
    EXPECT_EQ (FakeEditorInstance::deletions(), deletionsBefore + 1);
    ASSERT_NE (rig.lastInstance, nullptr);
    EXPECT_TRUE (rig.alerts.empty());
}

TEST (PluginPreviewOnScreen, APluginWithoutEditorShowsTheGenericOneModallyAndClosesCleanly)
{
    ASSERT_TRUE (openPluginPageDisplay());
    PreviewRig rig;
    rig.makeInstances (Editor::none);
    auto& page = rig.open();
    const int deletionsBefore = FakeEditorInstance::deletions();

    page.openSelectedPlugin();
    ASSERT_TRUE (pumpUntil ([&page] { return page.getPreviewWindow() != nullptr; }, 3000));
    auto* window = page.getPreviewWindow();
    EXPECT_TRUE (window->isShowing());
    // Passing false asks whether the window is modal at all, not whether it is the foremost modal
    // component.
    EXPECT_TRUE (window->isCurrentlyModal (false));
    EXPECT_EQ (window->getName(), "Echo");
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    EXPECT_FALSE (page.isPreviewLoading());
    EXPECT_EQ (page.openButton.getButtonText(), "Abrir plugin");
    EXPECT_TRUE (rig.alerts.empty());

    // Asking again brings the same window forward and makes no second instance.
    page.openSelectedPlugin();
    pumpMessages (30);
    EXPECT_EQ (rig.vst3->creations, 1);
    EXPECT_EQ (page.getPreviewWindow(), window);

    // The close button posts the page's close: the window is not deleted inside its own handler.
    window->closeButtonPressed();
    EXPECT_EQ (page.getPreviewWindow(), window);
    pumpMessages (50);
    EXPECT_EQ (page.getPreviewWindow(), nullptr);
    EXPECT_EQ (page.getPreviewInstance(), nullptr);
    // Closing must release the instance as well as the window. One more deletion than before shows
    // that it went, and went once.
    EXPECT_EQ (FakeEditorInstance::deletions(), deletionsBefore + 1);
    EXPECT_EQ (showingWindows ("Echo"), 0);
}

TEST (PluginPreviewOnScreen, EditorsThatThrowEndInOneAlertAndTheInstanceIsReleased)
{
    ASSERT_TRUE (openPluginPageDisplay());

    struct Case { Editor editor; bool prepareThrows; const char* message; };
    // The last case pairs a working editor with a processor that refuses to prepare, so its
    // failure can come only from the preparation.
    const Case cases[] = {
        { Editor::throwsStandardEmpty, false, "Erro interno do plugin." },
        { Editor::throwsOther, false, "Erro interno do plugin sem detalhes." },
        { Editor::throwsStandard, false, "editor broke" },
        { Editor::resizable, true, "refuses to prepare" },
    };

    // One rig and page serve all the cases, so each case after the first also shows that the page
    // recovered from the failure before it.
    PreviewRig rig;
    auto& page = rig.open();

    for (auto& c : cases)
    {
        // Without this the second case would find two alerts and fail the check for exactly one.
        rig.alerts.clear();
        rig.makeInstances (c.editor, c.prepareThrows);
        const int deletionsBefore = FakeEditorInstance::deletions();

        page.openSelectedPlugin();
        pumpMessages (30);

        ASSERT_EQ (rig.alerts.size(), 1u) << c.message;
        EXPECT_EQ (rig.alerts[0].text, "Echo\n\n" + juce::String (c.message));
        EXPECT_EQ (FakeEditorInstance::deletions(), deletionsBefore + 1) << c.message;
        EXPECT_EQ (page.getPreviewWindow(), nullptr);
        EXPECT_EQ (showingWindows ("Echo"), 0) << c.message;
        EXPECT_EQ (page.openButton.getButtonText(), "Abrir plugin");
        EXPECT_TRUE (page.openButton.isEnabled());
    }
}

TEST (PluginPreviewOnScreen, TheEditorDecidesResizingAndIsDetachedBeforeItGoes)
{
    ASSERT_TRUE (openPluginPageDisplay());

    for (auto editor : { Editor::resizable, Editor::fixed })
    {
        // Declared before the window so that it is destroyed after it, even when a failed
        // assertion leaves the loop body early.
        FakeEditorInstance processor ("Echo", editor);
        BelvarionPluginPreview::PluginPreviewWindow window ("Echo", nullptr);
        ASSERT_TRUE (BelvarionPluginPreview::prepareAndAttachEditor (window, processor, 44100.0, 512).wasOk());
        EXPECT_EQ (window.isResizable(), editor == Editor::resizable);
        EXPECT_EQ (window.getContentComponent()->getWidth(), 420);
        // Attaching registers the editor with the processor as its active one. That link is what
        // has to be undone before the editor is deleted.
        EXPECT_EQ (processor.getActiveEditor(), window.getContentComponent());

        ASSERT_TRUE (BelvarionPluginPreview::showEditorSafely (window).wasOk());
        EXPECT_TRUE (window.isCurrentlyModal (false));
        // The processor is passed along so that it can be told about the editor's end first. The
        // fake notes at deletion whether the editor was still active.
        ASSERT_TRUE (BelvarionPluginPreview::hideAndClearEditorSafely (window, &processor).wasOk());
        EXPECT_FALSE (window.isCurrentlyModal (false));
        EXPECT_FALSE (window.isVisible());
        EXPECT_EQ (processor.editorDeletions, 1);
        EXPECT_FALSE (processor.editorStillActiveAtDeletion) << "the processor heard first";
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // A window that vanishes while it is being shown.
    auto* vanishing = new VanishingWindow();
    // The window deletes itself inside this call, which must notice and return an error.
    // Afterwards the pointer dangles, so the test looks at the result alone and deletes nothing.
    const auto shown = BelvarionPluginPreview::showEditorSafely (*vanishing);
    EXPECT_EQ (shown.getErrorMessage(), "A janela do plugin foi fechada durante a abertura.");
}
