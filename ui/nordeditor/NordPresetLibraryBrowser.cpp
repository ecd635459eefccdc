// Browsing and auditioning the section presets, and the program display of the browse.

#include "ui/nordeditor/NordPresetLibraryBrowser.h"

#include "files/RegularFiles.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordSoundNames.h"
#include "ui/look/BelvarionArtwork.h"

namespace belvarion::nord
{

namespace
{
    // Drives a browse through one section's presets: it holds the list and position, loads the
    // item under the position into the engine through hooks, and paints the result as a small text
    // display. The public browse fields are plain inputs, and changing them shows nothing until
    // `publishPresetBrowse` composes a new display from them. Loading goes from bytes to a parsed
    // program to the apply hook, and ends by publishing whether it worked or not. Painting reads
    // the published display alone, never the browse fields.
    const juce::Colour browserOledText (0xffd4e4f6u);
    const juce::Colour browserOledBackground (0xff0a1018u);

    // Indexed by section number, so the order must stay organ, piano, synth.
    const char* const browserSectionTitles[] = { "ORGAN PRESET", "PIANO PRESET", "SYNTH PRESET" };

    // Calling an empty `std::function` throws, so an unset hook has to be skipped.
    void callIfSet (const std::function<void()>& hook)
    {
        if (hook != nullptr)
            hook();
    }

    // `squeeze` is the narrowest horizontal scale allowed before the text is cut short with an
    // ellipsis; 1.0 allows no narrowing.
    void drawBrowserLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                          bool bold, float squeeze)
    {
        g.setFont (juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredLeft, 1, squeeze);
    }
}

NordPresetLibraryBrowser::NordPresetLibraryBrowser()
{
    // An opaque component must cover its whole bounds, which is why paint fills the background
    // before its early return.
    setOpaque (true);
}

// Only the list changes: index, section and loaded flag keep their values, and the display is
// stale until the next publish.
void NordPresetLibraryBrowser::rebuildPresetLibrary (int section)
{
    libraryItems = collectPresetLibrary (section);
}

void NordPresetLibraryBrowser::publishPresetBrowse()
{
    const auto next = presetBrowseDisplayFor (librarySection, libraryLayerOnly, libraryItems, libraryIndex,
                                              libraryItemLoaded);

    if (next == display)
        return;

    // Stored before the hook runs, so that `getDisplay` already answers with the new state inside
    // it, and a publish from within the hook with unchanged state stops at the comparison above.
    display = next;
    repaint();

    if (onDisplayChanged != nullptr)
        onDisplayChanged (display);
}

// On false, `bytes` may be empty or hold a partial or oversized read, and must not be used.
bool NordPresetLibraryBrowser::readItemBytes (const PresetLibItem& item, juce::MemoryBlock& bytes) const
{
    bytes.reset();

    if (item.entryPath.isNotEmpty())
    {
        NordBundleArchive archive;

        if (! archive.openFromFile (item.file))
            return false;

        // The bundle's directory says how large the entry is; the extraction itself stops at its own limit should
        // the entry lie about it.
        const auto wanted = item.entryPath.replaceCharacter ('\\', '/');

        // Refuses an oversized entry by its declared size, before anything is unpacked. The size
        // is tested again on the bytes that really came out.
        for (const auto& entry : archive.entries)
            if (entry.path.equalsIgnoreCase (wanted) && entry.size > maxPresetBytes)
                return false;

        return archive.extractEntryByPath (item.entryPath, bytes) && (int64_t) bytes.getSize() <= maxPresetBytes;
    }

    if (! item.file.existsAsFile() || item.file.getSize() > maxPresetBytes)
        return false;

    const auto in = belvarion::files::openRegularFile (item.file);

    if (in == nullptr)
        return false;

    // Asks for one byte more than allowed: a file that grew after the size check then yields
    // `maxPresetBytes` + 1 bytes and is refused below, instead of passing as a silently truncated
    // preset.
    in->readIntoMemoryBlock (bytes, (ssize_t) maxPresetBytes + 1);
    return ! bytes.isEmpty() && (int64_t) bytes.getSize() <= maxPresetBytes;
}

void NordPresetLibraryBrowser::loadPresetLibraryItem()
{
    // The display clamps a bad index to the nearest item, but loading refuses it and leaves the
    // engine alone.
    if (libraryItems.empty() || libraryIndex < 0 || libraryIndex >= (int) libraryItems.size())
    {
        publishPresetBrowse();
        return;
    }

    // A copy, because the hooks below may rebuild `libraryItems`, and the item's name is still
    // needed after them.
    const auto item = libraryItems[(size_t) libraryIndex];
    juce::MemoryBlock bytes;
    NordStage4Program program;

    if (readItemBytes (item, bytes))
        program = NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), item.displayName, nullptr);

    // −1 replaces the whole section. For a single layer the editor's selection decides, and layer
    // 0 is taken when its hook is unset.
    int target = -1;

    if (libraryLayerOnly)
    {
        const auto& selected = librarySection == 1 ? selectedPianoLayer : selectedSynthLayer;
        target = selected != nullptr ? selected() : 0;
    }

    // Whatever the preset turns out to be, nothing may keep sounding or stay bound to controls of the old section.
    callIfSet (releaseAllMouseNotes);
    callIfSet (resetParameterAttachments);
    callIfSet (resetQuickMixLocks);

    // Tested in this order, so an unparsed program never reaches the hook. On refusal
    // `libraryItemLoaded` keeps its value, so an item applied earlier in the browse still counts.
    if (program.parsed && applyNordSectionFrom != nullptr
        && applyNordSectionFrom (librarySection, program, target, nordSoundNameHash (item.displayName), false))
    {
        libraryItemLoaded = true;
        // Refreshed first, so that `onEngineChanged` runs after the editor has taken over the new
        // engine state.
        callIfSet (refreshStateFromEngine);
        callIfSet (onEngineChanged);
    }

    publishPresetBrowse();
}

void NordPresetLibraryBrowser::paint (juce::Graphics& g)
{
    g.fillAll (browserOledBackground);

    if (display.section < 0)
        return;

    // The margin is 4% of the width up to 8 pixels: 6 at a width of 150, 8 from 200 upwards.
    auto area = getLocalBounds().toFloat().reduced (juce::jmin (8.0f, getWidth() * 0.04f));

    // A piano preset named after a known instrument shows its picture beside the text.
    if (display.section == 1)
    {
        if (const auto& picture = BelvarionArtwork::nordPianoForName (display.title); picture.isValid())
        {
            // At most 38% of the width, so the text keeps the larger share: an area of 300 × 60
            // gives min(84, 114) = 84.
            const auto pictureArea = area.removeFromRight (juce::jmin (area.getHeight() * 1.4f, area.getWidth() * 0.38f));
            g.drawImage (picture, pictureArea, juce::RectanglePlacement::centred, false);
            area.removeFromRight (juce::jmin (8.0f, area.getWidth() * 0.04f));
        }
    }

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (browserOledText);

    // Clamped because it indexes a table of three.
    juce::String header (browserSectionTitles[juce::jlimit (0, 2, display.section)]);

    if (display.layerOnly)
        header << "  -  SINGLE LAYER";

    drawBrowserLine (g, header, { x, y, w, 0.24f * h }, 0.8f * 0.24f * h, true, 1.0f);

    auto name = display.title.isNotEmpty() ? display.title : juce::String ("Nenhum preset na biblioteca");

    if (display.pending)
        name << "   e";

    const juce::Rectangle<float> nameArea (x, y + 0.24f * h, w, 0.25f * h);
    drawBrowserLine (g, name, nameArea, 0.25f * h, true, 0.75f);

    // The parts are stacked as fractions of the height. With h = 200 and y = 0 the name ends at
    // 98, the separator starts at 103 and the small lines start at 111, each (200 − 111) ÷ 3,
    // about 29.7 high.
    const float separatorTop = nameArea.getBottom() + 0.025f * h;
    g.setColour (browserOledText.withAlpha (0.85f));
    g.fillRect (juce::Rectangle<float> (x, separatorTop, w, juce::jmax (0.018f * h, 0.6f)));

    const float linesTop = separatorTop + 0.04f * h;
    const float lineHeight = juce::jmax (0.0f, (y + h - linesTop) / 3.0f);
    const juce::String lines[] = { display.subtitle, "DIAL / PAGE: escolher", "EXIT: ok   SHIFT + EXIT: cancelar" };

    g.setColour (browserOledText.withAlpha (0.72f));

    for (int i = 0; i < 3; ++i)
        drawBrowserLine (g, lines[i], { x, linesTop + (float) i * lineHeight, w, lineHeight }, 0.7f * lineHeight, false, 0.8f);
}

} // namespace belvarion::nord
