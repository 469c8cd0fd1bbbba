"""Fixtures shared by the module's tests: the bundled examples, the programs
built beside the module, and a small georeferenced DEM."""

import os
import pathlib

import numpy as np
import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "data" / "examples"
TOOLS = pathlib.Path(os.environ.get("QORVEL_TOOLS", SOURCE / "build" / "tools"))


def read_ascii_grid(path):
    """An ASCII grid's values [row, col], row 0 north, as Python reads numbers."""
    with open(path, encoding="ascii") as f:
        header = [next(f).split() for _ in range(6)]
        nrows = int(dict(header)["nrows"])
        values = np.array([float(v) for line in f for v in line.split()])
    return values.reshape(nrows, -1)


def cone(nrows=40, ncols=50, cell=20.0, peak=(12, 20)):
    """A cone on a tilted plane: lava runs south-east, off the vent's flank."""
    rows, cols = np.mgrid[0:nrows, 0:ncols]
    distance = np.hypot(rows - peak[0], cols - peak[1]) * cell
    return 300.0 + 80.0 * np.exp(-((distance / 250.0) ** 2)) - 0.1 * cell * (rows + cols)


@pytest.fixture(scope="session")
def small_geotiff(tmp_path_factory):
    """The cone as a GeoTIFF in UTM zone 60 South, with its lower-left corner."""
    from osgeo import gdal, osr

    gdal.UseExceptions()
    path = tmp_path_factory.mktemp("dem") / "cone.tif"
    dem = cone()
    ds = gdal.GetDriverByName("GTiff").Create(str(path), dem.shape[1], dem.shape[0], 1, gdal.GDT_Float32)
    ds.SetGeoTransform([300000.0, 20.0, 0.0, 5920000.0 + 20.0 * dem.shape[0], 0.0, -20.0])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32760)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(dem)
    ds = None
    return path
