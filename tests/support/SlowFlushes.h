#pragma once

namespace belvarion::test
{

/** For as long as this lives, every flush of a file or a folder made in this process waits `ms` first, as on a slow
    USB stick or SD card: for tests of what a slow disk does to the program's writes (CacheOnlyFlush.cpp). One at a
    time. */
class SlowFlushes
{
public:
    explicit SlowFlushes (int ms);
    ~SlowFlushes();

    SlowFlushes (const SlowFlushes&) = delete;
    SlowFlushes& operator= (const SlowFlushes&) = delete;
};

} // namespace belvarion::test
