"""Hazard studies and calibrations run from Python by the programs' own code."""

import os
import signal
import subprocess
import threading

import numpy as np
import pytest
from osgeo import gdal

import qorvel
from conftest import EXAMPLES, TOOLS

gdal.UseExceptions()


def hazard_spec(members_per_vent=4, duration=(3600, 7200)):
    return {
        "configuration": "maunga_whau/maunga_whau_000000000000.cfg",
        "seed": 7,
        "vents": {"candidates": [{"x": 245, "y": 205, "weight": 3}, {"x": 455, "y": 305}]},
        "members_per_vent": members_per_vent,
        "scenario": {"effusion_rate": {"distribution": "lognormal", "median": 4, "sigma": 0.4},
                     "duration": {"distribution": "uniform", "min": duration[0], "max": duration[1]}},
        "run": {"cooling_time": 600},
        "thresholds": [1],
    }


def raster(path):
    return gdal.Open(str(path)).ReadAsArray()


def test_a_hazard_dict_gives_the_programs_maps(tmp_path):
    summary = qorvel.run_hazard(hazard_spec(), str(tmp_path / "py"), base_dir=EXAMPLES, threads=2)
    assert summary["finished"] == 8 and summary["failed"] == 0
    # The dict is kept as the study's record, and the program reads it alike.
    spec = tmp_path / "py" / "study.json"
    assert spec.exists()
    moved = tmp_path / "study.json"
    moved.write_text(spec.read_text().replace("maunga_whau/", str(EXAMPLES / "maunga_whau") + "/"))
    subprocess.run([str(TOOLS / "qorvel-hazard"), str(moved), "--out", str(tmp_path / "cli"), "--quiet"],
                   check=True, capture_output=True)
    for name in ["probability.tif", "exceedance_1m.tif", "arrival_time_p50.tif"]:
        assert np.array_equal(raster(tmp_path / "py" / name), raster(tmp_path / "cli" / name), equal_nan=True)
    assert raster(tmp_path / "py" / "probability.tif").max() >= 0.75  # the first vent holds 3/4 of the weight


@pytest.mark.parametrize("run, spec, message", [
    (qorvel.run_hazard, hazard_spec(members_per_vent=-3),
     "study.json: members_per_vent: must be a whole number from 1 to 1000000, found -3"),
    (qorvel.run_hazard, hazard_spec() | {"configuration": "nowhere.cfg"}, "nowhere"),
    (qorvel.run_calibration, {"configuration": "maunga_whau/maunga_whau", "parameters": {"Pcool": [20, 400]},
                              "seed": 1}, "study.json: budget: missing"),
])
def test_a_bad_study_raises_its_one_line(tmp_path, run, spec, message):
    with pytest.raises(qorvel.Error) as raised:
        run(spec, str(tmp_path / "out"), base_dir=EXAMPLES)
    assert message in str(raised.value) and "\n" not in str(raised.value)


def test_a_calibration_finds_the_mapped_flows_parameters(tmp_path):
    spec = {"configuration": "../maunga_whau/maunga_whau_000000000000.cfg",
            "real_event": "maunga_whau_real_event.asc",
            "parameters": {"Pcool": [100, 200]}, "budget": 12, "start_runs": 8, "local_searches": 1,
            "run": {"cooling_time": 1800}, "seed": 1}
    summary = qorvel.run_calibration(spec, str(tmp_path / "fit"), base_dir=EXAMPLES / "calibration")
    assert summary["runs"] == 12
    assert summary["best_score"] > 0.9
    assert (tmp_path / "fit" / "best.cfg").exists()
    model = qorvel.Model(str(tmp_path / "fit" / "best.cfg"))
    assert 100 <= model.parameters["Pcool"] <= 200


def test_a_stopped_study_resumes_to_the_same_maps(tmp_path):
    spec = hazard_spec(members_per_vent=15, duration=(20000, 40000))
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt, match="resume=True"):
        qorvel.run_hazard(spec, str(tmp_path / "stopped"), base_dir=EXAMPLES, threads=1)
    timer.join()
    assert (tmp_path / "stopped" / "checkpoint.bin").exists()
    assert not (tmp_path / "stopped" / "probability.tif").exists()
    # Python's own handler is back.
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        signal.sigtimedwait([], 0.1) if hasattr(signal, "sigtimedwait") else None
    resumed = qorvel.run_hazard(spec, str(tmp_path / "stopped"), base_dir=EXAMPLES, resume=True, threads=2)
    whole = qorvel.run_hazard(spec, str(tmp_path / "whole"), base_dir=EXAMPLES, threads=2)
    assert resumed["finished"] == whole["finished"] == 30
    assert np.array_equal(raster(tmp_path / "stopped" / "probability.tif"),
                          raster(tmp_path / "whole" / "probability.tif"))
