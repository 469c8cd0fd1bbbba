#pragma once

// A copy of the ramp configuration with three vents: two cells share id 2 and
// one has id 5. The emission records are id 2 (1, 2, 0, 1) and id 5 (3, 4),
// one rate a minute.

#include "WindowHarness.h"

#include <QFile>

namespace ventsfixture {

struct Cell {
    int col, row, id;
};
// In the order of the model's vent list (column by column).
const Cell kVents[] = {{3, 7, 2}, {10, 7, 2}, {15, 3, 5}};

inline QString writeThreeVentConfiguration(const QDir &dir)
{
    const QString cfg = copyConfiguration(exampleFile("ramp/ramp"), dir, "vents");
    const QString base = cfg.left(cfg.size() - 4);

    QFile morphology(exampleFile("ramp/ramp_000000000000_Morphology.stt"));
    morphology.open(QIODevice::ReadOnly | QIODevice::Text);
    QFile vents(base + "_Vents.stt");
    vents.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate);
    for (int line = 0; line < 6; ++line)
        vents.write(morphology.readLine());
    for (int row = 0; row < 15; ++row) {
        QByteArray values;
        for (int col = 0; col < 20; ++col) {
            int id = 0;
            for (const Cell &cell : kVents)
                if (cell.col == col && cell.row == row)
                    id = cell.id;
            values += QByteArray::number(id) + ' ';
        }
        vents.write(values + '\n');
    }
    vents.close();

    QFile rates(base + "_EmissionRate.txt");
    rates.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate);
    rates.write("[TIME]\n60\n\n[VENT_ID]\n2\n\n[EMISSION_RATE]\n1\n2\n0\n1\n\n"
                "[VENT_ID]\n5\n\n[EMISSION_RATE]\n3\n4\n\n[END]\n");
    rates.close();
    return cfg;
}

} // namespace ventsfixture
