#pragma once

// The plug-in manager page over a known list, a settings file and formats the test controls: fake formats whose
// files and instances are chosen per test, the page's boxes, menus and folder chooser recorded instead of shown.

#include "tests/support/LogCapture.h"
#include "tests/support/StubProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/plugins/PluginListHolder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <unistd.h>

namespace belvarion::test::pluginpage
{

void ignorePluginPageXErrors();

/** A private X server whose errors are harmless, and the framework's screens read from it. */
inline bool openPluginPageDisplay()
{
    if (! ensureDisplay())
        return false;

    ignorePluginPageXErrors();
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    displays.refresh();
    return displays.getPrimaryDisplay() != nullptr;
}

/** The windows on the desktop that are showing and whose name is given (any when empty). */
inline int showingWindows (const juce::String& name = {})
{
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && (name.isEmpty() || c->getName() == name))
            ++count;

    return count;
}

inline juce::PluginDescription describe (const juce::String& name, const juce::String& maker, const juce::String& format,
                                         const juce::String& file, bool instrument = false, const juce::String& category = {})
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.manufacturerName = maker;
    d.pluginFormatName = format;
    d.fileOrIdentifier = file;
    d.isInstrument = instrument;
    d.category = category;
    d.uniqueId = (int) (juce::String (name + format + file).hashCode() & 0x7fffffff);
    d.deprecatedUid = d.uniqueId;
    return d;
}

/** An instance whose editor and preparation misbehave on cue, and which records how its editor was let go. */
class FakeEditorInstance : public StubProcessor<juce::AudioPluginInstance>
{
public:
    enum class Editor { none, resizable, fixed, throwsStandardEmpty, throwsStandard, throwsOther };

    explicit FakeEditorInstance (juce::String n, Editor e = Editor::none) : name (std::move (n)), editorKind (e) {}

    ~FakeEditorInstance() override { ++deletions(); }

    static int& deletions() { static int count = 0; return count; }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = name;
        d.pluginFormatName = "Fake";
        d.fileOrIdentifier = "/fake/" + name;
    }

    const juce::String getName() const override { return name; }

    void prepareToPlay (double, int) override
    {
        if (throwOnPrepare)
            throw std::runtime_error ("refuses to prepare");
    }

    void releaseResources() override { ++releases; }

    bool hasEditor() const override { return editorKind != Editor::none; }

    juce::AudioProcessorEditor* createEditor() override
    {
        switch (editorKind)
        {
            case Editor::resizable:
            case Editor::fixed:
            {
                auto* e = new RecordingEditor (*this);
                e->setResizable (editorKind == Editor::resizable, false);
                e->setSize (420, 300);
                return e;
            }
            case Editor::throwsStandardEmpty: throw std::runtime_error ("");
            case Editor::throwsStandard:      throw std::runtime_error ("  editor broke  ");
            case Editor::throwsOther:         throw 42;
            case Editor::none:                break;
        }

        return nullptr;
    }

    /** The editor it makes: on deletion it notes whether the processor still took it for its active editor. */
    struct RecordingEditor : juce::AudioProcessorEditor
    {
        explicit RecordingEditor (FakeEditorInstance& p) : juce::AudioProcessorEditor (p), owner (p) {}
        ~RecordingEditor() override { owner.editorStillActiveAtDeletion = owner.getActiveEditor() == this; ++owner.editorDeletions; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff204060u)); }
        FakeEditorInstance& owner;
    };

    juce::String name;
    Editor editorKind;
    bool throwOnPrepare = false;
    int releases = 0;
    int editorDeletions = 0;
    bool editorStillActiveAtDeletion = false;
};

/** A format whose files hold the descriptions the test puts there; an optional gate holds a scan of one file until
    the test opens it. */
class FakeFormat : public juce::AudioPluginFormat
{
public:
    explicit FakeFormat (juce::String n, juce::String extension = ".fake") : name (std::move (n)), suffix (std::move (extension)) {}

    juce::String getName() const override { return name; }

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            scanned.add (file);
        }

        if (file == gatedFile)
        {
            gateReached.signal();
            gate.wait (20000);
        }

        const std::lock_guard<std::mutex> held (lock);

        for (auto& d : files[file])
            results.add (new juce::PluginDescription (d));
    }

    bool fileMightContainThisPluginType (const juce::String& file) override { return file.endsWithIgnoreCase (suffix); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& file) override { return juce::File::createFileWithoutCheckingPath (file).getFileNameWithoutExtension(); }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return rescanEverything; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return defaults; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        ++creations;

        if (makeInstance)
        {
            auto instance = makeInstance (d);

            if (completeLater)
            {
                auto* raw = instance.release();
                juce::MessageManager::callAsync ([raw, callback] { callback (std::unique_ptr<juce::AudioPluginInstance> (raw), {}); });
                return;
            }

            callback (std::move (instance), {});
            return;
        }

        callback (nullptr, instanceError);
    }

    /** Puts a description into a file (any thread reads it during a scan). */
    void put (const juce::String& file, const juce::PluginDescription& d)
    {
        const std::lock_guard<std::mutex> held (lock);
        files[file].add (d);
    }

    juce::StringArray scannedFiles()
    {
        const std::lock_guard<std::mutex> held (lock);
        return scanned;
    }

    juce::String name, suffix;
    juce::FileSearchPath defaults;
    bool rescanEverything = false;
    std::function<std::unique_ptr<juce::AudioPluginInstance> (const juce::PluginDescription&)> makeInstance;
    bool completeLater = false;
    juce::String instanceError;
    int creations = 0;
    juce::String gatedFile;
    juce::WaitableEvent gate { true }, gateReached { true };

private:
    std::mutex lock;
    std::map<juce::String, juce::Array<juce::PluginDescription>> files;
    juce::StringArray scanned;
};

/** The fake formats "VST3" (".vst3") and, when asked, "AudioUnit", a settings file in a fresh folder, the problem
    list beside it, and a page whose boxes, menus and chooser are recorded. */
struct PageRig
{
    struct Alert
    {
        juce::MessageBoxIconType icon;
        juce::String title, text;
    };

    struct Search
    {
        juce::String format;
        juce::StringArray folders;
    };

    explicit PageRig (bool withAudioUnit = false, bool withSettings = true, bool withFakeVst3 = true)
    {
        if (withAudioUnit)
        {
            audioUnit = new FakeFormat ("AudioUnit", ".component");
            formats.addFormat (audioUnit);
        }

        if (withFakeVst3)
        {
            vst3 = new FakeFormat ("VST3", ".vst3");
            formats.addFormat (vst3);
        }

        if (withSettings)
            settings = std::make_unique<juce::PropertiesFile> (settingsFile(), options());
    }

    ~PageRig() { page.reset(); }

    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "Belvarion";
        o.filenameSuffix = ".settings";
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return o;
    }

    juce::File settingsFile() const { return folder.getChildFile ("Belvarion.settings"); }
    juce::File problemList() const { return folder.getChildFile ("PluginsComProblema.txt"); }

    /** The settings as another reader finds them on disk. */
    std::unique_ptr<juce::PropertiesFile> onDisk() const { return std::make_unique<juce::PropertiesFile> (settingsFile(), options()); }

    /** A stored value written and saved before the page exists. */
    void store (const juce::String& key, const juce::var& value)
    {
        settings->setValue (key, value);
        ASSERT_TRUE (settings->save());
    }

    PluginListHolder& open()
    {
        page = std::make_unique<PluginListHolder> (formats, known, problemList(), settings.get(), quarantine,
                                                   [this] (const juce::PluginDescription& d) { return inUse.count (d.createIdentifierString()) ? inUse[d.createIdentifierString()] : juce::String(); });
        page->showAlert = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
        {
            alerts.push_back ({ icon, title, text });
        };
        page->showMenu = [this] (juce::PopupMenu menu, juce::Component*, std::function<void (int)> chosen)
        {
            menus.push_back (std::move (menu));
            menuChoices.push_back (std::move (chosen));
        };
        page->askForFolder = [this] (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> done)
        {
            chooserTitles.add (title);
            chooserStarts.add (start);
            chooserAnswers.push_back (std::move (done));
        };
        page->revealFile = [this] (const juce::File& f) { revealed.add (f); };
        page->searchFunction = [this] (const juce::String& format, const juce::FileSearchPath& folders, const std::atomic<bool>& cancelled)
        {
            Search s { format, {} };

            for (int i = 0; i < folders.getNumPaths(); ++i)
                s.folders.add (folders[i].getFullPathName());

            std::function<BelvarionPluginScan::CandidateSearchResult (const juce::String&)> answer;

            {
                const std::lock_guard<std::mutex> held (searchLock);
                searches.push_back (s);
                answer = searchAnswer;
            }

            // A search the test holds waits here until cancelled or released.
            while (holdSearches.load() && ! cancelled.load())
                juce::Thread::sleep (5);

            return answer ? answer (format) : BelvarionPluginScan::CandidateSearchResult {};
        };
        page->onBatchFinished = [this] (bool ok) { batchResults.push_back (ok); };
        return *page;
    }

    /** Pumps until the batch has ended. */
    bool waitForBatch (int timeoutMs = 20000)
    {
        return pumpUntil ([this] { return page != nullptr && ! page->isBatchRunning(); }, timeoutMs);
    }

    std::vector<Search> recordedSearches()
    {
        const std::lock_guard<std::mutex> held (searchLock);
        return searches;
    }

    void answerSearches (std::function<BelvarionPluginScan::CandidateSearchResult (const juce::String&)> answer)
    {
        const std::lock_guard<std::mutex> held (searchLock);
        searchAnswer = std::move (answer);
    }

    juce::File folder = freshFolder ("plugin-page");
    juce::AudioPluginFormatManager formats;
    FakeFormat* vst3 = nullptr;
    FakeFormat* audioUnit = nullptr;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::map<juce::String, juce::String> inUse;
    std::unique_ptr<PluginListHolder> page;

    std::vector<Alert> alerts;
    std::vector<juce::PopupMenu> menus;
    std::vector<std::function<void (int)>> menuChoices;
    juce::StringArray chooserTitles;
    juce::Array<juce::File> chooserStarts;
    std::vector<std::function<void (const juce::File&)>> chooserAnswers;
    juce::Array<juce::File> revealed;
    std::vector<bool> batchResults;
    std::atomic<bool> holdSearches { false };
    LogCapture log;

private:
    std::mutex searchLock;
    std::vector<Search> searches;
    std::function<BelvarionPluginScan::CandidateSearchResult (const juce::String&)> searchAnswer;
};

/** The list's custom scanner for tests: files it is told crash are blocked, every other file is read from its
    format. */
struct CrashingFilesScanner : juce::KnownPluginList::CustomScanner
{
    explicit CrashingFilesScanner (juce::StringArray files) : crashing (std::move (files)) {}

    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& file) override
    {
        if (crashing.contains (file))
            return false;

        format.findAllTypesForFile (result, file);
        return true;
    }

    juce::StringArray crashing;
};

/** The texts of a menu's items in order (separators as "-"), with a "!" before a disabled item. */
inline juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray out;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        out.add (item.isSeparator ? juce::String ("-") : (item.isEnabled ? juce::String() : juce::String ("!")) + item.text);
    }

    return out;
}

/** Empty when no scanner worker started by this process is left, running or ended unreaped; otherwise its
    "pid (name) state". The framework starts children of its own (a settings query on Linux) that are not ours to
    judge. */
inline juce::String workerLeft()
{
    const auto workerName = juce::File (BELVARION_SCAN_TEST_WORKER).getFileName().substring (0, 15);

    for (auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (fields.size() > 1 && fields[1].getIntValue() == (int) ::getpid() && name == workerName)
            return stat.upToFirstOccurrenceOf (" ", false, false) + " (" + name + ") " + fields[0];
    }

    return {};
}

/** The display names of the page's visible entries in order. */
inline juce::StringArray visibleNames (const PluginListHolder& page)
{
    juce::StringArray out;

    for (auto& item : page.getVisibleItems())
        out.add (item.displayName());

    return out;
}

} // namespace belvarion::test::pluginpage
