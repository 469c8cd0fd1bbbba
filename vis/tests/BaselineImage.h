#pragma once

// Rendered pictures against baseline PNGs, for the view tests of vis/ and the
// window tests of app/. QORVEL_UPDATE_BASELINES=1 rewrites the baselines
// instead of comparing; a test that rewrote one reports itself skipped, since
// a rewritten baseline proves nothing about the picture.

#include <QImage>
#include <QString>

// Only a clear yes rewrites: "0", "false" or an empty value compare as usual.
bool updatingBaselines();

struct BaselineCheck {
    enum class Outcome { Matches, Rewritten, Fails };
    Outcome outcome = Outcome::Matches;
    // What to report when the picture was rewritten or fails.
    QString message;
};

// Compares actual with the baseline PNG, or rewrites the baseline when
// updatingBaselines(). The picture fails when more than maxDifferingShare of
// its pixels differ in a channel by more than a tolerance that absorbs
// anti-aliasing and shading noise, or when its size differs; it is then kept
// at actualPath for review.
BaselineCheck checkBaseline(const QImage &actual, const QString &baselinePath, const QString &actualPath,
                            double maxDifferingShare);
