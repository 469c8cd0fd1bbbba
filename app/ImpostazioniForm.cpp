/*
 * Builds the 3D viewer's settings window and applies each change to the scene reached through
 * manager. Ui::Form creates every widget in code: one tab, with layer groups in the left column
 * and other settings in the right. retranslateUi then fills in every text. ImpostazioniForm
 * connects each control to a slot that, when manager is set, calls a look, texture or scene
 * function and then renders the view or the scalar bar. All colour buttons share one dialog:
 * chooseColorFor stores a numbered target in colorTarget, and changeColor reads it when the colour
 * arrives. Optional callbacks can stand in for the colour dialog, the error box and the file
 * picker, and hear of texture and contour changes.
 */
#include "app/ImpostazioniForm.h"

#include "app/TextureFileChoice.h"
#include "core/SubstateNames.h"
#include "vis/CellInspector.h"
#include "vis/GridView2d.h"
#include "vis/Scene.h"
#include "vis/SceneLook.h"
#include "vis/TerrainTexture.h"
#include "vis/VaDiManager.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

namespace {

// Looks texts up in the "Form" context. The setup's Automatic item uses the same context, so all
// of this window's texts share one translation table.
QString translated(const char *text)
{
    return QCoreApplication::translate("Form", text);
}

// A flat group box with a centred title, used for each sub-section inside the two columns.
QGroupBox *subGroup(QWidget *parent, const char *name)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAlignment(Qt::AlignCenter);
    box->setFlat(true);
    return box;
}

QGridLayout *gridOf(QWidget *box, const char *name)
{
    auto *grid = new QGridLayout(box);
    grid->setObjectName(QString::fromLatin1(name));
    return grid;
}

// Each widget gets its object name when it is created, so it can be found by name later.
template <typename T> T *control(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sliders run from 0 to 99. The height and width slots divide the value by 100, so 50 gives 0.5.
QSlider *slider(QWidget *parent, const char *name)
{
    auto *widget = control<QSlider>(parent, name);
    widget->setOrientation(Qt::Horizontal);
    widget->setRange(0, 99);
    return widget;
}

// Ticked and disabled: the background and altitude rows show a box the user cannot clear.
QCheckBox *fixedCheck(QWidget *parent, const char *name)
{
    auto *box = control<QCheckBox>(parent, name);
    box->setEnabled(false);
    box->setChecked(true);
    return box;
}

} // namespace

void Ui::Form::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("Form"));
    // Window modal: while it is open, it blocks input to the windows it belongs to.
    form->setWindowModality(Qt::WindowModal);
    form->resize(452, 652);

    gridLayout = gridOf(form, "gridLayout");
    // The window takes its layout's size hint and cannot be resized.
    gridLayout->setSizeConstraint(QLayout::SetFixedSize);
    tabWidget = control<QTabWidget>(form, "tabWidget");
    // Created without a parent; addTab near the end gives it to the tab widget.
    tab = control<QWidget>(nullptr, "tab");
    gridLayout_2 = gridOf(tab, "gridLayout_2");

    // "3D Models"
    groupBox = control<QGroupBox>(tab, "groupBox");
    groupBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_2 = new QVBoxLayout(groupBox);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    groupBox_8 = subGroup(groupBox, "groupBox_8");
    gridLayout_3 = gridOf(groupBox_8, "gridLayout_3");
    checkBox = fixedCheck(groupBox_8, "checkBox");
    label_2 = control<QLabel>(groupBox_8, "label_2");
    bGColorButton = control<QPushButton>(groupBox_8, "bGColorButton");
    gridLayout_3->addWidget(checkBox, 0, 1);
    gridLayout_3->addWidget(label_2, 0, 2);
    gridLayout_3->addWidget(bGColorButton, 0, 3);
    verticalLayout_2->addWidget(groupBox_8);

    groupBox_9 = subGroup(groupBox, "groupBox_9");
    gridLayout_8 = gridOf(groupBox_9, "gridLayout_8");
    checkBox_2 = fixedCheck(groupBox_9, "checkBox_2");
    label_4 = control<QLabel>(groupBox_9, "label_4");
    altitudeColorButton = control<QPushButton>(groupBox_9, "altitudeColorButton");
    label_19 = control<QLabel>(groupBox_9, "label_19");
    addTextureButton = control<QToolButton>(groupBox_9, "addTextureButton");
    addTextureButton->setIcon(QIcon(QStringLiteral(":/QORVELPROJECT/Images/png/texture.png")));
    addTextureButton->setIconSize(QSize(40, 40));
    addTextureButton->setAutoRaise(true);
    addTextureButton->setAutoExclusive(false);
    gridLayout_8->addWidget(checkBox_2, 0, 0);
    gridLayout_8->addWidget(label_4, 0, 1);
    gridLayout_8->addWidget(altitudeColorButton, 0, 2);
    gridLayout_8->addWidget(label_19, 1, 1);
    gridLayout_8->addWidget(addTextureButton, 1, 2);
    contourIntervalLabel = control<QLabel>(groupBox_9, "contourIntervalLabel");
    contourIntervalComboBox = control<QComboBox>(groupBox_9, "contourIntervalComboBox");
    // Item i stands for choice i of contourIntervalChoices, and changeContourInterval relies on
    // that order. The 0 choice is shown as Automatic.
    for (double metres : ImpostazioniForm::contourIntervalChoices())
        contourIntervalComboBox->addItem(metres > 0 ? QString::number(metres) + QStringLiteral(" m")
                                                    : QCoreApplication::translate("Form", "Automatic"));
    gridLayout_8->addWidget(contourIntervalLabel, 2, 1);
    gridLayout_8->addWidget(contourIntervalComboBox, 2, 2);
    verticalLayout_2->addWidget(groupBox_9);

    groupBox_10 = subGroup(groupBox, "groupBox_10");
    gridLayout_9 = gridOf(groupBox_10, "gridLayout_9");
    lavaTcheckBox = control<QCheckBox>(groupBox_10, "lavaTcheckBox");
    label_18 = control<QLabel>(groupBox_10, "label_18");
    LavaTColorButton = control<QPushButton>(groupBox_10, "LavaTColorButton");
    gridLayout_9->addWidget(lavaTcheckBox, 1, 0);
    gridLayout_9->addWidget(label_18, 1, 1);
    gridLayout_9->addWidget(LavaTColorButton, 1, 2);
    verticalLayout_2->addWidget(groupBox_10);

    groupBox_11 = subGroup(groupBox, "groupBox_11");
    gridLayout_10 = gridOf(groupBox_11, "gridLayout_10");
    solidifiedCheckBox = control<QCheckBox>(groupBox_11, "solidifiedCheckBox");
    label_20 = control<QLabel>(groupBox_11, "label_20");
    solidifiedColorButton = control<QPushButton>(groupBox_11, "solidifiedColorButton");
    gridLayout_10->addWidget(solidifiedCheckBox, 1, 0);
    gridLayout_10->addWidget(label_20, 1, 1);
    gridLayout_10->addWidget(solidifiedColorButton, 1, 2);
    verticalLayout_2->addWidget(groupBox_11);

    groupBox_12 = subGroup(groupBox, "groupBox_12");
    gridLayout_11 = gridOf(groupBox_12, "gridLayout_11");
    label = control<QLabel>(groupBox_12, "label");
    LavThempCheckBox = control<QCheckBox>(groupBox_12, "LavThempCheckBox");
    label_3 = control<QLabel>(groupBox_12, "label_3");
    radioButton = control<QRadioButton>(groupBox_12, "radioButton");
    radioButton_2 = control<QRadioButton>(groupBox_12, "radioButton_2");
    gridLayout_11->addWidget(label, 0, 0);
    gridLayout_11->addWidget(LavThempCheckBox, 0, 1);
    gridLayout_11->addWidget(label_3, 1, 0);
    gridLayout_11->addWidget(radioButton, 1, 1);
    gridLayout_11->addWidget(radioButton_2, 2, 1);
    verticalLayout_2->addWidget(groupBox_12);

    groupBox_13 = subGroup(groupBox, "groupBox_13");
    gridLayout_12 = gridOf(groupBox_13, "gridLayout_12");
    realCheckBox = control<QCheckBox>(groupBox_13, "realCheckBox");
    label_5 = control<QLabel>(groupBox_13, "label_5");
    realColorButton = control<QPushButton>(groupBox_13, "realColorButton");
    gridLayout_12->addWidget(realCheckBox, 0, 0);
    gridLayout_12->addWidget(label_5, 0, 1);
    gridLayout_12->addWidget(realColorButton, 0, 2);
    verticalLayout_2->addWidget(groupBox_13);

    gridLayout_2->addWidget(groupBox, 0, 0);

    // "Others"
    groupBox_2 = control<QGroupBox>(tab, "groupBox_2");
    verticalLayout = new QVBoxLayout(groupBox_2);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    groupBox_6 = subGroup(groupBox_2, "groupBox_6");
    gridLayout_7 = gridOf(groupBox_6, "gridLayout_7");
    label_21 = control<QLabel>(groupBox_6, "label_21");
    thicknessDoubleSpinBox = control<QDoubleSpinBox>(groupBox_6, "thicknessDoubleSpinBox");
    thicknessDoubleSpinBox->setDecimals(2);
    thicknessDoubleSpinBox->setSingleStep(1);
    gridLayout_7->addWidget(label_21, 0, 0);
    gridLayout_7->addWidget(thicknessDoubleSpinBox, 0, 1);
    verticalLayout->addWidget(groupBox_6);

    groupBox_5 = subGroup(groupBox_2, "groupBox_5");
    gridLayout_4 = gridOf(groupBox_5, "gridLayout_4");
    label_6 = control<QLabel>(groupBox_5, "label_6");
    viewCheckBox = control<QCheckBox>(groupBox_5, "viewCheckBox");
    label_7 = control<QLabel>(groupBox_5, "label_7");
    textDimensionSpinBox = control<QSpinBox>(groupBox_5, "textDimensionSpinBox");
    textDimensionSpinBox->setRange(0, 99);
    label_8 = control<QLabel>(groupBox_5, "label_8");
    textColorButton = control<QPushButton>(groupBox_5, "textColorButton");
    gridLayout_4->addWidget(label_6, 0, 1);
    gridLayout_4->addWidget(viewCheckBox, 0, 2);
    gridLayout_4->addWidget(label_7, 1, 1);
    gridLayout_4->addWidget(textDimensionSpinBox, 1, 2);
    gridLayout_4->addWidget(label_8, 2, 1);
    gridLayout_4->addWidget(textColorButton, 2, 2);
    verticalLayout->addWidget(groupBox_5);

    groupBox_3 = subGroup(groupBox_2, "groupBox_3");
    gridLayout_5 = gridOf(groupBox_3, "gridLayout_5");
    label_9 = control<QLabel>(groupBox_3, "label_9");
    centralColorButton = control<QPushButton>(groupBox_3, "centralColorButton");
    label_10 = control<QLabel>(groupBox_3, "label_10");
    neighColorButton = control<QPushButton>(groupBox_3, "neighColorButton");
    label_11 = control<QLabel>(groupBox_3, "label_11");
    lineWidhtSpinBox = control<QSpinBox>(groupBox_3, "lineWidhtSpinBox");
    lineWidhtSpinBox->setRange(0, 99);
    gridLayout_5->addWidget(label_9, 0, 0);
    gridLayout_5->addWidget(centralColorButton, 0, 1);
    gridLayout_5->addWidget(label_10, 1, 0);
    gridLayout_5->addWidget(neighColorButton, 1, 1);
    gridLayout_5->addWidget(label_11, 2, 0);
    gridLayout_5->addWidget(lineWidhtSpinBox, 2, 1);
    verticalLayout->addWidget(groupBox_3);

    groupBox_4 = subGroup(groupBox_2, "groupBox_4");
    gridLayout_6 = gridOf(groupBox_4, "gridLayout_6");
    label_12 = control<QLabel>(groupBox_4, "label_12");
    viewScalarCheckBox = control<QCheckBox>(groupBox_4, "viewScalarCheckBox");
    label_13 = control<QLabel>(groupBox_4, "label_13");
    orientationComboBox = control<QComboBox>(groupBox_4, "orientationComboBox");
    // Two blank items that retranslateUi names. Index 0 is Vertical and 1 is Horizontal, the index
    // that changeOrientation hands to orientationOfItem.
    orientationComboBox->addItem(QString());
    orientationComboBox->addItem(QString());
    label_14 = control<QLabel>(groupBox_4, "label_14");
    heightHorizontalSlider = slider(groupBox_4, "heightHorizontalSlider");
    label_15 = control<QLabel>(groupBox_4, "label_15");
    widhtHorizontalSlider = slider(groupBox_4, "widhtHorizontalSlider");
    label_16 = control<QLabel>(groupBox_4, "label_16");
    leftHorizontalSlider = slider(groupBox_4, "leftHorizontalSlider");
    label_17 = control<QLabel>(groupBox_4, "label_17");
    rightHorizontalSlider = slider(groupBox_4, "rightHorizontalSlider");
    gridLayout_6->addWidget(label_12, 0, 0);
    gridLayout_6->addWidget(viewScalarCheckBox, 0, 1);
    gridLayout_6->addWidget(label_13, 1, 0);
    gridLayout_6->addWidget(orientationComboBox, 1, 1);
    gridLayout_6->addWidget(label_14, 2, 0);
    gridLayout_6->addWidget(heightHorizontalSlider, 2, 1);
    gridLayout_6->addWidget(label_15, 3, 0);
    gridLayout_6->addWidget(widhtHorizontalSlider, 3, 1);
    gridLayout_6->addWidget(label_16, 4, 0);
    gridLayout_6->addWidget(leftHorizontalSlider, 4, 1);
    gridLayout_6->addWidget(label_17, 5, 0);
    gridLayout_6->addWidget(rightHorizontalSlider, 5, 1);
    verticalLayout->addWidget(groupBox_4);

    gridLayout_2->addWidget(groupBox_2, 0, 1);

    // Left untitled here; retranslateUi names the tab.
    tabWidget->addTab(tab, QString());
    gridLayout->addWidget(tabWidget, 0, 0);

    // Texts are set last, once every widget they name exists.
    retranslateUi(form);
    tabWidget->setCurrentIndex(0);
}

void Ui::Form::retranslateUi(QWidget *form)
{
    form->setWindowTitle(translated("Settings"));
    groupBox->setTitle(translated("3D Models"));
    groupBox_8->setTitle(translated("Background"));
    label_2->setText(translated("Color:"));
    // The layer groups are titled with the same substate names the slots pass to look, so each
    // title names the layer its controls change.
    groupBox_9->setTitle(translated(substate::kAltitude));
    label_4->setText(translated("Color:"));
    label_19->setText(translated("Texture:"));
    contourIntervalLabel->setText(translated("2D contour lines every:"));
    contourIntervalComboBox->setToolTip(translated(
        "Automatic: every 20 m, or a coarser round interval when 20 m would draw more than 25 lines"));
    groupBox_10->setTitle(translated(substate::kLavaThickness));
    label_18->setText(translated("Color:"));
    groupBox_11->setTitle(translated(substate::kSolidifiedLava));
    label_20->setText(translated("Color:"));
    groupBox_12->setTitle(translated("Lava Themperature"));
    label->setText(translated("Visibility:"));
    label_3->setText(translated("Color:"));
    radioButton->setText(translated("Standard"));
    radioButton_2->setText(translated("Rainbow"));
    groupBox_13->setTitle(translated(substate::kRealEvent));
    label_5->setText(translated("Color:"));
    groupBox_2->setTitle(translated("Others"));
    groupBox_6->setTitle(translated("General"));
    label_21->setText(translated("Thickness:"));
    groupBox_5->setTitle(translated("Text Cell"));
    label_6->setText(translated("View:"));
    label_7->setText(translated("Dimension:"));
    label_8->setText(translated("Color:"));
    groupBox_3->setTitle(translated("Neighbor Cells"));
    label_9->setText(translated("Central Color:"));
    label_10->setText(translated("Neigh Color:"));
    label_11->setText(translated("Line Width:"));
    groupBox_4->setTitle(translated("Scalar Bar"));
    label_12->setText(translated("Visibility:"));
    label_13->setText(translated("Orientation:"));
    orientationComboBox->setItemText(0, translated("Vertical"));
    orientationComboBox->setItemText(1, translated("Horizontal"));
    label_14->setText(translated("Height:"));
    label_15->setText(translated("Width:"));
    label_16->setText(translated("<-  ->:"));
    label_17->setText(translated("^  v :"));
    tabWidget->setTabText(tabWidget->indexOf(tab), translated("3D Viewer"));
}

ImpostazioniForm::ImpostazioniForm(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), ui(new Ui::Form)
{
    ui->setupUi(this);
    // Set after setupUi: a tool window with a title bar and a close button as its only button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    // One modal dialog serves every colour button; changeColor learns which button asked from
    // colorTarget.
    colorDialog = new QColorDialog(this);
    colorDialog->setModal(true);

    // Check boxes report stateChanged and spin boxes valueChanged, which also fire when code
    // changes them. The combo boxes use activated, which fires only on a choice made by the user.
    connect(ui->lavaTcheckBox, &QCheckBox::stateChanged, this, &ImpostazioniForm::showHideLavaThick);
    connect(ui->realCheckBox, &QCheckBox::stateChanged, this, &ImpostazioniForm::showHideReal);
    connect(ui->LavThempCheckBox, &QCheckBox::stateChanged, this, &ImpostazioniForm::showHideLavaT);
    connect(ui->solidifiedCheckBox, &QCheckBox::stateChanged, this,
            &ImpostazioniForm::showHideSolidifiedLava);
    connect(ui->bGColorButton, &QPushButton::clicked, this, &ImpostazioniForm::clickedBGColorButton);
    connect(ui->altitudeColorButton, &QPushButton::clicked, this, &ImpostazioniForm::altitudeColorButton);
    connect(ui->LavaTColorButton, &QPushButton::clicked, this, &ImpostazioniForm::lavaThicknessColorButton);
    connect(ui->solidifiedColorButton, &QPushButton::clicked, this, &ImpostazioniForm::solidifiedColorButton);
    connect(ui->realColorButton, &QPushButton::clicked, this, &ImpostazioniForm::realColorButton);
    connect(colorDialog, &QColorDialog::colorSelected, this, &ImpostazioniForm::changeColor);
    connect(ui->leftHorizontalSlider, &QSlider::valueChanged, this, &ImpostazioniForm::changeLRScalarBar);
    connect(ui->heightHorizontalSlider, &QSlider::valueChanged, this,
            &ImpostazioniForm::changeHeightScalarBar);
    connect(ui->widhtHorizontalSlider, &QSlider::valueChanged, this, &ImpostazioniForm::changeWidhtScalarBar);
    connect(ui->rightHorizontalSlider, &QSlider::valueChanged, this, &ImpostazioniForm::upDownScalarBar);
    connect(ui->viewScalarCheckBox, &QCheckBox::stateChanged, this, &ImpostazioniForm::viewHideScalarBar);
    connect(ui->orientationComboBox, QOverload<int>::of(&QComboBox::activated), this,
            &ImpostazioniForm::changeOrientation);
    connect(ui->lineWidhtSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ImpostazioniForm::changeLineWidht);
    connect(ui->centralColorButton, &QPushButton::clicked, this, &ImpostazioniForm::centralColorButton);
    connect(ui->neighColorButton, &QPushButton::clicked, this, &ImpostazioniForm::neighColorButton);
    connect(ui->viewCheckBox, &QCheckBox::stateChanged, this, &ImpostazioniForm::viewHideText);
    connect(ui->textDimensionSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ImpostazioniForm::changeTextSize);
    connect(ui->textColorButton, &QPushButton::clicked, this, &ImpostazioniForm::textColorButton);
    connect(ui->addTextureButton, &QToolButton::clicked, this, &ImpostazioniForm::addDeleteTexture);
    connect(ui->contourIntervalComboBox, QOverload<int>::of(&QComboBox::activated), this,
            &ImpostazioniForm::changeContourInterval);
    connect(ui->thicknessDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ImpostazioniForm::changeThickness);
}

ImpostazioniForm::~ImpostazioniForm()
{
    delete ui;
}

QString ImpostazioniForm::colorStyleSheet(const double rgb[3])
{
    // Example: {1, 0.5, 0} gives "background-color: rgb(255,128,0);", since 127.5 rounds to 128.
    const QColor color = toQColor(rgb);
    return "background-color: rgb(" + QString::number(color.red()) + "," + QString::number(color.green()) +
           "," + QString::number(color.blue()) + ");";
}

QColor ImpostazioniForm::toQColor(const double rgb[3])
{
    // Each component is scaled to 0-255, rounded and clamped, so 1.2 gives 255 and -0.1 gives 0.
    // Alpha is always 255.
    const auto component = [](double value) { return qBound(0, qRound(value * 255.0), 255); };
    return QColor(component(rgb[0]), component(rgb[1]), component(rgb[2]), 255);
}

void ImpostazioniForm::renderView()
{
    // Renders the whole scene shown in viewWidget.
    scene::render(viewWidget);
}

void ImpostazioniForm::renderThroughWidget()
{
    // Scalar-bar changes render through look::renderScalarBar instead of a full scene render.
    look::renderScalarBar(*manager);
}

void ImpostazioniForm::reportError(const QString &text, const QString &detail)
{
    // When errorReporter is set, it takes the message in place of the box below.
    if (errorReporter) {
        errorReporter(text, detail);
        return;
    }
    // Without a reporter, a modal critical box shows the text with the detail beneath it.
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, this);
    box.setInformativeText(detail);
    box.exec();
}

void ImpostazioniForm::setLayerVisible(const char *name, QCheckBox *box)
{
    // Renders only when look::setLayerVisible returns true; with no manager, nothing happens.
    if (manager && look::setLayerVisible(*manager, name, box->isChecked()))
        renderView();
}

void ImpostazioniForm::showHideLavaThick()
{
    setLayerVisible(substate::kLavaThickness, ui->lavaTcheckBox);
}

void ImpostazioniForm::showHideReal()
{
    setLayerVisible(substate::kRealEvent, ui->realCheckBox);
}

void ImpostazioniForm::showHideLavaT()
{
    setLayerVisible(substate::kLavaTemperature, ui->LavThempCheckBox);
}

void ImpostazioniForm::showHideSolidifiedLava()
{
    setLayerVisible(substate::kSolidifiedLava, ui->solidifiedCheckBox);
}

void ImpostazioniForm::chooseColorFor(int16_t target, const double rgb[3])
{
    // Set before anything else because changeColor reads it, whether the answer comes from
    // colorChooser right away or from the dialog later.
    colorTarget = target;
    const QColor current = toQColor(rgb);
    colorDialog->setCurrentColor(current);
    if (colorChooser) {
        // colorChooser answers synchronously and takes the dialog's place. An invalid colour
        // changes nothing.
        const QColor chosen = colorChooser(current);
        if (chosen.isValid())
            changeColor(chosen);
        return;
    }
    // Modal, but the slot returns at once: colorSelected brings the answer.
    colorDialog->show();
}

void ImpostazioniForm::chooseLayerColorFor(int16_t target, const char *name)
{
    if (!manager)
        return;
    // No dialog opens when look gives no colour for the layer.
    if (const std::optional<look::Rgb> rgb = look::layerColor(*manager, name))
        chooseColorFor(target, rgb->data());
}

// The colour targets are 1 background, 2 altitude, 3 lava thickness, 4 solidified lava, 5 real
// event, 6 central cell, 7 neighbour cells and 8 text; changeColor maps each number back.
void ImpostazioniForm::clickedBGColorButton()
{
    if (manager)
        chooseColorFor(1, look::background(*manager).data());
}

void ImpostazioniForm::altitudeColorButton()
{
    chooseLayerColorFor(2, substate::kAltitude);
}

void ImpostazioniForm::lavaThicknessColorButton()
{
    chooseLayerColorFor(3, substate::kLavaThickness);
}

void ImpostazioniForm::solidifiedColorButton()
{
    chooseLayerColorFor(4, substate::kSolidifiedLava);
}

void ImpostazioniForm::realColorButton()
{
    chooseLayerColorFor(5, substate::kRealEvent);
}

void ImpostazioniForm::centralColorButton()
{
    if (manager)
        chooseColorFor(6, look::centralColor(*manager).data());
}

void ImpostazioniForm::neighColorButton()
{
    if (manager)
        chooseColorFor(7, look::neighbourColor(*manager).data());
}

void ImpostazioniForm::textColorButton()
{
    if (manager)
        chooseColorFor(8, look::textColor(*manager).data());
}

void ImpostazioniForm::changeColor(QColor color)
{
    if (!manager)
        return;
    // Back to 0-1 components: 255, 128, 0 becomes 1, about 0.502 and 0.
    const look::Rgb rgb = {color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0};
    // Stays null when colorTarget matches no case or look::setLayerColor returns false. Then no
    // swatch is painted and nothing is rendered.
    QPushButton *button = nullptr;
    const auto setLayerColor = [&](const char *name, QPushButton *layerButton) {
        if (look::setLayerColor(*manager, name, rgb))
            button = layerButton;
    };
    switch (colorTarget) {
    case 1:
        look::setBackground(*manager, rgb);
        button = ui->bGColorButton;
        break;
    case 2:
        setLayerColor(substate::kAltitude, ui->altitudeColorButton);
        break;
    case 3:
        setLayerColor(substate::kLavaThickness, ui->LavaTColorButton);
        break;
    case 4:
        setLayerColor(substate::kSolidifiedLava, ui->solidifiedColorButton);
        break;
    case 5:
        setLayerColor(substate::kRealEvent, ui->realColorButton);
        break;
    case 6:
        look::setCentralColor(*manager, rgb);
        button = ui->centralColorButton;
        break;
    case 7:
        look::setNeighbourColor(*manager, rgb);
        button = ui->neighColorButton;
        break;
    case 8:
        look::setTextColor(*manager, rgb);
        button = ui->textColorButton;
        break;
    default:
        break;
    }
    if (!button)
        return;
    // After the central or neighbour colour changes, an attached cell inspector takes both current
    // cell colours again.
    if ((colorTarget == 6 || colorTarget == 7) && cellInspector)
        cellInspector->setBoxColors(look::centralColor(*manager).data(),
                                    look::neighbourColor(*manager).data());
    // The button shows the chosen colour as its background.
    button->setStyleSheet(colorStyleSheet(rgb.data()));
    renderView();
}

void ImpostazioniForm::changeLRScalarBar(int value)
{
    // The slider's raw 0-99 value goes, with the view widget, to the placement function. Rendering
    // follows only when that returns true.
    if (manager && look::placeScalarBarAcross(*manager, viewWidget, value))
        renderThroughWidget();
}

void ImpostazioniForm::upDownScalarBar(int value)
{
    if (manager && look::placeScalarBarUpDown(*manager, viewWidget, value))
        renderThroughWidget();
}

void ImpostazioniForm::changeHeightScalarBar(int value)
{
    if (!manager)
        return;
    // Example: a slider at 40 gives a height of 0.4 of the view.
    look::setScalarBarHeight(*manager, value / 100.0);
    renderThroughWidget();
}

void ImpostazioniForm::changeWidhtScalarBar(int value)
{
    if (!manager)
        return;
    look::setScalarBarWidth(*manager, value / 100.0);
    renderThroughWidget();
}

void ImpostazioniForm::viewHideScalarBar()
{
    if (!manager)
        return;
    look::setScalarBarVisible(*manager, ui->viewScalarCheckBox->isChecked());
    // Unlike the other scalar-bar slots, a visibility change renders the whole view.
    renderView();
}

void ImpostazioniForm::changeOrientation(int index)
{
    if (!manager)
        return;
    // The combo index is turned into an orientation by orientationOfItem.
    look::setScalarBarOrientation(*manager, orientationOfItem(index));
    renderThroughWidget();
}

void ImpostazioniForm::changeLineWidht(int value)
{
    if (!manager)
        return;
    // The whole-number spin value goes to look as a float outline width, then the view renders.
    look::setOutlineWidth(*manager, static_cast<float>(value));
    renderView();
}

void ImpostazioniForm::viewHideText()
{
    if (!manager)
        return;
    look::setTextVisible(*manager, ui->viewCheckBox->isChecked());
    renderView();
}

void ImpostazioniForm::changeTextSize(int value)
{
    if (!manager)
        return;
    // The spin box's 0-99 value goes to look as the text size, then the view renders.
    look::setTextSize(*manager, value);
    renderView();
}

void ImpostazioniForm::addDeleteTexture()
{
    if (!manager)
        return;
    // The texture goes on the terrain surface; with no valid surface target, the button does
    // nothing.
    const texture::Target target = texture::surfaceTarget(*manager);
    if (!target.valid())
        return;
    // The button toggles: a texture already on is removed without asking for a file.
    if (texture::isOn(target)) {
        texture::remove(target);
        renderView();
        showTextureState(false);
        return;
    }
    const auto report = [this](const QString &text, const QString &detail) { reportError(text, detail); };
    // The file is asked for through openFileNameProvider, and problems go to reportError. The view
    // and tooltip change only when applyChosenTexture returns true, so a failed or abandoned
    // choice leaves things as they were.
    if (applyChosenTexture(target, this, openFileNameProvider, report)) {
        renderView();
        showTextureState(true);
    }
}

const std::vector<double> &ImpostazioniForm::contourIntervalChoices()
{
    // Metres between contour lines, with 0 as the Automatic item; the order is the combo box's
    // item order.
    static const std::vector<double> choices = {0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    return choices;
}

void ImpostazioniForm::changeContourInterval(int index)
{
    const std::vector<double> &choices = contourIntervalChoices();
    // An index outside the list, such as -1, is ignored.
    if (!manager || index < 0 || index >= int(choices.size()))
        return;
    // The interval goes to the 2D grid view, the contour levels are rebuilt from it and the view
    // renders; contourIntervalChanged is told last.
    manager->getGridView2d()->setChosenContourInterval(choices[std::size_t(index)]);
    scene::applyContourLevels(*manager);
    renderView();
    if (contourIntervalChanged)
        contourIntervalChanged();
}

void ImpostazioniForm::showTextureState(bool textureOn)
{
    // The tooltip names what the next click will do.
    ui->addTextureButton->setToolTip(textureOn ? tr("Remove the texture from the terrain")
                                               : tr("Drape a TIFF image (.tif or .tiff) over the terrain"));
    // Listeners learn whether the terrain now carries a texture.
    if (textureToggled)
        textureToggled(textureOn);
}

void ImpostazioniForm::changeThickness(double value)
{
    if (!manager)
        return;
    // The thickness goes to look as a float, then the view renders.
    look::setThickness(*manager, static_cast<float>(value));
    renderView();
}
