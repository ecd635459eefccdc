#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <vector>

namespace belvarion::test
{

/** Inputs per mutation test: `normalRun` in the ordinary test run, the value of BELVARION_MUTATION_INPUTS when it is
    set (the sanitizer script raises it). A test whose every input costs a whole program start takes that value
    divided by `costPerInput`, and never fewer than `normalRun`. */
inline int mutationInputs (int normalRun, int costPerInput = 1)
{
    if (const char* v = std::getenv ("BELVARION_MUTATION_INPUTS"))
    {
        const int n = std::atoi (v);

        if (n > 0)
            return juce::jmax (costPerInput > 1 ? normalRun : 1, n / juce::jmax (1, costPerInput));
    }

    return normalRun;
}

/** The steps a kill test stops a writer before, out of `steps`: every one in the ordinary run. When
    BELVARION_KILL_STEPS is set (the sanitizer script sets it, where each killed child costs a slow program start),
    that many steps spread evenly from the first to the last, both ends always among them. */
inline std::vector<int> killSteps (int steps)
{
    int wanted = steps;

    if (const char* v = std::getenv ("BELVARION_KILL_STEPS"))
        if (const int n = std::atoi (v); n >= 2)
            wanted = juce::jmin (steps, n);

    std::vector<int> chosen;

    for (int i = 0; i < wanted; ++i)
    {
        const int step = wanted == 1 ? 1 : 1 + (int) ((juce::int64) i * (steps - 1) / (wanted - 1));

        if (chosen.empty() || chosen.back() != step)
            chosen.push_back (step);
    }

    return chosen;
}

/** Deterministic damage to a valid file: truncations, bit flips, binary length fields and text numbers set to
    extremes, slices repeated or removed (whole lines and elements of text formats), bytes overwritten. Same seed,
    same inputs: a failure names its seed and step, and reproduces. */
class Mutator
{
public:
    explicit Mutator (juce::int64 seed) : random (seed) {}

    /** One damaged copy of `original`; `kind` says what was done. */
    juce::MemoryBlock next (const juce::MemoryBlock& original, juce::String& kind)
    {
        juce::MemoryBlock m (original);
        kind.clear();
        const int rounds = random.nextInt (4) == 0 ? 2 : 1;

        for (int r = 0; r < rounds; ++r)
            kind << (r > 0 ? " + " : "") << mutateOnce (m);

        return m;
    }

private:
    juce::String mutateOnce (juce::MemoryBlock& m)
    {
        const auto size = (int) m.getSize();

        if (size == 0)
        {
            m.append ("\xff\xff\xff\xff", 4);
            return "bytes into an empty file";
        }

        auto* bytes = static_cast<unsigned char*> (m.getData());

        switch (random.nextInt (7))
        {
            case 0:
            {
                const int at = random.nextInt (size);
                m.setSize ((size_t) at);
                return "truncated at " + juce::String (at);
            }

            case 1:
            {
                const int flips = 1 + random.nextInt (8);

                for (int i = 0; i < flips; ++i)
                    bytes[random.nextInt (size)] ^= (unsigned char) (1u << random.nextInt (8));

                return juce::String (flips) + " bits flipped";
            }

            case 2:
            {
                static const juce::uint64 extremes[] = { 0xffffffffffffffffull, 0x7fffffffffffffffull,
                                                         0x8000000000000000ull, 0x00000000ffffffffull,
                                                         0x000000007fffffffull, 0x0000000080000000ull, 0 };
                const int width = 1 << (1 + random.nextInt (3));   // 2, 4 or 8 bytes
                const int at = random.nextInt (size);
                const auto value = extremes[random.nextInt ((int) std::size (extremes))];
                const bool bigEndian = random.nextBool();

                for (int i = 0; i < width && at + i < size; ++i)
                {
                    const int shift = 8 * (bigEndian ? width - 1 - i : i);
                    bytes[at + i] = (unsigned char) ((value >> shift) & 0xff);
                }

                return "length field at " + juce::String (at) + " set to an extreme";
            }

            case 3:
            {
                // A number of a text format: the first digit run at or after a random point.
                int at = random.nextInt (size);

                while (at < size && ! juce::CharacterFunctions::isDigit ((char) bytes[at]))
                    ++at;

                if (at >= size)
                    return mutateOnce (m);

                int end = at;

                while (end < size && juce::CharacterFunctions::isDigit ((char) bytes[end]))
                    ++end;

                static const char* numbers[] = { "4294967295", "-2147483649", "99999999999999999999999", "-1",
                                                 "1e308", "nan", "", "0", "-0.0", "0x7fffffff" };
                const char* n = numbers[random.nextInt ((int) std::size (numbers))];
                replace (m, at, end - at, n, (int) std::strlen (n));
                return "number at " + juce::String (at) + " set to \"" + n + "\"";
            }

            case 4:
            case 5:
            {
                // A slice from one boundary to another: in text, lines and elements; in binary, any bytes.
                int from = boundaryAtOrAfter (m, random.nextInt (size));
                int to = boundaryAtOrAfter (m, from + 1 + random.nextInt (juce::jmax (1, juce::jmin (size - from, 4096))));
                to = juce::jmin (to, size);

                if (to <= from)
                    return mutateOnce (m);

                if (random.nextBool())
                {
                    const juce::MemoryBlock slice (bytes + from, (size_t) (to - from));
                    const int copies = 1 + random.nextInt (3);

                    for (int i = 0; i < copies; ++i)
                        m.insert (slice.getData(), slice.getSize(), (size_t) to);

                    return "slice " + juce::String (from) + ".." + juce::String (to) + " repeated";
                }

                m.removeSection ((size_t) from, (size_t) (to - from));
                return "slice " + juce::String (from) + ".." + juce::String (to) + " removed";
            }

            default:
            {
                const int at = random.nextInt (size);
                const int count = 1 + random.nextInt (16);

                for (int i = 0; i < count && at + i < size; ++i)
                    bytes[at + i] = (unsigned char) random.nextInt (256);

                return juce::String (count) + " bytes overwritten at " + juce::String (at);
            }
        }
    }

    static int boundaryAtOrAfter (const juce::MemoryBlock& m, int at)
    {
        const auto* bytes = static_cast<const unsigned char*> (m.getData());
        const int size = (int) m.getSize();

        for (int i = at; i < size && i < at + 256; ++i)
            if (bytes[i] == '<' || bytes[i] == '\n' || bytes[i] == '{' || bytes[i] == ',')
                return i;

        return juce::jmin (at, size);
    }

    static void replace (juce::MemoryBlock& m, int at, int length, const char* text, int textLength)
    {
        m.removeSection ((size_t) at, (size_t) length);
        m.insert (text, (size_t) textLength, (size_t) at);
    }

    juce::Random random;
};

} // namespace belvarion::test
