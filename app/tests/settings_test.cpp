// The settings dialog and the terrain texture, driven on a started-up main
// window with the bundled ramp loaded. The colour dialog and the file dialogs
// are answered through the seams; the texture is a small TIFF made here.

#include "WindowHarness.h"

#include "app/ImpostazioniForm.h"
#include "sim/SimThread.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/CellInspector.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer3d.h"
#include "vis/VaDiManager.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCoordinate.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkSmartPointer.h>
#include <vtkTIFFWriter.h>
#include <vtkTextProperty.h>
#include <vtkWindowToImageFilter.h>

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <array>
#include <functional>

namespace {

using Colour = std::array<double, 3>;
using ColourOf = std::function<Colour(VaDiManager *)>;

// Copies the three components of a VTK colour into a value array so QCOMPARE can compare colours
// by value.
Colour colourOf(const double *rgb)
{
    return {rgb[0], rgb[1], rgb[2]};
}

// Used only for layers that exist at that point; the Real Event row loads that layer before it is
// read.
Colour layerColour(VaDiManager *vadi, const char *name)
{
    return colourOf(vadi->getLayerManager()->getLayer(name)->getActor()->GetProperty()->GetColor());
}

} // namespace

// Registers the function type so it can be a column in QTest data tables.
Q_DECLARE_METATYPE(ColourOf)

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init and released in cleanup, so each test starts with a new main window and
    // settings dialog.
    std::unique_ptr<WindowHarness> h;
    // Collects the file filters that the settings dialog passes to its open-file question; cleared
    // in init.
    QStringList filters;
    QTemporaryDir scratch;

    VaDiManager *vadi() const { return h->window()->getVaDiManager(); }
    RenderManager *render() const { return vadi()->getRenderManager(); }
    ImpostazioniForm *dialog() const { return h->window()->getSettingsForm(); }
    Ui::Form *form() const { return dialog()->form(); }
    // The 3D view's scalar bar, which the slider, orientation and visibility controls act on.
    vtkScalarBarActor *bar() const { return render()->getScalarBar3d()->GetScalarBarActor(); }
    AbstractSubStateLayer *layer(const char *name) const { return vadi()->getLayerManager()->getLayer(name); }
    // Loads the bundled ramp through the window's own command, with the open dialog answered by
    // the harness.
    void loadRamp();
    void loadRealEvent();
    QString writeTiff(const char *name, unsigned char r, unsigned char g, unsigned char b);
    QString writeGarbage(const char *name);
    QString writeRedOverBlueTiff(const char *name, int channels);
    // The 2D view drawn now, as a picture.
    vtkSmartPointer<vtkImageData> drawMap();

private slots:
    void init();
    void cleanup();

    void formLayoutSlotsAndTheTextureCommandsHome();
    void openingBeforeAnyLoadDoesNothing();
    void twoDModeDisablesTheTabUntilTheViewIsBack();
    void colourTargets_data();
    void colourTargets();
    void missingLayerKeepsItsControlsAndColour();
    void styleSheetsOfFractionalColoursShowTheNearestColour();
    void layerVisibilityFollowsTheCheckBoxes();
    void orientationItemsMapAsTheToolkitValues();
    void scalarBarSlidersOnAKnownWindow();
    void textOutlineAndClampedValues();
    void thicknessMovesEveryLayerAtOnce();
    void textureOnAndOffFromEitherButtonIn3d();
    void textureCoversThe2dMapCornerToCorner();
    void unreadableOrCancelledTextureChangesNothing();
    void textureIsNorthUpInBothViews_data();
    void textureIsNorthUpInBothViews();
};

void SettingsTest::loadRamp()
{
    h->chooseFile(exampleFile("ramp/ramp_000000000000.cfg"), &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    h->fastRefresh();
}

void SettingsTest::loadRealEvent()
{
    // The ramp's header with ones in one row.
    QFile morphology(exampleFile("ramp/ramp_000000000000_Morphology.stt"));
    // The file's first six lines are copied as the header, then 15 rows of 20 values follow,
    // matching the ramp's 20 x 15 cells.
    QVERIFY(morphology.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString path = scratch.filePath("real.stt");
    QFile real(path);
    QVERIFY(real.open(QIODevice::WriteOnly | QIODevice::Text));
    for (int line = 0; line < 6; ++line)
        real.write(morphology.readLine());
    for (int row = 0; row < 15; ++row)
        real.write(QByteArray(row == 7 ? "1 " : "0 ").repeated(20) + "\n");
    real.close();
    h->chooseFile(path, &QORVELPROJECT::loadRealEvent);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    // The layer exists only if the load succeeded, which the colour and visibility tests need.
    QVERIFY(layer("Real Event"));
}

QString SettingsTest::writeTiff(const char *name, unsigned char r, unsigned char g, unsigned char b)
{
    vtkNew<vtkImageData> image;
    // A 4 x 3 image with three unsigned-char components per pixel, so the loop fills 12 pixels of
    // one colour.
    image->SetDimensions(4, 3, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto *pixel = static_cast<unsigned char *>(image->GetScalarPointer());
    for (int i = 0; i < 12; ++i) {
        pixel[3 * i] = r;
        pixel[3 * i + 1] = g;
        pixel[3 * i + 2] = b;
    }
    const QString path = scratch.filePath(name);
    vtkNew<vtkTIFFWriter> writer;
    writer->SetInputData(image);
    // encodeName gives the path in the local 8-bit encoding that the VTK writer's C-string file
    // name takes.
    writer->SetFileName(QFile::encodeName(path).constData());
    writer->Write();
    return path;
}

QString SettingsTest::writeGarbage(const char *name)
{
    const QString path = scratch.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // A TIFF signature followed by nothing sensible.
    file.write(QByteArray("II*\0", 4) + QByteArray(64, '\x7f'));
    return path;
}

// A 4 x 4 TIFF written byte by byte, so that its first row is certainly the
// image's top: rows 0 and 1 red, 2 and 3 blue. Four channels add an opaque
// alpha (unassociated), as image editors and GIS tools write it.
QString SettingsTest::writeRedOverBlueTiff(const char *name, int channels)
{
    const quint16 side = 4;
    const auto samples = static_cast<quint16>(channels);
    QByteArray entries;
    quint16 count = 0;
    // Appends one 12-byte directory entry: tag, type, value count, then the value itself or the
    // offset of the values.
    const auto entry = [&](quint16 tag, quint16 type, quint32 values, quint32 value) {
        char bytes[12];
        qToLittleEndian<quint16>(tag, bytes);
        qToLittleEndian<quint16>(type, bytes + 2);
        qToLittleEndian<quint32>(values, bytes + 4);
        // A single SHORT value sits in the first two bytes of the four-byte value field, with the
        // rest zero-filled as TIFF requires.
        if (type == 3 && values == 1) {
            qToLittleEndian<quint16>(static_cast<quint16>(value), bytes + 8);
            qToLittleEndian<quint16>(0, bytes + 10);
        } else {
            qToLittleEndian<quint32>(value, bytes + 8);
        }
        entries.append(bytes, 12);
        ++count;
    };
    // The alpha case adds one entry, the extra-samples tag.
    const int entryCount = channels == 4 ? 11 : 10;
    // The header (8 bytes), the entry count (2), the entries (12 each) and the next-directory
    // offset (4) come first; with 3 channels that is 8 + 2 + 120 + 4 = 134, so the pixels start at
    // 140.
    const quint32 bitsOffset = 8 + 2 + 12 * entryCount + 4;
    const quint32 pixelOffset = bitsOffset + 2 * samples;
    const quint16 short_ = 3;
    const quint16 long_ = 4;
    entry(256, short_, 1, side);
    entry(257, short_, 1, side);
    // Three or four SHORTs do not fit in the four-byte field, so the bits-per-sample entry points
    // to the array written right after the directory.
    entry(258, short_, samples, bitsOffset);
    entry(259, short_, 1, 1);          // no compression
    entry(262, short_, 1, 2);          // RGB
    entry(273, long_, 1, pixelOffset); // the one strip
    entry(277, short_, 1, samples);
    entry(278, short_, 1, side);
    // The strip holds 4 x 4 pixels of 3 or 4 bytes each, so 48 or 64 bytes.
    entry(279, long_, 1, quint32(side) * side * samples);
    entry(284, short_, 1, 1); // interleaved
    if (channels == 4)
        entry(338, short_, 1, 2); // unassociated alpha
    // Checks that the count written into the file and used for the offsets is the number of
    // entries actually appended.
    Q_ASSERT(count == entryCount);

    // Little-endian byte order, the TIFF magic number, and the first directory at offset 8, right
    // after this header.
    QByteArray file("II*\0\x08\0\0\0", 8);
    char number[4];
    qToLittleEndian<quint16>(count, number);
    file.append(number, 2);
    file.append(entries);
    // A next-directory offset of zero ends the file after one image.
    file.append(QByteArray(4, '\0'));
    // Eight bits per sample, written at exactly bitsOffset, where entry 258 points.
    for (int k = 0; k < samples; ++k) {
        qToLittleEndian<quint16>(8, number);
        file.append(number, 2);
    }
    // Rows are written top first, so rows 0 and 1 (row < 2) are red and rows 2 and 3 are blue.
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const bool red = row < side / 2;
            file.append(char(red ? 255 : 0)).append(char(0)).append(char(red ? 0 : 255));
            if (channels == 4)
                file.append(char(255));
        }
    const QString path = scratch.filePath(name);
    QFile out(path);
    // An empty path tells the caller that the file could not be written in full.
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return QString();
    return path;
}

vtkSmartPointer<vtkImageData> SettingsTest::drawMap()
{
    vtkRenderWindow *window = render()->getRenderWindow2d();
    // Rendering first makes sure the grabbed buffer holds the current map and not an older frame.
    window->Render();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(window);
    // Reads the back buffer, where the Render call above just drew.
    grab->ReadFrontBufferOff();
    grab->Update();
    return grab->GetOutput();
}

void SettingsTest::init()
{
    QVERIFY(scratch.isValid());
    filters.clear();
    h = std::make_unique<WindowHarness>();
    // An invalid colour is what a cancelled colour dialog gives, so by default no colour question
    // shows or changes anything.
    dialog()->colorChooser = [](const QColor &) { return QColor(); };
    // Records each caption and filter and answers with the next queued path, or an empty string (a
    // cancel) once the queue is empty.
    dialog()->openFileNameProvider = [this](const QString &caption, const QString &filter) {
        h->captions << caption;
        filters << filter;
        return h->answers.isEmpty() ? QString() : h->answers.takeFirst();
    };
    dialog()->errorReporter = [this](const QString &text, const QString &detail) {
        // Errors are stored as "text|detail", which the tests match by prefix.
        h->errors << text + "|" + detail;
    };
}

void SettingsTest::cleanup()
{
    // Hidden before the harness and its window are destroyed, so a dialog shown by a test is not
    // left open.
    dialog()->hide();
    h.reset();
}

void SettingsTest::formLayoutSlotsAndTheTextureCommandsHome()
{
    QCOMPARE(dialog()->objectName(), QString("Form"));
    QCOMPARE(dialog()->windowTitle(), QString("Settings"));
    QCOMPARE(dialog()->windowModality(), Qt::WindowModal);
    QVERIFY(!dialog()->parent());
    // A tool window (above the main window only, not above its dialogs) with
    // a title and a close button only; the toolkit
    // adds the system menu that the close button needs.
    const Qt::WindowFlags wanted =
        Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    // The system-menu flag is masked off because the toolkit adds it along with the close button.
    QCOMPARE(dialog()->windowFlags() & ~Qt::WindowFlags(Qt::WindowSystemMenuHint), wanted);
    QCOMPARE(form()->gridLayout->sizeConstraint(), QLayout::SetFixedSize);
    QCOMPARE(form()->tabWidget->tabText(0), QString("3D Viewer"));
    QCOMPARE(form()->groupBox->title(), QString("3D Models"));
    QCOMPARE(form()->groupBox_12->title(), QString("Lava Themperature"));
    QCOMPARE(form()->label_16->text(), QString("<-  ->:"));
    QCOMPARE(form()->label_17->text(), QString("^  v :"));
    QCOMPARE(form()->orientationComboBox->itemText(0), QString("Vertical"));
    QCOMPARE(form()->orientationComboBox->itemText(1), QString("Horizontal"));
    QCOMPARE(form()->leftHorizontalSlider->maximum(), 99);
    QCOMPARE(form()->textDimensionSpinBox->maximum(), 99);
    QCOMPARE(form()->thicknessDoubleSpinBox->decimals(), 2);
    QVERIFY(!form()->checkBox->isEnabled() && form()->checkBox->isChecked());
    QCOMPARE(form()->gridLayout_6->itemAtPosition(5, 1)->widget(),
             static_cast<QWidget *>(form()->rightHorizontalSlider));
    QCOMPARE(form()->gridLayout_3->itemAtPosition(0, 3)->widget(),
             static_cast<QWidget *>(form()->bGColorButton));
    // Before any colour button is pressed, the target is 1, the same number the background row
    // uses.
    QCOMPARE(dialog()->getColorTarget(), int16_t(1));
    QVERIFY(dialog()->getColorDialog()->isModal());

    const QStringList expectedSlots = {"showHideLavaThick()",
                                       "showHideReal()",
                                       "showHideLavaT()",
                                       "showHideSolidifiedLava()",
                                       "clickedBGColorButton()",
                                       "altitudeColorButton()",
                                       "lavaThicknessColorButton()",
                                       "solidifiedColorButton()",
                                       "realColorButton()",
                                       "centralColorButton()",
                                       "neighColorButton()",
                                       "changeColor(QColor)",
                                       "changeLRScalarBar(int)",
                                       "changeHeightScalarBar(int)",
                                       "changeWidhtScalarBar(int)",
                                       "upDownScalarBar(int)",
                                       "viewHideScalarBar()",
                                       "changeOrientation(int)",
                                       "changeLineWidht(int)",
                                       "viewHideText()",
                                       "changeTextSize(int)",
                                       "textColorButton()",
                                       "addDeleteTexture()",
                                       "changeThickness(double)"};
    const QMetaObject *meta = dialog()->metaObject();
    QStringList declared;
    // Starting at methodOffset skips the inherited methods, so the list holds only the dialog's
    // own slots in declaration order, and the comparison pins both their names and their order.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        declared << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(declared, expectedSlots);

    QVERIFY(h->ui()->menuExtra->actions().contains(h->ui()->actionAdd_texture));
}

void SettingsTest::openingBeforeAnyLoadDoesNothing()
{
    // Before a load both the window's method and its action leave the dialog hidden.
    h->window()->impostazioni();
    QVERIFY(dialog()->isHidden());
    h->ui()->actionImpostazioni->trigger();
    QVERIFY(dialog()->isHidden());
    // The texture command has nothing to put a texture on and says so.
    h->window()->addDeleteTexture();
    QCOMPARE(h->errors, QStringList{"Config Not Loaded!|"});
    QVERIFY(h->captions.isEmpty());
}

void SettingsTest::twoDModeDisablesTheTabUntilTheViewIsBack()
{
    loadRamp();
    h->window()->swapToDueDTreD();
    QVERIFY(!render()->is3DMode);
    h->ui()->actionImpostazioni->trigger();
    QVERIFY(dialog()->isVisible());
    QVERIFY(!form()->tabWidget->isEnabled());

    // The view switch reloads the scalar-bar controls of an open dialog.
    bar()->SetWidth(0.23);
    h->window()->swapToDueDTreD();
    QVERIFY(form()->tabWidget->isEnabled());
    QCOMPARE(form()->widhtHorizontalSlider->value(), 23);
    h->window()->swapToDueDTreD();
    QVERIFY(!form()->tabWidget->isEnabled());

    // A hidden dialog is left alone.
    dialog()->hide();
    // With the dialog hidden, the switch back to 3D does not re-enable the tab.
    h->window()->swapToDueDTreD();
    QVERIFY(!form()->tabWidget->isEnabled());
}

void SettingsTest::colourTargets_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("button");
    QTest::addColumn<ColourOf>("colour");

    // Wraps a layer name into a colour reader for one data row.
    const auto layerOf = [](const char *name) {
        return ColourOf([name](VaDiManager *v) { return layerColour(v, name); });
    };
    QTest::newRow("background") << "clickedBGColorButton()" << 1 << "bGColorButton"
                                << ColourOf([](VaDiManager *v) {
                                       return colourOf(
                                           v->getRenderManager()->getRenderer3d()->GetBackground());
                                   });
    QTest::newRow("terrain") << "altitudeColorButton()" << 2 << "altitudeColorButton"
                             << layerOf("Altitude a.s.l.");
    QTest::newRow("lava") << "lavaThicknessColorButton()" << 3 << "LavaTColorButton"
                          << layerOf("Lava Thickness");
    QTest::newRow("solidified") << "solidifiedColorButton()" << 4 << "solidifiedColorButton"
                                << layerOf("Solidified Lava");
    QTest::newRow("real event") << "realColorButton()" << 5 << "realColorButton" << layerOf("Real Event");
    QTest::newRow("centre outline") << "centralColorButton()" << 6 << "centralColorButton"
                                    << ColourOf([](VaDiManager *v) {
                                           return colourOf(
                                               v->getRenderManager()->getHighlighter3d()->getCentralColor());
                                       });
    QTest::newRow("neighbour outlines")
        << "neighColorButton()" << 7 << "neighColorButton" << ColourOf([](VaDiManager *v) {
               return colourOf(v->getRenderManager()->getHighlighter3d()->getNeighbourColor());
           });
    QTest::newRow("text") << "textColorButton()" << 8 << "textColorButton" << ColourOf([](VaDiManager *v) {
        return colourOf(v->getRenderManager()->getTextProperty3d()->GetColor());
    });
}

void SettingsTest::colourTargets()
{
    QFETCH(QString, slot);
    QFETCH(int, target);
    QFETCH(QString, button);
    QFETCH(ColourOf, colour);

    loadRamp();
    // The Real Event layer exists only after an event file is loaded.
    if (target == 5)
        loadRealEvent();
    h->window()->impostazioni();
    const Colour before = colour(vadi());
    QColor offered;
    dialog()->colorChooser = [&offered](const QColor &current) {
        offered = current;
        return QColor(10, 200, 31);
    };
    // invokeMethod takes the bare slot name, so the argument list is cut off at the parenthesis.
    const QByteArray method = slot.left(slot.indexOf('(')).toLatin1();
    QVERIFY(QMetaObject::invokeMethod(dialog(), method.constData()));

    QCOMPARE(int(dialog()->getColorTarget()), target);
    // The dialog starts from the object's colour.
    QCOMPARE(offered, QColor(qRound(before[0] * 255), qRound(before[1] * 255), qRound(before[2] * 255)));
    QCOMPARE(dialog()->getColorDialog()->currentColor(), offered);
    const Colour after = colour(vadi());
    // The chosen 10, 200, 31 is applied to the object as each value divided by 255.
    QCOMPARE(after, (Colour{10 / 255.0, 200 / 255.0, 31 / 255.0}));
    auto *restyled = dialog()->findChild<QPushButton *>(button);
    QVERIFY(restyled);
    QCOMPARE(restyled->styleSheet(), QString("background-color: rgb(10,200,31);"));

    // The Cell Inspector's borders follow the outline colours.
    CellInspector *inspector = h->window()->getCellInspector();
    const QString border = "border: 2px solid rgb(10,200,31);";
    // The green border shows up on group box 4 only for target 6 and on group box 0 only for
    // target 7.
    QCOMPARE(inspector->getGroupBoxes()[4]->styleSheet().contains(border), target == 6);
    QCOMPARE(inspector->getGroupBoxes()[0]->styleSheet().contains(border), target == 7);

    // Reopening reads the colour back into the button unchanged.
    restyled->setStyleSheet(QString());
    h->window()->impostazioni();
    QCOMPARE(restyled->styleSheet(), QString("background-color: rgb(10,200,31);"));

    // A cancelled dialog changes nothing.
    dialog()->colorChooser = [](const QColor &) { return QColor(); };
    QVERIFY(QMetaObject::invokeMethod(dialog(), method.constData()));
    QCOMPARE(colour(vadi()), after);
}

void SettingsTest::missingLayerKeepsItsControlsAndColour()
{
    loadRamp();
    QVERIFY(!layer("Real Event"));
    // Set by hand while the layer is missing, to show that reopening leaves these controls as they
    // were.
    form()->realCheckBox->setChecked(true);
    form()->realColorButton->setStyleSheet("background-color: rgb(1,2,3);");
    bool asked = false;
    dialog()->colorChooser = [&asked](const QColor &) {
        asked = true;
        return QColor(9, 9, 9);
    };
    h->window()->impostazioni();
    QVERIFY(form()->realCheckBox->isChecked());
    QCOMPARE(form()->realColorButton->styleSheet(), QString("background-color: rgb(1,2,3);"));
    // With no Real Event layer the button must not open the colour question.
    dialog()->realColorButton();
    QVERIFY(!asked);
    form()->realCheckBox->setChecked(false);
    QVERIFY(h->errors.isEmpty());
}

void SettingsTest::styleSheetsOfFractionalColoursShowTheNearestColour()
{
    loadRamp();
    // 0.5, 0.25 and 1/3 give 127.5, 63.75 and 85 when scaled, which round to 128, 64 and 85.
    layer("Altitude a.s.l.")->setColor(0.5, 0.25, 1.0 / 3);
    // 0.999, 0.0001 and 0.2 give 254.745, 0.0255 and 51 when scaled, which round to 255, 0 and 51.
    render()->getRenderer3d()->SetBackground(0.999, 0.0001, 0.2);
    h->window()->impostazioni();
    QCOMPARE(form()->altitudeColorButton->styleSheet(), QString("background-color: rgb(128,64,85);"));
    QCOMPARE(form()->bGColorButton->styleSheet(), QString("background-color: rgb(255,0,51);"));
    // The platform takes it as that colour.
    form()->altitudeColorButton->ensurePolished();
    QCOMPARE(form()->altitudeColorButton->palette().color(QPalette::Button), QColor(128, 64, 85));

    // Every k / 255 chosen in the dialog comes back as k.
    for (int k = 0; k < 256; ++k) {
        const double rgb[3] = {k / 255.0, k / 255.0, k / 255.0};
        // Every level of the 256 survives the round trip from k / 255 back to an integer
        // unchanged.
        QCOMPARE(ImpostazioniForm::toQColor(rgb).red(), k);
    }
}

void SettingsTest::layerVisibilityFollowsTheCheckBoxes()
{
    loadRamp();
    loadRealEvent();
    h->window()->impostazioni();
    struct Case {
        QCheckBox *box;
        const char *name;
    };
    // Each box starts ticked; unticking hides its layer and ticking shows it again.
    for (const Case &c :
         {Case{form()->lavaTcheckBox, "Lava Thickness"}, Case{form()->solidifiedCheckBox, "Solidified Lava"},
          Case{form()->realCheckBox, "Real Event"}, Case{form()->LavThempCheckBox, "Lava Temperature"}}) {
        QVERIFY2(c.box->isChecked(), c.name);
        c.box->setChecked(false);
        QVERIFY2(!layer(c.name)->isVisible(), c.name);
        c.box->setChecked(true);
        QVERIFY2(layer(c.name)->isVisible(), c.name);
    }
    // The temperature colours the lava surface through its mapper.
    form()->LavThempCheckBox->setChecked(false);
    auto *lava = static_cast<SubStateLayer3d *>(layer("Lava Thickness"));
    // With the temperature box off, the lava mapper stops colouring by its scalars.
    QVERIFY(!lava->getMapper()->GetScalarVisibility());
    // Hiding the lava directly shows that reopening reads both boxes back from the layer state.
    lava->setVisible(false);
    h->window()->impostazioni();
    QVERIFY(!form()->lavaTcheckBox->isChecked());
    QVERIFY(!form()->LavThempCheckBox->isChecked());
}

void SettingsTest::orientationItemsMapAsTheToolkitValues()
{
    loadRamp();
    h->window()->impostazioni();
    QComboBox *box = form()->orientationComboBox;
    // "Vertical" gives the toolkit's vertical bar, "Horizontal" its horizontal one.
    for (int index : {1, 0, 1}) {
        // activated is the signal of a user's choice, which setCurrentIndex does not emit, so it
        // is emitted here by hand.
        emit box->activated(index);
        QCOMPARE(bar()->GetOrientation(),
                 box->itemText(index) == "Vertical" ? VTK_ORIENT_VERTICAL : VTK_ORIENT_HORIZONTAL);
    }

    box->setCurrentIndex(1);
    bar()->SetOrientation(VTK_ORIENT_VERTICAL);
    // refreshSettings reads the bar's orientation back into the box, whatever the box showed
    // before.
    h->window()->refreshSettings();
    QCOMPARE(box->currentText(), QString("Vertical"));
    bar()->SetOrientation(VTK_ORIENT_HORIZONTAL);
    h->window()->refreshSettings();
    QCOMPARE(box->currentText(), QString("Horizontal"));
    // Showing the orientation does not apply it again.
    QCOMPARE(bar()->GetOrientation(), VTK_ORIENT_HORIZONTAL);
    bar()->SetOrientation(VTK_ORIENT_VERTICAL);
    h->window()->impostazioni();
    QCOMPARE(box->currentText(), QString("Vertical"));
}

void SettingsTest::scalarBarSlidersOnAKnownWindow()
{
    loadRamp();
    h->window()->impostazioni();
    // A known window size makes the pixel positions below exact.
    render()->getRenderWindow3d()->SetSize(250, 180);

    // Still in normalised units, the other coordinate truncates to 0.
    QCOMPARE(bar()->GetPositionCoordinate()->GetCoordinateSystem(), VTK_NORMALIZED_VIEWPORT);
    form()->leftHorizontalSlider->setValue(1);
    QCOMPARE(bar()->GetPositionCoordinate()->GetCoordinateSystem(), VTK_DISPLAY);
    // The slider steps are a hundredth of the width in whole pixels: 250 div 100 = 2, so value 1
    // gives x 2 and value 99 gives 198.
    QCOMPARE(bar()->GetPosition()[0], 2.0);
    QCOMPARE(bar()->GetPosition()[1], 0.0);
    form()->leftHorizontalSlider->setValue(99);
    QCOMPARE(bar()->GetPosition()[0], 198.0);
    // 180 div 100 = 1 pixel per step.
    form()->rightHorizontalSlider->setValue(40);
    QCOMPARE(bar()->GetPosition()[0], 198.0);
    QCOMPARE(bar()->GetPosition()[1], 40.0);

    form()->heightHorizontalSlider->setValue(55);
    // Height and width sliders give hundredths of the viewport: 55 gives 0.55 and 29 gives 0.29.
    QCOMPARE(bar()->GetHeight(), 0.55);
    form()->widhtHorizontalSlider->setValue(29);
    QCOMPARE(bar()->GetWidth(), 0.29);
    // Reopening shows the same values and leaves the bar as it is.
    form()->widhtHorizontalSlider->setValue(0);
    bar()->SetWidth(0.29);
    h->window()->impostazioni();
    QCOMPARE(form()->widhtHorizontalSlider->value(), 29);
    QCOMPARE(form()->heightHorizontalSlider->value(), 55);
    QCOMPARE(bar()->GetWidth(), 0.29);

    form()->viewScalarCheckBox->setChecked(false);
    QVERIFY(!bar()->GetVisibility());
    form()->viewScalarCheckBox->setChecked(true);
    QVERIFY(bar()->GetVisibility());
}

void SettingsTest::textOutlineAndClampedValues()
{
    loadRamp();
    h->window()->impostazioni();
    vtkActor2D *text = render()->getTextActor3d();
    QVERIFY(form()->viewCheckBox->isChecked());
    form()->viewCheckBox->setChecked(false);
    QVERIFY(!text->GetVisibility());
    form()->textDimensionSpinBox->setValue(31);
    QCOMPARE(render()->getTextProperty3d()->GetFontSize(), 31);
    form()->lineWidhtSpinBox->setValue(7);
    NeighbourhoodHighlighter *outlines = render()->getHighlighter3d();
    // The nine outlines are the 3 x 3 neighbourhood, indexed by row k / 3 and column k % 3.
    for (int k = 0; k < 9; ++k)
        QCOMPARE(outlines->getOutline(k / 3, k % 3).actor->GetProperty()->GetLineWidth(), 7.0f);

    // Values above the controls' range come back as 99 and are applied so.
    render()->getTextProperty3d()->SetFontSize(150);
    // The width is set past the spin box's range on purpose, to check the clamping below.
    outlines->setLineWidth(120);
    h->window()->impostazioni();
    QCOMPARE(form()->textDimensionSpinBox->value(), 99);
    QCOMPARE(render()->getTextProperty3d()->GetFontSize(), 99);
    QCOMPARE(form()->lineWidhtSpinBox->value(), 99);
    QCOMPARE(outlines->getOutline(2, 2).actor->GetProperty()->GetLineWidth(), 99.0f);
    // The text actor stayed hidden since it was unticked above, and reopening shows that.
    QVERIFY(!form()->viewCheckBox->isChecked());
}

void SettingsTest::thicknessMovesEveryLayerAtOnce()
{
    loadRamp();
    h->window()->runSimulation();
    // The run continues until some lava exists and is then paused, so the values checked below do
    // not change under the test.
    QTRY_VERIFY_WITH_TIMEOUT(layer("Lava Thickness")->getData()->getMaximum() > 0, 15000);
    h->window()->pauseSimulation();
    h->window()->impostazioni();
    // A freshly loaded ramp shows a layer thickness of 0.2.
    QCOMPARE(form()->thicknessDoubleSpinBox->value(), 0.2);

    form()->thicknessDoubleSpinBox->setValue(3.5);
    for (AbstractSubStateLayer *each : vadi()->getLayerManager()->getLayers()) {
        if (each->getType() == AbstractSubStateLayer::kType3d)
            QCOMPARE(each->getThickness(), 3.5f);
    }
    // The surface moved without waiting for the next refresh.
    AbstractSubStateLayer *lava = layer("Lava Thickness");
    vtkPoints *terrain = layer("Altitude a.s.l.")->getPoints();
    int lifted = 0;
    // The first 300 points are the ramp's 20 x 15 cells; a lava point sits at terrain height plus
    // its value, plus 3.5 only where it has lava, for example 100 + 2 + 3.5 = 105.5, while a cell
    // without lava stays at 100.
    for (vtkIdType i = 0; i < 300; ++i) {
        const float value = lava->getData()->getScalars()->GetValue(i);
        const double expected = terrain->GetPoint(i)[1] + value + (value > 0 ? 3.5 : 0.0);
        QVERIFY(qAbs(lava->getPoints()->GetPoint(i)[1] - expected) < 1e-3);
        lifted += value > 0;
    }
    // At least one cell must have lava, or the loop would never test the lift.
    QVERIFY(lifted > 0);
}

void SettingsTest::textureOnAndOffFromEitherButtonIn3d()
{
    loadRamp();
    // The load asked its own question, so the list is cleared to count only the texture questions.
    h->captions.clear();
    const QString tiff = writeTiff("blue.tiff", 0, 0, 255);
    AbstractSubStateLayer *terrain = layer("Altitude a.s.l.");
    vtkFloatArray *coordinates = terrain->getTextureCoordinates();
    QAction *action = h->ui()->actionAdd_texture;

    h->window()->impostazioni();
    h->answers << tiff;
    form()->addTextureButton->click();
    QCOMPARE(h->captions, QStringList{"Texture File"});
    // Images of either extension can be chosen.
    QCOMPARE(filters, QStringList{"Images (*.tiff *.tif)"});
    QVERIFY(terrain->getActor()->GetTexture());
    QCOMPARE(coordinates->GetNumberOfComponents(), 2);
    // One coordinate pair per cell of the 20 x 15 grid.
    QCOMPARE(coordinates->GetNumberOfTuples(), vtkIdType(20 * 15));
    QCOMPARE(terrain->getPolyData()->GetPointData()->GetTCoords(), static_cast<vtkDataArray *>(coordinates));
    // Cell id 2 * 20 + 5: column 5, row 2.
    QCOMPARE(coordinates->GetComponent(45, 0), double(5 * (1.0f / 20)));
    QCOMPARE(coordinates->GetComponent(45, 1), double(2 * (1.0f / 15)));
    // The main window's command says that it now removes the texture.
    QCOMPARE(action->text(), QString("remove texture"));
    QCOMPARE(action->iconText(), QString("Delete \n texture"));

    // The command of the main window shares the state: it takes it off.
    action->trigger();
    QVERIFY(!terrain->getActor()->GetTexture());
    QCOMPARE(coordinates->GetNumberOfTuples(), vtkIdType(0));
    QCOMPARE(action->iconText(), QString("Add new \n texture"));
    QCOMPARE(action->text(), QString("add texture"));

    h->answers << tiff;
    action->trigger();
    QVERIFY(terrain->getActor()->GetTexture());
    QCOMPARE(action->iconText(), QString("Delete \n texture"));
    form()->addTextureButton->click();
    QVERIFY(!terrain->getActor()->GetTexture());
    QCOMPARE(coordinates->GetNumberOfTuples(), vtkIdType(0));
    QCOMPARE(action->text(), QString("add texture"));
    // Only the two additions asked for a file; the removals did not.
    QCOMPARE(h->captions.size(), 2);
    QVERIFY(h->errors.isEmpty());
}

void SettingsTest::textureCoversThe2dMapCornerToCorner()
{
    loadRamp();
    h->window()->swapToDueDTreD();
    GridView2d *map = vadi()->getGridView2d();
    vtkFloatArray *coordinates = map->getTextureCoordinates();
    h->answers << writeTiff("blue.tiff", 0, 0, 255);
    h->window()->addDeleteTexture();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QVERIFY(map->getBackdropActor()->GetTexture() && map->getBackdropActor()->GetVisibility());
    QCOMPARE(coordinates->GetNumberOfTuples(), map->getCellPolyData()->GetNumberOfPoints());
    // A grid of 20 x 15 cells has 21 x 16 corners.
    QCOMPARE(coordinates->GetNumberOfTuples(), vtkIdType(21 * 16));
    // Each corner gets its place on the map as a share of the map's size.
    for (vtkIdType i = 0; i < coordinates->GetNumberOfTuples(); ++i) {
        const double *corner = map->getCornerPoints()->GetPoint(i);
        QCOMPARE(coordinates->GetComponent(i, 0), double(float(corner[0] / 20)));
        // v is measured from the top, so a corner at y 15 gets 0 and one at y 0 gets 1; corner
        // (20, 0) gets (1, 1).
        QCOMPARE(coordinates->GetComponent(i, 1), double(float((15 - corner[1]) / 15)));
    }
    // The 3D terrain keeps no texture of the map's.
    QVERIFY(!layer("Altitude a.s.l.")->getActor()->GetTexture());

    // A cell without lava under a blue image draws blue.
    const vtkSmartPointer<vtkImageData> picture = drawMap();
    int *size = picture->GetDimensions();
    // The centre pixel of the drawn map, with its colour components in order.
    auto *centre = static_cast<unsigned char *>(picture->GetScalarPointer(size[0] / 2, size[1] / 2, 0));
    QVERIFY2(centre[2] > 150 && centre[0] < 80 && centre[1] < 80,
             qPrintable(QString("%1 %2 %3").arg(centre[0]).arg(centre[1]).arg(centre[2])));

    h->window()->addDeleteTexture();
    QVERIFY(!map->getBackdropActor()->GetTexture() && !map->getBackdropActor()->GetVisibility());
    QCOMPARE(coordinates->GetNumberOfTuples(), vtkIdType(0));
    // Removing the texture also drops the backdrop's texture coordinates.
    QVERIFY(!map->getBackdropPolyData()->GetPointData()->GetTCoords());

    // A new load starts without the old map's texture.
    h->answers << writeTiff("red.tiff", 255, 0, 0);
    h->window()->addDeleteTexture();
    // The red texture is applied first, so the empty coordinates after the reload come from the
    // new load.
    QVERIFY(coordinates->GetNumberOfTuples() > 0);
    loadRamp();
    QCOMPARE(vadi()->getGridView2d()->getTextureCoordinates()->GetNumberOfTuples(), vtkIdType(0));
}

void SettingsTest::unreadableOrCancelledTextureChangesNothing()
{
    loadRamp();
    AbstractSubStateLayer *terrain = layer("Altitude a.s.l.");
    h->window()->impostazioni();

    const QString garbage = writeGarbage("broken.tiff");
    // A real TIFF whose pixels lie past the end of the file: it opens, its
    // image cannot be read.
    const QString cut = writeTiff("cut.tiff", 9, 9, 9);
    {
        QFile whole(cut);
        QVERIFY(whole.open(QIODevice::ReadWrite));
        QByteArray bytes = whole.readAll();
        QVERIFY(bytes.startsWith(QByteArray("II*\0", 4)));
        // The first directory's offset is stored at byte 4, and its entry count is the first two
        // bytes at that offset.
        const auto directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
        const auto entries = qFromLittleEndian<quint16>(bytes.constData() + directory);
        bool patched = false;
        for (quint32 k = 0; k < entries; ++k) {
            // Entries follow the two-byte count, 12 bytes each.
            char *entry = bytes.data() + directory + 2 + 12 * k;
            // StripOffsets, one strip.
            if (qFromLittleEndian<quint16>(entry) == 273 && qFromLittleEndian<quint32>(entry + 4) == 1) {
                // The strip offset is moved far past the end of the small file, so the header
                // parses but reading the pixels fails.
                qToLittleEndian<quint32>(0x7ffffff0u, entry + 8);
                patched = true;
            }
        }
        QVERIFY(patched);
        // Same length, written over the original from the start, so only the offset changes.
        whole.seek(0);
        whole.write(bytes);
    }
    const QString text = scratch.filePath("text.tiff");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image\n");
    file.close();
    // The settings button and the main window's command must reject the bad files in the same way.
    const std::function<void()> commands[] = {
        [this] { form()->addTextureButton->click(); },
        [this] { h->window()->addDeleteTexture(); },
    };
    for (const auto &command : commands) {
        // A bare signature, a cut strip, a text file and a missing file each give exactly one
        // texture error and leave the terrain without texture or coordinates.
        for (const QString &path : {garbage, cut, text, scratch.filePath("missing.tiff")}) {
            h->errors.clear();
            h->answers << path;
            command();
            QCOMPARE(h->errors.size(), 1);
            QVERIFY(h->errors.first().startsWith("Errors in Texture File!|"));
            QVERIFY(!terrain->getActor()->GetTexture());
            QCOMPARE(terrain->getTextureCoordinates()->GetNumberOfTuples(), vtkIdType(0));
            QVERIFY(!terrain->getPolyData()->GetPointData()->GetTCoords());
        }
        // Cancelled: nothing happens, nothing is said.
        h->errors.clear();
        // The answer queue is empty now, so the question is cancelled.
        command();
        QVERIFY(h->errors.isEmpty());
        QVERIFY(!terrain->getActor()->GetTexture());
    }
    QCOMPARE(h->ui()->actionAdd_texture->iconText(), QString("add texture"));
}

void SettingsTest::textureIsNorthUpInBothViews_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("RGB") << 3;
    QTest::newRow("RGBA") << 4;
}

void SettingsTest::textureIsNorthUpInBothViews()
{
    QFETCH(int, channels);
    loadRamp();
    const QString tiff = writeRedOverBlueTiff("red-over-blue.tiff", channels);
    QVERIFY(!tiff.isEmpty());

    // The surface: grid row 0 is the northern one and takes the image's top.
    h->answers << tiff;
    h->window()->addDeleteTexture();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    vtkFloatArray *surface = layer("Altitude a.s.l.")->getTextureCoordinates();
    // Point 0 belongs to grid row 0, and a v of 0 is the image's top row.
    QCOMPARE(surface->GetComponent(0, 1), 0.0);

    // The map, drawn: red along its northern row, blue along its southern.
    h->window()->swapToDueDTreD();
    h->answers << tiff;
    h->window()->addDeleteTexture();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    vtkRenderer *renderer = render()->getRenderer2d();
    const vtkSmartPointer<vtkImageData> picture = drawMap();
    // Converts a world point on the map to its display pixel and names the colour there, or prints
    // it if it is neither red nor blue.
    const auto colourAt = [&](double x, double y) {
        vtkNew<vtkCoordinate> place;
        place->SetCoordinateSystemToWorld();
        place->SetValue(x, y, 0);
        const int *pixel = place->GetComputedDisplayValue(renderer);
        const auto *rgb = static_cast<unsigned char *>(picture->GetScalarPointer(pixel[0], pixel[1], 0));
        if (rgb[0] > 150 && rgb[1] < 80 && rgb[2] < 80)
            return QString("red");
        if (rgb[2] > 150 && rgb[0] < 80 && rgb[1] < 80)
            return QString("blue");
        return QString("%1 %2 %3").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
    };
    // The ramp is 20 x 15 cells; the map's y grows northwards.
    QCOMPARE(colourAt(10, 14.5), QString("red"));
    QCOMPARE(colourAt(10, 0.5), QString("blue"));
}

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
