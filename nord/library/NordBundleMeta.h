#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace belvarion::nord
{

/** The "meta.xml" description a Nord bundle or backup may carry: the product it was made for and its listed files
    with their checks and dependencies. The reader is lenient: what it does not understand is skipped. */
struct NordBundleMeta
{
    struct Entry
    {
        juce::String tag;
        juce::String name;
        uint32_t crc = 0;
        uint32_t hash = 0;
        std::vector<uint32_t> depHashes;
        juce::StringArray depNames;
    };

    bool valid = false;
    int32_t fileVersion = 0;
    int32_t backupFormatVersion = 0;
    int32_t productId = 0;
    int32_t productVersion = 0;
    int32_t productBuild = 0;
    int32_t managerVersion = 0;
    int32_t managerBuild = 0;
    std::vector<Entry> entries;

    /** Descriptions larger than this are not read: a real one lists a few thousand files in well under it. */
    static constexpr int64_t maxTextBytes = 4 * 1024 * 1024;

    /** Any thread; never fails. */
    static NordBundleMeta parseXml (const juce::String& text);
    static uint32_t parseHexOrDecU32 (const juce::String& text);
    static bool isNumericOrHexToken (const juce::String& text);
};

} // namespace belvarion::nord
