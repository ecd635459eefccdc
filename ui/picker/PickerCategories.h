#pragma once

#include <juce_graphics/juce_graphics.h>

/** The category keys of layer content ("PIANOS", "EP & TECLAS", "ORGAOS", "PADS", "AMBIENCIAS", "BELLS",
    "STRINGS", "LEADS & SYNTHS", "OUTROS", and "PLUGINS" for hosted instruments), the keyword rules that give a key
    to a name, the titles and colours derived from a key or an icon kind, and the picker filter a key opens on.
    Pure functions of their arguments; any thread. */
namespace belvarion::picker
{
    /** The key of a timbre name by its words; the first rule that matches decides ("OUTROS" when none does). */
    juce::String categoryFor (const juce::String& name);

    /** The key of a Nord catalogue entry from its name, its path and its lower-case extension with the dot. */
    juce::String nordEntryCategory (const juce::String& name, const juce::String& path, const juce::String& extension);

    /** The catalogue subtitle title of a key ("Piano acústico" …, "Instrumento" for any other key). */
    juce::String categoryDisplayTitle (const juce::String& key);

    /** The strip caption title of a key ("Piano" …, "Instrumento" for any other key). */
    juce::String categoryCaptionTitle (const juce::String& key);

    /** The accent colour of an icon kind (the picker's and the strips' colour of a row or channel). */
    juce::Colour kindColour (int glyphKind);

    /** The picker filter a key preselects: 3 pianos and keys, 4 organs, 5 pads and ambiences, 6 bells, 7 strings,
        8 leads, 9 plug-ins; −1 for any other key. */
    int filterIndexForCategory (const juce::String& key);

    /** The sample-timbre order of the catalogue's category groups. */
    const juce::StringArray& categoryOrder();
}
