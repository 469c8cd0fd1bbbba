/*
 * Reads the vents map and the emission-rate file into a CAModel, converts between vent lists and
 * column-indexed id grids, and writes the rates back out. readVents fills model.vents from the
 * positive cells of a grid whose header must match the terrain's, and sorts them by column and
 * then row. readEmissionRate then parses the rate blocks, which may name only ids of those vents,
 * and gives each vent the rates of its id, so the vents file has to be loaded first. Both loaders
 * work on local copies and change the model only when the whole file is accepted, and then record
 * the path in loadedFiles.
 */
#include "core/VentsFile.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "core/NumberText.h"
#include "core/TextFile.h"
#include "core/TextWriter.h"
#include "core/TokenReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

int readVents(const char *path, CAModel &model)
{
    FileErrorScope scope;
    FilePtr file = openForReading(path);
    if (!file)
        return 0;
    TokenReader reader(file.get(), path);
    AsciiGridHeader header;
    int code = readGridHeaderFields(header, reader);
    if (code != kHeaderValid)
        return 0;
    code = compareGridHeaders(header, model.frame.header);
    // A header that differs from the terrain's is still stored in lastGridHeader before the
    // mismatch is reported.
    if (code != kHeaderValid) {
        lastGridHeader = header;
        reportGridHeaderMismatch(path, code, header, model.frame.header);
        return 0;
    }

    // The vents are gathered from the values that are not zero: no grid of
    // the terrain's size is needed, and the model's vents change only once
    // the whole file has been read and checked.
    std::vector<Vent> vents;
    bool valid = true;
    bool ok = readNonZeroIntegers(header.ncols, header.nrows, reader, [&](int col, int row, int32_t id) {
        // With a NODATA_value of -9999, a cell of -9999 is passed over while a cell of -1 marks
        // the file invalid.
        if (id < 0 && static_cast<double>(id) != header.NODATA_value)
            valid = false;
        if (id > 0) {
            Vent vent;
            vent.col = col;
            vent.row = row;
            vent.id = id;
            vents.push_back(vent);
        }
    });
    file.reset();
    // A read failure takes precedence, because the negative-value message is set only when every
    // value was read.
    if (ok && !valid) {
        setFileError(std::string(path) + ": a cell holds a negative value that is not the NODATA_value " +
                     formatFixed(header.NODATA_value, 6));
        ok = false;
    }
    if (!ok)
        return 0;
    lastGridHeader = header;
    // Column by column, as ventsFromMap lists them.
    std::sort(vents.begin(), vents.end(),
              [](const Vent &a, const Vent &b) { return a.col != b.col ? a.col < b.col : a.row < b.row; });
    // The sort turns cells (2,0), (0,3), (0,1) into (0,1), (0,3), (2,0), so vents.back() is the
    // vent with the greatest column and then row, which readEmissionRateFile checks for a block.
    model.vents = std::move(vents);
    loadedFiles["Vents File"] = path;
    return 1;
}

// Scans the grid as ventsMap[column][row] and rejects it at the first negative cell other than
// noDataValue, which is the same test readVents applies while reading.
bool ventsMapIsValid(int32_t **ventsMap, int ncols, int nrows, double noDataValue)
{
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            if (ventsMap[c][r] < 0 && static_cast<double>(ventsMap[c][r]) != noDataValue)
                return false;
    return true;
}

// Replaces the list with one vent per positive cell, in column-then-row order, the same order
// readVents sorts into; zero and negative cells give no vent.
void ventsFromMap(int32_t **ventsMap, int ncols, int nrows, std::vector<Vent> &vents)
{
    vents.clear();
    for (int c = 0; c < ncols; ++c) {
        for (int r = 0; r < nrows; ++r) {
            if (ventsMap[c][r] > 0) {
                Vent vent;
                vent.col = c;
                vent.row = r;
                vent.id = ventsMap[c][r];
                vents.push_back(vent);
            }
        }
    }
}

// Zeroes the whole grid, then writes each vent's id at its cell; vents outside ncols by nrows are
// skipped, and when two vents share a cell the later one in the list wins.
void ventsToMap(int32_t **ventsMap, int ncols, int nrows, const std::vector<Vent> &vents)
{
    zeroGrid(ventsMap, ncols, nrows);
    for (const Vent &vent : vents)
        if (vent.col >= 0 && vent.row >= 0 && vent.col < ncols && vent.row < nrows)
            ventsMap[vent.col][vent.row] = vent.id;
}

namespace {

// One step of the emission-rate parser: the token it read and how.
struct Cursor {
    // is() compares against the token only when the last read produced one, so the end of the file
    // never matches a tag.
    explicit Cursor(TokenReader &source) : reader(source) {}

    TokenReader &reader;
    std::string_view token;
    TokenReader::Status status = TokenReader::Status::End;

    bool next() { return (status = reader.next(token)) == TokenReader::Status::Token; }
    bool is(const char *tag) const { return status == TokenReader::Status::Token && token == tag; }
    // Returns 0 so that a parse function can pass the failure straight back to its caller.
    int fail(const std::string &expected)
    {
        setFileError(reader.where() + "expected " + expected + ", found " +
                     TokenReader::describe(status, token));
        return 0;
    }
};

// A non-negative int32 as atoi reads it; false (with a reason) otherwise.
bool readCount(Cursor &in, const char *what, int32_t &value)
{
    // Overflow and negative values are both rejected, so an accepted count also fits in a uint32.
    if (!in.next()) {
        in.fail(what);
        return false;
    }
    bool overflow = false;
    value = atoiC(in.token, &overflow);
    if (overflow || value < 0) {
        in.fail(std::string("a non-negative 32-bit ") + what);
        return false;
    }
    return true;
}

bool rateValue(Cursor &in, double &value)
{
    // Parses the current token without advancing; negative rates pass here, and only the first
    // rate of a block has its sign checked by the caller.
    value = atofC(in.token);
    if (std::isfinite(value) && std::fabs(value) <= kMaxEmissionRate)
        return true;
    in.fail("a finite emission rate of at most 1000000 m3/s");
    return false;
}

} // namespace

int readEmissionRateFile(FILE *file, uint32_t &emissionTime, std::vector<EmissionRate> &emissionRates,
                         std::vector<Vent> &vents)
{
    TokenReader reader(file, "emission-rate file");
    return readEmissionRateFile(reader, emissionTime, emissionRates, vents);
}

// On success it returns 1; for "[TIME] 3600 [VENT_ID] 1 [EMISSION_RATE] 5 -2 [END]" it sets the
// time to 3600 and adds one record for id 1 with rates 5 and -2, while vents is only read.
int readEmissionRateFile(TokenReader &reader, uint32_t &emissionTime,
                         std::vector<EmissionRate> &emissionRates, std::vector<Vent> &vents)
{
    Cursor in(reader);
    emissionRates.clear();

    if (!in.next() || !in.is("[TIME]"))
        return in.fail("\"[TIME]\"");
    int32_t time = 0;
    if (!readCount(in, "emission time", time))
        return 0;
    emissionTime = static_cast<uint32_t>(time);

    // Each pass of the loop starts with the token after the previous block already read, so the
    // first "[VENT_ID]" is fetched here.
    in.next();
    for (;;) {
        if (!in.is("[VENT_ID]"))
            return in.fail("\"[VENT_ID]\"");
        int32_t ventId = 0;
        if (!readCount(in, "vent number", ventId))
            return 0;
        // A block's id must belong to some vent; the same id may appear in several blocks, and
        // each is kept as its own record.
        bool known = false;
        for (const Vent &vent : vents)
            if (vent.id == ventId) {
                known = true;
                break;
            }
        if (!known)
            return in.fail("the number of a vent of the vents map");
        EmissionRate record;
        record.ventId = ventId;

        in.next();
        if (!in.is("[EMISSION_RATE]"))
            return in.fail("\"[EMISSION_RATE]\"");
        if (!in.next())
            return in.fail("an emission rate");
        if (in.is("[END]")) {
            // A block closed by "[END]" before any rate emits 0 for one interval.
            record.rates.push_back(0.0);
            emissionRates.push_back(std::move(record));
            break;
        }
        // A block followed directly by another "[VENT_ID]" keeps no rates; otherwise the first
        // rate is validated and checked for sign here, and then parsed again as the loop's first
        // value.
        if (!in.is("[VENT_ID]")) {
            double first = 0;
            if (!rateValue(in, first))
                return 0;
            if (first < 0)
                return in.fail("a first emission rate >= 0");
        }
        bool ended = false;
        while (!in.is("[VENT_ID]")) {
            double rate = 0;
            if (!rateValue(in, rate))
                return 0;
            record.rates.push_back(rate);
            // The end of the file before "[END]" asks for "[END]"; any other read failure asks for
            // a rate.
            if (!in.next()) {
                if (in.status == TokenReader::Status::End)
                    return in.fail("\"[END]\"");
                return in.fail("an emission rate");
            }
            if (in.is("[END]")) {
                ended = true;
                break;
            }
        }
        emissionRates.push_back(std::move(record));
        if (ended)
            break;
    }

    // Only the last vent in list order has to have a block here; other vents without one are found
    // later by attachEmissionRates.
    if (vents.empty())
        return 0;
    const int32_t lastId = vents.back().id;
    for (const EmissionRate &record : emissionRates)
        if (record.ventId == lastId)
            return 1;
    setFileError(reader.name() + ": no \"[VENT_ID]\" block for vent " + std::to_string(lastId));
    return 0;
}

// When an id has several records, the last matching record's rates win; the id of the first vent
// with no record is returned, and 0 is returned when every vent has one, which cannot be confused
// with a real id because readVents and ventsFromMap keep only positive ids.
int attachEmissionRates(const std::vector<EmissionRate> &emissionRates, std::vector<Vent> &vents)
{
    for (Vent &vent : vents) {
        bool found = false;
        for (const EmissionRate &record : emissionRates) {
            if (record.ventId == vent.id) {
                vent.rates = record.rates;
                found = true;
            }
        }
        if (!found)
            return vent.id;
    }
    return 0;
}

int readEmissionRate(const char *path, CAModel &model)
{
    FileErrorScope scope;
    FilePtr file = openForReading(path);
    if (!file)
        return 0;
    // Parse and attach on copies so that a rejected file leaves the time, the
    // records and the vents' rates exactly as they were.
    uint32_t emissionTime = model.emissionTime;
    std::vector<EmissionRate> emissionRates;
    std::vector<Vent> vents = model.vents;
    TokenReader reader(file.get(), path);
    const int parsed = readEmissionRateFile(reader, emissionTime, emissionRates, vents);
    file.reset();
    // Attaching runs even when parsing failed, but its result is looked at only after a successful
    // parse, so the parser's message is the one that stays.
    const int missing = attachEmissionRates(emissionRates, vents);
    if (parsed != 1)
        return 0;
    if (missing != 0) {
        setFileError(std::string(path) + ": no \"[VENT_ID]\" block for vent " + std::to_string(missing));
        return 0;
    }
    model.emissionTime = emissionTime;
    model.emissionRates = std::move(emissionRates);
    model.vents = std::move(vents);
    loadedFiles["Emission Rate File"] = path;
    return 1;
}

bool writeEmissionRateFile(FILE *file, uint32_t emissionTime, const std::vector<EmissionRate> &emissionRates,
                           SavePrecision precision)
{
    TextWriter out(file);
    out.text("[TIME]\n");
    // "%d" of the stored value, as the C writer printed it.
    out.integer(static_cast<int32_t>(emissionTime));
    out.text("\n\n");
    // Each block ends with a blank line after its rates, and the file ends with "[END]" and no
    // final newline.
    for (const EmissionRate &record : emissionRates) {
        out.text("[VENT_ID]\n");
        out.integer(record.ventId);
        out.text("\n\n[EMISSION_RATE]\n");
        for (double rate : record.rates) {
            if (precision == SavePrecision::Exact)
                out.fixedOrShortest(rate);
            else
                out.fixed(rate);
            out.character('\n');
        }
        out.character('\n');
    }
    out.text("\n[END]");
    return out.flush();
}

int writeEmissionRate(const CAModel &model, const char *baseName, const char *substateName,
                      SavePrecision precision)
{
    FileErrorScope scope;
    std::string name;
    // The name is built from baseName, the current step and substateName with a ".txt" extension;
    // when no name can be built, nothing is opened.
    if (!stepFileName(baseName, model.currentStep, substateName, ".txt", name)) {
        setFileError(std::string(baseName) + ": no file name for step " + std::to_string(model.currentStep));
        return 0;
    }
    FILE *file = openForWriting(name);
    if (!file)
        return 0;
    const bool ok = writeEmissionRateFile(file, model.emissionTime, model.emissionRates, precision);
    // closeWrittenFile is also given the write result, and a false return from it is reported with
    // errno's text and gives 0.
    if (!closeWrittenFile(file, ok)) {
        setFileError(name + ": the file could not be written completely: " + std::strerror(errno));
        return 0;
    }
    return 1;
}
