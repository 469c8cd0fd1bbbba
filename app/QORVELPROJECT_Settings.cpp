// The main window's side of the settings: opening the dialog with its controls
// loaded from the scene, keeping its scalar-bar controls in step with the view
// switch, and the terrain texture command.

#include "app/QORVELPROJECT.h"

#include "app/ImpostazioniForm.h"
#include "app/QorvelProjectForm.h"
#include "app/TextureFileChoice.h"
#include "app/WindowFit.h"
#include "core/SubstateNames.h"
#include "sim/SyncObjects.h"
#include "vis/Scene.h"
#include "vis/SceneLook.h"
#include "vis/TerrainTexture.h"

#include <QStatusBar>

namespace {

// Sizes are read back rounded: a size the slider set (v / 100) must give the
// same slider value, or each opening would shrink the bar by one step.
void loadScalarBarControls(Ui::Form *ui, const VaDiManager &vadi)
{
    const look::ScalarBar bar = look::scalarBar(vadi);
    ui->widhtHorizontalSlider->setValue(qRound(bar.width * 100));
    ui->heightHorizontalSlider->setValue(qRound(bar.height * 100));
    ui->viewScalarCheckBox->setChecked(bar.visible);
    // Setting the index emits no activated(int): the orientation is only shown.
    ui->orientationComboBox->setCurrentIndex(ImpostazioniForm::itemOfOrientation(bar.orientation));
}

void loadLayerControls(const VaDiManager &vadi, const char *name, QPushButton *button, QCheckBox *visible)
{
    const std::optional<bool> shown = look::layerVisible(vadi, name);
    if (!shown)
        return;
    if (button)
        if (const std::optional<look::Rgb> rgb = look::layerColor(vadi, name))
            button->setStyleSheet(ImpostazioniForm::colorStyleSheet(rgb->data()));
    if (visible)
        visible->setChecked(*shown);
}

} // namespace

void QORVELPROJECT::impostazioni()
{
    if (!simThread || !vaDiManager)
        return;
    SyncLocker lock(&caMutex);
    Ui::Form *settings = settingsForm->form();
    const VaDiManager &vadi = *vaDiManager;
    const bool in3d = scene::is3d(vadi);
    settings->tabWidget->setEnabled(in3d);

    settings->bGColorButton->setStyleSheet(ImpostazioniForm::colorStyleSheet(look::background(vadi).data()));
    loadLayerControls(vadi, substate::kAltitude, settings->altitudeColorButton, nullptr);
    loadLayerControls(vadi, substate::kSolidifiedLava, settings->solidifiedColorButton,
                      settings->solidifiedCheckBox);
    loadLayerControls(vadi, substate::kLavaThickness, settings->LavaTColorButton, settings->lavaTcheckBox);
    loadLayerControls(vadi, substate::kRealEvent, settings->realColorButton, settings->realCheckBox);
    loadLayerControls(vadi, substate::kLavaTemperature, nullptr, settings->LavThempCheckBox);
    if (in3d)
        loadScalarBarControls(settings, vadi);

    settings->centralColorButton->setStyleSheet(
        ImpostazioniForm::colorStyleSheet(look::centralColor(vadi).data()));
    settings->neighColorButton->setStyleSheet(
        ImpostazioniForm::colorStyleSheet(look::neighbourColor(vadi).data()));
    settings->viewCheckBox->setChecked(look::textVisible(vadi));
    settings->textColorButton->setStyleSheet(ImpostazioniForm::colorStyleSheet(look::textColor(vadi).data()));
    settings->textDimensionSpinBox->setValue(look::textSize(vadi));
    settings->lineWidhtSpinBox->setValue(look::outlineWidth(vadi));
    if (const std::optional<float> thickness = look::thickness(vadi))
        settings->thicknessDoubleSpinBox->setValue(*thickness);

    showBeside(this, settingsForm);
}

void QORVELPROJECT::refreshSettings()
{
    // Runs inside the view switch, which holds caMutex already.
    if (!settingsForm->isVisible() || !vaDiManager)
        return;
    Ui::Form *settings = settingsForm->form();
    if (!scene::is3d(*vaDiManager)) {
        settings->tabWidget->setEnabled(false);
        return;
    }
    settings->tabWidget->setEnabled(true);
    loadScalarBarControls(settings, *vaDiManager);
}

void QORVELPROJECT::addDeleteTexture()
{
    if (!vaDiManager)
        return;
    const texture::Target target =
        scene::is3d(*vaDiManager) ? texture::surfaceTarget(*vaDiManager) : texture::mapTarget(*vaDiManager);
    if (!target.valid()) {
        showError(tr("Config Not Loaded!"));
        return;
    }
    if (texture::isOn(target)) {
        texture::remove(target);
        renderMainView();
        showTextureCommand(false);
        statusBar()->showMessage(tr("Texture removed"), 4000);
        return;
    }
    const auto report = [this](const QString &text, const QString &detail) { showError(text, detail); };
    if (!applyChosenTexture(target, this, openFileNameProvider, report))
        return;
    renderMainView();
    showTextureCommand(true);
}

void QORVELPROJECT::showTextureCommand(bool textureOn)
{
    // The command removes a texture that is on: its words say so, so that a
    // second click is not a surprise.
    ui->actionAdd_texture->setIconText(textureOn ? tr("Delete \n texture") : tr("Add new \n texture"));
    ui->actionAdd_texture->setText(textureOn ? tr("remove texture") : tr("add texture"));
    ui->actionAdd_texture->setToolTip(textureOn ? tr("Remove the texture from the terrain")
                                                : tr("Drape a TIFF image (.tif or .tiff) over the terrain"));
}

void QORVELPROJECT::refreshTextureCommand()
{
    if (!vaDiManager)
        return;
    const texture::Target target =
        scene::is3d(*vaDiManager) ? texture::surfaceTarget(*vaDiManager) : texture::mapTarget(*vaDiManager);
    // Only a change of state changes the words: until the first texture the
    // command keeps its first ones.
    const bool on = texture::isOn(target);
    if (on != (ui->actionAdd_texture->text() == tr("remove texture")))
        showTextureCommand(on);
}
