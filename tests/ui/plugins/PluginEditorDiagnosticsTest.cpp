// Opening a hosted VST3 plug-in's editor is the call that names a plug-in failing there: every way the program opens
// one reports "VST3 create editor wrapper" around the editor's creation, and a plug-in that crashes in it leaves that
// call in the crash file of a process that records its host calls. The real fixture plug-ins run in this process;
// the crash runs in a helper of its own.

#include "plugins/scan/PluginHostDiagnostics.h"
#include "tests/ui/plugins/PluginPageTestSupport.h"
#include "ui/plugins/PluginPreview.h"
#include "ui/plugins/PluginWindows.h"

#include <spawn.h>
#include <sys/wait.h>

#include <limits>
#include <mutex>

extern char** environ;

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;
using Diag = juce::PluginHostDiagnostics;
using Editor = FakeEditorInstance::Editor;

namespace
{
    /** Every host call reported while it lives, as "<kind> <stage> | <call> success=<0|1> critical=<0|1> code=<n>". */
    struct RecordedCalls
    {
        RecordedCalls()
        {
            Diag::setCallback ([this] (const Diag::Event& e)
            {
                const std::lock_guard<std::mutex> held (lock);
                const char* kinds[] = { "begin", "end", "info" };
                lines.add (juce::String (kinds[(int) e.kind]) + " " + e.stage + " | " + e.call + " success="
                           + juce::String ((int) e.success) + " critical=" + juce::String ((int) e.critical)
                           + " code=" + juce::String (e.code));
                details.add (e.detail);
            });
        }

        ~RecordedCalls() { Diag::clearCallback(); }

        /** The calls so far, one a line; forgets them. */
        juce::String take()
        {
            const std::lock_guard<std::mutex> held (lock);
            const auto out = lines.joinIntoString ("\n");
            lines.clear();
            details.clear();
            return out;
        }

        std::mutex lock;
        juce::StringArray lines, details;
    };

    const juce::String wrapperBegin = "begin createEditor | VST3 create editor wrapper success=1 critical=1 code=0";

    juce::String wrapperEnd (bool made, juce::int64 code)
    {
        return "end createEditor | VST3 create editor wrapper success=" + juce::String ((int) made)
             + " critical=1 code=" + juce::String (code);
    }

    /** The effect fixture, created through the framework's VST3 hosting as the program creates a plug-in. */
    std::unique_ptr<juce::AudioPluginInstance> effectFixture (juce::VST3PluginFormat& format)
    {
        const auto bundle = juce::File (BELVARION_SCAN_FIXTURE_DIR).getChildFile ("FixtureEffect.vst3");
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
            return {};

        juce::String error;
        return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    }

    /** A stand-in that describes itself as a VST3 plug-in, for the editors the fixtures do not make. */
    struct FakeVst3Instance : FakeEditorInstance
    {
        using FakeEditorInstance::FakeEditorInstance;

        void fillInPluginDescription (juce::PluginDescription& d) const override
        {
            FakeEditorInstance::fillInPluginDescription (d);
            d.pluginFormatName = "VST3";
        }
    };

    /** Each place the program opens a hosted plug-in's editor; true when the plug-in's own editor was shown. */
    struct Opening
    {
        const char* name;
        std::function<bool (std::unique_ptr<juce::AudioPluginInstance>)> open;
    };

    const Opening openings[] = {
        { "insert window", [] (std::unique_ptr<juce::AudioPluginInstance> p)
          {
              InsertPluginWindow window (*p, nullptr);
              return window.showsOwnEditor();
          } },
        { "graph node window", [] (std::unique_ptr<juce::AudioPluginInstance> p)
          {
              juce::AudioProcessorGraph graph;
              auto node = graph.addNode (std::move (p));
              PluginWindow window (node.get(), nullptr);
              return window.showsOwnEditor();
          } },
        { "preview", [] (std::unique_ptr<juce::AudioPluginInstance> p)
          {
              BelvarionPluginPreview::PluginPreviewWindow window ("Preview", nullptr);

              if (! BelvarionPluginPreview::prepareAndAttachEditor (window, *p, 44100.0, 512).wasOk())
                  return false;

              const bool own = dynamic_cast<juce::GenericAudioProcessorEditor*> (window.getContentComponent()) == nullptr;
              BelvarionPluginPreview::hideAndClearEditorSafely (window, p.get());
              p->releaseResources();
              return own;
          } },
        { "docked editor", [] (std::unique_ptr<juce::AudioPluginInstance> p)
          {
              std::unique_ptr<juce::AudioProcessorEditor> editor (createEditorAndMakeActive (*p));

              if (editor != nullptr)
                  p->editorBeingDeleted (editor.get());

              return editor != nullptr;
          } },
    };

    /** Runs the helper that opens the fixture's editor in a process recording its host calls into a crash capture;
        the raw wait status. */
    int openEditorInHelper (const juce::File& reportFolder, const juce::String& fault, const juce::String& token)
    {
        setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", reportFolder.getFullPathName());
        setEnv ("BELVARION_FIXTURE_FAULT", fault);
        const auto bundle = juce::File (BELVARION_SCAN_FIXTURE_DIR).getChildFile ("FixtureEffect.vst3").getFullPathName();
        const char* argv[] = { BELVARION_EDITOR_OPEN_HELPER, bundle.toRawUTF8(), token.toRawUTF8(), nullptr };
        pid_t pid = 0;
        const bool started = ::posix_spawn (&pid, argv[0], nullptr, nullptr, const_cast<char**> (argv), environ) == 0;
        setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
        setEnv ("BELVARION_FIXTURE_FAULT", {});

        if (! started)
            return -1;

        int status = 0;
        ::waitpid (pid, &status, 0);
        return status;
    }
}

TEST (PluginEditorDiagnostics, EveryWayTheProgramOpensAVst3EditorReportsTheCriticalEditorCall)
{
    ASSERT_TRUE (openPluginPageDisplay());
    juce::VST3PluginFormat format;

    for (auto& opening : openings)
    {
        auto plugin = effectFixture (format);
        ASSERT_NE (plugin, nullptr) << opening.name;
        RecordedCalls calls;
        const bool own = opening.open (std::move (plugin));

        // The fixture makes no editor of its own: the call fails and the generic editor stands in.
        EXPECT_FALSE (own) << opening.name;
        const auto details = calls.details.joinIntoString (", ");
        EXPECT_EQ (calls.take(), wrapperBegin + "\n" + wrapperEnd (false, -1)) << opening.name;
        EXPECT_EQ (details, "FixtureEffect, FixtureEffect") << opening.name;
    }
}

TEST (PluginEditorDiagnostics, TheEditorCallEndsAsTheEditorCameOutAndOnlyAVst3PluginMakesIt)
{
    ASSERT_TRUE (openPluginPageDisplay());

    struct Case { Editor editor; bool own; juce::int64 code; };
    const Case cases[] = {
        { Editor::resizable, true, 0 },
        { Editor::none, false, -1 },
        // Left by the plug-in's exception: the call is reported as unwound, a critical failure.
        { Editor::throwsStandard, false, std::numeric_limits<juce::int64>::min() },
        { Editor::throwsOther, false, std::numeric_limits<juce::int64>::min() },
    };

    for (auto& c : cases)
    {
        FakeVst3Instance plugin ("Chorus", c.editor);
        RecordedCalls calls;
        {
            InsertPluginWindow window (plugin, nullptr);
            EXPECT_EQ (window.showsOwnEditor(), c.own) << (int) c.editor;
        }
        EXPECT_EQ (calls.take(), wrapperBegin + "\n" + wrapperEnd (c.own, c.code)) << (int) c.editor;
    }

    // A plug-in of another format makes its editor without the VST3 call.
    FakeEditorInstance other ("Chorus", Editor::resizable);
    RecordedCalls calls;
    {
        InsertPluginWindow window (other, nullptr);
        EXPECT_TRUE (window.showsOwnEditor());
    }
    EXPECT_EQ (calls.take(), "");
}

TEST (PluginEditorDiagnostics, APluginThatCrashesMakingItsEditorLeavesTheEditorCallInTheCrashFile)
{
    const auto folder = freshFolder ("editor-crash");
    const auto status = openEditorInHelper (folder, "crash:VST3 IEditController::createView", "editor");

    ASSERT_TRUE (WIFSIGNALED (status)) << status;
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);
    const auto text = folder.getChildFile ("editor.crash.txt").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("signal=11\nstage=createEditor\ncall=VST3 create editor wrapper\nstack:\n")) << text;

    // The same helper without the fault opens the editor and ends normally.
    const auto clean = openEditorInHelper (folder, {}, "clean");
    ASSERT_TRUE (WIFEXITED (clean)) << clean;
    EXPECT_EQ (WEXITSTATUS (clean), 0);
    EXPECT_FALSE (folder.getChildFile ("clean.crash.txt").exists());
}
