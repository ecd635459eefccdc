// The started workstation under a private X server, pressed with a real pointer (tests/app/RealPointer.h): the
// brand opens and closes the About panel at every form of the main window (its diagnostic button saying what it
// did), an empty scene is saved by the first
// press, the Stage page's "▶ Ouvir" says why it cannot play, the note monitor's "NORD STAGE 4" chip shows outside
// the rail and its press opens the Nord panel, and a second start brings the running window to the front of another
// window and ends with its own line, which names the running one's folders when they are not its own.

#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "scenes/PerformanceDock.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace belvarion::test;

namespace clickEndToEnd
{

namespace
{
    class ClickEndToEnd : public PointerEndToEnd
    {
    };

    juce::String windowLineOf (const juce::StringArray& lines)
    {
        for (const auto& l : lines)
            if (l.startsWith ("WINDOW: outer="))
                return l;

        return {};
    }

    const char* const aboutSignature = "Enviar log de diagn\xc3\xb3stico";

    /** Where the note monitor draws its "NORD STAGE 4" chip when it draws it: the dock's own areas for its size,
        taken to the screen at the window's scale. */
    juce::Rectangle<int> nordChipOnScreen (juce::Rectangle<int> dockOnScreen, double scale)
    {
        PerformanceDock dock (std::make_shared<PianoVisualState>());
        dock.onShowStagePanel = [] {};
        dock.onShowEffects = [] {};
        dock.mostrarBotaoNord = true;
        dock.setBounds (0, 0, juce::roundToInt (dockOnScreen.getWidth() / scale), juce::roundToInt (dockOnScreen.getHeight() / scale));
        const auto chip = dock.calcularAreas().nord.toDouble() * scale;
        return chip.toNearestInt() + dockOnScreen.getPosition();
    }

    /** The share of a region's pixels in the chip's reds (its outline and text), which nothing else near it uses. */
    float chipRedShare (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());
        int red = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                red += c.getRed() > 120 && c.getRed() > c.getGreen() + 70 && c.getRed() > c.getBlue() + 50 ? 1 : 0;
            }

        return area.isEmpty() ? 0.0f : (float) red / (float) (area.getWidth() * area.getHeight());
    }
}

TEST_F (ClickEndToEnd, ThePressOnTheBrandOpensTheAboutPanelAndTheNextClosesIt)
{
    // The rail, the desktop shell without it, and the classic form each place the brand in their own way.
    for (const char* size : { "1280x720", "950x700", "800x700" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        const auto windowLine = windowLineOf (lines);
        ASSERT_TRUE (windowLine.isNotEmpty()) << lines.joinIntoString ("\n");

        ControlsOnScreen controls (app, &lines);
        const auto about = juce::String::fromUTF8 (aboutSignature);
        const auto brand = mainBrandOnScreen (windowLine, size);
        ASSERT_TRUE (RealPointer::click (brand));

        EXPECT_TRUE (controls.waitFor (about).has_value()) << "the About panel did not open at " << brand.toString();

        // Still open a moment later: the press is taken once, not opened and closed again.
        juce::Thread::sleep (500);
        EXPECT_TRUE (controls.waitFor (about, {}, 1000).has_value());

        // The diagnostic button says on the card what it did (a self-test has no log file to send).
        ASSERT_TRUE (controls.click (about));
        EXPECT_TRUE (controls.waitFor (juce::String::fromUTF8 ("Neste modo o log não vai para um arquivo: não há log para enviar.")).has_value());
        keepScreen (juce::String ("click-about-") + size);

        ASSERT_TRUE (RealPointer::click (brand));
        EXPECT_TRUE (controls.waitUntilGone (about)) << "the second press closes it";

        quit (app);
    }
}

TEST_F (ClickEndToEnd, ThePickerOpensFromAnEmptyChannelAndItsOrganOpensItsEditorWithReadableControlsAtEverySize)
{
    // The picker's long commands ("Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...") break onto more lines where a
    // row is too narrow for them (the lines are measured in tests/ui/picker); here they are shown for a person to look
    // at, found by typing in the picker the way a player does. The organ it loads opens its editor, whose drive and
    // reverb are a knob large enough to read and take, or a flat slider with its value beside it.
    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);

        // Each size from a first start, its channel 1 empty (the organ the previous one loaded is saved).
        emptyTheQaFolders();

        keepWorkstationOffTheInternet();
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        ASSERT_TRUE (controls.click ("Escolher timbre", "emptyChannelAdd"));
        ASSERT_TRUE (controls.waitFor ({}, "timbrePickerClose").has_value()) << lines.joinIntoString ("\n");
        // Typed once the picker is drawn, as a player who sees it types.
        settledScreen();
        keepScreen (juce::String ("click-picker-") + size);

        for (const auto* key : { "i", "m", "p", "o", "r", "t" })
            ASSERT_TRUE (RealPointer::typeKey (key));

        keepScreen (juce::String ("click-picker-importar-") + size);
        ASSERT_TRUE (controls.click ({}, "timbrePickerClose"));
        EXPECT_TRUE (controls.waitUntilGone (juce::String::fromUTF8 ("\xc3\x97"))) << "the picker closes";

        // The first entry, the tonewheel organ, picked and loaded: its editor opens over the console.
        ASSERT_TRUE (controls.click ("Escolher timbre", "emptyChannelAdd"));
        ASSERT_TRUE (controls.click ("Carregar no canal 1"));

        for (const auto* name : { "Drive", "Reverb" })
        {
            const auto slider = controls.waitFor (name);
            ASSERT_TRUE (slider.has_value()) << name << ": " << lines.joinIntoString ("\n");
            const auto b = slider->bounds;

            // A knob takes at most 96 pixels square with its value box of 20 below it, drawn 10 pixels inside.
            if (b.getWidth() <= 96)
                EXPECT_GE (juce::jmin (b.getWidth(), b.getHeight() - 20) - 10, 40) << name << " is a knob of " << b.toString();
            else
                EXPECT_GE (b.getHeight(), 22) << name << " lies flat in " << b.toString() << ", too low for its value";
        }

        keepScreen (juce::String ("click-organ-editor-") + size);
        quit (app);
    }
}

TEST_F (ClickEndToEnd, AnEmptySceneIsSavedByTheFirstPress)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("Cenas", "navScenes"));
    ASSERT_TRUE (controls.click ("Salvar som atual nesta cena"));
    EXPECT_TRUE (controls.waitForLine ("LIVE: cena 1 gravada")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitFor ("Salvar som atual aqui").has_value());

    quit (app);
}

TEST_F (ClickEndToEnd, TheStagePagesListenButtonSaysWhyNothingCanPlay)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    // A first start has no Nord sound on any layer.
    ASSERT_TRUE (controls.click ("Stage", "navStage"));
    ASSERT_TRUE (controls.click (juce::String::fromUTF8 ("\xe2\x96\xb6 Ouvir")));
    EXPECT_TRUE (controls.waitForLine (juce::String::fromUTF8 ("NORD_OUVIR: Nenhum som Nord carregado nesta camada. Escolha um no "
                                                               "Catálogo Nord ou em Importar… para ouvir a prévia.")))
        << lines.joinIntoString ("\n");
    keepScreen ("click-stage-ouvir");

    quit (app);
}

TEST_F (ClickEndToEnd, TheNoteMonitorsNordChipShowsOutsideTheRailAndItsPressOpensTheNordPanel)
{
    struct Case { const char* size; bool rail; };

    for (const auto& c : { Case { "950x700", false }, Case { "1280x720", true } })
    {
        SCOPED_TRACE (c.size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, c.size, lines)) << lines.joinIntoString ("\n");
        const auto content = mainContentOnScreen (windowLineOf (lines), c.size);
        ASSERT_FALSE (content.isEmpty()) << lines.joinIntoString ("\n");
        const auto scale = computeScaledLayout (content.getWidth(), content.getHeight()).scale;
        ControlsOnScreen controls (app, &lines);

        // "Notas" puts the note monitor in the bottom band (a first start shows the channel effects there); the
        // choice is kept for the next start. The band's content shows in the same answer as its "Notas".
        std::optional<ScreenControl> dock;
        bool notesShown = false;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;
             ! dock.has_value() && ! notesShown && juce::Time::getMillisecondCounter() < end;)
        {
            for (const auto& shown : controls.now())
            {
                if (shown.id == "performanceDock")
                    dock = shown;

                notesShown = notesShown || shown.text == "Notas";
            }

            if (! dock.has_value() && ! notesShown)
                juce::Thread::sleep (ControlsOnScreen::pollMs);
        }

        if (! dock.has_value())
        {
            ASSERT_TRUE (controls.click ("Notas"));
            dock = controls.waitFor ({}, "performanceDock");
        }

        ASSERT_TRUE (dock.has_value()) << lines.joinIntoString ("\n");
        const auto chip = nordChipOnScreen (dock->bounds, scale);
        ASSERT_FALSE (chip.isEmpty()) << "the band is wide enough for the chip";
        ASSERT_TRUE (dock->bounds.contains (chip));

        // The dock is drawn (its resting keyboard is light), and the chip's reds show only outside the rail.
        ASSERT_TRUE (pumpUntil ([&] { return meanBrightness (grabScreen(), dock->bounds) > 40.0f; }, waitBoundMs));
        settledScreen();

        if (c.rail)
            EXPECT_LT (chipRedShare (grabScreen(), chip), 0.005f) << "the rail has no chip";
        else
            EXPECT_TRUE (pumpUntil ([&] { return chipRedShare (grabScreen(), chip) > 0.05f; }, waitBoundMs))
                << "the chip is drawn at " << chip.toString() << ": " << chipRedShare (grabScreen(), chip);

        keepScreen (juce::String ("click-nord-chip-") + c.size);

        if (! c.rail)
        {
            // Pressed over the scenes page, it puts the page away and opens the Nord panel over the console.
            ASSERT_TRUE (controls.click ("Cenas", "navScenes"));
            const auto sceneSlot = controls.waitFor ("Salvar som atual nesta cena");
            ASSERT_TRUE (sceneSlot.has_value()) << "the scenes page opened";
            // The Nord panel's "▶ Ouvir" tells it apart.
            const auto listen = juce::String::fromUTF8 ("\xe2\x96\xb6 Ouvir");
            ASSERT_FALSE (controls.waitFor (listen, {}, 500).has_value()) << "the Nord panel is not open yet";

            ASSERT_TRUE (RealPointer::click (chip.getCentre()));
            EXPECT_TRUE (controls.waitFor (listen).has_value()) << lines.joinIntoString ("\n");
            EXPECT_TRUE (controls.waitUntilGone ("Salvar som atual nesta cena")) << "the scenes page went away";
            keepScreen ("click-nord-chip-pressed");
        }

        quit (app);
    }
}

TEST_F (ClickEndToEnd, ASecondStartBringsTheRunningWindowToTheFrontAndSaysSo)
{
    ChildRunner first;
    juce::StringArray lines;
    ASSERT_TRUE (start (first, "1280x720", lines)) << lines.joinIntoString ("\n");
    const auto content = mainContentOnScreen (windowLineOf (lines), "1280x720");
    ASSERT_FALSE (content.isEmpty());
    const auto middle = juce::Rectangle<int> (40, 40).withCentre (content.getCentre());
    const juce::Colour cover (0xffff00ffu);

    // Another program's window covers the workstation.
    CoveringWindow other (cover);
    ASSERT_TRUE (other.isShown());
    ASSERT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), middle, cover) > 0.99f; }, waitBoundMs));

    ChildRunner second;
    ASSERT_TRUE (second.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (second.waitForExit (waitBoundMs));
    const auto secondLines = second.readRemainingLines (waitBoundMs);
    EXPECT_TRUE (second.exitedNormally());
    EXPECT_EQ (second.exitCode(), 0);
    EXPECT_EQ (secondLines.joinIntoString ("\n"), juce::String::fromUTF8 ("Belvarion já está aberto: a janela aberta foi chamada para a frente."));

    ControlsOnScreen controls (first, &lines);
    EXPECT_TRUE (controls.waitForLine ("INSTANCIA: nova abertura recusada; janela principal trazida para a frente"))
        << lines.joinIntoString ("\n");

    // The workstation is drawn over the other window again.
    EXPECT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), middle, cover) < 0.01f; }, waitBoundMs));
    keepScreen ("click-second-start");

    quit (first);
}

// The framework refuses a second start whatever its folders: one with another settings and data folder reaches the
// running workstation all the same, brings it forward, and says which folders that one has.
TEST_F (ClickEndToEnd, ASecondStartWithOtherFoldersSaysWhichFoldersTheOpenOneHas)
{
    ChildRunner first;
    juce::StringArray lines;
    ASSERT_TRUE (start (first, "1280x720", lines)) << lines.joinIntoString ("\n");

    const auto ownSettings = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SETTINGS_DIR", {});
    const auto ownData = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DATA_DIR", {});
    ChildRunner second;
    setEnv ("BELVARION_QA_SETTINGS_DIR", freshFolder ("second-start-settings").getFullPathName());
    setEnv ("BELVARION_QA_DATA_DIR", freshFolder ("second-start-data").getFullPathName());
    const bool started = second.start ({ BELVARION_EXECUTABLE });
    setEnv ("BELVARION_QA_SETTINGS_DIR", ownSettings);
    setEnv ("BELVARION_QA_DATA_DIR", ownData);
    ASSERT_TRUE (started);
    ASSERT_TRUE (second.waitForExit (waitBoundMs));

    EXPECT_TRUE (second.exitedNormally());
    EXPECT_EQ (second.exitCode(), 0);
    EXPECT_EQ (second.readRemainingLines (waitBoundMs).joinIntoString ("\n"),
               juce::String::fromUTF8 ("Belvarion já está aberto com outras pastas (configurações em ") + ownSettings
                   + "; dados em " + ownData + "): a janela aberta foi chamada para a frente.");

    ControlsOnScreen controls (first, &lines);
    EXPECT_TRUE (controls.waitForLine ("INSTANCIA: nova abertura recusada; janela principal trazida para a frente"))
        << lines.joinIntoString ("\n");
    quit (first);
}

} // namespace clickEndToEnd
