#pragma once

// Cell arrays of the views' large polydata. Point ids of a view stay far
// below 2^31, so they are stored in 32 bits: half the memory of the default
// 64-bit storage, the same cells.

#include <vtkCellArray.h>
#include <vtkSmartPointer.h>

#include <new>

// An empty array with room for exactly that many cells and point ids; throws
// std::bad_alloc when the room cannot be allocated.
inline vtkSmartPointer<vtkCellArray> newCompactCellArray(vtkIdType cells, vtkIdType ids)
{
    auto array = vtkSmartPointer<vtkCellArray>::New();
    array->Use32BitStorage();
    if (!array->AllocateExact(cells, ids))
        throw std::bad_alloc();
    return array;
}
