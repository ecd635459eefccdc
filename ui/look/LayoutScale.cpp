#include "ui/look/LayoutScale.h"

#include <atomic>
#include <cmath>

namespace belvarion
{

namespace
{
    std::atomic<float>& scaleValue() noexcept
    {
        static std::atomic<float> value { 1.0f };
        return value;
    }
} // namespace

float layoutScale() noexcept
{
    return scaleValue().load (std::memory_order_relaxed);
}

void setLayoutScale (float scale) noexcept
{
    // A window being laid out at zero size must not publish a scale that later divisions would blow up on.
    if (std::isfinite (scale) && scale > 0.0f)
        scaleValue().store (scale, std::memory_order_relaxed);
}

} // namespace belvarion
