"""The QORVEL group of the Processing toolbox and its one setting."""

from processing.core.ProcessingConfig import ProcessingConfig, Setting
from qgis.core import QgsProcessingProvider

from . import programs
from .calibrate import CalibrateAlgorithm
from .hazard import HazardAlgorithm
from .simulate import SimulateAlgorithm


class QorvelProvider(QgsProcessingProvider):
    def load(self):
        ProcessingConfig.settingIcons[self.name()] = self.icon()
        ProcessingConfig.addSetting(Setting(self.name(), programs.FOLDER_SETTING, "QORVEL programs folder",
                                            "", valuetype=Setting.FOLDER))
        ProcessingConfig.readSettings()
        self.refreshAlgorithms()
        return True

    def unload(self):
        ProcessingConfig.removeSetting(programs.FOLDER_SETTING)

    def loadAlgorithms(self):  # noqa: N802
        for algorithm in (SimulateAlgorithm(), HazardAlgorithm(), CalibrateAlgorithm()):
            self.addAlgorithm(algorithm)

    def id(self):
        return "qorvel"

    def name(self):
        return "QORVEL"

    def longName(self):  # noqa: N802
        return "QORVEL lava-flow simulation"
