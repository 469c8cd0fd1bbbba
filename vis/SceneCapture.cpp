#include "vis/SceneCapture.h"

#include "core/ReplaceFile.h"

#include <vtkBMPWriter.h>
#include <vtkErrorCode.h>
#include <vtkImageWriter.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkUnsignedCharArray.h>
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

bool SceneCapture::writePicture(const std::string &path, PictureFormat format, std::string &error)
{
    vtkSmartPointer<vtkImageWriter> writer;
    if (format == PictureFormat::Png)
        writer = vtkSmartPointer<vtkPNGWriter>::New();
    else
        writer = vtkSmartPointer<vtkBMPWriter>::New();
    filter->Modified();
    writer->SetInputConnection(filter->GetOutputPort());
    // Encoded in memory, then the file replaced whole: a full disk or a kill
    // leaves the old picture rather than a broken one under its name.
    vtkUnsignedCharArray *bytes = nullptr;
    if (auto png = vtkPNGWriter::SafeDownCast(writer)) {
        png->WriteToMemoryOn();
        png->Write();
        bytes = png->GetResult();
    } else if (auto bmp = vtkBMPWriter::SafeDownCast(writer)) {
        bmp->WriteToMemoryOn();
        bmp->Write();
        bytes = bmp->GetResult();
    }
    if (writer->GetErrorCode() != vtkErrorCode::NoError || !bytes) {
        error = path + ": the picture cannot be encoded";
        return false;
    }
    return replaceFile(path, bytes->GetPointer(0), size_t(bytes->GetNumberOfValues()), error);
}

bool lastRenderSeconds(vtkRenderWindow *window, double &seconds)
{
    vtkRenderer *first = window->GetRenderers()->GetFirstRenderer();
    if (!first)
        return false;
    seconds = first->GetLastRenderTimeInSeconds();
    return true;
}
