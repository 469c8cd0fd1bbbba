/*
 * Reads and writes the parameters file as a run of key and value tokens in the order of
 * kParameterTable. readParameters checks and converts every pair into local arrays, and only once
 * the whole file has passed does it store them into the model through the table's member pointers.
 * A value of BINGHAM for the algorithm pair raises the number of expected pairs from the common
 * count to the whole table. writeParameters walks the same table, skips the pairs not written for
 * the model's algorithm, and formats each value by its format and the chosen precision. Each
 * failure returns 0 with a reason recorded through setFileError.
 */
#include "core/ParametersFile.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "core/TextFile.h"
#include "core/TextWriter.h"
#include "core/TokenReader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

int readParameters(const char *path, CAModel &model)
{
    FileErrorScope scope;
    FilePtr file = openForReading(path);
    if (!file)
        return 0;
    TokenReader reader(file.get(), path);

    // Every pair is checked and converted before the model is touched, so a
    // bad file leaves it exactly as it was.
    int32_t integers[kParameterCount] = {};
    double numbers[kParameterCount] = {};
    std::string_view token;
    // The loop bound is read again on every pass, so raising `pairs` when the algorithm turns out
    // to be BINGHAM extends this same loop over the table's remaining entries.
    int pairs = kCommonParameterCount;
    for (int i = 0; i < pairs; ++i) {
        const ModelParameter &pair = kParameterTable[i];
        TokenReader::Status status = reader.next(token);
        // Keys must come exactly in table order: a missing key, a reordered key or an early end of
        // the file all fail here.
        if (status != TokenReader::Status::Token || token != pair.key) {
            setFileError(reader.where() + "expected key \"" + pair.key + "\", found " +
                         TokenReader::describe(status, token));
            return 0;
        }
        status = reader.next(token);
        if (status != TokenReader::Status::Token) {
            setFileError(reader.where() + "expected the value of \"" + pair.key + "\", found " +
                         TokenReader::describe(status, token));
            return 0;
        }
        switch (pair.format) {
        case ParameterFormat::Integer: {
            bool overflow = false;
            // atoiC flags values outside 32 bits through `overflow`; the value it returns is then
            // not used.
            integers[i] = atoiC(token, &overflow);
            if (overflow) {
                setFileError(reader.where() + "the value of \"" + pair.key +
                             "\" does not fit a 32-bit integer: " + TokenReader::describe(status, token));
                return 0;
            }
            break;
        }
        case ParameterFormat::Fixed:
        case ParameterFormat::Exponent:
            numbers[i] = atofC(token);
            // A value that atofC turns into infinity or NaN is refused here, before any range
            // check.
            if (!std::isfinite(numbers[i])) {
                setFileError(reader.where() + "expected a finite number for \"" + pair.key + "\", found " +
                             TokenReader::describe(status, token));
                return 0;
            }
            // BINGHAM's values are new to every file that holds them: what
            // the physics cannot use is refused here rather than run.
            if (pair.scope == ParameterScope::Bingham) {
                // parameterRangeProblem returns an empty string for an acceptable value, and
                // otherwise the message that is reported with the file position.
                if (const std::string problem = parameterRangeProblem(pair.key, numbers[i]);
                    !problem.empty()) {
                    setFileError(reader.where() + problem + ", found " +
                                 TokenReader::describe(status, token));
                    return 0;
                }
            }
            break;
        case ParameterFormat::Algorithm:
            if (token == "PROP") {
                // The algorithm is kept as one of the kAlgorithm constants in `integers`, and is
                // later stored through the pair's integer member pointer.
                integers[i] = kAlgorithmProp;
            } else if (token == "MIN") {
                integers[i] = kAlgorithmMin;
            } else if (token == "BINGHAM") {
                integers[i] = kAlgorithmBingham;
                pairs = kParameterCount;
            } else {
                setFileError(reader.where() + "expected \"MIN\", \"PROP\" or \"BINGHAM\" for \"" + pair.key +
                             "\", found " + TokenReader::describe(status, token));
                return 0;
            }
            break;
        }
    }
    // Whatever follows the algorithm of a MIN or PROP file is not part of the
    // parameters, as such files have always been read. A BINGHAM file ends
    // with its last pair: anything more is a key this program does not know.
    if (pairs == kParameterCount) {
        // In a BINGHAM file the only thing allowed after the last pair is the end of the input.
        const TokenReader::Status status = reader.next(token);
        if (status != TokenReader::Status::End) {
            setFileError(reader.where() + "unknown key " + TokenReader::describe(status, token) +
                         " after \"" + kParameterTable[kParameterCount - 1].key + "\"");
            return 0;
        }
    }
    // Nothing after this point can fail, so the model is either fully updated or left untouched.
    file.reset();

    // Each table entry is stored through its integer member pointer when it has one, and through
    // its number pointer otherwise. Only the first `pairs` entries are stored, so a MIN or PROP
    // file leaves the Bingham fields as they were.
    for (int i = 0; i < pairs; ++i) {
        if (kParameterTable[i].integer)
            model.*kParameterTable[i].integer = integers[i];
        else
            model.*kParameterTable[i].number = numbers[i];
    }
    // The path is recorded only after a successful read.
    loadedFiles["Parameters File"] = path;
    return 1;
}

int writeParameters(const char *path, const CAModel &model, SavePrecision precision)
{
    // Exact switches each real value to the OrShortest variant of its format; Integer and
    // Algorithm values are written the same way at either precision.
    const bool exact = precision == SavePrecision::Exact;
    FileErrorScope scope;
    FILE *file = openForWriting(path);
    if (!file)
        return 0;
    bool ok;
    {
        // The writer lives in its own block so that it is gone before closeWrittenFile closes the
        // file under it; `ok` carries the result of its final flush.
        TextWriter out(file);
        for (const ModelParameter &pair : kParameterTable) {
            // writtenFor decides, by the model's algorithm, which pairs a saved file holds.
            if (!pair.writtenFor(model.algorithm))
                continue;
            out.text(pair.key);
            out.text(pair.separator);
            switch (pair.format) {
            case ParameterFormat::Integer:
                out.integer(model.*pair.integer);
                break;
            case ParameterFormat::Fixed:
                if (exact)
                    out.fixedOrShortest(model.*pair.number);
                else
                    out.fixed(model.*pair.number);
                break;
            case ParameterFormat::Exponent:
                if (exact)
                    out.exponentOrShortest(model.*pair.number);
                else
                    out.exponent(model.*pair.number);
                break;
            case ParameterFormat::Algorithm:
                out.text(algorithmName(model.*pair.integer));
                break;
            }
            out.character('\n');
        }
        ok = out.flush();
    }
    // closeWrittenFile leaves errno set to the first failure's reason, which the message reports.
    if (!closeWrittenFile(file, ok)) {
        setFileError(std::string(path) +
                     ": the file could not be written completely: " + std::strerror(errno));
        return 0;
    }
    return 1;
}
