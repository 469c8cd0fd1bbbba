"""Calibrate on a mapped flow: qorvel-init makes the configuration of the
past eruption, a calibration SPEC (doc/calibration-spec.md) names the ranges
to search, and qorvel-calibrate finds the best values and the accepted
ranges."""

import json
import os

from qgis.core import (QgsProcessing, QgsProcessingAlgorithm, QgsProcessingException, QgsProcessingOutputFile,
                       QgsProcessingOutputNumber, QgsProcessingParameterFeatureSource,
                       QgsProcessingParameterFolderDestination, QgsProcessingParameterMatrix,
                       QgsProcessingParameterNumber, QgsProcessingParameterRasterLayer)

from . import common, programs

DEFAULT_RANGES = ["Pmu(Tvent)", 100, 10000, "Ptau(Tvent)", 50, 5000, "emission_rate_scale", 0.5, 2]


class CalibrateAlgorithm(QgsProcessingAlgorithm):
    def name(self):
        return "calibrate"

    def displayName(self):  # noqa: N802
        return "Calibrate on a mapped flow"

    def shortHelpString(self):  # noqa: N802
        return ("Fits the flow rule's parameters to a mapped lava flow (a polygon layer of its outline, or a "
                "raster whose cells above 0 are lava, on the DEM's coordinate system) erupted from the vent "
                "at the given rate for the given duration. Searches each parameter's range (any physical key "
                "of the parameters file, or emission_rate_scale) within the budget of runs; the best values "
                "and the ranges of the runs that fit within 0.02 of the best go to the log, and best.cfg "
                "to the output folder.")

    def createInstance(self):  # noqa: N802
        return CalibrateAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        common.add_eruption_parameters(self, "Vent (points)", "Effusion rate of the eruption (m3/s)",
                                       "Duration of the eruption (s)")
        self.addParameter(QgsProcessingParameterFeatureSource("FLOW", "Mapped flow (polygons)",
                                                              [QgsProcessing.TypeVectorPolygon], optional=True))
        self.addParameter(QgsProcessingParameterRasterLayer("FLOW_RASTER", "Or the mapped flow as a raster",
                                                            optional=True))
        self.addParameter(QgsProcessingParameterMatrix("RANGES", "Parameter ranges", numberRows=3,
                                                       headers=["parameter", "lowest", "highest"],
                                                       defaultValue=DEFAULT_RANGES))
        self.addParameter(QgsProcessingParameterNumber("BUDGET", "Runs", QgsProcessingParameterNumber.Integer, 60,
                                                       minValue=1))
        self.addParameter(QgsProcessingParameterNumber("COOLING_TIME", "Cooling time after the emission (s)",
                                                       QgsProcessingParameterNumber.Double, 0.0, minValue=0))
        self.addParameter(QgsProcessingParameterNumber("SEED", "Seed", QgsProcessingParameterNumber.Integer, 1,
                                                       minValue=0))
        common.add_rule_parameters(self)
        self.addParameter(QgsProcessingParameterFolderDestination("OUTPUT_FOLDER", "Calibration folder"))
        self.addOutput(QgsProcessingOutputFile("BEST_CONFIG", "Best configuration"))
        self.addOutput(QgsProcessingOutputNumber("BEST_SCORE", "Best score (e1)"))

    def mapped_flow(self, parameters, context, dem, folder):
        raster = self.parameterAsRasterLayer(parameters, "FLOW_RASTER", context)
        source = self.parameterAsSource(parameters, "FLOW", context)
        if (raster is None) == (source is None):
            raise QgsProcessingException("give the mapped flow as a polygon layer or as a raster, not both")
        if raster is not None:
            return raster.source().split("|")[0]
        from osgeo import gdal

        outline = os.path.join(folder, "mapped_flow.geojson")
        transform = common.transform_to(source.sourceCrs(), dem.crs(), context)
        features = []
        for feature in source.getFeatures():
            geometry = feature.geometry()
            geometry.transform(transform)
            features.append({"type": "Feature", "properties": {}, "geometry": json.loads(geometry.asJson())})
        if not features:
            raise QgsProcessingException("FLOW: the layer holds no polygon")
        with open(outline, "w", encoding="utf-8") as f:
            json.dump({"type": "FeatureCollection", "features": features}, f)
        # On the DEM's own pixels, a cell lava where its centre lies inside.
        extent = dem.extent()
        path = os.path.join(folder, "mapped_flow.tif")
        gdal.UseExceptions()
        gdal.Rasterize(path, outline, format="GTiff", outputType=gdal.GDT_Byte, burnValues=[1], initValues=[0],
                       outputBounds=[extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()],
                       width=dem.width(), height=dem.height(),
                       outputSRS=dem.crs().toWkt() if dem.crs().isValid() else None)
        if not dem.crs().isValid():
            # GeoJSON implies longitude and latitude: a DEM without a system gives its flow none.
            flow = gdal.Open(path, gdal.GA_Update)
            flow.SetProjection("")
            flow = None
        return path

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        dem, dem_file = common.dem_path(self, parameters, context)
        vents = common.vent_points(self, parameters, context, dem)
        if not vents:
            raise QgsProcessingException("no vent: give a vent layer or pick a point")
        folder = common.work_folder(self, parameters, context)
        real_event = self.mapped_flow(parameters, context, dem, folder)
        parameters_file = os.path.join(folder, "parameters.cfg")
        common.write_parameters_file(self, parameters, context, parameters_file)
        base = os.path.join(folder, "configuration", "eruption")
        arguments = [dem_file, "--out", base, "--params", parameters_file,
                     "--rate", repr(self.parameterAsDouble(parameters, "RATE", context)),
                     "--duration", str(self.parameterAsInt(parameters, "DURATION", context))]
        for x, y, _ in vents:
            arguments += ["--vent", f"{x!r},{y!r}"]
        feedback.pushInfo(programs.run("qorvel-init", arguments, feedback))

        matrix = self.parameterAsMatrix(parameters, "RANGES", context)
        ranges = {}
        for i in range(0, len(matrix) - 2, 3):
            try:
                ranges[str(matrix[i]).strip()] = [float(matrix[i + 1]), float(matrix[i + 2])]
            except ValueError:
                raise QgsProcessingException(f"RANGES: row {i // 3 + 1} needs a parameter and two numbers")
        budget = self.parameterAsInt(parameters, "BUDGET", context)
        spec = {"configuration": base + "_000000000000.cfg", "real_event": real_event, "parameters": ranges,
                "budget": budget, "seed": self.parameterAsInt(parameters, "SEED", context),
                "run": {"cooling_time": self.parameterAsDouble(parameters, "COOLING_TIME", context)}}
        out = os.path.join(folder, "fit")
        spec_file = os.path.join(folder, "calibration.json")
        with open(spec_file, "w", encoding="utf-8") as f:
            json.dump(spec, f, indent=2)
        progress = programs.progress_reader(feedback, r"runs (\d+)/(\d+)")
        try:
            programs.run("qorvel-calibrate", [spec_file, "--out", out, "--progress-every", "0.5"], feedback,
                         progress)
        except programs.Stopped:
            raise QgsProcessingException(f"cancelled: the finished runs are in {out}")
        with open(os.path.join(out, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
        feedback.pushInfo(f"Best {summary['objective']} {summary['best_score']:.4f} (run {summary['best_run']}):")
        for key, value in summary["best_parameters"].items():
            feedback.pushInfo(f"  {key} = {value:.6g}")
        feedback.pushInfo(f"Accepted: {summary['accepted_runs']} runs scoring at least "
                          f"{summary['accepted_from_score']:.4f}:")
        for key, interval in summary["intervals"].items():
            feedback.pushInfo(f"  {key} in [{interval['lowest']:.6g}, {interval['highest']:.6g}], "
                              f"median {interval['q50']:.6g}")
        for warning in summary.get("warnings", []):
            feedback.reportError(warning, fatalError=False)
        return {"OUTPUT_FOLDER": folder, "BEST_CONFIG": os.path.join(out, "best.cfg"),
                "BEST_SCORE": summary["best_score"]}
