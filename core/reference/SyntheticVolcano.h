#pragma once

class CAModel;

// A cone-shaped volcano on a size x size grid with 10 m cells and the physical
// parameters of the bundled example, initialised for a fresh start.
void buildSyntheticVolcano(CAModel &model, int size, int algorithm);

// Spreads lava over a disk around the summit (thickness falling from 4 m to
// 1 m at the rim, vent temperature) as if a long eruption had covered it, and
// widens the active window to hold it. Returns the number of lava cells.
long long coverWithLava(CAModel &model, double radiusFraction);
