"""How QORVEL's rasters look when loaded: transparent where there is no lava,
colour ramps labelled with their units, the probability in classes."""

from qgis.core import (QgsColorRampShader, QgsPalettedRasterRenderer, QgsProcessingLayerPostProcessorInterface,
                       QgsRasterShader, QgsRasterTransparency, QgsSingleBandPseudoColorRenderer)
from qgis.PyQt.QtGui import QColor

# Yellow to dark red, the colours of the runner's deposit map.
LAVA = ["#ffffb2", "#fecc5c", "#fd8d3c", "#f03b20", "#bd0026", "#67000d"]


def _pseudocolor(layer, shader_type, items):
    ramp = QgsColorRampShader()
    ramp.setColorRampType(shader_type)
    ramp.setColorRampItemList(items)
    shader = QgsRasterShader()
    shader.setRasterShaderFunction(ramp)
    renderer = QgsSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader)
    renderer.setClassificationMin(items[0].value)
    renderer.setClassificationMax(items[-1].value)
    return renderer


def _maximum(layer):
    stats = layer.dataProvider().bandStatistics(1)
    return stats.maximumValue if stats.maximumValue > 0 else 1.0


def _transparent_zero(renderer):
    transparency = QgsRasterTransparency()
    pixel = QgsRasterTransparency.TransparentSingleValuePixel()
    pixel.min, pixel.max, pixel.percentTransparent = 0.0, 0.0, 100.0
    transparency.setTransparentSingleValuePixelList([pixel])
    renderer.setRasterTransparency(transparency)


def thickness(layer):
    """Metres of lava: 0 transparent, then the lava ramp up to the thickest cell."""
    top = _maximum(layer)
    items = [QgsColorRampShader.ColorRampItem(top * i / (len(LAVA) - 1), QColor(c),
                                              f"{top * i / (len(LAVA) - 1):.2f} m") for i, c in enumerate(LAVA)]
    renderer = _pseudocolor(layer, QgsColorRampShader.Interpolated, items)
    _transparent_zero(renderer)
    layer.setRenderer(renderer)


def arrival_time(layer):
    """Seconds from the eruption's start, labelled in hours: early is dark."""
    top = _maximum(layer)
    colours = list(reversed(LAVA))
    items = [QgsColorRampShader.ColorRampItem(top * i / (len(colours) - 1), QColor(c),
                                              f"{top * i / (len(colours) - 1) / 3600:.1f} h")
             for i, c in enumerate(colours)]
    layer.setRenderer(_pseudocolor(layer, QgsColorRampShader.Interpolated, items))


def inundation(layer):
    renderer = QgsPalettedRasterRenderer(layer.dataProvider(), 1, [
        QgsPalettedRasterRenderer.Class(1, QColor("#d7301f"), "covered by lava")])
    layer.setRenderer(renderer)


# Upper bounds of the probability's classes (discrete shader: a value takes
# the first class whose bound it does not exceed).
PROBABILITY_CLASSES = [(0.0, "#00000000", "not reached"), (0.01, "#fef0d9", "up to 1 %"),
                       (0.1, "#fdcc8a", "1-10 %"), (0.3, "#fc8d59", "10-30 %"),
                       (0.6, "#e34a33", "30-60 %"), (1.0, "#b30000", "60-100 %")]


def probability(layer):
    items = [QgsColorRampShader.ColorRampItem(bound, QColor(colour), label)
             for bound, colour, label in PROBABILITY_CLASSES]
    renderer = _pseudocolor(layer, QgsColorRampShader.Discrete, items)
    _transparent_zero(renderer)
    layer.setRenderer(renderer)


STYLES = {"thickness": thickness, "max_thickness": thickness, "mean_thickness": thickness,
          "arrival_time": arrival_time, "inundation": inundation, "probability": probability,
          "exceedance": probability}


class Styler(QgsProcessingLayerPostProcessorInterface):
    """Styles an output once Processing has loaded it."""

    def __init__(self, style, name):
        super().__init__()
        self.style = style
        self.name = name

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802
        if layer is not None and layer.isValid():
            layer.setName(self.name)
            STYLES[self.style](layer)
            layer.triggerRepaint()


# Post-processors must outlive the algorithm's run: Processing holds only a pointer.
_kept = []


def load_on_completion(context, path, name, style):
    from qgis.core import QgsProcessingContext

    details = QgsProcessingContext.LayerDetails(name, context.project(), name)
    styler = Styler(style, name)
    _kept.append(styler)
    details.setPostProcessor(styler)
    context.addLayerToLoadOnCompletion(path, details)
