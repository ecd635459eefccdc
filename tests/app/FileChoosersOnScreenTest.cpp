// The program's own file choosers on an account without "Documents" or "Music", shown as windows on a private X
// server: each opens in a folder that exists with its file field empty (or, for one that saves, holding the name it
// proposes), the next one of its kind opens where the player last chose, also after a restart, and a folder chosen
// before that has gone since gives way to the home folder. Every chooser the program creates asks the same place
// for its start.

#include "app/AppPaths.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/ChooserFolders.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace belvarion::test::app
{
    void ignorePluginWindowXErrors();
}

namespace
{
    /** The chooser window that shows now, or null. */
    juce::FileChooserDialogBox* openChooser()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
                return box;

        return nullptr;
    }

    juce::FileBrowserComponent* browserOf (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            return b;

        for (auto* child : c.getChildren())
            if (auto* b = browserOf (*child))
                return b;

        return nullptr;
    }

    /** What the chooser's file field holds. */
    juce::String fileFieldOf (juce::FileBrowserComponent& browser)
    {
        for (auto* child : browser.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return field->getText();

        return "<no field>";
    }

    struct Shown
    {
        juce::File folder;
        juce::String field;
        juce::String title;
    };

    /** Closes the boxes a choice left open (a file that is no SoundFont, no session, …). */
    void dismissBoxes()
    {
        for (int round = 0; round < 10; ++round)
        {
            juce::AlertWindow* alert = nullptr;
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents() && alert == nullptr; ++i)
                if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); a != nullptr && a->isVisible())
                    alert = a;

            if (alert == nullptr)
                return;

            alert->exitModalState (0);
            pumpMessages (20);
        }
    }

    /** Opens a chooser with `open`, reads where it opened and what its file field holds, then answers it the way
        its buttons do: with `answer` picked in its list (or typed into its field, for a chooser that saves), or
        cancelled when there is none. */
    std::optional<Shown> showAndAnswer (const std::function<void()>& open, const juce::File& answer = {}, bool saves = false)
    {
        open();
        juce::FileChooserDialogBox* box = nullptr;

        if (! pumpUntil ([&] { return (box = openChooser()) != nullptr; }, waitBoundMs))
            return std::nullopt;

        auto* browser = browserOf (*box);

        if (browser == nullptr)
            return std::nullopt;

        Shown shown { browser->getRoot(), fileFieldOf (*browser), box->getName() };

        if (answer != juce::File())
        {
            if (! saves)
                EXPECT_TRUE (answer.replaceWithText ("escolhido pelo jogador"));

            browser->setRoot (answer.getParentDirectory());

            if (saves)
            {
                browser->setFileName (answer.getFileName());
            }
            else
            {
                juce::DirectoryContentsDisplayComponent* list = nullptr;

                for (auto* child : browser->getChildren())
                    if (auto* l = dynamic_cast<juce::DirectoryContentsDisplayComponent*> (child))
                        list = l;

                // Picked once the list has read the folder: a pick made before is dropped when the folder changes.
                EXPECT_TRUE (pumpUntil ([&]
                {
                    if (list != nullptr)
                        list->setSelectedFile (answer);

                    return browser->getNumSelectedFiles() > 0 && browser->getSelectedFile (0) == answer;
                }, waitBoundMs))
                    << "the chooser's list never showed " << answer.getFullPathName();
            }
        }

        // "Abrir" or "Salvar" end the chooser with 1, "Cancelar" with 0.
        box->exitModalState (answer != juce::File() ? 1 : 0);
        pumpUntil ([] { return openChooser() == nullptr; }, waitBoundMs);
        pumpMessages (100);
        dismissBoxes();
        return shown;
    }

    struct Chooser
    {
        const char* kind;           // choosers of one kind open where the last of them chose
        const char* title;
        std::function<void (MainComponent&)> open;
        const char* answer;         // the file the player picks, of a kind the chooser lists
        const char* proposedName;   // the name a chooser that saves proposes; empty for one that opens
    };
}

TEST (FileChoosersOnScreen, EachOpensInAFolderThatExistsWithAnEmptyFieldAndThenWhereThePlayerLastChose)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";

    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog is installed: the program's chooser is not the one that shows";

    ignorePluginWindowXErrors();
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // A first start of a fresh account: no "Documents", no "Music".
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).deleteRecursively());
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::userMusicDirectory).deleteRecursively());
    ASSERT_TRUE (home.isDirectory());

    const Chooser choosers[] = {
        { "soundFont", "Importar SoundFont (.sf2)", [] (MainComponent& mc) { mc.getConsole()->importSoundFontIntoLayer (0); }, "escolhido.sf2", "" },
        { "nord", "Importar arquivo Nord", [] (MainComponent& mc) { mc.getConsole()->importNordIntoLayer (0); }, "escolhido.npno", "" },
        { "stems", "Escolha at\xc3\xa9 4 stems", [] (MainComponent& mc) { mc.showPlaybackFileChooser(); }, "escolhido.wav", "" },
        { "session", "Importar sess\xc3\xa3o (Dezav)", [] (MainComponent& mc) { mc.importCultSession(); }, "escolhido.solmeaset.xml", "" },
        { "session", "Exportar sess\xc3\xa3o (Dezav)", [] (MainComponent& mc) { mc.exportCultSession(); }, "exportado.solmeaset.xml",
          "Dezav atual.solmeaset.xml" },
        { "midiMaps", "Importar mapeamentos MIDI", [] (MainComponent& mc) { mc.importMidiMappings(); }, "escolhido.xml", "" },
    };

    // Where the player chose, in a folder of their own.
    const auto chosenFolder = home.getChildFile ("Louvor").getChildFile ("Domingo");
    ASSERT_TRUE (chosenFolder.createDirectory());

    {
        MainComponentRig rig;
        auto& mc = rig.start();
        ASSERT_TRUE (pumpUntil ([&] { return mc.getConsole() != nullptr; }, waitBoundMs));

        juce::StringArray kindsChosen;

        for (const auto& c : choosers)
        {
            SCOPED_TRACE (juce::String::fromUTF8 (c.title));
            const auto firstFolder = kindsChosen.contains (c.kind) ? chosenFolder : home;
            kindsChosen.add (c.kind);
            const bool saves = juce::String (c.proposedName).isNotEmpty();
            const auto shown = showAndAnswer ([&] { c.open (mc); }, chosenFolder.getChildFile (c.answer), saves);
            ASSERT_TRUE (shown.has_value()) << "no chooser showed";
            EXPECT_TRUE (shown->title.startsWith (juce::String::fromUTF8 (c.title))) << shown->title;
            EXPECT_TRUE (shown->folder.isDirectory()) << shown->folder.getFullPathName();
            EXPECT_EQ (shown->folder.getFullPathName(), firstFolder.getFullPathName());
            EXPECT_EQ (shown->field, juce::String::fromUTF8 (c.proposedName));

            // The next one of its kind opens where the player chose.
            const auto again = showAndAnswer ([&] { c.open (mc); });
            ASSERT_TRUE (again.has_value());
            EXPECT_EQ (again->folder.getFullPathName(), chosenFolder.getFullPathName());
            EXPECT_EQ (again->field, juce::String::fromUTF8 (c.proposedName));
        }

        rig.stop();
    }

    // After a restart too; and once that folder has gone, the home folder again.
    {
        MainComponentRig rig;
        auto& mc = rig.start();
        const auto& c = choosers[2];
        const auto shown = showAndAnswer ([&] { c.open (mc); });
        ASSERT_TRUE (shown.has_value());
        EXPECT_EQ (shown->folder.getFullPathName(), chosenFolder.getFullPathName()) << "the stems' chooser after a restart";

        ASSERT_TRUE (chosenFolder.getParentDirectory().deleteRecursively());
        const auto gone = showAndAnswer ([&] { c.open (mc); });
        ASSERT_TRUE (gone.has_value());
        EXPECT_EQ (gone->folder.getFullPathName(), home.getFullPathName());
        EXPECT_EQ (gone->field, juce::String());
        rig.stop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (FileChoosersOnScreen, EveryChooserOfTheProgramAsksForItsStartWhereTheOthersDo)
{
    // Every juce::FileChooser the program's sources create takes its start from belvarion::choosers, in the call
    // that makes it or before it in the same function.
    const juce::File root (BELVARION_SOURCE_ROOT);
    int found = 0;

    for (const auto* folder : { "app", "ui", "scenes", "studio", "services", "audio", "plugins", "engine" })
    {
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto text = file.loadFileAsString();

            for (int at = text.indexOf ("make_unique<juce::FileChooser>"); at >= 0;
                 at = text.indexOf (at + 1, "make_unique<juce::FileChooser>"))
            {
                ++found;
                // The call's arguments, up to the closing bracket of the construction.
                int depth = 0, end = text.indexOfChar (at, '(');

                for (int i = end; i < text.length(); ++i)
                {
                    depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;

                    if (depth == 0)
                    {
                        end = i;
                        break;
                    }
                }

                // The start comes from there in the call, or earlier in the function that makes it.
                const auto call = text.substring (at, end + 1);
                const int functionStart = juce::jmax (0, text.substring (0, at).lastIndexOf ("\n}\n"));
                EXPECT_TRUE (text.substring (functionStart, end + 1).contains ("belvarion::choosers::"))
                    << file.getRelativePathFrom (root) << " line " << text.substring (0, at).retainCharacters ("\n").length() + 1
                    << ": " << call;
            }
        }
    }

    EXPECT_GT (found, 0) << "no chooser was found where the program keeps them";
}
