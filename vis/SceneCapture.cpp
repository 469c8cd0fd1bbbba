#include "vis/SceneCapture.h"

#include <vtkBMPWriter.h>
#include <vtkErrorCode.h>
#include <vtkImageWriter.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkWindowToImageFilter.h>

SceneCapture::SceneCapture(vtkRenderWindow *window) : filter(vtkSmartPointer<vtkWindowToImageFilter>::New())
{
    filter->SetInput(window);
    // The back buffer holds the last frame drawn whether or not the window
    // is on screen and uncovered.
    filter->ReadFrontBufferOff();
}

SceneCapture::~SceneCapture() = default;

void SceneCapture::setWindow(vtkRenderWindow *window)
{
    filter->SetInput(window);
    filter->Modified();
}

vtkImageData *SceneCapture::grab()
{
    // The filter cannot tell that the window drew since the last picture.
    filter->Modified();
    filter->Update();
    return filter->GetOutput();
}

bool SceneCapture::writePicture(const std::string &path, PictureFormat format)
{
    vtkSmartPointer<vtkImageWriter> writer;
    if (format == PictureFormat::Png)
        writer = vtkSmartPointer<vtkPNGWriter>::New();
    else
        writer = vtkSmartPointer<vtkBMPWriter>::New();
    filter->Modified();
    writer->SetInputConnection(filter->GetOutputPort());
    writer->SetFileName(path.c_str());
    writer->Write();
    return writer->GetErrorCode() == vtkErrorCode::NoError;
}

bool lastRenderSeconds(vtkRenderWindow *window, double &seconds)
{
    vtkRenderer *first = window->GetRenderers()->GetFirstRenderer();
    if (!first)
        return false;
    seconds = first->GetLastRenderTimeInSeconds();
    return true;
}
