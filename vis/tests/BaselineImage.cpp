/*
 * Compares a rendered picture with a PNG baseline, or rewrites the baseline when the environment
 * asks for it. checkBaseline reads the mode from updatingBaselines, then loads the baseline and
 * checks the size. It then checks the share of differing pixels that differingShare counts. When a
 * loaded baseline disagrees, it also saves the picture for review.
 */
#include "vis/tests/BaselineImage.h"

#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Per channel, out of 255: more than the renderers' edge and shading noise,
// less than lava against the terrain or the background.
constexpr int kPixelTolerance = 40;

// Share of pixels whose channels differ by more than kPixelTolerance; the
// images have the same size.
double differingShare(const QImage &a, const QImage &b)
{
    // Both images are brought to one 32-bit RGB format, so differing formats or alpha do not
    // count, and each row can be read as QRgb words.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // The largest of the three channel differences decides: a pixel that is off by 41 in
            // red alone already differs.
            const int d =
                std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d > kPixelTolerance)
                ++differing;
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

QString sizeText(const QImage &image)
{
    return QString("%1 x %2").arg(image.width()).arg(image.height());
}

} // namespace

bool updatingBaselines()
{
    const QString value = qEnvironmentVariable("QORVEL_UPDATE_BASELINES").trimmed().toLower();
    // The value is trimmed and lower-cased before the comparison, so " YES " rewrites, while
    // anything else, an unset variable included, compares.
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

BaselineCheck checkBaseline(const QImage &actual, const QString &baselinePath, const QString &actualPath,
                            double maxDifferingShare)
{
    BaselineCheck check;
    if (updatingBaselines()) {
        // A rewrite returns before loading anything. A failed save makes the check fail rather
        // than report a rewrite.
        if (actual.save(baselinePath, "PNG")) {
            check.outcome = BaselineCheck::Outcome::Rewritten;
            check.message =
                "baseline " + baselinePath + " rewritten (QORVEL_UPDATE_BASELINES); nothing was compared";
        } else {
            check.outcome = BaselineCheck::Outcome::Fails;
            check.message = "cannot write baseline " + baselinePath;
        }
        return check;
    }
    const QImage expected(baselinePath);
    // An unreadable or absent baseline fails without keeping the picture.
    if (expected.isNull()) {
        check.outcome = BaselineCheck::Outcome::Fails;
        check.message = "missing baseline " + baselinePath + " (set QORVEL_UPDATE_BASELINES=1)";
        return check;
    }
    const QString name = QFileInfo(baselinePath).completeBaseName();
    if (actual.size() != expected.size()) {
        check.outcome = BaselineCheck::Outcome::Fails;
        check.message = QString("%1: the picture is %2, the baseline %3 (kept %4)")
                            .arg(name, sizeText(actual), sizeText(expected), actualPath);
    } else {
        const double share = differingShare(actual, expected);
        // A match returns with outcome Matches and an empty message, and keeps nothing.
        if (share <= maxDifferingShare)
            return check;
        check.outcome = BaselineCheck::Outcome::Fails;
        check.message = QString("%1: %2 pixels, %3% of the picture, differ from the baseline (kept %4)")
                            .arg(name)
                            .arg(std::lround(share * actual.width() * actual.height()))
                            .arg(share * 100, 0, 'f', 3)
                            .arg(actualPath);
    }
    if (!actual.save(actualPath, "PNG"))
        check.message += "; the picture could not be kept";
    return check;
}
