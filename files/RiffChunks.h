#pragma once

// The chunks of a RIFF file (a WAV's "fmt " and "data" among them) walked within the file's own length: a chunk's
// stated size only says where the next one begins, and a walk that would leave the file, or that has met more
// chunks than its caller allows, ends. Any thread (no shared state).

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>

namespace belvarion::files
{

/** One chunk's header as the file states it. */
struct RiffChunk
{
    char id[4] {};
    juce::int64 length = 0;   // the stated size of the body, which may run past the file
    juce::int64 body = 0;     // where the body begins, from the start of the stream

    bool is (const char* fourCharacters) const noexcept { return std::memcmp (id, fourCharacters, 4) == 0; }
};

/** What the visit of a chunk asks of the walk. */
enum class RiffWalk
{
    next,
    stop
};

/** Walks the chunks from where `in` stands (after the file's 12-byte form): each chunk's header is read and handed
    to `visit` with the stream at its body, which it may read; the walk then moves to the next chunk (past the body,
    padded to an even size). It ends when `visit` says stop, after `mostChunks` chunks, when the next header would
    not fit in the stream's length, or when the move past a body fails. */
void walkRiffChunks (juce::InputStream& in, int mostChunks, const std::function<RiffWalk (const RiffChunk&)>& visit);

} // namespace belvarion::files
