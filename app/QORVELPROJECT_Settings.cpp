// The main window's side of the settings: opening the dialog with its controls
// loaded from the scene, keeping its scalar-bar controls in step with the view
// switch, and the terrain texture command.

#include "app/QORVELPROJECT.h"

#include "app/ImpostazioniForm.h"
#include "app/QorvelProjectForm.h"
#include "sim/SyncObjects.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/TerrainTexture.h"
#include "vis/VaDiManager.h"

#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkTextProperty.h>

#include <QFile>
#include <QFileDialog>

namespace {

// Sizes are read back rounded: a size the slider set (v / 100) must give the
// same slider value, or each opening would shrink the bar by one step.
void loadScalarBarControls(Ui::Form *ui, RenderManager *render)
{
    vtkScalarBarActor *bar = render->getScalarBar3d()->GetScalarBarActor();
    ui->widhtHorizontalSlider->setValue(qRound(bar->GetWidth() * 100));
    ui->heightHorizontalSlider->setValue(qRound(bar->GetHeight() * 100));
    ui->viewScalarCheckBox->setChecked(bar->GetVisibility() != 0);
    // Setting the index emits no activated(int): the orientation is only shown.
    ui->orientationComboBox->setCurrentIndex(bar->GetOrientation());
}

void loadLayerControls(LayerManager *layers, const char *name, QPushButton *button, QCheckBox *visible)
{
    AbstractSubStateLayer *layer = layers->getLayer(name);
    if (!layer)
        return;
    if (button && layer->getActor())
        button->setStyleSheet(
            ImpostazioniForm::colorStyleSheet(layer->getActor()->GetProperty()->GetColor()));
    if (visible)
        visible->setChecked(layer->isVisible());
}

} // namespace

void QORVELPROJECT::impostazioni()
{
    if (!simThread || !vaDiManager)
        return;
    SyncLocker lock(&caMutex);
    Ui::Form *settings = settingsForm->form();
    RenderManager *render = vaDiManager->getRenderManager();
    LayerManager *layers = vaDiManager->getLayerManager();
    settings->tabWidget->setEnabled(render->is3DMode);

    settings->bGColorButton->setStyleSheet(
        ImpostazioniForm::colorStyleSheet(render->getRenderer3d()->GetBackground()));
    loadLayerControls(layers, scene::kAltitude, settings->altitudeColorButton, nullptr);
    loadLayerControls(layers, scene::kSolidifiedLava, settings->solidifiedColorButton,
                      settings->solidifiedCheckBox);
    loadLayerControls(layers, scene::kLavaThickness, settings->LavaTColorButton, settings->lavaTcheckBox);
    loadLayerControls(layers, scene::kRealEvent, settings->realColorButton, settings->realCheckBox);
    loadLayerControls(layers, scene::kLavaTemperature, nullptr, settings->LavThempCheckBox);
    if (render->is3DMode)
        loadScalarBarControls(settings, render);

    NeighbourhoodHighlighter *highlighter = render->getHighlighter3d();
    settings->centralColorButton->setStyleSheet(
        ImpostazioniForm::colorStyleSheet(highlighter->getCentralColor()));
    settings->neighColorButton->setStyleSheet(
        ImpostazioniForm::colorStyleSheet(highlighter->getNeighbourColor()));
    settings->viewCheckBox->setChecked(render->getTextActor3d()->GetVisibility() != 0);
    // The text is coloured by its text property, which the text colour button
    // changes; the actor's own 2D property plays no part in the drawing.
    settings->textColorButton->setStyleSheet(
        ImpostazioniForm::colorStyleSheet(render->getTextProperty3d()->GetColor()));
    settings->textDimensionSpinBox->setValue(render->getTextProperty3d()->GetFontSize());
    settings->lineWidhtSpinBox->setValue(
        static_cast<int>(highlighter->getOutline(0, 0).actor->GetProperty()->GetLineWidth()));
    if (!layers->getLayers().empty())
        settings->thicknessDoubleSpinBox->setValue(layers->getLayers().front()->getThickness());

    settingsForm->show();
}

void QORVELPROJECT::refreshSettings()
{
    // Runs inside the view switch, which holds caMutex already.
    if (!settingsForm->isVisible() || !vaDiManager)
        return;
    RenderManager *render = vaDiManager->getRenderManager();
    Ui::Form *settings = settingsForm->form();
    if (!render->is3DMode) {
        settings->tabWidget->setEnabled(false);
        return;
    }
    settings->tabWidget->setEnabled(true);
    loadScalarBarControls(settings, render);
}

void QORVELPROJECT::addDeleteTexture()
{
    if (!vaDiManager)
        return;
    const texture::Target target = vaDiManager->getRenderManager()->is3DMode
                                       ? texture::surfaceTarget(*vaDiManager)
                                       : texture::mapTarget(*vaDiManager);
    if (!target.valid()) {
        showError(tr("Config Not Loaded!"));
        return;
    }
    if (texture::isOn(target)) {
        texture::remove(target);
        renderMainView();
        ui->actionAdd_texture->setIconText(tr("Add new \n texture"));
        return;
    }
    const QString caption = tr("Texture File");
    const QString filter = tr("Images (*.tiff)");
    const QString path = openFileNameProvider
                             ? openFileNameProvider(caption, filter)
                             : QFileDialog::getOpenFileName(this, caption, QStringLiteral("/"), filter);
    if (path.isEmpty())
        return;
    std::string reason;
    if (!texture::apply(target, QFile::encodeName(path).toStdString(), &reason)) {
        showError(tr("Errors in Texture File!"), QString::fromLocal8Bit(reason.c_str()));
        return;
    }
    renderMainView();
    ui->actionAdd_texture->setIconText(tr("Delete \n texture"));
}
