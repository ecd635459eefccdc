#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace BelvarionServices
{

/** Size limits of downloadable packs. */
inline constexpr juce::int64 maxPackFileBytes = 4089446400LL;     // 3,900 MiB per file
inline constexpr juce::int64 maxPackBytes = 85899345920LL;        // 80 GiB per pack
inline constexpr int maxPackParts = 128;

/** One file of a pack. */
struct LibraryPart
{
    juce::String downloadUrl;
    juce::String sha256; // lower case
    juce::int64 downloadBytes = 0;
};

/** One downloadable sample library of the manifest, or one found installed on this computer. A value; any thread. */
struct LibraryPack
{
    juce::String id;
    juce::String name;
    juce::String description;
    juce::String versionName;
    juce::String installFolder;
    juce::String downloadUrl; // single-file download; empty when parts are given
    juce::String sha256;      // digest of the single file, lower case; empty when parts are given
    juce::String priceLabel;
    juce::String purchaseUrl;
    std::vector<LibraryPart> parts;
    int version = 1;
    juce::int64 downloadBytes = 0;
    juce::int64 installedBytes = 0;
    bool included = false;
    bool featured = false;

    /** The pack can be fetched and installed safely: official URLs, sizes within the limits, digests well formed. */
    bool canDownload() const;

    /** Managed data / "Libraries" / installFolder. */
    juce::File installedFolder() const;
    /** `detectedInstalledFolderAt` of the managed data's "Libraries". */
    juce::File detectedInstalledFolder() const;
    /** librariesRoot / installFolder; a continuous-pad pack whose folder is missing falls back to the older
        "pad-continuo" folder when that exists. */
    juce::File detectedInstalledFolderAt (const juce::File& librariesRoot) const;
};

/** Reads one manifest entry; false with the first failure's message (the pack may be partly filled then). */
bool parsePack (const juce::var& value, LibraryPack& pack, juce::String& error);

/** A URL in one of the service's two official download folders with an acceptable ZIP file name. */
bool isOfficialLibraryDownloadUrl (const juce::String& text);

/** The pack's parts, or one part made of its single download. */
std::vector<LibraryPart> downloadPartsFor (const LibraryPack& pack);

/** A short size text: "2 KB", "1,0 MB", "1,2 GB"; empty for 0 or less. */
juce::String humanBytes (juce::int64 count);

} // namespace BelvarionServices
