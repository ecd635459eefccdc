/*
 * Reads 8-byte headers in a loop and seeks from each body's recorded start, so it does not matter
 * how much the visitor read.
 */
#include "files/RiffChunks.h"

namespace belvarion::files
{

void walkRiffChunks (juce::InputStream& in, int mostChunks, const std::function<RiffWalk (const RiffChunk&)>& visit)
{
    const auto size = in.getTotalLength();

    for (int chunk = 0; chunk < mostChunks && in.getPosition() + 8 <= size; ++chunk)
    {
        RiffChunk header;
        in.read (header.id, 4);
        // The unsigned cast keeps a size of 2 GiB or more positive.
        header.length = (juce::int64) (juce::uint32) in.readInt();
        header.body = in.getPosition();

        if (visit (header) == RiffWalk::stop)
            return;

        // A 5-byte body at 20 puts the next header at 26.
        if (! in.setPosition (header.body + header.length + (header.length & 1)))
            return;
    }
}

} // namespace belvarion::files
