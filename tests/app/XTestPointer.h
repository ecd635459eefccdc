#pragma once

// The X server's own pointer and keyboard, driven through its XTEST extension over a connection of this process.
// Kept free of the framework: X11's macros clash with its names.

#include <string>

namespace belvarion::test::xtest
{

/** Opens (or reuses) the connection to the server DISPLAY names; false when it cannot be reached or has no XTEST.
    `why` says which. */
bool ready (std::string* why = nullptr);

/** The server of the connection was ended by the test: the connection is dropped without a word to it (closing it
    would talk to a server that is gone, and the library would end this process). */
void forget();

/** Moves the pointer and waits, up to `timeoutMs`, until the server reports it there. */
bool moveTo (int x, int y, int timeoutMs);

/** Presses or releases a pointer button; the server has taken the event on return. */
bool button (int number, bool down);

/** Presses and releases the key of an X key name ("3", "Escape"); the server has taken both on return. */
bool key (const char* keyName);

/** The same with Control held down through it ("z": Control+Z). */
bool keyWithControl (const char* keyName);

} // namespace belvarion::test::xtest
