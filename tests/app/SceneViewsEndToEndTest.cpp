// The scene on air in the started workstation under a private X server, pressed with a real pointer
// (tests/app/RealPointer.h) at the 1920 × 1080, 1280 × 720 and 960 × 600 windows: after "GRAVAR SOM ATUAL" on scene 2
// and "CARREGAR CENA" on scene 1 on the session page, the header's chips (or, in the compact window, the row of scene
// buttons) light scene 1, and a press on scene 2 brings scene 2; after "PIANO SEGURO" over scene 2 its chip says the
// desk holds another sound and a press on it brings scene 2 back; and "PRÓXIMA" and "ANTERIOR" step past an empty
// scene of the setlist, saying it is empty, and walk a setlist that comes back to a scene to its end; in the compact
// window the row's key of the scene on air wears the amber ring and "+ AJUSTES" while the desk holds the piano's sound
// over it; and with a scenes file that cannot be written, "SALVAR DETALHES", "APAGAR", "TAP" and (in the row) a rename
// say what was not saved, why and what stays. From another first start: after "AUTO PATCH" one "Desfazer" (Control+Z
// on the mixer where the compact header has no button) puts channel 1's volume back and "Refazer" brings it again;
// then scene 1 recorded with the organ and the pad on D: the dock's PANIC (which stops the pad), the transposition
// raised and "SUSTAIN" switched on on the session page (which only the scene's engine page holds) each mark scene 1 in
// its view ("+ ajustes mantidos", the amber ring), a press on it brings it back unmarked, and "FECHAR" gives the
// compact window's row back as the page found it; and "PIANO SEGURO" pressed while scene 1 glides in keeps the piano's
// level on channel 1 after the glide. With a Nord piano on channel 1, its "KB TOUCH" set to "LIGHT" on the Stage
// page marks scene 1 the same way and a press on it brings it back, with no mark from the recall's own return of the
// piano; then "TR +" under "FX & SPLITS", which transposes the Nord program the scene's page saves, marks it with the
// program among what moved. Each result is read from the log, the scenes file, the controls on screen and
// the screen's pixels; the screens are kept for a person to look at.

#include "app/MainWindow.h"
#include "scenes/SceneStrip.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/StageSounds.h"
#include "tests/app/StageToolsRig.h"
#include "tests/app/XTestPointer.h"
#include "tests/engine/NordLoads.h"
#include "ui/padpanel/PadPanel.h"

#include <algorithm>

using namespace belvarion::test;

namespace sceneViewsEndToEnd
{

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The share of a region in the bright red the views fill the scene on air with (a scene that does not play is
        dark grey, its text white or grey). */
    float onAirShare (const juce::Image& screen, juce::Rectangle<int> area)
    {
        int red = 0, all = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++all)
            {
                const auto c = screen.getPixelAt (x, y);
                red += c.getRed() > 150 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue() ? 1 : 0;
            }

        return all > 0 ? (float) red / (float) all : 0.0f;
    }

    /** The share of a region in the amber of the ring and the word the views mark changes kept over a scene with. */
    float amberShare (const juce::Image& screen, juce::Rectangle<int> area)
    {
        int amber = 0, all = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++all)
            {
                const auto c = screen.getPixelAt (x, y);
                amber += c.getRed() > 200 && c.getGreen() > 140 && c.getGreen() < 215 && c.getBlue() < 110 ? 1 : 0;
            }

        return all > 0 ? (float) amber / (float) all : 0.0f;
    }

    juce::String windowLineOf (const juce::StringArray& lines)
    {
        for (const auto& l : lines)
            if (l.startsWith ("WINDOW: outer="))
                return l;

        return {};
    }

    int linesWith (const juce::StringArray& lines, const juce::String& text)
    {
        return (int) std::count_if (lines.begin(), lines.end(), [&text] (const juce::String& l) { return l.contains (text); });
    }

    /** Waits until the workstation has logged `text` at least `count` times. */
    bool waitForLines (ControlsOnScreen& controls, juce::StringArray& lines, const juce::String& text, int count, int timeoutMs = waitBoundMs)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
        {
            if (linesWith (lines, text) >= count)
                return true;

            if (juce::Time::getMillisecondCounter() > end)
                return false;

            controls.now (1000);
            juce::Thread::sleep (ControlsOnScreen::pollMs);
        }
    }

    /** Seven good pad sounds where the program looks for pads ("~/Belvarion Pads"). */
    juce::File padFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Belvarion Pads"); }

    void writePadFolder()
    {
        for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
            writeSineWav (padFolder().getChildFile ("pad_" + juce::String::charToString (letter) + ".wav"), 48000.0,
                          110.0 * std::pow (2.0, (letter - 'A') / 7.0), 0.3f, 2.0);
    }

    /** Scene `index` as the scenes file holds it. */
    std::unique_ptr<juce::XmlElement> sceneOnDisk (int index)
    {
        if (auto xml = juce::parseXML (belvarionSettingsFile().getSiblingFile ("live-scenes.xml")))
            for (auto* scene : xml->getChildWithTagNameIterator ("SCENE"))
                if (scene->getIntAttribute ("index", -1) == index)
                    return std::make_unique<juce::XmlElement> (*scene);

        return {};
    }

    juce::String sceneAttributeOnDisk (int index, const char* name)
    {
        const auto scene = sceneOnDisk (index);
        return scene != nullptr ? scene->getStringAttribute (name) : juce::String();
    }

    /** The continuous pad's key scene `index` holds in the scenes file; -2 when the file has no such scene. */
    int padKeyOnDisk (int index)
    {
        const auto scene = sceneOnDisk (index);
        auto* pad = scene != nullptr ? scene->getChildByName ("PAD") : nullptr;
        return pad != nullptr ? pad->getIntAttribute ("key", -2) : -2;
    }

    class SceneViewsEndToEnd : public PointerEndToEnd
    {
    protected:
        void SetUp() override
        {
            // Every size starts from a first start's state, also when the cases share one test process.
            emptyTheQaFolders();

            PointerEndToEnd::SetUp();
        }

        void TearDown() override
        {
            PointerEndToEnd::TearDown();
            padFolder().deleteRecursively();
        }

        void scenesAt (const juce::String& size);
        void changesOverTheSceneAt (const juce::String& size);
        void nordChangeOverTheSceneAt (const juce::String& size);
    };

    /** Where the header's strip draws the chip of a scene, with scenes 1 and 2 recorded (untitled), `onAir` on air
        and `kept` the scene whose desk holds another sound: the strip's own layout for its size, on the screen. */
    juce::Rectangle<int> chipOnScreen (const ScreenControl& strip, double scale, int scene, int onAir, int kept)
    {
        SceneStrip model;
        model.setSize (juce::roundToInt (strip.bounds.getWidth() / scale), juce::roundToInt (strip.bounds.getHeight() / scale));
        BelvarionLive::Banco bank {};
        bank[0].filled = bank[1].filled = true;
        model.atualizar (bank.data(), onAir);
        model.mostrarAjustesMantidos (kept);

        for (const auto& chip : model.calcular (SolmeaLiveSkin::metricsOf (model)).fichas)
            if (chip.indice == scene)
                return (chip.area.toDouble() * scale).toNearestInt() + strip.bounds.getPosition();

        return {};
    }

    /** Scene 1 on air with scene 1 alone recorded, in the one view a player presses: its chip in the header, or its
        key in the compact window's row. */
    struct SceneOneView
    {
        ControlsOnScreen& controls;
        double scale;
        bool compact;

        /** Where the view is, with the changes kept over the scene said (`kept`) or not. */
        juce::Rectangle<int> bounds (bool kept) const
        {
            if (compact)
            {
                const auto button = controls.waitFor ("Cena 1");
                return button.has_value() ? button->bounds : juce::Rectangle<int>();
            }

            const auto strip = controls.waitFor ({}, "sceneStrip");
            return strip.has_value() ? chipOnScreen (*strip, scale, 0, 0, kept ? 0 : -1) : juce::Rectangle<int>();
        }

        /** Scene 1 on air, with the changes made over it said (the strip's words, the key's amber ring) or not. */
        void expectMarked (bool kept, const char* after) const
        {
            SCOPED_TRACE (after);

            if (! compact)
            {
                const auto words = u8 ("Faixa de cenas • no ar: 01 Cena 1") + (kept ? " + ajustes mantidos" : "");
                EXPECT_TRUE (controls.waitForMatch ([&] (const ScreenControl& c) { return c.id == "sceneStrip" && c.text == words; }).has_value())
                    << "the strip reads \"" << words << "\"";
                return;
            }

            const auto key = bounds (kept);
            ASSERT_FALSE (key.isEmpty());
            const auto ring = key.withWidth (4).withSizeKeepingCentre (4, key.getHeight() / 3);
            EXPECT_TRUE (pumpUntil ([&] { return (amberShare (grabScreen(), ring) > 0.3f) == kept; }, waitBoundMs))
                << "the ring at " << ring.toString() << ": " << amberShare (grabScreen(), ring);
        }
    };

    void SceneViewsEndToEnd::scenesAt (const juce::String& size)
    {
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto content = mainContentOnScreen (windowLineOf (lines), size);
        ASSERT_FALSE (content.isEmpty()) << lines.joinIntoString ("\n");
        const auto scale = computeScaledLayout (content.getWidth(), content.getHeight()).scale;
        const bool compact = size == "960x600";
        const auto applied = [] (int scene) { return "LIVE: cena " + juce::String (scene) + " aplicada"; };

        const auto openSession = [&]
        {
            ASSERT_TRUE (controls.click ({}, "navPerformance"));
            ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
        };

        // Back at the mixer with the views of the scene on air: the header's chips, or the compact window's row of
        // scene buttons (its Live shows the row).
        const auto closeSession = [&]
        {
            ASSERT_TRUE (controls.click ("FECHAR"));
            ASSERT_TRUE (controls.waitUntilGone ("PIANO SEGURO"));

            if (compact && ! controls.waitFor ("Cenas ao vivo", {}, 1000).has_value())
                ASSERT_TRUE (controls.click ({}, "navLive"));

            if (compact)
                ASSERT_TRUE (controls.waitFor ("Cenas ao vivo").has_value()) << "the row of scene buttons";
            else
                ASSERT_TRUE (controls.waitFor ({}, "sceneStrip").has_value()) << "the header's chips";
        };

        // The view of scene n that a player presses: its chip in the header, or its button in the row.
        const auto sceneView = [&] (int scene, int onAir, int kept) -> juce::Rectangle<int>
        {
            if (compact)
            {
                const auto button = controls.waitFor ("Cena " + juce::String (scene + 1));
                return button.has_value() ? button->bounds : juce::Rectangle<int>();
            }

            const auto strip = controls.waitFor ({}, "sceneStrip");
            return strip.has_value() ? chipOnScreen (*strip, scale, scene, onAir, kept) : juce::Rectangle<int>();
        };

        // Scene on air `onAir` is lit in the view, the other scene is not, and the header's strip names it.
        const auto expectLit = [&] (int onAir, const juce::String& words, const char* what)
        {
            SCOPED_TRACE (what);
            const int other = 1 - onAir;
            const auto lit = sceneView (onAir, onAir, -1).reduced (4);
            const auto dark = sceneView (other, onAir, -1).reduced (4);
            ASSERT_FALSE (lit.isEmpty());
            ASSERT_FALSE (dark.isEmpty());
            EXPECT_TRUE (pumpUntil ([&] { return onAirShare (grabScreen(), lit) > 0.4f; }, waitBoundMs))
                << "scene " << onAir + 1 << " lit at " << lit.toString() << ": " << onAirShare (grabScreen(), lit);
            EXPECT_LT (onAirShare (grabScreen(), dark), 0.1f) << "scene " << other + 1 << " not lit at " << dark.toString();

            if (! compact)
            {
                const auto strip = controls.waitFor ({}, "sceneStrip");
                ASSERT_TRUE (strip.has_value());
                EXPECT_EQ (strip->text, u8 ("Faixa de cenas • no ar: ") + words);
            }
        };

        // Scenes 1 and 2 recorded on the session page, scene 2 last (on air), then scene 1 loaded there.
        openSession();
        ASSERT_TRUE (controls.click ("1", "performanceScene0"));
        ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
        ASSERT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 gravada", 1)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click ("2", "performanceScene1"));
        ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
        ASSERT_TRUE (waitForLines (controls, lines, "LIVE: cena 2 gravada", 1)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click ("1", "performanceScene0"));
        ASSERT_TRUE (controls.click ("CARREGAR CENA"));
        ASSERT_TRUE (waitForLines (controls, lines, applied (1), 1)) << lines.joinIntoString ("\n");
        closeSession();
        keepScreen ("scene-views-loaded-" + size);
        expectLit (0, "01 Cena 1", "scene 1 loaded on the session page");

        // A press on scene 2 brings scene 2.
        ASSERT_TRUE (RealPointer::click (sceneView (1, 0, -1).getCentre()));
        EXPECT_TRUE (waitForLines (controls, lines, applied (2), 1)) << lines.joinIntoString ("\n");
        expectLit (1, "02 Cena 2", "scene 2 pressed");

        // "PIANO SEGURO" over scene 2: scene 2 stays on air with the piano's sound kept over it, its chip says so, and
        // a press on it brings scene 2's own sound back.
        openSession();
        ASSERT_TRUE (controls.click ("PIANO SEGURO"));
        EXPECT_TRUE (waitForLines (controls, lines, "LIVE: cena 2 continua no ar com o som do PIANO SEGURO por cima", 1))
            << lines.joinIntoString ("\n");
        closeSession();

        if (! compact)
        {
            const auto strip = controls.waitFor ({}, "sceneStrip");
            ASSERT_TRUE (strip.has_value());
            EXPECT_EQ (strip->text, u8 ("Faixa de cenas • no ar: 02 Cena 2 + ajustes mantidos"));
        }

        if (compact)
        {
            // The row's key of scene 2: the amber ring at its edge and the pill of "+ AJUSTES" under its name.
            const auto key = sceneView (1, 1, 1);
            ASSERT_FALSE (key.isEmpty());
            const auto ring = key.withWidth (4).withSizeKeepingCentre (4, key.getHeight() / 3);
            const auto pill = key.reduced (key.getWidth() / 4, 0).withTrimmedTop (key.getHeight() * 2 / 3).withTrimmedBottom (4);
            EXPECT_TRUE (pumpUntil ([&] { return amberShare (grabScreen(), ring) > 0.3f; }, waitBoundMs))
                << "the ring at " << ring.toString() << ": " << amberShare (grabScreen(), ring);
            EXPECT_GT (amberShare (grabScreen(), pill), 0.3f) << "the word's pill in " << pill.toString();
            EXPECT_LT (amberShare (grabScreen(), sceneView (0, 1, 1).reduced (2)), 0.01f) << "scene 1's key has none";
        }

        keepScreen ("scene-views-safe-piano-" + size);
        ASSERT_TRUE (RealPointer::click (sceneView (1, 1, 1).getCentre()));
        EXPECT_TRUE (waitForLines (controls, lines, applied (2), 2)) << lines.joinIntoString ("\n");
        expectLit (1, "02 Cena 2", "scene 2 pressed over the emergency piano");

        // The setlist 1, 3, 2 with scene 3 never recorded: "PRÓXIMA" from scene 1 passes it, says so and brings scene 2;
        // "ANTERIOR" passes it again back to scene 1.
        openSession();

        for (const auto* key : { "1", "3", "2" })
        {
            ASSERT_TRUE (controls.click (key, "performanceScene" + juce::String (juce::String (key).getIntValue() - 1)));
            ASSERT_TRUE (controls.click ("+ SETLIST"));
        }

        ASSERT_TRUE (controls.click ("1", "performanceScene0"));
        ASSERT_TRUE (controls.click ("CARREGAR CENA"));
        ASSERT_TRUE (waitForLines (controls, lines, applied (1), 2)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click (u8 ("PRÓXIMA")));
        EXPECT_TRUE (waitForLines (controls, lines, "LIVE: setlist passou pela cena 3 vazia", 1)) << lines.joinIntoString ("\n");
        EXPECT_TRUE (waitForLines (controls, lines, applied (2), 3)) << lines.joinIntoString ("\n");
        EXPECT_EQ (controls.noticeStartingWith ("Cena 3"), u8 ("Cena 3 vazia — cena 2 no ar"));
        keepScreen ("scene-views-next-past-empty-" + size);
        ASSERT_TRUE (controls.click ("ANTERIOR"));
        EXPECT_TRUE (waitForLines (controls, lines, "LIVE: setlist passou pela cena 3 vazia", 2)) << lines.joinIntoString ("\n");
        EXPECT_TRUE (waitForLines (controls, lines, applied (1), 3)) << lines.joinIntoString ("\n");
        EXPECT_EQ (linesWith (lines, "atalho ignorado"), 0) << lines.joinIntoString ("\n");

        // The setlist comes back: 1, 3, 2, 1, 2. From scene 1 at its start "PRÓXIMA" brings scene 2, scene 1 again and
        // then the last scene 2, without going back round past the empty scene 3; "ANTERIOR" brings the second scene 1.
        for (const auto* key : { "1", "2" })
        {
            ASSERT_TRUE (controls.click (key, "performanceScene" + juce::String (juce::String (key).getIntValue() - 1)));
            ASSERT_TRUE (controls.click ("+ SETLIST"));
        }

        const int passed = linesWith (lines, "LIVE: setlist passou pela cena 3 vazia");
        ASSERT_TRUE (controls.click (u8 ("PRÓXIMA")));
        EXPECT_TRUE (waitForLines (controls, lines, applied (2), 4)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click (u8 ("PRÓXIMA")));
        EXPECT_TRUE (waitForLines (controls, lines, applied (1), 4)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click (u8 ("PRÓXIMA")));
        EXPECT_TRUE (waitForLines (controls, lines, applied (2), 5)) << lines.joinIntoString ("\n");
        EXPECT_EQ (linesWith (lines, "LIVE: setlist passou pela cena 3 vazia"), passed + 1)
            << "the setlist's end reached, not its start again:\n" << lines.joinIntoString ("\n");
        keepScreen ("scene-views-setlist-end-" + size);
        ASSERT_TRUE (controls.click ("ANTERIOR"));
        EXPECT_TRUE (waitForLines (controls, lines, applied (1), 5)) << lines.joinIntoString ("\n");
        EXPECT_EQ (linesWith (lines, "LIVE: setlist passou pela cena 3 vazia"), passed + 1) << lines.joinIntoString ("\n");
        closeSession();
        expectLit (0, "01 Cena 1", "scene 1 after ANTERIOR");

        // The scenes file can no longer be written (a folder stands in its place): "SALVAR DETALHES" and "APAGAR" say
        // what was not saved, why and what stays, in a notice drawn whole.
        const auto scenesFile = belvarionSettingsFile().getSiblingFile ("live-scenes.xml");
        ASSERT_TRUE (scenesFile.deleteFile());
        ASSERT_TRUE (scenesFile.createDirectory());
        openSession();
        ASSERT_TRUE (controls.click ("1", "performanceScene0"));
        ASSERT_TRUE (controls.click ("SALVAR DETALHES"));
        EXPECT_EQ (controls.noticeStartingWith ("SALVAR DETALHES: "),
                   u8 ("SALVAR DETALHES: detalhes da cena 1 não gravados — o disco não aceitou o arquivo de cenas (cheio ou sem "
                       "acesso); a cena ficou como estava"));
        keepScreen ("scene-views-details-not-saved-" + size);
        ASSERT_TRUE (controls.click ("APAGAR"));
        ASSERT_TRUE (controls.click ("Apagar"));
        EXPECT_EQ (controls.noticeStartingWith ("APAGAR: "),
                   u8 ("APAGAR: cena 1 não apagada — o disco não aceitou o arquivo de cenas (cheio ou sem acesso); a cena ficou "
                       "como estava"));
        EXPECT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 NAO apagada; memoria restaurada", 1)) << lines.joinIntoString ("\n");
        keepScreen ("scene-views-delete-not-saved-" + size);

        // "TAP" twice at a hand's tempo: the tempo of scene 1 is not kept, and the notice says so, not a tempo that
        // reads as kept. A pair the machine stretched past two seconds is only a first tap again: tapped once more.
        juce::String tapped;

        for (int pair = 0; pair < 4 && tapped.isEmpty(); ++pair)
        {
            ASSERT_TRUE (controls.click ("TAP"));
            juce::Thread::sleep (600);   // the tempo tapped, about 95 BPM
            ASSERT_TRUE (controls.click ("TAP"));
            tapped = controls.noticeStartingWith ("TAP: andamento de ", 3000);
        }

        EXPECT_TRUE (tapped.endsWith (u8 (" BPM da cena 1 não gravado — o disco não aceitou o arquivo de cenas (cheio ou sem "
                                          "acesso); a cena continua em 120 BPM")))
            << "\"" << tapped << "\", the notice: " << controls.noticeStartingWith ("TAP: ", 1000);
        keepScreen ("scene-views-tap-not-saved-" + size);
        closeSession();

        if (compact)
        {
            // The row's rename, from the menu of a right press on scene 1: not kept, said with why and what stays.
            const auto key = sceneView (0, 0, -1);
            ASSERT_FALSE (key.isEmpty());
            ASSERT_TRUE (RealPointer::moveTo (key.getCentre()));
            ASSERT_TRUE (xtest::button (3, true));
            ASSERT_TRUE (xtest::button (3, false));
            ASSERT_TRUE (RealPointer::typeKey ("Down"));
            ASSERT_TRUE (RealPointer::typeKey ("Return"));
            ASSERT_TRUE (controls.waitFor ({}, "sceneNameEditor").has_value()) << "the name's editor over the key";

            for (const auto* letter : { "h", "i", "n", "o", "Return" })
                ASSERT_TRUE (RealPointer::typeKey (letter));

            // (The controls' report writes a double quotation mark as a single one.)
            EXPECT_EQ (controls.noticeStartingWith ("RENOMEAR: "),
                       u8 ("RENOMEAR: cena 1 não renomeada para 'hino' — o disco não aceitou o arquivo de cenas (cheio ou sem "
                           "acesso); a cena continua sem nome"));
            EXPECT_TRUE (controls.waitFor ("Cena 1").has_value()) << "the key keeps its name";
            keepScreen ("scene-views-rename-not-saved-" + size);
        }

        ASSERT_TRUE (scenesFile.deleteRecursively());
        expectLit (0, "01 Cena 1", "scene 1 kept when its deletion was not saved");

        quit (app);
    }
}

/** The mixer's "Desfazer" after "AUTO PATCH"; and the changes a player makes over the scene on air, each marked where
    the scene on air shows and undone by a press on it. */
void SceneViewsEndToEnd::changesOverTheSceneAt (const juce::String& size)
{
    writePadFolder();
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    const auto content = mainContentOnScreen (windowLineOf (lines), size);
    ASSERT_FALSE (content.isEmpty()) << lines.joinIntoString ("\n");
    const auto scale = computeScaledLayout (content.getWidth(), content.getHeight()).scale;
    const bool compact = size == "960x600";
    const auto applied = u8 ("LIVE: cena 1 aplicada");
    bool rowBeforeSession = false;

    // The session page over the mixer, and "FECHAR" back: the compact window's row of scene buttons comes back as the
    // page found it, without a press on Live.
    const auto openSession = [&]
    {
        rowBeforeSession = compact && controls.waitFor ("Cenas ao vivo", {}, 0).has_value();
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
    };
    const auto closeSession = [&]
    {
        ASSERT_TRUE (controls.click ("FECHAR"));
        ASSERT_TRUE (controls.waitUntilGone ("PIANO SEGURO"));

        if (! compact)
        {
            ASSERT_TRUE (controls.waitFor ({}, "sceneStrip").has_value()) << "the header's chips";
            return;
        }

        if (rowBeforeSession)
            ASSERT_TRUE (controls.waitFor ("Cenas ao vivo").has_value()) << "FECHAR gives the row of scene buttons back";
        else
            ASSERT_TRUE (controls.click ({}, "navLive"));

        ASSERT_TRUE (controls.waitFor ("Cenas ao vivo").has_value()) << "the row of scene buttons";
    };

    const SceneOneView scene1 { controls, scale, compact };
    const auto sceneView = [&scene1] (bool kept) { return scene1.bounds (kept); };
    const auto expectMarked = [&scene1] (bool kept, const char* after) { scene1.expectMarked (kept, after); };

    // A press on scene 1 brings its own sound back, unmarked.
    const auto pressScene1 = [&] (int appliedBefore)
    {
        ASSERT_TRUE (RealPointer::click (sceneView (true).getCentre()));
        EXPECT_TRUE (waitForLines (controls, lines, applied, appliedBefore + 1)) << lines.joinIntoString ("\n");
        expectMarked (false, "the press on scene 1");
    };

    // "AUTO PATCH" on the fresh desk builds the organ on channel 1 at its own volume and switches the empty channels
    // off; one "Desfazer" (the header's button, or Control+Z on the mixer where the compact header has none) puts the
    // volume the player saw back, and the header's "Refazer" brings the patch's again.
    const auto channel1Level = [&]
    {
        std::optional<ScreenControl> leftmost;

        for (const auto& c : controls.now())
            if (c.id == "channelLevel" && (! leftmost.has_value() || c.bounds.getX() < leftmost->bounds.getX()))
                leftmost = c;

        return leftmost;
    };
    const auto levelReads = [&] (const juce::String& text)
    {
        return pumpUntil ([&] { const auto l = channel1Level(); return l.has_value() && l->text == text; }, waitBoundMs);
    };
    // The header's edit button, once the window's tick has lit it (its text turns white).
    const auto pressLit = [&] (const char* text)
    {
        const auto button = controls.waitFor (text);
        ASSERT_TRUE (button.has_value()) << text;
        EXPECT_TRUE (pumpUntil ([&] { return lightPixels (grabScreen(), button->bounds.reduced (2), 200) > 20; }, waitBoundMs))
            << text << " is lit";
        ASSERT_TRUE (RealPointer::click (button->bounds.getCentre()));
    };

    openSession();
    ASSERT_TRUE (controls.click ("AUTO PATCH"));
    ASSERT_TRUE (controls.click ("MONTAR"));
    ASSERT_TRUE (waitForLines (controls, lines, "AUTO PATCH: canal 1 = ", 1)) << lines.joinIntoString ("\n");
    closeSession();
    const auto patched = channel1Level();
    ASSERT_TRUE (patched.has_value()) << "channel 1 holds the organ";
    ASSERT_NE (patched->text, "+0.0 dB");
    keepScreen ("scene-changes-auto-patch-" + size);

    if (compact)
    {
        ASSERT_TRUE (RealPointer::click (patched->bounds.getCentre()));
        ASSERT_TRUE (xtest::keyWithControl ("z"));
    }
    else
    {
        pressLit ("Desfazer");
    }

    EXPECT_TRUE (levelReads ("+0.0 dB")) << "one Desfazer puts channel 1 back at +0.0 dB, not "
                                          << (channel1Level().has_value() ? channel1Level()->text : "?");
    keepScreen ("scene-changes-auto-patch-undone-" + size);

    if (! compact)
    {
        pressLit ("Refazer");
        EXPECT_TRUE (levelReads (patched->text)) << "Refazer brings the patch's volume back";
    }

    // The pad on D, and scene 1 recorded with the organ and it (on air).
    openSession();
    ASSERT_TRUE (controls.click (u8 ("PAD CONTÍNUO")));
    const auto padPanel = controls.waitFor ({}, "padPanel");
    ASSERT_TRUE (padPanel.has_value()) << lines.joinIntoString ("\n");
    const auto tiles = PadPanel::computeLayout (juce::roundToInt (padPanel->bounds.getWidth() / scale),
                                                juce::roundToInt (padPanel->bounds.getHeight() / scale), true).tiles;
    ASSERT_TRUE (RealPointer::click (padPanel->bounds.getPosition() + (tiles[2].getCentre().toDouble() * scale).roundToInt()));
    ASSERT_TRUE (controls.click ({}, "timbrePickerClose"));
    ASSERT_TRUE (pumpUntil ([&] { return ! controls.waitFor ({}, "padPanel", 0).has_value(); }, waitBoundMs));

    if (! controls.waitFor ("PIANO SEGURO", {}, 0).has_value())
        ASSERT_TRUE (controls.click ({}, "navPerformance"));

    ASSERT_TRUE (controls.click ("1", "performanceScene0"));
    ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
    ASSERT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 gravada", 1)) << lines.joinIntoString ("\n");
    ASSERT_EQ (padKeyOnDisk (0), 2) << "scene 1 holds the pad on D";

    // Scene 1 comes on air at once, without a glide that would still be setting its volumes when the next tool acts.
    ASSERT_TRUE (controls.click ({}, "performanceEditor6"));
    ASSERT_TRUE (xtest::keyWithControl ("a"));
    ASSERT_TRUE (RealPointer::typeKey ("0"));
    ASSERT_TRUE (controls.click ("SALVAR DETALHES"));
    ASSERT_TRUE (pumpUntil ([]
    {
        const auto seconds = sceneAttributeOnDisk (0, "transition");
        return seconds.isNotEmpty() && seconds.getDoubleValue() == 0.0;
    }, waitBoundMs)) << sceneAttributeOnDisk (0, "transition");

    // The dock's PANIC stops the pad: scene 1 stays on air, marked, and a press on it brings its pad back.
    ASSERT_TRUE (controls.click ({}, "stageSafetyPanic"));
    EXPECT_TRUE (waitForLines (controls, lines, "PANIC: botao fixo", 1)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 continua no ar com ajustes por cima (pad)", 1))
        << lines.joinIntoString ("\n");
    closeSession();
    expectMarked (true, "PANIC");
    keepScreen ("scene-changes-panic-" + size);
    pressScene1 (0);
    keepScreen ("scene-changes-panic-undone-" + size);

    // The transposition raised on the session page: the same.
    openSession();
    ASSERT_TRUE (controls.click ("+", "performanceTransposeUp"));
    EXPECT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 continua no ar com ajustes por cima (transposicao)", 1))
        << lines.joinIntoString ("\n");
    closeSession();
    expectMarked (true, "the transposition");
    pressScene1 (1);

    // "SUSTAIN" switched on on the session page, which the scene's engine page holds beside its mix: the same.
    openSession();
    ASSERT_TRUE (controls.click ("SUSTAIN"));
    EXPECT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 continua no ar com ajustes por cima (sustain)", 1))
        << lines.joinIntoString ("\n");
    closeSession();
    expectMarked (true, "the sustain");
    keepScreen ("scene-changes-sustain-" + size);
    pressScene1 (2);

    // Scene 1 now glides in over ten seconds. Over the emergency piano a press on it starts the glide back to the
    // organ's level, and "PIANO SEGURO" pressed meanwhile keeps its piano's level on channel 1 once the glide is over.
    openSession();
    ASSERT_TRUE (controls.click ({}, "performanceEditor6"));
    ASSERT_TRUE (xtest::keyWithControl ("a"));
    ASSERT_TRUE (RealPointer::typeKey ("1"));
    ASSERT_TRUE (RealPointer::typeKey ("0"));
    ASSERT_TRUE (controls.click ("SALVAR DETALHES"));
    ASSERT_TRUE (pumpUntil ([] { return sceneAttributeOnDisk (0, "transition").getDoubleValue() == 10.0; }, waitBoundMs))
        << sceneAttributeOnDisk (0, "transition");
    const auto pianoOn = juce::String ("PIANO SEGURO: canal 1 = ");
    ASSERT_TRUE (controls.click ("PIANO SEGURO"));
    ASSERT_TRUE (waitForLines (controls, lines, pianoOn, 1)) << lines.joinIntoString ("\n");
    closeSession();
    ASSERT_TRUE (levelReads ("+0.0 dB")) << "the piano at its level on channel 1";
    ASSERT_TRUE (RealPointer::click (sceneView (true).getCentre()));
    ASSERT_TRUE (waitForLines (controls, lines, applied, 4)) << lines.joinIntoString ("\n");
    openSession();
    ASSERT_TRUE (controls.click ("PIANO SEGURO"));
    ASSERT_TRUE (waitForLines (controls, lines, pianoOn, 2)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (waitForLines (controls, lines, "LIVE: transicao da cena 1 concluida; ficou como foi mudado por cima: canal 1", 1))
        << lines.joinIntoString ("\n");
    closeSession();
    EXPECT_TRUE (levelReads ("+0.0 dB")) << "the glide left channel 1 at the piano's level, not at "
                                          << (channel1Level().has_value() ? channel1Level()->text : "?");
    expectMarked (true, "the emergency piano during the glide");
    keepScreen ("scene-changes-piano-during-glide-" + size);

    quit (app);
}

/** Changes in the Stage page's Nord panel over the scene on air: the touch of channel 1's Nord piano and the Nord
    program's transposition, which the scene's page saves, each marked where the scene on air shows; a press on it
    brings the scene back, and the recall's own return of the piano and the program marks nothing. */
void SceneViewsEndToEnd::nordChangeOverTheSceneAt (const juce::String& size)
{
    // Channel 1 plays a Nord piano from the saved setup.
    saveSetup ([] (VedizurProcessor& engine)
    {
        ASSERT_TRUE (loadNordAndWait (engine, 0, app::installNordPiano ("Cauda.npno", "Royal Grand#XL"), {}, true));
    });

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    const auto content = mainContentOnScreen (windowLineOf (lines), size);
    ASSERT_FALSE (content.isEmpty()) << lines.joinIntoString ("\n");
    const bool compact = size == "960x600";
    const SceneOneView scene1 { controls, computeScaledLayout (content.getWidth(), content.getHeight()).scale, compact };
    const auto applied = u8 ("LIVE: cena 1 aplicada");
    const auto marked = u8 ("LIVE: cena 1 continua no ar com");

    // Back at the mixer, where the header's chips (or the compact window's row of scene buttons) show scene 1.
    const auto toTheMixer = [&]
    {
        ASSERT_TRUE (controls.click ({}, "navLive"));

        if (compact)
            ASSERT_TRUE (controls.waitFor ("Cenas ao vivo").has_value()) << "the row of scene buttons";
        else
            ASSERT_TRUE (controls.waitFor ({}, "sceneStrip").has_value()) << "the header's chips";
    };

    // Scene 1 recorded with the piano: on air.
    ASSERT_TRUE (controls.click ({}, "navPerformance"));
    ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
    ASSERT_TRUE (controls.click ("1", "performanceScene0"));
    ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
    ASSERT_TRUE (waitForLines (controls, lines, "LIVE: cena 1 gravada", 1)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (controls.click ("FECHAR"));
    ASSERT_TRUE (controls.waitUntilGone ("PIANO SEGURO"));
    const int appliedBefore = linesWith (lines, applied);

    // The piano's "KB TOUCH" set to "LIGHT" on the Stage page (its piano's settings): scene 1 stays on air, marked,
    // and a press on it brings the scene back.
    ASSERT_TRUE (controls.click ({}, "navStage"));
    ASSERT_TRUE (controls.click ("LIGHT"));
    EXPECT_TRUE (waitForLines (controls, lines, marked + " ajustes por cima (canal 1)", 1)) << lines.joinIntoString ("\n");
    keepScreen ("scene-changes-nord-touch-" + size);
    toTheMixer();
    scene1.expectMarked (true, "the Nord piano's touch");
    keepScreen ("scene-changes-nord-marked-" + size);
    ASSERT_TRUE (RealPointer::click (scene1.bounds (true).getCentre()));
    EXPECT_TRUE (waitForLines (controls, lines, applied, appliedBefore + 1)) << lines.joinIntoString ("\n");
    scene1.expectMarked (false, "the press on scene 1");
    keepScreen ("scene-changes-nord-undone-" + size);

    // "TR +" under "FX & SPLITS" transposes the Nord program the panel's edit makes of the piano: the next mark, with
    // the program among what moved, and no other (the recall's own return of the piano marked nothing).
    ASSERT_TRUE (controls.click ({}, "navStage"));
    ASSERT_TRUE (controls.click ("FX & SPLITS"));
    ASSERT_TRUE (controls.click ("TR +"));
    EXPECT_TRUE (waitForLines (controls, lines, marked, 2)) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, marked), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, "programa Nord)"), 1) << lines.joinIntoString ("\n");
    keepScreen ("scene-changes-nord-transpose-" + size);

    quit (app);
}

TEST_F (SceneViewsEndToEnd, AtTheLargestWindowAChangeOverTheSceneOnAirIsMarkedAndAPressBringsTheScene) { changesOverTheSceneAt ("1920x1080"); }
TEST_F (SceneViewsEndToEnd, AtTheRailWindowAChangeOverTheSceneOnAirIsMarkedAndAPressBringsTheScene) { changesOverTheSceneAt ("1280x720"); }
TEST_F (SceneViewsEndToEnd, AtTheSmallestWindowAChangeOverTheSceneOnAirIsMarkedAndAPressBringsTheScene) { changesOverTheSceneAt ("960x600"); }

TEST_F (SceneViewsEndToEnd, AtTheLargestWindowANordPanelChangeOverTheSceneOnAirIsMarkedAndAPressBringsTheScene) { nordChangeOverTheSceneAt ("1920x1080"); }
TEST_F (SceneViewsEndToEnd, AtTheRailWindowANordPanelChangeOverTheSceneOnAirIsMarkedAndAPressBringsTheScene) { nordChangeOverTheSceneAt ("1280x720"); }
TEST_F (SceneViewsEndToEnd, AtTheSmallestWindowANordPanelChangeOverTheSceneOnAirIsMarkedAndAPressBringsTheScene) { nordChangeOverTheSceneAt ("960x600"); }

TEST_F (SceneViewsEndToEnd, AtTheLargestWindowEveryViewFollowsTheSceneOnAirAndAPressBringsItsScene) { scenesAt ("1920x1080"); }
TEST_F (SceneViewsEndToEnd, AtTheRailWindowEveryViewFollowsTheSceneOnAirAndAPressBringsItsScene) { scenesAt ("1280x720"); }
TEST_F (SceneViewsEndToEnd, AtTheSmallestWindowEveryViewFollowsTheSceneOnAirAndAPressBringsItsScene) { scenesAt ("960x600"); }

} // namespace sceneViewsEndToEnd
