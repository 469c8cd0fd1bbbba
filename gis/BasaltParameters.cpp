#include "gis/BasaltParameters.h"

#include "core/CAModel.h"

namespace gis {

// The values of data/examples/maunga_whau/maunga_whau_000000000000.cfg, where
// data/examples/README.md gives the reason for each: basalt's solidus and
// eruption temperatures (1143 K, 1360 K), the density of vesicular basalt
// (2600 kg/m3), the emissivity of basaltic lava (0.9), the Stefan-Boltzmann
// constant, the specific heat of basaltic melt (1150 J/kg K), relaxation rates
// and critical thicknesses of a basaltic flow, and a 10 s step. Pcool stays at
// the example's 100 whatever the cell size: scaled with the cell area, a 90 m
// DEM makes the flow stall within a kilometre, thick as an andesite.
void setBasaltParameters(CAModel &model)
{
    model.maximumSteps = 0;
    model.stoppingThreshold = 0;
    model.refreshingStep = 0;
    model.thicknessVisualThreshold = 0;
    model.Pclock = 10;
    model.PTsol = 1143;
    model.PTvent = 1360;
    model.PrTsol = 0.05;
    model.PrTvent = 0.7;
    model.PhcTsol = 8;
    model.PhcTvent = 0.6;
    model.Pcool = 100;
    model.Prho = 2600;
    model.Pepsilon = 0.9;
    model.Psigma = 5.68e-8;
    model.Pcv = 1150;
    model.algorithm = kAlgorithmProp;
}

} // namespace gis
