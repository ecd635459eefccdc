#pragma once

// The flushes of the program's own crash-safe writes, timed. A close has a bound on its time: how long the disk
// takes to bring a file to stable storage decides which of the close's later writes still fit in it (a slow USB
// stick or SD card can take seconds for one), so every flush of those writes goes through here and the slowest
// recent one is kept.
//
// Any thread.

namespace belvarion::files
{

/** fsync of the descriptor, tried again when a signal interrupts it; its time is recorded. 0 on success, else the
    system's error. */
int syncToDisk (int fd);

/** From now on the slowest flush is counted anew (the close calls this as it begins); until one is made, the last
    flush before stands for them. */
void restartSyncWatch();

/** The slowest flush since the last restartSyncWatch, or the last one before it when there has been none since (0
    when the program has flushed nothing), in milliseconds. */
double slowestRecentSyncMs();

} // namespace belvarion::files
