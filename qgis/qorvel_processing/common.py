"""What the algorithms share: the DEM as a file, vents in its coordinate
system, a working folder and the parameters file of a rule."""

import os

from qgis.core import (QgsCoordinateTransform, QgsProcessingException, QgsProcessingParameterEnum,
                       QgsProcessingParameterNumber, QgsProject, QgsWkbTypes)

RULES = ["BINGHAM", "PROP", "MIN"]

# (key, parameter name, description, default, rules that read it): the values
# qorvel-init's basalt set holds (doc/model.md gives units and sources). MIN
# and PROP read the relaxation rates, critical thicknesses and Pcool, which
# are per cell and per step and must be calibrated for each grid.
PHYSICAL = [
    ("Pclock", "PCLOCK", "Step (s; MIN and PROP: at most the cell size / 3 m/s, which a longer one becomes)", 60.0,
     RULES),
    ("PTsol", "PTSOL", "Solidification temperature (K)", 1143.0, RULES),
    ("PTvent", "PTVENT", "Vent temperature (K)", 1360.0, RULES),
    ("Pr(Tsol)", "PR_TSOL", "Relaxation rate at PTsol (MIN, PROP)", 0.05, ["PROP", "MIN"]),
    ("Pr(Tvent)", "PR_TVENT", "Relaxation rate at PTvent (MIN, PROP)", 0.7, ["PROP", "MIN"]),
    ("Phc(Tsol)", "PHC_TSOL", "Critical thickness at PTsol, m (MIN, PROP)", 8.0, ["PROP", "MIN"]),
    ("Phc(Tvent)", "PHC_TVENT", "Critical thickness at PTvent, m (MIN, PROP)", 0.6, ["PROP", "MIN"]),
    ("Pcool", "PCOOL", "Cooling parameter (MIN, PROP)", 100.0, ["PROP", "MIN"]),
    ("Prho", "PRHO", "Lava density (kg/m3)", 2600.0, RULES),
    ("Pepsilon", "PEPSILON", "Emissivity", 0.9, RULES),
    ("Psigma", "PSIGMA", "Stefan-Boltzmann constant (W/m2 K4)", 5.67e-8, RULES),
    ("Pcv", "PCV", "Specific heat (J/kg K)", 1150.0, RULES),
    ("Pmu(Tsol)", "PMU_TSOL", "Viscosity at PTsol, Pa s (BINGHAM)", 1e6, ["BINGHAM"]),
    ("Pmu(Tvent)", "PMU_TVENT", "Viscosity at PTvent, Pa s (BINGHAM)", 1000.0, ["BINGHAM"]),
    ("Ptau(Tsol)", "PTAU_TSOL", "Yield strength at PTsol, Pa (BINGHAM)", 5e4, ["BINGHAM"]),
    ("Ptau(Tvent)", "PTAU_TVENT", "Yield strength at PTvent, Pa (BINGHAM)", 500.0, ["BINGHAM"]),
    ("Pfrad", "PFRAD", "Radiating fraction of the surface (BINGHAM)", 0.1, ["BINGHAM"]),
    ("substep_factor", "SUBSTEP_FACTOR", "Sub-step share of the stability limit (BINGHAM)", 0.5, ["BINGHAM"]),
]


def add_eruption_parameters(algorithm, vents_label, rate_label, duration_label):
    """The DEM, the vents (a point layer or a point picked on the map), a
    constant effusion rate and the eruption's duration."""
    from qgis.core import (QgsProcessing, QgsProcessingParameterFeatureSource, QgsProcessingParameterPoint,
                           QgsProcessingParameterRasterLayer)

    algorithm.addParameter(QgsProcessingParameterRasterLayer("DEM", "DEM"))
    algorithm.addParameter(QgsProcessingParameterFeatureSource("VENTS", vents_label, [QgsProcessing.TypeVectorPoint],
                                                               optional=True))
    algorithm.addParameter(QgsProcessingParameterPoint("VENT", "Or a vent picked on the map", optional=True))
    algorithm.addParameter(QgsProcessingParameterNumber("RATE", rate_label, QgsProcessingParameterNumber.Double, 20.0,
                                                        minValue=0))
    algorithm.addParameter(QgsProcessingParameterNumber("DURATION", duration_label,
                                                        QgsProcessingParameterNumber.Integer, 86400, minValue=1))


def add_rule_parameters(algorithm):
    from qgis.core import QgsProcessingParameterDefinition

    algorithm.addParameter(QgsProcessingParameterEnum("RULE", "Flow rule", options=RULES, defaultValue=0))
    for key, name, description, default, _ in PHYSICAL:
        parameter = QgsProcessingParameterNumber(name, f"{key}: {description}",
                                                 QgsProcessingParameterNumber.Double, defaultValue=default)
        parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
        algorithm.addParameter(parameter)


def write_parameters_file(algorithm, parameters, context, path):
    """The parameters file qorvel-init starts from (doc/files.md): the run's
    settings, the physical values in file order, then the rule."""
    rule = RULES[algorithm.parameterAsEnum(parameters, "RULE", context)]
    values = {key: algorithm.parameterAsDouble(parameters, name, context) for key, name, *_ in PHYSICAL}
    lines = ["maximum_steps_(0_for_loop)\t0", "stopping_threshold_(height)\t0", "refreshing_step\t\t\t0",
             "thickness_visual_threshold\t0"]
    for key, _, _, _, rules in PHYSICAL:
        if key == "Pmu(Tsol)":
            lines.append(f"algorithm\t\t\t{rule}")
            if rule != "BINGHAM":
                break
        lines.append(f"{key}\t\t\t{values[key]!r}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return rule


def dem_path(algorithm, parameters, context, name="DEM"):
    layer = algorithm.parameterAsRasterLayer(parameters, name, context)
    if layer is None:
        raise QgsProcessingException("no DEM layer given")
    path = layer.source().split("|")[0]
    if not os.path.isfile(path):
        raise QgsProcessingException(f"the DEM must be a raster file GDAL reads, not {layer.source()}")
    return layer, path


def transform_to(layer_crs, dem_crs, context):
    return QgsCoordinateTransform(layer_crs, dem_crs, context.transformContext() if context else
                                  QgsProject.instance().transformContext())


def vent_points(algorithm, parameters, context, dem, weight_field=None):
    """The vents as (x, y, weight) in the DEM's coordinate system: every point
    of the vent layer, or the picked point."""
    vents = []
    source = algorithm.parameterAsSource(parameters, "VENTS", context)
    if source is not None:
        transform = transform_to(source.sourceCrs(), dem.crs(), context)
        field = source.fields().lookupField(weight_field) if weight_field else -1
        for feature in source.getFeatures():
            geometry = feature.geometry()
            if geometry.isEmpty():
                continue
            geometry.transform(transform)
            points = geometry.asMultiPoint() if geometry.isMultipart() else [geometry.asPoint()]
            weight = float(feature.attributes()[field]) if field >= 0 else 1.0
            vents.extend((p.x(), p.y(), weight) for p in points)
    if parameters.get("VENT") not in (None, ""):
        point = algorithm.parameterAsPoint(parameters, "VENT", context, dem.crs())
        vents.append((point.x(), point.y(), 1.0))
    return vents


def polygon_rings(algorithm, parameters, context, dem, name):
    """The outer rings of a polygon layer's features, in the DEM's system."""
    source = algorithm.parameterAsSource(parameters, name, context)
    if source is None:
        return []
    if QgsWkbTypes.geometryType(source.wkbType()) != QgsWkbTypes.PolygonGeometry:
        raise QgsProcessingException(f"{name}: needs a polygon layer")
    transform = transform_to(source.sourceCrs(), dem.crs(), context)
    rings = []
    for feature in source.getFeatures():
        geometry = feature.geometry()
        geometry.transform(transform)
        polygons = geometry.asMultiPolygon() if geometry.isMultipart() else [geometry.asPolygon()]
        rings.extend([[p.x(), p.y()] for p in polygon[0]] for polygon in polygons if polygon)
    return rings


def work_folder(algorithm, parameters, context):
    folder = algorithm.parameterAsFileOutput(parameters, "OUTPUT_FOLDER", context)
    if not folder:
        raise QgsProcessingException("no output folder")
    os.makedirs(folder, exist_ok=True)
    return folder
