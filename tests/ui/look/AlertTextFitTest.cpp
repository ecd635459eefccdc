// Alert messages broken into lines that fit beside an alert's icon column on narrow screens: no line wider than
// the box shows, no word lost, a long folder path broken after its slashes.

#include "ui/look/AlertTextFit.h"

#include <gtest/gtest.h>

using namespace belvarion::alerttext;

TEST (AlertTextFit, EveryLineFitsTheBoxOfItsScreenAndNoWordIsLost)
{
    const juce::Font font (15.0f);
    const auto message = juce::String::fromUTF8 (
        "A última abertura terminou de forma anormal, então abrimos em modo seguro, sem restaurar o setup de áudio nem "
        "a cadeia de plugins. Reescolha o driver em Configurações de áudio.\n\nGuardado à parte na pasta "
        "/home/ministerio-de-louvor/.config/Belvarion/uma-pasta-com-um-nome-bem-comprido-para-caber/configuracoes:\n"
        "• audioSetup.recovered-20261218-090000.xml (setup de áudio)");

    // Where the framework's own layout fits, nothing is changed.
    for (const int screen : { 1280, 1920 })
        EXPECT_EQ (widestLineFor (screen, font, message), 0) << screen;

    for (const int screen : { 800, 960 })
    {
        SCOPED_TRACE (screen);
        const int widest = widestLineFor (screen, font, message);
        ASSERT_GT (widest, 0);
        EXPECT_LE (widest + 80 + 40, (int) (screen * 0.7f)) << "the line and the icon column fit the box";

        const auto fitted = wrap (message, font, widest);

        for (const auto& line : juce::StringArray::fromLines (fitted))
            EXPECT_LE (font.getStringWidthFloat (line), (float) widest) << line;

        // Only line breaks were added: the words, and the paragraphs, are all there in order.
        auto flattened = [] (const juce::String& text)
        { return text.replace ("\n", " ").replace ("/ ", "/").removeCharacters (" "); };
        EXPECT_EQ (flattened (fitted), flattened (message));
        EXPECT_TRUE (fitted.contains ("\n\nGuardado")) << "the empty line between paragraphs stays";
    }

    // On a narrow screen the path breaks after a slash, not inside a folder's name.
    const auto narrow = wrap (message, font, widestLineFor (960, font, message));
    bool brokeAfterSlash = false;

    for (const auto& line : juce::StringArray::fromLines (narrow))
        brokeAfterSlash = brokeAfterSlash || (line.endsWith ("/") && line.contains ("ministerio"));

    EXPECT_TRUE (brokeAfterSlash) << narrow;

    // A short message is left as it is.
    EXPECT_EQ (widestLineFor (960, font, "Tudo certo."), 0);
    EXPECT_EQ (wrap ("Tudo certo.", font, 200), "Tudo certo.");
}
