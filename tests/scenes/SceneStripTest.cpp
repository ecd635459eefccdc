// The scene strip's fitting of chips: natural widths when there is room, the chip on air served first, the fair
// share narrowest first, the fall-back to numbers with titles handed back after the chip on air, chips cut at the
// edge, and the hit targets.

#include "scenes/SceneStrip.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;

namespace
{
    struct StripRig
    {
        SceneStrip strip;
        BelvarionLive::Banco bank {};

        StripRig (int width, std::initializer_list<int> filled, int active = -1)
        {
            strip.getProperties().set ("solmeaU", 1.0);
            strip.setSize (width, 30);

            for (int i : filled)
            {
                bank[(size_t) i].filled = true;
                bank[(size_t) i].song = "Musica " + juce::String (i + 1);
            }

            strip.atualizar (bank.data(), active);
        }

        SceneStrip::Layout layout() const { return strip.calcular (SolmeaLiveSkin::metricsOf (strip)); }
    };
}

TEST (SceneStrip, EnoughRoomKeepsEveryChipAtItsNaturalWidthInSceneOrder)
{
    StripRig rig (1200, { 1, 4, 7 });
    const auto l = rig.layout();
    EXPECT_EQ (l.icone, juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (l.faixa.getX(), 36);
    ASSERT_EQ (l.fichas.size(), 3u);
    EXPECT_EQ (l.fichas[0].indice, 1);
    EXPECT_EQ (l.fichas[2].indice, 7);

    for (const auto& chip : l.fichas)
        EXPECT_TRUE (chip.comTitulo);

    EXPECT_EQ (l.fichas[1].area.getX(), l.fichas[0].area.getRight() + 6);
    EXPECT_EQ (SceneStrip::titulo (rig.bank[3], 3), "Cena 4");
}

TEST (SceneStrip, LittleRoomServesTheChipOnAirFirstThenHandsTitlesBackAfterIt)
{
    StripRig rig (400, { 0, 1, 2, 3, 4, 5 }, 4);
    const auto l = rig.layout();
    ASSERT_EQ (l.fichas.size(), 6u);
    const auto& onAir = l.fichas[4];
    EXPECT_TRUE (onAir.comTitulo) << "the chip on air keeps a title while its room allows";

    int numbersOnly = 0;

    for (const auto& chip : l.fichas)
        numbersOnly += chip.comTitulo ? 0 : 1;

    EXPECT_GT (numbersOnly, 0);

    // Titles come back to the chips after the one on air first: scene 6 before scenes 1 to 4.
    if (! l.fichas[0].comTitulo)
        EXPECT_TRUE (l.fichas[5].comTitulo);

    EXPECT_LE (l.fichas.back().area.getRight(), 400);
}

TEST (SceneStrip, NarrowStripsCutTheLastChipAndHitTargetsFollowTheChips)
{
    StripRig rig (150, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    const auto l = rig.layout();
    ASSERT_FALSE (l.fichas.empty());
    EXPECT_LT (l.fichas.size(), 10u);
    EXPECT_EQ (l.fichas.back().area.getRight(), 150);

    EXPECT_EQ (rig.strip.alvoEm ({ 5, 5 }), SceneStrip::alvoDaPagina);
    EXPECT_EQ (rig.strip.alvoEm (l.fichas[1].area.getCentre()), 1);

    int chosen = -1, opened = 0;
    rig.strip.aoEscolherCena = [&] (int i) { chosen = i; return BelvarionLive::Resultado::Ok; };
    rig.strip.aoAbrirPagina = [&] { ++opened; };

    StripRig empty (400, {});
    EXPECT_TRUE (empty.layout().fichas.empty());
    EXPECT_EQ (empty.strip.alvoEm ({ 200, 10 }), SceneStrip::alvoDaPagina) << "the hint opens the page";
}

TEST (SceneStrip, TheChipOnAirOverAChangedDeskWearsItsWordsAndAnAmberRing)
{
    StripRig rig (1200, { 1, 4 }, 4);
    const auto plain = rig.layout();
    EXPECT_EQ (rig.strip.getTitle(), utf8 ("Faixa de cenas • no ar: 05 Musica 5"));

    rig.strip.mostrarAjustesMantidos (4);
    EXPECT_TRUE (rig.strip.fichaComAjustes (4));
    EXPECT_FALSE (rig.strip.fichaComAjustes (1));
    EXPECT_EQ (rig.strip.getTitle(), utf8 ("Faixa de cenas • no ar: 05 Musica 5 + ajustes mantidos"));

    const auto l = rig.layout();
    ASSERT_EQ (l.fichas.size(), 2u);
    EXPECT_EQ (l.fichas[0].area.getWidth(), plain.fichas[0].area.getWidth());
    EXPECT_GT (l.fichas[1].area.getWidth(), plain.fichas[1].area.getWidth()) << "room for \"+ ajustes\" after the title";

    const auto image = rig.strip.createComponentSnapshot (rig.strip.getLocalBounds(), true, 1.0f);
    const auto chip = l.fichas[1].area;
    int amber = 0;

    for (int x = chip.getX(); x < chip.getRight(); ++x)
    {
        const auto c = image.getPixelAt (x, chip.getY() + 1);
        amber += c.getRed() > 200 && c.getGreen() > 140 && c.getBlue() < 110 ? 1 : 0;
    }

    EXPECT_GT (amber, chip.getWidth() / 2) << "the ring runs along the chip's top edge";

    // Another scene goes on air: the mark stays with the scene it was given for, which is no longer on air.
    rig.strip.atualizar (rig.bank.data(), 1);
    EXPECT_FALSE (rig.strip.fichaComAjustes (4));
    EXPECT_FALSE (rig.strip.fichaComAjustes (1));
}

TEST (SceneStrip, APressOnTheChipOnAirBringsItsSceneBackOnlyOverAChangedDesk)
{
    StripRig rig (1200, { 1, 4 }, 4);
    std::vector<int> chosen;
    rig.strip.aoEscolherCena = [&] (int i) { chosen.push_back (i); return BelvarionLive::Resultado::Ok; };

    const auto press = [&rig] (int scene)
    {
        for (const auto& chip : rig.layout().fichas)
        {
            if (chip.indice != scene)
                continue;

            const auto p = chip.area.getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            rig.strip.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                                   0.0f, 0.0f, &rig.strip, &rig.strip, now, p, now, 1, false));
        }
    };

    // The stage sounds as the scene on air: its chip has nothing to bring; another chip brings its scene.
    press (4);
    press (1);
    EXPECT_EQ (chosen, (std::vector<int> { 1 }));

    // Another sound over the scene on air: its chip brings the scene's own sound back.
    rig.strip.mostrarAjustesMantidos (4);
    press (4);
    EXPECT_EQ (chosen, (std::vector<int> { 1, 4 }));

    // A press on the unmarked chip on air asks the host first: a change it finds then (a fader a moment ago) makes
    // the press bring the scene; a stage that sounds as the scene leaves it at the question.
    rig.strip.mostrarAjustesMantidos (-1);
    int asked = 0;
    bool changed = false;
    rig.strip.aoConferirCenaNoAr = [&]
    {
        ++asked;

        if (changed)
            rig.strip.mostrarAjustesMantidos (4);
    };
    press (4);
    EXPECT_EQ (chosen, (std::vector<int> { 1, 4 }));
    changed = true;
    press (4);
    EXPECT_EQ (chosen, (std::vector<int> { 1, 4, 4 }));
    press (1);
    EXPECT_EQ (asked, 2) << "only the chip on air asks";
}
