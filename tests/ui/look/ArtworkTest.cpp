// The artwork set: every picture decodes once at its stored size, the picture chosen for a stage-piano name follows
// the rule order, the electric-piano test, and the plug-in artwork's areas and sketch.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/BelvarionArtwork.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
namespace Art = BelvarionArtwork;

// Each row stores a getter, not a picture, so nothing is decoded until the loop has noted the
// counter. The check for exactly one decode per picture holds only if nothing earlier in the
// process has asked for that picture, so this test has to run before other tests that draw or look
// up artwork.
TEST (Artwork, EveryPictureDecodesOnceAtItsStoredSize)
{
    using Getter = const juce::Image& (*) ();
    struct Case
    {
        const char* name;
        Getter get;
        int w, h;
        // Compared with whether the pixel at (0, 0) has alpha 255, so false accepts any lower
        // alpha there.
        bool opaque;
    };

    // The order of the rows matters: the pairwise comparison at the end starts at index 9, which
    // is nordClavinet. A row inserted above it moves a different picture into or out of that
    // comparison. Rows added at the end join it without further change.
    const Case cases[] = {
        { "piano", Art::piano, 384, 384, false },
        { "electricPiano", Art::electricPiano, 384, 384, false },
        { "organ", Art::organ, 384, 384, false },
        { "synth", Art::synth, 384, 384, false },
        { "strings", Art::strings, 384, 384, false },
        { "bells", Art::bells, 384, 384, false },
        { "graphite", Art::graphite, 768, 512, true },
        { "bigSky", Art::bigSky, 1024, 427, false },
        { "pianoteq", Art::pianoteq, 624, 410, false },
        { "nordClavinet", Art::nordClavinet, 384, 384, false },
        { "nordHarpsichord", Art::nordHarpsichord, 384, 384, false },
        { "nordMarimba", Art::nordMarimba, 384, 384, false },
        { "nordVibraphone", Art::nordVibraphone, 384, 384, false },
        { "nordDigitalPiano", Art::nordDigitalPiano, 384, 384, false },
        { "nordElectricGrand", Art::nordElectricGrand, 384, 384, false },
        { "nordWurlitzer", Art::nordWurlitzer, 384, 384, false },
        { "nordRhodesSuitcase", Art::nordRhodesSuitcase, 384, 384, false },
        { "nordRhodesStage", Art::nordRhodesStage, 384, 384, false },
        { "nordUprightPianette", Art::nordUprightPianette, 384, 384, false },
        { "nordUprightBrownLarge", Art::nordUprightBrownLarge, 384, 384, false },
        { "nordUprightBrownMedium", Art::nordUprightBrownMedium, 384, 384, false },
        { "nordUprightBlackLarge", Art::nordUprightBlackLarge, 384, 384, false },
        { "nordGrandHistoric", Art::nordGrandHistoric, 384, 384, false },
        { "nordGrandAstoriaBrown", Art::nordGrandAstoriaBrown, 384, 384, false },
        { "nordGrandBrownMedium", Art::nordGrandBrownMedium, 384, 384, false },
        { "nordGrandConcert", Art::nordGrandConcert, 384, 384, false },
        { "nordGrandBlackMedium", Art::nordGrandBlackMedium, 384, 384, false },
    };

    for (auto& c : cases)
    {
        // Taken afresh for each row, so the checks below measure the step this getter causes and
        // not the total, which grows through the table.
        const auto before = Art::detail::decodeCount();
        // Kept as a reference because the later check compares addresses; a local copy would have
        // an address of its own and never match.
        const auto& image = c.get();
        EXPECT_EQ (Art::detail::decodeCount(), before + 1) << c.name;
        // An assertion, not an expectation: the size and pixel checks below mean nothing for an
        // invalid picture, so the test ends here, remaining rows included.
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.w) << c.name;
        EXPECT_EQ (image.getHeight(), c.h) << c.name;

        // Asked again: the same image, not decoded again.
        EXPECT_EQ (&c.get(), &image) << c.name;
        EXPECT_EQ (Art::detail::decodeCount(), before + 1) << c.name;

        // Instruments stand on a fully transparent background; the backdrop is opaque.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() == 255, c.opaque) << c.name;
    }

    // Instruments all differ from one another.
    for (size_t i = 9; i < std::size (cases); ++i)
        for (size_t j = i + 1; j < std::size (cases); ++j)
            EXPECT_FALSE (sameImage (cases[i].get(), cases[j].get())) << cases[i].name << " / " << cases[j].name;
}

// Results are compared by address, not by pixels: a name has to lead to the very object the named
// getter returns. Several rows hold words that fit two rules and so fix which one wins. "Concert
// Grand Upright", for example, has to give the black upright although it also names a grand.
TEST (Artwork, PictureForAStagePianoName)
{
    using Getter = const juce::Image& (*) ();
    // An empty name matches no rule, so its result serves as the reference for "no picture".
    const auto emptyPicture = [] () -> const juce::Image& { return Art::nordPianoForName ({}); };

    struct Case
    {
        const char* name;
        Getter expected; // nullptr: the empty picture
    };

    // Rows that belong together differ in one deciding word. "Vibraphone Soft" gets its picture,
    // but "Mellotron Vibraphone" gets none; "dx7 e.piano" gets the digital piano, but "DX7 Bass"
    // gets none. When a rule is added or moved, such pairs show whether an exclusion is still
    // tested before the instrument word. Outer spaces and letter case vary on purpose, as in "
    // CP80 Bright  " and "clav bright".
    const Case cases[] = {
        { "  CP80 Bright  ", Art::nordElectricGrand },
        { "Clavinet D6", Art::nordClavinet },
        { "clav bright", Art::nordClavinet },
        { "Funky Clav Wah", Art::nordClavinet },
        { "Harpsichord Lute", Art::nordHarpsichord },
        { "Vibraphone Soft", Art::nordVibraphone },
        { "Mellotron Vibraphone", nullptr },
        { "Chamberlin Marimba", nullptr },
        { "Marimba Wood", Art::nordMarimba },
        { "DX7 Bass", nullptr },
        { "DX7 Lead Pad", nullptr },
        { "dx7 e.piano", Art::nordDigitalPiano },
        { "Vintage DX7 IIC Tines", Art::nordDigitalPiano },
        { "Classic DX7 Brass", nullptr },
        { "MKS 20 Ballad", Art::nordDigitalPiano },
        { "Digi Grand", Art::nordDigitalPiano },
        { "Wurli 200A", Art::nordWurlitzer },
        { "EP10 Warm", Art::nordRhodesStage },
        { "EP2 Bright", Art::nordRhodesSuitcase },
        { "Suitcase EP1", Art::nordRhodesSuitcase },
        { "Dyno Bell", Art::nordRhodesStage },
        { "Baby Upright", Art::nordUprightPianette },
        { "Amber Upright", Art::nordUprightBrownLarge },
        { "Honky Tonk Bar", Art::nordUprightBrownMedium },
        { "Black Upright Soft", Art::nordUprightBlackLarge },
        { "Fortepiano Vienna", Art::nordGrandHistoric },
        { "Astoria Grand", Art::nordGrandAstoriaBrown },
        { "Italian Grand Lg", Art::nordGrandBrownMedium },
        { "Velvet Grand", Art::nordGrandConcert },
        { "Royal Grand 3D", Art::nordGrandBlackMedium },
        { "Concert Grand Upright", Art::nordUprightBlackLarge },
        { "Pad Strings", nullptr },
        { "", nullptr },
        { "     ", nullptr },
    };

    const auto& empty = emptyPicture();
    // Without this check the nullptr rows could pass on a shared fallback that does show
    // something.
    EXPECT_FALSE (empty.isValid());

    for (auto& c : cases)
    {
        const auto& got = Art::nordPianoForName (c.name);

        // The null test comes first because a nullptr row has no getter to call. Matching the
        // address of the empty picture also demands that each failed lookup returns the same
        // shared object, not a new invalid image.
        if (c.expected == nullptr)
            EXPECT_EQ (&got, &empty) << c.name;
        else
            EXPECT_EQ (&got, &c.expected()) << c.name;
    }
}

TEST (Artwork, ElectricPianoNames)
{
    // The short word is case-sensitive and has to stand alone: "EP Soft" and "Warm EP" count,
    // while "ep", "Step Pad" and "Rep Mix" do not.
    const std::pair<const char*, bool> cases[] = {
        { "Electric Grand", true }, { "Tines Pad", true }, { "Rhodes Mk1", true }, { "EP Soft", true }, { "Warm EP", true },
        { "Old DX Legend", true },  { "ep", false },       { "Step Pad", false },  { "Grand Piano", false },
        { "Rep Mix", false },       { "  ep soft", false },
    };

    for (auto [name, expected] : cases)
        EXPECT_EQ (Art::isElectricPiano (name), expected) << name;
}

// For an unrecognised name the last argument of plugin decides the result: true gives the generic
// picture, false the sketch. The known picture is found by name in any letter case, even inside a
// longer name.
TEST (Artwork, PluginArtworkAreas)
{
    // Any alpha above 0 counts, so soft, antialiased edges are part of the bounds too.
    const auto covered = [] (const juce::Image& image)
    {
        return boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 0; });
    };

    // The known plug-in picture is drawn fitted into its whole area when the area is low, into the area inset by 8
    // otherwise.
    const auto drawn = [] (juce::Rectangle<float> area, const char* name, juce::Rectangle<float> expected)
    {
        // The image reaches from the origin to the area's right and bottom edges, so area
        // coordinates are pixel coordinates.
        const auto w = (int) area.getRight(), h = (int) area.getBottom();
        const auto image = paintInto (w, h, [&] (juce::Graphics& g) { Art::plugin (g, area, name, false); });
        const auto reference = paintInto (w, h, [&] (juce::Graphics& g)
        {
            // The reference needs the same resampling quality and placement as the artwork code;
            // then a mismatch can come from the rectangle alone.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // Centred placement keeps the proportions. The 1024 x 427 picture in 200 x 60 is
            // scaled by 60 / 427 to about 144 x 60, which leaves about 28 free on each side.
            g.drawImage (Art::bigSky(), expected, juce::RectanglePlacement::centred);
        });
        // The ink count keeps two blank images from passing as equal.
        return sameImage (image, reference) && inkCount (image) > 100;
    };

    EXPECT_TRUE (drawn ({ 0.0f, 0.0f, 200.0f, 60.0f }, "My BigSky Verb", { 0.0f, 0.0f, 200.0f, 60.0f }));
    EXPECT_TRUE (drawn ({ 0.0f, 0.0f, 200.0f, 100.0f }, "BIGSKY", { 8.0f, 8.0f, 184.0f, 84.0f }));
    // The counter-check for the inset: in the full area the picture would be about 200 x 83, in
    // the inset one about 184 x 77. If this passed as equal, the row above would prove nothing.
    EXPECT_FALSE (drawn ({ 0.0f, 0.0f, 200.0f, 100.0f }, "BIGSKY", { 0.0f, 0.0f, 200.0f, 100.0f }));

    // The generic picture: the piano, inset by 4.
    const auto generic = paintInto (200, 200, [] (juce::Graphics& g) { Art::plugin (g, { 0.0f, 0.0f, 200.0f, 200.0f }, "Some Synth", true); });
    EXPECT_GT (inkCount (generic), 1000);
    // An inset of 4 on each side leaves 200 - 2 * 4 = 192 in both directions.
    EXPECT_TRUE (juce::Rectangle<int> (4, 4, 192, 192).contains (covered (generic)));

    // The sketch: lavender for reverb-like names, ending at the inner area's bottom right; blue-grey otherwise,
    // ending at its middle.
    for (auto [name, colour, endsLow] : { std::tuple { "Hall Reverb", 0xffaaa3d7u, true }, std::tuple { "Compressor", 0xff91b9c4u, false } })
    {
        // The name is captured by an initialiser because a structured binding cannot be captured
        // directly before C++20; the colour below is handled the same way.
        const auto sketch = paintInto (200, 100, [&, name = name] (juce::Graphics& g) { Art::plugin (g, { 0.0f, 0.0f, 200.0f, 100.0f }, name, false); });
        // High alpha and a small colour distance pick out the solid core of the curve and leave
        // out faint parts of the sketch and antialiased edges.
        const auto line = boundsWhere (sketch, [&, colour = colour] (juce::Colour c) { return c.getAlpha() > 200 && distance (c, juce::Colour (colour)) < 12; });
        ASSERT_FALSE (line.isEmpty()) << name;
        // Inner area: x 26..174, y 20..80; the curve's right end at (174, 80) or (174, 50).
        const auto endY = endsLow ? 79 : 50;
        int alpha = 0;

        // Looks at rows 77 to 80 for the low end or 48 to 51 for the middle one, in the last two
        // columns before x 174. Taking the strongest alpha lets the line fall between two rows
        // without failing the check.
        for (int y = endY - 2; y <= endY + 1; ++y)
            for (int x = 172; x <= 173; ++x)
                alpha = juce::jmax (alpha, (int) sketch.getPixelAt (x, y).getAlpha());

        EXPECT_GT (alpha, 150) << name;
        // getRight is exclusive, so a curve whose last pixel is in column 174 reports 175.
        EXPECT_NEAR (line.getRight(), 175, 2) << name;
    }

    // Nothing for an empty area.
    EXPECT_EQ (inkCount (paintInto (50, 50, [] (juce::Graphics& g) { Art::plugin (g, { 10.0f, 10.0f, 10.0f, 0.0f }, "bigsky", false); })), 0);
}
