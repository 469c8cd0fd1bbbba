#pragma once

// The application's main window: the shared view in the centre, the command
// tool bars and menus, the parameters and emission-rate docks, the status bar.
// It owns the simulation thread from the first load on and drives it from the
// GUI thread; the thread's reports arrive here queued.

#include "core/Vent.h"
#include "gis/DemImport.h"

#include <QMainWindow>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AboutForm;
class CellInspector;
class ImportDemDialog;
class ImpostazioniForm;
class MovieCapture;
class QAction;
class QCloseEvent;
class QComboBox;
class QDoubleValidator;
class QLabel;
class QSplashScreen;
class QTableWidgetItem;
class QTimer;
class QToolButton;
class ShowEditVentsForm;
class SimThread;
class ThreadVideo;
class VaDiManager;
class VentMarkers;
class vtkRenderWindow;
class vtkXYPlotActor;

namespace Ui {
class QORVELPROJECTClass;
}

namespace scene {
struct Views;
}

class QORVELPROJECT : public QMainWindow {
    Q_OBJECT

public:
    explicit QORVELPROJECT(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QORVELPROJECT() override;

    void initViews(VaDiManager *manager, QSplashScreen *splash);
    void initStatusBar();

    // The single way failures are reported: one critical message box. The
    // detail (the precise reason the core gave) goes to the informative text.
    void showError(const QString &text, const QString &detail = QString());

    // Loads a configuration as the command does, without the file dialog.
    // Returns true when the configuration was read.
    bool loadConfigurationFile(const QString &path);

    // Seams for tests and scripted use: when set, they replace the file
    // dialogs (an empty result means "cancelled") and the modal error box.
    std::function<QString(const QString &caption, const QString &filter)> openFileNameProvider;
    std::function<QString(const QString &caption, const QString &filter)> saveFileNameProvider;
    std::function<void(const QString &text, const QString &detail)> errorReporter;
    // Replaces the "Import DEM..." dialog (tests): fills the options, false for cancel.
    std::function<bool(gis::DemImportOptions &options)> demImportProvider;
    // Replaces the vent id dialog of "Add Vent Here": the id chosen, none for cancel.
    std::function<std::optional<int>(int suggestedId, const std::vector<int> &existingIds)> ventIdProvider;
    // Replaces the simulation's own writing of a saved configuration (tests):
    // called on a worker thread, true when written.
    std::function<bool(const QString &basePath)> configurationWriter;

    Ui::QORVELPROJECTClass *form() const { return ui; }
    SimThread *simulation() const { return simThread; }
    VaDiManager *getVaDiManager() const { return vaDiManager; }
    VentMarkers *getVentMarkers() const { return ventMarkers; }
    CellInspector *getCellInspector() const { return cellInspector; }
    QComboBox *getSubstateSelector() const { return substateSelector; }
    QAction *getSubstateSelectorAction() const { return substateSelectorAction; }
    QLabel *getElapsedTimeLabel() const { return elapsedTimeLabel; }
    // Says when the views show a decimated grid; hidden otherwise.
    QLabel *getViewNoteLabel() const { return viewNoteLabel; }
    QToolButton *getRecordIndicator() const { return recordIndicator; }
    ImpostazioniForm *getSettingsForm() const { return settingsForm; }
    ShowEditVentsForm *getVentsForm() const { return ventsForm; }
    AboutForm *getAboutForm() const { return aboutForm; }
    const std::map<std::string, double> &getLoadedParameters() const { return loadedParameters; }
    bool isBlinking() const { return blinking; }
    bool getBlinkPhase() const { return blinkPhase; }
    // Null until the first set-up after a load.
    vtkXYPlotActor *getEmissionPlot() const { return emissionPlot; }
    bool isRecording() const { return movie != nullptr; }
    // Video workers not yet released (finished ones go at the next tick).
    std::size_t videoWorkerCount() const { return videoWorkers.size(); }

signals:
    void clearSubstateList();
    void viewerChanged();

public slots:
    // Loading, saving and reset.
    void loadConfiguration();
    void loadParameters();
    void loadMorphology();
    void loadVents();
    void loadEmissionRate();
    void loadRealEvent();
    void on_actionSaveConfiguration_triggered();
    void on_actionReset_triggered();
    void on_actionImportDem_triggered();

    // Simulation control and the thread's reports.
    void runSimulation();
    void pauseSimulation();
    void setUpRefreshParameters(int minimum, int maximum);
    void formatRefreshingTimeOutput(int value);
    void updateStep(int seconds);
    void updateViewer(double **grid, int ncols, int nrows, const char *name);
    void resumeUpdateViewer(double **grid, int ncols, int nrows, const char *name);
    void updateViewer();
    void noteReportGeneration(quint64 generation);
    void onPausedByMaximumSteps();
    void showElapsedTime(int days, int hours, int minutes, int seconds);
    void swapToDueDTreD();
    void swapSubStateIn2DMode(const QString &name);
    void on_actionShowReal_triggered();

    // Frame.
    void changeActionsState();
    void on_actionShowCellInspector_triggered();
    void on_cell_close();
    void showAboutForm();
    void closeVentsInfo();

    // Parameters table and configuration info.
    void on_propertyTableWidget_itemChanged(QTableWidgetItem *item);
    void on_toolButtonLoadNewParameters_clicked();
    void on_actionConfigurationInfo_triggered();

    // Emission-rate plot and vents.
    void modVentEmissions();
    void showVentsInfo();
    void showHideVents();

    // Vents added and removed on the picked cell (QORVELPROJECT_VentPicking.cpp);
    // cellId is the Cell Inspector's, row * ncols + col in the model's rows.
    void addVentAtCell(int cellId);
    void removeVentAtCell(int cellId);
    // The main view's context menu, on the cell the right click picked; a
    // right click (press and release in one place) opens it.
    void showViewContextMenu(const QPoint &position);

    // Settings.
    void impostazioni();
    void refreshSettings();
    void addDeleteTexture();
    // The texture command's words for the texture of the view shown.
    void refreshTextureCommand();
    // The status bar's note on the views: decimation, contour interval.
    void showViewNote();

    // Recording.
    void takeAScreenShot();
    void playVideo();
    void videoRecord();
    void writeVideoOnFile();

protected:
    void closeEvent(QCloseEvent *event) override;

    virtual QString askOpenFileName(const QString &caption, const QString &filter);
    virtual QString askSaveFileName(const QString &caption, const QString &filter);

private:
    void setUpAfterLoad();
    void showTextureCommand(bool textureOn);
    void stopBlinking();
    void ensureSimThread();
    // Commands that act on the model are off while it lacks its grids.
    bool modelIsComplete() const;
    void disableModelCommands();
    // True when the grids of the current report group still belong to the model.
    bool reportIsCurrent() const;
    void copyReportedGrid(double **grid, int ncols, int nrows, const char *name);
    // Pauses a running simulation the way Pause does (commands included).
    void pauseForCommand();
    void fillParametersTable(int nameWidth, int valueWidth);
    void buildEmissionPlot();
    // A marker on each vent, in the colour of its id's curve in the plot;
    // "Hide Vents" is on when there is a vent.
    void showVentMarkers(const std::vector<Vent> &vents, const std::vector<EmissionRate> &rates);
    void renderMainView();
    // Vent picking: the view's context menu (at construction), the Cell
    // Inspector's commands (once it exists), what shows the vents after a change.
    void setUpViewContextMenu();
    void connectVentCommands();
    void showChangedVents();
    bool cellIsVent(int cellId) const;
    void centreOnWindow(QWidget *widget);
    void stopSimulationThread();

    // Recording (QORVELPROJECT_Recording.cpp).
    vtkRenderWindow *shownRenderWindow() const;
    // Called by the 3D/2D switch with caMutex held: capture what is shown now.
    void retargetVideoCapture();
    // Stops a recording and finishes its file; returns why the file is
    // incomplete, empty when it is fine or nothing was recording.
    QString finishRecording();
    void onVideoWorkerFinished();
    void releaseFinishedVideoWorkers();

    Ui::QORVELPROJECTClass *ui;
    ImpostazioniForm *settingsForm = nullptr;
    ShowEditVentsForm *ventsForm = nullptr;
    AboutForm *aboutForm = nullptr;
    VaDiManager *vaDiManager = nullptr;
    SimThread *simThread = nullptr;
    CellInspector *cellInspector = nullptr;
    // Kept from one import to the next, so that after an error the user
    // corrects a field instead of typing them all again.
    ImportDemDialog *importDialog = nullptr;
    QTimer *blinkTimer = nullptr;
    QTimer *videoTimer = nullptr;
    MovieCapture *movie = nullptr; // while recording
    std::vector<ThreadVideo *> videoWorkers;
    QSize viewMinimumBeforeRecording;
    QLabel *elapsedTimeLabel = nullptr;
    QLabel *viewNoteLabel = nullptr;
    QDoubleValidator *parameterValidator = nullptr;
    vtkXYPlotActor *emissionPlot = nullptr;
    std::map<std::string, double> loadedParameters;
    std::map<std::string, double> editedParameters;
    std::vector<EmissionRate> plottedEmissionRates;
    QComboBox *substateSelector = nullptr;
    QAction *substateSelectorAction = nullptr;
    QToolButton *recordIndicator = nullptr;
    bool blinkPhase = false;
    bool blinking = true;
    VentMarkers *ventMarkers = nullptr;

    // Interaction set-up of the two views.
    std::unique_ptr<scene::Views> views;

    quint64 reportGeneration = 0;
    // Model generation of the grids the layers were made from: a decimated
    // view reads a picked cell's values from them while it is current.
    quint64 sceneGeneration = 0;
    bool dialConnected = false;
    // The Cell Inspector's pick count at the last right-button press in the
    // view: a context menu acts on a cell only when that click picked one.
    unsigned picksAtRightPress = 0;
};
