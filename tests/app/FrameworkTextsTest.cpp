// The framework's own texts the player can meet (the file chooser, alert buttons, the text editor's menu, the
// plug-in scanner's messages) read in Portuguese: every text those framework sources mark for translation has a
// translation in the table the look installs. The texts are read from the framework's sources, so a text the
// framework adds or words differently shows up here instead of in English on stage.

#include "tests/app/SourceTextLiterals.h"

#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

namespace
{
using belvarion::test::readStringLiterals;

// The framework sources whose texts reach the player: module-relative paths.
const char* const sourcesThePlayerMeets[] = {
    "juce_gui_basics/filebrowser/juce_FileBrowserComponent.cpp",
    "juce_gui_basics/filebrowser/juce_FileChooserDialogBox.cpp",
    "juce_gui_basics/filebrowser/juce_FilenameComponent.cpp",
    "juce_gui_basics/filebrowser/juce_FileSearchPathListComponent.cpp",
    "juce_gui_basics/windows/juce_AlertWindow.cpp",
    "juce_gui_basics/windows/juce_ThreadWithProgressWindow.cpp",
    "juce_gui_basics/native/juce_linux_Windowing.cpp",
    "juce_gui_basics/widgets/juce_TextEditor.cpp",
    "juce_gui_basics/widgets/juce_ComboBox.cpp",
    "juce_gui_basics/widgets/juce_TableListBox.cpp",
    "juce_gui_basics/widgets/juce_Slider.cpp",
    "juce_gui_basics/buttons/juce_Button.cpp",
    "juce_gui_basics/properties/juce_PropertyPanel.cpp",
    "juce_audio_processors/scanning/juce_PluginListComponent.cpp",
    "juce_audio_processors/format/juce_AudioPluginFormat.cpp",
    "juce_audio_processors/format/juce_AudioPluginFormatManager.cpp",
    "juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp",
};

/** The texts a framework source marks for translation: the literals given to TRANS and NEEDS_TRANS. */
juce::StringArray markedTexts (const juce::String& source)
{
    juce::StringArray texts;

    for (int at = source.indexOf ("TRANS"); at >= 0; at = source.indexOf (at + 5, "TRANS"))
    {
        // The call's argument list, up to the bracket that closes it (brackets inside literals are rare and
        // would only cut a text short, which then shows up as missing).
        const int open = source.indexOfChar (at, '(');
        if (open < 0 || source.substring (at + 5, open).trim().isNotEmpty())
            continue;

        int depth = 0, close = open;
        bool inText = false;
        for (; close < source.length(); ++close)
        {
            const auto c = source[close];
            if (c == '"' && source[close - 1] != '\\')
                inText = ! inText;
            else if (! inText && c == '(')
                ++depth;
            else if (! inText && c == ')' && --depth == 0)
                break;
        }

        const auto literals = readStringLiterals (source.substring (open + 1, close));
        if (! literals.empty() && literals.front().text.isNotEmpty())
            texts.addIfNotAlreadyThere (literals.front().text);
    }

    return texts;
}

struct PortugueseStrings
{
    PortugueseStrings() { RoroVazuRozUder::installPortugueseStrings(); }
    ~PortugueseStrings() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

} // namespace

TEST (FrameworkTexts, EveryTextOfTheWidgetsThePlayerMeetsIsTranslated)
{
    const PortugueseStrings portuguese;
    const juce::File modules (BELVARION_JUCE_MODULES_DIR);

    for (auto* path : sourcesThePlayerMeets)
    {
        const auto file = modules.getChildFile (path);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        const auto texts = markedTexts (file.loadFileAsString());
        EXPECT_FALSE (texts.isEmpty()) << "no text marked for translation read in " << path;

        // In the table, not merely unchanged: some words read the same in Portuguese ("OK").
        const auto& table = juce::LocalisedStrings::getCurrentMappings()->getMappings();
        for (const auto& text : texts)
            EXPECT_TRUE (table.containsKey (text)) << path << ": \"" << text << "\" has no Portuguese text";
    }
}

TEST (FrameworkTexts, TheFileChooserAndItsQuestionsReadInPortuguese)
{
    const PortugueseStrings portuguese;

    // The dialog's own words, as the framework puts them together.
    struct Case { const char* english; const char* portuguese; };
    const Case cases[] = {
        { "Open", "Abrir" },
        { "Save", "Salvar" },
        { "file:", "arquivo:" },
        { "Cancel", "Cancelar" },
        { "New Folder", "Nova pasta" },
        { "Select All", "Selecionar tudo" },
        { "Yes", "Sim" },
        { "No", "N\xc3\xa3o" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TRANS (c.english), juce::String::fromUTF8 (c.portuguese)) << c.english;

    // A translation with quotes and a name put in keeps both.
    EXPECT_EQ (TRANS ("Are you sure you want to scan the folder \"XYZ\"?").replace ("XYZ", "/opt/vst3"),
               "Deseja mesmo escanear a pasta \"/opt/vst3\"?");
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "mapa.json"),
               juce::String::fromUTF8 ("J\xc3\xa1 existe um arquivo chamado: mapa.json"));

    // The framework's own file browser shows them.
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr, nullptr);
    EXPECT_EQ (browser.getActionVerb(), "Abrir");

    juce::FileBrowserComponent saver (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                      juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr, nullptr);
    EXPECT_EQ (saver.getActionVerb(), "Salvar");
}

TEST (FrameworkTexts, TheFileBrowsersLabelShowsWholeInTheLook)
{
    // "arquivo:" is wider than the "file:" the framework's layout leaves room for: the look makes the room.
    const PortugueseStrings portuguese;
    RoroVazuRozUder look;

    for (const int width : { 420, 640, 900 })
    {
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                            juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr, nullptr);
        browser.setLookAndFeel (&look);
        browser.setSize (width, 400);

        juce::Label* label = nullptr;
        for (auto* child : browser.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getAttachedComponent() != nullptr)
                label = l;

        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), "arquivo:");
        const auto font = look.getLabelFont (*label);
        const auto needed = font.getStringWidthFloat (label->getText()) + (float) label->getBorderSize().getLeftAndRight();
        EXPECT_GE ((float) label->getWidth(), needed) << "at width " << width;
        EXPECT_GE (label->getX(), 0);
        EXPECT_LE (label->getRight(), label->getAttachedComponent()->getX());
        browser.setLookAndFeel (nullptr);
    }
}
