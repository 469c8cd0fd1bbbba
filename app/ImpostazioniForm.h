#pragma once

// The settings dialog: the look of the 3D scene while the program runs. Every
// change goes to the VTK objects at once and the view is rendered again;
// nothing is stored. The main window loads the controls from the scene each
// time it opens the dialog.

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class CellInspector;
class QColorDialog;
class QVTKOpenGLNativeWidget;
class VaDiManager;

namespace Ui {

class Form {
public:
    QGridLayout *gridLayout;
    QTabWidget *tabWidget;
    QWidget *tab;
    QGridLayout *gridLayout_2;

    QGroupBox *groupBox;
    QVBoxLayout *verticalLayout_2;
    QGroupBox *groupBox_8;
    QGridLayout *gridLayout_3;
    QCheckBox *checkBox;
    QLabel *label_2;
    QPushButton *bGColorButton;
    QGroupBox *groupBox_9;
    QGridLayout *gridLayout_8;
    QCheckBox *checkBox_2;
    QLabel *label_4;
    QPushButton *altitudeColorButton;
    QLabel *label_19;
    QToolButton *addTextureButton;
    QLabel *contourIntervalLabel;
    QComboBox *contourIntervalComboBox;
    QGroupBox *groupBox_10;
    QGridLayout *gridLayout_9;
    QCheckBox *lavaTcheckBox;
    QLabel *label_18;
    QPushButton *LavaTColorButton;
    QGroupBox *groupBox_11;
    QGridLayout *gridLayout_10;
    QCheckBox *solidifiedCheckBox;
    QLabel *label_20;
    QPushButton *solidifiedColorButton;
    QGroupBox *groupBox_12;
    QGridLayout *gridLayout_11;
    QLabel *label;
    QCheckBox *LavThempCheckBox;
    QLabel *label_3;
    QRadioButton *radioButton;
    QRadioButton *radioButton_2;
    QGroupBox *groupBox_13;
    QGridLayout *gridLayout_12;
    QCheckBox *realCheckBox;
    QLabel *label_5;
    QPushButton *realColorButton;

    QGroupBox *groupBox_2;
    QVBoxLayout *verticalLayout;
    QGroupBox *groupBox_6;
    QGridLayout *gridLayout_7;
    QLabel *label_21;
    QDoubleSpinBox *thicknessDoubleSpinBox;
    QGroupBox *groupBox_5;
    QGridLayout *gridLayout_4;
    QLabel *label_6;
    QCheckBox *viewCheckBox;
    QLabel *label_7;
    QSpinBox *textDimensionSpinBox;
    QLabel *label_8;
    QPushButton *textColorButton;
    QGroupBox *groupBox_3;
    QGridLayout *gridLayout_5;
    QLabel *label_9;
    QPushButton *centralColorButton;
    QLabel *label_10;
    QPushButton *neighColorButton;
    QLabel *label_11;
    QSpinBox *lineWidhtSpinBox;
    QGroupBox *groupBox_4;
    QGridLayout *gridLayout_6;
    QLabel *label_12;
    QCheckBox *viewScalarCheckBox;
    QLabel *label_13;
    QComboBox *orientationComboBox;
    QLabel *label_14;
    QSlider *heightHorizontalSlider;
    QLabel *label_15;
    QSlider *widhtHorizontalSlider;
    QLabel *label_16;
    QSlider *leftHorizontalSlider;
    QLabel *label_17;
    QSlider *rightHorizontalSlider;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};

} // namespace Ui

class ImpostazioniForm : public QWidget {
    Q_OBJECT
public:
    // The orientation box's items, "Vertical" then "Horizontal", against the
    // toolkit's orientations (0 horizontal, 1 vertical).
    static int orientationOfItem(int index) { return index == 0 ? 1 : 0; }
    static int itemOfOrientation(int orientation) { return orientation == 1 ? 0 : 1; }

    explicit ImpostazioniForm(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImpostazioniForm() override;

    void setManager(VaDiManager *value) { manager = value; }
    void setViewWidget(QVTKOpenGLNativeWidget *value) { viewWidget = value; }
    // Its box borders follow the outline colours.
    void setCellInspector(CellInspector *value) { cellInspector = value; }
    VaDiManager *getManager() const { return manager; }
    QVTKOpenGLNativeWidget *getViewWidget() const { return viewWidget; }

    Ui::Form *form() const { return ui; }
    QColorDialog *getColorDialog() const { return colorDialog; }
    int16_t getColorTarget() const { return colorTarget; }

    // "background-color: rgb(r,g,b);" from components 0..1. The components
    // are rounded to whole 0..255 values: the nearest colour a button can
    // show, and a form every style-sheet parser reads as a colour.
    static QString colorStyleSheet(const double rgb[3]);
    // The GUI's integer form of a scene colour, rounded so that a colour
    // chosen in the dialog (stored as k / 255) reads back as k.
    static QColor toQColor(const double rgb[3]);

    // Seams for tests and scripted use. colorChooser replaces the colour
    // dialog: it gets the target's colour and answers the chosen one (an
    // invalid colour means cancelled). openFileNameProvider replaces the
    // texture file dialog (empty = cancelled); errorReporter the error box.
    std::function<QColor(const QColor &current)> colorChooser;
    std::function<QString(const QString &caption, const QString &filter)> openFileNameProvider;
    // Told after the texture button put a texture on or took it off.
    std::function<void(bool textureOn)> textureToggled;
    // Told after the 2D map's contour lines were drawn at another interval.
    std::function<void()> contourIntervalChanged;

    // The contour interval box's items: 0 (automatic) and metres.
    static const std::vector<double> &contourIntervalChoices();
    std::function<void(const QString &text, const QString &detail)> errorReporter;

public slots:
    void showHideLavaThick();
    void showHideReal();
    void showHideLavaT();
    void showHideSolidifiedLava();
    void clickedBGColorButton();
    void altitudeColorButton();
    void lavaThicknessColorButton();
    void solidifiedColorButton();
    void realColorButton();
    void centralColorButton();
    void neighColorButton();
    void changeColor(QColor color);
    void changeLRScalarBar(int value);
    void changeHeightScalarBar(int value);
    void changeWidhtScalarBar(int value);
    void upDownScalarBar(int value);
    void viewHideScalarBar();
    void changeOrientation(int index);
    void changeLineWidht(int value);
    void viewHideText();
    void changeTextSize(int value);
    void textColorButton();
    void addDeleteTexture();
    void changeThickness(double value);

private:
    // Not a slot: the form's slots are a fixed list others connect to by name.
    void changeContourInterval(int index);
    void renderView();
    // The texture button's tooltip, and the main window told.
    void showTextureState(bool textureOn);
    // The scalar bar widget's own render request to its interactor.
    void renderThroughWidget();
    // Sets the target, shows its colour in the dialog and opens it.
    void chooseColorFor(int16_t target, const double rgb[3]);
    // The same for a layer's colour; nothing while the layer is missing.
    void chooseLayerColorFor(int16_t target, const char *name);
    void setLayerVisible(const char *name, QCheckBox *box);
    void reportError(const QString &text, const QString &detail);

    Ui::Form *ui;
    VaDiManager *manager = nullptr;
    QVTKOpenGLNativeWidget *viewWidget = nullptr;
    CellInspector *cellInspector = nullptr;
    QColorDialog *colorDialog = nullptr;
    int16_t colorTarget = 1;
};
