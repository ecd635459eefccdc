/*
 * Turns PNG data linked into the binary into cached images, picks among them by keywords in a
 * name, and paints plug-in tiles. A getter call goes through the header's cache template to its
 * loader and the shared decode function, which runs only while that picture has no holder. The
 * name functions work on lower-cased copies and test keyword tables from top to bottom, so the
 * order of the tables is part of the result. The cache pointers and the decode counter are plain
 * statics without locking, which is why all of this stays on one thread.
 */
#include "ui/look/BelvarionArtwork.h"

#include <BelvarionBinaryData.h>

namespace BelvarionArtwork
{
namespace detail
{
    namespace
    {
        // Shared by all loaders. It sits in an unnamed namespace, so other files can read it only
        // through decodeCount().
        int decodes = 0;

        // A stored size of 0 by 0, the default, keeps the picture at the size it decodes to.
        juce::Image decode (const char* data, int size, int storedWidth = 0, int storedHeight = 0)
        {
            // Counted before the load, so data that fails to decode counts too. The cache holds
            // the invalid result as well, so a failed picture is not tried again at every paint.
            ++decodes;
            auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

            // Resampling is skipped for an invalid image and for one already at the stored size.
            // The target is exact and ignores the picture's proportions: a 1536 by 1024 source
            // becomes 768 by 512 undistorted, while a square one would be stretched.
            if (image.isValid() && storedWidth > 0 && storedHeight > 0
                && (image.getWidth() != storedWidth || image.getHeight() != storedHeight))
                image = image.rescaled (storedWidth, storedHeight, juce::Graphics::highResamplingQuality);

            return image;
        }
    }

    int decodeCount() { return decodes; }
}

// One getter per picture: a tag type of its own, and a loader that decodes the resource (resampled once when the
// picture has a stored size).
#define BELVARION_ARTWORK(getter, resource, storedW, storedH)                                                          \
    namespace detail                                                                                                 \
    {                                                                                                                \
        struct getter##Tag {};                                                                                       \
        inline juce::Image load_##getter()                                                                           \
        {                                                                                                            \
            return decode (BelvarionBinaryData::resource, BelvarionBinaryData::resource##Size, storedW, storedH);    \
        }                                                                                                            \
    }                                                                                                                \
    const juce::Image& getter() { return detail::getCachedImage<detail::getter##Tag, detail::load_##getter>(); }

// Each line yields a tag, a loader and a public getter. The tag gives the picture its own static
// holder pointer. The resource name must exist in the binary data together with its Size constant,
// and the getter must also be declared in the header. The last two numbers are the stored width
// and height.
BELVARION_ARTWORK (piano, premium_grand_piano_png, 384, 384)
BELVARION_ARTWORK (electricPiano, premium_electric_piano_png, 384, 384)
BELVARION_ARTWORK (organ, premium_tonewheel_organ_png, 384, 384)
BELVARION_ARTWORK (synth, premium_synth_png, 384, 384)
BELVARION_ARTWORK (strings, premium_strings_png, 384, 384)
BELVARION_ARTWORK (bells, premium_bells_png, 384, 384)
BELVARION_ARTWORK (graphite, premium_graphite_png, 768, 512)
BELVARION_ARTWORK (bigSky, premium_bigsky_png, 0, 0)
BELVARION_ARTWORK (pianoteq, premium_pianoteq_png, 0, 0)
BELVARION_ARTWORK (nordClavinet, nord_clavinet_png, 0, 0)
BELVARION_ARTWORK (nordHarpsichord, nord_harpsichord_png, 0, 0)
BELVARION_ARTWORK (nordMarimba, nord_marimba_png, 0, 0)
BELVARION_ARTWORK (nordVibraphone, nord_vibraphone_png, 0, 0)
BELVARION_ARTWORK (nordDigitalPiano, nord_digital_piano_png, 0, 0)
BELVARION_ARTWORK (nordElectricGrand, nord_electric_grand_png, 0, 0)
BELVARION_ARTWORK (nordWurlitzer, nord_wurlitzer_png, 0, 0)
BELVARION_ARTWORK (nordRhodesSuitcase, nord_rhodes_suitcase_png, 0, 0)
BELVARION_ARTWORK (nordRhodesStage, nord_rhodes_stage_png, 0, 0)
BELVARION_ARTWORK (nordUprightPianette, nord_upright_pianette_png, 0, 0)
BELVARION_ARTWORK (nordUprightBrownLarge, nord_upright_brown_large_png, 0, 0)
BELVARION_ARTWORK (nordUprightBrownMedium, nord_upright_brown_medium_png, 0, 0)
BELVARION_ARTWORK (nordUprightBlackLarge, nord_upright_black_large_png, 0, 0)
BELVARION_ARTWORK (nordGrandHistoric, nord_grand_historic_png, 0, 0)
BELVARION_ARTWORK (nordGrandAstoriaBrown, nord_grand_astoria_brown_png, 0, 0)
BELVARION_ARTWORK (nordGrandBrownMedium, nord_grand_brown_medium_png, 0, 0)
BELVARION_ARTWORK (nordGrandConcert, nord_grand_concert_png, 0, 0)
BELVARION_ARTWORK (nordGrandBlackMedium, nord_grand_black_medium_png, 0, 0)

#undef BELVARION_ARTWORK

namespace
{
    using Getter = const juce::Image& (*) ();

    /** "c" (contains) or "s" (starts with) and the keyword. */
    struct Keyword
    {
        // True anchors the keyword to the start of the name; false finds it anywhere.
        bool startsWith;
        // Must be written in lower case, because the comparison is case-sensitive and the names
        // arrive lower-cased.
        const char* text;
    };

    // True as soon as one keyword hits, so the order within a list does not matter, only the order
    // of the lists in the caller.
    bool matches (const juce::String& name, std::initializer_list<Keyword> keywords)
    {
        for (auto& k : keywords)
            if (k.startsWith ? name.startsWith (k.text) : name.contains (k.text))
                return true;

        return false;
    }

    // Short names for the startsWith flag, so that a table row reads { s, "dx7" }.
    constexpr bool c = false;
    constexpr bool s = true;
}

// The first list that matches decides. Moving a list, or adding a broad keyword to an early one,
// can change the picture of names that a later list handles now.
const juce::Image& nordPianoForName (const juce::String& rawName)
{
    // Static because the function returns a reference; a local image would be gone by the time the
    // caller used it.
    static const juce::Image empty;
    const auto name = rawName.trim().toLowerCase();

    if (name.isEmpty())
        return empty;

    // The spaces make "clav" count only as a separate word: "clav 1" and "my clav 2" match,
    // "enclave" does not. Since the name is trimmed, a name that ends in "clav" does not match
    // these two keywords either.
    if (matches (name, { { c, "clavinet" }, { c, "clav d6" }, { s, "clav " }, { c, " clav " } }))
        return nordClavinet();

    if (matches (name, { { c, "harpsi" } }))
        return nordHarpsichord();

    // Tape-replay instruments carry marimba and vibraphone sounds that are no mallet pictures.
    if (! matches (name, { { c, "chamberlin" }, { c, "mellotron" } }))
    {
        if (name.contains ("marimba"))
            return nordMarimba();

        if (name.contains ("vibraphone"))
            return nordVibraphone();
    }

    // This list runs before the plain "dx7" test, so "dx7 iic pad" gets the picture although "pad"
    // is excluded below.
    if (matches (name, { { c, "digigrand" }, { c, "digi grand" }, { c, "ballad ep" }, { c, "hybrid ep" }, { c, "silver ep" },
                         { c, "mk80" }, { c, "mk-80" }, { c, "mks20" }, { c, "mks-20" }, { s, "mks " }, { c, " mks " },
                         { c, "dx7 iic" }, { c, "fulltines" }, { c, "full tines" }, { c, "rubbatines" }, { c, "rubba tines" } }))
        return nordDigitalPiano();

    // A "dx7" at the start or after a space counts, unless the name also tells of another kind of
    // sound. "dx7 bass" fails here, matches no later list and ends with the empty picture.
    if (matches (name, { { s, "dx7" }, { c, " dx7" } })
        && ! matches (name, { { c, "string" }, { c, "brass" }, { c, "bass" }, { c, "lead" }, { c, "pad" } }))
        return nordDigitalPiano();

    if (matches (name, { { c, "electric grand" }, { c, "cp80" }, { c, "cp-80" }, { c, "egrand" }, { c, "elgrand" }, { c, "gerbstedt" } }))
        return nordElectricGrand();

    // "a 200" needs the start of the name or a space before it, so that "alpha 200" is not taken
    // for it.
    if (matches (name, { { c, "wurlitzer" }, { c, "wurli" }, { c, "200a" }, { c, "a200" }, { s, "a 200" }, { c, " a 200" } }))
        return nordWurlitzer();

    // Numbers 2, 5 and 9 belong here, the other digits from 1 to 8 to the next list. A name with
    // keywords from both, such as "suitcase ep1", stops here.
    if (matches (name, { { c, "ep2" }, { c, "ep 2" }, { c, "epiano 2" }, { c, "epiano2" }, { c, "ideal timbre" }, { c, "close ideal" },
                         { c, "ep5" }, { c, "ep 5" }, { c, "epiano 5" }, { c, "epiano5" }, { c, "bright tines" }, { c, "brighttines" },
                         { c, "ep9" }, { c, "ep 9" }, { c, "epiano 9" }, { c, "epiano9" }, { c, "stockholm" }, { c, "suitcase" } }))
        return nordRhodesSuitcase();

    if (matches (name, { { c, "ep1" }, { c, "ep 1" }, { c, "epiano 1" }, { c, "epiano1" }, { c, "deep timbre" }, { c, "low deep" },
                         { c, "ep3" }, { c, "ep 3" }, { c, "epiano 3" }, { c, "epiano3" }, { c, "shallow close" },
                         { c, "ep4" }, { c, "ep 4" }, { c, "epiano 4" }, { c, "epiano4" }, { c, "mkv" }, { c, "mk v" },
                         { c, "ep6" }, { c, "ep 6" }, { c, "epiano 6" }, { c, "epiano6" }, { c, "sparkletop" }, { c, "sparkle top" },
                         { c, "ep7" }, { c, "ep 7" }, { c, "epiano 7" }, { c, "epiano7" }, { c, "amped tines" }, { c, "tines amped" },
                         { c, "ep8" }, { c, "ep 8" }, { c, "epiano 8" }, { c, "epiano8" }, { c, "vintage tines" },
                         { s, "dyno " }, { c, " dyno " } }))
        return nordRhodesStage();

    if (matches (name, { { c, "bambino upright" }, { c, "baby upright" }, { c, "pianette" } }))
        return nordUprightPianette();

    if (matches (name, { { c, "mellow upright" }, { c, "amber upright" } }))
        return nordUprightBrownLarge();

    if (matches (name, { { c, "felt upright" }, { c, "saloon upright" }, { c, "romantic upright" }, { c, "blueswede" },
                         { c, "blue swede" }, { c, "honkytonk" }, { c, "honky tonk" }, { c, "rain piano" } }))
        return nordUprightBrownMedium();

    // Has to come before the grand lists: "concert grand upright" contains both "grand upright"
    // and "concert grand", and gets the upright picture only because this test is first.
    if (matches (name, { { c, "pearl upright" }, { c, "black upright" }, { c, "grand upright" }, { c, "queen upright" } }))
        return nordUprightBlackLarge();

    // "replica concert grand" ends here for the same reason, ahead of the concert grand list.
    if (matches (name, { { c, "fortepiano" }, { c, "fortepno" }, { c, "broadwood" }, { c, "steinway no.1" }, { c, "steinway no 1" },
                         { c, "mozart" }, { c, "beethoven" }, { c, "replica" } }))
        return nordGrandHistoric();

    if (matches (name, { { c, "astoria grand" } }))
        return nordGrandAstoriaBrown();

    if (matches (name, { { c, "silver grand" }, { c, "italian grand" } }))
        return nordGrandBrownMedium();

    if (matches (name, { { c, "velvet grand" }, { c, "grand lady" }, { c, "grand imperial" }, { c, "concert grand" }, { c, "concertgrand" } }))
        return nordGrandConcert();

    if (matches (name, { { c, "zezer irero" }, { c, "royal grand" }, { c, "soft grand" }, { c, "studio grand" }, { c, "bright grand" } }))
        return nordGrandBlackMedium();

    return empty;
}

// Uses its own short word list, independent of the picture tables. "ep" counts only as the first
// word or the last: "ep mellow" and "stage ep" match, "deep pad" does not.
bool isElectricPiano (const juce::String& rawName)
{
    const auto name = rawName.toLowerCase();
    return name.contains ("electric") || name.contains ("tines") || name.contains ("rhodes") || name.startsWith ("ep ")
           || name.endsWith (" ep") || name.contains ("dx legend");
}

namespace
{
    // Scales the picture to fit the area with its proportions kept, enlarging it if need be, and
    // centres it. An invalid picture draws nothing.
    void drawFitted (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
    {
        if (area.isEmpty() || ! picture.isValid())
            return;

        // The saved state keeps the opacity and quality settings from leaking to the caller. Full
        // opacity is set because a translucent colour chosen earlier would otherwise fade the
        // image.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, area, juce::RectanglePlacement::centred);
    }

    // Width and height stop at zero: a box 6 wide inset by 4 would come to -2, becomes 0, and
    // drawFitted then skips it as empty.
    juce::Rectangle<float> inset (juce::Rectangle<float> r, float d)
    {
        return { r.getX() + d, r.getY() + d, juce::jmax (0.0f, r.getWidth() - 2.0f * d), juce::jmax (0.0f, r.getHeight() - 2.0f * d) };
    }
}

void plugin (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& name, bool useGenericPicture)
{
    const juce::Image* own = nullptr;

    // A name containing both words gets the first picture.
    if (name.containsIgnoreCase ("bigsky"))
        own = &bigSky();
    else if (name.containsIgnoreCase ("pianoteq"))
        own = &pianoteq();

    if (own != nullptr)
    {
        // Low tiles use their full height and taller ones keep a margin of 8: at height 69 the
        // picture gets 69, at height 70 it gets 54.
        drawFitted (g, *own, area.getHeight() < 70.0f ? inset (area, 0.0f) : inset (area, 8.0f));
        return;
    }

    if (useGenericPicture)
    {
        drawFitted (g, piano(), inset (area, 4.0f));
        return;
    }

    // The sketch leaves 13 % free at the left and right and 20 % at the top and bottom. An area of
    // 200 by 100 gives a plot of 148 by 60, offset by 26 and 20.
    juce::Graphics::ScopedSaveState state (g);
    const auto ix = area.getX() + 0.13f * area.getWidth();
    const auto iy = area.getY() + 0.2f * area.getHeight();
    const auto iw = area.getWidth() * (1.0f - 2.0f * 0.13f);
    const auto ih = area.getHeight() * (1.0f - 2.0f * 0.2f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));

    // Four lines make five columns. Their x is rounded to whole units so that a line one unit wide
    // does not blur across two: 55.6 becomes 56.
    for (int k = 1; k <= 4; ++k)
        g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (ix + (float) k * iw / 5.0f), iy, 1.0f, ih));

    // Three lines make four rows; the second lies at the middle height, where the curve's two
    // segments meet.
    for (int k = 1; k <= 3; ++k)
        g.fillRect (juce::Rectangle<float> (ix, iy + (float) k * ih / 4.0f, iw, 1.0f));

    // Such names only change the colour and let the curve fall to the plot's bottom edge instead
    // of ending at the middle. One control point lies 0.3 of the plot height above the plot, yet
    // still 2 % of the area's height inside the area. A Bézier curve stays within the hull of its
    // points, so its centre line cannot leave the area.
    const auto reverbLike = name.containsIgnoreCase ("reverb") || name.containsIgnoreCase ("matrix");
    const auto my = iy + ih / 2.0f;
    juce::Path curve;
    curve.startNewSubPath (ix, my + 0.22f * ih);
    curve.cubicTo (ix + 0.28f * iw, iy + ih, ix + 0.42f * iw, iy - 0.3f * ih, ix + 0.62f * iw, my);
    curve.cubicTo (ix + 0.81f * iw, iy + ih, ix + 0.86f * iw, my, ix + iw, reverbLike ? iy + ih : my);

    // The wide, faint stroke goes first as a glow, so that the thin opaque line lies on top of it.
    const auto colour = juce::Colour (reverbLike ? 0xffaaa3d7u : 0xff91b9c4u);
    g.setColour (colour.withAlpha (0.08f));
    g.strokePath (curve, juce::PathStrokeType (9.0f));
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (2.0f));
}

} // namespace BelvarionArtwork
