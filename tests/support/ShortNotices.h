#pragma once

// For a test of what follows a notice, or of the order of two, rather than of its length: while this lives, every
// notice of the program stays up that fraction of its product time.

#include "ui/toast/NoticeTimes.h"

namespace belvarion::test
{

struct ShortNotices
{
    explicit ShortNotices (int divisor) { belvarion::notices::setDivisorForTest (divisor); }
    ~ShortNotices() { belvarion::notices::setDivisorForTest (1); }

    ShortNotices (const ShortNotices&) = delete;
    ShortNotices& operator= (const ShortNotices&) = delete;
};

} // namespace belvarion::test
