"""Simulate a lava flow: qorvel-init makes the configuration from the DEM,
the vents and the rates, qorvel-batch runs it to the emission's end and
writes the GeoTIFFs that are loaded."""

import json
import os

from qgis.core import (QgsProcessingAlgorithm, QgsProcessingException, QgsProcessingOutputNumber,
                       QgsProcessingOutputRasterLayer, QgsProcessingParameterFile,
                       QgsProcessingParameterFolderDestination)

from . import common, programs, styles

# Output, file of --geotiff, layer name, style.
RESULTS = [("THICKNESS", "thickness.tif", "Lava thickness (m)", "thickness"),
           ("ARRIVAL_TIME", "arrival_time.tif", "Lava arrival time (s)", "arrival_time"),
           ("INUNDATION", "inundation.tif", "Inundation", "inundation"),
           ("MAX_THICKNESS", "max_thickness.tif", "Largest lava thickness (m)", "max_thickness")]


class SimulateAlgorithm(QgsProcessingAlgorithm):
    def name(self):
        return "simulate"

    def displayName(self):  # noqa: N802
        return "Simulate a lava flow"

    def shortHelpString(self):  # noqa: N802
        return ("Runs one eruption on the DEM from the vents (a point layer, or a point picked on the map) "
                "with a constant effusion rate for a duration, or the intervals of a rates table (CSV: "
                "duration_s and one column per vent id). The flow rule's physical parameters default to a "
                "basalt's (advanced parameters). Loads the lava thickness, arrival time, inundation and "
                "largest thickness, georeferenced like the DEM; the run's summary goes to the log.")

    def createInstance(self):  # noqa: N802
        return SimulateAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        common.add_eruption_parameters(self, "Vents (points)", "Effusion rate (m3/s)", "Duration (s)")
        self.addParameter(QgsProcessingParameterFile("RATES_TABLE", "Or a rates table (CSV)", extension="csv",
                                                     optional=True))
        common.add_rule_parameters(self)
        self.addParameter(QgsProcessingParameterFolderDestination("OUTPUT_FOLDER", "Run folder"))
        for name, _, label, _ in RESULTS:
            self.addOutput(QgsProcessingOutputRasterLayer(name, label))
        self.addOutput(QgsProcessingOutputNumber("RUNOUT_M", "Runout (m)"))
        self.addOutput(QgsProcessingOutputNumber("AREA_M2", "Area covered (m2)"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        dem, dem_file = common.dem_path(self, parameters, context)
        vents = common.vent_points(self, parameters, context, dem)
        if not vents:
            raise QgsProcessingException("no vent: give a vent layer or pick a point")
        folder = common.work_folder(self, parameters, context)
        parameters_file = os.path.join(folder, "parameters.cfg")
        rule = common.write_parameters_file(self, parameters, context, parameters_file)
        base = os.path.join(folder, "configuration", "flow")
        arguments = [dem_file, "--out", base, "--params", parameters_file]
        for x, y, _ in vents:
            arguments += ["--vent", f"{x!r},{y!r}"]
        table = self.parameterAsFile(parameters, "RATES_TABLE", context)
        if table:
            arguments += ["--rates", table]
        else:
            arguments += ["--rate", repr(self.parameterAsDouble(parameters, "RATE", context)),
                          "--duration", str(self.parameterAsInt(parameters, "DURATION", context))]
        feedback.pushInfo(programs.run("qorvel-init", arguments, feedback))
        feedback.setProgress(5)

        results = os.path.join(folder, "results")
        duration = [_table_seconds(table) if table else self.parameterAsInt(parameters, "DURATION", context)]

        def progress(line):
            # "step N  simulated S s": the share of the emission simulated.
            parts = line.split("simulated ")
            if duration[0] and len(parts) > 1:
                feedback.setProgress(5 + 90 * min(1.0, float(parts[1].split()[0]) / duration[0]))

        try:
            output = programs.run("qorvel-batch", [base, "--until-emission-end", "--geotiff", results, "--json"],
                                  feedback, progress)
        except programs.Stopped:
            raise QgsProcessingException("cancelled: the state reached is in " + results)
        summary = json.loads(output)
        feedback.pushInfo(f"{rule} run: " + ", ".join(f"{k}={v}" for k, v in summary.items()))
        step_folder = os.path.join(results, f"{summary['final_step']:012d}")
        outputs = {"OUTPUT_FOLDER": folder, "RUNOUT_M": summary["runout_m"], "AREA_M2": summary["area_m2"]}
        for name, file, label, style in RESULTS:
            path = os.path.join(step_folder, file)
            outputs[name] = path
            styles.load_on_completion(context, path, label, style)
        return outputs



def _table_seconds(path):
    """The emission's length: the sum of the rates table's duration_s column."""
    import csv

    try:
        with open(path, encoding="utf-8", newline="") as f:
            return sum(float(row["duration_s"]) for row in csv.DictReader(f))
    except (OSError, ValueError, KeyError, TypeError):
        return None
