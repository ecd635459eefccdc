// The seven embedded typefaces, parsed once per process.
//
// Text is drawn on more threads than the message thread (the studio's render thread paints the captions of its
// video frame, the test camera its counter), and every font the default look resolves reaches this cache through
// getTypefaceForFont. So the cache is built and handed out under one lock: whichever thread comes first builds it,
// every thread gets the same faces, and the shutdown sweep clears it under the same lock.
//
// The faces themselves load their glyphs lazily and are not safe to use from two threads at once, so each one is
// wrapped in a SerialisedTypeface, all seven sharing one lock (they ask each other for the characters they lack).

#include "ui/look/FallbackTypeface.h"
#include "ui/look/SerialisedTypeface.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <BelvarionBinaryData.h>

namespace SolmeaLiveSkin
{
namespace
{
    struct EmbeddedFont
    {
        const char* data;
        int size;
    };

    EmbeddedFont embeddedFont (int index)
    {
        switch (index)
        {
            case 0: return { BelvarionBinaryData::BarlowRegular_ttf, BelvarionBinaryData::BarlowRegular_ttfSize };
            case 1: return { BelvarionBinaryData::BarlowSemiBold_ttf, BelvarionBinaryData::BarlowSemiBold_ttfSize };
            case 2: return { BelvarionBinaryData::BarlowBold_ttf, BelvarionBinaryData::BarlowBold_ttfSize };
            case 3: return { BelvarionBinaryData::BarlowCondensedBold_ttf, BelvarionBinaryData::BarlowCondensedBold_ttfSize };
            case 4: return { BelvarionBinaryData::BarlowCondensedExtraBold_ttf,
                             BelvarionBinaryData::BarlowCondensedExtraBold_ttfSize };
            case 5: return { BelvarionBinaryData::BarlowCondensedExtraBoldItalic_ttf,
                             BelvarionBinaryData::BarlowCondensedExtraBoldItalic_ttfSize };
            case 6: return { BelvarionBinaryData::JetBrainsMonoSemiBold_ttf,
                             BelvarionBinaryData::JetBrainsMonoSemiBold_ttfSize };
            default: return { nullptr, 0 };
        }
    }

    std::mutex& cacheLock()
    {
        static std::mutex lock;
        return lock;
    }
}

/** The process-wide faces. Deleted by the framework's shutdown sweep. */
class TypefaceCache : public juce::DeletedAtShutdown
{
public:
    TypefaceCache()
    {
        const auto glyphLock = std::make_shared<SerialisedTypeface::Lock>();

        for (int i = 0; i < numFaces; ++i)
        {
            const auto file = embeddedFont (i);

            if (file.data != nullptr && file.size > 0)
                if (auto face = juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size))
                    faces[(size_t) i] = new SerialisedTypeface (face, glyphLock);
        }

        // The Barlow faces lack the arrows and check marks some texts carry: the mono face draws those. What no face
        // has (the footages' thirds and fifths, a few symbols) every face composes, the mono face included.
        const auto symbols = faces[(size_t) Face::jetBrainsMonoSemiBold];
        for (int i = 0; i < numFaces; ++i)
            if (faces[(size_t) i] != nullptr)
                faces[(size_t) i] = new FallbackTypeface (faces[(size_t) i],
                                                          i != (int) Face::jetBrainsMonoSemiBold ? symbols : nullptr);
    }

    ~TypefaceCache() override
    {
        std::lock_guard<std::mutex> guard (cacheLock());

        if (slot == this)
            slot = nullptr;

        for (auto& f : faces)
            f = nullptr;
    }

    /** The one cache; guarded by cacheLock(). */
    static TypefaceCache* slot;

    std::array<juce::Typeface::Ptr, (size_t) numFaces> faces;
};

TypefaceCache* TypefaceCache::slot = nullptr;

juce::Typeface::Ptr typefaceFor (Face face)
{
    const auto index = (int) face;

    if (index < 0 || index >= numFaces)
        return {};

    std::lock_guard<std::mutex> guard (cacheLock());

    if (TypefaceCache::slot == nullptr)
        TypefaceCache::slot = new TypefaceCache();

    return TypefaceCache::slot->faces[(size_t) index];
}

juce::Font font (Face face, float size, float kerning)
{
    const auto height = juce::jmax (size, 1.0f) * 1.2f;
    auto typeface = typefaceFor (face);
    juce::Font f = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    f.setHeight (height);
    return f.withExtraKerningFactor (kerning);
}

float textWidth (const juce::Font& f, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    // Glyph bounds are measured without the font's own extra kerning, which is then added once per character.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f.withExtraKerningFactor (0.0f), text, 0.0f, 0.0f);
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    return bounds.getWidth() + f.getHeight() * f.getExtraKerningFactor() * (float) text.length();
}

} // namespace SolmeaLiveSkin
