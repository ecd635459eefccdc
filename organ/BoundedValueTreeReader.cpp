/*
 * Walks a serialised tree by recursive descent, moving one read position forward and giving up at
 * the first item that does not fit. tree() takes a type name, the properties and then the
 * children, calling itself for each child; variant() checks one property value and calls itself
 * for array elements. The walk builds nothing and yields only a yes or no, after which
 * readBoundedValueTree() lets the framework parse the same bytes.
 */
#include "organ/BoundedValueTreeReader.h"

#include <cstdint>

namespace solmeaorgan
{

namespace
{
    // The framework's variant markers in a binary stream.
    enum Marker : std::uint8_t
    {
        markerInt = 1, markerBoolTrue = 2, markerBoolFalse = 3, markerDouble = 4, markerString = 5,
        markerInt64 = 6, markerArray = 7, markerBinary = 8, markerUndefined = 9
    };

    class Walker
    {
    public:
        Walker (const std::uint8_t* d, std::size_t n, const ValueTreeReadLimits& l) noexcept : data (d), size (n), limits (l) {}

        // The root is depth 0 and the limit is inclusive, so a maximumDepth of 8 admits nine
        // nested levels. This also bounds the recursion and the stack it uses.
        bool tree (int depth) noexcept
        {
            if (depth > limits.maximumDepth)
                return false;

            std::size_t typeLength = 0;

            if (! string (typeLength) || typeLength == 0)
                return false;

            int properties = 0;

            if (! compressedInt (properties) || properties < 0 || properties > limits.maximumProperties)
                return false;

            for (int i = 0; i < properties; ++i)
            {
                std::size_t nameLength = 0;

                if (! string (nameLength) || nameLength == 0 || ! variant (depth))
                    return false;
            }

            int children = 0;

            if (! compressedInt (children) || children < 0 || children > limits.maximumChildren)
                return false;

            for (int i = 0; i < children; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        // Relies on position never passing size; otherwise the unsigned difference would wrap to a
        // huge number.
        std::size_t remaining() const noexcept { return size - position; }

        bool skip (std::size_t n) noexcept
        {
            // Comparing n with the bytes left avoids the overflow that position + n could have for
            // a large n.
            if (n > remaining())
                return false;

            position += n;
            return true;
        }

        bool byte (std::uint8_t& out) noexcept
        {
            if (remaining() < 1)
                return false;

            out = data[position++];
            return true;
        }

        /** A zero-terminated string; the length excludes the terminator. */
        bool string (std::size_t& length) noexcept
        {
            // The scan ends with the buffer, so an unterminated string fails. For "ab" and its
            // zero, length becomes 2 and position advances by 3.
            for (std::size_t i = position; i < size; ++i)
            {
                if (data[i] == 0)
                {
                    length = i - position;
                    position = i + 1;
                    return true;
                }
            }

            return false;
        }

        // The first byte holds the number of value bytes in its low seven bits and the sign in its
        // top bit; the value follows, low byte first. Bytes 02 2C 01 give 300, and 82 2C 01 give
        // -300.
        bool compressedInt (int& out) noexcept
        {
            std::uint8_t sizeByte = 0;

            if (! byte (sizeByte))
                return false;

            if (sizeByte == 0)
            {
                out = 0;
                return true;
            }

            const int numBytes = sizeByte & 0x7f;

            if (numBytes > 4 || remaining() < static_cast<std::size_t> (numBytes))
                return false;

            std::uint32_t value = 0;

            for (int i = 0; i < numBytes; ++i)
                value |= static_cast<std::uint32_t> (data[position + static_cast<std::size_t> (i)]) << (8 * i);

            position += static_cast<std::size_t> (numBytes);

            // Larger values do not fit an int, so the conversion and negation below stay in range.
            if (value > 0x7fffffffu)
                return false;

            out = (sizeByte & 0x80) != 0 ? -static_cast<int> (value) : static_cast<int> (value);
            return true;
        }

        // The leading count covers the marker and the payload, so an int has count 5: one marker
        // byte and four value bytes. Count 0 is a value without even a marker.
        bool variant (int depth) noexcept
        {
            int numBytes = 0;

            if (! compressedInt (numBytes) || numBytes < 0)
                return false;

            if (numBytes == 0)
                return true;

            if (static_cast<std::size_t> (numBytes) > remaining())
                return false;

            std::uint8_t marker = 0;
            // The result can be ignored: the count is at least 1 and within the bytes left, so
            // this read succeeds and the subtraction below cannot wrap.
            byte (marker);
            const auto payload = static_cast<std::size_t> (numBytes) - 1;

            switch (marker)
            {
                case markerInt:       return payload == 4 && skip (4);
                case markerInt64:     return payload == 8 && skip (8);
                case markerDouble:    return payload == 8 && skip (8);
                case markerBoolTrue:
                case markerBoolFalse: return payload == 0;
                case markerString:
                case markerBinary:    return skip (payload);

                case markerArray:
                {
                    // Elements sit one level below the value that holds them and share the depth
                    // limit with nested trees.
                    if (depth >= limits.maximumDepth)
                        return false;

                    int elements = 0;

                    if (! compressedInt (elements) || elements < 0 || elements > limits.maximumArrayElements)
                        return false;

                    for (int i = 0; i < elements; ++i)
                        if (! variant (depth + 1))
                            return false;

                    return true;
                }

                default:
                    return skip (payload);
            }
        }

        const std::uint8_t* data;
        std::size_t size;
        std::size_t position = 0;
        const ValueTreeReadLimits& limits;
    };
}

bool isBoundedValueTreeStream (const void* data, std::size_t size, const ValueTreeReadLimits& limits) noexcept
{
    if (data == nullptr || size == 0 || size > limits.maximumBytes)
        return false;

    // The walker keeps a reference to limits, so it must not outlive this call.
    Walker walker (static_cast<const std::uint8_t*> (data), size, limits);
    return walker.tree (0);
}

juce::ValueTree readBoundedValueTree (const void* data, std::size_t size, const ValueTreeReadLimits& limits)
{
    if (! isBoundedValueTreeStream (data, size, limits))
        return {};

    try
    {
        return juce::ValueTree::readFromData (data, size);
    }
    catch (...)
    {
        return {};
    }
}

} // namespace solmeaorgan
