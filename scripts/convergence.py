#!/usr/bin/env python3
"""Whether a flow's footprint holds when the step, the sub-step or the cells shrink.

Runs qorvel-batch on a terrain at a base setting and with one refinement at a
time (Pclock halved, the BINGHAM sub-step factor halved, the cells halved:
the same surface sampled again), for the BINGHAM and the PROP rule side by
side, and prints a Markdown table: each refined run's runout against the
base's (relative change) and the overlap of their footprints (Jaccard index of
the covered cells off the grid's rim; a run on finer cells is compared on the
coarser grid, a coarse cell counting as covered when at least half of its fine
cells are).

    python3 scripts/convergence.py [--build DIR] [--terrain flank|example|tiny] [--cell M]
                                   [--rule BINGHAM|PROP]... [--time-only] [--work DIR]

flank is doc/model.md's synthetic flank at 30 m (15 m refined), 20 m3/s for
a day; example the bundled example's DEM at 10 m (5 m refined, bilinear),
20 m3/s for three hours; --cell sets another base cell size; tiny a small slope in seconds (the tests run it with
--time-only, which leaves out the halved cells).
The BINGHAM parameters are the basaltic set qorvel-init writes; PROP's are
the example's with Pcool = A/9. Exit status 1 when a BINGHAM row misses its
tolerance (runout within 2 % and Jaccard >= 0.95 for the time refinements,
5 % and 0.85 for the cells).
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sensitivity  # noqa: E402

# The basaltic set of qorvel-init (gis/BasaltParameters.cpp), in physical
# units that do not depend on the grid.
BINGHAM = dict(sensitivity.EXAMPLE_PARAMETERS)
BINGHAM.update({
    "Pclock": 60.0,
    "Psigma": 5.67e-8,
    "algorithm": "BINGHAM",
    "Pmu(Tsol)": 1.0e6,
    "Pmu(Tvent)": 1000.0,
    "Ptau(Tsol)": 5.0e4,
    "Ptau(Tvent)": 500.0,
    "Pfrad": 0.1,
    "substep_factor": 0.5,
})
BINGHAM_KEYS = ["Pmu(Tsol)", "Pmu(Tvent)", "Ptau(Tsol)", "Ptau(Tvent)", "Pfrad", "substep_factor"]

TOLERANCES = {"time": (0.02, 0.95), "cells": (0.05, 0.85)}


def parameters_for(rule, cell):
    if rule == "BINGHAM":
        return dict(BINGHAM)
    parameters = dict(sensitivity.EXAMPLE_PARAMETERS)
    parameters["Pcool"] = cell * cell / 9
    return parameters


def write_parameters(path, parameters):
    with open(path, "w") as out:
        out.write("maximum_steps_(0_for_loop)\t0\nstopping_threshold_(height)\t0\n"
                  "refreshing_step\t0\nthickness_visual_threshold\t0\n")
        for key in sensitivity.PARAMETER_KEYS:
            out.write("%s\t%r\n" % (key, parameters[key]))
        out.write("algorithm\t%s\n" % parameters["algorithm"])
        if parameters["algorithm"] == "BINGHAM":
            for key in BINGHAM_KEYS:
                out.write("%s\t%r\n" % (key, parameters[key]))


# ---- Terrains ------------------------------------------------------------------

class AnalyticTerrain:
    def __init__(self, setting, cell):
        self.terrain = setting["terrain"]
        self.rate = setting["rate"]
        self.duration = setting["duration"]
        self.cell = cell

    def write(self, base, parameters):
        sensitivity.write_configuration(base, self.terrain, self.cell, self.rate, self.duration, parameters)
        write_parameters(base + "_000000000000.cfg", parameters)


class ExampleTerrain:
    """The bundled example's DEM, at its own 10 m or resampled bilinearly to
    finer cells; its vent, 20 m3/s."""

    def __init__(self, source_stem, cell, rate, duration):
        self.ncols, self.nrows, self.source_cell, self.values = sensitivity.read_grid(
            source_stem + "_Morphology.stt")
        vents = sensitivity.read_grid(source_stem + "_Vents.stt")[3]
        index = next(i for i, v in enumerate(vents) if v > 0)
        # The vent's position in metres from the north-west corner.
        self.vent_x = (index % self.ncols + 0.5) * self.source_cell
        self.vent_y = (index // self.ncols + 0.5) * self.source_cell
        self.cell = cell
        self.rate = rate
        self.duration = duration

    def altitude(self, x, y):
        # Bilinear between the source cells' centres, clamped at the edges.
        u = min(max(x / self.source_cell - 0.5, 0.0), self.ncols - 1.0)
        v = min(max(y / self.source_cell - 0.5, 0.0), self.nrows - 1.0)
        c, r = min(int(u), self.ncols - 2), min(int(v), self.nrows - 2)
        fu, fv = u - c, v - r
        at = lambda cc, rr: self.values[rr * self.ncols + cc]  # noqa: E731
        return ((1 - fu) * (1 - fv) * at(c, r) + fu * (1 - fv) * at(c + 1, r) + (1 - fu) * fv * at(c, r + 1)
                + fu * fv * at(c + 1, r + 1))

    def write(self, base, parameters):
        terrain = sensitivity.Terrain(self.ncols * self.source_cell, self.nrows * self.source_cell,
                                      self.vent_x, self.vent_y)
        terrain.altitude = self.altitude
        sensitivity.write_configuration(base, terrain, self.cell, self.rate, self.duration, parameters)
        write_parameters(base + "_000000000000.cfg", parameters)


def terrains(name, cell):
    here = os.path.dirname(os.path.abspath(__file__))
    if name == "example":
        stem = os.path.join(here, "..", "data", "examples", "maunga_whau", "maunga_whau_000000000000")
        return ExampleTerrain(stem, cell, 20.0, 3 * 3600.0)
    setting = sensitivity.TINY if name == "tiny" else sensitivity.FULL
    return AnalyticTerrain(setting, cell)


BASE_CELL = {"flank": 30.0, "example": 10.0, "tiny": 30.0}


# ---- Runs ------------------------------------------------------------------------

def footprint(stem):
    ncols, nrows, cell, lava = sensitivity.read_grid(stem + "_Thickness.stt")
    rock = sensitivity.read_grid(stem + "_SolidifiedLavaThickness.stt")[3]
    covered = {(i % ncols, i // ncols) for i in range(ncols * nrows) if lava[i] + rock[i] > 0}
    return {"ncols": ncols, "nrows": nrows, "cell": cell, "covered": covered}


def run_one(batch, work, terrain_name, rule, cell, changes, threads):
    terrain = terrains(terrain_name, cell)
    parameters = parameters_for(rule, cell)
    parameters.update(changes)
    folder = tempfile.mkdtemp(dir=work)
    base = os.path.join(folder, "t")
    terrain.write(base, parameters)
    command = [batch, base + "_000000000000.cfg", "--until-emission-end", "--save", os.path.join(folder, "end"),
               "--save-precision", "exact", "--threads", str(threads), "--quiet"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), done.returncode, done.stderr.strip()))
    summary = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
    stem = os.path.join(folder, "end_%012d" % int(summary["final_step"]))
    print_result = footprint(stem)
    print_result["runout"] = float(summary["runout_m"])
    print_result["wall"] = float(summary["wall_seconds"])
    print_result["mass"] = float(summary["mass_balance_error"])
    print_result["max"] = float(summary["max_deposit_thickness"])
    print_result["area"] = float(summary["area_m2"])
    return print_result


def coarsened(fine, coarse):
    """The fine footprint on the coarse grid: a coarse cell is covered when at
    least half of the fine cells whose centres lie in it are."""
    counts = {}
    totals = {}
    ratio = coarse["cell"] / fine["cell"]
    for c in range(fine["ncols"]):
        for r in range(fine["nrows"]):
            key = (int((c + 0.5) / ratio), int((r + 0.5) / ratio))
            totals[key] = totals.get(key, 0) + 1
            if (c, r) in fine["covered"]:
                counts[key] = counts.get(key, 0) + 1
    return {key for key, n in counts.items() if 2 * n >= totals[key]}


def jaccard(a, b):
    union = a | b
    return len(a & b) / len(union) if union else 1.0


def inside(cells, grid):
    """The cells off the grid's rim. Lava on the rim leaves the simulation, so
    no run covers it; a finer grid's rim is thinner, and its first inner cells
    would count as covering the coarse rim."""
    return {(c, r) for c, r in cells if 0 < c < grid["ncols"] - 1 and 0 < r < grid["nrows"] - 1}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="build folder holding tools/qorvel-batch")
    parser.add_argument("--terrain", default="flank", choices=["flank", "example", "tiny"])
    parser.add_argument("--rule", action="append", choices=["BINGHAM", "PROP"],
                        help="rule to run (repeatable; both by default)")
    parser.add_argument("--work", help="keep the configurations and results in this folder")
    parser.add_argument("--cell", type=float, help="base cell size, m (the terrain's own by default)")
    parser.add_argument("--threads", type=int, default=1, help="threads of each run (results do not depend on it)")
    parser.add_argument("--time-only", action="store_true", help="halve Pclock and the sub-step only")
    arguments = parser.parse_args()
    batch = os.path.join(arguments.build, "tools", "qorvel-batch")
    if not os.access(batch, os.X_OK):
        sys.exit("convergence.py: no qorvel-batch under %s (build it)" % arguments.build)
    rules = arguments.rule or ["BINGHAM", "PROP"]
    work = arguments.work or tempfile.mkdtemp(prefix="qorvel-convergence-")
    os.makedirs(work, exist_ok=True)
    cell = arguments.cell or BASE_CELL[arguments.terrain]
    if not cell > 0:
        sys.exit("convergence.py: --cell must be above 0")
    failures = []
    lines = ["| rule | refinement | runout (m) | base runout (m) | change | Jaccard | area (m²) | max (m) "
             "| wall (s) | accepted |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    try:
        for rule in rules:
            clock = parameters_for(rule, cell)["Pclock"]
            base = run_one(batch, work, arguments.terrain, rule, cell, {}, arguments.threads)
            lines.append("| %s | base: %g m, Pclock %g s | %.0f | | | | %.0f | %.2f | %.1f | |" % (
                rule, cell, clock, base["runout"], base["area"], base["max"], base["wall"]))
            refinements = [("Pclock halved", "time", cell, {"Pclock": clock / 2})]
            if rule == "BINGHAM":
                factor = BINGHAM["substep_factor"]
                refinements.append(("sub-step factor halved", "time", cell, {"substep_factor": factor / 2}))
            if not arguments.time_only:
                refinements.append(("cells halved", "cells", cell / 2, {}))
            for name, kind, size, changes in refinements:
                refined = run_one(batch, work, arguments.terrain, rule, size, changes, arguments.threads)
                covered = coarsened(refined, base) if size != cell else refined["covered"]
                overlap = jaccard(inside(covered, base), inside(base["covered"], base))
                change = abs(refined["runout"] - base["runout"]) / base["runout"] if base["runout"] else 0.0
                most_change, least_overlap = TOLERANCES[kind]
                ok = change < most_change and overlap >= least_overlap
                if rule == "BINGHAM" and not ok:
                    failures.append("%s, %s: runout change %.1f %%, Jaccard %.3f" % (rule, name, 100 * change,
                                                                                    overlap))
                lines.append("| %s | %s | %.0f | %.0f | %.1f %% | %.3f | %.0f | %.2f | %.1f | %s |" % (
                    rule, name, refined["runout"], base["runout"], 100 * change, overlap, refined["area"],
                    refined["max"], refined["wall"],
                    ("yes" if ok else "no") + " (< %g %%, ≥ %g)" % (100 * most_change, least_overlap)))
                print("ran %s, %s" % (rule, name), file=sys.stderr)
    except (RuntimeError, OSError, ValueError, KeyError) as error:
        sys.exit("convergence.py: %s" % error)
    finally:
        if not arguments.work:
            shutil.rmtree(work, ignore_errors=True)
    print("\n".join(lines))
    for failure in failures:
        print("convergence.py: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
