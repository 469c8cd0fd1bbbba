#pragma once

// The names of the substates as the simulation thread hands its grids to the
// views, the views name their layers and the window lists them. One list, so
// that a grid always reaches the layer of its name.

namespace substate {

inline constexpr char kAltitude[] = "Altitude a.s.l.";
inline constexpr char kLavaThickness[] = "Lava Thickness";
inline constexpr char kLavaTemperature[] = "Lava Temperature";
inline constexpr char kSolidifiedLava[] = "Solidified Lava";
inline constexpr char kRealEvent[] = "Real Event";

} // namespace substate
