/*
 * Declares the base of a layer. Subclasses build and update the VTK geometry through the pure
 * virtual methods. The base keeps the state they share: the owned substate data, the name, the
 * type, the absolute flag, the lookup table and the texture coordinates. Copying is deleted
 * because each layer holds the only owner of its data.
 */
#pragma once

// A layer: the values of one substate plus the VTK objects that draw them.
// Type 3 layers are surfaces of their own; type 2 layers colour the surface of
// their reference layer.

#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <memory>
#include <string>

class SubStateData;
class vtkActor;
class vtkPoints;
class vtkPolyData;

class AbstractSubStateLayer {
public:
    static constexpr int16_t kType2d = 2;
    static constexpr int16_t kType3d = 3;

    explicit AbstractSubStateLayer(SubStateData *data);
    virtual ~AbstractSubStateLayer();
    AbstractSubStateLayer(const AbstractSubStateLayer &) = delete;
    AbstractSubStateLayer &operator=(const AbstractSubStateLayer &) = delete;

    virtual void buildGeometry() = 0;
    virtual void updateGeometry() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setReferenceLayer(AbstractSubStateLayer *reference) = 0;
    virtual void setTexture(const char *tiffFile) = 0;
    virtual bool isVisible() = 0;
    virtual vtkActor *getActor() = 0;
    virtual vtkPolyData *getPolyData() = 0;
    virtual AbstractSubStateLayer *getReferenceLayer() = 0;
    virtual vtkPoints *getPoints() = 0;
    virtual void setThickness(float thickness) = 0;
    virtual float getThickness() = 0;

    int16_t getType() const { return type; }
    void setName(const char *newName) { name = newName; }
    const std::string &getName() const { return name; }
    SubStateData *getData() const { return data.get(); }
    vtkLookupTable *getLookupTable() const { return lookupTable; }
    vtkFloatArray *getTextureCoordinates() const { return textureCoordinates; }
    void setAbsolute(bool value) { absolute = value; }
    bool isAbsolute() const { return absolute; }
    void setColor(double r, double g, double b);

protected:
    // Owned here; the raw pointer getData returns is valid only while the layer lives.
    std::unique_ptr<SubStateData> data;
    std::string name = "NoName";
    // Starts at 0, which is neither kType2d nor kType3d, so setColor does nothing until the type
    // is changed.
    int16_t type = 0;
    bool absolute = true;
    // The base constructor leaves this unset, so getLookupTable returns null until a table is
    // assigned.
    vtkSmartPointer<vtkLookupTable> lookupTable;
    vtkSmartPointer<vtkFloatArray> textureCoordinates;
};
