/*
 * Maps a VTK movie-writer error code to one of four reasons and gives VTK's name for any code.
 * Every code outside the three cases, 0 included, maps to Other.
 */
#include "recording/MovieWriterFailure.h"

#include <vtkErrorCode.h>
#include <vtkGenericMovieWriter.h>

MovieWriterFailure movieWriterFailure(unsigned long errorCode)
{
    switch (errorCode) {
    case vtkErrorCode::CannotOpenFileError:
        return MovieWriterFailure::CannotOpen;
    case vtkErrorCode::OutOfDiskSpaceError:
        return MovieWriterFailure::DiskFull;
    case vtkGenericMovieWriter::ChangedResolutionError:
        return MovieWriterFailure::SizeChanged;
    default:
        return MovieWriterFailure::Other;
    }
}

std::string movieWriterErrorName(unsigned long errorCode)
{
    return vtkErrorCode::GetStringFromErrorCode(errorCode);
}
