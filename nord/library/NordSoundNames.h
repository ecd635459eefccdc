#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace belvarion::nord
{

/** The 32-bit identity of a sound name: MurmurHash2 (seed 0) over the UTF-8 bytes, each 4-byte block read
    big-endian. 0 means "no hash": an empty text gives 0, and a computed 0 becomes 1. Case-sensitive. */
uint32_t nordSoundNameHash (const juce::String& text);

/** The stem of a file or entry name as bundle descriptions use it: the last path component without its Nord
    suffix, the part after the first "__" when there is one, trimmed. */
juce::String nordNameStem (const juce::String& name);

/** The name of an entry or bundle for lists: the last path component ("/" only) without its Nord suffix. */
juce::String nordListName (const juce::String& path);

/** "Soft Piano (2)" → "Soft Piano": the mark a browser gives a second download (at most three digits). */
juce::String stripBrowserDuplicateSuffix (const juce::String& text);

/** Trimmed, with every run of spaces reduced to one space. */
juce::String collapseRepeatedSpaces (const juce::String& text);

/** "Silver Upright v5.3" → "Silver Upright": a trailing version tag after a space or underscore. */
juce::String stripNordVersionSuffix (const juce::String& text);

/** Without duplicate mark, version tag and sample-edition word ("XL", "Lrg", "Med", "Sml" or spelled out),
    underscores read as spaces. */
juce::String stripNordEditionSuffix (const juce::String& text);

/** The ordered, distinct, non-empty spellings under which a sound is filed by name hash (at most 46). */
juce::StringArray buildNordCandidateStems (const juce::String& pathOrName);

/** The lower-case key that groups the editions and copies of one sound; may be empty. */
juce::String normalizeNordFamilyKey (const juce::String& pathOrName);

/** A catalogue key as lists show it: "suitcase mk1 ep" → "Suitcase MK1 EP". */
juce::String formatCatalogDisplayKey (const char* utf8Key);

/** A piano bank guessed from a path (0 grand … 5 layers and miscellaneous), −1 when nothing matches. */
int inferPianoBankFromPath (const juce::String& path);

} // namespace belvarion::nord
