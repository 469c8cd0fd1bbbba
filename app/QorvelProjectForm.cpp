/*
 * Builds the main window's widgets by hand: setupUi creates the actions, the central 3D view, the
 * menus, four tool bars, two left docks and the status bar, then puts the actions into menus and
 * tool bars and hands over to retranslateUi for the visible strings. Each object gets a name and a
 * Qt parent, so the window's ownership tree frees them with it, and connectSlotsByName can link
 * slots named after them. The file-local helpers keep the repeated action and tool-bar setup in
 * one place. The window-wide style sheet supplies the gradients that the tool bars and the status
 * bar show.
 */
#include "app/QorvelProjectForm.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QCoreApplication>
#include <QIcon>

// Joins a bare file name to the Qt resource prefix under which the icons live. Names may hold
// spaces, as "configuration info.png" does, and are read as UTF-8. Example: "play.png" gives
// ":/QORVELPROJECT/Images/png/play.png".
QString iconPath(const char *fileName)
{
    return QStringLiteral(":/QORVELPROJECT/Images/png/") + QString::fromUtf8(fileName);
}

namespace Ui {

namespace {

// Creates an action with the window as its parent, so it is freed with the window, and names it
// for connectSlotsByName. A null icon leaves the action without one; the import, exit and about
// commands, which sit only in menus, take that path.
QAction *newAction(QMainWindow *window, const char *objectName, const char *icon)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(objectName));
    if (icon)
        action->setIcon(QIcon(iconPath(icon)));
    return action;
}

// Creates a tool bar owned by the window and adds it to the top area, so the bars line up in the
// order they are made. Icons are 40 x 40 with the action's icon text below them, which is why the
// icon texts in retranslateUi carry a line break to wrap onto two lines.
QToolBar *newToolBar(QMainWindow *window, const char *objectName)
{
    auto *bar = new QToolBar(window);
    bar->setObjectName(QString::fromLatin1(objectName));
    bar->setIconSize(QSize(40, 40));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // With a gradient as its only rule, the Fusion style paints a tool bar
    // black (it takes the brush's plain colour); a border rule makes the style
    // sheet engine paint the gradient itself.
    bar->setStyleSheet(QStringLiteral("QToolBar {border: 0px;}"));
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

// Set on the whole window, so its rules cascade to every tool bar, list widget, status bar and
// dock beneath it. Tool bars fade from white at the top to grey at the bottom, and the status bar
// fades the other way round.
const char *const kStyleSheet =
    "QToolBar {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #FFFFFF, "
    "stop: 1 #dcdedc);}\n"
    "QListWidget {font: 11pt;}\n"
    "QStatusBar {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #dcdedc, "
    "stop: 1 #FFFFFF);}\n"
    "QDockWidget::title  {background-color: #dcdedc; text-align: left; padding-left:5px}\n"
    "QDockWidget::window  {background-color: #dcdedc; text-align: left; padding-left:5px}\n";

} // namespace

// Assigns every member pointer of the form, and retranslateUi dereferences them, so retranslateUi
// must not run before this. Widgets are created first and wired afterwards, because menus and tool
// bars can only take actions that already exist.
void QORVELPROJECTClass::setupUi(QMainWindow *window)
{
    // Keeps any name the caller already gave the window, and otherwise names it after the form.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("QORVELPROJECTClass"));
    // Starting size of the window; the menu bar below is given the same 1325-pixel width.
    window->resize(1325, 833);
    window->setWindowIcon(QIcon(QStringLiteral(":/QORVELPROJECT/QORVEL.ico")));
    window->setStyleSheet(QString::fromLatin1(kStyleSheet));

    // Save, the later load steps, run, pause, show-real and show-vents start disabled. Other code
    // enables them, as showVentMarkers does for actionShowVents when it places at least one vent.
    actionLoadConfiguration = newAction(window, "actionLoadConfiguration", "openConfiguration.png");
    // Auto-repeat lets a held shortcut fire the action again and again.
    actionLoadConfiguration->setAutoRepeat(true);
    actionSaveConfiguration = newAction(window, "actionSaveConfiguration", "save.png");
    actionSaveConfiguration->setEnabled(false);
    // No icon: this command appears only in the File menu.
    actionImportDem = newAction(window, "actionImportDem", nullptr);
    actionLoadParameters = newAction(window, "actionLoadParameters", "loadParameters.png");
    // Shows the icon if the action is put in a menu, even on platforms that hide menu icons by
    // default.
    actionLoadParameters->setIconVisibleInMenu(true);
    actionLoadMorphology = newAction(window, "actionLoadMorphology", "loadMorphology.png");
    actionLoadMorphology->setEnabled(false);
    actionLoadVents = newAction(window, "actionLoadVents", "loadVents.png");
    actionLoadVents->setEnabled(false);
    actionLoadRealEvent = newAction(window, "actionLoadRealEvent", "realMorph.png");
    actionLoadRealEvent->setEnabled(false);
    actionRunSimulation = newAction(window, "actionRunSimulation", "play.png");
    actionRunSimulation->setEnabled(false);
    actionPauseSimulation = newAction(window, "actionPauseSimulation", "pause.png");
    actionPauseSimulation->setEnabled(false);
    actionLoadEmissionsRate = newAction(window, "actionLoadEmissionsRate", "loadEmi.png");
    actionLoadEmissionsRate->setEnabled(false);
    // Its tool-bar label reads Swap Viewer, although its menu text stays 3D2D.
    action3D2D = newAction(window, "action3D2D", "2d.png");
    actionReset = newAction(window, "actionReset", "reset.png");
    actionConfigurationInfo = newAction(window, "actionConfigurationInfo", "configuration info.png");
    actionShowCellInspector = newAction(window, "actionShowCellInspector", "neighCell.png");
    actionShowReal = newAction(window, "actionShowReal", "showReal.png");
    actionShowReal->setEnabled(false);
    actionScreenShot = newAction(window, "actionScreenShot", "screenshot.png");
    actionAdd_texture = newAction(window, "actionAdd_texture", "texture.png");
    actionVideo_recorder = newAction(window, "actionVideo_recorder", "videoCam.png");
    actionImpostazioni = newAction(window, "actionImpostazioni", "Impostazioni.png");
    actionVents_Info = newAction(window, "actionVents_Info", "loadVents.png");
    actionExit = newAction(window, "actionExit", nullptr);
    actionShowVents = newAction(window, "actionShowVents", "loadVents.png");
    actionShowVents->setEnabled(false);
    actionAbout = newAction(window, "actionAbout", nullptr);

    // The 3D view fills the central area: zero spacing and zero margins on the grid leave no
    // border around it.
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    qvtkWidget = new QVTKOpenGLNativeWidget(centralWidget);
    qvtkWidget->setObjectName(QStringLiteral("qvtkWidget"));
    // Shows a crosshair cursor while the pointer is over the main view.
    qvtkWidget->setCursor(QCursor(Qt::CrossCursor));
    verticalLayout_3->addWidget(qvtkWidget);
    gridLayout->addLayout(verticalLayout_3, 0, 0, 1, 1);
    window->setCentralWidget(centralWidget);

    // The menu bar is drawn inside the window instead of moving to a platform-wide native bar, and
    // its menus drop down rather than up.
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 1325, 26));
    menuBar->setNativeMenuBar(false);
    menuBar->setDefaultUp(false);
    menuMenuBar = new QMenu(menuBar);
    menuMenuBar->setObjectName(QStringLiteral("menuMenuBar"));
    // Right-clicking this menu shows its own actions as a context menu.
    menuMenuBar->setContextMenuPolicy(Qt::ActionsContextMenu);
    menuInfo = new QMenu(menuBar);
    menuInfo->setObjectName(QStringLiteral("menuInfo"));
    menuExtra = new QMenu(menuBar);
    menuExtra->setObjectName(QStringLiteral("menuExtra"));
    menu = new QMenu(menuBar);
    menu->setObjectName(QStringLiteral("menu"));
    window->setMenuBar(menuBar);

    configurationToolBar = newToolBar(window, "configurationToolBar");
    simulationToolBar = newToolBar(window, "simulationToolBar");
    swapToolBar = newToolBar(window, "swapToolBar");
    swapToolBar->setMinimumSize(QSize(0, 0));
    settingsToolBar = newToolBar(window, "settingsToolBar");
    // Right-to-left layout reverses the order of buttons inside the settings bar, which holds one
    // action here.
    settingsToolBar->setLayoutDirection(Qt::RightToLeft);
    // 16777215 is Qt's largest widget size, so this sets no upper limit.
    settingsToolBar->setMaximumSize(QSize(16777215, 16777215));

    propertyDockWidget = new QDockWidget(window);
    propertyDockWidget->setObjectName(QStringLiteral("propertyDockWidget"));
    propertyDockWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    // Heights come from the contents (the table scrolls), so that both docks
    // fit a 1280 x 800 screen.
    propertyDockWidget->setMinimumSize(QSize(300, 0));
    propertyDockWidget->setLayoutDirection(Qt::LeftToRight);
    propertyDockWidget->setFloating(false);
    // The dock can be closed, moved or torn off as a floating window; it starts docked.
    propertyDockWidget->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                    QDockWidget::DockWidgetFloatable);
    // Created without a parent; setWidget at the end reparents it into the dock.
    dockWidgetContents_2 = new QWidget();
    dockWidgetContents_2->setObjectName(QStringLiteral("dockWidgetContents_2"));
    verticalLayout_4 = new QVBoxLayout(dockWidgetContents_2);
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    frame_2 = new QFrame(dockWidgetContents_2);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Plain);
    verticalLayout_5 = new QVBoxLayout(frame_2);
    verticalLayout_5->setSpacing(2);
    verticalLayout_5->setContentsMargins(2, 2, 2, 2);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    // -1 keeps the style's default margin on that side.
    horizontalLayout->setContentsMargins(-1, 0, -1, -1);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The refresh dial starts disabled and stays between 60 and 70 pixels square.
    dialRefreshTime = new QDial(frame_2);
    dialRefreshTime->setObjectName(QStringLiteral("dialRefreshTime"));
    dialRefreshTime->setEnabled(false);
    dialRefreshTime->setMinimumSize(QSize(60, 60));
    dialRefreshTime->setMaximumSize(QSize(70, 70));
    horizontalLayout->addWidget(dialRefreshTime);
    // retranslateUi gives this label and the tool button empty texts, so the button shows only its
    // 30 x 30 icon.
    label = new QLabel(frame_2);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    toolButtonLoadNewParameters = new QToolButton(frame_2);
    toolButtonLoadNewParameters->setObjectName(QStringLiteral("toolButtonLoadNewParameters"));
    toolButtonLoadNewParameters->setIcon(QIcon(iconPath("load parameters.png")));
    toolButtonLoadNewParameters->setIconSize(QSize(30, 30));
    toolButtonLoadNewParameters->setAutoRaise(true);
    horizontalLayout->addWidget(toolButtonLoadNewParameters);
    verticalLayout_5->addLayout(horizontalLayout);
    // An empty raised frame with no layout or children sits between the dial row and the table.
    frame_3 = new QFrame(frame_2);
    frame_3->setObjectName(QStringLiteral("frame_3"));
    frame_3->setFrameShape(QFrame::StyledPanel);
    frame_3->setFrameShadow(QFrame::Raised);
    verticalLayout_5->addWidget(frame_3);
    // Property table: its column header is hidden, its last column stretches to the dock width,
    // and rows are 30 pixels tall. The input-method hint asks on-screen keyboards for number
    // entry.
    propertyTableWidget = new QTableWidget(frame_2);
    propertyTableWidget->setObjectName(QStringLiteral("propertyTableWidget"));
    propertyTableWidget->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    propertyTableWidget->setAlternatingRowColors(true);
    propertyTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    propertyTableWidget->setShowGrid(true);
    propertyTableWidget->setGridStyle(Qt::DashLine);
    propertyTableWidget->horizontalHeader()->setVisible(false);
    propertyTableWidget->horizontalHeader()->setDefaultSectionSize(50);
    propertyTableWidget->horizontalHeader()->setHighlightSections(true);
    propertyTableWidget->horizontalHeader()->setStretchLastSection(true);
    propertyTableWidget->verticalHeader()->setDefaultSectionSize(30);
    propertyTableWidget->verticalHeader()->setStretchLastSection(false);
    verticalLayout_5->addWidget(propertyTableWidget);
    verticalLayout_4->addWidget(frame_2);
    propertyDockWidget->setWidget(dockWidgetContents_2);
    // Both docks go into the left area, the property dock first and the emission-rate dock after
    // it.
    window->addDockWidget(Qt::LeftDockWidgetArea, propertyDockWidget);

    // The second left dock holds qvtkWidget_2, the render widget that buildEmissionPlot draws the
    // emission-rate plot into, and this is the dock that method shows.
    dockWidgetEmissionRate = new QDockWidget(window);
    dockWidgetEmissionRate->setObjectName(QStringLiteral("dockWidgetEmissionRate"));
    dockWidgetEmissionRate->setMinimumSize(QSize(300, 0));
    dockWidgetContents_3 = new QWidget();
    dockWidgetContents_3->setObjectName(QStringLiteral("dockWidgetContents_3"));
    horizontalLayout_4 = new QHBoxLayout(dockWidgetContents_3);
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    frame = new QFrame(dockWidgetContents_3);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    frame->setMidLineWidth(2);
    verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(2, 2, 2, 2);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    qvtkWidget_2 = new QVTKOpenGLNativeWidget(frame);
    qvtkWidget_2->setObjectName(QStringLiteral("qvtkWidget_2"));
    // Keeps the plot at least 180 pixels tall, with no upper limit on its size.
    qvtkWidget_2->setMinimumSize(QSize(0, 180));
    qvtkWidget_2->setMaximumSize(QSize(16777215, 16777215));
    verticalLayout->addWidget(qvtkWidget_2);
    horizontalLayout_4->addWidget(frame);
    dockWidgetEmissionRate->setWidget(dockWidgetContents_3);
    window->addDockWidget(Qt::LeftDockWidgetArea, dockWidgetEmissionRate);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setEnabled(true);
    window->setStatusBar(statusBar);

    // Menu titles go onto the bar in File, Info, Extra and ? order; actions are then placed into
    // each menu and each tool bar.
    menuBar->addAction(menuMenuBar->menuAction());
    menuBar->addAction(menuInfo->menuAction());
    menuBar->addAction(menuExtra->menuAction());
    menuBar->addAction(menu->menuAction());
    // The File menu holds import, save and exit; loading a configuration is reached only from the
    // tool bar.
    menuMenuBar->addAction(actionImportDem);
    menuMenuBar->addSeparator();
    menuMenuBar->addSeparator();
    menuMenuBar->addSeparator();
    menuMenuBar->addAction(actionSaveConfiguration);
    menuMenuBar->addSeparator();
    menuMenuBar->addAction(actionExit);
    menuInfo->addAction(actionConfigurationInfo);
    menuInfo->addAction(actionVents_Info);
    menuExtra->addAction(actionScreenShot);
    menuExtra->addAction(actionVideo_recorder);
    // The texture command has its home here, beside the other view extras.
    menuExtra->addAction(actionAdd_texture);
    menu->addAction(actionAbout);

    // Separators split this bar into a load group, a real-event group and the vent-marker toggle.
    configurationToolBar->addAction(actionLoadConfiguration);
    configurationToolBar->addSeparator();
    configurationToolBar->addAction(actionLoadParameters);
    configurationToolBar->addAction(actionLoadMorphology);
    configurationToolBar->addAction(actionLoadVents);
    configurationToolBar->addAction(actionLoadEmissionsRate);
    configurationToolBar->addSeparator();
    configurationToolBar->addAction(actionLoadRealEvent);
    configurationToolBar->addAction(actionShowReal);
    configurationToolBar->addSeparator();
    configurationToolBar->addAction(actionShowVents);
    simulationToolBar->addAction(actionRunSimulation);
    simulationToolBar->addAction(actionPauseSimulation);
    simulationToolBar->addAction(actionReset);
    swapToolBar->addAction(action3D2D);
    swapToolBar->addSeparator();
    swapToolBar->addAction(actionShowCellInspector);
    // The settings action is the only button on its bar.
    settingsToolBar->addAction(actionImpostazioni);

    // Texts go on last, once every widget they name exists. connectSlotsByName then links any
    // window slot named on_<objectName>_<signal>, which is why each object above is given a name.
    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
}

// Sets the visible strings through one translation context, which the translation files must
// share. Icon texts carry line breaks so the label wraps under the 40-pixel icon, and any spaces
// around a break are shown just as typed.
void QORVELPROJECTClass::retranslateUi(QMainWindow *window)
{
    // A local tr is needed because the form class is not a QObject. The nullptr means no
    // disambiguation comment is passed.
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("QORVELPROJECTClass", text, nullptr);
    };
    window->setWindowTitle(tr("QORVEL"));
    actionLoadConfiguration->setText(tr("Load Configuration"));
    actionLoadConfiguration->setIconText(tr("Load \n Configuration"));
    actionLoadConfiguration->setToolTip(tr("Open Configuration"));
    actionImportDem->setText(tr("Import DEM..."));
    actionImportDem->setToolTip(
        tr("Make a configuration from a DEM raster and vent coordinates, and load it"));
    actionSaveConfiguration->setText(tr("Save Configuration"));
    actionSaveConfiguration->setIconText(tr("Save \n Configuration"));
    actionSaveConfiguration->setToolTip(tr("Save configuration"));
    actionLoadParameters->setText(tr("Load Parameters"));
    actionLoadParameters->setIconText(tr("Load\nParameters"));
    actionLoadParameters->setToolTip(tr("Load Parameters"));
    actionLoadMorphology->setText(tr("Load Morphology"));
    actionLoadMorphology->setIconText(tr("Load\n Morphology"));
    actionLoadMorphology->setToolTip(tr("Load Morphology"));
    actionLoadVents->setText(tr("Load Vents"));
    actionLoadVents->setIconText(tr("Load\n Vents"));
    actionLoadRealEvent->setText(tr("Load Real Event"));
    actionLoadRealEvent->setIconText(tr("Load\n Real Event"));
    actionRunSimulation->setText(tr("Run Simulation"));
    actionRunSimulation->setIconText(tr("Run\n Simulation"));
    actionPauseSimulation->setText(tr("Pause Simulation"));
    actionPauseSimulation->setIconText(tr("Pause\nSimulation"));
    actionLoadEmissionsRate->setText(tr("Load Emissions Rate"));
    actionLoadEmissionsRate->setIconText(tr("Load\n Emissions Rate"));
    action3D2D->setText(tr("3D2D"));
    action3D2D->setIconText(tr("Swap \n Viewer"));
    actionReset->setText(tr("Reset"));
    actionReset->setIconText(tr("Reset \nSimulation"));
    actionConfigurationInfo->setText(tr("Configuration Info"));
    actionConfigurationInfo->setIconText(tr("Configuration\n Info"));
    actionShowCellInspector->setText(tr("Show Cell Inspector"));
    actionShowCellInspector->setIconText(tr("Show\nCell Inspector"));
    actionShowReal->setText(tr("Show Real"));
    actionShowReal->setIconText(tr("Show\nReal Event"));
    actionScreenShot->setText(tr("Screenshot"));
    actionAdd_texture->setText(tr("add texture"));
    actionVideo_recorder->setText(tr("Video Recorder"));
    actionImpostazioni->setText(tr("Impostazioni"));
    actionImpostazioni->setIconText(tr("Settings"));
    actionImpostazioni->setToolTip(tr("Settings"));
    actionVents_Info->setText(tr("Vents Info"));
    actionVents_Info->setIconText(tr("Vents \n Info"));
    actionExit->setText(tr("Exit"));
    // Starts with the Hide wording, the same strings showHideVents writes while the markers are
    // visible; it writes the Show wording while they are hidden.
    actionShowVents->setText(tr("Hide Vents"));
    actionShowVents->setIconText(tr("Hide Vents\nPlaceholder"));
    actionAbout->setText(tr("About"));

    menuMenuBar->setTitle(tr("File"));
    menuInfo->setTitle(tr("Info"));
    menuExtra->setTitle(tr("Extra"));
    // The ? menu holds only the About command.
    menu->setTitle(tr("?"));
    configurationToolBar->setWindowTitle(tr("toolBar"));
    simulationToolBar->setWindowTitle(tr("simulation toolBar"));
    swapToolBar->setWindowTitle(tr("toolBar"));
    settingsToolBar->setWindowTitle(tr("toolBar"));
    propertyDockWidget->setWindowTitle(tr("Simulation Property"));
    dialRefreshTime->setToolTip(tr("Simulation Refresh..."));
    // Cleared rather than translated: the label shows nothing, and the button shows only its icon.
    label->setText(QString());
    toolButtonLoadNewParameters->setText(QString());
    dockWidgetEmissionRate->setWindowTitle(tr("Emission Rate"));
}

} // namespace Ui
