#pragma once

// The single entry point of the visualisation for the main window: layers,
// the two VTK scenes and the 2D map.

#include <QObject>

#include <string>

class GridView2d;
class LayerManager;
class QSplashScreen;
class RenderManager;

class VaDiManager : public QObject {
    Q_OBJECT
public:
    explicit VaDiManager(QSplashScreen *splash = nullptr);
    ~VaDiManager() override;

    bool addSubState(bool twoD, const char *name, double **grid, bool derived);
    void removeAllSubStates();
    void setModelName(const char *name) { modelName = name; }
    const std::string &getModelName() const { return modelName; }

    RenderManager *getRenderManager() const { return renderManager; }
    LayerManager *getLayerManager() const { return layerManager; }
    GridView2d *getGridView2d() const { return gridView2d; }

signals:
    void addSubState(const char *name);

private:
    RenderManager *renderManager = nullptr;
    LayerManager *layerManager = nullptr;
    GridView2d *gridView2d = nullptr;
    std::string modelName;
};
