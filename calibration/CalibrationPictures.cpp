/*
 * Draws the calibration's two report pictures. fitScene turns each cell's hit, miss or false-alarm
 * code into a map scene with the counts in its subtitle, and writeFitPicture adds the notes and
 * hands the scene to the map writer. ConvergencePainter draws every run's score and a best-so-far
 * step line against the run number on a QImage. Its constructor clamps the scores and tracks the
 * best; paint then calls layout first, because every drawing step reads the plot rectangle and
 * tick step that layout sets. makeCalibrationPictures returns the implementation that writes
 * fit.png and convergence.png into a folder.
 */
#include "calibration/CalibrationPictures.h"

#include "maps/MapPainter.h"
#include "maps/MapText.h"
#include "maps/MapWindow.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace calibration {

namespace {

// Told apart by readers with any of the three common colour-vision
// deficiencies (checked with the simulation of Machado et al. 2009), over the
// terrain's greys, and apart from the maps' blues of vents and no data.
const QColor kHitColour(0, 119, 80);
const QColor kMissColour(235, 150, 0);
const QColor kFalseAlarmColour(136, 84, 172);

const QColor kInk(25, 25, 25);
const QColor kGridColour(225, 225, 225);
const QColor kBestColour(20, 70, 150);
const QColor kRunColour(120, 120, 120, 150);
const QColor kPhaseColour(110, 110, 110);

// Singular only for exactly 1: "1 hit", but "3 hits" and "0 hits".
QString countOf(long long n, const char *one, const char *many)
{
    return maps::groupedNumber(double(n)) + ' ' + QString::fromLatin1(n == 1 ? one : many);
}

// ---- Convergence ----------------------------------------------------------

// Sizes in pixels of a 1600 x 1200 picture, scaled with it as the maps are.
struct Metrics {
    // scale is the picture's size relative to 1600 x 1200, and px multiplies a length at that size
    // by it.
    explicit Metrics(double s) : scale(s)
    {
        title = font(34, 18, true);
        subtitle = font(24, 13, false);
        axis = font(22, 12, true);
        label = font(18, 11, false);
        phase = font(18, 11, false);
        phase.setItalic(true);
    }
    double px(double pixelsAt1600) const { return pixelsAt1600 * scale; }
    QFont font(double pixels, int smallest, bool bold) const
    {
        QFont f(QStringLiteral("Sans Serif"));
        f.setStyleHint(QFont::SansSerif);
        // Raised to smallest so text stays readable on small pictures: at scale 0.25 a 34 px title
        // rounds to 9 px and is raised to 18.
        f.setPixelSize(std::max(smallest, static_cast<int>(std::lround(px(pixels)))));
        f.setBold(bold);
        return f;
    }

    double scale;
    QFont title, subtitle, axis, label, phase;
};

class ConvergencePainter {
public:
    // startRuns is clamped to [0, runs] so the phase line stays on the axis. This relies on runs
    // being declared before startRuns, since members are initialised in declaration order.
    ConvergencePainter(const std::vector<double> &scores, int64_t starts, const std::string &objectiveName,
                       const std::string &titleText, QImage &image)
        : runs(static_cast<int64_t>(scores.size())), startRuns(std::clamp<int64_t>(starts, 0, runs)),
          objective(QString::fromStdString(objectiveName)), title(QString::fromStdString(titleText)),
          m(std::min(image.width() / 1600.0, image.height() / 1200.0)), width(image.width()),
          height(image.height()), p(&image)
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        double best = 0;
        for (int64_t i = 0; i < runs; ++i) {
            const double s = scores[size_t(i)];
            // A failed or broken run scores nothing.
            score.push_back(std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0.0);
            // bestRun counts from 1, and the strict > keeps the earliest run to reach the best.
            // bestSoFar[i] is the highest clamped score among runs 0 to i.
            if (i == 0 || score.back() > best) {
                best = score.back();
                bestRun = i + 1;
            }
            bestSoFar.push_back(best);
        }
    }

    // The clip reaches 8 px past the plot so dots on its edges are not cut; the title, axes and
    // legend are drawn outside it.
    void paint()
    {
        layout();
        drawTitle();
        drawAxes();
        p.save();
        p.setClipRect(plot.adjusted(-m.px(8), -m.px(8), m.px(8), m.px(8)));
        drawPhases();
        drawRuns();
        drawBestSoFar();
        p.restore();
        drawLegend();
    }

private:
    const int64_t runs;
    const int64_t startRuns;
    const QString objective;
    const QString title;
    const Metrics m;
    const int width, height;
    QPainter p;
    std::vector<double> score, bestSoFar;
    int64_t bestRun = 0;
    QRectF plot;
    // Both are set by layout before anything reads them.
    double xMax = 1, xStep = 1;

    // xOf maps run numbers from 0 to xMax across the plot; yOf maps scores from 0 at the bottom to
    // 1 at the top.
    double xOf(double run) const { return plot.left() + run / xMax * plot.width(); }
    double yOf(double value) const { return plot.bottom() - value * plot.height(); }
    QString subtitle() const
    {
        if (runs == 0)
            return QStringLiteral("No runs yet");
        // The run by its id, from 0, as runs.csv and summary.json name it;
        // the axis counts runs from 1.
        return QStringLiteral("Best %1 = %2 by run %3 \u00B7 %4 runs")
            .arg(objective, QString::number(bestSoFar.back(), 'f', 3),
                 maps::groupedNumber(double(bestRun - 1)), maps::groupedNumber(double(runs)));
    }

    void layout()
    {
        const double margin = m.px(40);
        const QFontMetricsF titleFm(m.title), subFm(m.subtitle), labelFm(m.label), axisFm(m.axis);
        // The top leaves room for the title when there is one, the subtitle and a gap.
        const double top = margin + (title.isEmpty() ? 0 : titleFm.height()) + subFm.height() + m.px(30);
        // The left side leaves room for the rotated axis name and for tick labels as wide as
        // "0.0".
        const double left =
            margin + axisFm.height() + m.px(14) + labelFm.horizontalAdvance(QStringLiteral("0.0")) + m.px(16);
        const double bottom = height - margin - axisFm.height() - m.px(10) - labelFm.height() - m.px(14);
        const double right = width - margin - m.px(10);
        plot = QRectF(left, top, std::max(1.0, right - left), std::max(1.0, bottom - top));

        // Round ticks whose labels keep apart; the axis ends a little after
        // the last run so that its dot is not cut by the frame.
        const double last = std::max<double>(1, double(runs));
        // Runs are whole.
        xStep = maps::roundStepAtLeast(std::max(1.0, last / 8));
        // Each pass widens the step until one step spans the widest label plus 24 px; the guard
        // caps this at 60 widenings.
        for (int guard = 0; guard < 60; ++guard) {
            const double widest = labelFm.horizontalAdvance(maps::groupedNumber(last + xStep)) + m.px(24);
            if (xStep / last * plot.width() >= widest)
                break;
            xStep = maps::nextRoundStep(xStep);
        }
        // Example: 100 runs give xMax = 102.5, so the last dot sits inside the frame.
        xMax = last * 1.02 + 0.5;
    }

    void drawTitle()
    {
        const double margin = m.px(40);
        double y = margin;
        if (!title.isEmpty()) {
            const QFontMetricsF fm(m.title);
            p.setFont(m.title);
            p.setPen(kInk);
            // The title is cut with an ellipsis to fit between the margins.
            p.drawText(QPointF(margin, y + fm.ascent()),
                       fm.elidedText(title, Qt::ElideRight, width - 2 * margin));
            y += fm.height();
        }
        const QFontMetricsF fm(m.subtitle);
        p.setFont(m.subtitle);
        p.setPen(QColor(60, 60, 60));
        p.drawText(QPointF(margin, y + fm.ascent()), subtitle());
    }

    void drawAxes()
    {
        const QFontMetricsF fm(m.label), axisFm(m.axis);
        const double tick = m.px(8);
        p.setFont(m.label);

        // Score gridlines every tenth, labelled every fifth.
        for (int i = 0; i <= 10; ++i) {
            const double y = yOf(i / 10.0);
            p.setPen(QPen(kGridColour, std::max(1.0, m.px(1))));
            if (i > 0 && i < 10)
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            if (i % 2)
                continue;
            p.setPen(QPen(kInk, std::max(1.0, m.px(1.4))));
            p.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
            const QString text = QString::number(i / 10.0, 'f', 1);
            p.drawText(QPointF(plot.left() - tick - m.px(6) - fm.horizontalAdvance(text),
                               y + fm.ascent() / 2 - fm.descent() / 2),
                       text);
        }
        // The 1e-9 lets a last tick land on xMax despite rounding in the repeated sums.
        for (double v = xStep; v <= xMax + 1e-9; v += xStep) {
            const double x = xOf(v);
            p.setPen(QPen(kInk, std::max(1.0, m.px(1.4))));
            p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
            const QString text = maps::groupedNumber(v);
            p.drawText(
                QPointF(x - fm.horizontalAdvance(text) / 2, plot.bottom() + tick + m.px(4) + fm.ascent()),
                text);
        }
        p.setPen(QPen(kInk, std::max(1.0, m.px(1.6))));
        p.setBrush(Qt::NoBrush);
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());

        p.setFont(m.axis);
        p.setPen(kInk);
        const QString xLabel = QStringLiteral("Runs");
        p.drawText(QPointF(plot.center().x() - axisFm.horizontalAdvance(xLabel) / 2,
                           height - m.px(40) - axisFm.descent()),
                   xLabel);
        const QString yLabel = QStringLiteral("best ") + objective;
        p.save();
        // The label is moved to the left margin and the plot's middle, shifted down by half its
        // width, then turned so it reads upwards, centred.
        p.translate(m.px(40) + axisFm.ascent(), plot.center().y() + axisFm.horizontalAdvance(yLabel) / 2);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), yLabel);
        p.restore();
    }

    // The start runs sample the whole space; the refinement follows from
    // the best of them. A dashed line sets them apart, each side named.
    void drawPhases()
    {
        const QFontMetricsF fm(m.phase);
        p.setFont(m.phase);
        const double textY = plot.top() + m.px(10) + fm.ascent();
        // A phase name is skipped when it plus 12 px does not fit between from and to.
        auto name = [&](const QString &text, double from, double to) {
            const double w = fm.horizontalAdvance(text);
            if (w + m.px(12) > to - from)
                return;
            p.setPen(kPhaseColour);
            p.drawText(QPointF((from + to) / 2 - w / 2, textY), text);
        };
        if (startRuns > 0)
            name(QStringLiteral("Latin hypercube"), plot.left(), xOf(double(startRuns) + 0.5));
        if (startRuns < runs) {
            // The divider sits halfway between the last start run and the first refinement run,
            // and is drawn only when both phases have runs.
            const double x = xOf(double(startRuns) + 0.5);
            if (startRuns > 0) {
                p.setPen(QPen(kPhaseColour, std::max(1.0, m.px(1.6)), Qt::DashLine));
                p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            }
            name(QStringLiteral("local refinement"), x, plot.right());
        }
    }

    void drawRuns()
    {
        // Never below 2.5 px, so dots stay visible on small pictures.
        const double r = std::max(2.5, m.px(4.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kRunColour);
        for (int64_t i = 0; i < runs; ++i)
            p.drawEllipse(QPointF(xOf(double(i + 1)), yOf(score[size_t(i)])), r, r);
    }

    void drawBestSoFar()
    {
        // With no runs bestSoFar is empty, so there is no line to index.
        if (runs == 0)
            return;
        QPolygonF line;
        // At each rise the line goes across, then up. Example: best-so-far values of 0.3, 0.3 and
        // 0.5 run flat at 0.3 to run 3, then up to 0.5.
        line << QPointF(xOf(1), yOf(bestSoFar[0]));
        for (int64_t i = 1; i < runs; ++i) {
            const double x = xOf(double(i + 1));
            if (bestSoFar[size_t(i)] != bestSoFar[size_t(i - 1)])
                line << QPointF(x, yOf(bestSoFar[size_t(i - 1)])) << QPointF(x, yOf(bestSoFar[size_t(i)]));
        }
        line << QPointF(xOf(double(runs)), yOf(bestSoFar.back()));
        p.setPen(QPen(kBestColour, std::max(1.5, m.px(3)), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);

        // The run that holds the best score, ringed.
        const double r = std::max(3.0, m.px(8));
        p.setPen(QPen(kBestColour, std::max(1.5, m.px(2.5))));
        p.setBrush(Qt::white);
        // A white disc with a ring, then a dot of 0.45 of its radius, marks the best run.
        p.drawEllipse(QPointF(xOf(double(bestRun)), yOf(bestSoFar.back())), r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(kBestColour);
        p.drawEllipse(QPointF(xOf(double(bestRun)), yOf(bestSoFar.back())), r * 0.45, r * 0.45);
    }

    // Right-aligned on the subtitle's line.
    void drawLegend()
    {
        const QFontMetricsF fm(m.label), subFm(m.subtitle);
        // The vertical middle of the subtitle's line, below the title when there is one.
        const double middle =
            m.px(40) + (title.isEmpty() ? 0 : QFontMetricsF(m.title).height()) + subFm.height() / 2;
        const double sample = m.px(34), gap = m.px(10), between = m.px(30);
        const QString bestText = QStringLiteral("best so far"), runText = QStringLiteral("score of a run");
        // The start is set so that the legend's right end meets the plot's right edge.
        double x = plot.right() - (sample + gap + fm.horizontalAdvance(bestText) + between + sample + gap +
                                   fm.horizontalAdvance(runText));
        p.setFont(m.label);
        const double textY = middle + fm.ascent() / 2 - fm.descent() / 2;

        p.setPen(QPen(kBestColour, std::max(1.5, m.px(3))));
        p.drawLine(QPointF(x, middle), QPointF(x + sample, middle));
        x += sample + gap;
        p.setPen(kInk);
        p.drawText(QPointF(x, textY), bestText);
        x += fm.horizontalAdvance(bestText) + between;

        p.setPen(Qt::NoPen);
        p.setBrush(kRunColour);
        const double r = std::max(2.5, m.px(4.5));
        p.drawEllipse(QPointF(x + sample / 2, middle), r, r);
        x += sample + gap;
        p.setPen(kInk);
        p.drawText(QPointF(x, textY), runText);
    }
};

} // namespace

maps::MapScene fitScene(const AsciiGridHeader &header, const std::string &projectionText, double **altitude,
                        const std::vector<uint8_t> &cells, const std::string &title)
{
    maps::MapScene s;
    s.grid = header;
    s.altitude = altitude;
    s.projection = projectionText;
    s.title = QString::fromStdString(title);

    // Codes above kFitFalseAlarm are not counted.
    long long counts[4] = {0, 0, 0, 0};
    for (uint8_t cell : cells)
        if (cell <= kFitFalseAlarm)
            ++counts[cell];
    s.subtitle = countOf(counts[kFitHit], "hit", "hits") + QStringLiteral(", ") +
                 countOf(counts[kFitMiss], "miss", "misses") + QStringLiteral(", ") +
                 countOf(counts[kFitFalseAlarm], "false alarm", "false alarms") + QStringLiteral(" (cells)");

    maps::ColourLayer &layer = s.layer;
    layer.title = QStringLiteral("Best run against the mapped flow");
    const std::vector<uint8_t> *fit = &cells;
    const int nrows = header.nrows;
    // Cells are read column by column: index col * nrows + row. Only a pointer is captured, so
    // cells must outlive the scene.
    layer.value = [fit, nrows](int col, int row) {
        return double((*fit)[size_t(col) * size_t(nrows) + size_t(row)]);
    };
    layer.categories = {{kFitHit, kHitColour, QStringLiteral("Hit: mapped and simulated")},
                        {kFitMiss, kMissColour, QStringLiteral("Miss: mapped only")},
                        {kFitFalseAlarm, kFalseAlarmColour, QStringLiteral("False alarm: simulated only")}};
    return s;
}

namespace {

class DrawnCalibrationPictures : public CalibrationPictures {
public:
    explicit DrawnCalibrationPictures(std::optional<MapExtent> extent) : extent_(extent) {}

    bool fit(const std::filesystem::path &folder, const AsciiGridHeader &header,
             const std::string &projectionText, double **altitude, const std::vector<uint8_t> &cells,
             const std::string &title, const std::vector<std::string> &notes,
             std::vector<std::string> &written, std::string &error) const override
    {
        if (!writeFitPicture((folder / "fit.png").string(), header, projectionText, altitude, cells, title,
                             notes, extent_, 1600, 1200, error))
            return false;
        written.push_back("fit.png");
        return true;
    }

    bool convergence(const std::filesystem::path &folder, const std::vector<double> &scores,
                     int64_t startRuns, const std::string &objective, const std::string &title,
                     std::vector<std::string> &written, std::string &error) const override
    {
        // The convergence picture is 1600 x 1000, while the fit picture is 1600 x 1200.
        if (!writeConvergencePicture((folder / "convergence.png").string(), scores, startRuns, objective,
                                     title, 1600, 1000, error))
            return false;
        written.push_back("convergence.png");
        return true;
    }

private:
    std::optional<MapExtent> extent_;
};

} // namespace

std::unique_ptr<CalibrationPictures> makeCalibrationPictures(const std::optional<MapExtent> &extent)
{
    return std::make_unique<DrawnCalibrationPictures>(extent);
}

bool writeFitPicture(const std::string &path, const AsciiGridHeader &header,
                     const std::string &projectionText, double **altitude, const std::vector<uint8_t> &cells,
                     const std::string &title, const std::vector<std::string> &notes,
                     const std::optional<MapExtent> &extent, int width, int height, std::string &error)
{
    // Negative grid dimensions count as 0, so the expected cell count is never negative.
    const size_t count = size_t(std::max(0, header.ncols)) * size_t(std::max(0, header.nrows));
    // A missing altitude grid or a cell count that differs from the header's fails before anything
    // is drawn.
    if (!altitude || cells.size() != count) {
        error = path + ": the fit does not match the morphology's grid";
        return false;
    }
    maps::MapScene scene = fitScene(header, projectionText, altitude, cells, title);
    for (const std::string &note : notes)
        scene.notes.push_back(QString::fromStdString(note));
    return maps::writeReportMap(scene, path, width, height, extent, error);
}

bool writeConvergencePicture(const std::string &path, const std::vector<double> &scores, int64_t startRuns,
                             const std::string &objective, const std::string &title, int width, int height,
                             std::string &error)
{
    // Checked before the QImage is made from these sizes.
    if (width <= 0 || height <= 0) {
        error = path + ": a picture needs a size";
        return false;
    }
    // Text is drawn with fonts below, which need a Qt GUI application to exist.
    maps::ensureGuiApplication();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary, so its QPainter is destroyed, ending the painting, before
    // writePng reads the image.
    ConvergencePainter(scores, startRuns, objective, title, image).paint();
    return maps::writePng(image, path, error);
}

} // namespace calibration
