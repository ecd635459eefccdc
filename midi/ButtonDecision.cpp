/*
 * Turns raw controller values into button decisions using only the memory in the passed state.
 * Each call first widens the range and the list of distinct values seen, then judges the value
 * high or low against that range. The mode picks between reporting level changes and reporting
 * presses, and a short debounce has the last word.
 */
#include "midi/ButtonDecision.h"

#include <algorithm>

namespace BelvarionMidiMapping
{

namespace
{
    constexpr uint32_t primeWindowMs = 2500;
    constexpr uint32_t debounceMs = 60;
}

DecisaoDeBotaoCC decidirBotaoCC (EstadoDeBotaoCC& state, ModoDeBotaoCC mode, int value, uint32_t nowMs) noexcept
{
    const int v = std::clamp (value, 0, 127);
    const bool wasInitialised = state.initialised;

    if (wasInitialised)
    {
        state.minSeen = std::min (state.minSeen, v);
        state.maxSeen = std::max (state.maxSeen, v);
    }
    else
    {
        state.minSeen = v;
        state.maxSeen = v;
    }

    const auto used = std::clamp (state.distinctCount, 0, (int) state.distinctValues.size());
    const bool known = std::find (state.distinctValues.begin(), state.distinctValues.begin() + used, v)
                       != state.distinctValues.begin() + used;

    if (! known && used < (int) state.distinctValues.size())
    {
        state.distinctValues[(size_t) used] = v;
        state.distinctCount = used + 1;
    }

    // While only one value has been seen the floor is 0, so a first 127 is high. Once 10 and 127
    // have both been seen the floor is 10, and 10 counts as released.
    const int low = state.maxSeen > state.minSeen ? state.minSeen : 0;
    const bool high = v > low;
    const int previous = state.lastHigh;
    state.lastHigh = high ? 1 : 0;

    if (! wasInitialised)
    {
        state.initialised = true;

        if (state.primePending && nowMs - state.primeMs < primeWindowMs)
        {
            state.primePending = false;
            return decisaoNada;
        }

        state.primePending = false;

        if (mode != modoSeguirNivel && ! high)
            return decisaoNada;
    }

    DecisaoDeBotaoCC decision = decisaoNada;

    if (mode == modoSeguirNivel)
    {
        if (previous == (high ? 1 : 0))
            return decisaoNada;

        decision = high ? decisaoLigou : decisaoDesligou;
    }
    else
    {
        // The second half serves buttons that send one constant value and no release: 127, 127,
        // 127 gives a press each time, although lastHigh stays 1.
        const bool press = (previous != 1 && high) || (value > 0 && state.maxSeen == state.minSeen);

        if (! press)
            return decisaoNada;

        decision = decisaoAperto;
    }

    // Unsigned subtraction survives the counter wrapping. A swallowed decision does not restart
    // the window.
    if (state.hasFired && nowMs - state.lastFireMs < debounceMs)
        return decisaoNada;

    state.hasFired = true;
    state.lastFireMs = nowMs;
    return decision;
}

} // namespace BelvarionMidiMapping
