#include "nord/engines/NordOrganPlayer.h"

#include <cmath>

namespace belvarion::nord
{
namespace
{
double organKernelBesselI0 (double x)
{
    double sum = 0.0, term = 1.0;
    const double half = x * 0.5;
    for (int k = 0; k < 30; ++k)
    {
        if (k > 0)
            term *= half / (double) k;
        sum += term * term;
    }
    return sum;
}
} // namespace

void buildNordOrganKernel (float* kernel, double cutoff)
{
    constexpr double pi = 3.14159265358979323846;
    const double i0Beta = organKernelBesselI0 (8.0);
    kernel[0] = (float) cutoff;
    for (int n = 1; n <= 2048; ++n)
    {
        const double t = n / 256.0;
        const double arg = pi * cutoff * t;
        const double window = organKernelBesselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - (t / 8.0) * (t / 8.0)))) / i0Beta;
        kernel[n] = (float) (cutoff * std::sin (arg) / arg * window);
    }
}

} // namespace belvarion::nord
