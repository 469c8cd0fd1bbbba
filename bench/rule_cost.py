#!/usr/bin/env python3
"""What each outflow rule costs: one run and whole studies, BINGHAM beside PROP.

    python3 bench/rule_cost.py BUILD_DIR [--quick]

Prints a Markdown table of
  1. one eruption on doc/model.md's synthetic flank (30 m cells, 20 m3/s for a
     day, the runs of scripts/convergence.py): wall seconds per simulated hour,
     BINGHAM's sub-steps per simulated hour, and PROP's window cell-steps per
     second as qorvel-batch reports them;
  2. qorvel-hazard's members per hour on the bundled study (one thread, 20
     members per vent), the BINGHAM study drawing Pmu(Tvent) where PROP's
     draws Pcool;
  3. qorvel-calibrate's runs per hour on the bundled calibration (one thread,
     a budget of 40), BINGHAM fitting Pmu(Tvent) and Ptau(Tvent) where PROP
     fits Pr(Tvent) and Pcool.
Each figure is the best of three runs (--quick: one run, a 6-hour eruption,
smaller studies). BUILD_DIR is a Release build.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "scripts"))
import convergence  # noqa: E402
import sensitivity  # noqa: E402

EXAMPLES = os.path.join(here, "..", "data", "examples")


def best_wall(command, repeats):
    best = None
    for _ in range(repeats):
        start = time.monotonic()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        wall = time.monotonic() - start
        if done.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(command), done.stderr.strip()))
        best = wall if best is None else min(best, wall)
    return best, done.stdout


def bingham_example(work):
    """The bundled example with the BINGHAM rule and qorvel-init's basalt."""
    folder = os.path.join(work, "bingham")
    shutil.copytree(os.path.join(EXAMPLES, "maunga_whau"), folder)
    parameters = dict(convergence.BINGHAM)
    parameters["Pclock"] = 10.0
    convergence.write_parameters(os.path.join(folder, "maunga_whau_000000000000.cfg"), parameters)
    return os.path.join(folder, "maunga_whau_000000000000.cfg")


def eruption_rows(build, work, quick):
    rows = []
    setting = dict(sensitivity.FULL)
    if quick:
        setting["duration"] = 6 * 3600.0
    for rule in ("PROP", "BINGHAM"):
        terrain = convergence.AnalyticTerrain(setting, 30.0)
        parameters = convergence.parameters_for(rule, 30.0)
        folder = tempfile.mkdtemp(dir=work)
        base = os.path.join(folder, "flank")
        terrain.write(base, parameters)
        command = [os.path.join(build, "tools", "qorvel-batch"), base + "_000000000000.cfg",
                   "--until-emission-end", "--threads", "1", "--quiet"]
        wall, out = best_wall(command, 1 if quick else 3)
        summary = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        hours = float(summary["simulated_seconds"]) / 3600
        substeps = int(summary.get("substeps", summary["steps"]))
        rows.append("| flank eruption, %s (Pclock %g s) | %.3f s per simulated hour | %d %s per simulated "
                    "hour%s | runout %.0f m |" % (
                        rule, parameters["Pclock"], wall / hours, substeps / hours,
                        "sub-steps" if rule == "BINGHAM" else "steps",
                        "" if rule == "BINGHAM" else ", %.3g window cell-steps/s" % float(
                            summary["cell_steps_per_second"]), float(summary["runout_m"])))
    return rows


def study_wall(build, work, program, name, spec, bingham_parameters, repeats):
    """Best wall time of a study program on the study file under each rule:
    PROP on the bundled example, BINGHAM on its copy with `bingham_parameters`
    in place of the study file's. Yields (rule, seconds)."""
    for rule in ("PROP", "BINGHAM"):
        study = dict(spec)
        if rule == "BINGHAM":
            study["configuration"] = bingham_example(os.path.join(work, name))
            study["parameters"] = bingham_parameters
        else:
            study["configuration"] = os.path.join(EXAMPLES, "maunga_whau", "maunga_whau_000000000000.cfg")
        path = os.path.join(work, "%s_%s.json" % (name, rule))
        with open(path, "w") as out:
            json.dump(study, out)
        out_dir = os.path.join(work, "%s_out_%s" % (name, rule))
        best = None
        for _ in range(repeats):
            # A study refuses to start over another's results.
            shutil.rmtree(out_dir, ignore_errors=True)
            wall, _ = best_wall([os.path.join(build, "tools", program), path, "--out", out_dir, "--threads", "1"], 1)
            best = wall if best is None else min(best, wall)
        yield rule, best


def hazard_rows(build, work, quick):
    with open(os.path.join(EXAMPLES, "hazard", "maunga_whau.json")) as source:
        spec = json.load(source)
    per_vent = 4 if quick else 20
    spec["members_per_vent"] = per_vent
    members = per_vent * len(spec["vents"]["candidates"])
    draws = {"Pmu(Tvent)": {"distribution": "uniform", "min": 500, "max": 2000}}
    return ["| hazard study, %s, %d members | %.0f members per hour | | |" % (rule, members, members / wall * 3600)
            for rule, wall in study_wall(build, work, "qorvel-hazard", "hazard", spec, draws, 1 if quick else 3)]


def calibration_rows(build, work, quick):
    with open(os.path.join(EXAMPLES, "calibration", "maunga_whau.json")) as source:
        spec = json.load(source)
    budget = 12 if quick else 40
    spec["budget"] = budget
    spec["start_runs"] = budget // 2
    spec["real_event"] = os.path.join(EXAMPLES, "calibration", spec["real_event"])
    ranges = {"Pmu(Tvent)": [300, 3000], "Ptau(Tvent)": [100, 2000], "emission_rate_scale": [0.5, 2]}
    return ["| calibration, %s, %d runs | %.0f runs per hour | | |" % (rule, budget, budget / wall * 3600)
            for rule, wall in study_wall(build, work, "qorvel-calibrate", "fit", spec, ranges, 1 if quick else 3)]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("\n\n")[1])
    build = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    work = tempfile.mkdtemp(prefix="qorvel-rule-cost-")
    try:
        rows = eruption_rows(build, work, quick) + hazard_rows(build, work, quick) + \
            calibration_rows(build, work, quick)
    except (RuntimeError, OSError, ValueError, KeyError) as error:
        sys.exit("rule_cost.py: %s" % error)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("| run | cost | | |")
    print("|---|---:|---|---|")
    print("\n".join(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
