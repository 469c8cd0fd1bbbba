// Broken files of every format, each rejected with a precise reason and with
// the loaded model, the process-wide headers and the map of loaded files
// exactly as they were; and the layouts the formats allow, accepted.

#include "core/tests/FileFixtures.h"

#include "core/Grid.h"

#include <ios>
#include <sstream>
#include <string>

namespace {

// Every piece of state a reader could touch, printed exactly (hexadecimal
// floats), so that two dumps are equal only when nothing changed.
std::string dumpState(const CAModel &m, bool withLastGridHeader = true)
{
    // hexfloat prints every double exactly, so a change in any bit changes the dump.
    std::ostringstream out;
    out << std::hexfloat;
    auto header = [&out](const char *name, const AsciiGridHeader &h) {
        out << name << ' ' << h.ncols << ' ' << h.nrows << ' ' << h.xllcorner << ' ' << h.yllcorner << ' '
            << h.cellsize << ' ' << h.NODATA_value << '\n';
    };
    header("morphologyHeader", morphologyHeader);
    // Left out for cases where a rejected reader is expected to keep the file's header as
    // lastGridHeader.
    if (withLastGridHeader)
        header("lastGridHeader", lastGridHeader);
    for (const auto &file : loadedFiles)
        out << "loaded " << file.first << " = " << file.second << '\n';
    out << "step " << m.currentStep << " elapsed " << m.elapsedTime << " size " << m.ncols << 'x' << m.nrows
        << " active " << m.activeMinCol << ' ' << m.activeMaxCol << ' ' << m.activeMinRow << ' '
        << m.activeMaxRow << " grow " << m.growMinCol << ' ' << m.growMaxCol << ' ' << m.growMinRow << ' '
        << m.growMaxRow << '\n';
    out << "run " << m.maximumSteps << ' ' << m.stoppingThreshold << ' ' << m.refreshingStep << ' '
        << m.thicknessVisualThreshold << " algorithm " << m.algorithm << '\n';
    for (double value :
         {m.Pclock,           m.cellSize,      m.cellArea,     m.PTsol,    m.PTvent,   m.PrTsol,
          m.PrTvent,          m.rLogIntercept, m.rLogSlope,    m.PhcTsol,  m.PhcTvent, m.hcLogIntercept,
          m.hcLogSlope,       m.Pcool,         m.Prho,         m.Pepsilon, m.Psigma,   m.Pcv,
          m.emissionDuration, m.volumeRemoved, m.volumeEmitted})
        out << value << ' ';
    out << "\nemissionTime " << m.emissionTime << '\n';
    for (const EmissionRate &record : m.emissionRates) {
        out << "record " << record.ventId << ':';
        for (double rate : record.rates)
            out << ' ' << rate;
        out << '\n';
    }
    for (const Vent &vent : m.vents) {
        out << "vent " << vent.id << " at " << vent.col << ',' << vent.row << ':';
        for (double rate : vent.rates)
            out << ' ' << rate;
        out << '\n';
    }
    // Generic over the grid element types. Unary plus promotes any narrow integer or bool cell to
    // int, so it prints as a number.
    auto grid = [&](const char *name, auto **values) {
        out << name << ':';
        // A null grid prints as "none", so a reader that allocated one would change the dump.
        if (!values) {
            out << " none\n";
            return;
        }
        // Walks the model's own ncols x nrows, so a reader that changed the size also changes what
        // is printed.
        for (int r = 0; r < m.nrows; ++r)
            for (int c = 0; c < m.ncols; ++c)
                out << ' ' << +values[c][r];
        out << '\n';
    };
    grid("altitude", m.altitude);
    grid("altitudeNext", m.altitudeNext);
    grid("thickness", m.thickness);
    grid("thicknessNext", m.thicknessNext);
    grid("temperature", m.temperature);
    grid("temperatureNext", m.temperatureNext);
    grid("initialAltitude", m.initialAltitude);
    grid("ventsMap", m.ventsMap);
    grid("realEvent", m.realEvent);
    grid("borderMask", m.borderMask);
    grid("solidified", m.solidified);
    return out.str();
}

// Replaces only the first occurrence. A missing pattern fails the current test and the text is
// returned unchanged, so a stale edit cannot pass as a broken file.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Puts a carriage return before every line feed; text that already had CRLF would end up with CR
// CR LF.
std::string withCrLf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A 4 x 3 body whose last cell is the NODATA value -9999.
const std::string kValues = "10 11 12 13\n20 21 22 23\n30 31 32 -9999\n";
// 5000 bytes, over the 4096-byte token limit named in the expected errors.
const std::string kLongToken(5000, '7');
// The UTF-8 byte-order mark. The expected errors show it is kept as part of the first token rather
// than skipped.
const std::string kBom = "\xEF\xBB\xBF";

enum class Reader { Parameters, Morphology, Vents, EmissionRate, RealEvent };

// One broken file: the reader to run, the file text, and a fragment that must appear in the error
// after the path.
struct BadFile {
    const char *name;
    Reader reader;
    std::string content;
    std::string reason; // a part of lastFileError() after the path
    // The header of a grid whose header was read but does not match the
    // morphology is kept as the latest grid header, as every grid reader does.
    bool headerRead = false;
};

class BadInput : public FilesTest {
protected:
    // Every case starts from the fixture's sample, set up for a fresh start. Non-zero lava cells
    // are added so that an untouched state is distinguishable from a reset one.
    void SetUp() override
    {
        FilesTest::SetUp();
        loadSample();
        model.initFreshStart();
        // A lava state, so that a reader that touched any grid would show.
        model.thickness[1][1] = 2.5;
        model.temperature[1][1] = 1200;
    }

    // Runs the chosen reader on the path and returns its result. -1 for a value outside the enum
    // can never equal the expected 0.
    int read(Reader reader, const std::string &path)
    {
        switch (reader) {
        case Reader::Parameters:
            return readParameters(path.c_str(), model);
        case Reader::Morphology:
            return readMorphology(path.c_str(), model);
        case Reader::Vents:
            return readVents(path.c_str(), model);
        case Reader::EmissionRate:
            return readEmissionRate(path.c_str(), model);
        case Reader::RealEvent:
            return readRealEvent(path.c_str(), model);
        }
        return -1;
    }
};

TEST_F(BadInput, EveryBrokenFileIsRejectedAndChangesNothing)
{
    using R = Reader;
    // A header matching the morphology's 4 x 3 size, origin and cellsize, so grid cases fail only
    // on what they change.
    const std::string h = gridHeader("4", "3");
    const std::string e = "[TIME]\n3600\n[VENT_ID]\n1\n[EMISSION_RATE]\n5\n[VENT_ID]\n2\n"
                          "[EMISSION_RATE]\n7\n[END]";
    const BadFile cases[] = {
        // Parameters.
        {"upper-case key", R::Parameters, replaced(kParameters, "Pclock", "PCLOCK"),
         "line 5: expected key \"Pclock\", found \"PCLOCK\""},
        {"wrong key", R::Parameters, replaced(kParameters, "Pcool", "Pcooling"),
         "line 12: expected key \"Pcool\", found \"Pcooling\""},
        {"missing pair", R::Parameters, replaced(kParameters, "Pr(Tvent)\t\t\t0.9\n", ""),
         "line 9: expected key \"Pr(Tvent)\", found \"Phc(Tsol)\""},
        {"repeated pair", R::Parameters, replaced(kParameters, "PTsol", "Pclock 30\nPTsol"),
         "line 6: expected key \"PTsol\", found \"Pclock\""},
        {"no algorithm", R::Parameters, replaced(kParameters, "algorithm\t\t\tPROP\n", ""),
         "expected key \"algorithm\", found the end of the file"},
        {"key without value", R::Parameters, replaced(kParameters, "\t\t\tPROP\n", ""),
         "expected the value of \"algorithm\", found the end of the file"},
        {"lower-case algorithm", R::Parameters, replaced(kParameters, "PROP", "prop"),
         "expected \"MIN\", \"PROP\" or \"BINGHAM\" for \"algorithm\", found \"prop\""},
        {"BINGHAM without its pairs", R::Parameters, replaced(kParameters, "PROP", "BINGHAM"),
         "line 18: expected key \"Pmu(Tsol)\", found the end of the file"},
        {"BINGHAM with a pair missing", R::Parameters,
         replaced(binghamParameters(), "Pfrad\t\t\t\t0.1\n", ""),
         "line 22: expected key \"Pfrad\", found \"substep_factor\""},
        {"BINGHAM with an unknown key", R::Parameters, binghamParameters() + "Pkappa 1e-6\n",
         "line 24: unknown key \"Pkappa\" after \"substep_factor\""},
        {"BINGHAM viscosity 0", R::Parameters, replaced(binghamParameters(), "\t1000\n", "\t0\n"),
         "line 19: Pmu(Tvent) must be positive, found \"0\""},
        {"BINGHAM negative yield strength", R::Parameters, replaced(binghamParameters(), "\t500\n", "\t-5\n"),
         "line 21: Ptau(Tvent) must be zero or positive, found \"-5\""},
        {"BINGHAM radiating fraction above 1", R::Parameters,
         replaced(binghamParameters(), "Pfrad\t\t\t\t0.1", "Pfrad 1.5"), "line 22: Pfrad must lie in [0, 1]"},
        {"BINGHAM sub-step factor 0", R::Parameters,
         replaced(binghamParameters(), "factor\t\t\t0.5", "factor 0"),
         "line 23: substep_factor must lie in (0, 1]"},
        {"nan", R::Parameters, replaced(kParameters, "\t30\n", "\tnan\n"),
         "expected a finite number for \"Pclock\", found \"nan\""},
        {"inf", R::Parameters, replaced(kParameters, "1143", "-inf"),
         "expected a finite number for \"PTsol\", found \"-inf\""},
        {"1e999", R::Parameters, replaced(kParameters, "2600", "1e999"),
         "expected a finite number for \"Prho\", found \"1e999\""},
        {"integer overflow", R::Parameters, replaced(kParameters, "\t0\n", "\t99999999999\n"),
         "\"maximum_steps_(0_for_loop)\" does not fit a 32-bit integer"},
        {"over-long token", R::Parameters, replaced(kParameters, "0.9\n", kLongToken + "\n"),
         "expected the value of \"Pr(Tvent)\", found a token longer than 4096 bytes"},
        {"empty", R::Parameters, "", "expected key \"maximum_steps_(0_for_loop)\", found the end"},
        {"byte-order mark", R::Parameters, kBom + kParameters,
         "expected key \"maximum_steps_(0_for_loop)\", found \"\\xEF\\xBB\\xBFmaximum_steps"},
        {"NUL byte", R::Parameters, replaced(kParameters, "Pcv", std::string("Pc\0v", 4)),
         "expected key \"Pcv\", found \"Pc\\x00v\""},
        // Grids.
        {"upper-case header key", R::Morphology, "NCOLS 4\n" + h.substr(8) + kValues,
         "line 1: expected key \"ncols\", found \"NCOLS\""},
        {"cellsize key", R::Morphology, replaced(h, "cellsize", "cell_size") + kValues,
         "line 5: expected key \"cellsize\", found \"cell_size\""},
        {"zero columns", R::Morphology, gridHeader("0", "3") + kValues,
         "expected a positive integer for \"ncols\", found \"0\""},
        {"negative rows", R::Morphology, gridHeader("4", "-3") + kValues,
         "expected a positive integer for \"nrows\", found \"-3\""},
        {"overflowing size", R::Morphology, gridHeader("4294967300", "3") + kValues,
         "expected a positive integer for \"ncols\", found \"4294967300\""},
        {"cells beyond int32", R::Morphology, gridHeader("65536", "65536") + kValues,
         "a grid of 65536 x 65536 cells is too large"},
        {"huge size, short file", R::Morphology, gridHeader("100000", "100") + kValues,
         "bytes after the header cannot hold 100000 x 100 values"},
        {"fewer values", R::Morphology, h + "10 11 12 13\n20 21 22 23\n30 31 32\n",
         "expected 12 values (4 x 3), found 11"},
        {"more values", R::Morphology, h + kValues + "40\n",
         "line 10: expected 12 values (4 x 3), found more: \"40\""},
        {"nan value", R::Morphology, h + replaced(kValues, "21", "nan"),
         "line 8: expected a finite decimal number for column 1 of row 1, found \"nan\""},
        {"inf value", R::Morphology, h + replaced(kValues, "21", "inf"), "found \"inf\""},
        {"1e999 value", R::Morphology, h + replaced(kValues, "21", "1e999"), "found \"1e999\""},
        {"hexadecimal value", R::Morphology, h + replaced(kValues, "21", "0x15"), "found \"0x15\""},
        {"decimal comma", R::Morphology, h + replaced(kValues, "21", "21,5"), "found \"21,5\""},
        {"zero cellsize", R::Morphology, gridHeader("4", "3", "100", "200", "0") + kValues,
         "expected a positive finite number for \"cellsize\", found \"0\""},
        {"nan NODATA_value", R::Morphology, gridHeader("4", "3", "100", "200", "10", "nan") + kValues,
         "expected a finite number for \"NODATA_value\", found \"nan\""},
        {"over-long value", R::Morphology, h + replaced(kValues, "21", kLongToken),
         "found a token longer than 4096 bytes"},
        {"empty grid file", R::Morphology, "", "line 1: expected key \"ncols\", found the end"},
        {"grid byte-order mark", R::Morphology, kBom + h + kValues, "found \"\\xEF\\xBB\\xBFncols\""},
        {"NUL in grid", R::Morphology,
         h + replaced(kValues, "21",
                      std::string("2\0"
                                  "1",
                                  3)),
         "found \"2\\x001\""},
        // Vents maps.
        {"negative vent", R::Vents, h + "0 0 0 2\n0 -1 0 0\n0 0 0 -9999\n",
         "a cell holds a negative value that is not the NODATA_value -9999.000000"},
        {"fractional vent", R::Vents, h + "0 0 0 2\n0 1.5 0 0\n0 0 0 -9999\n",
         "expected an integer for column 1 of row 1, found \"1.5\""},
        {"vent beyond int32", R::Vents, h + "0 0 0 2\n0 2147483648 0 0\n0 0 0 -9999\n",
         "found \"2147483648\""},
        {"vents map with more values", R::Vents, h + "0 0 0 2\n0 1 0 0\n0 0 0 -9999 0\n",
         "line 9: expected 12 values (4 x 3), found more: \"0\""},
        {"vents map with fewer values", R::Vents, h + "0 0 0 2\n0 1 0 0\n0 0 0\n",
         "expected 12 values (4 x 3), found 11"},
        {"vents map of another size", R::Vents, gridHeader("3", "3") + "0 0 0\n0 1 0\n0 0 0\n",
         "size 3 x 3 differs from the morphology's 4 x 3", true},
        {"vents map far away", R::Vents, gridHeader("4", "3", "100", "211") + kValues,
         "is more than one cell from the morphology's", true},
        // Emission-rate files.
        {"no [TIME]", R::EmissionRate, replaced(e, "[TIME]\n3600\n", ""),
         "line 1: expected \"[TIME]\", found \"[VENT_ID]\""},
        {"negative time", R::EmissionRate, replaced(e, "3600", "-3600"),
         "expected a non-negative 32-bit emission time, found \"-3600\""},
        {"unknown vent", R::EmissionRate, replaced(e, "[VENT_ID]\n2", "[VENT_ID]\n5"),
         "line 8: expected the number of a vent of the vents map, found \"5\""},
        {"negative vent number", R::EmissionRate, replaced(e, "[VENT_ID]\n1", "[VENT_ID]\n-1"),
         "expected a non-negative 32-bit vent number, found \"-1\""},
        {"no [EMISSION_RATE]", R::EmissionRate, replaced(e, "[EMISSION_RATE]\n5\n", "5\n"),
         "expected \"[EMISSION_RATE]\", found \"5\""},
        {"negative first rate", R::EmissionRate, replaced(e, "\n5\n", "\n-5\n"),
         "expected a first emission rate >= 0, found \"-5\""},
        {"nan rate", R::EmissionRate, replaced(e, "\n7\n", "\nnan\n"),
         "expected a finite emission rate of at most 1000000 m3/s, found \"nan\""},
        {"no [END]", R::EmissionRate, replaced(e, "[END]", ""),
         "expected \"[END]\", found the end of the file"},
        {"a vent without a block", R::EmissionRate, replaced(e, "[VENT_ID]\n2\n[EMISSION_RATE]\n7\n", ""),
         "no \"[VENT_ID]\" block for vent 2"},
        {"empty emission file", R::EmissionRate, "", "expected \"[TIME]\", found the end of the file"},
        {"emission byte-order mark", R::EmissionRate, kBom + e, "found \"\\xEF\\xBB\\xBF[TIME]\""},
        // Real events.
        {"real event with more values", R::RealEvent, h + kValues + "\n\n7 8\n",
         "line 12: expected 12 values (4 x 3), found more: \"7\""},
        {"real event with fewer values", R::RealEvent, h + "10 11 12 13\n20 21 22 23\n",
         "expected 12 values (4 x 3), found 8"},
        {"real event with another cellsize", R::RealEvent,
         gridHeader("4", "3", "100", "200", "10.000001") + kValues,
         "cellsize 1.000000e+01 differs from the morphology's 1.000000e+01", true},
    };

    // Each case runs against the same SetUp state; a rejected file must leave it bit for bit as it
    // was.
    for (const BadFile &bad : cases) {
        SCOPED_TRACE(bad.name);
        // When the case reads a header, lastGridHeader is left out of both dumps, since the reader
        // is expected to replace it.
        const std::string before = dumpState(model, !bad.headerRead);
        clearFileError();
        // Every case writes the same file name, so the path in the error is the same each time.
        const std::string path = write("bad.txt", bad.content);
        EXPECT_EQ(read(bad.reader, path), 0);
        // rfind at position 0 checks that the error starts with the path and ": ".
        EXPECT_EQ(lastFileError().rfind(path + ": ", 0), 0u) << lastFileError();
        EXPECT_NE(lastFileError().find(bad.reason), std::string::npos) << lastFileError();
        EXPECT_EQ(dumpState(model, !bad.headerRead), before);
    }
}

// What the formats allow: any whitespace (CRLF line ends, tabs, values
// wrapped over lines), no line end after the last value, and the C meaning of
// the loose parameter numbers (hexadecimal, a number followed by other text).
TEST_F(BadInput, LayoutsTheFormatsAllowAreAccepted)
{
    struct Layout {
        const char *name;
        std::string parameters, morphology, vents, emission;
    };
    // Each layout loads into a fresh model under the same file names, so its
    // whole state must equal the plain files' state.
    auto load = [this](const Layout &layout) {
        morphologyHeader = AsciiGridHeader();
        lastGridHeader = AsciiGridHeader();
        loadedFiles.clear();
        CAModel fresh;
        EXPECT_EQ(readParameters(write("p.cfg", layout.parameters).c_str(), fresh), 1) << lastFileError();
        EXPECT_EQ(readMorphology(write("m.asc", layout.morphology).c_str(), fresh), 1) << lastFileError();
        EXPECT_EQ(readVents(write("v.stt", layout.vents).c_str(), fresh), 1) << lastFileError();
        EXPECT_EQ(readEmissionRate(write("e.txt", layout.emission).c_str(), fresh), 1) << lastFileError();
        return dumpState(fresh);
    };
    // The plain fixture files give the reference dump that every layout must equal exactly.
    const std::string plain = load({"plain", kParameters, kMorphology, kVentsMap, kEmission});
    const Layout layouts[] = {
        {"CRLF", withCrLf(kParameters), withCrLf(kMorphology), withCrLf(kVentsMap), withCrLf(kEmission)},
        {"tabs, wrapped values, no final line end", replaced(kParameters, "0.05\n", "\n\n\t0.05 "),
         gridHeader("4", "3") + "10\t11 12\n13 20 21 22 23 30\n\t31 32 -9999",
         "ncols 4 nrows 3 xllcorner 100 yllcorner 200 cellsize 10 NODATA_value -9999 "
         "0 0 0 2 0 1 0 0 0 0 0 -9999",
         "[TIME] 3600 [VENT_ID] 1 [EMISSION_RATE] 5.5\t6 [VENT_ID] 2 [EMISSION_RATE] 7 [END]"},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(load(layout), plain);
    }

    // Loose parameter numbers keep their C meaning.
    CAModel loose;
    // The loose parameter reader takes "0x1E" as hexadecimal 30 and stops "1143,75" at the comma,
    // giving 1143. The grid readers above reject both forms.
    const std::string text = replaced(replaced(kParameters, "\t30\n", "\t0x1E\n"), "1143", "1143,75");
    ASSERT_EQ(readParameters(write("loose.cfg", text).c_str(), loose), 1) << lastFileError();
    EXPECT_EQ(loose.Pclock, 30);
    EXPECT_EQ(loose.PTsol, 1143);
}

} // namespace
