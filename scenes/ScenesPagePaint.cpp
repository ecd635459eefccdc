// How the scenes page draws itself: the header, the ten rows with their state colours, number badges, chips and
// miniature layer meters, and the detail panel of the selected scene with its sound list or empty state. Every
// size is a base size times the skin scale.

#include "scenes/ScenesPage.h"

#include <algorithm>
#include <cmath>

using BelvarionLive::Cena;
using SolmeaLiveSkin::Face;

namespace
{
    namespace paintColour
    {
        const juce::Colour page { 0xff0a0a0d };
        const juce::Colour deep { 0xff0d0d11 };
        const juce::Colour surface { 0xff14141a };
        const juce::Colour raised { 0xff1c1c24 };
        const juce::Colour trough { 0xff08080b };
        const juce::Colour line { 0xff2b2b36 };
        const juce::Colour dimDash { 0xff34343f };
        const juce::Colour silentBar { 0xff3a3a46 };
        const juce::Colour accent { 0xffd92b40 };
        const juce::Colour selection { 0xffff5a6e };
        const juce::Colour keyPad { 0xffff8a98 };
        const juce::Colour text { 0xfff5f3f4 };
        const juce::Colour muted { 0xff8e8c99 };
        const juce::Colour secondary { 0xffa3a1ad };
        const juce::Colour recorded { 0xff3ddc84 };
        const juce::Colour error { 0xffff6b7d };
        const juce::Colour changed { 0xfff4b73b };
    }

    // The labels hold accented Portuguese letters. juce::String's plain const char* constructor
    // expects ASCII, so such literals have to pass through fromUTF8 or they would show as wrong
    // characters.
    juce::String paintUtf8 (const char* t) { return juce::String::fromUTF8 (t); }
    juce::String paintTwoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

    // Scales a base size k by the skin scale u and rounds to whole pixels. Nothing is clamped
    // here, so callers that need a width or height wrap the result in std::max (0, ...).
    int paintN (float k, float u) { return juce::roundToInt (k * u); }
    // Scaled size with a floor of m pixels: paintS (16, 8, u) gives 16 at u = 1, but at u = 0.4
    // the 6.4 rounds to 6 and is raised to 8.
    int paintS (float k, int m, float u) { return std::max (m, paintN (k, u)); }
    // The unrounded counterpart of paintS. The floor keeps fonts readable and corners visible when
    // the page is scaled down.
    float paintF (float k, float m, float u) { return std::max (m, k * u); }
    // For offsets and gaps, which may shrink to nothing but must not turn negative and push an
    // item the wrong way.
    float paintPos (float k, float u) { return std::max (0.0f, k * u); }

    juce::Font paintFont (Face face, float size, float kerning = 0.0f) { return SolmeaLiveSkin::font (face, size, kerning); }

    // Shrinks r by the given amount on all four sides, stopping at zero size. Strokes are centred
    // on their path, so an inset of 0.5 keeps a 1 pixel outline wholly inside the filled shape.
    juce::Rectangle<float> paintInset (juce::Rectangle<float> r, float by)
    {
        return { r.getX() + by, r.getY() + by, std::max (0.0f, r.getWidth() - 2.0f * by), std::max (0.0f, r.getHeight() - 2.0f * by) };
    }

    void paintText (juce::Graphics& g, const juce::String& t, juce::Rectangle<int> area, const juce::Font& font,
                    juce::Colour colour, juce::Justification just = juce::Justification::centredLeft)
    {
        g.setFont (font);
        g.setColour (colour);
        // The final true lets text that is too long for its area end in an ellipsis.
        g.drawText (t, area, just, true);
    }
}

//==============================================================================
juce::Rectangle<float> ScenesPage::ficha (juce::Graphics& g, juce::Point<float> anchor, const juce::String& text,
                                          const juce::Font& font, juce::Colour colour, SolmeaLiveSkin::Metrics m, bool solid)
{
    const float u = m.u;
    // The chip is as wide as its measured text plus one padding on either side, so the font passed
    // in must be the one it is drawn with.
    const float width = 2.0f * paintF (11, 6, u) + SolmeaLiveSkin::textWidth (font, text);
    const float height = paintF (26, 18, u);
    // The anchor is the middle of the chip's right edge, and the chip grows to the left. At u = 1
    // a 40 pixel text anchored at (500, 100) gives a width of 62 and a rectangle from x 438 to 500
    // and y 87 to 113. Callers use the returned rectangle to place whatever stands to its left.
    const juce::Rectangle<float> r (anchor.x - width, anchor.y - height / 2.0f, width, height);
    // Half the height as radius makes the ends full semicircles.
    const float radius = height / 2.0f;

    if (solid)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (r, radius);
    }
    else
    {
        // The tinted form derives its fill and outline from the one colour passed in, so a new
        // state needs no further palette entries.
        g.setColour (colour.withAlpha (0.14f));
        g.fillRoundedRectangle (r, radius);
        g.setColour (colour.withAlpha (0.55f));
        g.drawRoundedRectangle (paintInset (r, 0.5f), radius, 1.0f);
    }

    g.setFont (font);
    g.setColour (solid ? juce::Colours::white : colour);
    // No ellipsis here: the width was computed from this very text, and a rounding loss of a pixel
    // must not replace its last letters with dots.
    g.drawText (text, r.toNearestInt(), juce::Justification::centred, false);
    return r;
}

//==============================================================================
void ScenesPage::paint (juce::Graphics& g)
{
    const auto m = SolmeaLiveSkin::metricsOf (*this);
    const float u = m.u;
    // Recomputed on every paint from the current metrics, so the drawing follows a resize or scale
    // change without any cached geometry.
    const auto l = calcularLayout (m);
    // The header texts end before the reset button when it is shown.
    const auto cab = l.botaoZerar.isEmpty() ? l.cabecalho
                                            : l.cabecalho.withRight (l.botaoZerar.getX() - paintS (16, 8, u));

    g.fillAll (paintColour::page);

    const int band = std::max (0, paintN (28, u));
    paintText (g, "Cenas", { cab.getX(), cab.getY(), cab.getWidth(), band }, paintFont (Face::barlowBold, paintF (24, 13, u)),
               paintColour::text);

    // The scene count shares the title's band and starts at a fixed scaled offset, not at the
    // measured end of the title. A longer title or a larger title font needs a larger offset here.
    const int shift = std::max (0, paintN (94, u));
    paintText (g, textoDaContagem(), { cab.getX() + shift, cab.getY(), std::max (0, cab.getWidth() - shift), band },
               paintFont (Face::jetBrainsMonoSemiBold, paintF (13, 9, u)), paintColour::muted);

    const int below = std::max (0, paintN (30, u));
    paintText (g, paintUtf8 ("Cada cena guarda o som completo de uma música: instrumentos, volumes, Pad e Master."),
               { cab.getX(), cab.getY() + below, cab.getWidth(), std::max (0, cab.getHeight() - below) },
               paintFont (Face::barlowRegular, paintF (17, 11, u)), paintColour::secondary, juce::Justification::topLeft);

    // An ativa outside 0 to numCenas - 1 draws no chip, which also covers a negative index.
    if (juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
        desenharNoAr (g, l.noAr, m);

    // Rows are drawn with the index that desenharLinha uses to look up cenas, so l.linhas needs an
    // entry for each of the numCenas scenes.
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        desenharLinha (g, l.linhas[(size_t) i], i, m);

    desenharDetalhe (g, l, m);
}

void ScenesPage::desenharNoAr (juce::Graphics& g, juce::Rectangle<int> area, SolmeaLiveSkin::Metrics m)
{
    SolmeaLiveSkin::drawStatusChip (g, area.toFloat(), textoDoNoAr(), ajustesNoAr() ? paintColour::changed : paintColour::accent, m);
}

void ScenesPage::desenharLinha (juce::Graphics& g, juce::Rectangle<int> area, int i, SolmeaLiveSkin::Metrics m)
{
    const float u = m.u;
    const auto R = area.toFloat();
    const auto& c = cenas[(size_t) i];
    // Being active is not enough: an empty scene keeps its dashed, empty look even when ativa
    // points at it.
    const bool onAir = i == ativa && c.filled;
    const bool selected = i == selecionada;
    const bool hover = i == linhaSobMouse;
    const float corner = paintF (12, 6, u);

    // Background and outline.
    if (c.filled)
    {
        // Selection wins over hover. A hovered row gets the colour halfway between the resting and
        // the selected background.
        g.setColour (selected ? paintColour::raised
                              : hover ? paintColour::raised.interpolatedWith (paintColour::surface, 0.5f) : paintColour::surface);
        g.fillRoundedRectangle (R, corner);

        if (onAir)
        {
            // A horizontal glow, since both gradient points have y 0. It fades from 20 percent
            // accent at the left edge to nothing at the middle of the row, and the end colour
            // carries on from there, so the right half keeps its plain background.
            g.setGradientFill (juce::ColourGradient (paintColour::accent.withAlpha (0.2f), R.getX(), 0.0f,
                                                     paintColour::accent.withAlpha (0.0f), R.getX() + R.getWidth() / 2.0f, 0.0f, false));
            g.fillRoundedRectangle (R, corner);
        }

        const auto outline = juce::Rectangle<float> (R.getX() + 0.5f, R.getY() + 0.5f, std::max (0.0f, R.getWidth() - 1.0f),
                                                     std::max (0.0f, R.getHeight() - 1.0f));
        g.setColour (selected ? paintColour::selection.withAlpha (0.9f) : paintColour::line);
        g.drawRoundedRectangle (outline, corner, selected ? 1.6f : 1.0f);

        if (onAir)
        {
            g.setColour (paintColour::accent);
            // The on-air bar starts 10 units below the top and is 20 units shorter than the row,
            // which centres it. In a 70 pixel row at u = 1 it runs from 10 to 60.
            g.fillRoundedRectangle ({ R.getX() + 1.0f, R.getY() + paintPos (10, u), paintPos (4, u), R.getHeight() - paintPos (20, u) }, 2.0f);
        }
    }
    else
    {
        g.setColour (selected ? paintColour::surface : paintColour::deep);
        g.fillRoundedRectangle (R, corner);

        if (selected)
        {
            g.setColour (paintColour::selection.withAlpha (0.9f));
            g.drawRoundedRectangle ({ R.getX() + 0.5f, R.getY() + 0.5f, std::max (0.0f, R.getWidth() - 1.0f), std::max (0.0f, R.getHeight() - 1.0f) },
                                    corner, 1.6f);
        }
        else
        {
            // The 0.6 inset is half the 1.2 stroke, so the dashes stay inside the row and are not
            // cut by its edge.
            SolmeaLiveSkin::drawDashedRoundRect (g, { R.getX() + 0.6f, R.getY() + 0.6f, std::max (0.0f, R.getWidth() - 1.2f), std::max (0.0f, R.getHeight() - 1.2f) },
                                                 corner, 1.2f, hover ? paintColour::muted : paintColour::dimDash);
        }
    }

    // Number badge.
    const float cy = R.getY() + R.getHeight() / 2.0f;
    // The badge is square and leaves at least 9 units above and below. At u = 1 an 80 pixel row
    // gets the full 46, while a 60 pixel row gets 60 - 18 = 42.
    const float side = std::min (paintPos (46, u), R.getHeight() - paintPos (18, u));
    const juce::Rectangle<float> badge (R.getX() + paintPos (20, u), cy - side / 2.0f, side, side);

    if (onAir)
    {
        g.setColour (paintColour::accent);
        g.fillRoundedRectangle (badge, paintF (10, 5, u));
    }
    else if (c.filled)
    {
        g.setColour (paintColour::deep);
        g.fillRoundedRectangle (badge, paintF (10, 5, u));
        g.setColour (paintColour::line);
        g.drawRoundedRectangle (paintInset (badge, 0.5f), paintF (10, 5, u), 1.0f);
    }

    // Scenes are indexed from 0 but shown from 1, so index 0 reads 01 and index 9 reads 10.
    paintText (g, paintTwoDigits (i + 1), badge.toNearestInt(), paintFont (Face::jetBrainsMonoSemiBold, paintF (17, 11, u)),
               onAir ? juce::Colours::white : c.filled ? paintColour::secondary : paintColour::muted, juce::Justification::centred);

    // Right-hand items, placed from the right.
    float textEnd = R.getRight() - paintPos (18, u);

    if (c.filled)
    {
        // The cursor is the right edge of the next item and moves left after each one. The drawing
        // order is therefore the reverse of what is seen: from left to right a row shows meters,
        // key, BPM and, when on air, the state chip.
        float cursor = textEnd;
        const auto chipFont = paintFont (Face::jetBrainsMonoSemiBold, paintF (13, 9, u));

        if (onAir)
        {
            const auto chip = ficha (g, { cursor, cy }, ajustesNoAr() ? "NO AR + AJUSTES" : "NO AR",
                                     paintFont (Face::barlowBold, paintF (13, 9, u), 0.12f), paintColour::accent, m, true);
            cursor = chip.getX() - paintPos (8, u);
        }

        auto chip = ficha (g, { cursor, cy }, juce::String (juce::roundToInt (c.bpm)) + " BPM", chipFont, paintColour::secondary, m, false);
        cursor = chip.getX() - paintPos (8, u);
        // A scene without a key still gets a chip with a dash, so the row keeps its usual set of
        // items.
        chip = ficha (g, { cursor, cy }, c.key.isNotEmpty() ? c.key : juce::String ("-"), chipFont, paintColour::keyPad, m, false);
        cursor = chip.getX() - paintPos (14, u);

        const float bw = paintF (4, 2, u), gw = paintF (2, 1, u), mh = paintF (24, 12, u);
        // Room for 14 bars and 13 gaps: at u = 1 that is 14 * 4 + 13 * 2 = 82 pixels. These
        // literals have to agree with numCamadas, which bounds the loop below; otherwise the bars
        // would not end where the key chip's gap begins.
        const float meterLeft = cursor - (14.0f * bw + 13.0f * gw);
        const float baseline = cy + mh / 2.0f;

        for (int k = 0; k < BelvarionLive::numCamadas; ++k)
        {
            const auto& layer = c.camadas[(size_t) k];

            // A layer that is off or has no sound leaves its slot blank. The bar position comes
            // from k and not from a running count, so a given layer stands at the same place in
            // each row.
            if (! layer.on || layer.timbre.isEmpty())
                continue;

            // Bars grow upwards from a common baseline. The lower limit keeps a layer at volume 0
            // visible: with mh = 24 it is 0.18 * 24 = 4.3 pixels high, and volumes above 1 stop at
            // the full 24.
            const float h = juce::jlimit (0.18f, 1.0f, layer.vol) * mh;
            g.setColour (onAir ? paintColour::keyPad : paintColour::selection.withAlpha (0.85f));
            g.fillRoundedRectangle ({ meterLeft + (float) k * (bw + gw), baseline - h, bw, h }, 0.4f * bw);
        }

        textEnd = meterLeft - paintPos (16, u);
    }

    // Title and summary columns.
    const int tx = area.getX() + juce::roundToInt (paintPos (16, u) + badge.getRight() - R.getX());
    // Width left between the badge and the right-hand items. In a 1000 pixel row with tx 82 pixels
    // in and 300 pixels taken on the right, aw is 1000 - 82 - 300 = 618. It stops at zero, which
    // keeps the column widths below from going negative.
    const int aw = std::max (0, std::max (0, area.getWidth() - (tx - area.getX())) - juce::roundToInt (R.getRight() - textEnd));
    // The title takes the smallest of the free width, its own limit and a share of the row.
    // Continuing the example at u = 1: min (618, 330, 300) = 300, then a gap of 14, which leaves
    // 304 for the summary.
    const int tw = std::min ({ aw, paintS (330, 150, u), paintN (0.3f * (float) area.getWidth(), u) });
    const int gt = std::min (aw - tw, paintS (14, 6, u));
    const juce::Rectangle<int> titleArea (tx, area.getY(), tw, area.getHeight());
    const juce::Rectangle<int> summaryArea (tx + tw + gt, area.getY(), aw - tw - gt, area.getHeight());

    if (c.filled)
    {
        paintText (g, tituloDaCena (c, i), titleArea, paintFont (Face::barlowBold, paintF (22, 12.5f, u)), paintColour::text);
        paintText (g, textoDoResumoDaLinha (c), summaryArea, paintFont (Face::barlowRegular, paintF (17, 10.5f, u)), paintColour::secondary);
    }
    else
    {
        paintText (g, "Cena vazia", titleArea, paintFont (Face::barlowSemiBold, paintF (21, 12, u)), paintColour::muted);
        paintText (g, "Clique para preparar e salvar o som atual aqui", summaryArea,
                   paintFont (Face::barlowRegular, paintF (16, 10, u)), paintColour::muted.withAlpha (0.8f));
    }
}

void ScenesPage::desenharDetalhe (juce::Graphics& g, const Layout& l, SolmeaLiveSkin::Metrics m)
{
    const float u = m.u;
    // The panel always describes one scene, so it uses the checked selection and not the raw
    // selecionada as its index into cenas.
    const int s = selecionadaValida();
    const auto& c = cenas[(size_t) s];

    const float panelCorner = paintF (16, 8, u);
    g.setColour (paintColour::surface);
    g.fillRoundedRectangle (l.detalhe.toFloat(), panelCorner);
    g.setColour (paintColour::line);
    g.drawRoundedRectangle (paintInset (l.detalhe.toFloat(), 0.5f), panelCorner, 1.0f);

    // Status chip and title.
    const auto statusFont = paintFont (Face::barlowBold, paintF (13, 9, u), 0.12f);
    // ficha takes the middle of the right edge, so the state chip ends flush with the title area.
    const juce::Point<float> anchor ((float) l.titulo.getRight(), (float) l.titulo.getY() + (float) l.titulo.getHeight() / 2.0f);
    juce::Rectangle<float> chip;

    // The order matters: the scene on air is filled too and would otherwise be labelled as merely
    // recorded.
    if (c.filled && s == ativa)
        chip = ficha (g, anchor, ajustesNoAr() ? "NO AR + AJUSTES" : "NO AR", statusFont, paintColour::accent, m, false);
    else if (c.filled)
        chip = ficha (g, anchor, "GRAVADA", statusFont, paintColour::recorded, m, false);
    else
        chip = ficha (g, anchor, "VAZIA", statusFont, paintColour::muted, m, false);

    // Drawn after the chip because the chip's measured width decides how much room is left. With a
    // 400 pixel title area, a 90 pixel chip and u = 1, the title gets 400 - 10 - 90 = 300.
    paintText (g, "CENA " + paintTwoDigits (s + 1),
               { l.titulo.getX(), l.titulo.getY(),
                 std::max (0, l.titulo.getWidth() - std::max (0, paintN (10, u)) - juce::roundToInt (chip.getWidth())), l.titulo.getHeight() },
               paintFont (Face::barlowCondensedExtraBold, paintF (28, 16, u), 0.06f), paintColour::text);

    if (c.filled)
    {
        const auto labelFont = paintFont (Face::barlowBold, paintF (12, 8.5f, u), 0.22f);
        // Height of the strip directly above each editor that carries its label. The layout must
        // keep that strip free, or labels run into the field above.
        const int band = paintS (16, 12, u);
        const auto label = [&] (const char* text, juce::Rectangle<int> editor)
        {
            paintText (g, paintUtf8 (text), { editor.getX(), editor.getY() - band, editor.getWidth(), band }, labelFont, paintColour::muted);
        };

        label ("MÚSICA", l.editorMusica);
        label ("SEÇÃO", l.editorSecao);
        label ("TOM", l.editorTom);
        label ("BPM", l.editorBpm);
        label ("COMPASSO", l.editorCompasso);
        paintText (g, "O SOM DESTA CENA", l.rotuloDoSom, labelFont, paintColour::muted);

        // A negative padKey means no pad chip. The clamp keeps the index handed to nomeDoTom
        // within 0 to 11.
        if (c.padKey >= 0)
            ficha (g, { (float) l.rotuloDoSom.getRight(), (float) (l.rotuloDoSom.getY() + l.rotuloDoSom.getHeight() / 2) },
                   paintUtf8 ("PAD CONTÍNUO · ") + nomeDoTom (juce::jlimit (0, 11, c.padKey)),
                   paintFont (Face::barlowBold, paintF (12, 8.5f, u), 0.1f), paintColour::keyPad, m, false);

        // The layout decides whether the adjustments line exists by giving it an area or leaving
        // it empty.
        if (! l.ajustes.isEmpty())
            paintText (g, textoDosAjustes(), l.ajustes, paintFont (Face::barlowSemiBold, paintF (16, 10.5f, u)), paintColour::changed);

        desenharSom (g, l.som, c, m);
    }
    else
    {
        const float cx = (float) l.editorMusica.getX() + (float) l.editorMusica.getWidth() / 2.0f;
        // Midway between the top of the first editor and the bottom of the sound list, raised by
        // 20 units to make room for the texts below. With 200 and 600 at u = 1, cy is 380: the
        // circle spans 346 to 414, the heading starts at 428 and the explanation at 462.
        const float cy = ((float) l.editorMusica.getY() + (float) l.som.getBottom()) / 2.0f - paintPos (20, u);

        SolmeaLiveSkin::drawDashedCircle (g, { cx, cy }, paintPos (34, u), 1.4f, paintColour::dimDash);
        const float a = paintPos (11, u);
        g.setColour (paintColour::muted);
        // Two thin bars crossing at the centre form the plus sign; a is half the length of an arm
        // pair and 0.8 half its thickness.
        g.fillRoundedRectangle ({ cx - a, cy - 0.8f, 2.0f * a, 1.6f }, 0.8f);
        g.fillRoundedRectangle ({ cx - 0.8f, cy - a, 1.6f, 2.0f * a }, 0.8f);

        paintText (g, "Cena vazia",
                   { l.editorMusica.getX(), (int) (cy + paintPos (48, u)), l.editorMusica.getWidth(), std::max (0, paintN (30, u)) },
                   paintFont (Face::barlowBold, paintF (22, 13, u)), paintColour::text, juce::Justification::centred);

        g.setFont (paintFont (Face::barlowRegular, paintF (16, 10.5f, u)));
        g.setColour (paintColour::secondary);
        // Wraps to at most three lines. The minimum horizontal scale of 1.0 forbids squeezing the
        // letters to make the text fit.
        g.drawFittedText ("Monte o som na mesa e grave aqui. Cada cena guarda instrumentos, volumes, Pad e Master.",
                          { l.editorMusica.getX() + std::max (0, paintN (16, u)), (int) (cy + paintPos (82, u)),
                            l.editorMusica.getWidth() - std::max (0, paintN (32, u)), std::max (0, paintN (64, u)) },
                          juce::Justification::centredTop, 3, 1.0f);
    }

    // A pending notice takes the place of the standing hint, in the error or the success colour.
    if (aviso.isNotEmpty())
        paintText (g, aviso, l.rodape, paintFont (Face::barlowSemiBold, paintF (15, 10, u)),
                   avisoDeErro ? paintColour::error : paintColour::recorded);
    else
        paintText (g, paintUtf8 ("Um clique na lista carrega a música. Gravar só pelo botão."), l.rodape,
                   paintFont (Face::barlowRegular, paintF (14, 9.5f, u)), paintColour::muted);
}

void ScenesPage::desenharSom (juce::Graphics& g, juce::Rectangle<int> A, const Cena& c, SolmeaLiveSkin::Metrics m)
{
    const float u = m.u;
    const int lh = paintS (28, 22, u);
    // listaDoSom receives the available height and settles how many rows to show. The loop below
    // trusts mostrados and does not check the height again, so its row height and lh must stay in
    // step.
    const auto list = listaDoSom (c, A.getHeight(), m);

    if (list.total == 0)
    {
        paintText (g, list.vazio, { A.getX(), A.getY(), A.getWidth(), lh }, paintFont (Face::barlowRegular, paintF (16, 10.5f, u)),
                   paintColour::muted);
        return;
    }

    const auto numberFont = paintFont (Face::jetBrainsMonoSemiBold, paintF (13, 9, u));
    const auto nameFont = paintFont (Face::barlowSemiBold, paintF (17, 11, u));
    const auto levelFont = paintFont (Face::jetBrainsMonoSemiBold, paintF (12, 8.5f, u));
    const int nx = std::max (0, paintN (34, u));
    const int rest = std::max (0, A.getWidth() - nx);
    // The columns take their width in order of priority: number, level text, bar, and the name
    // gets the remainder. For a width of 400 at u = 1: rest = 366, dw = 62, bs = 76, v = 228, and
    // with the gap of 10 the name has 218. Each step is limited to what is left, so a narrow panel
    // squeezes the name first.
    const int dw = std::min (rest, std::max (0, paintN (62, u)));
    const int bw = paintS (76, 40, u), bh = paintS (5, 4, u);
    int v = rest - dw;
    const int bs = std::min (v, bw);
    v -= bs;
    const int gn = std::min (v, paintS (10, 4, u));

    for (int j = 0; j < list.mostrados; ++j)
    {
        const auto& item = list.itens[(size_t) j];
        const int y = A.getY() + j * lh;

        // The channel is stored from 0 and shown from 1. The text area is 28 units of the 34 unit
        // column, which leaves a gap before the name.
        paintText (g, paintTwoDigits (item.canal + 1), { A.getX(), y, std::max (0, paintN (28, u)), lh }, numberFont, paintColour::muted);
        paintText (g, item.nome, { A.getX() + nx, y, v - gn, lh }, nameFont, paintColour::text);

        const juce::Rectangle<int> slot (A.getX() + nx + v, y, bs, lh);
        const juce::Rectangle<float> box ((float) (slot.getX() + (slot.getWidth() - bw) / 2), (float) (slot.getY() + (slot.getHeight() - bh) / 2),
                                          (float) bw, (float) bh);
        g.setColour (paintColour::trough);
        g.fillRoundedRectangle (box, 2.5f);
        // A volume of practically zero switches to the grey bar colour.
        g.setColour (item.volume > 0.001f ? paintColour::selection : paintColour::silentBar);
        // The filled part is the clamped volume times the bar width: 0.5 fills 38 of 76 pixels,
        // and anything above 1 fills the bar without running over it.
        g.fillRoundedRectangle (box.withWidth (juce::jlimit (0.0f, 1.0f, item.volume) * (float) bw), 2.5f);

        paintText (g, textoDoNivel (item.volume), { A.getRight() - dw, y, dw, lh }, levelFont, paintColour::secondary,
                   juce::Justification::centredRight);
    }

    // The remainder line takes the row right after the last one shown, so listaDoSom has to leave
    // room for it.
    if (list.resto.isNotEmpty())
        paintText (g, list.resto, { A.getX(), A.getY() + list.mostrados * lh, A.getWidth(), lh },
                   paintFont (Face::barlowRegular, paintF (15, 10, u)), paintColour::muted);
}
