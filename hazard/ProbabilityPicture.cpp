#include "hazard/ProbabilityPicture.h"

#include "hazard/HazardPictures.h"
#include "hazard/VentPlacement.h"

#include "maps/ColourRamp.h"
#include "maps/MapPainter.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <filesystem>

namespace hazard {

namespace {

// probability.png.
class ProbabilityPictures : public HazardPictures {
public:
    bool write(const std::filesystem::path &folder, const StudyTerrain &terrain, double **altitude,
               const std::vector<CandidateVent> &vents, const HazardGrids &grids,
               std::vector<std::string> &written, std::string &error) const override
    {
        if (!writeProbabilityPicture((folder / "probability.png").string(), terrain.frame.header,
                                     terrain.frame.projection, altitude, vents, grids,
                                     "Probability of lava inundation \u00B7 " + terrain.name, 1600, 1200,
                                     error))
            return false;
        written.push_back("probability.png");
        return true;
    }
};

} // namespace

std::unique_ptr<HazardPictures> makeHazardPictures()
{
    return std::make_unique<ProbabilityPictures>();
}

maps::MapScene probabilityScene(const AsciiGridHeader &header, const std::string &projectionText,
                                double **altitude, const std::vector<CandidateVent> &vents,
                                const HazardGrids &grids, const std::string &title)
{
    maps::MapScene s;
    s.grid = header;
    s.altitude = altitude;
    // The painter names the coordinate system from the .prj's WKT, as on a run's map.
    s.projection = projectionText;
    s.title = QString::fromStdString(title);
    s.subtitle = grids.membersCombined == 1
                     ? QStringLiteral("1 member")
                     : QStringLiteral("%1 members").arg(static_cast<qlonglong>(grids.membersCombined));
    for (const CandidateVent &vent : vents)
        if (vent.col >= 0 && vent.col < header.ncols && vent.row >= 0 && vent.row < header.nrows)
            s.vents.push_back({vent.col, vent.row});

    maps::ColourLayer &layer = s.layer;
    layer.title = QStringLiteral("Probability of inundation");
    layer.unit = QString();
    const HazardGrids *probabilities = &grids;
    layer.value = [probabilities](int col, int row) {
        const float p = probabilities->probability[size_t(row) * size_t(probabilities->ncols) + size_t(col)];
        return p == HazardGrids::kNoValue ? 0.0 : double(p);
    };
    layer.minimum = 0;
    layer.maximum = 1;
    // Cells no member reached show the terrain.
    layer.transparentUpTo = 0;
    layer.ramp = maps::probabilityRamp();
    return s;
}

bool writeProbabilityPicture(const std::string &path, const AsciiGridHeader &header,
                             const std::string &projectionText, double **altitude,
                             const std::vector<CandidateVent> &vents, const HazardGrids &grids,
                             const std::string &title, int width, int height, std::string &error)
{
    const size_t cells = size_t(std::max(0, header.ncols)) * size_t(std::max(0, header.nrows));
    if (!altitude || grids.ncols != header.ncols || grids.nrows != header.nrows ||
        grids.probability.size() != cells) {
        error = path + ": the maps do not match the morphology's grid";
        return false;
    }
    if (width <= 0 || height <= 0) {
        error = path + ": a picture needs a size";
        return false;
    }
    maps::ensureGuiApplication();
    const QImage image = maps::paintMap(
        probabilityScene(header, projectionText, altitude, vents, grids, title), width, height);

    return maps::writePng(image, path, error);
}

} // namespace hazard
