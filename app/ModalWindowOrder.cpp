#include "app/ModalWindowOrder.h"
#include "scenes/FloatingSafetyDock.h"

ModalWindowOrder::ModalWindowOrder (StackUnder s, int intervalMs) : stackUnder (std::move (s))
{
    startTimer (intervalMs);
}

ModalWindowOrder::~ModalWindowOrder()
{
    stopTimer();
}

void ModalWindowOrder::keepInOrder()
{
    if (stackUnder == nullptr)
        return;

    const auto newestFirst = modalWindowsNewestFirst();

    // One alone is where the framework raised it; the newest stays where it stands and the older go under it.
    if (newestFirst.size() >= 2)
        stackUnder (newestFirst.front(), std::vector<void*> (newestFirst.begin() + 1, newestFirst.end()));
}
