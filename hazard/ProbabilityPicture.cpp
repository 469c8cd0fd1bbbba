/*
 * Draws probability.png in builds that have QtGui. makeHazardPictures returns a
 * ProbabilityPictures holding the map extent, and its write calls writeProbabilityPicture with the
 * study's title and notes. writeProbabilityPicture checks the grids against the header, builds the
 * scene through probabilityScene, adds the notes from studyNotes and hands the scene to
 * writeReportMap. studyNotes puts the scenario, the parameters and the member count into words
 * through distributionText and valueText.
 */
#include "hazard/ProbabilityPicture.h"

#include "hazard/HazardPictures.h"
#include "hazard/VentPlacement.h"

#include "maps/MapPainter.h"
#include "maps/MapText.h"
#include "maps/MapWindow.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace hazard {

namespace {

// probability.png.
class ProbabilityPictures : public HazardPictures {
public:
    // The extent is kept and used for every later write, partial and final alike.
    explicit ProbabilityPictures(std::optional<MapExtent> extent) : extent_(extent) {}

    bool write(const std::filesystem::path &folder, const HazardSpec &spec, const StudyTerrain &terrain,
               double **altitude, const std::vector<CandidateVent> &vents, const HazardGrids &grids,
               std::vector<std::string> &written, std::string &error) const override
    {
        // The picture is a fixed 1600 by 1200, titled with the terrain's name.
        if (!writeProbabilityPicture((folder / "probability.png").string(), terrain.frame.header,
                                     terrain.frame.projection, altitude, vents, grids,
                                     "Probability of lava inundation \u00B7 " + terrain.name,
                                     studyNotes(spec, vents.size()), extent_, 1600, 1200, error))
            return false;
        // The name is added only after a successful write, so the summary's file list names only
        // files that were written.
        written.push_back("probability.png");
        return true;
    }

private:
    std::optional<MapExtent> extent_;
};

enum class Quantity { Volume, Rate, Duration, Plain };

QString valueText(double value, Quantity quantity)
{
    // Volumes and durations use the map's own wording. Rates get three significant digits and the
    // unit, so 2.5 reads "2.5 m³/s"; plain values get four digits.
    switch (quantity) {
    case Quantity::Volume:
        return maps::volumeText(value);
    case Quantity::Duration:
        return maps::durationText(value);
    case Quantity::Rate:
        return QString::number(value, 'g', 3) + QStringLiteral(" m\u00B3/s");
    case Quantity::Plain:
        break;
    }
    return QString::number(value, 'g', 4);
}

QString distributionText(const ensemble::Distribution &d, Quantity quantity)
{
    using Kind = ensemble::Distribution::Kind;
    // The meaning of a and b depends on the kind: the value for Fixed, the bounds for Uniform, the
    // mean and sd for Normal, and for LogNormal the median plus the sd of its log, printed bare
    // because it has no unit.
    switch (d.kind) {
    case Kind::Fixed:
        return valueText(d.a, quantity);
    case Kind::Uniform:
        return QStringLiteral("uniform ") + valueText(d.a, quantity) + QStringLiteral(" to ") +
               valueText(d.b, quantity);
    case Kind::Normal:
        return QStringLiteral("normal, mean ") + valueText(d.a, quantity) + QStringLiteral(", sd ") +
               valueText(d.b, quantity);
    case Kind::LogNormal:
        return QStringLiteral("lognormal, median ") + valueText(d.a, quantity) +
               QStringLiteral(", sd of ln ") + QString::number(d.b, 'g', 3);
    // Each choice is formatted as its quantity, and the choices are joined with commas.
    case Kind::Choice: {
        QStringList values;
        for (double v : d.choices)
            values << valueText(v, quantity);
        return QStringLiteral("one of ") + values.join(QStringLiteral(", "));
    }
    }
    // Returns an empty string for a kind outside the enumerators.
    return {};
}

std::string join(const QStringList &pieces)
{
    // Joins the pieces with a middle dot, as in the picture's title.
    return pieces.join(QStringLiteral(" \u00B7 ")).toStdString();
}

} // namespace

std::unique_ptr<HazardPictures> makeHazardPictures(const std::optional<MapExtent> &extent)
{
    return std::make_unique<ProbabilityPictures>(extent);
}

std::vector<std::string> studyNotes(const HazardSpec &spec, size_t vents)
{
    std::vector<std::string> notes;
    const Scenario &scenario = spec.scenario;
    // Only the quantities the file gives are named; the derived one is left out.
    QStringList eruption;
    if (scenario.volume)
        eruption << QStringLiteral("Volume ") + distributionText(*scenario.volume, Quantity::Volume);
    if (scenario.effusionRate)
        eruption << QStringLiteral("mean rate ") + distributionText(*scenario.effusionRate, Quantity::Rate);
    if (scenario.duration)
        eruption << QStringLiteral("duration ") + distributionText(*scenario.duration, Quantity::Duration);
    eruption << (scenario.curve == RateCurve::WaxingWaning ? QStringLiteral("waxing-waning rate")
                                                           : QStringLiteral("constant rate"));
    if (spec.coolingSeconds > 0)
        eruption << QStringLiteral("then ") + maps::durationText(spec.coolingSeconds) +
                        QStringLiteral(" of cooling");
    notes.push_back("Scenario: " + join(eruption));

    QStringList parameters;
    // Parameters taken from accepted runs are summed up by the runs file's name alone; only the
    // ones drawn from distributions are listed by key.
    if (spec.accepted)
        parameters << QStringLiteral("from the calibration's accepted runs in ") +
                          QString::fromStdString(
                              std::filesystem::path(spec.accepted->path).filename().string());
    for (const ParameterDraw &draw : spec.parameters)
        if (draw.acceptedColumn < 0)
            parameters << QString::fromStdString(draw.key) + ' ' +
                              distributionText(draw.distribution, Quantity::Plain);
    if (spec.terrainUncertainty)
        parameters << QStringLiteral("terrain error sd ") +
                          QString::number(spec.terrainUncertainty->sd, 'g', 3) +
                          QStringLiteral(" m, correlated over ") +
                          maps::lengthText(spec.terrainUncertainty->correlationLength);
    // When nothing is drawn, the line says every parameter is the configuration's.
    notes.push_back(parameters.isEmpty() ? std::string("Parameters: those of the configuration")
                                         : "Parameters drawn: " + join(parameters) +
                                               "; the others those of the configuration");
    // Uses the same count as memberCount: 50 per vent at 4 vents reads as 200 members over 4
    // vents.
    const int64_t members = spec.members > 0 ? spec.members : spec.membersPerVent * int64_t(vents);
    notes.push_back(maps::groupedNumber(double(members)).toStdString() +
                    (members == 1 ? " member" : " members") + " over " + std::to_string(vents) +
                    (vents == 1 ? " vent" : " vents") + ", seed " + std::to_string(spec.seed));
    return notes;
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
    // The subtitle counts the members the grids combined, not the study's total.
    s.subtitle = maps::groupedNumber(double(grids.membersCombined)) +
                 (grids.membersCombined == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
    s.notes.push_back(
        QStringLiteral("Probability that lava reaches each cell, given an eruption from the modelled vents"));
    // Vents that fall outside the grid are left off the picture.
    for (const CandidateVent &vent : vents)
        if (vent.col >= 0 && vent.col < header.ncols && vent.row >= 0 && vent.row < header.nrows)
            s.vents.push_back({vent.col, vent.row});

    maps::ColourLayer &layer = s.layer;
    layer.title = QStringLiteral("Probability of inundation");
    layer.unit = QString();
    // The layer keeps a pointer to grids, so the scene must be drawn while grids still exists, as
    // writeProbabilityPicture does.
    const HazardGrids *probabilities = &grids;
    layer.value = [probabilities](int col, int row) {
        // Uses a row-major index: on a 200-column grid, col 5 of row 3 is 605.
        const float p = probabilities->probability[size_t(row) * size_t(probabilities->ncols) + size_t(col)];
        // Cells marked kNoValue read as probability 0.
        return p == HazardGrids::kNoValue ? 0.0 : double(p);
    };
    // Cells no member reached show the terrain.
    layer.transparentUpTo = 0;
    layer.classes = probabilityClasses();
    return s;
}

// Each class begins at its first number, as its label says: 0.05 opens "5 to 10 %".
std::vector<maps::ColourClass> probabilityClasses()
{
    // Lightness falls from class to class, so that the order reads in grey
    // print too; the first class is already a full yellow, not a pale tint
    // that the hillshade would swallow, and none is the vents' blue.
    return {{0, QColor(255, 226, 77), QStringLiteral("below 1 %")},
            {0.01, QColor(253, 174, 58), QStringLiteral("1 to 5 %")},
            {0.05, QColor(244, 112, 41), QStringLiteral("5 to 10 %")},
            {0.10, QColor(214, 47, 39), QStringLiteral("10 to 25 %")},
            {0.25, QColor(158, 1, 66), QStringLiteral("25 to 50 %")},
            {0.50, QColor(84, 0, 84), QStringLiteral("50 % and above")}};
}

bool writeProbabilityPicture(const std::string &path, const AsciiGridHeader &header,
                             const std::string &projectionText, double **altitude,
                             const std::vector<CandidateVent> &vents, const HazardGrids &grids,
                             const std::string &title, const std::vector<std::string> &notes,
                             const std::optional<MapExtent> &extent, int width, int height,
                             std::string &error)
{
    // Negative dimensions count as 0 cells.
    const size_t cells = size_t(std::max(0, header.ncols)) * size_t(std::max(0, header.nrows));
    // layer.value indexes probability without bounds, so the sizes are checked first: a 200 by 150
    // grid needs 30000 values.
    if (!altitude || grids.ncols != header.ncols || grids.nrows != header.nrows ||
        grids.probability.size() != cells) {
        error = path + ": the maps do not match the morphology's grid";
        return false;
    }
    maps::MapScene scene = probabilityScene(header, projectionText, altitude, vents, grids, title);
    // The study's notes follow the scene's own explanatory note.
    for (const std::string &note : notes)
        scene.notes.push_back(QString::fromStdString(note));
    return maps::writeReportMap(scene, path, width, height, extent, error);
}

} // namespace hazard
