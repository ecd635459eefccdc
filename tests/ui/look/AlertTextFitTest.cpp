// Alert boxes whose text shows whole at every window size: the program's longest boxes made by the default look,
// laid out by the framework against a screen as wide as the window (a player's 960 × 600 screen) and against a wide
// screen with a smaller window, keep every line of their title and message inside the box and above its buttons,
// lose no word, and break a long folder path after its slashes. The buttons of one box share one face.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/AlertTextFit.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::alerttext;

namespace belvarion::test::look
{
    void ignoreXErrors();
}

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The default look, keeping the text layout the framework hands it to draw. */
    struct MeasuringLook : public RoroVazuRozUder
    {
        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& area,
                           juce::TextLayout& layout) override
        {
            laidOutWidth = layout.getWidth();
            laidOutHeight = layout.getHeight();
            RoroVazuRozUder::drawAlertBox (g, alert, area, layout);
        }

        float laidOutWidth = 0.0f, laidOutHeight = 0.0f;
    };

    struct Box
    {
        const char* name;
        juce::MessageBoxIconType icon;
        juce::String title, message;
        juce::StringArray buttons;
    };

    /** The program's boxes with their longest texts. */
    std::vector<Box> programBoxes()
    {
        using Icon = juce::MessageBoxIconType;
        return {
            { "stage test with failures", Icon::WarningIcon, u8 ("TESTE DE PALCO"),
              u8 ("ATENÇÃO: confira os itens abaixo\nÁudio: system (JACK)\n48000 Hz · bloco 128 (2,7 ms) · carga 14%\n"
                  "Falhas de áudio: 3 desde que o aparelho abriu, 1 durante o teste — cada uma é um corte curto no som "
                  "(o computador não entregou o áudio a tempo); se aumentarem, escolha um bloco maior em Áudio e MIDI e "
                  "feche outros programas\nTom de teste: 440 Hz a −20 dBFS por 1 s nas 2 saídas\n"
                  "MIDI: nenhuma entrada vista — confira o cabo do teclado"),
              { "OK" } },
            { "replace a scene", Icon::WarningIcon, u8 ("Substituir cena 10"),
              u8 ("A cena \"Abertura do culto de domingo à noite\" já tem um som gravado. Gravar o som atual no lugar "
                  "dele? Para voltar ao som de antes, toque em DESFAZER."),
              { "Substituir", "Cancelar" } },
            { "session not imported", Icon::WarningIcon, u8 ("Sessão não importada"),
              u8 ("O arquivo de cenas deste computador é de uma versão mais nova ou está danificado e está protegido. "
                  "Nada foi substituído."),
              { "Entendi" } },
            { "load failure", Icon::WarningIcon, u8 ("Erro ao carregar plugin"),
              u8 ("Grand Piano Worship Edition:\nO plugin não abriu: /home/ministerio-de-louvor/.vst3/Grand Piano Worship "
                  "Edition.vst3/Contents/x86_64-linux/Grand Piano Worship Edition.so não pôde ser carregado."),
              { "OK" } },
            { "scan alert", Icon::InfoIcon, u8 ("Varredura concluída"),
              u8 ("Os arquivos a seguir pareciam ser plugins, mas não carregaram corretamente:\n\nGrand Piano Worship "
                  "Edition.vst3, Vavazoz Pads Collection.vst3, Órgão de Tubos da Catedral.vst3, Strings Ensemble "
                  "Deluxe.vst3"),
              { "OK" } },
            { "playback question", Icon::QuestionIcon, "PLAYBACK", u8 ("Há stems no playback: trocar por outros ou parar?"),
              { "Trocar stems", "Parar", "Cancelar" } },
            { "continuous pad not installed", Icon::InfoIcon, u8 ("Pad Contínuo"),
              u8 ("Pad Contínuo não instalado.\n\nBaixe o pack em Bibliotecas, importe um Pad Nord "
                  "(.nsmp/.nsmp3/.nsmp4/.ns4y/.ns4b) ou coloque seus arquivos WAV na pasta "
                  "/home/ministerio-de-louvor/Belvarion Pads (ou numa pasta 'Belvarion Pads' em "
                  "/home/ministerio-de-louvor/Documents ou /home/ministerio-de-louvor/Music), com estes sete nomes, um "
                  "por nota: C.wav, D.wav, E.wav, F.wav, G.wav, A.wav e B.wav."),
              { "Abrir Bibliotecas", "Importar Pad Nord...", u8 ("Agora não") } },
            { "recovery notice", Icon::WarningIcon, u8 ("Abertura em modo seguro"),
              u8 ("A última abertura terminou de forma anormal, então abrimos em modo seguro, sem restaurar o setup de "
                  "áudio nem a cadeia de plugins. Reescolha o driver em Configurações de áudio.\n\nGuardado à parte na "
                  "pasta /home/ministerio-de-louvor/.config/Belvarion/uma-pasta-com-um-nome-bem-comprido-para-caber/"
                  "configuracoes:\n• audioSetup.recovered-20261218-090000.xml (setup de áudio)"),
              { "Entendi" } },
            { "no icon", Icon::NoIcon, u8 ("Plugins desativados protegidos"),
              u8 ("O Belvarion não conseguiu criar a cópia de segurança da lista antiga. Os plugins continuam desativados "
                  "e nenhuma lista foi apagada. Verifique o acesso à pasta de configuração e tente abrir Plugins "
                  "novamente."),
              { "OK" } },
        };
    }

    std::unique_ptr<juce::AlertWindow> makeBox (juce::LookAndFeel& look, const Box& box, juce::Component* owner)
    {
        return std::unique_ptr<juce::AlertWindow> (look.createAlertWindow (box.title, box.message, box.buttons[0],
                                                                           box.buttons[1], box.buttons[2], box.icon,
                                                                           box.buttons.size(), owner));
    }

    /** The words of a text, without the spaces and line breaks between them. */
    juce::String wordsOf (const juce::String& text) { return text.removeCharacters (" \n"); }

    /** The message a box shows, as it tells it to a screen reader after its title. */
    juce::String messageOf (const juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }
}

TEST (AlertTextFit, TheProgramsBoxesShowEveryLineInsideTheBoxAtEveryWindowSize)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    belvarion::test::look::ignoreXErrors();
    MeasuringLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    struct Size { int w, h; };

    for (const auto size : { Size { 960, 600 }, Size { 1280, 720 }, Size { 1920, 1080 } })
    {
        // The program's window on the screen; the boxes belong to it.
        juce::Component window;
        window.setSize (size.w, size.h);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        belvarion::test::pumpMessages (50);

        for (const auto& box : programBoxes())
        {
            const auto alert = makeBox (look, box, &window);

            // The message keeps every word, in order; the title, short enough for any box, is left as it is (it is
            // also the name of the box's window, by which the system and its user find it).
            EXPECT_EQ (wordsOf (messageOf (*alert)), wordsOf (box.message)) << box.name;
            EXPECT_EQ (alert->getName(), box.title) << box.name;

            // As the framework lays it out on the screen the test runs on (wider than the window), and on a screen
            // as wide as the window, as a player's screen of that size is.
            for (const bool screenAsWide : { false, true })
            {
                SCOPED_TRACE (juce::String (box.name) + " " + juce::String (size.w) + "x" + juce::String (size.h)
                              + (screenAsWide ? " on a screen as wide" : " on a wider screen"));
                juce::Component screen;
                screen.setSize (size.w, size.h);

                if (screenAsWide)
                {
                    screen.addAndMakeVisible (*alert);
                    alert->sendLookAndFeelChange();
                }

                look.laidOutWidth = look.laidOutHeight = 0.0f;
                const auto picture = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
                ASSERT_GT (look.laidOutWidth, 0.0f);

                // The look draws the text from 1 + the icon column (80) in; it stays 8 pixels clear of the right edge.
                const int textLeft = 1 + (box.icon == juce::MessageBoxIconType::NoIcon ? 0 : 80);
                const float room = box.icon == juce::MessageBoxIconType::NoIcon ? (float) alert->getWidth() - 16.0f
                                                                                : (float) (alert->getWidth() - textLeft - 8);
                EXPECT_LE (look.laidOutWidth, room) << "the text runs past the box's edge: " << messageOf (*alert);
                EXPECT_LE (alert->getWidth(), size.w) << "the box is wider than the window";

                // From its top line at 30 down to the buttons.
                int buttonsTop = alert->getHeight();

                for (auto* child : alert->getChildren())
                    if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                        buttonsTop = juce::jmin (buttonsTop, child->getY());

                EXPECT_LE (30.0f + look.laidOutHeight, (float) buttonsTop) << "the text runs under the buttons";
                screen.removeChildComponent (alert.get());
            }
        }

        window.removeFromDesktop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (AlertTextFit, ALongPathBreaksAfterItsSlashesAndAShortTextStaysAsItIs)
{
    const juce::Font title (18.0f, juce::Font::bold), font (16.0f);
    const auto message = u8 ("A última abertura terminou de forma anormal, então abrimos em modo seguro, sem restaurar o "
                             "setup de áudio nem a cadeia de plugins. Reescolha o driver em Configurações de áudio.\n\n"
                             "Guardado à parte na pasta "
                             "/home/ministerio-de-louvor/.config/Belvarion/uma-pasta-com-um-nome-bem-comprido-para-caber/configuracoes:");

    // Where the framework's own layout fits, nothing is changed.
    EXPECT_EQ (widestLineFor ({ 1920, 1920 }, title, font, "Aviso", u8 ("Tudo certo."), true), 0);
    EXPECT_EQ (wrap (u8 ("Tudo certo."), font, 200), u8 ("Tudo certo."));

    // A small window bounds the box even on a large screen.
    EXPECT_GT (widestLineFor ({ 1920, 960 }, title, font, "Aviso", message, true), 0);

    const auto fitted = fit ({ 960, 960 }, title, font, "Aviso", message, true);
    bool brokeAfterSlash = false;

    for (const auto& line : juce::StringArray::fromLines (fitted.message))
    {
        EXPECT_LE (font.getStringWidthFloat (line), (float) (672 - 120)) << line;
        brokeAfterSlash = brokeAfterSlash || (line.endsWith ("/") && line.contains ("ministerio"));
    }

    EXPECT_TRUE (brokeAfterSlash) << fitted.message;
    EXPECT_EQ (wordsOf (fitted.message), wordsOf (message)) << "only line breaks were added";
    EXPECT_TRUE (fitted.message.contains ("\n\nGuardado")) << "the empty line between paragraphs stays";
}

TEST (AlertTextFit, TheButtonsOfABoxShareOneFace)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    belvarion::test::look::ignoreXErrors();
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    for (const auto& box : programBoxes())
    {
        if (box.buttons.size() < 2)
            continue;

        const auto alert = makeBox (look, box, nullptr);
        std::vector<juce::TextButton*> buttons;

        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (b);

        ASSERT_EQ ((int) buttons.size(), box.buttons.size()) << box.name;
        const auto first = look.getTextButtonFont (*buttons[0], buttons[0]->getHeight());

        for (auto* b : buttons)
        {
            SCOPED_TRACE (juce::String (box.name) + ": \"" + b->getButtonText() + "\" " + juce::String (b->getWidth()) + " wide");
            const auto font = look.getTextButtonFont (*b, b->getHeight());
            EXPECT_FLOAT_EQ (font.getHeight(), first.getHeight());
            EXPECT_EQ (font.isBold(), first.isBold());

            // The framework's indents at both ends leave room for the whole text.
            EXPECT_LE (font.getStringWidthFloat (b->getButtonText()), (float) b->getWidth() - font.getHeight());
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
