#pragma once

// Sequential colour scales of the maps' colour layers.

#include <QColor>

#include <vector>

namespace maps {

// Colours at evenly spaced stops from 0 to 1, blended linearly between them.
class ColourRamp {
public:
    explicit ColourRamp(std::vector<QColor> stops);
    // t is clamped to [0, 1].
    QColor at(double t) const;

private:
    std::vector<QColor> stops;
};

// Light yellow through orange and red to a dark red-brown, lightness falling
// at every stop, so that more reads as darker also in grey print; none of its
// colours is a grey, the light blue of no data or the vents' blue.
ColourRamp depositRamp();

} // namespace maps
