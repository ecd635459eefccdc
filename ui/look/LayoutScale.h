#pragma once

namespace belvarion
{

/** The application-wide layout scale: 1.0 until the main window publishes the scale it lays its content out at.
    Fixed bar heights that must keep their on-screen size divide by it when it is below 1.0. Any thread. */
float layoutScale() noexcept;

/** Publishes the layout scale (values that are not finite or not above 0 are ignored). Message thread. */
void setLayoutScale (float scale) noexcept;

} // namespace belvarion
