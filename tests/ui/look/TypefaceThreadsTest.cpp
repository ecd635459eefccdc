// The embedded faces under several threads that draw text at once, as the message thread paints the interface
// while the studio's render thread paints its video frame in the same faces.

#include "ui/look/SolmeaLiveSkin.h"

#include <BelvarionBinaryData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using SolmeaLiveSkin::Face;

namespace
{
    struct FaceFile
    {
        Face face;
        const char* data;
        int size;
    };

    const FaceFile faceFiles[] = {
        { Face::barlowRegular, BelvarionBinaryData::BarlowRegular_ttf, BelvarionBinaryData::BarlowRegular_ttfSize },
        { Face::barlowSemiBold, BelvarionBinaryData::BarlowSemiBold_ttf, BelvarionBinaryData::BarlowSemiBold_ttfSize },
        { Face::barlowBold, BelvarionBinaryData::BarlowBold_ttf, BelvarionBinaryData::BarlowBold_ttfSize },
        { Face::barlowCondensedBold, BelvarionBinaryData::BarlowCondensedBold_ttf,
          BelvarionBinaryData::BarlowCondensedBold_ttfSize },
        { Face::barlowCondensedExtraBold, BelvarionBinaryData::BarlowCondensedExtraBold_ttf,
          BelvarionBinaryData::BarlowCondensedExtraBold_ttfSize },
        { Face::barlowCondensedExtraBoldItalic, BelvarionBinaryData::BarlowCondensedExtraBoldItalic_ttf,
          BelvarionBinaryData::BarlowCondensedExtraBoldItalic_ttfSize },
        { Face::jetBrainsMonoSemiBold, BelvarionBinaryData::JetBrainsMonoSemiBold_ttf,
          BelvarionBinaryData::JetBrainsMonoSemiBold_ttfSize },
    };

    /** Texts of characters a face loads only when a text first asks for them, and that nothing in this process
        (each test runs in one of its own) has drawn before: Latin Extended-A and -B, Greek, Cyrillic and Latin
        Extended Additional, six to a text. */
    juce::StringArray freshTexts()
    {
        const std::pair<juce::juce_wchar, juce::juce_wchar> ranges[] = {
            { 0x0100, 0x024f }, { 0x0370, 0x03ff }, { 0x0400, 0x04ff }, { 0x1e00, 0x1eff }
        };

        juce::StringArray texts;
        juce::String text;

        for (auto [first, last] : ranges)
            for (auto c = first; c <= last; ++c)
            {
                text += juce::String::charToString (c);

                if (text.length() == 6)
                {
                    texts.add (text);
                    text.clear();
                }
            }

        if (text.isNotEmpty())
            texts.add (text);

        return texts;
    }

    /** What one thread does with every text in every face. */
    enum class Work
    {
        drawn,        // painted into an image: laid out, then rasterised through the renderer's glyph cache
        drawnTurned,  // painted turned a little: the renderer asks the face for each glyph's edge table itself,
                      // past its glyph cache and its lock, as the render thread's own renderer (with a glyph cache
                      // and a lock of its own) does
        laidOut       // measured, laid out and turned into one outline, as text fitting does
    };

    /** A fingerprint of what the work made of the text in the face: the pixels' hash, or the width and the
        outline's bounds. */
    juce::int64 fingerprint (Work work, const juce::String& text, Face face)
    {
        const auto font = SolmeaLiveSkin::font (face, 18.0f, 0.0f);

        if (work == Work::laidOut)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, 0.0f, 30.0f);
            juce::Path outline;
            glyphs.createPath (outline);
            const auto bounds = outline.getBounds();
            return juce::roundToInt (font.getStringWidthFloat (text) * 1000.0f)
                   ^ ((juce::int64) juce::roundToInt (bounds.getWidth() * 1000.0f) << 20)
                   ^ ((juce::int64) juce::roundToInt (bounds.getHeight() * 1000.0f) << 40);
        }

        juce::Image image (juce::Image::ARGB, 240, 60, true, juce::SoftwareImageType());

        {
            juce::Graphics g (image);

            if (work == Work::drawnTurned)
                g.addTransform (juce::AffineTransform::rotation (0.1f));

            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (4.0f, 4.0f, 150.0f, 32.0f), juce::Justification::centredLeft, false);
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        juce::uint64 hash = 14695981039346656037ull;

        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* row = pixels.getLinePointer (y);

            for (int i = 0; i < pixels.width * pixels.pixelStride; ++i)
                hash = (hash ^ row[i]) * 1099511628211ull;
        }

        return (juce::int64) hash;
    }
}

TEST (EmbeddedTypefaces, TextsDrawnOnSeveralThreadsAtOnceComeOutAsDrawnAlone)
{
    const auto texts = freshTexts();
    const int numTexts = texts.size();

    // The renderer's glyph cache is made by the first text drawn, here as in the program by the message thread
    // before any other thread draws.
    fingerprint (Work::drawn, "Belvarion", Face::barlowRegular);

    // Each thread takes the texts in an order of its own, so that the threads ask the faces for different new
    // glyphs at the same moment.
    struct Worker
    {
        Work work;
        int start, step;
    };

    const Worker workers[] = {
        { Work::drawn, 0, 1 },
        { Work::drawnTurned, numTexts - 1, -1 },
        { Work::laidOut, numTexts / 2, 1 },
        { Work::drawn, numTexts / 3, -1 },
    };

    constexpr int numWorkers = (int) std::size (workers);
    std::vector<std::vector<juce::int64>> made ((size_t) numWorkers);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int w = 0; w < numWorkers; ++w)
        threads.emplace_back ([&, w]
        {
            const auto& worker = workers[w];
            auto& out = made[(size_t) w];
            out.assign ((size_t) (numTexts * SolmeaLiveSkin::numFaces), 0);

            ready.fetch_add (1);
            while (ready.load() < numWorkers)
                std::this_thread::yield();

            for (int n = 0; n < numTexts; ++n)
            {
                const int t = ((worker.start + worker.step * n) % numTexts + numTexts) % numTexts;

                for (int f = 0; f < SolmeaLiveSkin::numFaces; ++f)
                    out[(size_t) (t * SolmeaLiveSkin::numFaces + f)] = fingerprint (worker.work, texts[t], (Face) f);
            }
        });

    for (auto& t : threads)
        t.join();

    // Each text, drawn again by this thread alone, comes out as it did among the others.
    for (int w = 0; w < numWorkers; ++w)
    {
        int differing = 0;

        for (int t = 0; t < numTexts; ++t)
            for (int f = 0; f < SolmeaLiveSkin::numFaces; ++f)
                if (made[(size_t) w][(size_t) (t * SolmeaLiveSkin::numFaces + f)] != fingerprint (workers[w].work, texts[t], (Face) f))
                    ++differing;

        EXPECT_EQ (differing, 0) << "texts of worker " << w << " that came out otherwise than drawn alone";
    }

    // And every glyph the faces keep is the one a face made from the same file on one thread gives.
    for (const auto& file : faceFiles)
    {
        SCOPED_TRACE ((int) file.face);
        const auto shared = SolmeaLiveSkin::typefaceFor (file.face);
        const auto alone = juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size);
        ASSERT_NE (shared, nullptr);
        ASSERT_NE (alone, nullptr);
        int differing = 0;

        for (const auto& text : texts)
        {
            juce::Array<int> sharedGlyphs, aloneGlyphs;
            juce::Array<float> sharedOffsets, aloneOffsets;
            shared->getGlyphPositions (text, sharedGlyphs, sharedOffsets);
            alone->getGlyphPositions (text, aloneGlyphs, aloneOffsets);
            bool same = sharedGlyphs == aloneGlyphs && sharedOffsets == aloneOffsets;

            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                const auto c = (int) t.getAndAdvance();
                juce::Path sharedOutline, aloneOutline;
                shared->getOutlineForGlyph (c, sharedOutline);
                alone->getOutlineForGlyph (c, aloneOutline);
                same = same && sharedOutline == aloneOutline;
            }

            if (! same)
                ++differing;
        }

        EXPECT_EQ (differing, 0) << "texts whose glyphs differ from the face's own";
    }
}
