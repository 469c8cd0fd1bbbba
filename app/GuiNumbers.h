#pragma once

// Numbers the user reads and types in the windows. They are always shown and
// read in the C locale, whatever the desktop's language: a value shown can be
// typed back unchanged, and "1,5" is refused instead of being read as 15 or 0.

#include <QDoubleValidator>
#include <QLocale>
#include <QString>

inline QLocale guiNumberLocale()
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Six significant digits, the precision of the tables.
inline QString guiNumberText(double value)
{
    return QString::number(value, 'g', 6);
}

// A text that is not a number (an emptied cell) reads as 0.
inline double guiNumberValue(const QString &text)
{
    return guiNumberLocale().toDouble(text.trimmed());
}

inline void useGuiNumberLocale(QDoubleValidator &validator)
{
    validator.setLocale(guiNumberLocale());
}

// The validator's Invalid verdict, except for a text written exactly as the
// tables show a number it accepts in range: with six significant digits a
// small value such as "0.000123457" has more decimals than the validator
// allows, and showing it must not make it refused.
inline bool isRefusedNumberText(const QDoubleValidator &validator, const QString &text)
{
    QString checked = text;
    int position = 0;
    if (validator.validate(checked, position) != QValidator::Invalid)
        return false;
    bool ok = false;
    const double value = guiNumberLocale().toDouble(text, &ok);
    return !(ok && value >= validator.bottom() && guiNumberText(value) == text);
}
