// The default look's foundations: style-family resolution through parents, the component colours, the typeface
// mapping and its cache (also under several threads at once), font heights and text widths, the stage-label font,
// the glass card and the Portuguese translation table.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/FallbackTypeface.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <gtest/gtest.h>

#include <thread>

using namespace belvarion::test::look;
using SolmeaLiveSkin::Face;

namespace
{
    /** A chain root → middle → leaf with the property set (or not) on each. */
    struct Chain
    {
        // Declared from parent to child, so the leaf is destroyed first. Adding a child does not
        // hand over ownership, so plain members are enough.
        juce::Component root, middle, leaf;

        Chain (juce::var rootValue, juce::var middleValue, juce::var leafValue)
        {
            root.addChildComponent (middle);
            middle.addChildComponent (leaf);

            // A void value means the property is not set at all, so the search goes on to the
            // parent. A false value is set, and ends the search there.
            for (auto [c, v] : { std::pair { &root, rootValue }, { &middle, middleValue }, { &leaf, leafValue } })
                if (! v.isVoid())
                    c->getProperties().set ("solmeaDesktopShell", v);
        }
    };
}

TEST (DefaultLookFamilies, TheNearestAncestorWithThePropertyDecides)
{
    // A default-constructed `var` is void, which the chain takes as "leave the property out".
    const juce::var none;
    struct Case
    {
        const char* name;
        juce::var root, middle, leaf;
        // The two answers differ only when no component in the chain has the property: then the
        // shell is off and the desktop controls are on. Wherever a value is found, both follow it.
        bool shell, controls;
    };

    const Case cases[] = {
        { "no ancestor has it: desktop controls, never the shell", none, none, none, false, true },
        { "root true", true, none, none, true, true },
        { "root false", false, none, none, false, false },
        { "nearer false beats a true further up", true, false, none, false, false },
        { "nearer true beats a false further up", false, true, none, true, true },
        { "on the leaf itself", true, true, false, false, false },
        { "a number converts to a boolean", none, 0, none, false, false },
        { "a non-zero number is true", none, 1, none, true, true },
    };

    for (auto& c : cases)
    {
        Chain chain (c.root, c.middle, c.leaf);
        // The question is put to the leaf, so each row walks the full chain unless the leaf itself
        // has the property.
        EXPECT_EQ (RoroVazuRozUder::usesDesktopShell (chain.leaf), c.shell) << c.name;
        EXPECT_EQ (RoroVazuRozUder::usesDesktopControls (chain.leaf), c.controls) << c.name;
    }
}

TEST (DefaultLookColours, SchemeAndComponentColoursAreThePalettes)
{
    RoroVazuRozUder look;
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    auto& scheme = look.getCurrentColourScheme();

    // These are the scheme's general colours. The component colours further down are looked up by
    // id on their own, since a component may differ from the scheme.
    const std::pair<UI, juce::uint32> schemeColours[] = {
        { UI::windowBackground, 0xff0a0a0du }, { UI::widgetBackground, 0xff1c1c24u }, { UI::menuBackground, 0xff14141au },
        { UI::outline, 0xff2b2b36u },          { UI::defaultText, 0xfff5f3f4u },      { UI::defaultFill, 0xffd92b40u },
        { UI::highlightedText, 0xffffffffu },  { UI::highlightedFill, 0xffd92b40u },  { UI::menuText, 0xfff5f3f4u },
    };

    for (auto [index, argb] : schemeColours)
        EXPECT_EQ (scheme.getUIColour (index).getARGB(), argb) << "scheme index " << (int) index;

    // Entries with a fractional alpha are built with `withAlpha`, so that the float rounds to a
    // byte in the same way as in the look. Writing the byte by hand could be off by one.
    const std::pair<int, juce::uint32> componentColours[] = {
        { 0x1000100, 0xff1c1c24u }, { 0x1000101, 0xffd92b40u }, { 0x1000102, 0xfff5f3f4u }, { 0x1000103, 0xffffffffu },
        { 0x1000b00, 0xff0d0d10u }, { 0x1000c00, 0xff000000u }, { 0x1000a00, 0xfff5f3f4u }, { 0x1000e00, 0xffa3a1adu },
        { 0x1000700, juce::Colour (0xff1c1c24u).withAlpha (0.99f).getARGB() },
        { 0x1000900, 0xff23232cu }, { 0x1000600, 0xfff5f3f4u }, { 0x1000601, 0xffa3a1adu }, { 0x1000800, 0xffffffffu },
        { 0x1003810, 0xff25252eu }, { 0x1003800, 0xffa3a1adu }, { 0x1003820, 0xff2b2b36u }, { 0x1003830, 0xff30303du },
        { 0x1001311, 0xffff5a6eu }, { 0x1001300, 0xffff5a6eu }, { 0x1001310, 0xff3c3c4cu }, { 0x1001200, 0xff1c1c24u },
        { 0x1001400, 0xfff5f3f4u }, { 0x1001700, 0x00000000u }, { 0x1006501, 0xffffffffu }, { 0x1006502, 0xffffffffu },
        { 0x1006503, juce::Colours::white.withAlpha (0.6f).getARGB() },
        { 0x1000281, 0xfff5f3f4u }, { 0x1000400, 0xff4a4a5eu }, { 0x1000401, 0xff1b1b22u }, { 0x1001800, 0xff14141au },
        { 0x1002800, 0xff14141au }, { 0x1005700, 0xff0a0a0du }, { 0x1005701, 0xfff5f3f4u }, { 0x1000200, 0xff1c1c23u },
        { 0x1000201, 0xfff5f3f4u }, { 0x1000205, juce::Colour (0xff2b2b36u).withAlpha (0.75f).getARGB() },
        { 0x1000206, 0xffff6b7du }, { 0x1000202, juce::Colour (0xffd92b40u).withAlpha (0.32f).getARGB() },
        { 0x1000203, 0xfff5f3f4u }, { 0x1000204, 0xfff5f3f4u }, { 0x1001b00, 0xff1c1c24u }, { 0x1001c10, 0xff444456u },
        { 0x1001c00, 0xfff5f3f4u },
    };

    // The ids are printed in hexadecimal so that a failure can be matched with its row in the
    // table.
    for (auto [id, argb] : componentColours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);
}

TEST (DefaultLookTypefaces, GenericFamiliesResolveToTheEmbeddedFaces)
{
    RoroVazuRozUder look;
    struct Case
    {
        juce::Font font;
        const char* family;
        const char* style;
    };

    // In the text family the style picks the face. The monospaced family gives SemiBold for plain
    // and bold alike, so bold makes no difference there.
    const Case cases[] = {
        { juce::Font (14.0f), "Barlow", "Regular" },
        { juce::Font (14.0f, juce::Font::bold), "Barlow", "Bold" },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::plain), "JetBrains Mono", "SemiBold" },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::bold), "JetBrains Mono", "SemiBold" },
    };

    for (auto& c : cases)
    {
        auto face = look.getTypefaceForFont (c.font);
        // An assertion that ends the test, because the next two lines use the pointer.
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family) << c.font.toString();
        EXPECT_EQ (face->getStyle(), c.style) << c.font.toString();
    }

    // A font naming another family is the framework's business.
    auto other = look.getTypefaceForFont (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain));
    // Only the names it must not have are checked, since the face the system supplies depends on
    // the fonts installed.
    ASSERT_NE (other, nullptr);
    EXPECT_NE (other->getName(), "Barlow");
    EXPECT_NE (other->getName(), "JetBrains Mono");

    // Bold and plain map to the very faces of the shared cache.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (14.0f, juce::Font::bold)).get(),
               SolmeaLiveSkin::typefaceFor (Face::barlowBold).get());
    // The pointers are compared, not the names: a look that loaded a second copy of a face would
    // pass the name checks above but fail here. The height plays no part, so 9 and 14 share one
    // typeface.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (9.0f)).get(), SolmeaLiveSkin::typefaceFor (Face::barlowRegular).get());
}

TEST (DefaultLookTypefaces, FontsMadeAnywhereResolveThroughTheDefaultLook)
{
    // Once the look is the default one, every font made from a height and a style alone renders in Barlow, and the
    // monospaced family in JetBrains Mono: the framework asks the default look for the typeface.
    RoroVazuRozUder look;
    // The default look is global to the process. The checks that follow are non-fatal, so a failed
    // one still reaches the line that removes the look again.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr()->getName(), "Barlow");
    EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain).getTypefacePtr()->getName(),
               "JetBrains Mono");

    // Glyphs measured through the framework come from Barlow: narrower than the system's sans face.
    const juce::String text ("Configuracoes do culto");
    // `SolmeaLiveSkin::font` takes a size and makes the font 1.2 times as high, so 16 / 1.2 gives
    // it the same height of 16 as the framework font.
    EXPECT_NEAR (juce::Font (16.0f).getStringWidthFloat (text),
                 SolmeaLiveSkin::font (Face::barlowRegular, 16.0f / 1.2f, 0.0f).getStringWidthFloat (text), 0.5f);
    // The margin of ten pixels is there so that a silent fall-back to the system's face could not
    // pass as a rounding difference.
    EXPECT_LT (juce::Font (16.0f).getStringWidthFloat (text), juce::Font ("DejaVu Sans", 16.0f, juce::Font::plain).getStringWidthFloat (text) - 10.0f);

    // The look is a local variable, so it must stop being the default before it is destroyed, or
    // the framework would keep a dangling pointer.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (EmbeddedTypefaces, EveryFaceLoadsInTheOrderOfTheEnumeration)
{
    // The rows tie each enumerator to the face it must load. Reordering either the enumeration or
    // the embedded fonts would hand out a wrong face without an error, and only names and styles
    // would show it.
    const std::pair<Face, std::pair<const char*, const char*>> faces[] = {
        { Face::barlowRegular, { "Barlow", "Regular" } },
        { Face::barlowSemiBold, { "Barlow", "SemiBold" } },
        { Face::barlowBold, { "Barlow", "Bold" } },
        { Face::barlowCondensedBold, { "Barlow Condensed", "Bold" } },
        { Face::barlowCondensedExtraBold, { "Barlow Condensed", "ExtraBold" } },
        { Face::barlowCondensedExtraBoldItalic, { "Barlow Condensed", "ExtraBold Italic" } },
        { Face::jetBrainsMonoSemiBold, { "JetBrains Mono", "SemiBold" } },
    };

    for (auto& [face, names] : faces)
    {
        auto t = SolmeaLiveSkin::typefaceFor (face);
        ASSERT_NE (t, nullptr) << (int) face;
        EXPECT_EQ (t->getName(), names.first) << (int) face;
        EXPECT_EQ (t->getStyle(), names.second) << (int) face;
        EXPECT_EQ (t.get(), SolmeaLiveSkin::typefaceFor (face).get()) << "the same object on every call";
    }

    // The faces take the values 0 to 6, so 7 is the first one past the end. It has to give null
    // rather than read beyond the table.
    EXPECT_EQ (SolmeaLiveSkin::typefaceFor ((Face) 7), nullptr);
}

TEST (EmbeddedTypefaces, ThreadsRacingForTheFirstFaceAllGetTheSameFaces)
{
    // Each test runs in a process of its own, so the cache is still unbuilt here: every thread asks at once.
    constexpr int threads = 8;
    std::vector<std::thread> workers;
    // Sized before the threads start, so it never reallocates under them. Each thread writes only
    // its own row, which is why no lock is needed.
    std::vector<std::array<juce::Typeface*, 7>> seen (threads);
    std::atomic<bool> go { false };

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            // The threads wait here until all have been created. Otherwise the first could finish
            // building the cache before the last one started, and nothing would race.
            while (! go.load())
                std::this_thread::yield();

            // Only the addresses are kept. They can be compared later because the cache goes on
            // holding the faces after these temporary references are gone.
            for (int f = 0; f < 7; ++f)
                seen[(size_t) t][(size_t) f] = SolmeaLiveSkin::typefaceFor ((Face) f).get();
        });

    go = true;

    // Joining makes the rows written by the threads visible to this one, so the comparison has to
    // come after it.
    for (auto& w : workers)
        w.join();

    for (int f = 0; f < 7; ++f)
    {
        // Without this check, eight threads that all received null would count as agreeing.
        EXPECT_NE (seen[0][(size_t) f], nullptr);

        for (int t = 1; t < threads; ++t)
            EXPECT_EQ (seen[(size_t) t][(size_t) f], seen[0][(size_t) f]) << "face " << f << ", thread " << t;
    }
}

TEST (EmbeddedTypefaces, FontHeightsKerningAndTextWidth)
{
    struct Case
    {
        float size, kerning, height;
    };

    // The height is 1.2 times the size, and a size below 1 counts as 1: both 0 and 0.5 give 1.2,
    // while 10 gives 12 and 46 gives 55.2. The kerning passes through unchanged.
    const Case cases[] = { { 0.0f, 0.0f, 1.2f }, { 0.5f, 0.3f, 1.2f }, { 1.0f, 0.0f, 1.2f }, { 10.0f, 0.14f, 12.0f }, { 46.0f, 0.01f, 55.2f } };

    for (auto& c : cases)
    {
        const auto f = SolmeaLiveSkin::font (Face::barlowSemiBold, c.size, c.kerning);
        EXPECT_FLOAT_EQ (f.getHeight(), c.height) << "size " << c.size;
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), c.kerning) << "size " << c.size;
        EXPECT_EQ (f.getTypefaceName(), "Barlow");
    }

    // The kerning adds height × kerning per character to the glyph bounds.
    const auto plain = SolmeaLiveSkin::font (Face::barlowCondensedExtraBold, 20.0f, 0.0f);
    const auto spaced = SolmeaLiveSkin::font (Face::barlowCondensedExtraBold, 20.0f, 0.14f);
    const juce::String text ("PANICO");
    const auto w0 = SolmeaLiveSkin::textWidth (plain, text);
    EXPECT_GT (w0, 20.0f);
    // Size 20 is 24 pixels high, so 0.14 adds 3.36 pixels for each of the six letters, 20.16 in
    // all. The last letter gets its share too, so a centred spaced text carries a little extra
    // room on its right.
    EXPECT_NEAR (SolmeaLiveSkin::textWidth (spaced, text) - w0, 24.0f * 0.14f * 6.0f, 0.01f);
    // An empty text has no glyph bounds to measure and must give exactly zero.
    EXPECT_EQ (SolmeaLiveSkin::textWidth (plain, {}), 0.0f);

    // Barlow Condensed is narrower than Barlow at the same size.
    EXPECT_LT (w0, SolmeaLiveSkin::textWidth (SolmeaLiveSkin::font (Face::barlowBold, 20.0f, 0.0f), text));
}

TEST (DefaultLookFonts, StageLabelIsBoldSpacedAtItsHeight)
{
    const auto f = RoroVazuRozUder::stageLabel (11.0f);
    EXPECT_TRUE (f.isBold());
    // The argument is the final height, not a size as in `SolmeaLiveSkin::font`: 11 stays 11 and
    // does not become 13.2.
    EXPECT_FLOAT_EQ (f.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.14f);
}

TEST (DefaultLookGlassCard, FillAndOutlineByState)
{
    struct Case
    {
        const char* name;
        bool selected, recessed, warm;
        juce::uint32 fill;
        juce::Colour outline;
    };

    const auto pink = juce::Colour (0xffff5a6eu).withAlpha (0.85f);
    // Recessed wins over selected and warm for the fill, and selected wins over warm. The outline
    // follows another order: selected turns it pink even on a recessed card, and warm leaves it
    // alone.
    const Case cases[] = {
        { "plain", false, false, false, 0xff14141au, juce::Colour (0xff2b2b36u) },
        { "warm", false, false, true, 0xff1b1318u, juce::Colour (0xff2b2b36u) },
        { "selected", true, false, true, 0xff1c1c24u, pink },
        { "recessed", false, true, true, 0xff0d0d11u, juce::Colour (0xff22222bu) },
        { "selected and recessed", true, true, false, 0xff0d0d11u, pink },
    };

    for (auto& c : cases)
    {
        const auto image = paintInto (60, 40, [&] (juce::Graphics& g)
        {
            // The green passed here is in none of the expected colours, so it must leave no trace
            // at the two sampled pixels.
            RoroVazuRozUder::drawGlassCard (g, { 0.0f, 0.0f, 60.0f, 40.0f }, 6.0f, c.selected, juce::Colours::green, c.recessed,
                                            c.warm, false);
        });

        EXPECT_EQ (image.getPixelAt (30, 20).getARGB(), c.fill) << c.name;
        // The 1-px outline at x = 0.5 covers the first column fully along the straight edge.
        const auto edge = image.getPixelAt (0, 20);
        // The selected outline is translucent, so the expected edge is the outline laid over that
        // card's own fill. Row 20 is half-way down, clear of the rounded corners.
        const auto expected = juce::Colour (c.fill).overlaidWith (c.outline);
        EXPECT_TRUE (near (edge, expected, 6)) << c.name << ": " << hex (edge) << " instead of " << hex (expected);
    }

    // A card without width draws nothing.
    const auto empty = paintInto (20, 20, [] (juce::Graphics& g)
    {
        // All the state flags are on, so every optional part of the drawing has to cope with the
        // empty rectangle.
        RoroVazuRozUder::drawGlassCard (g, { 5.0f, 5.0f, 0.0f, 10.0f }, 6.0f, true, {}, true, true, true);
    });
    EXPECT_EQ (inkCount (empty), 0);
}

TEST (DefaultLookTranslations, DeviceSelectorTextsReadInPortuguese)
{
    // The table is installed for the whole process, not for one look, so `TRANS` finds it without
    // any look being created.
    RoroVazuRozUder::installPortugueseStrings();

    EXPECT_EQ (TRANS ("Sample rate:"), "Taxa de amostragem:");
    EXPECT_EQ (TRANS ("No MIDI inputs available"), "nenhum teclado MIDI encontrado: conecte pelo USB");
    EXPECT_EQ (TRANS ("Output:"), juce::String::fromUTF8 ("Saída:"));
    // The lookup needs the placeholder in its key, so the format's name is put in afterwards. The
    // translation has to keep the placeholder as well, or there would be nothing to replace.
    EXPECT_EQ (TRANS ("Scan for new or updated XFMTX plug-ins").replace ("XFMTX", "VST3"), "Escanear plugins VST3 novos ou atualizados");
    // A text that is not in the table comes back unchanged, so a missing entry shows in English
    // rather than as a blank.
    EXPECT_EQ (TRANS ("Some untranslated text"), "Some untranslated text");
    EXPECT_EQ (TRANS ("sample rate:"), "sample rate:") << "the table is case-sensitive";

    // Removes the table again so that it does not affect later tests in the same process.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (EmbeddedTypefaces, SymbolsTheTextFacesLackComeFromTheMonoFace)
{
    // The interface texts carry arrows and check marks ("← Voltar", "✓") that Barlow has no glyph for: they are drawn
    // from the mono face instead of as Barlow's box, while Latin text keeps Barlow's own layout.
    const auto font = SolmeaLiveSkin::font (Face::barlowSemiBold, 20.0f, 0.0f);
    // The font itself must carry the fallback typeface, so that ordinary text drawing gets the
    // symbols without asking for another font.
    auto* face = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
    ASSERT_NE (face, nullptr);

    struct Case { juce::juce_wchar c; bool fromMono; };
    // The accented letter and the dash lie outside ASCII but exist in Barlow, so the choice
    // depends on whether the glyph is there, not on the character range.
    for (const auto c : { Case { 0x2190, true }, Case { 0x2192, true }, Case { 0x2713, true }, Case { 'A', false },
                          Case { 0x00e7, false }, Case { 0x2013, false } })
        EXPECT_EQ (face->takesFromFallback (c.c), c.fromMono) << (int) c.c;

    // The arrow and the check mark are the mono face's own outlines, not Barlow's box.
    const auto mono = SolmeaLiveSkin::typefaceFor (Face::jetBrainsMonoSemiBold);
    juce::Path barlowBox;
    // This code lies in Unicode's private use area and stands for a character neither face has,
    // which yields the outline of the missing-glyph box.
    face->getOutlineForGlyph (0xe0ff, barlowBox);
    for (const int symbol : { 0x2190, 0x2713 })
    {
        juce::Path drawn, own;
        ASSERT_TRUE (face->getOutlineForGlyph (symbol, drawn));
        mono->getOutlineForGlyph (symbol, own);
        // The box check alone would accept any other shape, and this one alone would pass if the
        // mono face drew the same box.
        EXPECT_TRUE (drawn == own) << symbol;
        EXPECT_FALSE (drawn == barlowBox) << symbol;
    }

    // A text with a symbol lays its Latin run out exactly as Barlow alone, after the symbol's advance.
    const auto plain = SolmeaLiveSkin::typefaceFor (Face::barlowSemiBold);
    const juce::String word ("Voltar");
    const auto mixed = juce::String::fromUTF8 ("\xe2\x86\x90 ") + word;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Offsets hold one entry more than the glyphs: where each glyph starts, then where the text
    // ends.
    face->getGlyphPositions (mixed, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), mixed.length());
    // Glyph numbers here are the character codes themselves. That lets one typeface tell from the
    // number alone which face a glyph is drawn from.
    EXPECT_EQ (glyphs[0], 0x2190);
    EXPECT_EQ (glyphs[2], (int) 'V');
    // Offset 1 is where the space begins, just after the arrow, so the difference to the end is
    // the width of " Voltar" alone. Measuring from there keeps the arrow's own advance out of the
    // comparison.
    EXPECT_NEAR (offsets.getLast() - offsets[1], plain->getStringWidth (" " + word), 1.0e-5f);
    // A text without symbols must have the same width as in the plain face, so the fallback does
    // not shift existing layouts.
    EXPECT_FLOAT_EQ (face->getStringWidth (word), plain->getStringWidth (word));
}
