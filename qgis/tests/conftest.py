"""QGIS without a display, with Processing and the QORVEL provider loaded
from this source tree, and the programs of the build (QORVEL_PROGRAMS)."""

import os
import pathlib
import sys

import numpy as np
import pytest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
# No .aux.xml statistics files beside the bundled example's grids.
os.environ.setdefault("GDAL_PAM_ENABLED", "NO")
SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "data" / "examples"
sys.path.insert(0, str(SOURCE / "qgis"))
sys.path.insert(0, "/usr/share/qgis/python/plugins")

from qgis.core import QgsApplication  # noqa: E402


@pytest.fixture(scope="session")
def qgis_app(tmp_path_factory):
    os.environ.setdefault("QORVEL_PROGRAMS", str(SOURCE / "build" / "tools"))
    app = QgsApplication([], False, str(tmp_path_factory.mktemp("profile")))
    app.initQgis()
    from processing.core.Processing import Processing
    from qorvel_processing.provider import QorvelProvider

    Processing.initialize()
    provider = QorvelProvider()
    QgsApplication.processingRegistry().addProvider(provider)
    yield app
    QgsApplication.processingRegistry().removeProvider(provider)


@pytest.fixture(scope="session")
def small_geotiff(tmp_path_factory):
    """A cone on a tilted plane as a GeoTIFF in UTM zone 60 South (EPSG:32760)."""
    from osgeo import gdal, osr

    gdal.UseExceptions()
    rows, cols = np.mgrid[0:40, 0:50]
    dem = 300.0 + 80.0 * np.exp(-((np.hypot(rows - 12, cols - 20) * 20 / 250.0) ** 2)) - 2.0 * (rows + cols)
    path = tmp_path_factory.mktemp("dem") / "cone.tif"
    ds = gdal.GetDriverByName("GTiff").Create(str(path), 50, 40, 1, gdal.GDT_Float32)
    ds.SetGeoTransform([300000.0, 20.0, 0.0, 5920800.0, 0.0, -20.0])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32760)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(dem)
    ds = None
    return path
