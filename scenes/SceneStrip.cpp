/*
 * Works out a row of scene chips from the component's bounds, paints it and turns mouse presses
 * into callbacks. Painting and hit testing both go through calcular, which keeps nothing between
 * calls, so what is drawn and what reacts to the mouse follow the same geometry. The state behind
 * it is the copied scenes, the scene on air, the scene marked as changed and the target under the
 * mouse. alvoEm turns a point into a target code, and mouseDown sends that code to the page hook
 * or, after letting the host check the scene on air, to the scene hook.
 */
#include "scenes/SceneStrip.h"

#include <algorithm>
#include <cmath>

namespace
{
    using SolmeaLiveSkin::Face;

    int stripN (float k, float u) { return juce::roundToInt (k * u); }
    // Scaled size with a floor of m pixels: stripS (6, 3, u) gives 9 at u = 1.5, but at u = 0.4
    // the 2.4 rounds to 2 and the floor lifts it to 3.
    int stripS (float k, int m, float u) { return std::max (m, stripN (k, u)); }
    float stripF (float k, float m, float u) { return std::max (m, k * u); }

    juce::Font stripNumberFont (float u) { return SolmeaLiveSkin::font (Face::jetBrainsMonoSemiBold, stripF (12.0f, 8.5f, u), 0.0f); }
    juce::Font stripTitleFont (float u) { return SolmeaLiveSkin::font (Face::barlowBold, stripF (15.0f, 10.0f, u), 0.0f); }
    int stripTextWidth (const juce::Font& f, const juce::String& t) { return juce::roundToInt (SolmeaLiveSkin::textWidth (f, t)); }
    juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }
}

SceneStrip::SceneStrip()
{
    setComponentID ("sceneStrip");
    // With both focus settings off, pressing a chip leaves the keyboard focus where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    atualizarTitulo();
}

// Has to run after each change of the scenes, ativa or cenaComAjustes, since the title is a stored
// string and not worked out when read.
void SceneStrip::atualizarTitulo()
{
    // What the strip shows, in words: the scene on air and whether the desk holds changes made after it.
    juce::String text ("Faixa de cenas");

    if (juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas) && cenas[(size_t) ativa].filled)
        text << juce::String::fromUTF8 (" • no ar: ") << twoDigits (ativa + 1) << " " << titulo (cenas[(size_t) ativa], ativa)
             << (fichaComAjustes (ativa) ? " " + sufixoDeAjustes() + " mantidos" : juce::String());

    setTitle (text);
}

// Takes copies, so the caller's array need not outlive the call, but a non-null pointer must reach
// numCenas entries; null empties every scene. cenaComAjustes is left as it was: a mark on scene 2
// stops showing once scene 4 is on air, because fichaComAjustes needs both to match, and shows
// again if 2 comes back unless the mark was changed meanwhile.
void SceneStrip::atualizar (const BelvarionLive::Cena* novas, int novaAtiva)
{
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        cenas[(size_t) i] = novas != nullptr ? novas[i] : BelvarionLive::Cena();

    ativa = novaAtiva;
    atualizarTitulo();
    repaint();
}

void SceneStrip::mostrarAjustesMantidos (int cena)
{
    if (cena == cenaComAjustes)
        return;

    cenaComAjustes = cena;
    atualizarTitulo();
    repaint();
}

// The song wins over the name, and a scene with neither shows its position counted from 1, so
// index 0 reads "Cena 1".
juce::String SceneStrip::titulo (const BelvarionLive::Cena& c, int index)
{
    if (c.song.isNotEmpty())
        return c.song;

    if (c.name.isNotEmpty())
        return c.name;

    return "Cena " + juce::String (index + 1);
}

SceneStrip::Layout SceneStrip::calcular (SolmeaLiveSkin::Metrics metrics) const
{
    const float u = metrics.u;
    const auto b = getLocalBounds();
    const int X = b.getX(), Y = b.getY(), W = b.getWidth(), H = b.getHeight();
    Layout l;
    const int s = std::min (W, H);
    l.icone = { X, Y, s, H };
    // Capped at what the icon leaves, so B on the next line does not go negative in a very narrow
    // strip.
    const int g0 = std::min (W - s, stripS (6, 3, u));
    const int B = W - s - g0;
    l.faixa = { X + s + g0, Y, B, H };

    std::vector<int> positions;

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        if (cenas[(size_t) i].filled)
            positions.push_back (i);

    const int m = (int) positions.size();

    // Leaves fichas empty while icone and faixa are already set; alvoEm then treats the whole band
    // as a way to the scenes page.
    if (m == 0 || B < stripS (40, 20, u))
        return l;

    const int cg = stripS (6, 3, u), p = stripS (8, 3, u);
    const auto numberFont = stripNumberFont (u), titleFont = stripTitleFont (u);
    // The width of a chip showing only its number. It is measured with "00", so it is the same for
    // every chip and the sums below can count chips times wmin.
    const int wmin = stripS (6, 3, u) + stripTextWidth (numberFont, "00") + 2 * p;
    const int tmax = stripS (150, 60, u);

    std::vector<int> nat ((size_t) m), width ((size_t) m);
    std::vector<bool> withTitle ((size_t) m, true);
    int total = 0;

    for (int k = 0; k < m; ++k)
    {
        const int idx = positions[(size_t) k];
        // The suffix of a changed desk is never cut: it comes on top of the title's share.
        const int suffix = fichaComAjustes (idx) ? stripS (6, 3, u) + stripTextWidth (titleFont, sufixoDeAjustes()) : 0;
        nat[(size_t) k] = wmin + std::min (stripTextWidth (titleFont, titulo (cenas[(size_t) idx], idx)) + stripS (4, 2, u), tmax)
                          + suffix;
        width[(size_t) k] = nat[(size_t) k];
        total += nat[(size_t) k];
    }

    // The chips have one gap fewer than their count. When the natural widths fit, they stay and
    // the rest of the band is left blank.
    if (total + (m - 1) * cg > B)
    {
        int e = -1;

        for (int k = 0; k < m; ++k)
            if (positions[(size_t) k] == ativa)
                e = k;

        int wa = 0;

        if (e >= 0)
        {
            // The most the chip on air can take while every other chip keeps its number. With B =
            // 400, five chips, cg = 6 and wmin = 38, that is 400 - 4 * 44 = 224.
            const int room = std::max (wmin, B - (m - 1) * (cg + wmin));

            if (room >= nat[(size_t) e])
                width[(size_t) e] = nat[(size_t) e];
            else if (room < stripS (34, 16, u) + wmin)
            {
                // Too little would be left for a readable title, so the chip drops to its number
                // and frees the space for the others.
                width[(size_t) e] = wmin;
                withTitle[(size_t) e] = false;
            }
            else
                width[(size_t) e] = room;

            wa = width[(size_t) e];
        }

        std::vector<int> others;

        for (int k = 0; k < m; ++k)
            if (k != e)
                others.push_back (k);

        // Narrowest first lets a chip that needs less than its share pass the surplus on. With 300
        // to share and natural widths 60, 120 and 200, the shares are 100, 120 and 120, so the
        // chips get 60, 120 and 120.
        std::stable_sort (others.begin(), others.end(), [&nat] (int a, int c) { return nat[(size_t) a] < nat[(size_t) c]; });

        int rest = B - wa - (m - 1) * cg;
        int count = (int) others.size();
        bool acceptable = true;

        for (int k : others)
        {
            const int share = rest / std::max (1, count);
            width[(size_t) k] = std::min (share, nat[(size_t) k]);
            rest -= width[(size_t) k];
            --count;
            // A single chip cut below the readable width rejects the whole even split, and the
            // fallback below replaces all these widths.
            acceptable = acceptable && (share >= nat[(size_t) k] || width[(size_t) k] >= stripS (84, 40, u) + wmin);
        }

        if (! acceptable)
        {
            for (int k : others)
            {
                width[(size_t) k] = wmin;
                withTitle[(size_t) k] = false;
            }

            if (m >= 2)
            {
                // What remains once the other chips are down to their numbers. It can be zero or
                // negative in a tight band, and then no title is handed back.
                int lo = B - wa - (m - 1) * cg - (int) others.size() * wmin;
                std::vector<int> order;

                if (e >= 0)
                    for (int step = 1; step < m; ++step)
                        order.push_back ((e + step) % m);
                else
                    for (int k = 0; k < m; ++k)
                        order.push_back (k);

                for (int k : order)
                {
                    if (lo <= 0)
                        break;

                    const int extra = nat[(size_t) k] - wmin;

                    if (lo >= extra)
                    {
                        width[(size_t) k] = nat[(size_t) k];
                        withTitle[(size_t) k] = true;
                        lo -= extra;
                        continue;
                    }

                    // The first chip that cannot have its full width takes all that is left if a
                    // shortened title is still worth showing. The loop ends here either way, so
                    // later chips stay as numbers.
                    if (lo >= stripS (56, 26, u))
                    {
                        width[(size_t) k] = lo + wmin;
                        withTitle[(size_t) k] = true;
                    }

                    break;
                }
            }
        }
    }

    int x = l.faixa.getX();

    for (int k = 0; k < m; ++k)
    {
        // Even number-only chips can overrun the band, so the last one is clipped at the right
        // edge and those beyond it get no entry, which makes them neither painted nor clickable.
        const int w = std::min (width[(size_t) k], X + W - x);

        if (w <= 0)
            break;

        l.fichas.push_back ({ positions[(size_t) k], { x, Y, w, H }, withTitle[(size_t) k] });
        x += w + cg;
    }

    return l;
}

int SceneStrip::alvoEm (juce::Point<int> p) const
{
    const auto l = calcular (SolmeaLiveSkin::metricsOf (*this));

    if (l.icone.contains (p))
        return alvoDaPagina;

    if (l.fichas.empty())
        return l.faixa.contains (p) ? alvoDaPagina : -1;

    for (const auto& chip : l.fichas)
        if (chip.area.contains (p))
            return chip.indice;

    // The gaps between chips belong to no target.
    return -1;
}

void SceneStrip::paint (juce::Graphics& g)
{
    const auto metrics = SolmeaLiveSkin::metricsOf (*this);
    const float u = metrics.u;
    const auto l = calcular (metrics);
    const auto hoverColour = juce::Colour (alvoSobMouse == alvoDaPagina ? 0xfff5f3f4u : 0xff8e8c99u);

    const float inset = stripF (4, 2, u);
    auto icon = l.icone.toFloat().reduced (inset);
    icon.setSize (std::max (0.0f, icon.getWidth()), std::max (0.0f, icon.getHeight()));
    g.setColour (hoverColour);
    RoroVazuRozUder::drawDesktopNavigationIcon (g, "navScenes", icon, false);

    if (l.fichas.empty())
    {
        // No chips can also mean that the band is too narrow for recorded scenes, so the hint
        // depends on the scenes themselves.
        if (std::none_of (cenas.begin(), cenas.end(), [] (const BelvarionLive::Cena& c) { return c.filled; }))
        {
            g.setFont (SolmeaLiveSkin::font (Face::barlowSemiBold, stripF (14, 9.5f, u), 0.0f));
            g.drawText (juce::String::fromUTF8 ("Nenhuma cena gravada · clique para criar"), l.faixa,
                        juce::Justification::centredLeft, true);
        }

        return;
    }

    const int p = stripS (8, 3, u);
    const auto numberFont = stripNumberFont (u), titleFont = stripTitleFont (u);

    for (const auto& chip : l.fichas)
    {
        const auto r = chip.area.toFloat();
        const float c = std::min (r.getHeight() / 2.0f, stripF (9, 4, u));
        const bool onAir = chip.indice == ativa;
        const bool hovered = chip.indice == alvoSobMouse;

        if (onAir)
        {
            g.setColour (juce::Colour (0xffd92b40).withAlpha (0.22f));
            g.fillRoundedRectangle (r.expanded (stripF (2, 1, u)), c + 1.0f);
            g.setColour (juce::Colour (0xffd92b40));
            g.fillRoundedRectangle (r, c);

            // The desk holds changes made after this scene: an amber ring, seen even on a chip with only its number.
            if (fichaComAjustes (chip.indice))
            {
                g.setColour (juce::Colour (0xfff4b73b));
                g.drawRoundedRectangle (r.reduced (1.0f), std::max (0.0f, c - 1.0f), stripF (2, 1.5f, u));
            }
        }
        else
        {
            g.setColour (juce::Colour (hovered ? 0xff1c1c24u : 0xff14141au));
            g.fillRoundedRectangle (r, c);
            g.setColour (hovered ? juce::Colour (0xff8e8c99).withAlpha (0.6f) : juce::Colour (0xff2b2b36));
            g.drawRoundedRectangle (r.reduced (0.5f), c, 1.0f);
        }

        const juce::Rectangle<int> text (chip.area.getX() + p, chip.area.getY(), std::max (0, chip.area.getWidth() - 2 * p),
                                         chip.area.getHeight());
        const auto number = twoDigits (chip.indice + 1);
        g.setFont (numberFont);
        g.setColour (onAir ? juce::Colours::white : juce::Colour (0xffa3a1ad));

        if (chip.comTitulo)
        {
            // Uses the same gap that wmin includes, so the title starts where the layout reserved
            // room for it.
            const int nw = std::min (text.getWidth(), stripS (6, 3, u) + stripTextWidth (numberFont, number));
            g.drawText (number, text.withWidth (nw), juce::Justification::centredLeft, false);
            g.setFont (titleFont);
            g.setColour (onAir ? juce::Colours::white : juce::Colour (0xfff5f3f4));
            auto titleArea = text.withTrimmedLeft (nw);

            if (fichaComAjustes (chip.indice))
            {
                // The suffix is taken from the right before the title is drawn, so a shortage of
                // room shortens the title with an ellipsis first.
                const int sw = std::min (titleArea.getWidth(), stripTextWidth (titleFont, sufixoDeAjustes()));
                g.drawText (sufixoDeAjustes(), titleArea.removeFromRight (sw), juce::Justification::centredRight, false);
                titleArea.removeFromRight (std::min (titleArea.getWidth(), stripS (6, 3, u)));
            }

            g.drawText (titulo (cenas[(size_t) chip.indice], chip.indice), titleArea, juce::Justification::centredLeft, true);
        }
        else
        {
            g.drawText (number, text, juce::Justification::centred, false);
        }
    }
}

void SceneStrip::mouseMove (const juce::MouseEvent& e)
{
    const int target = alvoEm (e.getPosition());

    // Repaints only when the target changes, since moves inside one chip alter nothing on screen.
    if (target != alvoSobMouse)
    {
        alvoSobMouse = target;
        setMouseCursor (target >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void SceneStrip::mouseExit (const juce::MouseEvent&)
{
    if (alvoSobMouse != -1)
    {
        alvoSobMouse = -1;
        repaint();
    }
}

void SceneStrip::mouseDown (const juce::MouseEvent& e)
{
    const int target = alvoEm (e.getPosition());

    if (target == alvoDaPagina)
    {
        if (aoAbrirPagina != nullptr)
            aoAbrirPagina();
    }
    else if (juce::isPositiveAndBelow (target, BelvarionLive::numCenas))
    {
        // The chip on air brings its scene back too while the desk holds changes made over it: only a stage that
        // sounds as the scene has nothing to bring back. A change the host has not looked at yet counts too.
        if (target == ativa && ! fichaComAjustes (target) && aoConferirCenaNoAr != nullptr)
            aoConferirCenaNoAr();

        // fichaComAjustes is asked again because the hook above may have just marked this scene
        // through mostrarAjustesMantidos. Keeping the earlier answer would ignore the press that
        // revealed the change.
        if ((target != ativa || fichaComAjustes (target)) && aoEscolherCena != nullptr)
            aoEscolherCena (target);
    }
}
