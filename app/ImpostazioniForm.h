#pragma once

// The settings dialog of the 3D scene. For now it only keeps the manager and
// the view it will act on; its controls come with the full dialog.

#include <QWidget>

class QVTKOpenGLNativeWidget;
class VaDiManager;

class ImpostazioniForm : public QWidget {
    Q_OBJECT
public:
    explicit ImpostazioniForm(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setManager(VaDiManager *value) { manager = value; }
    void setViewWidget(QVTKOpenGLNativeWidget *value) { viewWidget = value; }
    VaDiManager *getManager() const { return manager; }
    QVTKOpenGLNativeWidget *getViewWidget() const { return viewWidget; }

private:
    VaDiManager *manager = nullptr;
    QVTKOpenGLNativeWidget *viewWidget = nullptr;
};
