#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace belvarion::nord
{

/** The kinds of Nord file. The values are stored and compared as numbers elsewhere: never renumber them. */
enum class NordFormatKind : uint8_t
{
    Unknown = 0,
    PianoFile = 1,              // ".npno", ".npdl"
    SampleV2 = 2,               // ".nsmp", ".nsmp2"
    SampleV3 = 3,               // ".nsmp3"
    SampleV4 = 4,               // ".nsmp4"
    Stage4Program = 5,          // "ns4p"
    Stage4Live = 6,             // "ns4l"
    Stage4SynthPreset = 7,      // "ns4y"
    Stage4PianoPreset = 8,      // "ns4n"
    Stage4OrganPreset = 9,      // "ns4o"
    Stage4SystemSettings = 10,  // "ns4t"
    Bundle = 11                 // ZIP archives: bundles and backups
};

/** The 48-byte container header every Nord file starts with ("CBIN"), as far as the readers use it. All zero
    when the header is not valid. */
struct NordCbinHeader
{
    bool valid = false;          // at least 24 bytes and the magic
    uint8_t crcFlag = 0;         // byte 4: a CRC-32 is stored at 24
    uint8_t flagsByte = 0;       // byte 5, kept, not interpreted
    char typeTag[4] = {};        // bytes 8..11, not terminated
    uint32_t word12 = 0;         // bank (low half) and index (high half)
    uint32_t word16 = 0;         // checksum word; the identity hash without the CRC flag
    uint16_t version = 0;        // u16 at 20
    uint32_t word20 = 0;         // the whole word at 20
    uint32_t crc = 0;            // the CRC-32 at 24 when the flag is set
    uint32_t identityHash = 0;   // what programs use to refer to the file
    uint16_t trailer = 0;        // without the CRC flag: the last two bytes of the data given
};

/** Any thread. Never fails: an invalid header is a record with `valid` false. */
NordCbinHeader parseCbinHeader (const void* data, size_t size) noexcept;

/** Any thread. The kind from the first bytes (`data` may be null) and the extension with its dot, in any case. */
NordFormatKind detectNordFormatFromBytes (const void* data, size_t size, const juce::String& extension);

/** Any thread. Reads at most the first 64 bytes of the file; a file that cannot be read goes by its extension. */
NordFormatKind detectNordFormat (const juce::File& file);

/** Any thread. The kind from a name or a bare extension ("ns4y" is read as ".ns4y"). */
NordFormatKind detectNordFormatByExtension (const juce::String& nameOrExtension);

/** The Nord file-name extensions, in matching order: each family lists its longer extensions first. */
const juce::StringArray& nordFileExtensions();

/** The display stem of a Nord file name: the first listed extension the name ends with (ignoring case) is cut
    off; a name that ends with none is kept whole. Callers trim the result. */
juce::String nordDisplayStem (const juce::String& name);

/** The standard reflected CRC-32 (as zlib computes it). */
uint32_t nordCrc32 (const void* data, size_t size) noexcept;

/** Text stored in a file: UTF-8 when the bytes are valid UTF-8, else each byte taken as one character, so that
    damaged names still read as something and never as an invalid string. Stops at the first zero byte. */
juce::String nordTextFromBytes (const uint8_t* bytes, size_t maxLength);

/** Size limits of whole files and archive entries that the readers load into memory: larger input is refused
    with the reader's read-failure text rather than exhausting memory. */
constexpr int64_t kMaxStage4FileBytes = 16 * 1024 * 1024;
constexpr int64_t kMaxPianoFileBytes = int64_t (1) << 30;
constexpr int64_t kMaxSampleFileBytes = int64_t (1) << 30;

/** Reads a whole file of at most `maxBytes` into `out`. False when it cannot be read or is larger. */
bool readWholeFileCapped (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& out);

} // namespace belvarion::nord
