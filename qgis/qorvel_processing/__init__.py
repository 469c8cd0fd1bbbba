"""QORVEL's Processing provider: QGIS front end over the QORVEL programs."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import QorvelPlugin

    return QorvelPlugin(iface)
