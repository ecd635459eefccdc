/*
 * Replaces a file by way of a checked temporary sibling; text goes through the same path as raw
 * data. A mutex-guarded process-wide target lets tests make one file's writes fail.
 */
#include "nord/library/CheckedFileWrite.h"

namespace belvarion::nord
{

namespace
{
    std::mutex& refusedTargetMutex()
    {
        // A function-local static is built on first use, thread-safely and regardless of
        // initialisation order.
        static std::mutex m;
        return m;
    }

    juce::File& refusedTarget()
    {
        static juce::File f;
        return f;
    }

    bool writesRefusedFor (const juce::File& target)
    {
        const std::lock_guard<std::mutex> lock (refusedTargetMutex());
        // The empty file is the off state and must not match.
        return refusedTarget() != juce::File() && refusedTarget() == target;
    }
}

void CheckedFileWrite::failWritesToForTests (const juce::File& target)
{
    const std::lock_guard<std::mutex> lock (refusedTargetMutex());
    refusedTarget() = target;
}

bool CheckedFileWrite::replaceWithData (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File() || (data == nullptr && size > 0))
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    const auto& tempFile = temp.getFile();

    {
        // The enclosing scope closes the stream before the size is read and the file moved.
        juce::FileOutputStream out (tempFile, 16384);

        if (! out.openedOk())
            return false;

        if (size > 0 && ! out.write (data, size))
            return false;

        if (writesRefusedFor (target))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // Catches a short write that the stream did not report.
    if (tempFile.getSize() != (juce::int64) size)
        return false;

    // The temporary file object deletes what is left of the sibling when it goes out of scope.
    return temp.overwriteTargetFileWithTemporary();
}

bool CheckedFileWrite::replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceWithData (target, utf8, text.getNumBytesAsUTF8());
}

} // namespace belvarion::nord
