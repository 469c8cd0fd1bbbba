/*
 * Maps a fraction from 0 to 1 to a colour by blending linearly between evenly spaced stops.
 */
#include "maps/ColourRamp.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace maps {

ColourRamp::ColourRamp(std::vector<QColor> colours) : stops(std::move(colours)) {}

QColor ColourRamp::at(double t) const
{
    if (stops.empty())
        return Qt::black;
    // !(t > 0) also catches NaN, which gets the first stop.
    if (stops.size() == 1 || !(t > 0))
        return stops.front();
    if (t >= 1)
        return stops.back();
    // With five stops, t = 0.3 gives position 1.2, so i = 1 and f = 0.2. The result lies a fifth
    // of the way from stop 1 to stop 2.
    const double position = t * double(stops.size() - 1);
    const std::size_t i = static_cast<std::size_t>(position);
    const double f = position - double(i);
    const QColor &a = stops[i], &b = stops[i + 1];
    auto mix = [f](int x, int y) { return static_cast<int>(std::lround(x + f * (y - x))); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

ColourRamp depositRamp()
{
    return ColourRamp({QColor(255, 240, 165), QColor(253, 188, 84), QColor(238, 108, 38), QColor(188, 28, 36),
                       QColor(92, 8, 34)});
}

} // namespace maps
