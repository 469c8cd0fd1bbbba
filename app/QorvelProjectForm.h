/*
 * Declares the form object that the main window fills through setupUi. It holds public raw
 * pointers to the actions, layouts, widgets, menus, tool bars and docks that setupUi creates, so
 * the window code can reach them directly. The pointers have no initial value until setupUi runs,
 * and the objects they point to belong to the window's Qt parent tree, not to this class.
 */
#pragma once

// The main window's form: widgets, actions, menus, tool bars and docks, built
// by setupUi and translated by retranslateUi (context "QORVELPROJECTClass").

#include <QAction>
#include <QDial>
#include <QDockWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class QVTKOpenGLNativeWidget;

namespace Ui {

class QORVELPROJECTClass {
public:
    QAction *actionLoadConfiguration;
    QAction *actionSaveConfiguration;
    QAction *actionImportDem;
    QAction *actionLoadParameters;
    QAction *actionLoadMorphology;
    QAction *actionLoadVents;
    QAction *actionLoadRealEvent;
    QAction *actionRunSimulation;
    QAction *actionPauseSimulation;
    QAction *actionLoadEmissionsRate;
    QAction *action3D2D;
    QAction *actionReset;
    QAction *actionConfigurationInfo;
    QAction *actionShowCellInspector;
    QAction *actionShowReal;
    QAction *actionScreenShot;
    QAction *actionAdd_texture;
    QAction *actionVideo_recorder;
    QAction *actionImpostazioni;
    QAction *actionVents_Info;
    QAction *actionExit;
    QAction *actionShowVents;
    QAction *actionAbout;

    QWidget *centralWidget;
    QGridLayout *gridLayout;
    QVBoxLayout *verticalLayout_3;
    // Main 3D render widget, filling the central area.
    QVTKOpenGLNativeWidget *qvtkWidget;

    QMenuBar *menuBar;
    // Titled File by retranslateUi.
    QMenu *menuMenuBar;
    QMenu *menuInfo;
    QMenu *menuExtra;
    // Titled ? by retranslateUi; it holds only About.
    QMenu *menu;

    QToolBar *configurationToolBar;
    QToolBar *simulationToolBar;
    QToolBar *swapToolBar;
    QToolBar *settingsToolBar;

    QDockWidget *propertyDockWidget;
    QWidget *dockWidgetContents_2;
    QVBoxLayout *verticalLayout_4;
    QFrame *frame_2;
    QVBoxLayout *verticalLayout_5;
    QHBoxLayout *horizontalLayout;
    QDial *dialRefreshTime;
    QLabel *label;
    QToolButton *toolButtonLoadNewParameters;
    QFrame *frame_3;
    QTableWidget *propertyTableWidget;

    QDockWidget *dockWidgetEmissionRate;
    QWidget *dockWidgetContents_3;
    QHBoxLayout *horizontalLayout_4;
    QFrame *frame;
    QVBoxLayout *verticalLayout;
    // Render widget inside the emission-rate dock; the emission plot is drawn into it.
    QVTKOpenGLNativeWidget *qvtkWidget_2;

    QStatusBar *statusBar;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};

} // namespace Ui

// Resource path of a tool-bar icon.
QString iconPath(const char *fileName);
