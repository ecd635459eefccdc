// The walk of a RIFF file's chunks over small files built here: every chunk reached in order past its padded body,
// and the walk ending where the file or the caller's bound says, whatever a damaged header claims.

#include "files/RiffChunks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using belvarion::files::RiffChunk;
using belvarion::files::RiffWalk;
using belvarion::files::walkRiffChunks;

namespace
{
    /** A RIFF form followed by chunks written as given: each id with a stated length and the bytes that follow. */
    struct RiffBytes
    {
        juce::MemoryBlock bytes;

        RiffBytes()
        {
            bytes.append ("RIFF\0\0\0\0WAVE", 12);
        }

        RiffBytes& chunk (const char* id, juce::uint32 statedLength, size_t bodyBytes)
        {
            bytes.append (id, 4);
            const char length[4] { (char) (statedLength & 0xff), (char) ((statedLength >> 8) & 0xff),
                                   (char) ((statedLength >> 16) & 0xff), (char) (statedLength >> 24) };
            bytes.append (length, 4);
            bytes.append (std::string (bodyBytes, 'x').data(), bodyBytes);
            return *this;
        }
    };

    struct Seen
    {
        std::string id;
        juce::int64 length, body;

        bool operator== (const Seen& other) const
        {
            return id == other.id && length == other.length && body == other.body;
        }

        friend void PrintTo (const Seen& s, std::ostream* out)
        {
            *out << "\"" << s.id << "\" of " << s.length << " at " << s.body;
        }
    };

    std::vector<Seen> walk (const RiffBytes& file, int mostChunks, const char* stopAt = nullptr)
    {
        juce::MemoryInputStream in (file.bytes, false);
        in.setPosition (12);
        std::vector<Seen> seen;

        walkRiffChunks (in, mostChunks, [&] (const RiffChunk& chunk)
        {
            EXPECT_EQ (in.getPosition(), chunk.body) << "the visit is handed the stream at the chunk's body";
            seen.push_back ({ std::string (chunk.id, 4), chunk.length, chunk.body });
            return stopAt != nullptr && chunk.is (stopAt) ? RiffWalk::stop : RiffWalk::next;
        });

        return seen;
    }
}

TEST (RiffChunks, EachChunkIsReachedPastItsPaddedBodyUntilTheFileOrTheBoundEnds)
{
    // An odd body is followed by a pad byte; the next header starts after it.
    const auto plain = RiffBytes().chunk ("fmt ", 16, 16).chunk ("LIST", 3, 4).chunk ("data", 4, 4);
    const std::vector<Seen> all { { "fmt ", 16, 20 }, { "LIST", 3, 44 }, { "data", 4, 56 } };
    EXPECT_EQ (walk (plain, 1000), all);

    // The caller's bound, and a visit that stops, end the walk there.
    EXPECT_EQ (walk (plain, 2), std::vector<Seen> (all.begin(), all.begin() + 2));
    EXPECT_EQ (walk (plain, 1000, "LIST"), std::vector<Seen> (all.begin(), all.begin() + 2));

    // A stated length far past the file ends the walk instead of reading beyond it; so does a header cut short.
    const auto claimsTooMuch = RiffBytes().chunk ("LIST", 0xfffffff0u, 8).chunk ("data", 4, 4);
    EXPECT_EQ (walk (claimsTooMuch, 1000), (std::vector<Seen> { { "LIST", 0xfffffff0ll, 20 } }));

    auto cutShort = RiffBytes().chunk ("fmt ", 16, 16);
    cutShort.bytes.append ("data\4\0\0", 7);
    EXPECT_EQ (walk (cutShort, 1000), (std::vector<Seen> { { "fmt ", 16, 20 } }));

    // A file of nothing but empty chunks is walked only as far as the bound.
    RiffBytes many;
    for (int i = 0; i < 100; ++i)
        many.chunk ("JUNK", 0, 0);
    EXPECT_EQ (walk (many, 64).size(), 64u);
}
