#pragma once

// The runner's 3D camera. Its pictures look north from the south, 50 degrees
// above the horizon: from the desktop's start-up camera, level with the
// terrain, a DEM tens of kilometres wide and a few hundred metres high is a
// line and the flow on it invisible. The desktop keeps its own camera.

class vtkRenderer;

// Aims the camera and brings the whole scene (terrain, lava, vent markers)
// into view, as large as it fits left of the colour bar at `right` (view
// coordinates, -1 to 1 across the picture). Needs the renderer in its
// window, whose size gives the picture's shape.
void lookFromTheSouth(vtkRenderer *renderer, double right);
