#pragma once

// The second half of both texture commands (the tool bar's and the settings
// dialog's): ask for a TIFF and drape it over the target.

#include "vis/TerrainTexture.h"

#include <QString>

#include <functional>

class QWidget;

using FileNameProvider = std::function<QString(const QString &caption, const QString &filter)>;
using ErrorReporter = std::function<void(const QString &text, const QString &detail)>;

// Asks through provider, or a file dialog over parent when it is empty. False
// when the user cancelled or the file is not a readable TIFF; report then has
// the reason and the target is as it was.
bool applyChosenTexture(const texture::Target &target, QWidget *parent, const FileNameProvider &provider,
                        const ErrorReporter &report);
