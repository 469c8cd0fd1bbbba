#include "core/ParametersFile.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "core/TextFile.h"
#include "core/TextWriter.h"
#include "core/TokenReader.h"

#include <cmath>
#include <string_view>

namespace {

constexpr int kPairCount = 17;
constexpr int kAlgorithmPair = 16;

enum class Kind { Integer, Fixed, Exponent, Algorithm };

struct Pair {
    const char *key;
    const char *separator; // what the writer puts between key and value
    Kind kind;
    int32_t CAModel::*integer;
    double CAModel::*number;
};

const Pair kPairs[kPairCount] = {
    {"maximum_steps_(0_for_loop)", "\t", Kind::Integer, &CAModel::maximumSteps, nullptr},
    {"stopping_threshold_(height)", "\t", Kind::Fixed, nullptr, &CAModel::stoppingThreshold},
    {"refreshing_step", "\t\t\t", Kind::Integer, &CAModel::refreshingStep, nullptr},
    {"thickness_visual_threshold", "\t", Kind::Fixed, nullptr, &CAModel::thicknessVisualThreshold},
    {"Pclock", "\t\t\t\t", Kind::Fixed, nullptr, &CAModel::Pclock},
    {"PTsol", "\t\t\t\t", Kind::Fixed, nullptr, &CAModel::PTsol},
    {"PTvent", "\t\t\t\t", Kind::Fixed, nullptr, &CAModel::PTvent},
    {"Pr(Tsol)", "\t\t\t", Kind::Fixed, nullptr, &CAModel::PrTsol},
    {"Pr(Tvent)", "\t\t\t", Kind::Fixed, nullptr, &CAModel::PrTvent},
    {"Phc(Tsol)", "\t\t\t", Kind::Fixed, nullptr, &CAModel::PhcTsol},
    {"Phc(Tvent)", "\t\t\t", Kind::Fixed, nullptr, &CAModel::PhcTvent},
    {"Pcool", "\t\t\t\t", Kind::Fixed, nullptr, &CAModel::Pcool},
    {"Prho", "\t\t\t\t", Kind::Fixed, nullptr, &CAModel::Prho},
    {"Pepsilon", "\t\t\t", Kind::Fixed, nullptr, &CAModel::Pepsilon},
    {"Psigma", "\t\t\t\t", Kind::Exponent, nullptr, &CAModel::Psigma},
    {"Pcv", "\t\t\t\t", Kind::Fixed, nullptr, &CAModel::Pcv},
    {"algorithm", "\t\t\t", Kind::Algorithm, nullptr, nullptr},
};

// Keys 5 to 16 of the file: the physical parameters.
constexpr int kFirstPhysical = 4;

} // namespace

int readParameters(const char *path, CAModel &model)
{
    FileErrorScope scope;
    FilePtr file = openForReading(path);
    if (!file)
        return 0;
    TokenReader reader(file.get(), path);

    // Every pair is checked and converted before the model is touched, so a
    // bad file leaves it exactly as it was.
    int32_t integers[kPairCount] = {};
    double numbers[kPairCount] = {};
    int32_t algorithm = kAlgorithmMin;
    std::string_view token;
    for (int i = 0; i < kPairCount; ++i) {
        const Pair &pair = kPairs[i];
        TokenReader::Status status = reader.next(token);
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
        switch (pair.kind) {
        case Kind::Integer: {
            bool overflow = false;
            integers[i] = atoiC(token, &overflow);
            if (overflow) {
                setFileError(reader.where() + "the value of \"" + pair.key +
                             "\" does not fit a 32-bit integer: " + TokenReader::describe(status, token));
                return 0;
            }
            break;
        }
        case Kind::Fixed:
        case Kind::Exponent:
            numbers[i] = atofC(token);
            if (!std::isfinite(numbers[i])) {
                setFileError(reader.where() + "expected a finite number for \"" + pair.key + "\", found " +
                             TokenReader::describe(status, token));
                return 0;
            }
            break;
        case Kind::Algorithm:
            if (token == "PROP") {
                algorithm = kAlgorithmProp;
            } else if (token == "MIN") {
                algorithm = kAlgorithmMin;
            } else {
                setFileError(reader.where() + "expected \"MIN\" or \"PROP\" for \"algorithm\", found " +
                             TokenReader::describe(status, token));
                return 0;
            }
            break;
        }
    }
    // Whatever follows the algorithm is not part of the parameters.
    file.reset();

    for (int i = 0; i < kAlgorithmPair; ++i) {
        if (kPairs[i].integer)
            model.*kPairs[i].integer = integers[i];
        else
            model.*kPairs[i].number = numbers[i];
    }
    model.algorithm = algorithm;
    loadedFiles["Parameters File"] = path;
    return 1;
}

int writeParameters(const char *path, const CAModel &model, SavePrecision precision)
{
    const bool exact = precision == SavePrecision::Exact;
    FileErrorScope scope;
    FILE *file = openForWriting(path);
    if (!file)
        return 0;
    bool ok;
    {
        TextWriter out(file);
        for (int i = 0; i < kPairCount; ++i) {
            const Pair &pair = kPairs[i];
            out.text(pair.key);
            out.text(pair.separator);
            switch (pair.kind) {
            case Kind::Integer:
                out.integer(model.*pair.integer);
                break;
            case Kind::Fixed:
                if (exact)
                    out.fixedOrShortest(model.*pair.number);
                else
                    out.fixed(model.*pair.number);
                break;
            case Kind::Exponent:
                if (exact)
                    out.exponentOrShortest(model.*pair.number);
                else
                    out.exponent(model.*pair.number);
                break;
            case Kind::Algorithm:
                out.text(model.algorithm == kAlgorithmProp ? "PROP" : "MIN");
                break;
            }
            out.character('\n');
        }
        ok = out.flush();
    }
    if (!closeWrittenFile(file, ok)) {
        setFileError(std::string(path) + ": the file could not be written completely");
        return 0;
    }
    return 1;
}

namespace {

// Valid values of the physical parameters: positive quantities, and the two
// relaxation rates and the emissivity as fractions.
struct Range {
    const char *key;
    double lowest;  // excluded
    double highest; // included
};
const Range kRanges[] = {
    {"Pclock", 0, HUGE_VAL}, {"PTsol", 0, HUGE_VAL},     {"PTvent", 0, HUGE_VAL},     {"Pr(Tsol)", 0, 1},
    {"Pr(Tvent)", 0, 1},     {"Phc(Tsol)", 0, HUGE_VAL}, {"Phc(Tvent)", 0, HUGE_VAL}, {"Pcool", 0, HUGE_VAL},
    {"Prho", 0, HUGE_VAL},   {"Pepsilon", 0, 1},         {"Psigma", 0, HUGE_VAL},     {"Pcv", 0, HUGE_VAL},
};

} // namespace

const std::vector<std::string> &physicalParameterKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        for (int i = kFirstPhysical; i < kAlgorithmPair; ++i)
            list.emplace_back(kPairs[i].key);
        return list;
    }();
    return keys;
}

bool isPhysicalParameter(const std::string &key)
{
    for (int i = kFirstPhysical; i < kAlgorithmPair; ++i)
        if (key == kPairs[i].key)
            return true;
    return false;
}

bool setPhysicalParameter(CAModel &model, const std::string &key, double value)
{
    for (int i = kFirstPhysical; i < kAlgorithmPair; ++i) {
        if (key == kPairs[i].key) {
            model.*kPairs[i].number = value;
            return true;
        }
    }
    return false;
}

std::string parameterRangeProblem(const std::string &key, double value)
{
    for (const Range &range : kRanges) {
        if (key != range.key)
            continue;
        if (std::isfinite(value) && value > range.lowest && value <= range.highest)
            return "";
        if (range.highest == HUGE_VAL)
            return key + " must be positive";
        return key + " must lie in (0, 1]";
    }
    return key + " is not a physical parameter";
}

std::map<std::string, double> parametersMap(const CAModel &model)
{
    std::map<std::string, double> parameters;
    for (int i = kFirstPhysical; i < kAlgorithmPair; ++i)
        parameters[kPairs[i].key] = model.*kPairs[i].number;
    return parameters;
}
