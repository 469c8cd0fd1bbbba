/*
 * Reads a JSON study file and reports problems as one line naming the file and the key path.
 * readSpecFile loads the text; parseJson first runs a streaming pass that catches syntax errors
 * and repeated keys, then builds the tree. The caller's read callback then walks the tree with the
 * check and read helpers, which throw SpecError through failAt on the first bad value;
 * readSpecFile catches it and builds the line "file: key.path: what". Relative paths in the file
 * resolve against its folder unless another folder is given.
 */
#include "ensemble/SpecReading.h"

#include "core/InputFile.h"
#include "core/NumberText.h"
#include "core/ParameterTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace ensemble {

namespace fs = std::filesystem;

// Throws rather than returns, so a reader stops at the first problem; readSpecFile catches it when
// it comes from its read callback.
void failAt(const std::string &keyPath, const std::string &what)
{
    throw SpecError{keyPath, what};
}

std::string describeValue(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return value.dump();
    case Json::value_t::number_float:
        return formatShortest(value.get<double>());
    case Json::value_t::string: {
        std::string text = value.get<std::string>();
        bool cut = false;
        // Strings over 60 bytes are cut to at most 56, backing off continuation bytes (10xxxxxx)
        // so a multi-byte character is not split; a 70-byte ASCII string shows its first 56
        // characters.
        if (text.size() > 60) {
            // Not inside a UTF-8 sequence.
            size_t end = 56;
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            text.resize(end);
            cut = true;
        }
        // The replace handler substitutes invalid UTF-8 instead of throwing while the message is
        // built; "..." goes just before the closing quote.
        std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        if (cut)
            quoted.insert(quoted.size() - 1, "...");
        return quoted;
    }
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return value.empty() ? "an empty array" : "an array of " + std::to_string(value.size());
    default:
        return "a value";
    }
}

std::string listOf(std::initializer_list<const char *> names)
{
    return listOf(std::vector<std::string>(names.begin(), names.end()));
}

std::string listOf(const std::vector<std::string> &names)
{
    std::string text;
    // {"a", "b", "c"} gives "a, b or c"; two names give "a or b", one gives "a", none gives "".
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string childPath(const std::string &path, const std::string &key)
{
    // Root keys take no leading dot: "" and "parameters" give "parameters", then "parameters" and
    // "x" give "parameters.x".
    return path.empty() ? key : path + "." + key;
}

std::string elementPath(const std::string &path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

std::string oneLine(std::string text)
{
    // Control characters and DEL become spaces so the message stays on one line; bytes from 0x80
    // up are kept, leaving UTF-8 intact.
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

std::string errorLine(const std::string &specPath, const std::string &keyPath, const std::string &what)
{
    // Without a key path the line is just "file: what".
    return oneLine(specPath + ": " + (keyPath.empty() ? std::string() : keyPath + ": ") + what);
}

std::string unusedParameterError(const std::string &specPath, const std::vector<std::string> &keys,
                                 int32_t algorithm)
{
    // Keys that are not physical parameters are skipped; the first key the algorithm does not use
    // is reported, and "" means none.
    for (const std::string &key : keys) {
        if (!isPhysicalParameter(key))
            continue;
        if (const std::string why = parameterUseProblem(key, algorithm); !why.empty())
            return errorLine(specPath, childPath("parameters", key), why);
    }
    return "";
}

const Json *findKey(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json &requiredKey(const Json &object, const std::string &path, const char *key)
{
    const Json *value = findKey(object, key);
    if (!value)
        failAt(childPath(path, key), "missing");
    return *value;
}

void checkObject(const Json &value, const std::string &path, std::initializer_list<const char *> allowed)
{
    // The first key not in the allowed list fails, and the message lists the allowed keys.
    if (!value.is_object())
        failAt(path, "must be an object, found " + describeValue(value));
    for (const auto &item : value.items()) {
        const bool known =
            std::any_of(allowed.begin(), allowed.end(), [&](const char *name) { return item.key() == name; });
        if (!known)
            failAt(childPath(path, item.key()), "unknown key (expected " + listOf(allowed) + ")");
    }
}

double readNumber(const Json &value, const std::string &path)
{
    if (!value.is_number())
        failAt(path, "must be a number, found " + describeValue(value));
    const double x = value.get<double>();
    if (!std::isfinite(x))
        failAt(path, "must be a finite number, found " + describeValue(value));
    return x;
}

double readPositiveNumber(const Json &value, const std::string &path)
{
    const double x = readNumber(value, path);
    // Written as !(x > 0) so that 0 is refused too.
    if (!(x > 0))
        failAt(path, "must be positive, found " + formatShortest(x));
    return x;
}

double readNonNegativeNumber(const Json &value, const std::string &path)
{
    const double x = readNumber(value, path);
    if (x < 0)
        failAt(path, "must be at least 0, found " + formatShortest(x));
    return x;
}

int64_t readWholeNumber(const Json &value, const std::string &path, int64_t lowest, int64_t highest)
{
    // Example with the lowest at 0 and no upper bound: -3 gives "must be a whole number of at
    // least 0, found -3".
    const auto refuse = [&]() {
        const std::string range = highest == std::numeric_limits<int64_t>::max()
                                      ? "of at least " + std::to_string(lowest)
                                      : "from " + std::to_string(lowest) + " to " + std::to_string(highest);
        failAt(path, "must be a whole number " + range + ", found " + describeValue(value));
    };
    int64_t n = 0;
    // Unsigned values above the int64 maximum are refused before the cast.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            refuse();
        n = static_cast<int64_t>(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
    } else if (value.is_number_float()) {
        // Beyond 2^53 a double no longer tells whole numbers apart.
        const double x = value.get<double>();
        // 0x1p53 is 2^53. A float such as 3.0 is accepted as 3; 2.5 is refused.
        if (!(std::isfinite(x) && x == std::floor(x) && std::fabs(x) <= 0x1p53))
            refuse();
        n = static_cast<int64_t>(x);
    } else {
        refuse();
    }
    if (n < lowest || n > highest)
        refuse();
    return n;
}

uint64_t readSeed(const Json &value, const std::string &path)
{
    // Unsigned seeds keep their full 64-bit range; any other value must be a whole number of at
    // least 0, so negatives are refused.
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    return static_cast<uint64_t>(readWholeNumber(value, path, 0));
}

std::string readPath(const Json &value, const std::string &path, const fs::path &folder)
{
    if (!value.is_string() || value.get<std::string>().empty())
        failAt(path, "must be a file path, found " + describeValue(value));
    const fs::path given = fs::u8path(value.get<std::string>());
    // Relative paths are joined to the folder, then normalized: the folder /runs/a with
    // "../dem.asc" gives /runs/dem.asc.
    return (given.is_absolute() ? given : (folder / given)).lexically_normal().u8string();
}

void readRunLimits(const Json &value, const std::string &path, double &coolingSeconds, int64_t &maxSteps)
{
    // Both keys are optional; an absent one leaves the caller's value as it was.
    checkObject(value, path, {"cooling_time", "max_steps"});
    if (const Json *cooling = findKey(value, "cooling_time"))
        coolingSeconds = readNonNegativeNumber(*cooling, childPath(path, "cooling_time"));
    if (const Json *steps = findKey(value, "max_steps"))
        maxSteps = readWholeNumber(*steps, childPath(path, "max_steps"), 0);
}

namespace {

// A first pass over the text that finds a key repeated in one object, which
// the library's parse would keep silently. It keeps only the keys of the
// objects open at the moment and builds a key path only for the repeat, so
// that it stays linear in the file: a SPEC of 100 000 candidate vents parses
// in a fraction of a second.
class RepeatedKeyFinder : public nlohmann::json_sax<Json> {
public:
    std::string repeated; // the first repeat's key path, "" for none
    std::string syntaxError;

    bool null() override { return element(); }
    bool boolean(bool) override { return element(); }
    bool number_integer(number_integer_t) override { return element(); }
    bool number_unsigned(number_unsigned_t) override { return element(); }
    bool number_float(number_float_t, const string_t &) override { return element(); }
    bool string(string_t &) override { return element(); }
    bool binary(binary_t &) override { return element(); }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &name) override
    {
        Frame &frame = stack_.back();
        // insert fails on a key already seen in this object. Only the first repeat is kept, and
        // frame.key is set before path() so the path ends at the repeated key: {"a":{"b":1,"b":2}}
        // gives "a.b".
        if (!frame.keys.insert(name).second && repeated.empty()) {
            frame.key = name;
            repeated = path();
        }
        // The key of the value now being read, used by later paths.
        frame.key = std::move(name);
        return true;
    }
    // Returning false stops the streaming parse; the exception's bracketed tag is stripped from
    // the message.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ...",
        // or a number too large for a double.
        std::string message = e.what();
        const size_t tag = message.find("] ");
        if (message.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            message.erase(0, tag + 2);
        syntaxError = oneLine(message);
        return false;
    }

private:
    struct Frame {
        bool array = false;
        size_t elements = 0;
        std::string key;
        std::set<std::string> keys;
    };
    std::vector<Frame> stack_;

    // Counts each value inside an array, so path() can name the element being read.
    bool element()
    {
        if (!stack_.empty() && stack_.back().array)
            ++stack_.back().elements;
        return true;
    }
    bool open(bool array)
    {
        // A nested object or array counts as an element of its parent before its own frame is
        // pushed.
        element();
        stack_.push_back(Frame{array, 0, {}, {}});
        return true;
    }
    bool close()
    {
        stack_.pop_back();
        return true;
    }
    std::string path() const
    {
        std::string text;
        for (const Frame &frame : stack_)
            text = frame.array ? elementPath(text, frame.elements - 1) : childPath(text, frame.key);
        return text;
    }
};

} // namespace

bool parseJson(const std::string &text, Json &root, std::string &keyPath, std::string &what)
{
    RepeatedKeyFinder finder;
    // Either a false return or a recorded syntax error counts as invalid JSON, with no key path.
    if (!Json::sax_parse(text, &finder) || !finder.syntaxError.empty()) {
        keyPath.clear();
        what = "invalid JSON: " + finder.syntaxError;
        return false;
    }
    if (!finder.repeated.empty()) {
        keyPath = finder.repeated;
        what = "appears twice";
        return false;
    }
    try {
        // The tree is built only after the first pass found no problem; the catch reports anything
        // it still refuses.
        root = Json::parse(text);
    } catch (const Json::exception &e) {
        keyPath.clear();
        what = "invalid JSON: " + oneLine(e.what());
        return false;
    }
    return true;
}

bool readSpecFile(const std::string &path,
                  const std::function<void(const Json &root, const fs::path &folder)> &read,
                  std::string &error, const fs::path &pathsFrom)
{
    const fs::path file = fs::u8path(path);
    std::string text;
    // The read is limited to kMaxWholeFileBytes, and readWholeFile fills the error itself.
    if (!readWholeFile(path, kMaxWholeFileBytes, text, error))
        return false;

    Json root;
    std::string keyPath;
    std::string what;
    if (!parseJson(text, root, keyPath, what)) {
        error = errorLine(path, keyPath, what);
        return false;
    }
    try {
        // Paths resolve against pathsFrom when given, otherwise against the folder holding the
        // spec file.
        read(root, pathsFrom.empty() ? file.parent_path() : pathsFrom);
    } catch (const SpecError &e) {
        error = errorLine(path, e.keyPath, e.what);
        return false;
    }
    return true;
}

} // namespace ensemble
