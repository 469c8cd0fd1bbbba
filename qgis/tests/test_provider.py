"""The provider's algorithms headless, on the bundled example (no coordinate
system) and on a small GeoTIFF with one: outputs open as layers lying where
the DEM lies, errors arrive as Processing errors, a cancelled study resumes."""

import json
import os

import pytest
from qgis.core import (QgsFeature, QgsField, QgsGeometry, QgsPointXY, QgsProcessingContext,
                       QgsProcessingException, QgsProcessingFeedback, QgsProject, QgsRasterLayer,
                       QgsSingleBandPseudoColorRenderer, QgsVectorLayer)
from qgis.PyQt.QtCore import QVariant

from conftest import EXAMPLES

EXAMPLE_DEM = EXAMPLES / "maunga_whau" / "maunga_whau_000000000000_Morphology.stt"


def run(name, parameters, feedback=None):
    import processing

    return processing.run(f"qorvel:{name}", parameters, feedback=feedback or QgsProcessingFeedback(),
                          context=QgsProcessingContext())


def assert_like_dem(path, dem_path):
    layer, dem = QgsRasterLayer(str(path), "out"), QgsRasterLayer(str(dem_path), "dem")
    assert layer.isValid(), path
    assert layer.extent() == dem.extent() and (layer.width(), layer.height()) == (dem.width(), dem.height())
    assert layer.crs() == dem.crs()
    return layer


def vent_layer(points, crs):
    layer = QgsVectorLayer(f"Point?crs={crs}", "vents", "memory")
    layer.dataProvider().addAttributes([QgsField("weight", QVariant.Double)])
    layer.updateFields()
    for x, y, weight in points:
        feature = QgsFeature(layer.fields())
        feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(x, y)))
        feature.setAttributes([weight])
        layer.dataProvider().addFeature(feature)
    QgsProject.instance().addMapLayer(layer)
    return layer


@pytest.fixture(params=["example", "geotiff"])
def terrain(request, qgis_app, small_geotiff):
    """A DEM and a vent on its flank: the example's grid in metres, or the
    GeoTIFF with the vent given in longitude and latitude."""
    if request.param == "example":
        return {"DEM": str(EXAMPLE_DEM), "VENT": "245,205", "PCLOCK": 10}
    return {"DEM": str(small_geotiff), "VENT": "174.761659,-36.839896 [EPSG:4326]"}


def test_simulate_loads_georeferenced_results(terrain, tmp_path):
    from qorvel_processing import styles

    result = run("simulate", terrain | {"RATE": 5, "DURATION": 3600, "OUTPUT_FOLDER": str(tmp_path)})
    assert result["RUNOUT_M"] > 0 and result["AREA_M2"] > 0
    for name in ["THICKNESS", "ARRIVAL_TIME", "INUNDATION", "MAX_THICKNESS"]:
        layer = assert_like_dem(result[name], terrain["DEM"])
        styles.STYLES[name.lower()](layer)
    thickness = QgsRasterLayer(result["THICKNESS"], "t")
    styles.thickness(thickness)
    renderer = thickness.renderer()
    assert isinstance(renderer, QgsSingleBandPseudoColorRenderer)
    assert renderer.rasterTransparency().transparentSingleValuePixelList()[0].max == 0
    assert "m" in renderer.shader().rasterShaderFunction().colorRampItemList()[-1].label


def test_hazard_maps_the_probability_from_weighted_vents(qgis_app, small_geotiff, tmp_path):
    vents = vent_layer([(300400, 5920550, 3), (300300, 5920450, 1)], "EPSG:32760")
    result = run("hazard", {"DEM": str(small_geotiff), "VENTS": vents, "WEIGHT_FIELD": "weight", "MEMBERS": 6,
                            "DURATION_DISTRIBUTION": 1, "DURATION_1": 1800, "DURATION_2": 3600,
                            "COOLING_TIME": 0, "THRESHOLDS": "0.5", "THREADS": 2,
                            "OUTPUT_FOLDER": str(tmp_path / "study")})
    assert result["MEMBERS_DONE"] == 6
    probability = assert_like_dem(result["PROBABILITY"], small_geotiff)
    assert 0 < probability.dataProvider().bandStatistics(1).maximumValue <= 1
    assert_like_dem(result["EXCEEDANCE"], small_geotiff)
    spec = json.loads((tmp_path / "study.json").read_text())
    assert [v["weight"] for v in spec["vents"]["candidates"]] == [3, 1]


class CancelAfterProgress(QgsProcessingFeedback):
    def setProgress(self, progress):  # noqa: N802
        super().setProgress(progress)
        if 0 < progress < 100:
            self.cancel()


def test_a_cancelled_hazard_study_resumes(qgis_app, tmp_path):
    study = {"DEM": str(EXAMPLE_DEM), "VENT": "245,205", "MEMBERS": 12, "DURATION_DISTRIBUTION": 1,
             "DURATION_1": 7200, "DURATION_2": 14400, "THREADS": 1, "OUTPUT_FOLDER": str(tmp_path / "study")}
    with pytest.raises(QgsProcessingException, match="Resume"):
        run("hazard", study, CancelAfterProgress())
    partial = json.loads((tmp_path / "study" / "partial" / "summary.json").read_text())
    assert 0 < partial["finished"] < 12
    result = run("hazard", study | {"RESUME": True, "THREADS": 2})
    assert result["MEMBERS_DONE"] == 12
    assert_like_dem(result["PROBABILITY"], EXAMPLE_DEM)


def test_calibrate_on_a_mapped_flow_raster_and_polygon(qgis_app, tmp_path):
    common = {"DEM": str(EXAMPLE_DEM), "VENT": "245,205", "RATE": 4, "DURATION": 10800, "RULE": 1,
              "PCLOCK": 10, "RANGES": ["Pcool", 50, 300], "BUDGET": 6, "COOLING_TIME": 1800}
    raster = run("calibrate", common | {"FLOW_RASTER": str(EXAMPLES / "calibration" / "maunga_whau_real_event.asc"),
                                        "OUTPUT_FOLDER": str(tmp_path / "raster")})
    assert 0.5 < raster["BEST_SCORE"] <= 1 and os.path.exists(raster["BEST_CONFIG"])
    outline = QgsVectorLayer("Polygon?crs=EPSG:32760", "flow", "memory")
    feature = QgsFeature()
    feature.setGeometry(QgsGeometry.fromWkt("POLYGON((200 100, 300 100, 300 210, 200 210, 200 100))"))
    outline.dataProvider().addFeature(feature)
    polygon = run("calibrate", common | {"FLOW": outline, "OUTPUT_FOLDER": str(tmp_path / "polygon")})
    assert 0 < polygon["BEST_SCORE"] <= 1
    assert_like_dem(tmp_path / "polygon" / "mapped_flow.tif", EXAMPLE_DEM)


@pytest.mark.parametrize("algorithm, parameters, message", [
    ("simulate", {"VENT": "5000,5000"}, r"^qorvel-init: .*vent 1 .*outside"),
    ("simulate", {"VENT": "245,205", "PCLOCK": 0.0}, r"^qorvel-batch: .*Pclock"),
    ("hazard", {"VENT": "245,205", "MEMBERS": 2, "THRESHOLDS": "0"}, r"^qorvel-hazard: .*thresholds"),
])
def test_a_programs_refusal_is_a_processing_error(qgis_app, tmp_path, algorithm, parameters, message):
    with pytest.raises(QgsProcessingException, match=message):
        run(algorithm, {"DEM": str(EXAMPLE_DEM), "OUTPUT_FOLDER": str(tmp_path / "out")} | parameters)
