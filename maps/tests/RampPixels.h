#pragma once

// Counting the pixels of a map drawn in the deposit ramp's colours, for the
// tests of the maps and of the runner's map.

#include "maps/ColourRamp.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <vector>

// A pixel within a few levels of a colour of the ramp. No grey, no contour
// brown and no no-data blue is.
inline bool isRampColour(QRgb pixel)
{
    static const std::vector<QColor> samples = [] {
        std::vector<QColor> colours;
        const maps::ColourRamp ramp = maps::depositRamp();
        for (int i = 0; i <= 512; ++i)
            colours.push_back(ramp.at(i / 512.0));
        return colours;
    }();
    for (const QColor &c : samples)
        if (std::abs(c.red() - qRed(pixel)) <= 4 && std::abs(c.green() - qGreen(pixel)) <= 4 &&
            std::abs(c.blue() - qBlue(pixel)) <= 4)
            return true;
    return false;
}

inline int rampPixelsIn(const QImage &image, const QRect &area)
{
    const QRect inside = area.intersected(image.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += isRampColour(image.pixel(x, y));
    return count;
}
