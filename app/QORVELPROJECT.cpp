/*
 * The main window wires each menu and toolbar action to its command, builds the settings, vents
 * and about windows, and owns the simulation thread, the scene views and the vent markers.
 * initViews must be called after construction and before the views or the Cell Inspector are used,
 * because it creates them from the manager. initStatusBar adds the status labels. The simulation
 * thread, caMutex and sceneGeneration decide when picks may read the model's grids. The destructor
 * stops the thread before it tears down the views that read through it.
 */
#include "app/QORVELPROJECT.h"

#include "app/AboutForm.h"
#include "app/GuiNumbers.h"
#include "app/ImpostazioniForm.h"
#include "app/QorvelProjectForm.h"
#include "app/ShowEditVentsForm.h"
#include "app/ToolBarRows.h"
#include "app/WindowFit.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/CellInspector.h"
#include "vis/EmissionPlotView.h"
#include "vis/Scene.h"
#include "vis/VentMarkers.h"
#include "vis/ViewSetUp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>
#include <QToolButton>

// The resources live in a static library: without a reference the linker
// would drop them.
static void initResources()
{
    Q_INIT_RESOURCE(qorvelproject);
}

// The window's designed size, made smaller where the screen is.
static QRect initialWindowGeometry()
{
    const QSize designed(1325, 833);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the window keeps its designed size at the origin.
    return screen ? fitOnScreen(screen->availableGeometry(), typicalFrame(), designed)
                  : QRect(QPoint(), designed);
}

QORVELPROJECT::QORVELPROJECT(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, (initResources(), flags)), ui(new Ui::QORVELPROJECTClass)
{
    ui->setupUi(this);

    ui->propertyDockWidget->hide();
    ui->dockWidgetEmissionRate->hide();
    ui->actionReset->setEnabled(false);

    // Accepts 0 to 1000000 with up to six decimals, read in the GUI's number locale.
    parameterValidator = new QDoubleValidator(0, 1000000, 6, this);
    useGuiNumberLocale(*parameterValidator);

    connect(ui->actionLoadMorphology, &QAction::triggered, this, &QORVELPROJECT::loadMorphology);
    connect(ui->actionLoadRealEvent, &QAction::triggered, this, &QORVELPROJECT::loadRealEvent);
    connect(ui->actionLoadConfiguration, &QAction::triggered, this, &QORVELPROJECT::loadConfiguration);
    connect(ui->actionLoadParameters, &QAction::triggered, this, &QORVELPROJECT::loadParameters);
    connect(ui->actionLoadVents, &QAction::triggered, this, &QORVELPROJECT::loadVents);
    connect(ui->actionLoadEmissionsRate, &QAction::triggered, this, &QORVELPROJECT::loadEmissionRate);
    connect(ui->actionRunSimulation, &QAction::triggered, this, &QORVELPROJECT::runSimulation);
    connect(ui->actionPauseSimulation, &QAction::triggered, this, &QORVELPROJECT::pauseSimulation);
    connect(ui->action3D2D, &QAction::triggered, this, &QORVELPROJECT::swapToDueDTreD);
    connect(ui->actionScreenShot, &QAction::triggered, this, &QORVELPROJECT::takeAScreenShot);
    connect(ui->actionAdd_texture, &QAction::triggered, this, &QORVELPROJECT::addDeleteTexture);
    connect(ui->actionVideo_recorder, &QAction::triggered, this, &QORVELPROJECT::playVideo);
    connect(ui->actionImpostazioni, &QAction::triggered, this, &QORVELPROJECT::impostazioni);
    connect(ui->actionShowVents, &QAction::triggered, this, &QORVELPROJECT::showHideVents);
    connect(ui->actionVents_Info, &QAction::triggered, this, &QORVELPROJECT::showVentsInfo);
    connect(ui->actionAbout, &QAction::triggered, this, &QORVELPROJECT::showAboutForm);
    // Exit has its ordinary meaning: closing the main window ends the program.
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);

    blinkTimer = new QTimer(this);
    // Every 700 ms changeActionsState swaps the two load icons, until stopBlinking disconnects it.
    blinkTimer->start(700);
    videoTimer = new QTimer(this);
    videoTimer->start(5000);

    // The combo box starts without a parent and is hidden together with its toolbar action.
    substateSelector = new QComboBox();
    ui->swapToolBar->addSeparator();
    substateSelectorAction = ui->swapToolBar->addWidget(substateSelector);
    substateSelectorAction->setVisible(false);
    substateSelector->setVisible(false);
    // Parented to the window, so it lives as long as the window and needs no pointer kept.
    new ToolBarRows(this,
                    {ui->configurationToolBar, ui->simulationToolBar, ui->swapToolBar, ui->settingsToolBar});
    setGeometry(initialWindowGeometry());

    // Created without a parent, so each is a separate top-level window. The destructor deletes
    // them and closeEvent hides them.
    aboutForm = new AboutForm(nullptr);
    settingsForm = new ImpostazioniForm(nullptr);
    ventsForm = new ShowEditVentsForm(nullptr);
    ventMarkers = new VentMarkers();

    connect(blinkTimer, &QTimer::timeout, this, &QORVELPROJECT::changeActionsState);
    connect(ventsForm, &ShowEditVentsForm::closeWindow, this, &QORVELPROJECT::closeVentsInfo);
    connect(ventsForm, &ShowEditVentsForm::modified, this, &QORVELPROJECT::modVentEmissions);
    connect(this, &QORVELPROJECT::viewerChanged, this, &QORVELPROJECT::refreshSettings);
    connect(this, &QORVELPROJECT::viewerChanged, this, &QORVELPROJECT::refreshTextureCommand);
    setUpViewContextMenu();

    // Quitting ends the run loop before the objects it reports to go away.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QORVELPROJECT::stopSimulationThread);
    // A recording is finished, not cut, whatever way the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { finishRecording(); });
}

QORVELPROJECT::~QORVELPROJECT()
{
    // Order matters. The recording is finished first. The thread is then stopped and deleted
    // before the views go, because the views' grid access reads simThread. The vent markers are
    // removed from the manager before they are deleted.
    finishRecording();
    stopSimulationThread();
    delete simThread;
    if (vaDiManager) {
        if (views)
            scene::tearDownViews(*vaDiManager, *views);
        scene::removeVentMarkers(*vaDiManager, *ventMarkers);
    }
    views.reset();
    delete ventMarkers;
    plotview::release(emissionPlot);
    delete cellInspector;
    delete aboutForm;
    delete settingsForm;
    delete ventsForm;
    delete substateSelector;
    delete ui;
}

void QORVELPROJECT::stopSimulationThread()
{
    // Runs both on aboutToQuit and in the destructor. The isRunning check skips stop once the
    // thread has ended.
    if (simThread && simThread->isRunning())
        simThread->stop();
}

void QORVELPROJECT::initViews(VaDiManager *manager, QSplashScreen *splash)
{
    vaDiManager = manager;
    settingsForm->setManager(manager);
    settingsForm->setViewWidget(ui->qvtkWidget);

    // textActivated is the current name of activated(const QString &).
    connect(substateSelector, &QComboBox::textActivated, this, &QORVELPROJECT::swapSubStateIn2DMode);

    // Picks and the Cell Inspector run on this thread while the run steps:
    // the grids are read under the model's lock, and only while they are
    // those the layers were made from.
    const auto gridAccess = [this](const std::function<void()> &read) {
        SyncLocker lock(&caMutex);
        // A read happens only when a thread exists and its model generation equals
        // sceneGeneration. For example, a scene built at generation 2 while the model is at 3 gets
        // false, and read is never called.
        if (!simThread || simThread->modelGeneration() != sceneGeneration)
            return false;
        read();
        return true;
    };
    // The views are held by a unique_ptr. The Cell Inspector pointer is copied out of them for the
    // settings form and the inspector commands.
    views = std::make_unique<scene::Views>(scene::setUpViews(*manager, ui->qvtkWidget, splash, gridAccess));
    cellInspector = views->cellInspector;
    connectVentCommands();
    settingsForm->setCellInspector(cellInspector);
    // A texture change made in the settings refreshes the main window's texture command. A new
    // contour interval updates the view note.
    settingsForm->textureToggled = [this](bool) { refreshTextureCommand(); };
    settingsForm->contourIntervalChanged = [this]() { showViewNote(); };
}

void QORVELPROJECT::initStatusBar()
{
    elapsedTimeLabel = new QLabel(tr("0 Day/s 0 Hour/s 0 Minute/s 0 Second/s"));
    recordIndicator = new QToolButton(ui->statusBar);
    QIcon icon;
    icon.addFile(iconPath("RecButtonIcon_on.jpg"), QSize(), QIcon::Normal);
    icon.addFile(iconPath("RecButtonIcon_off.jpg"), QSize(), QIcon::Disabled);
    recordIndicator->setIcon(icon);
    recordIndicator->setIconSize(QSize(70, 20));
    recordIndicator->setCheckable(false);
    recordIndicator->setAutoRaise(true);
    viewNoteLabel = new QLabel(ui->statusBar);
    // Permanent, so that a message in the status bar never hides them.
    ui->statusBar->addPermanentWidget(elapsedTimeLabel, 0);
    ui->statusBar->addPermanentWidget(recordIndicator, 0);
    ui->statusBar->addPermanentWidget(viewNoteLabel, 0);
    // Both stay hidden until there is a recording or a note to show.
    recordIndicator->hide();
    viewNoteLabel->hide();
}

void QORVELPROJECT::renderMainView()
{
    scene::render(ui->qvtkWidget);
}

void QORVELPROJECT::centreOnWindow(QWidget *widget)
{
    // Centres the widget over the window. A window 1325 wide and a widget 425 wide give an x
    // offset of 1325/2 - 425/2 = 450 from the window's position.
    widget->move(pos() + QPoint(width() / 2 - widget->width() / 2, height() / 2 - widget->height() / 2));
}

void QORVELPROJECT::closeEvent(QCloseEvent *event)
{
    if (cellInspector)
        cellInspector->close();
    // If the base handler leaves the event unaccepted, the window stays open and nothing below
    // runs.
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // finishRecording answers the error text, and an empty text means the video was saved.
    const QString videoFailure = finishRecording();
    if (!videoFailure.isEmpty())
        showError(tr("Errors in Saving Video!"), videoFailure);
    // The other windows have no parent and would keep the program alive.
    settingsForm->hide();
    ventsForm->hide();
    aboutForm->hide();
    QCoreApplication::quit();
}

void QORVELPROJECT::changeActionsState()
{
    // blinkPhase flips on each tick: true shows the highlighted "H" icons, false the plain ones.
    if (blinkPhase) {
        ui->actionLoadConfiguration->setIcon(QIcon(iconPath("openConfigurationH.png")));
        ui->actionLoadParameters->setIcon(QIcon(iconPath("loadParametersH.png")));
        blinkPhase = false;
    } else {
        ui->actionLoadConfiguration->setIcon(QIcon(iconPath("openConfiguration.png")));
        ui->actionLoadParameters->setIcon(QIcon(iconPath("loadParameters.png")));
        blinkPhase = true;
    }
}

void QORVELPROJECT::stopBlinking()
{
    // Runs at most once. It restores the plain icons so the actions are never left in the
    // highlighted phase.
    if (!blinking)
        return;
    disconnect(blinkTimer, &QTimer::timeout, this, &QORVELPROJECT::changeActionsState);
    ui->actionLoadConfiguration->setIcon(QIcon(iconPath("openConfiguration.png")));
    ui->actionLoadParameters->setIcon(QIcon(iconPath("loadParameters.png")));
    blinking = false;
}

void QORVELPROJECT::showError(const QString &text, const QString &detail)
{
    // When errorReporter is set, it replaces the message box entirely.
    if (errorReporter) {
        errorReporter(text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok | QMessageBox::Cancel, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    // The button pressed is not read, so Ok and Cancel both just close the box.
    box.exec();
}

QString QORVELPROJECT::askOpenFileName(const QString &caption, const QString &filter)
{
    // When a provider is set it answers instead of the file dialog, and the dialog's filter and
    // caption go to it unchanged.
    if (openFileNameProvider)
        return openFileNameProvider(caption, filter);
    return QFileDialog::getOpenFileName(this, caption, QString(), filter);
}

QString QORVELPROJECT::askSaveFileName(const QString &caption, const QString &filter)
{
    if (saveFileNameProvider)
        return saveFileNameProvider(caption, filter);
    return QFileDialog::getSaveFileName(this, caption, QString(), filter);
}

void QORVELPROJECT::on_actionShowCellInspector_triggered()
{
    // The inspector needs a loaded configuration. Otherwise the command toggles it between shown
    // beside the window and hidden.
    if (!simThread) {
        showError(tr("Config Not Loaded!"));
        return;
    }
    if (cellInspector->isHidden())
        showBeside(this, cellInspector);
    else
        cellInspector->hide();
}

void QORVELPROJECT::on_cell_close()
{
    cellInspector->hide();
}

void QORVELPROJECT::showAboutForm()
{
    centreOnWindow(aboutForm);
    aboutForm->show();
}

void QORVELPROJECT::closeVentsInfo() {}
