#include "gis/BasaltParameters.h"

#include "core/CAModel.h"

namespace gis {

// A new terrain gets the BINGHAM rule: its values are physical quantities of
// basalt, so that they hold on any cell size, where the MIN and PROP sets
// (relaxation rates, critical thicknesses, Pcool) are per step and per cell
// and would have to be calibrated again for each grid.
//
// - Temperatures, density, emissivity and specific heat are the bundled
//   example's (data/examples/README.md): basalt's solidus and eruption
//   temperatures (1143 K, 1360 K), vesicular basalt (2600 kg/m3), basaltic
//   lava's emissivity (0.9) and melt's specific heat (1150 J/kg K), with the
//   Stefan-Boltzmann constant itself.
// - Basalt near its eruption temperature has a viscosity of about 10^2 to
//   10^4 Pa s and a yield strength of about 10^2 to 10^4 Pa: 1000 Pa s and
//   500 Pa at PTvent. Near the solidus, crystal-rich lava is a thousand
//   times more viscous and a hundred times stronger: 10^6 Pa s, 5 x 10^4 Pa.
// - A crust covers most of a flowing basalt; a tenth of its surface
//   radiating at the lava's temperature stands for the cracks and the
//   incandescent front.
// - The sub-steps follow the flow's stability limit, so Pclock only sets how
//   often a run reports (a minute); each sub-step takes half the limit.
//
// A file holds the MIN and PROP pairs whatever its rule: they keep the
// example's values, so that switching the rule back gives its set (Pcool
// stays 100 on every cell size, see doc/model.md).
void setBasaltParameters(CAModel &model)
{
    model.maximumSteps = 0;
    model.stoppingThreshold = 0;
    model.refreshingStep = 0;
    model.thicknessVisualThreshold = 0;
    model.Pclock = 60;
    model.PTsol = 1143;
    model.PTvent = 1360;
    model.PrTsol = 0.05;
    model.PrTvent = 0.7;
    model.PhcTsol = 8;
    model.PhcTvent = 0.6;
    model.Pcool = 100;
    model.Prho = 2600;
    model.Pepsilon = 0.9;
    model.Psigma = 5.67e-8;
    model.Pcv = 1150;
    model.algorithm = kAlgorithmBingham;
    model.PmuTsol = 1e6;
    model.PmuTvent = 1000;
    model.PtauTsol = 5e4;
    model.PtauTvent = 500;
    model.Pfrad = 0.1;
    model.substepFactor = 0.5;
}

} // namespace gis
