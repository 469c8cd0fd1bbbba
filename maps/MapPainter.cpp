/*
 * Renders a map scene into a QImage: shaded terrain with a colour layer, contour lines, vents, a
 * framed grid with coordinate ticks, title, legend and notes. layoutFor places the frame and the
 * legend from the picture's size, with every measure scaled against a 1600 x 1200 reference.
 * Painter then draws, in order: cells, contours and vents clipped to the frame, then the ticks,
 * caption and notes, title and legend. The legend rows, the note lines and the no-data rule
 * (negative altitude) are computed by the same helpers in layout and in drawing, so the two always
 * agree. ensureGuiApplication supplies the QGuiApplication that fonts need, and writePng encodes
 * to memory before handing the bytes to replaceFile.
 */
#include "maps/MapPainter.h"

#include "core/ReplaceFile.h"
#include "maps/MapText.h"
#include "maps/Terrain.h"

#include <QBuffer>

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

namespace maps {

namespace {

// Colours of the base map.
const QColor kNoDataColour(206, 220, 230);
const QColor kContourColour(100, 72, 48, 190);
const QColor kContourLabelColour(90, 62, 40);
const QColor kVentColour(20, 90, 200);
const QColor kInk(25, 25, 25);

// Lightness of shaded terrain: fully lit ground is white, ground facing away
// from the light keeps enough grey for the contour lines to read over it.
constexpr double kDarkestShade = 0.42;

constexpr double kPi = 3.14159265358979323846;

// Above this many vents, triangles would hide the values around them: the
// vents become small dots inside the outline of their zone.
constexpr std::size_t kManyVents = 12;

#ifndef QORVEL_VERSION
// This fallback string appears in the "Drawn by" note line when the build defines no version.
#define QORVEL_VERSION "unknown"
#endif

// Sizes in pixels of a 1600 x 1200 map, scaled with the picture.
struct Metrics {
    // Every font is built once from the scale. At 800 x 600 the scale is 0.5.
    explicit Metrics(double s) : scale(s)
    {
        title = font(34, 18, true);
        subtitle = font(24, 13, false);
        label = font(18, 11, false);
        legendTitle = font(20, 12, true);
        small = font(15, 10, false);
        caption = small;
        caption.setItalic(true);
    }
    // Converts a size given for the 1600-wide reference into this picture. At scale 0.5, the
    // 36-pixel margin becomes 18.
    double px(double pixelsAt1600) const { return pixelsAt1600 * scale; }
    // Text shrinks with the picture down to a size that still reads.
    QFont font(double pixels, int smallest, bool bold) const
    {
        QFont f(QStringLiteral("Sans Serif"));
        f.setStyleHint(QFont::SansSerif);
        // The floor keeps small text legible. At scale 0.5 the title would be 17 pixels, but its
        // smallest size, 18, wins.
        f.setPixelSize(std::max(smallest, static_cast<int>(std::lround(px(pixels)))));
        f.setBold(bold);
        return f;
    }
    double margin() const { return px(36); }
    double tick() const { return px(9); }
    double titleGap() const { return px(22); }
    double panelGap() const { return px(44); }
    double lineHeight(const QFont &f) const { return QFontMetricsF(f).height(); }

    double scale;
    QFont title, subtitle, label, legendTitle, small, caption;
};

// The layer's title, with its unit in parentheses when there is one.
QString legendHeading(const ColourLayer &layer)
{
    return layer.unit.isEmpty() ? layer.title : layer.title + QStringLiteral(" (") + layer.unit + ')';
}

// The category a categorical layer gives a value, null for none.
const ColourCategory *categoryOf(const ColourLayer &layer, double value)
{
    // Categories match only by exact equality, and the first match wins.
    for (const ColourCategory &category : layer.categories)
        if (category.value == value)
            return &category;
    return nullptr;
}

// The class a classed layer gives a value, null below the first.
const ColourClass *classOf(const ColourLayer &layer, double value)
{
    // The last class whose lower bound is not above the value wins. With classes listed in
    // ascending order, lower bounds 0, 0.05 and 0.5 give 0.07 the 0.05 class. A value below every
    // bound gets null.
    const ColourClass *found = nullptr;
    for (const ColourClass &colourClass : layer.classes)
        if (value >= colourClass.lower)
            found = &colourClass;
    return found;
}

// Whether the layer colours a cell of that value, and with what.
bool coloured(const ColourLayer &layer, double value)
{
    // Categories take precedence over everything else. Otherwise the value must exceed
    // transparentUpTo (NaN never does), and with classes it must also reach the first class.
    if (!layer.categories.empty())
        return categoryOf(layer, value) != nullptr;
    if (!(value > layer.transparentUpTo))
        return false;
    return layer.classes.empty() || classOf(layer, value) != nullptr;
}
QColor colourOf(const ColourLayer &layer, double value)
{
    // This dereferences the found category or class without checking it. Callers therefore only
    // ask for a colour where coloured() is true.
    if (!layer.categories.empty())
        return categoryOf(layer, value)->colour;
    if (!layer.classes.empty())
        return classOf(layer, value)->colour;
    // A flat or inverted range falls back to a span of 1, so the division is defined. The ramp
    // clamps whatever fraction results.
    const double span = layer.maximum > layer.minimum ? layer.maximum - layer.minimum : 1;
    return layer.ramp.at((value - layer.minimum) / span);
}

// The notes under the map, each wrapped at its separators to `width`, then
// the line that says what made the map and when.
std::vector<QString> noteLines(const MapScene &scene, const QFont &font, double width)
{
    // Pieces of a note are joined greedily at " · " until the next one would overrun the width. A
    // single piece wider than the width still stands alone on its line. Only each note's last line
    // is elided, with an ellipsis at the right.
    const QFontMetricsF fm(font);
    const QString separator = QStringLiteral(" \u00B7 ");
    std::vector<QString> lines;
    std::vector<QString> notes = scene.notes;
    // Adds the line naming the program, its version and today's UTC date. Layout and drawing both
    // call noteLines, so both count this line.
    notes.push_back(QStringLiteral("Drawn by QORVEL " QORVEL_VERSION " on ") +
                    QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
    for (const QString &note : notes) {
        QString line;
        for (const QString &piece : note.split(separator)) {
            const QString longer = line.isEmpty() ? piece : line + separator + piece;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                lines.push_back(line);
                line = piece;
            } else {
                line = longer;
            }
        }
        lines.push_back(fm.elidedText(line, Qt::ElideRight, width));
    }
    return lines;
}

// Any negative altitude counts as no data. Without an altitude grid there is none, and the legend
// gets no "No data" row.
bool hasNoData(const MapScene &scene)
{
    if (!scene.altitude)
        return false;
    for (int c = 0; c < scene.grid.ncols; ++c)
        for (int r = 0; r < scene.grid.nrows; ++r)
            if (scene.altitude[c][r] < 0)
                return true;
    return false;
}

// With an empty coordinate-system name there is no caption, and the layout reserves no room for
// one.
QString captionOf(const MapScene &scene)
{
    const std::string name = coordinateSystemName(scene.projection);
    if (name.empty())
        return {};
    return QStringLiteral("Coordinate system: ") + QString::fromStdString(name);
}

// Decimals that show every multiple of step.
int decimalsFor(double step)
{
    // Counts the decimals needed until step times a power of 10 is whole. For 0.25, 2.5 is not
    // whole but 25 is, so the answer is 2. The count stops at 6.
    int decimals = 0;
    while (decimals < 6 &&
           std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

// Multiples of step from the first >= low to the last <= high.
std::vector<double> multiplesWithin(double low, double high, double step)
{
    std::vector<double> values;
    // The 1e-9 slack keeps bounds that fall on a multiple despite rounding error. For low 100 and
    // step 20, 100 / 20 = 5 stays the first multiple even if computed as 5.0000000001.
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    for (double k = first; k <= last; ++k)
        values.push_back(k * step);
    return values;
}

// An empty relief starts with the minimum above the maximum, so any() is false until one valid
// altitude is seen.
struct Relief {
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    bool any() const { return minimum <= maximum; }
};

Relief reliefOf(const MapScene &scene)
{
    Relief relief;
    if (!scene.altitude)
        return relief;
    for (int c = 0; c < scene.grid.ncols; ++c) {
        for (int r = 0; r < scene.grid.nrows; ++r) {
            const double z = scene.altitude[c][r];
            // Only altitudes of zero and above count. Negative ones are no data.
            if (z >= 0) {
                relief.minimum = std::min(relief.minimum, z);
                relief.maximum = std::max(relief.maximum, z);
            }
        }
    }
    return relief;
}

QString contourLegendText(double interval)
{
    return QStringLiteral("Contour lines, ") + groupedNumber(interval, decimalsFor(interval)) +
           QStringLiteral(" m interval");
}

// The legend's symbol rows: (kind, text).
enum class Symbol { NoData, Vent, VentDot, VentZone, Contour };

// The rows come in a fixed order: no data, then vents, then contours. The contour row needs
// varying relief, the same condition drawContours checks. layoutFor uses these rows to size the
// legend, and drawLegend uses them to draw it.
std::vector<std::pair<Symbol, QString>> legendRows(const MapScene &scene, bool noData, const Relief &relief)
{
    std::vector<std::pair<Symbol, QString>> rows;
    if (noData)
        rows.emplace_back(Symbol::NoData, QStringLiteral("No data"));
    // Above kManyVents the legend shows a dot with the count and the dashed zone line. Otherwise
    // it shows one triangle, labelled in the singular or plural.
    if (scene.vents.size() > kManyVents) {
        rows.emplace_back(Symbol::VentDot, QStringLiteral("Vents (") +
                                               groupedNumber(double(scene.vents.size())) +
                                               QStringLiteral(")"));
        rows.emplace_back(Symbol::VentZone, QStringLiteral("Vent zone"));
    } else if (!scene.vents.empty()) {
        rows.emplace_back(Symbol::Vent,
                          scene.vents.size() == 1 ? QStringLiteral("Vent") : QStringLiteral("Vents"));
    }
    if (relief.any() && relief.maximum > relief.minimum)
        rows.emplace_back(Symbol::Contour,
                          contourLegendText(contourInterval(relief.minimum, relief.maximum)));
    return rows;
}

MapLayout layoutFor(const MapScene &scene, int width, int height, const Metrics &m, bool noData,
                    const Relief &relief)
{
    MapLayout layout;
    layout.scale = m.scale;
    // Only the lines that exist take room, and the gap under the title is dropped when neither
    // exists.
    const double titleHeight = (scene.title.isEmpty() ? 0 : m.lineHeight(m.title)) +
                               (scene.subtitle.isEmpty() ? 0 : m.lineHeight(m.subtitle));
    const double titleGap = titleHeight > 0 ? m.titleGap() : 0;
    // The y labels are rotated along the left edge, so the gutter takes one line's height, not the
    // width of a number.
    const double leftGutter = m.tick() + m.px(6) + m.lineHeight(m.label);
    // Notes are wrapped at the page width less both margins, the same width drawNotes uses. That
    // way the reserved lines match the drawn ones.
    const double notes = double(noteLines(scene, m.small, width - 2 * m.margin()).size());
    const double bottomGutter = m.tick() + m.px(4) + m.lineHeight(m.label) +
                                (captionOf(scene).isEmpty() ? 0 : m.px(10) + m.lineHeight(m.caption)) +
                                m.px(14) + notes * m.lineHeight(m.small);

    // The legend is as wide as its widest text, and never narrower than a
    // useful scale bar.
    QFontMetricsF label(m.label);
    // The legend's width is the widest of: the scaled 280-pixel minimum, the heading, and every
    // row's text plus 44 pixels for its symbol.
    double panel =
        std::max(m.px(280), QFontMetricsF(m.legendTitle).horizontalAdvance(legendHeading(scene.layer)));
    for (const auto &row : legendRows(scene, noData, relief))
        panel = std::max(panel, m.px(44) + label.horizontalAdvance(row.second));
    for (const ColourCategory &category : scene.layer.categories)
        panel = std::max(panel, m.px(44) + label.horizontalAdvance(category.label));
    for (const ColourClass &colourClass : scene.layer.classes)
        panel = std::max(panel, m.px(44) + label.horizontalAdvance(colourClass.label));

    // The space left for the map after margins, gutters, the legend and the title. It may be
    // negative on a tiny picture, so the room and the cell size have floors.
    const double availableWidth = width - 2 * m.margin() - leftGutter - m.panelGap() - panel;
    const double availableHeight = height - 2 * m.margin() - titleHeight - titleGap - bottomGutter;
    layout.room = QRectF(m.margin() + leftGutter, m.margin() + titleHeight + titleGap,
                         std::max(1.0, availableWidth), std::max(1.0, availableHeight));
    const int ncols = std::max(1, scene.grid.ncols), nrows = std::max(1, scene.grid.nrows);
    // Square cells at the larger size that fits both ways. With 500 x 400 pixels free and a 12 x
    // 10 grid, the sizes are min(41.7, 40) = 40, giving a 480 x 400 frame.
    layout.pixelsPerCell = std::max(1e-3, std::min(availableWidth / ncols, availableHeight / nrows));
    const double frameWidth = layout.pixelsPerCell * ncols;
    const double frameHeight = layout.pixelsPerCell * nrows;

    const double blockWidth = leftGutter + frameWidth + m.panelGap() + panel;
    const double blockHeight = titleHeight + titleGap + frameHeight + bottomGutter;
    // The block of gutter, frame, gap and legend is centred. When it overflows, it starts at the
    // edge instead of going off the page.
    const double left = std::max(0.0, (width - blockWidth) / 2) + leftGutter;
    const double top = std::max(0.0, (height - blockHeight) / 2) + titleHeight + titleGap;
    layout.frame = QRectF(left, top, frameWidth, frameHeight);
    // The legend starts one gap right of the frame at the frame's top, and reaches down to the
    // bottom margin.
    layout.legend = QRectF(layout.frame.right() + m.panelGap(), top, panel, height - m.margin() - top);
    return layout;
}

// Two rounds of corner cutting (Chaikin 1974, "An algorithm for high-speed
// curve generation"): lines traced through terrain of whole metres bend at
// every cell; cut, they read as contours do on a printed map. The ends of an
// open line stay where they are.
QPolygonF smoothed(const QPolygonF &line, bool closed)
{
    // Each round replaces every segment with its points at one quarter and three quarters. For
    // example, (0,0)–(4,0) becomes (1,0) and (3,0). Lines of two points or fewer are returned
    // unchanged.
    QPolygonF current = line;
    for (int round = 0; round < 2 && current.size() > 2; ++round) {
        QPolygonF next;
        next.reserve(2 * current.size());
        // For a closed line the repeated last point is left out of n, so the index (i + 1) % n
        // wraps back to the first point.
        const int n = current.size() - (closed ? 1 : 0); // a closed line repeats its first point
        if (!closed)
            next << current.front();
        for (int i = 0; i < (closed ? n : n - 1); ++i) {
            const QPointF a = current[i], b = current[(i + 1) % n];
            next << a * 0.75 + b * 0.25 << a * 0.25 + b * 0.75;
        }
        // A closed line is closed again with its new first point. An open line gets its original
        // last point back, to match the first one kept above.
        if (closed)
            next << next.front();
        else
            next << current.back();
        current = next;
    }
    return current;
}

// The grid contour lines are traced on. Cells smaller than two pixels are
// averaged in blocks of `block` x `block`: finer detail would draw noise.
// Larger cells are smoothed with a 1-2-1 kernel, since a line traced through
// terrain stored in whole metres steps at every cell. No-data cells stay
// no-data and do not count in the means.
struct TracedGrid {
    // The block count rounds up, so 12 columns in blocks of 5 give 3 traced columns, the last from
    // 2 columns only. Every value starts at -1, meaning no data.
    TracedGrid(double **altitude, int cols, int rows, int block)
        : ncols((cols + block - 1) / block), nrows((rows + block - 1) / block),
          values(static_cast<std::size_t>(ncols), std::vector<double>(static_cast<std::size_t>(nrows), -1))
    {
        for (int c = 0; c < ncols; ++c) {
            for (int r = 0; r < nrows; ++r) {
                // With block 1 each cell is smoothed in place. A no-data cell is skipped, so it
                // stays -1 rather than taking its neighbours' mean.
                const bool smooth = block == 1;
                if (smooth && altitude[c][r] < 0)
                    continue;
                const int c0 = smooth ? c - 1 : c * block, c1 = smooth ? c + 2 : (c + 1) * block;
                const int r0 = smooth ? r - 1 : r * block, r1 = smooth ? r + 2 : (r + 1) * block;
                double sum = 0, weights = 0;
                for (int cc = std::max(0, c0); cc < std::min(cols, c1); ++cc) {
                    for (int rr = std::max(0, r0); rr < std::min(rows, r1); ++rr) {
                        if (altitude[cc][rr] < 0)
                            continue;
                        // The 1-2-1 kernel in both directions weighs the centre 4, the side
                        // neighbours 2 and the corners 1. Missing or no-data neighbours simply
                        // drop out of both sums.
                        const double w = smooth ? (cc == c ? 2 : 1) * (rr == r ? 2 : 1) : 1;
                        sum += w * altitude[cc][rr];
                        weights += w;
                    }
                }
                // A block or neighbourhood with no valid cell keeps -1.
                if (weights > 0)
                    values[c][r] = sum / weights;
            }
            // columns points into each inner vector of values, giving contourLines the double**
            // view it reads. values must not be resized after this.
            columns.push_back(values[c].data());
        }
    }
    int ncols, nrows;
    std::vector<std::vector<double>> values;
    std::vector<double *> columns;
};

// ---- Drawing --------------------------------------------------------------

class Painter {
public:
    // Members are set up in declaration order. metrics, noData and relief come before layout,
    // which needs them. The scale is the smaller ratio to 1600 x 1200.
    Painter(const MapScene &s, QImage &image)
        : scene(s), ncols(s.grid.ncols), nrows(s.grid.nrows),
          metrics(std::min(image.width() / 1600.0, image.height() / 1200.0)), noData(hasNoData(s)),
          relief(reliefOf(s)), layout(layoutFor(s, image.width(), image.height(), metrics, noData, relief)),
          p(&image)
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
    }

    void paint()
    {
        // Map content needs a grid and altitudes. It is clipped to the frame so that smoothed
        // lines, symbols and labels near the edge do not spill into the gutters. The frame, title
        // and legend are drawn in every case.
        if (ncols > 0 && nrows > 0 && scene.altitude) {
            p.save();
            p.setClipRect(layout.frame);
            drawCells();
            drawContours();
            drawVents();
            p.restore();
        }
        drawFrameAndTicks();
        drawTitle();
        drawLegend();
    }

private:
    const MapScene &scene;
    const int ncols, nrows;
    const Metrics metrics;
    const bool noData;
    const Relief relief;
    const MapLayout layout;
    QPainter p;
    // Collects the rectangles of the vents and of the contour labels already placed. placeLabel
    // rejects any label that would overlap one of them.
    std::vector<QRectF> taken; // places of contour labels and vents

    double pixelsPerMetre() const { return layout.pixelsPerCell / scene.grid.cellsize; }
    // Row 0 lies at the frame's top. Cell (0, 0)'s centre is half a cell in from the top-left
    // corner.
    QPointF centreOf(double col, double row) const
    {
        return {layout.frame.left() + (col + 0.5) * layout.pixelsPerCell,
                layout.frame.top() + (row + 0.5) * layout.pixelsPerCell};
    }
    // This uses the same public test as callers of layerColours, so the cells, the label avoidance
    // and outside users all agree on which cells carry colour.
    bool hasLayer(int col, int row) const { return layerColours(scene, col, row); }

    // Cells drawn one pixel each, then stretched over the frame: the shade
    // smoothly, no data and the layer cell by cell so that a cell's colour is
    // the value the legend gives.
    void drawCells()
    {
        // hillshade gives one value per cell in row-major order. A negative value marks no data,
        // drawn in the no-data colour on both images.
        const std::vector<float> shade = hillshade(scene.altitude, ncols, nrows, scene.grid.cellsize);
        QImage terrain(ncols, nrows, QImage::Format_RGB32);
        QImage cells(ncols, nrows, QImage::Format_ARGB32_Premultiplied);
        cells.fill(Qt::transparent);
        const ColourLayer &layer = scene.layer;
        for (int r = 0; r < nrows; ++r) {
            auto *shadeLine = reinterpret_cast<QRgb *>(terrain.scanLine(r));
            auto *cellLine = reinterpret_cast<QRgb *>(cells.scanLine(r));
            for (int c = 0; c < ncols; ++c) {
                const float h = shade[static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols) +
                                      static_cast<std::size_t>(c)];
                if (h < 0) {
                    shadeLine[c] = kNoDataColour.rgb();
                    cellLine[c] = kNoDataColour.rgb();
                    continue;
                }
                // The shade h runs from 0 to 1 and maps to grey from 255 * 0.42 ≈ 107 up to white.
                const int grey =
                    static_cast<int>(std::lround(255 * (kDarkestShade + (1 - kDarkestShade) * h)));
                shadeLine[c] = qRgb(grey, grey, grey);
                // Cells without a layer value stay transparent in cells, so the terrain shows
                // through them.
                if (!hasLayer(c, r))
                    continue;
                cellLine[c] = colourOf(layer, layer.value(c, r)).rgb();
            }
        }
        const QRectF &frame = layout.frame;
        // At one pixel per cell or more, the terrain is scaled smoothly but the cells are not.
        // Each cell therefore shows exactly its legend colour, with sharp edges.
        if (layout.pixelsPerCell >= 1) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(frame, terrain);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(frame, cells);
        } else {
            // Many cells to a pixel: averaged, not sampled.
            const QSize size(std::max(1, int(std::lround(frame.width()))),
                             std::max(1, int(std::lround(frame.height()))));
            // Below one pixel per cell, both images are shrunk smoothly to the frame's rounded
            // size and drawn unscaled at its corner.
            p.drawImage(frame.topLeft(),
                        terrain.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            p.drawImage(frame.topLeft(), cells.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }

    void drawContours()
    {
        // Without any valid altitude, or on flat ground, there are no levels to trace.
        if (!relief.any() || !(relief.maximum > relief.minimum))
            return;
        const double interval = contourInterval(relief.minimum, relief.maximum);
        std::vector<double> levels = multiplesWithin(relief.minimum, relief.maximum, interval);
        // The block size is floor(2 / pixelsPerCell), at least 1. At 0.5 pixels per cell, 4 x 4
        // cells are averaged; at 1.5, the cells are smoothed one by one.
        const int block = std::max(1, static_cast<int>(std::floor(2 / layout.pixelsPerCell)));
        TracedGrid traced(scene.altitude, ncols, nrows, block);
        double **grid = traced.columns.data();
        const int gridCols = traced.ncols, gridRows = traced.nrows;
        const std::vector<ContourLine> lines = contourLines(grid, gridCols, gridRows, levels);

        // From the traced grid's centres to the map's cells.
        auto toMap = [&](const ContourPoint &point) {
            // A traced point counts in traced cells. Block x's centre lies at map column (x + 0.5)
            // * block - 0.5; with block 4, x = 0 gives 1.5, the middle of columns 0 to 3.
            return centreOf((point.x + 0.5) * block - 0.5, (point.y + 0.5) * block - 0.5);
        };
        std::vector<QPolygonF> polygons;
        polygons.reserve(lines.size());
        p.setPen(
            QPen(kContourColour, std::max(0.8, metrics.px(1.3)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (const ContourLine &line : lines) {
            QPolygonF polygon;
            polygon.reserve(int(line.points.size()));
            for (const ContourPoint &point : line.points)
                polygon << toMap(point);
            polygon = smoothed(polygon, line.closed);
            p.drawPolyline(polygon);
            polygons.push_back(std::move(polygon));
        }

        // Vents first: labels keep off them.
        for (const MapVent &vent : scene.vents)
            taken.push_back(ventBounds(vent));
        labelContours(lines, polygons, interval);
    }

    // One label on the longest line of every second level, where it lies
    // straight enough, off the colour layer and clear of other labels.
    void labelContours(const std::vector<ContourLine> &lines, const std::vector<QPolygonF> &polygons,
                       double interval)
    {
        // Lengths are measured on the smoothed polygons as drawn. Lines are then visited longest
        // first, so each level's label goes on its longest line that has room.
        const QFontMetricsF fm(metrics.small);
        const int decimals = decimalsFor(interval);
        std::set<double> done;
        std::vector<std::size_t> order(lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::vector<double> lengths(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (int k = 1; k < polygons[i].size(); ++k)
                lengths[i] += std::hypot(polygons[i][k].x() - polygons[i][k - 1].x(),
                                         polygons[i][k].y() - polygons[i][k - 1].y());
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
        const double twice = 2 * interval;
        for (std::size_t i : order) {
            const double level = lines[i].level;
            const double ratio = level / twice;
            // Only levels that are whole multiples of twice the interval get a label. With a 20 m
            // interval, 40 and 80 qualify but 60 does not (60 / 40 = 1.5). done keeps each level
            // to a single label.
            if (std::abs(ratio - std::round(ratio)) > 1e-6 || done.count(level))
                continue;
            const QString text = groupedNumber(level, decimals);
            const double textWidth = fm.horizontalAdvance(text);
            // A line shorter than four text widths is too short to carry a label.
            if (lengths[i] < 4 * textWidth)
                continue;
            // Positions along the line are tried from the middle outwards. The first one that
            // passes every check is used.
            for (double along : {0.5, 0.3, 0.7, 0.15, 0.85}) {
                if (placeLabel(polygons[i], lengths[i], along, text, textWidth, fm)) {
                    done.insert(level);
                    break;
                }
            }
        }
    }

    bool placeLabel(const QPolygonF &line, double length, double along, const QString &text, double textWidth,
                    const QFontMetricsF &fm)
    {
        // Walks the segments until the distance falls inside one, then interpolates within it.
        // Distances are clamped to the line, so text near an end cannot fall off.
        auto pointAt = [&](double distance) {
            distance = std::clamp(distance, 0.0, length);
            for (int k = 1; k < line.size(); ++k) {
                const double piece = std::hypot(line[k].x() - line[k - 1].x(), line[k].y() - line[k - 1].y());
                if (distance <= piece && piece > 0)
                    return line[k - 1] + (line[k] - line[k - 1]) * (distance / piece);
                distance -= piece;
            }
            return line.back();
        };
        const double middle = along * length;
        const QPointF a = pointAt(middle - textWidth / 2), b = pointAt(middle + textWidth / 2);
        const QPointF centre = pointAt(middle);
        // The text follows a line that bends little under it, upright.
        if (std::hypot(b.x() - a.x(), b.y() - a.y()) < 0.85 * textWidth)
            return false;
        double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / kPi;
        // The angle is folded into [-90, 90], so text is never drawn upside down.
        if (angle > 90)
            angle -= 180;
        else if (angle < -90)
            angle += 180;

        QTransform place;
        place.translate(centre.x(), centre.y());
        place.rotate(angle);
        const QRectF box(-textWidth / 2 - metrics.px(3), -fm.height() / 2, textWidth + metrics.px(6),
                         fm.height());
        const QRectF bounds = place.mapRect(box);
        // The rotated box must lie 4 scaled pixels inside the frame.
        if (!layout.frame.adjusted(metrics.px(4), metrics.px(4), -metrics.px(4), -metrics.px(4))
                 .contains(bounds))
            return false;
        for (const QRectF &other : taken)
            if (other.intersects(bounds))
                return false;
        // Off the colour layer, which the labels would hide.
        for (const QPointF &corner :
             {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight(), centre}) {
            // Every corner and the centre are mapped back to a cell. A point on a coloured cell
            // rejects the place.
            const int col =
                static_cast<int>(std::floor((corner.x() - layout.frame.left()) / layout.pixelsPerCell));
            const int row =
                static_cast<int>(std::floor((corner.y() - layout.frame.top()) / layout.pixelsPerCell));
            if (col >= 0 && row >= 0 && col < ncols && row < nrows && hasLayer(col, row))
                return false;
        }
        // The box is recorded before drawing, so later labels avoid this one.
        taken.push_back(bounds);

        QPainterPath path;
        path.addText(-textWidth / 2, fm.ascent() - fm.height() / 2, metrics.small, text);
        p.save();
        p.setTransform(place, true);
        // A wide, nearly opaque white stroke is drawn first, and the filled text goes over it. The
        // result is a halo that keeps the text legible over contours and shade.
        p.setPen(QPen(QColor(255, 255, 255, 230), metrics.px(4), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(kContourLabelColour);
        p.drawPath(path);
        p.restore();
        return true;
    }

    QPolygonF triangle(QPointF centre, double size) const
    {
        // 0.866 is the height of an equilateral triangle with unit side. The centre sits two
        // thirds of the height below the apex, at the triangle's centroid.
        const double h = size * 0.866;
        return QPolygonF({centre + QPointF(0, -h * 2 / 3), centre + QPointF(size / 2, h / 3),
                          centre + QPointF(-size / 2, h / 3)});
    }
    QPolygonF ventShape(const MapVent &vent) const
    {
        return triangle(centreOf(vent.col, vent.row), metrics.px(22));
    }
    void drawVentSymbol(const QPolygonF &shape)
    {
        p.setPen(QPen(Qt::white, metrics.px(1.8), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(kVentColour);
        p.drawPolygon(shape);
    }

    bool manyVents() const { return scene.vents.size() > kManyVents; }
    QRectF dotAt(QPointF centre) const
    {
        const double d = metrics.px(9);
        return {centre - QPointF(d / 2, d / 2), QSizeF(d, d)};
    }
    QRectF ventBounds(const MapVent &vent) const
    {
        // These bounds match what drawVents draws: a dot when there are many vents, a triangle
        // otherwise.
        return manyVents() ? dotAt(centreOf(vent.col, vent.row)) : ventShape(vent).boundingRect();
    }
    void drawVentDot(const QRectF &dot)
    {
        p.setPen(QPen(Qt::white, metrics.px(1.2)));
        p.setBrush(kVentColour);
        p.drawEllipse(dot);
    }
    QPen ventZonePen() const
    {
        return QPen(kVentColour, std::max(1.0, metrics.px(2.2)), Qt::DashLine, Qt::FlatCap, Qt::RoundJoin);
    }

    // The convex hull of the vents' centres (Andrew's monotone chain), closed.
    QPolygonF ventZone() const
    {
        // Points are sorted by x, then y, and duplicates are removed, since vents in one cell
        // share a centre. Fewer than three distinct points give no zone.
        std::vector<QPointF> points;
        for (const MapVent &vent : scene.vents)
            points.push_back(centreOf(vent.col, vent.row));
        std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) {
            return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
        });
        points.erase(std::unique(points.begin(), points.end()), points.end());
        if (points.size() < 3)
            return {};
        auto turn = [](const QPointF &o, const QPointF &a, const QPointF &b) {
            return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
        };
        std::vector<QPointF> hull(2 * points.size());
        std::size_t k = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Builds the first chain. A point that does not make a positive turn is dropped, which
            // also drops collinear points.
            while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
                --k;
            hull[k++] = points[i];
        }
        // The second chain runs back from the second-to-last point. lower = k + 1 stops it from
        // popping the first chain's points. The hull ends with the first point repeated.
        for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
            while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
                --k;
            hull[k++] = points[i];
        }
        hull.resize(k);
        // Collinear vents leave only two corners plus the repeat, so no zone is drawn for them.
        if (hull.size() < 4) // three corners and the first again
            return {};
        return QPolygonF(QVector<QPointF>(hull.begin(), hull.end()));
    }

    void drawVents()
    {
        // Up to kManyVents vents are drawn as triangles. More are drawn as dots over the dashed
        // outline of their zone.
        if (!manyVents()) {
            for (const MapVent &vent : scene.vents)
                drawVentSymbol(ventShape(vent));
            return;
        }
        const QPolygonF zone = ventZone();
        if (!zone.isEmpty()) {
            p.setPen(ventZonePen());
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(zone);
        }
        for (const MapVent &vent : scene.vents)
            drawVentDot(dotAt(centreOf(vent.col, vent.row)));
    }

    // Ticks outwards on every side at round map coordinates, labelled below
    // and on the left (along the edge, as the coordinate runs).
    void drawFrameAndTicks()
    {
        const QRectF &frame = layout.frame;
        p.setPen(QPen(kInk, std::max(1.0, metrics.px(1.6))));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        // The frame is drawn in every case, but ticks need a positive cell size and a grid.
        if (!(scene.grid.cellsize > 0) || ncols <= 0 || nrows <= 0)
            return;
        const double xMin = scene.grid.xllcorner, xMax = xMin + ncols * scene.grid.cellsize;
        const double yMin = scene.grid.yllcorner, yMax = yMin + nrows * scene.grid.cellsize;
        const QFontMetricsF fm(metrics.label);
        p.setFont(metrics.label);
        const double tick = metrics.tick();

        // Labels stand centred on their ticks, moved inwards along the edge
        // where they would overrun its ends, so that every tick has one; the
        // step is the first round one at which they keep apart.
        struct AxisLabel {
            double tick;   // pixels along the edge from its start
            double centre; // of the text, pixels along the edge
            QString text;
            double width;
        };
        // along is the tick's position in pixels along the edge. The text's centre is clamped to
        // stay between from and to. If the range is narrower than the text, the text centres in
        // the range.
        auto labelsFor = [&](double low, double high, double step, double pixels, double from, double to) {
            std::vector<AxisLabel> labels;
            for (double v : multiplesWithin(low, high, step)) {
                const QString text = groupedNumber(v, decimalsFor(step));
                const double w = fm.horizontalAdvance(text);
                const double along = (v - low) / (high - low) * pixels;
                const double centre =
                    to - from < w ? (from + to) / 2 : std::clamp(along, from + w / 2, to - w / 2);
                labels.push_back({along, centre, text, w});
            }
            return labels;
        };
        // Neighbouring labels need a scaled gap of 16 pixels between their text edges.
        auto apart = [&](const std::vector<AxisLabel> &labels) {
            for (std::size_t i = 1; i < labels.size(); ++i)
                if (labels[i].centre - labels[i].width / 2 <
                    labels[i - 1].centre + labels[i - 1].width / 2 + metrics.px(16))
                    return false;
            return true;
        };
        auto axis = [&](double low, double high, double pixels, double from, double to) {
            // The step starts at the smallest round value of at least a sixth of the extent. It
            // grows round step by round step until the labels keep apart, with at most 60 tries.
            double step = roundStepAtLeast((high - low) / 6);
            std::vector<AxisLabel> labels = labelsFor(low, high, step, pixels, from, to);
            for (int guard = 0; guard < 60 && !apart(labels); ++guard) {
                step = nextRoundStep(step);
                labels = labelsFor(low, high, step, pixels, from, to);
            }
            return labels;
        };

        // Below the frame: from under the vertical labels to half-way into the legend's gap.
        for (const AxisLabel &label :
             axis(xMin, xMax, frame.width(), -metrics.px(30), frame.width() + metrics.panelGap() / 2)) {
            const double x = frame.left() + label.tick;
            p.drawLine(QPointF(x, frame.bottom()), QPointF(x, frame.bottom() + tick));
            p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.top() - tick));
            p.drawText(QPointF(frame.left() + label.centre - label.width / 2,
                               frame.bottom() + tick + metrics.px(3) + fm.ascent()),
                       label.text);
        }
        // Left of the frame, along it: from its foot (the first x label's corner
        // stays free) up to half-way into the title's gap.
        for (const AxisLabel &label :
             axis(yMin, yMax, frame.height(), 0, frame.height() + metrics.titleGap() / 2)) {
            // The y ticks count up from the frame's foot. Every tick is repeated on the right
            // edge.
            const double y = frame.bottom() - label.tick;
            p.drawLine(QPointF(frame.left(), y), QPointF(frame.left() - tick, y));
            p.drawLine(QPointF(frame.right(), y), QPointF(frame.right() + tick, y));
            p.save();
            // After rotating by -90 degrees, the text reads upwards along the left edge. It is
            // centred at label.centre above the foot.
            p.translate(frame.left() - tick - metrics.px(5) - fm.descent(), frame.bottom() - label.centre);
            p.rotate(-90);
            p.drawText(QPointF(-label.width / 2, 0), label.text);
            p.restore();
        }

        const QString caption = captionOf(scene);
        if (!caption.isEmpty()) {
            p.setFont(metrics.caption);
            p.setPen(QColor(70, 70, 70));
            // The caption sits under the x labels, with the same offsets layoutFor reserved in the
            // bottom gutter.
            const double y = frame.bottom() + tick + metrics.px(4) + fm.height() + metrics.px(10) +
                             QFontMetricsF(metrics.caption).ascent();
            p.drawText(QPointF(frame.left(), y), caption);
        }
        drawNotes();
    }

    // The notes, from the foot of the page up.
    void drawNotes()
    {
        const double pageWidth = p.device()->width();
        const std::vector<QString> lines = noteLines(scene, metrics.small, pageWidth - 2 * metrics.margin());
        const QFontMetricsF fm(metrics.small);
        // The notes are placed so their last line ends at the bottom margin. They move up to just
        // under the caption when that is higher, which is the smaller y of the two.
        double y = p.device()->height() - metrics.margin() - double(lines.size()) * fm.height();
        // Right under the caption when the map leaves room below it.
        const double belowCaption =
            layout.frame.bottom() + metrics.tick() + metrics.px(4) + QFontMetricsF(metrics.label).height() +
            (captionOf(scene).isEmpty() ? 0 : metrics.px(10) + fm.height()) + metrics.px(14);
        y = std::min(y, belowCaption);
        p.setFont(metrics.small);
        p.setPen(QColor(60, 60, 60));
        for (const QString &line : lines) {
            p.drawText(QPointF(metrics.margin(), y + fm.ascent()), line);
            y += fm.height();
        }
    }

    void drawTitle()
    {
        // The title is built upwards from the frame's top, one gap above it when there is any
        // title. Both lines are elided to the width from the frame's left to the legend's right.
        double y =
            layout.frame.top() - (scene.title.isEmpty() && scene.subtitle.isEmpty() ? 0 : metrics.titleGap());
        const double width = layout.legend.right() - layout.frame.left();
        p.setPen(kInk);
        // Bottom up from the frame.
        if (!scene.subtitle.isEmpty()) {
            const QFontMetricsF fm(metrics.subtitle);
            p.setFont(metrics.subtitle);
            p.setPen(QColor(60, 60, 60));
            p.drawText(QPointF(layout.frame.left(), y - fm.descent()),
                       fm.elidedText(scene.subtitle, Qt::ElideRight, width));
            y -= fm.height();
        }
        if (!scene.title.isEmpty()) {
            const QFontMetricsF fm(metrics.title);
            p.setFont(metrics.title);
            p.setPen(kInk);
            p.drawText(QPointF(layout.frame.left(), y - fm.descent()),
                       fm.elidedText(scene.title, Qt::ElideRight, width));
        }
    }

    // Top down: the layer's scale and the symbols; bottom up from the frame's
    // foot: the scale bar and the north arrow (below the legend when the map
    // is too low for both).
    void drawLegend()
    {
        const QRectF &box = layout.legend;
        const ColourLayer &layer = scene.layer;
        double y = box.top();
        const QFontMetricsF titleFm(metrics.legendTitle), fm(metrics.label);
        p.setFont(metrics.legendTitle);
        p.setPen(kInk);
        p.drawText(QPointF(box.left(), y + titleFm.ascent()), legendHeading(layer));
        y += titleFm.height() + metrics.px(12);

        p.setFont(metrics.label);
        // Each legend row is 1.6 label lines high, and its symbol and text are centred on the
        // row's middle.
        const double rowHeight = fm.height() * 1.6;
        const double symbolWidth = metrics.px(30);
        auto rowText = [&](double middle, const QString &text) {
            p.setPen(kInk);
            p.drawText(QPointF(box.left() + symbolWidth + metrics.px(14),
                               middle + fm.ascent() / 2 - fm.descent() / 2),
                       text);
        };
        auto swatch = [&](double middle, const QColor &colour, const QColor &edge) {
            p.setPen(QPen(edge, std::max(1.0, metrics.px(1))));
            p.setBrush(colour);
            p.drawRect(QRectF(box.left(), middle - metrics.px(10), symbolWidth, metrics.px(20)));
        };

        if (!layer.categories.empty()) {
            for (const ColourCategory &category : layer.categories) {
                swatch(y + rowHeight / 2, category.colour, kInk);
                rowText(y + rowHeight / 2, category.label);
                y += rowHeight;
            }
            y += metrics.px(14);
        } else if (!layer.classes.empty()) {
            // Classes are listed highest first, so the top of the legend shows the largest values.
            for (auto it = layer.classes.rbegin(); it != layer.classes.rend(); ++it) {
                swatch(y + rowHeight / 2, it->colour, kInk);
                rowText(y + rowHeight / 2, it->label);
                y += rowHeight;
            }
            y += metrics.px(14);
        } else {
            // A layer without categories or classes gets the continuous bar. The symbols start
            // half a line plus 26 scaled pixels below the bar's foot.
            y = drawColourBar(y) + fm.height() / 2 + metrics.px(26);
        }

        // The rows are the same ones legendRows gave layoutFor, so every text fits the width
        // reserved for it.
        for (const auto &row : legendRows(scene, noData, relief)) {
            const QPointF middle(box.left() + symbolWidth / 2, y + rowHeight / 2);
            switch (row.first) {
            case Symbol::NoData:
                swatch(middle.y(), kNoDataColour, QColor(120, 120, 120));
                break;
            case Symbol::Vent:
                drawVentSymbol(triangle(middle, metrics.px(22)));
                break;
            case Symbol::VentDot:
                drawVentDot(dotAt(middle));
                break;
            case Symbol::VentZone:
                p.setPen(ventZonePen());
                p.drawLine(QPointF(box.left(), middle.y()), QPointF(box.left() + symbolWidth, middle.y()));
                break;
            case Symbol::Contour:
                p.setPen(QPen(kContourColour, std::max(0.8, metrics.px(1.8))));
                p.drawLine(QPointF(box.left(), middle.y()), QPointF(box.left() + symbolWidth, middle.y()));
                break;
            }
            rowText(middle.y(), row.second);
            y += rowHeight;
        }
        // The north arrow and scale bar start at least 20 scaled pixels below the last row.
        drawNorthArrowAndScale(y + metrics.px(20));
    }

    // The ramp from the top (maximum) down, a pixel row per colour, with
    // round values beside it; returns the bar's foot.
    double drawColourBar(double top)
    {
        const QRectF &box = layout.legend;
        const ColourLayer &layer = scene.layer;
        const QFontMetricsF fm(metrics.label);
        const double barWidth = metrics.px(28);
        const double barHeight = std::clamp(0.4 * layout.frame.height(), metrics.px(120), metrics.px(300));
        // The bar is one pixel row per colour, from t = 1 at the top to t = 0 at the foot, then
        // stretched over barRect. Its height is 40% of the frame, kept between 120 and 300 scaled
        // pixels.
        const int rows = std::max(2, static_cast<int>(std::lround(barHeight)));
        QImage bar(1, rows, QImage::Format_RGB32);
        for (int i = 0; i < rows; ++i)
            bar.setPixel(0, i, layer.ramp.at(1 - double(i) / (rows - 1)).rgb());
        const QRectF barRect(box.left(), top + fm.height() / 2, barWidth, barHeight);
        p.drawImage(barRect, bar);
        p.setPen(QPen(kInk, std::max(1.0, metrics.px(1))));
        p.setBrush(Qt::NoBrush);
        p.drawRect(barRect);
        const double span = layer.maximum > layer.minimum ? layer.maximum - layer.minimum : 1;
        // Ticks go at round values of at least a fifth of the span, with ty measured up from the
        // bar's foot.
        const double step = roundStepAtLeast(span / 5);
        for (double v : multiplesWithin(layer.minimum, layer.minimum + span, step)) {
            const double ty = barRect.bottom() - (v - layer.minimum) / span * barHeight;
            p.drawLine(QPointF(barRect.right(), ty), QPointF(barRect.right() + metrics.tick() * 0.7, ty));
            p.drawText(QPointF(barRect.right() + metrics.tick() + metrics.px(4),
                               ty + fm.ascent() / 2 - fm.descent() / 2),
                       groupedNumber(v, decimalsFor(step)));
        }
        return barRect.bottom();
    }

    void drawNorthArrowAndScale(double topLimit)
    {
        const QRectF &box = layout.legend;
        const QFontMetricsF fm(metrics.label);
        const double arrowHeight = metrics.px(64);
        const double barHeight = metrics.px(9);
        const double blockHeight =
            fm.height() + arrowHeight + metrics.px(30) + barHeight + metrics.px(6) + fm.height();
        // The block aims to end at the frame's foot. It is never placed above topLimit, so a full
        // legend pushes it below the frame.
        const double top = std::max(topLimit, layout.frame.bottom() - blockHeight);

        // North arrow: a half-filled arrowhead under an N.
        const double cx = box.left() + metrics.px(22);
        p.setFont(metrics.legendTitle);
        p.setPen(kInk);
        const QFontMetricsF nFm(metrics.legendTitle);
        const double nWidth = nFm.horizontalAdvance(QStringLiteral("N"));
        p.drawText(QPointF(cx - nWidth / 2, top + nFm.ascent()), QStringLiteral("N"));
        const double tip = top + nFm.height() + metrics.px(2);
        const double base = tip + arrowHeight;
        const double half = metrics.px(14);
        // The notch splits the arrowhead into a left half filled with ink and a right half filled
        // white.
        const QPointF notch(cx, base - arrowHeight * 0.28);
        p.setPen(QPen(kInk, std::max(1.0, metrics.px(1.4)), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(cx, tip), notch, QPointF(cx - half, base)}));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(cx, tip), QPointF(cx + half, base), notch}));

        // Scale bar: the longest round length that fits the legend's width,
        // in four black and white parts.
        if (!(scene.grid.cellsize > 0))
            return;
        // The longest length that fits the legend's width, less 40 scaled pixels, converted from
        // pixels to metres. roundStepAtMost then takes the round length that does not exceed it.
        const double maxMetres = (box.width() - metrics.px(40)) / pixelsPerMetre();
        if (!(maxMetres > 0))
            return;
        const double metres = roundStepAtMost(maxMetres);
        const double length = metres * pixelsPerMetre();
        const double barTop = base + metrics.px(30);
        p.setPen(QPen(kInk, std::max(1.0, metrics.px(1.2))));
        for (int part = 0; part < 4; ++part) {
            p.setBrush(part % 2 == 0 ? kInk : QColor(Qt::white));
            p.drawRect(QRectF(box.left() + part * length / 4, barTop, length / 4, barHeight));
        }
        // From 1000 m up, the labels are in kilometres. For example, 2000 m gives 0, 1 and 2 km.
        const bool km = metres >= 1000;
        const double unit = km ? 1000 : 1;
        p.setFont(metrics.label);
        p.setPen(kInk);
        const double textY = barTop + barHeight + metrics.px(6) + fm.ascent();
        const QString zero = QStringLiteral("0");
        // Each label is centred under the bar's start, its middle and its end. Only the end label
        // carries the unit.
        p.drawText(QPointF(box.left() - fm.horizontalAdvance(zero) / 2, textY), zero);
        const QString mid = QString::number(metres / 2 / unit, 'g', 4);
        p.drawText(QPointF(box.left() + length / 2 - fm.horizontalAdvance(mid) / 2, textY), mid);
        const QString end = QString::number(metres / unit, 'g', 4);
        p.drawText(QPointF(box.left() + length - fm.horizontalAdvance(end) / 2, textY),
                   end + (km ? QStringLiteral(" km") : QStringLiteral(" m")));
    }
};

QtMessageHandler previousMessageHandler = nullptr;

// Debug, info and warning messages are dropped. Critical and fatal ones go on to the handler that
// was active before, when there was one.
void dropStartWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && previousMessageHandler)
        previousMessageHandler(type, context, message);
}

} // namespace

// The column and row must lie inside the grid. Cells without a layer function, or on no-data
// altitude, are never coloured.
bool layerColours(const MapScene &scene, int col, int row)
{
    if (!scene.layer.value || (scene.altitude && scene.altitude[col][row] < 0))
        return false;
    return coloured(scene.layer, scene.layer.value(col, row));
}

// Uses the same scale formula and inputs as Painter. The layout returned here therefore places
// cells exactly where paintMap draws them.
MapLayout layoutMap(const MapScene &scene, int width, int height)
{
    const Metrics metrics(std::min(width / 1600.0, height / 1200.0));
    return layoutFor(scene, width, height, metrics, hasNoData(scene), reliefOf(scene));
}

QImage paintMap(const MapScene &scene, int width, int height)
{
    // The image is opaque and starts white, so only what is drawn on it shows.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    Painter(scene, image).paint();
    return image;
}

void ensureGuiApplication()
{
    // An application that already exists is reused, with its own platform.
    if (QGuiApplication::instance())
        return;
    // The map draws into an image: no platform with windows is wanted, and
    // none may be reachable.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps argc and argv for its whole life, so they are static here.
    static int argc = 1;
    static char name[] = "qorvel";
    static char *argv[] = {name, nullptr};
    // The start-up's warnings (no XDG_RUNTIME_DIR for a daemon or root) are
    // about a desktop session a picture does not use; errors still show.
    previousMessageHandler = qInstallMessageHandler(dropStartWarnings);
    // Created once and never deleted, so it lives as long as the process.
    static QGuiApplication *application = new QGuiApplication(argc, argv);
    // The earlier handler is restored once start-up is over, so later warnings reach it again.
    qInstallMessageHandler(previousMessageHandler);
    (void)application;
}

bool writePng(const QImage &image, const std::string &path, std::string &error)
{
    // The image is encoded to memory first, so a failed encode never reaches the file on disk.
    // replaceFile then writes the bytes and reports its own errors.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        const std::string reason = writer.errorString().toStdString();
        // Errors take the form "path: reason" on one line. An empty reason from the writer is
        // replaced with a fixed text.
        error = path +
                ": cannot be encoded as PNG: " + (reason.empty() ? "the PNG writer gave no reason" : reason);
        return false;
    }
    return replaceFile(path, bytes.constData(), size_t(bytes.size()), error);
}

} // namespace maps
