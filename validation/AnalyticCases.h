#pragma once

// The BINGHAM rule against the analytical solutions of shallow viscous and
// viscoplastic flows: each case builds a synthetic terrain, runs the
// automaton and compares one measured figure with theory. The validation
// program prints them as a table; the tests pin them at a smaller size.

#include <string>
#include <vector>

namespace validation {

struct CaseResult {
    std::string name;     // what is compared
    std::string quantity; // and in what unit or form
    double measured = 0;
    double theory = 0;
    double error = 0;       // as `errorKind` says
    std::string errorKind;  // "relative", "absolute" or "normalised RMS"
    double tolerance = 0;   // the error the case accepts
    double massBalance = 0; // relative mass-balance error of the run
    bool pass() const { return error <= tolerance; }
};

// `cells` sets the resolution: how many cells the flow's scale spans.
// `substepFactor` is the model's substep_factor; `threads` its step threads.
struct Resolution {
    int cells = 40;
    double substepFactor = 0.5;
    int threads = 1;
};

// Huppert (1982): a Newtonian current fed at constant flux Q on a horizontal
// plane, front radius R(t) = 0.715 (rho g Q^3 / (3 mu))^(1/8) t^(1/2):
// the normalised RMS error of R over the second half of the run; and the
// same spread's extents along the axes and along the diagonals (isotropy).
std::vector<CaseResult> spreadingCases(const Resolution &resolution);

// Lister (1992): a line source of constant flux on an inclined plane; the
// front advances as t^1. The fitted exponent.
CaseResult lineSourceExponent(const Resolution &resolution);

// Smith (1973): a point source on an inclined plane; the steady flow's width
// grows downstream as x^(3/7). The fitted exponent.
CaseResult pointSourceWidthExponent(const Resolution &resolution);

// Hulme (1974): a Bingham sheet on a uniform slope stops at the thickness
// tau / (rho g sin alpha).
CaseResult yieldSheetThickness(const Resolution &resolution);

// Nye: a Bingham pile on a horizontal plane comes to rest with
// h^2 = (2 tau / (rho g)) (R - r); its radius for the volume emitted.
CaseResult plasticPileRadius(const Resolution &resolution);

std::vector<CaseResult> allCases(const Resolution &resolution);

} // namespace validation
