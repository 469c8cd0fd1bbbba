"""Lava-flow hazard map: a hazard study's SPEC (doc/hazard-spec.md) written
from the dialog and run by qorvel-hazard in the output folder, whose
checkpoint lets a cancelled study be resumed."""

import json
import os

from qgis.core import (QgsProcessing, QgsProcessingAlgorithm, QgsProcessingException, QgsProcessingOutputNumber,
                       QgsProcessingOutputRasterLayer, QgsProcessingParameterBoolean,
                       QgsProcessingParameterEnum, QgsProcessingParameterFeatureSource, QgsProcessingParameterField,
                       QgsProcessingParameterFolderDestination, QgsProcessingParameterNumber,
                       QgsProcessingParameterPoint, QgsProcessingParameterRasterLayer, QgsProcessingParameterString)

from . import common, programs, styles

DISTRIBUTIONS = ["fixed", "uniform", "normal", "lognormal"]
# The two numbers of each distribution, by its keys in the study file.
DISTRIBUTION_KEYS = {"fixed": ("value",), "uniform": ("min", "max"), "normal": ("mean", "sd"),
                     "lognormal": ("median", "sigma")}
PAIRS = [("effusion_rate", "duration"), ("volume", "duration"), ("effusion_rate", "volume")]
QUANTITIES = [("RATE", "effusion_rate", "Effusion rate (m3/s)", 3, 4.0, 0.4),
              ("DURATION", "duration", "Duration (s)", 1, 7200.0, 43200.0),
              ("VOLUME", "volume", "Volume (m3)", 3, 1e6, 0.5)]


class HazardAlgorithm(QgsProcessingAlgorithm):
    def name(self):
        return "hazard"

    def displayName(self):  # noqa: N802
        return "Lava-flow hazard map"

    def shortHelpString(self):  # noqa: N802
        return ("Runs many simulations (members) over candidate vents and eruption scenarios and maps the "
                "probability that lava reaches each cell. Vents: a point layer (with an optional weight "
                "field), a vent-opening probability raster in the DEM's coordinate system, or a polygon "
                "filled with a lattice of the given spacing. Two of effusion rate, duration and volume are "
                "drawn from their distributions (first number: value, min, mean or median; second: max, sd "
                "or sigma). Cancelling stops the study after a checkpoint; run again with the same output "
                "folder and 'Resume' to finish it.")

    def createInstance(self):  # noqa: N802
        return HazardAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterRasterLayer("DEM", "DEM"))
        self.addParameter(QgsProcessingParameterFeatureSource("VENTS", "Candidate vents (points)",
                                                              [QgsProcessing.TypeVectorPoint], optional=True))
        self.addParameter(QgsProcessingParameterPoint("VENT", "Or a vent picked on the map", optional=True))
        self.addParameter(QgsProcessingParameterField("WEIGHT_FIELD", "Weight field", parentLayerParameterName="VENTS",
                                                      type=QgsProcessingParameterField.Numeric, optional=True))
        self.addParameter(QgsProcessingParameterRasterLayer("VENT_RASTER", "Or a vent-opening probability raster",
                                                            optional=True))
        self.addParameter(QgsProcessingParameterFeatureSource("VENT_AREA", "Or vents on a lattice in a polygon",
                                                              [QgsProcessing.TypeVectorPolygon], optional=True))
        self.addParameter(QgsProcessingParameterNumber("SPACING", "Lattice spacing (map units)",
                                                       QgsProcessingParameterNumber.Double, 200.0, minValue=0))
        self.addParameter(QgsProcessingParameterNumber("MEMBERS", "Members", QgsProcessingParameterNumber.Integer,
                                                       200, minValue=1, maxValue=1000000))
        self.addParameter(QgsProcessingParameterEnum("PAIR", "Eruption given by",
                                                     options=[" and ".join(p) for p in PAIRS], defaultValue=0))
        for name, _, label, distribution, first, second in QUANTITIES:
            self.addParameter(QgsProcessingParameterEnum(f"{name}_DISTRIBUTION", f"{label}: distribution",
                                                         options=DISTRIBUTIONS, defaultValue=distribution))
            self.addParameter(QgsProcessingParameterNumber(f"{name}_1", f"{label}: first number",
                                                           QgsProcessingParameterNumber.Double, first))
            self.addParameter(QgsProcessingParameterNumber(f"{name}_2", f"{label}: second number",
                                                           QgsProcessingParameterNumber.Double, second))
        self.addParameter(QgsProcessingParameterEnum("CURVE", "Rate curve", options=["constant", "waxing_waning"],
                                                     defaultValue=1))
        self.addParameter(QgsProcessingParameterNumber("COOLING_TIME", "Cooling time after the emission (s)",
                                                       QgsProcessingParameterNumber.Double, 3600.0, minValue=0))
        self.addParameter(QgsProcessingParameterString("THRESHOLDS", "Thickness thresholds (m, comma-separated)",
                                                       "0.5,1,2", optional=True))
        self.addParameter(QgsProcessingParameterNumber("SEED", "Seed", QgsProcessingParameterNumber.Integer, 1,
                                                       minValue=0))
        self.addParameter(QgsProcessingParameterNumber("THREADS", "Threads (0: every core)",
                                                       QgsProcessingParameterNumber.Integer, 0, minValue=0))
        self.addParameter(QgsProcessingParameterBoolean("RESUME", "Resume the study in the output folder",
                                                        defaultValue=False))
        self.addParameter(QgsProcessingParameterFolderDestination("OUTPUT_FOLDER", "Study folder"))
        self.addOutput(QgsProcessingOutputRasterLayer("PROBABILITY", "Probability of inundation"))
        self.addOutput(QgsProcessingOutputRasterLayer("EXCEEDANCE", "Probability above the first threshold"))
        self.addOutput(QgsProcessingOutputRasterLayer("ARRIVAL_TIME", "Median arrival time (s)"))
        self.addOutput(QgsProcessingOutputNumber("MEMBERS_DONE", "Members done"))

    def _distribution(self, parameters, context, name):
        kind = DISTRIBUTIONS[self.parameterAsEnum(parameters, f"{name}_DISTRIBUTION", context)]
        numbers = [self.parameterAsDouble(parameters, f"{name}_{i}", context) for i in (1, 2)]
        if kind == "fixed":
            return numbers[0]
        return {"distribution": kind, **dict(zip(DISTRIBUTION_KEYS[kind], numbers))}

    def study(self, parameters, context):
        """The study file, with absolute paths, in the DEM's coordinate system."""
        dem, dem_file = common.dem_path(self, parameters, context)
        weight = self.parameterAsString(parameters, "WEIGHT_FIELD", context)
        vents = common.vent_points(self, parameters, context, dem, weight or None)
        raster = self.parameterAsRasterLayer(parameters, "VENT_RASTER", context)
        rings = common.polygon_rings(self, parameters, context, dem, "VENT_AREA")
        given = [bool(vents), raster is not None, bool(rings)]
        if sum(given) != 1:
            raise QgsProcessingException("give exactly one of: a vent layer, a vent-opening raster, a polygon")
        if vents:
            spec_vents = {"candidates": [{"x": x, "y": y, "weight": w} for x, y, w in vents]}
        elif raster is not None:
            spec_vents = {"raster": raster.source().split("|")[0]}
        else:
            if len(rings) > 1:
                raise QgsProcessingException("VENT_AREA: give one polygon")
            spec_vents = {"grid": {"spacing": self.parameterAsDouble(parameters, "SPACING", context),
                                   "polygon": rings[0]}}
        pair = PAIRS[self.parameterAsEnum(parameters, "PAIR", context)]
        scenario = {key: self._distribution(parameters, context, name)
                    for name, key, *_ in QUANTITIES if key in pair}
        scenario["curve"] = ["constant", "waxing_waning"][self.parameterAsEnum(parameters, "CURVE", context)]
        thresholds = self.parameterAsString(parameters, "THRESHOLDS", context)
        try:
            thresholds = [float(t) for t in thresholds.split(",") if t.strip()]
        except ValueError:
            raise QgsProcessingException(f"THRESHOLDS: needs numbers separated by commas, not {thresholds}")
        spec = {"dem": dem_file, "seed": self.parameterAsInt(parameters, "SEED", context), "vents": spec_vents,
                "members": self.parameterAsInt(parameters, "MEMBERS", context), "scenario": scenario,
                "run": {"cooling_time": self.parameterAsDouble(parameters, "COOLING_TIME", context)}}
        if thresholds:
            spec["thresholds"] = thresholds
        return spec

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        spec = self.study(parameters, context)
        folder = common.work_folder(self, parameters, context)
        # Beside the study folder: the program takes the folder's leftovers for a killed job's.
        spec_file = folder.rstrip(os.sep) + ".json"
        with open(spec_file, "w", encoding="utf-8") as f:
            json.dump(spec, f, indent=2)
        feedback.pushInfo(f"Study file: {spec_file}")
        arguments = [spec_file, "--out", folder, "--progress-every", "0.5", "--checkpoint-every", "30"]
        threads = self.parameterAsInt(parameters, "THREADS", context)
        if threads > 0:
            arguments += ["--threads", threads]
        if self.parameterAsBoolean(parameters, "RESUME", context):
            arguments.append("--resume")
        progress = programs.progress_reader(feedback, r"members (\d+)/(\d+)")
        try:
            programs.run("qorvel-hazard", arguments, feedback, progress)
        except programs.Stopped:
            raise QgsProcessingException(f"cancelled: the finished members are in {folder}; run again with the "
                                         "same study folder and 'Resume' checked to finish the study")
        with open(os.path.join(folder, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
        feedback.pushInfo(f"{summary['finished']} members ({summary['failed']} failed), largest standard error "
                          f"{summary['max_stderr']:.3f}, {summary['members_for_stderr_0.02']} members would give "
                          "0.02")
        for warning in summary.get("warnings", []):
            feedback.reportError(warning, fatalError=False)
        outputs = {"OUTPUT_FOLDER": folder, "MEMBERS_DONE": summary["finished"],
                   "PROBABILITY": os.path.join(folder, "probability.tif"),
                   "ARRIVAL_TIME": os.path.join(folder, "arrival_time_p50.tif")}
        styles.load_on_completion(context, outputs["PROBABILITY"], "Probability of inundation", "probability")
        styles.load_on_completion(context, outputs["ARRIVAL_TIME"], "Median arrival time (s)", "arrival_time")
        exceedances = sorted(f for f in summary.get("files", []) if f.startswith("exceedance_"))
        if exceedances:
            outputs["EXCEEDANCE"] = os.path.join(folder, exceedances[0])
            for file in exceedances:
                styles.load_on_completion(context, os.path.join(folder, file),
                                          "Probability of " + file[len("exceedance_"):-len(".tif")], "exceedance")
        return outputs
