"""The model from Python: the runner's bits, values in place of files, views,
errors and the interpreter left free while it steps."""

import gc
import subprocess
import threading

import numpy as np
import pytest

import qorvel
from conftest import EXAMPLES, TOOLS, cone, read_ascii_grid

GRIDS = {"Thickness": "thickness", "Temperature": "temperature", "SolidifiedLavaThickness": "solidified"}


def batch_grids(config, steps, tmp_path, *extra):
    """The grids qorvel-batch leaves after `steps` steps, saved with every digit."""
    base = tmp_path / "batch"
    subprocess.run([str(TOOLS / "qorvel-batch"), str(config), "--steps", str(steps), "--save", str(base),
                    "--save-precision", "exact", "--quiet", *extra], check=True, capture_output=True)
    return {attr: read_ascii_grid(f"{base}_{steps:012d}_{name}.stt") for name, attr in GRIDS.items()}


@pytest.fixture(scope="module")
def bingham_config(small_geotiff, tmp_path_factory):
    """A BINGHAM configuration qorvel-init made from the GeoTIFF."""
    base = tmp_path_factory.mktemp("init") / "cone"
    subprocess.run([str(TOOLS / "qorvel-init"), str(small_geotiff), "--out", str(base),
                    "--vent", "300410,5920550", "--rate", "30", "--duration", "3600"],
                   check=True, capture_output=True)
    return f"{base}_000000000000.cfg"


@pytest.mark.parametrize("config, steps", [
    (EXAMPLES / "maunga_whau" / "maunga_whau_000000000000.cfg", 400),  # PROP
    (EXAMPLES / "ramp" / "ramp_000000000000.cfg", 150),                # MIN
    ("bingham", 30),
], ids=["prop", "min", "bingham"])
def test_steps_give_the_runners_bits(config, steps, tmp_path, request):
    if config == "bingham":
        config = request.getfixturevalue("bingham_config")
    expected = batch_grids(config, steps, tmp_path, "--threads", "2")
    model = qorvel.Model(str(config), threads=1)
    thickness = model.thickness  # a view taken before stepping follows the model
    assert model.step(steps // 3) + model.run(steps=steps - steps // 3) == steps
    assert model.step_count == steps
    assert np.array_equal(thickness, expected["thickness"])
    for attr, grid in expected.items():
        assert np.array_equal(getattr(model, attr), grid), attr
    assert thickness.max() > 0


def test_arrays_make_the_configuration_the_files_make():
    folder = EXAMPLES / "maunga_whau"
    from_files = qorvel.Model(str(folder / "maunga_whau_000000000000.cfg"))
    vents = np.argwhere(read_ascii_grid(folder / "maunga_whau_000000000000_Vents.stt") > 0)
    words = (folder / "maunga_whau_000000000000_EmissionRate.txt").read_text().split()
    rates = [float(v) for v in words[words.index("[EMISSION_RATE]") + 1:words.index("[END]")]]
    from_arrays = qorvel.Model.from_arrays(
        read_ascii_grid(folder / "maunga_whau_000000000000_Morphology.stt"), 10.0, vents, rates,
        interval=3600, rule=from_files.rule, parameters=from_files.parameters)
    assert from_arrays.emission_duration == from_files.emission_duration
    assert from_arrays.run() == from_files.run() == 1080
    assert np.array_equal(from_arrays.thickness, from_files.thickness)
    assert np.array_equal(from_arrays.solidified, from_files.solidified)
    summary = from_arrays.summary()
    assert summary["runout_m"] == from_files.summary()["runout_m"] > 100
    assert summary["covered_cells"] == np.count_nonzero(from_arrays.arrival_time >= 0)


def test_a_bingham_flow_from_arrays_runs_downhill_and_keeps_its_mass():
    dem = cone()
    model = qorvel.Model.from_arrays(dem, 20.0, [(12, 20)], 25.0, interval=1800, origin=(300000, 5920000))
    model.run(cooling_time=600)
    assert model.rule == "BINGHAM" and model.time == pytest.approx(2400)
    summary = model.summary()
    assert abs(summary["mass_balance_error"]) < 1e-9
    assert summary["volume_emitted"] == pytest.approx(25.0 * 1800)
    deposit = model.thickness + model.solidified
    rows, cols = np.nonzero(deposit)
    assert rows.mean() > 12 and cols.mean() > 20  # down the tilt, south-east of the vent
    arrival = model.arrival_time
    assert arrival[12, 20] == 60 and arrival.max() <= 2400 and arrival.min() == -1
    assert np.all(model.max_thickness >= model.thickness)
    assert model.frame["xllcorner"] == 300000 and model.shape == dem.shape


def test_views_keep_the_model_alive_and_stay_read_only():
    model = qorvel.Model(str(EXAMPLES / "ramp" / "ramp"))
    model.step(50)
    expected = model.thickness.copy()
    view = model.thickness
    del model
    gc.collect()
    assert np.array_equal(view, expected) and view.sum() > 0
    with pytest.raises(ValueError):
        view[0, 0] = 1.0


def test_stepping_leaves_the_interpreter_to_other_threads():
    model = qorvel.Model.from_arrays(cone(120, 150, 10.0, (30, 60)), 10.0, [(30, 60)], 50.0, interval=3600)
    ticks = 0
    worker = threading.Thread(target=model.run, kwargs={"steps": 120})
    worker.start()
    while worker.is_alive():
        ticks += 1
        worker.join(0.001)
    assert model.step_count == 120
    assert ticks > 5


DEM = cone(10, 12)


@pytest.mark.parametrize("kwargs, message", [
    ({"dem": DEM[0]}, "dem: needs a two-dimensional array"),
    ({"dem": np.where(DEM == DEM.max(), np.inf, DEM)}, "altitudes lie within"),
    ({"cell_size": 0}, "cell_size: must be above 0"),
    ({"vents": [(3, 20)]}, "vents[0]: row 3, column 20 lies outside the 10 x 12 terrain"),
    ({"vents": [[1, 2, 3]]}, "vents: needs an array of (row, column) pairs"),
    ({"dem": np.where(DEM > 0, np.nan, 0)}, "vents[0]: the cell has no data"),
    ({"rates": [5, -1]}, "rates: vent id 1: -1 m3/s lies outside 0 to 1e+06"),
    ({"rates": {2: [5]}}, "rates: no rates for vent id 1"),
    ({"interval": 0.5}, "interval: must be a whole number of seconds"),
    ({"rule": "FAST"}, "rule: must be MIN, PROP or BINGHAM"),
    ({"parameters": {"Pr(Tvent)": 2.0}, "rule": "PROP"}, "Pr(Tvent) must lie in (0, 1]"),
    ({"parameters": {"Pmu(Tvent)": 100.0}, "rule": "MIN"}, "Pmu(Tvent)"),
    ({"parameters": {"maximumSteps": 3.0}}, "maximumSteps is not a physical parameter"),
])
def test_bad_values_raise_the_librarys_line(kwargs, message):
    given = {"dem": DEM, "cell_size": 10.0, "vents": [(3, 4)], "rates": [5.0]} | kwargs
    with pytest.raises((qorvel.Error, ValueError, TypeError)) as raised:
        qorvel.Model.from_arrays(**given)
    assert message in str(raised.value)
    assert "\n" not in str(raised.value)


def test_a_configuration_that_cannot_be_read_names_its_file(tmp_path):
    (tmp_path / "broken_000000000000.cfg").write_text("Pclock 60\n")
    with pytest.raises(qorvel.Error, match="broken_000000000000.cfg"):
        qorvel.Model(str(tmp_path / "broken"))
    with pytest.raises(qorvel.Error, match="nothing_here"):
        qorvel.Model(str(tmp_path / "nothing_here"))


def test_a_saved_state_resumes_bit_for_bit(tmp_path):
    whole = qorvel.Model(str(EXAMPLES / "ramp" / "ramp"))
    whole.step(120)
    half = qorvel.Model(str(EXAMPLES / "ramp" / "ramp"))
    half.step(60)
    half.save(str(tmp_path / "half"))
    resumed = qorvel.Model(str(tmp_path / "half_000000000060.cfg"))
    assert resumed.step_count == 60
    resumed.step(60)
    assert np.array_equal(resumed.thickness, whole.thickness)
