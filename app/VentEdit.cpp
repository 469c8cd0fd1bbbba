/*
 * Edits the vent list and the emission-record list together. Ids are gathered from both lists, and
 * a new vent either shares its id's record or brings a new one. Removing the last vent of an id
 * drops that id's record. Vents are kept sorted by column, then row, and addVent's binary search
 * relies on that order.
 */
#include "app/VentEdit.h"

#include <algorithm>

namespace ventedit {

int suggestedVentId(const std::vector<Vent> &vents, const std::vector<EmissionRate> &rates)
{
    const std::vector<int> ids = ventIds(vents, rates);
    // A largest id below 1 still gives 1: ids {-3, 0} suggest 1, and ids {2, 5} suggest 6.
    return ids.empty() || ids.back() < 1 ? 1 : ids.back() + 1;
}

std::vector<int> ventIds(const std::vector<Vent> &vents, const std::vector<EmissionRate> &rates)
{
    std::vector<int> ids;
    for (const Vent &vent : vents)
        ids.push_back(vent.id);
    for (const EmissionRate &record : rates)
        ids.push_back(record.ventId);
    std::sort(ids.begin(), ids.end());
    // unique only merges neighbours, so the sort must come first: vents {2, 2} and records {5, 2}
    // give {2, 5}.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

int ventAt(const std::vector<Vent> &vents, int col, int row)
{
    for (size_t i = 0; i < vents.size(); ++i)
        if (vents[i].col == col && vents[i].row == row)
            return static_cast<int>(i);
    return -1;
}

void addVent(std::vector<Vent> &vents, std::vector<EmissionRate> &rates, int col, int row, int id)
{
    Vent vent;
    vent.col = col;
    vent.row = row;
    vent.id = id;
    const auto record =
        std::find_if(rates.begin(), rates.end(), [id](const EmissionRate &r) { return r.ventId == id; });
    if (record != rates.end()) {
        vent.rates = record->rates;
    } else {
        // Starting at 1 gives a first vent one interval; with records of 4 and 2 rates the new
        // record gets 4.
        size_t intervals = 1;
        for (const EmissionRate &r : rates)
            intervals = std::max(intervals, r.rates.size());
        vent.rates.assign(intervals, kDefaultEmissionRate);
        rates.push_back({id, vent.rates});
    }
    const auto before = [](const Vent &a, const Vent &b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
    };
    // upper_bound needs the list already ordered by column, then row; an equal key goes after the
    // existing ones.
    vents.insert(std::upper_bound(vents.begin(), vents.end(), vent, before), vent);
}

bool removeVent(std::vector<Vent> &vents, std::vector<EmissionRate> &rates, int col, int row)
{
    const int index = ventAt(vents, col, row);
    if (index < 0)
        return false;
    const int id = vents[size_t(index)].id;
    vents.erase(vents.begin() + index);
    const bool idRemains =
        std::any_of(vents.begin(), vents.end(), [id](const Vent &v) { return v.id == id; });
    // A fissure keeps its record while any cell of that id remains.
    if (!idRemains)
        rates.erase(std::remove_if(rates.begin(), rates.end(),
                                   [id](const EmissionRate &r) { return r.ventId == id; }),
                    rates.end());
    return true;
}

} // namespace ventedit
