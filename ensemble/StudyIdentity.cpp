/*
 * Builds a list of role-named inputs, each with a 64-bit FNV-1a digest: the study JSON in
 * canonical form, files by their bytes, and plain values. key() folds the roles and digests into
 * one number, in the order the inputs were added; paths are kept only for messages. identityChange
 * compares a stored list with a new one, role by role, and names the first difference.
 */
#include "ensemble/StudyIdentity.h"

#include "core/AsciiGrid.h"
#include "core/Configuration.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace ensemble {

namespace {

using Json = nlohmann::json;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// 1e3, 1000.0 and 1000 mean the same count: whole numbers in the range of
// 64-bit integers become integers, so only a change of value changes the key.
void normaliseNumbers(Json &value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Integral doubles below 9.2e18 in magnitude fit int64_t and become integers, and unsigned
        // integers up to INT64_MAX become signed, so 1e3, 1000.0 and 1000 all dump as 1000.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.2e18)
            value = Json(int64_t(number));
    } else if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(INT64_MAX)) {
        value = Json(int64_t(value.get<uint64_t>()));
    } else if (value.is_structured()) {
        for (Json &child : value)
            normaliseNumbers(child);
    }
}

bool digestFile(const std::string &path, uint64_t &digest, std::string &error)
{
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    // A missing path sets no error code, so ENOENT's text gives it the same "cannot be read"
    // wording.
    if (code || !std::filesystem::exists(status)) {
        error = path + ": cannot be read: " + (code ? code.message() : std::strerror(ENOENT));
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": not a regular file";
        return false;
    }
    // Read in 1 MiB chunks, so large rasters are digested without being loaded whole.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    // With size 0 the loop does not run, so this returns the default starting hash.
    uint64_t hash = fingerprintBytes(nullptr, 0);
    std::vector<unsigned char> buffer(1 << 20);
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        hash = fingerprintBytes(buffer.data(), got, hash);
    if (std::ferror(file.get())) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    digest = hash;
    return true;
}

uint64_t digestText(const std::string &text)
{
    return fingerprintBytes(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

} // namespace

uint64_t fingerprintBytes(const unsigned char *data, size_t size, uint64_t hash)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

bool StudyIdentity::addSpec(const std::string &specPath, std::string &error,
                            const std::vector<std::string> &ignoredKeys)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(specPath.c_str(), "rb"));
    if (!file) {
        error = specPath + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    // Parsing without exceptions marks bad input as discarded instead of throwing.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        error = specPath + ": not JSON";
        return false;
    }
    // Keys are erased only from a top-level object; any other root is digested whole.
    if (root.is_object())
        for (const std::string &key : ignoredKeys)
            root.erase(key);
    normaliseNumbers(root);
    inputs_.push_back(
        {"SPEC", specPath, digestText(root.dump(-1, ' ', false, Json::error_handler_t::replace))});
    return true;
}

bool StudyIdentity::addFile(const std::string &role, const std::string &path, std::string &error)
{
    uint64_t digest = 0;
    if (!digestFile(path, digest, error))
        return false;
    inputs_.push_back({role, path, digest});
    return true;
}

bool StudyIdentity::addFiles(const std::string &role, const std::vector<std::string> &paths,
                             std::string &error)
{
    for (size_t i = 0; i < paths.size(); ++i) {
        // For paths {a.shp, a.dbf} under "grid", the second is named "grid companion a.dbf".
        const std::string name =
            i == 0 ? role : role + " companion " + std::filesystem::path(paths[i]).filename().string();
        // The first unreadable file ends the loop; inputs already added stay in the list.
        if (!addFile(name, paths[i], error))
            return false;
    }
    return true;
}

void StudyIdentity::addOptionalFile(const std::string &role, const std::string &path)
{
    uint64_t digest = 0;
    std::string ignored;
    if (!digestFile(path, digest, ignored))
        digest = 0;
    inputs_.push_back({role, path, digest});
}

void StudyIdentity::addValue(const std::string &role, const std::string &value)
{
    inputs_.push_back({role, value, digestText(value)});
}

uint64_t StudyIdentity::key() const
{
    uint64_t hash = fingerprintBytes(nullptr, 0);
    for (const StudyInput &input : inputs_) {
        hash = fingerprintBytes(reinterpret_cast<const unsigned char *>(input.role.data()), input.role.size(),
                                hash);
        // The digest is fed low byte first, so the key does not depend on the machine's byte
        // order.
        for (int byte = 0; byte < 8; ++byte) {
            const unsigned char b = (unsigned char)(input.digest >> (8 * byte));
            hash = fingerprintBytes(&b, 1, hash);
        }
    }
    return hash;
}

bool addConfigurationFiles(StudyIdentity &identity, const std::string &configuration, std::string &error)
{
    std::error_code code;
    const std::string cfg = std::filesystem::is_regular_file(configuration, code)
                                ? configuration
                                : configuration + "_000000000000.cfg";
    if (!identity.addFile("configuration", cfg, error))
        return false;
    // A map orders the companions by role, so they are added, and fed to key(), in the same order
    // on every run.
    std::map<std::string, std::string> companions;
    for (const ConfigurationFile &file : configurationFiles(cfg)) {
        // A configuration without a real event has never listed one.
        if (file.role != "Real Event File" || std::filesystem::exists(file.path, code))
            companions[file.role] = file.path;
    }
    // The .prj path is derived from the morphology file's path and recorded as optional.
    companions["Morphology projection"] = projectionFileName(companions["Morphology File"]);
    for (const auto &[role, path] : companions)
        identity.addOptionalFile(role, path);
    return true;
}

std::string identityChange(const std::vector<StudyInput> &stored, const std::vector<StudyInput> &now)
{
    for (const StudyInput &input : now) {
        const StudyInput *before = nullptr;
        for (const StudyInput &old : stored)
            if (old.role == input.role)
                before = &old;
        if (!before)
            return "it did not read its " + input.role + " (" + input.path + ")";
        if (before->digest != input.digest)
            return "its " + input.role + " (" + input.path + ") changed";
    }
    // Roles that were stored but are absent now are checked only after every current input has
    // matched.
    for (const StudyInput &old : stored) {
        bool kept = false;
        for (const StudyInput &input : now)
            kept = kept || input.role == old.role;
        if (!kept)
            return "it read a " + old.role + " (" + old.path + ") this one does not";
    }
    return "";
}

} // namespace ensemble
