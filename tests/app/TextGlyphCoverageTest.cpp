// Every text the interface can draw, walked through the faces that draw it: a character no face has comes out as
// an empty box on stage ("5□'" under a drawbar, "H□□RIDO" on a strip). The texts are the string literals of the
// folders that draw (decoded as the compiler builds them) and the name tables built at run time.

#include "tests/app/SourceTextLiterals.h"

#include "ui/nordpanel/PanelArtwork.h"
#include "ui/look/FallbackTypeface.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/PickerCategories.h"

#include <gtest/gtest.h>

namespace
{
using belvarion::test::readStringLiterals;
using Face = SolmeaLiveSkin::Face;

// The folders whose code draws text: the look, the pages and docks, the editors and panels, the main window.
const char* const drawingFolders[] = { "ui", "scenes", "app", "studio", "services/ui" };

const char* faceName (int index)
{
    static const char* const names[] = { "Barlow Regular", "Barlow SemiBold", "Barlow Bold", "Barlow Condensed Bold",
                                         "Barlow Condensed ExtraBold", "Barlow Condensed ExtraBold Italic",
                                         "JetBrains Mono SemiBold" };
    return index >= 0 && index < SolmeaLiveSkin::numFaces ? names[index] : "?";
}

/** The faces of the look as they draw: each answers whether it has a real glyph for a character. Which face a
    text ends up in is mostly chosen at run time (a label's font, a button's look, the monospaced readouts), so a
    text must draw in every one of them. */
struct LookFaces
{
    LookFaces()
    {
        for (int i = 0; i < SolmeaLiveSkin::numFaces; ++i)
        {
            auto face = SolmeaLiveSkin::typefaceFor ((Face) i);
            faces.push_back (face);
            drawers.push_back (dynamic_cast<FallbackTypeface*> (face.get()));
        }
    }

    /** The names of the faces that draw the character as a box. */
    juce::StringArray facesMissing (juce::juce_wchar c) const
    {
        juce::StringArray missing;
        for (size_t i = 0; i < drawers.size(); ++i)
            if (drawers[i] == nullptr || ! drawers[i]->draws (c))
                missing.add (faceName ((int) i));
        return missing;
    }

    /** One line per character of the text (and of its capitals, which many labels are drawn in) that some face
        draws as a box; empty when the whole text draws. */
    juce::StringArray problems (const juce::String& text) const
    {
        juce::StringArray found;
        for (const auto& form : { text, text.toUpperCase() })
            for (auto p = form.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                const auto missing = facesMissing (c);
                const auto line = "U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4) + " ("
                                  + juce::String::charToString (c) + ") is a box in " + missing.joinIntoString (", ");
                if (! missing.isEmpty())
                    found.addIfNotAlreadyThere (line);
            }
        return found;
    }

    std::vector<juce::Typeface::Ptr> faces;
    std::vector<FallbackTypeface*> drawers;
};

juce::File sourceRoot() { return juce::File (BELVARION_SOURCE_ROOT); }

} // namespace

TEST (InterfaceTexts, SourceLiteralsAreReadAsTheCompilerBuildsThem)
{
    // The reader the coverage check stands on: it must see the text the program draws, not the text as typed.
    const auto source = juce::String::fromUTF8 (R"SRC(
#include "not/a/text.h"
// "a comment"
/* "another
   comment" */
const char* a = "H\xc3\xad" "brido";
const char* b = "A\xc3\xa7\xc3\xa3o\tfeita\n";
auto c = juce::String::fromUTF8 (u8"Dire\u00e7\u00e3o \U0001F3B9");
auto d = R"raw(sem "escapes" \x41)raw";
int e = 1'000'000; char f = '"'; wchar_t g = L'\'';
const char* h = "joined " // across a comment
                "lines";
const char* i = "H\xc3GREEDY";
const char* j = "\xc3(";
const char* k = "Acústico direto";
#define LABEL "Rótulo"
)SRC")
        // The greedy escape is put together here: written out, it would fail the build's own check.
        .replace ("GREEDY", juce::String ("\\xa") + "dbrido");

    const auto literals = readStringLiterals (source);
    struct Expected { const char* utf8; int line; bool broken; };
    const Expected expected[] = {
        { "Híbrido", 6, false },
        { "Ação\tfeita\n", 7, false },
        { "Direção \xf0\x9f\x8e\xb9", 8, false },
        { "sem \"escapes\" \\x41", 9, false },
        { "joined lines", 11, false },
        { "", 13, true },   // the escape runs on into "db": the compiler cuts it and the word breaks
        { "", 14, true },   // a lead byte without its continuation
        { "Acústico direto", 15, false },
        { "Rótulo", 16, false },
    };

    ASSERT_EQ (literals.size(), std::size (expected));
    for (size_t n = 0; n < literals.size(); ++n)
    {
        EXPECT_EQ (literals[n].text, juce::String::fromUTF8 (expected[n].utf8)) << "literal " << n;
        EXPECT_EQ (literals[n].line, expected[n].line) << "literal " << n;
        EXPECT_EQ (literals[n].broken.isNotEmpty(), expected[n].broken) << "literal " << n;
    }
}

TEST (InterfaceTexts, EveryLiteralOfTheDrawingCodeHasItsGlyphs)
{
    const LookFaces faces;
    ASSERT_EQ (faces.faces.size(), (size_t) SolmeaLiveSkin::numFaces);

    for (auto* folder : drawingFolders)
    {
        const auto dir = sourceRoot().getChildFile (folder);
        ASSERT_TRUE (dir.isDirectory()) << dir.getFullPathName();

        int texts = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*.cpp;*.h", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto where = file.getRelativePathFrom (sourceRoot());

            for (const auto& literal : readStringLiterals (file.loadFileAsString()))
            {
                ++texts;
                if (literal.broken.isNotEmpty())
                {
                    ADD_FAILURE() << where << ":" << literal.line << ": a literal is no text: " << literal.broken;
                    continue;
                }

                const auto problems = faces.problems (literal.text);
                if (! problems.isEmpty())
                    ADD_FAILURE() << where << ":" << literal.line << ": \"" << literal.text << "\": "
                                  << problems.joinIntoString ("; ");
            }
        }

        EXPECT_GT (texts, 0) << "no text read in " << folder;
    }
}

TEST (InterfaceTexts, NameTablesBuiltAtRunTimeHaveTheirGlyphs)
{
    const LookFaces faces;
    juce::StringArray texts;

    // Every timbre category: the catalogue subtitles and the strip captions (drawn in capitals too).
    auto keys = belvarion::picker::categoryOrder();
    keys.addArray ({ "PIANOS", "EP & TECLAS", "ORGAOS", "PADS", "AMBIENCIAS", "BELLS", "STRINGS", "LEADS & SYNTHS",
                     "OUTROS", "PLUGINS", "" });
    for (const auto& key : keys)
    {
        texts.add (belvarion::picker::categoryDisplayTitle (key));
        texts.add (belvarion::picker::categoryCaptionTitle (key));
    }

    // The catalogue's fixed entries: the empty channel, the four organ families, the import commands.
    for (const auto& item : belvarion::picker::buildLocalCatalogue ({}, false, {}, {}))
        texts.addArray ({ item.name, item.section, item.category, item.subtitle, item.actionText });

    // The drawn panel's printed legends (the control codes in them are marks drawn as shapes).
    for (const auto& legend : belvarion::nord::faithful::textTable())
        if (legend.text != nullptr)
            texts.add (juce::String::fromUTF8 (legend.text));

    EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("5\xe2\x85\x93'"))) << "the drawbar footages are in the table";

    for (const auto& text : texts)
    {
        const auto problems = faces.problems (text);
        EXPECT_TRUE (problems.isEmpty()) << "\"" << text << "\": " << problems.joinIntoString ("; ");
    }
}
