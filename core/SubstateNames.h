#pragma once

// The names of the substates as the simulation thread hands its grids to the
// views, the views name their layers and the window lists them. One list, so
// that a grid always reaches the layer of its name.

#include <cstring>

namespace substate {

inline constexpr char kAltitude[] = "Altitude a.s.l.";
inline constexpr char kLavaThickness[] = "Lava Thickness";
inline constexpr char kLavaTemperature[] = "Lava Temperature";
inline constexpr char kSolidifiedLava[] = "Solidified Lava";
inline constexpr char kRealEvent[] = "Real Event";

// The unit of a substate's values as a colour bar shows it beside the name:
// "(K)" for temperatures, "(m)" for altitudes and thicknesses, "" for the
// real event's 0/1 marks and for names that are not substates.
inline const char *unitOf(const char *name)
{
    auto same = [name](const char *other) { return std::strcmp(name, other) == 0; };
    if (!name)
        return "";
    if (same(kLavaTemperature))
        return "(K)";
    if (same(kAltitude) || same(kLavaThickness) || same(kSolidifiedLava))
        return "(m)";
    return "";
}

} // namespace substate
