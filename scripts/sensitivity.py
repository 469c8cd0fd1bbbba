#!/usr/bin/env python3
"""How a flow's reach depends on the step, the cell size and the parameters.

Writes a synthetic flank (the same analytic terrain sampled at each cell
size), runs qorvel-batch on it for every case, reads the saved thickness and
solidified-lava grids and prints Markdown tables of the runout, the covered
area and the mean and largest deposit thickness. doc/model.md shows the
tables and what follows from them.

    python3 scripts/sensitivity.py [--build DIR | --batch FILE] [--tiny]
                                   [--work DIR] [--threads N] [--only NAME]...
    python3 scripts/sensitivity.py [--build DIR] --config BASE...

--config measures existing configurations the same way instead (run to the
end of their emission). --tiny runs a few cases on a small slope in seconds
and checks them (the test suite runs it). Every run is checked for mass
balance: the lava read back from the grids must be what the vents emitted
less what left the grid. The runs are deterministic: a build gives the same
tables on any machine and any number of threads.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

# The parameters of the bundled example (data/examples/maunga_whau), the base
# of every case; a case changes some of them.
EXAMPLE_PARAMETERS = {
    "Pclock": 10.0,
    "PTsol": 1143.0,
    "PTvent": 1360.0,
    "Pr(Tsol)": 0.05,
    "Pr(Tvent)": 0.7,
    "Phc(Tsol)": 8.0,
    "Phc(Tvent)": 0.6,
    "Pcool": 100.0,
    "Prho": 2600.0,
    "Pepsilon": 0.9,
    "Psigma": 5.68e-8,
    "Pcv": 1150.0,
    "algorithm": "PROP",
}

PARAMETER_KEYS = [
    "Pclock", "PTsol", "PTvent", "Pr(Tsol)", "Pr(Tvent)", "Phc(Tsol)", "Phc(Tvent)",
    "Pcool", "Prho", "Pepsilon", "Psigma", "Pcv",
]


class Terrain:
    """A flank falling southwards, steep near the top (9°) and gentle below
    (1° at 10 km), with a valley 15 m deep along its axis and undulations of
    1.5 m. Distances in metres from the north-west corner, x east, y south."""

    def __init__(self, width, length, vent_x, vent_y):
        self.width = width
        self.length = length
        self.vent_x = vent_x
        self.vent_y = vent_y

    def altitude(self, x, y):
        axis = self.width / 2.0
        flank = 200.0 + 800.0 * math.exp(-y / 5000.0)
        valley = 15.0 * (1.0 - math.exp(-((x - axis) / 500.0) ** 2))
        undulation = 1.5 * math.sin(2 * math.pi * x / 700.0) * math.sin(2 * math.pi * y / 1100.0)
        return flank + valley + undulation


# 20 m3/s for a day on a 3 km x 12 km flank, the vent 500 m below its top.
FULL = {"terrain": Terrain(3000.0, 12000.0, 1500.0, 500.0), "rate": 20.0, "duration": 86400.0}
TINY = {"terrain": Terrain(900.0, 2400.0, 450.0, 300.0), "rate": 20.0, "duration": 3600.0}


def full_cases():
    """(group, name, cell size m, parameter changes), in table order."""
    cases = []
    cool = "30 m cells, Pcool = 100 m² = A/9 (the example's value): one change at a time"
    for pclock in (2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0):
        cases.append((cool, "base" if pclock == 10 else "Pclock %g" % pclock, 30.0, {"Pclock": pclock}))
    for pcool in (25.0, 300.0, 900.0):
        cases.append((cool, "Pcool %g" % pcool, 30.0, {"Pcool": pcool}))
    fluid = (("Pr(Tvent)", (0.35, 1.0)), ("Phc(Tvent)", (0.3, 1.2)), ("PTsol", (1100.0, 1200.0)))
    for key, values in fluid:
        for value in values:
            cases.append((cool, "%s %g" % (key, value), 30.0, {key: value}))

    hot = "30 m cells, Pcool = 900 m² = A: one change at a time"
    for pclock in (2.0, 5.0, 10.0, 20.0, 30.0, 60.0):
        cases.append((hot, "Pcool = A" if pclock == 10 else "Pclock %g" % pclock, 30.0,
                      {"Pcool": 900.0, "Pclock": pclock}))
    for key, values in fluid:
        for value in values:
            cases.append((hot, "%s %g" % (key, value), 30.0, {"Pcool": 900.0, key: value}))

    grids = "10 m and 90 m cells (compare with the 30 m rows above)"
    # The example's Pcool and Pclock as they are (on 10 m cells Pcool = A).
    cases.append((grids, "example's Pcool 100, Pclock 10", 90.0, {}))
    for cell, pclocks in ((10.0, (10.0 / 3, 10.0, 30.0, 60.0)), (90.0, (10.0, 30.0))):
        for pclock in pclocks:
            cases.append((grids, "Pcool = A/9, Pclock %.3g" % pclock, cell,
                          {"Pcool": cell * cell / 9, "Pclock": pclock}))
    for cell, pclocks in ((10.0, (10.0 / 3, 10.0, 30.0)), (90.0, (5.0, 10.0, 30.0, 60.0))):
        for pclock in pclocks:
            cases.append((grids, "Pcool = A, Pclock %.3g" % pclock, cell,
                          {"Pcool": cell * cell, "Pclock": pclock}))
    for rr in (0.35, 1.0):
        cases.append((grids, "Pcool = A, Pr(Tvent) %g" % rr, 90.0, {"Pcool": 8100.0, "Pr(Tvent)": rr}))
    return cases


def tiny_cases():
    group = "tiny slope, 20 m3/s for an hour"
    return [
        (group, "base", 30.0, {}),
        (group, "Pclock 30", 30.0, {"Pclock": 30.0}),
        (group, "Pcool 900", 30.0, {"Pcool": 900.0}),
        (group, "60 m", 60.0, {}),
    ]


# ---- Files -------------------------------------------------------------------

def grid_header(ncols, nrows, cell):
    return ("ncols\t\t%d\nnrows\t\t%d\nxllcorner\t0.000000\nyllcorner\t0.000000\n"
            "cellsize\t%.6f\nNODATA_value\t-9999.000000\n" % (ncols, nrows, cell))


def write_configuration(base, terrain, cell, rate, duration, parameters):
    ncols = int(terrain.width // cell)
    nrows = int(terrain.length // cell)
    vent = (int(terrain.vent_x // cell), int(terrain.vent_y // cell))
    stem = base + "_000000000000"
    with open(stem + "_Morphology.stt", "w") as out:
        out.write(grid_header(ncols, nrows, cell))
        for r in range(nrows):
            y = (r + 0.5) * cell
            out.write(" ".join("%.4f" % terrain.altitude((c + 0.5) * cell, y) for c in range(ncols)))
            out.write("\n")
    with open(stem + "_Vents.stt", "w") as out:
        out.write(grid_header(ncols, nrows, cell))
        for r in range(nrows):
            out.write(" ".join("1" if (c, r) == vent else "0" for c in range(ncols)))
            out.write("\n")
    with open(stem + "_EmissionRate.txt", "w") as out:
        out.write("[TIME]\n%d\n\n[VENT_ID]\n1\n\n[EMISSION_RATE]\n%r\n\n[END]\n" % (int(duration), rate))
    with open(stem + ".cfg", "w") as out:
        out.write("maximum_steps_(0_for_loop)\t0\nstopping_threshold_(height)\t0\n"
                  "refreshing_step\t0\nthickness_visual_threshold\t0\n")
        for key in PARAMETER_KEYS:
            out.write("%s\t%r\n" % (key, parameters[key]))
        out.write("algorithm\t%s\n" % parameters["algorithm"])


def read_grid(path):
    """(ncols, nrows, cell size, values row by row, north first)."""
    with open(path) as source:
        tokens = source.read().split()
    header = {}
    i = 0
    while len(header) < 6:
        header[tokens[i].lower()] = tokens[i + 1]
        i += 2
    ncols, nrows = int(header["ncols"]), int(header["nrows"])
    values = [float(v) for v in tokens[i:i + ncols * nrows]]
    if len(values) != ncols * nrows:
        raise RuntimeError("%s: %d values for %d x %d cells" % (path, len(values), ncols, nrows))
    return ncols, nrows, float(header["cellsize"]), values


def read_configuration(base):
    """Pclock, Pcool, the cell size, the emission's duration and the vent cells
    of a configuration's first step."""
    stem = base[:-4] if base.endswith(".cfg") else base + "_000000000000"
    with open(stem + ".cfg") as source:
        tokens = source.read().split()
    keys = dict(zip(tokens[0::2], tokens[1::2]))
    with open(stem + "_EmissionRate.txt") as source:
        tokens = source.read().split()
    interval = float(tokens[tokens.index("[TIME]") + 1])
    longest, count = 0, None
    for token in tokens:
        if token == "[EMISSION_RATE]":
            count = 0
        elif token.startswith("["):
            longest = max(longest, count or 0)
            count = None
        elif count is not None:
            count += 1
    ncols, nrows, cell, ids = read_grid(stem + "_Vents.stt")
    vents = [(i % ncols, i // ncols) for i, value in enumerate(ids) if value > 0]
    return {"stem": stem, "Pclock": float(keys["Pclock"]), "Pcool": float(keys["Pcool"]), "cell": cell,
            "duration": interval * longest, "vents": vents}


def saved_steps(folder):
    suffix = "_Thickness.stt"
    return sorted(int(n[-len(suffix) - 12:-len(suffix)]) for n in os.listdir(folder) if n.endswith(suffix))


def measure(stem, vents):
    """Runout (from the nearest vent cell), covered area and volumes of the
    state saved as stem."""
    ncols, nrows, w, lava = read_grid(stem + "_Thickness.stt")
    _, _, _, rock = read_grid(stem + "_SolidifiedLavaThickness.stt")
    covered = 0
    runout2 = 0
    volume = 0.0
    molten = 0.0
    largest = 0.0
    for r in range(nrows):
        for c in range(ncols):
            h = lava[r * ncols + c]
            deposit = h + rock[r * ncols + c]
            if not deposit > 0:
                continue
            covered += 1
            volume += deposit
            molten += h
            largest = max(largest, deposit)
            nearest = min((c - vc) ** 2 + (r - vr) ** 2 for vc, vr in vents)
            runout2 = max(runout2, nearest)
    return {"runout": math.sqrt(runout2) * w, "area": covered * w * w, "volume": volume * w * w,
            "molten": molten * w * w, "max": largest}


# ---- Runs --------------------------------------------------------------------

def run(batch, name, config, work, threads):
    """Runs a configuration to the end of its emission, saving a quarter of
    the way through too, and measures both states."""
    saves = os.path.join(work, "saves")
    command = [batch, config["stem"] + ".cfg", "--until-emission-end", "--save", os.path.join(saves, "run"),
               "--save-every", repr(config["duration"] / 4), "--save-precision", "exact",
               "--threads", str(threads), "--quiet"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), done.returncode, done.stderr.strip()))
    summary = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
    steps = saved_steps(saves)
    quarter = min(steps, key=lambda step: abs(step * config["Pclock"] - config["duration"] / 4))
    stem = os.path.join(saves, "run_%012d")
    early = measure(stem % quarter, config["vents"])
    end = measure(stem % steps[-1], config["vents"])

    emitted = float(summary["volume_emitted"])
    removed = float(summary["volume_removed"])
    if abs(end["volume"] - (emitted - removed)) > 1e-6 * max(emitted, 1.0):
        raise RuntimeError("%s: the grids hold %.6g m3, the run emitted %.6g and lost %.6g"
                           % (name, end["volume"], emitted, removed))
    return {
        "name": name,
        "cell": config["cell"],
        "Pclock": config["Pclock"],
        "Pcool/A": config["Pcool"] / config["cell"] ** 2,
        "early runout": early["runout"],
        "runout": end["runout"],
        "area": end["area"],
        "mean": end["volume"] / end["area"] if end["area"] > 0 else 0.0,
        "max": end["max"],
        "molten": end["molten"] / end["volume"] if end["volume"] > 0 else 0.0,
        "removed": removed,
        "steps": int(summary.get("steps", "0")),
    }


def run_case(batch, work, setting, case, threads):
    group, name, cell, changes = case
    parameters = dict(EXAMPLE_PARAMETERS)
    parameters.update(changes)
    folder = os.path.join(work, "".join(ch if ch.isalnum() else "_" for ch in group + " " + name + " %g" % cell))
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, "flank")
    write_configuration(base, setting["terrain"], cell, setting["rate"], setting["duration"], parameters)
    terrain = setting["terrain"]
    config = {"stem": base + "_000000000000", "Pclock": parameters["Pclock"], "Pcool": parameters["Pcool"],
              "cell": cell, "duration": setting["duration"],
              "vents": [(int(terrain.vent_x // cell), int(terrain.vent_y // cell))]}
    row = run(batch, name, config, folder, threads)
    row["group"] = group
    return row


def ratio(value):
    if value >= 1:
        return "%g" % round(value, 3)
    return "1/%g" % round(1 / value, 2)


def tables(rows):
    lines = []
    group = object()
    for row in rows:
        if row.get("group") != group:
            group = row.get("group")
            if group:
                lines += ["", "**%s**" % group]
            lines += ["",
                      "| case | cell (m) | Pclock (s) | Pcool/A | runout at ¼ (m) | runout (m) | area (m²) "
                      "| mean (m) | max (m) | molten |",
                      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        runout = "%.0f" % row["runout"]
        if row["removed"] > 0:
            runout += " (edge)"
        lines.append("| %s | %g | %.3g | %s | %.0f | %s | %.0f | %.2f | %.2f | %.0f %% |" % (
            row["name"], row["cell"], row["Pclock"], ratio(row["Pcool/A"]), row["early runout"], runout,
            row["area"], row["mean"], row["max"], 100 * row["molten"]))
    return "\n".join(lines).lstrip("\n")


def check_tiny(rows):
    """Facts that hold for any correct build on the tiny slope."""
    by_name = {row["name"]: row for row in rows}
    problems = []
    for row in rows:
        if not (row["area"] > 0 and row["early runout"] <= row["runout"] and row["max"] >= row["mean"] > 0):
            problems.append("%s: no flow, a flow that shrank, or a mean above the largest thickness" % row["name"])
    # Radiating nine times the area cools the lava nine times faster: it
    # stops sooner and piles up.
    base, cold = by_name["base"], by_name["Pcool 900"]
    if not (cold["runout"] < base["runout"] and cold["mean"] > base["mean"]):
        problems.append("Pcool 900 should give a shorter, thicker flow than the base")
    return problems


def find_batch(arguments):
    if arguments.batch:
        return arguments.batch
    for candidate in (os.path.join(arguments.build, "tools", "qorvel-batch"),
                      os.path.join(arguments.build, "qorvel-batch")):
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit("sensitivity.py: no qorvel-batch under %s (build it, or give --batch)" % arguments.build)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="build folder holding tools/qorvel-batch")
    parser.add_argument("--batch", help="the qorvel-batch executable (instead of --build)")
    parser.add_argument("--tiny", action="store_true", help="a few cases on a small slope, checked")
    parser.add_argument("--config", action="append", help="measure this configuration instead (repeatable)")
    parser.add_argument("--work", help="keep the configurations and results in this folder")
    parser.add_argument("--threads", type=int, default=1, help="threads of each run (results do not depend on it)")
    parser.add_argument("--only", action="append", help="run the cases of this name only (repeatable)")
    arguments = parser.parse_args()

    batch = find_batch(arguments)
    setting = TINY if arguments.tiny else FULL
    cases = tiny_cases() if arguments.tiny else full_cases()
    if arguments.only:
        cases = [case for case in cases if case[1] in arguments.only]
    work = arguments.work or tempfile.mkdtemp(prefix="qorvel-sensitivity-")
    rows = []
    try:
        if arguments.config:
            for index, base in enumerate(arguments.config):
                folder = os.path.join(work, "config%d" % index)
                os.makedirs(folder, exist_ok=True)
                rows.append(run(batch, os.path.basename(base), read_configuration(base), folder, arguments.threads))
        else:
            for case in cases:
                rows.append(run_case(batch, work, setting, case, arguments.threads))
                if not arguments.tiny:
                    print("ran %s: %s at %g m (%d steps)" % (case[0], case[1], case[2], rows[-1]["steps"]),
                          file=sys.stderr)
    except (RuntimeError, OSError, ValueError, KeyError) as error:
        sys.exit("sensitivity.py: %s" % error)
    finally:
        if not arguments.work:
            shutil.rmtree(work, ignore_errors=True)
    print(tables(rows))
    if arguments.tiny and not arguments.config:
        problems = check_tiny(rows)
        for problem in problems:
            print("sensitivity.py: " + problem, file=sys.stderr)
        return 1 if problems else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
