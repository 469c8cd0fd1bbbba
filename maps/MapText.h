#pragma once

// Numbers and names as a map prints them: round steps for contours, ticks and
// scale bars, grouped digits, durations, and the name of a coordinate system.

#include <QString>

#include <string>

namespace maps {

// The smallest number of the series 1, 2, 5, 10, 20, 50... that is >= value
// (value > 0).
double roundStepAtLeast(double value);
// The largest number of that series that is <= value (value > 0).
double roundStepAtMost(double value);
// The number after step in that series.
double nextRoundStep(double step);

// Interval between the contour lines of terrain from minimum to maximum: the
// smallest round step that gives at most ten lines (at least 1 cm, so that a
// flat grid still has a finite interval).
double contourInterval(double minimum, double maximum);

// value rounded to `decimals` places, its whole part grouped by threes with a
// narrow space ("46 800", "2 667 350.5"); a minus sign for negatives.
QString groupedNumber(double value, int decimals = 0);
// A volume in cubic metres rounded to three significant digits: "46 800 m³",
// "1.23 × 10⁶ m³" from a million up.
QString volumeText(double cubicMetres);
// A duration in the two largest units that it needs: "45 s", "5 min",
// "1 h 30 min", "2 d 4 h".
QString durationText(double seconds);
// A scale bar's length: "500 m", "2 km", "1.5 km".
QString lengthText(double metres);

// The name of the coordinate system a WKT text (WKT1, ESRI or WKT2) defines:
// the projected one's if there is one, else the geographic one's; "" when
// neither is found.
std::string coordinateSystemName(const std::string &wkt);

} // namespace maps
