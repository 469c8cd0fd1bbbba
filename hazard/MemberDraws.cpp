/*
 * Turns a member id into everything that member runs, taking each value from the seed, the id and
 * a stream of its own. drawMember picks the vent, draws two eruption quantities and derives the
 * third, and takes the parameters from a calibration's accepted run or from their distributions.
 * It then checks what it drew, and only when nothing is wrong does it build the emission intervals
 * through emission and shapeIntegral.
 */
#include "hazard/MemberDraws.h"

#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "ensemble/SpecReading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace hazard {

namespace {

using ensemble::Distribution;

// Streams of the draws; a parameter's is kParameterStream + its index.
constexpr uint32_t kVentStream = 0;
constexpr uint32_t kRateStream = 1;
constexpr uint32_t kDurationStream = 2;
constexpr uint32_t kVolumeStream = 3;
constexpr uint32_t kParameterStream = 100;

// More intervals than this would be an emission file of megabytes per member.
constexpr long long kMaxIntervals = 1000000;

// Returns empty for a finite positive value; zero, a negative value, infinity or NaN give the
// message.
std::string problemOf(const char *what, double value, const char *unit)
{
    if (std::isfinite(value) && value > 0)
        return "";
    return std::string(what) + " drawn as " + formatShortest(value) + " " + unit;
}

// The volume under q over [a, b] for a peak rate of 1 (see the top of the file).
double shapeIntegral(double a, double b, double tp, double tau)
{
    // The rising part integrates t / tp from a to min(b, tp): for tp = 100 over [0, 100] that is
    // 100 squared / 200 = 50.
    double sum = 0;
    if (a < tp) {
        const double end = std::min(b, tp);
        sum += (end * end - a * a) / (2 * tp);
        a = end;
    }
    // The declining part is tau exp(-(a - tp) / tau) (1 - exp(-(b - a) / tau)); expm1 keeps
    // precision when the interval is short compared with tau.
    if (b > a)
        sum += tau * std::exp(-(a - tp) / tau) * -std::expm1(-(b - a) / tau);
    return sum;
}

void emission(const Scenario &scenario, MemberDraw &member)
{
    constexpr double kMaxEmissionTime = std::numeric_limits<uint32_t>::max();
    if (scenario.curve == RateCurve::Constant) {
        // A constant rate is one interval of the rounded duration, which must fit the uint32_t
        // emission time.
        if (std::round(member.duration) > kMaxEmissionTime) {
            member.problem = "duration drawn as " + formatShortest(member.duration) + " s, longer than the " +
                             formatShortest(kMaxEmissionTime) + " s an emission interval can hold";
            return;
        }
        // The time is at least 1 s, and the rate is the volume over that time, so a duration that
        // rounds to 0 still emits the whole volume. For example, 3.6e6 m3 over 3600 s gives 1000
        // m3/s.
        member.emissionTime = static_cast<uint32_t>(std::max(1.0, std::round(member.duration)));
        member.rates = {member.volume / member.emissionTime};
        return;
    }
    // The duration is split into whole intervals of roughly intervalSeconds: 1300 s at 600 s gives
    // round(2.17) = 2 intervals of 650 s, and 86400 s gives 144 of 600 s.
    const double intervals = std::max(1.0, std::round(member.duration / scenario.intervalSeconds));
    const double seconds = std::max(1.0, std::round(member.duration / intervals));
    if (intervals > kMaxIntervals || seconds > kMaxEmissionTime) {
        member.problem = "duration drawn as " + formatShortest(member.duration) + " s needs more than " +
                         formatShortest(kMaxIntervals) + " intervals of the emission file";
        return;
    }
    const int n = static_cast<int>(intervals);
    member.emissionTime = static_cast<uint32_t>(seconds);
    const double total = intervals * seconds;
    // The curve is laid over the emitted total, not over the drawn duration. With a total of 1000
    // s, peakFraction 0.1 and endFraction 0.05, tp = 100 s and tau = 900 / ln 20, about 300 s.
    const double tp = scenario.peakFraction * total;
    const double tau = (total - tp) / std::log(1 / scenario.endFraction);
    member.rates.resize(size_t(n));
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        member.rates[i] = shapeIntegral(i * seconds, (i + 1) * seconds, tp, tau);
        sum += member.rates[i];
    }
    // Peak rate for the drawn volume, then each interval's mean rate.
    const double peak = member.volume / sum;
    // sum is the volume for a peak of 1, so each interval's volume is peak x integral and its mean
    // rate is that volume over seconds; the rates times seconds add up to the drawn volume.
    for (double &rate : member.rates)
        rate = peak * rate / seconds;
}

} // namespace

int64_t memberCount(const HazardSpec &spec, size_t ventCount)
{
    return spec.members > 0 ? spec.members : spec.membersPerVent * static_cast<int64_t>(ventCount);
}

MemberDraw drawMember(const HazardSpec &spec, const std::vector<CandidateVent> &vents, int64_t id)
{
    MemberDraw member;
    const int ventCount = static_cast<int>(vents.size());
    if (spec.members > 0 && ventCount > 0) {
        // Picks the first vent whose running weight sum exceeds u: weights 0.2, 0.5, 0.3 with u =
        // 0.6 give sums 0.2 and 0.7, so vent 1. A zero-weight vent never raises the sum, so the
        // loop never picks it.
        const double u = ensemble::uniformDraw(spec.seed, id, kVentStream);
        double cumulative = 0;
        member.vent = -1;
        for (int v = 0; v < ventCount; ++v) {
            cumulative += vents[v].weight;
            if (u < cumulative) {
                member.vent = v;
                break;
            }
        }
        // The weights' sum may round below u: the last vent that can be drawn.
        if (member.vent < 0) {
            member.vent = ventCount - 1;
            while (member.vent > 0 && !(vents[member.vent].weight > 0))
                --member.vent;
        }
    } else if (spec.membersPerVent > 0 && ventCount > 0) {
        // Ids are assigned to vents in consecutive blocks: at 50 per vent, id 137 goes to vent 2.
        // The clamp keeps any id past the last block at the last vent.
        member.vent = static_cast<int>(std::clamp<int64_t>(id / spec.membersPerVent, 0, ventCount - 1));
    }

    const Scenario &scenario = spec.scenario;
    const auto draw = [&](const std::optional<Distribution> &d, uint32_t stream) {
        return d ? d->draw(spec.seed, id, stream) : std::numeric_limits<double>::quiet_NaN();
    };
    member.effusionRate = draw(scenario.effusionRate, kRateStream);
    member.duration = draw(scenario.duration, kDurationStream);
    member.volume = draw(scenario.volume, kVolumeStream);
    // When the volume is absent it is rate x duration; when the duration is absent it is volume /
    // rate; otherwise the rate is volume / duration.
    if (!scenario.volume)
        member.volume = member.effusionRate * member.duration;
    else if (!scenario.duration)
        member.duration = member.volume / member.effusionRate;
    else
        member.effusionRate = member.volume / member.duration;

    const std::vector<std::string> &keys = physicalParameterKeys();
    size_t acceptedRow = 0;
    if (spec.accepted) {
        // One row is drawn per member, so every accepted column comes from the same calibration
        // run.
        acceptedRow = drawAcceptedRow(*spec.accepted, spec.seed, id);
        member.acceptedRun = spec.accepted->runs[acceptedRow];
    }
    for (const ParameterDraw &parameter : spec.parameters) {
        if (parameter.acceptedColumn >= 0 && spec.accepted) {
            member.parameters.push_back(spec.accepted->values[acceptedRow][size_t(parameter.acceptedColumn)]);
            continue;
        }
        const auto at = std::find(keys.begin(), keys.end(), parameter.key);
        // The stream follows the key's place in physicalParameterKeys, not in spec.parameters, so
        // reordering or adding parameters leaves this draw unchanged.
        const uint32_t stream = kParameterStream + static_cast<uint32_t>(at - keys.begin());
        member.parameters.push_back(parameter.distribution.draw(spec.seed, id, stream));
    }

    // The drawn quantities first, then the ones derived from them.
    const std::pair<bool, std::string> checks[] = {
        {scenario.effusionRate.has_value(), problemOf("effusion rate", member.effusionRate, "m3/s")},
        {scenario.duration.has_value(), problemOf("duration", member.duration, "s")},
        {scenario.volume.has_value(), problemOf("volume", member.volume, "m3")},
    };
    // Drawn quantities are blamed first: a negative drawn rate also makes the derived volume
    // negative, and the message names the rate.
    for (const auto &[given, problem] : checks)
        if (given && !problem.empty() && member.problem.empty())
            member.problem = problem;
    for (const auto &[given, problem] : checks)
        if (!given && !problem.empty() && member.problem.empty())
            member.problem = problem;
    // Range checks run only while no problem is set, and the first problem found is the one kept.
    for (size_t i = 0; i < spec.parameters.size() && member.problem.empty(); ++i) {
        const std::string why = parameterRangeProblem(spec.parameters[i].key, member.parameters[i]);
        if (!why.empty())
            member.problem =
                spec.parameters[i].key + " drawn as " + formatShortest(member.parameters[i]) + ": " + why;
    }
    if (member.problem.empty())
        emission(scenario, member);
    return member;
}

} // namespace hazard
