// The qorvel Python module: conversions between numpy and the library, and
// nothing of the model itself. Grids are handed out as read-only views of the
// model's own memory, tied to the Python object that owns it.

#include "python/PythonModel.h"
#include "python/PythonStudies.h"

#include "core/ParameterTable.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <string>

namespace py = pybind11;

namespace {

// The library's errors: a bad file, study or value, with its one-line message.
PyObject *qorvelError = nullptr;

// PyErr_SetString needs the GIL, so callers raise only after leaving any gil_scoped_release block.
// error_already_set makes pybind11 pass on the Python exception already set rather than translate
// a C++ one. qorvelError must exist already, which the module init guarantees.
[[noreturn]] void raise(const std::string &message)
{
    PyErr_SetString(qorvelError, message.c_str());
    throw py::error_already_set();
}

// A column grid (grid[col][row], each column contiguous, the columns one
// block) seen as an array [row, col] with row 0 north: a transposed view,
// read-only because the step keeps invariants over what it writes.
py::array gridView(double **grid, int ncols, int nrows, const py::object &owner)
{
    // Strides are in bytes: one double to the next row, nrows doubles to the next column. Example
    // with nrows 3, ncols 2: element [1, 1] sits 8 + 24 = 32 bytes from grid[0], which is column
    // 1, row 1. This needs every column in one block starting at grid[0]. Passing owner as the
    // array's base keeps the Python Model alive while the view exists.
    const auto item = py::ssize_t(sizeof(double));
    py::array view(py::dtype::of<double>(), {py::ssize_t(nrows), py::ssize_t(ncols)},
                   {item, item * py::ssize_t(nrows)}, grid[0], owner);
    // pybind11 has no constructor option for a read-only array, so the writeable flag is cleared
    // on the array struct itself.
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

py::dict summaryDict(const RunSummary &summary)
{
    // The summary goes through its JSON text and Python's json module, so the dict has the same
    // keys and nesting as the printed form.
    return py::module_::import("json").attr("loads")(formatSummary(summary, true));
}

std::vector<python::VentCell> ventCells(const py::object &vents, const py::object &ids)
{
    // forcecast turns lists or float arrays into C-ordered 64-bit integers; ensure returns an
    // empty handle when conversion fails, which the check below catches. Default ids count from 1
    // in row order: [[5, 7], [2, 3]] gives ids 1 and 2.
    const auto cells = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(vents);
    if (!cells || cells.ndim() != 2 || cells.shape(1) != 2)
        raise("vents: needs an array of (row, column) pairs, shape (n, 2)");
    std::vector<python::VentCell> out;
    for (py::ssize_t i = 0; i < cells.shape(0); ++i)
        out.push_back({int(cells.at(i, 0)), int(cells.at(i, 1)), int(i + 1)});
    // Given ids replace the defaults by position; two vents may share an id, and rateTable then
    // gives them one schedule.
    if (!ids.is_none()) {
        const auto given = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(ids);
        if (!given || given.ndim() != 1 || given.shape(0) != cells.shape(0))
            raise("vent_ids: needs one id per vent");
        for (py::ssize_t i = 0; i < given.shape(0); ++i)
            out[size_t(i)].id = int(given.at(i));
    }
    return out;
}

// One schedule for every id, one row per id (in increasing id order), or a
// dict of id to schedule.
std::map<int, std::vector<double>> rateTable(const py::object &rates,
                                             const std::vector<python::VentCell> &vents)
{
    std::map<int, std::vector<double>> table;
    // In the dict form the keys are taken as ids and the vents are not consulted. A scalar value
    // passes the ndim check as a 0-d array and becomes a one-entry schedule.
    if (py::isinstance<py::dict>(rates)) {
        for (const auto &[id, schedule] : rates.cast<py::dict>()) {
            const auto values =
                py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(schedule);
            if (!values || values.ndim() > 1)
                raise("rates: each vent id needs a list of rates");
            table[id.cast<int>()] = std::vector<double>(values.data(), values.data() + values.size());
        }
        return table;
    }
    // A scalar or 1-D array is one schedule copied to every distinct id. A 2-D array gives one row
    // per distinct id in increasing order: vent ids {3, 1, 3} become [1, 3], so a 2x4 array gives
    // row 0 to id 1 and row 1 to id 3.
    const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(rates);
    if (!values || values.ndim() > 2)
        raise("rates: needs a number, a list of rates, one row per vent id or a dict by id");
    std::vector<int> ids;
    for (const python::VentCell &vent : vents)
        ids.push_back(vent.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (values.ndim() <= 1) {
        for (int id : ids)
            table[id] = std::vector<double>(values.data(), values.data() + values.size());
        return table;
    }
    if (size_t(values.shape(0)) != ids.size())
        raise("rates: " + std::to_string(values.shape(0)) + " rows for " + std::to_string(ids.size()) +
              " vent ids");
    // data(i, 0) points at the start of row i; c_style keeps each row contiguous, so the next
    // shape(1) doubles are that row's schedule.
    for (size_t i = 0; i < ids.size(); ++i)
        table[ids[i]] = std::vector<double>(values.data(py::ssize_t(i), 0),
                                            values.data(py::ssize_t(i), 0) + values.shape(1));
    return table;
}

// A model held by Python; arrays over its grids keep it alive.
struct Model {
    // pybind11 holds this wrapper through a shared_ptr, so a view that holds the Python object
    // extends the life of the PythonModel inside it.
    std::unique_ptr<python::PythonModel> model = std::make_unique<python::PythonModel>();
};

std::shared_ptr<Model> loadModel(const std::string &config, int threads)
{
    auto held = std::make_shared<Model>();
    std::string error;
    bool loaded = false;
    {
        // The GIL is released while the configuration loads, so other Python threads keep running.
        // raise comes after the block, once the GIL is held again.
        py::gil_scoped_release released;
        loaded = held->model->load(config, threads, error);
    }
    if (!loaded)
        raise(error);
    return held;
}

std::shared_ptr<Model> modelFromArrays(const py::object &dem, double cellSize, const py::object &vents,
                                       const py::object &rates, double interval, const py::object &ventIds,
                                       const std::map<std::string, double> &parameters,
                                       const std::string &rule, std::pair<double, double> origin,
                                       const std::string &crs, int threads)
{
    // The DEM is copied as C-ordered doubles, so altitude is row-major from row 0 (north),
    // nrows*ncols values.
    const auto terrain = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(dem);
    if (!terrain || terrain.ndim() != 2)
        raise("dem: needs a two-dimensional array of altitudes (rows from the north)");
    python::ArrayConfiguration given;
    given.nrows = int(terrain.shape(0));
    given.ncols = int(terrain.shape(1));
    given.altitude.assign(terrain.data(), terrain.data() + terrain.size());
    given.cellSize = cellSize;
    given.xllcorner = origin.first;
    given.yllcorner = origin.second;
    given.projection = crs;
    // Vents must come before rates, because the rate table is keyed by the vents' ids.
    given.vents = ventCells(vents, ventIds);
    given.rates = rateTable(rates, given.vents);
    given.interval = interval;
    given.rule = rule;
    given.parameters = parameters;
    auto held = std::make_shared<Model>();
    std::string error;
    // Unlike load, build runs with the GIL held.
    if (!held->model->build(given, threads, error))
        raise(error);
    return held;
}

// Steps with the interpreter free for other threads; Ctrl-C stops after the
// step under way and raises KeyboardInterrupt.
long long advance(Model &held, long long steps, double coolingSeconds)
{
    // The stop callback takes the GIL back for PyErr_CheckSignals, which runs Python's signal
    // handlers. On Ctrl-C that leaves KeyboardInterrupt set and returns nonzero, and returning
    // true asks advance to stop.
    long long taken = 0;
    std::string error;
    bool interrupted = false;
    bool ok = false;
    {
        py::gil_scoped_release released;
        ok = held.model->advance(
            steps, coolingSeconds,
            [&] {
                py::gil_scoped_acquire acquired;
                interrupted = PyErr_CheckSignals() != 0;
                return interrupted;
            },
            taken, error);
    }
    // Interruption is checked before failure, so the KeyboardInterrupt left set by the callback is
    // rethrown as it is.
    if (interrupted)
        throw py::error_already_set();
    if (!ok)
        raise(error);
    return taken;
}

// A SPEC given as a dict is written into the output folder, where it records
// the study; its relative paths start from base_dir, or the working folder.
py::dict runStudy(python::StudyKind kind, const py::object &spec, const std::string &out, int threads,
                  bool resume, const py::object &baseDir, double checkpointEvery, bool quiet)
{
    // options is filled first, then checked: the !(x > 0) form refuses NaN as well as zero and
    // negatives. os.fspath accepts a str or any path-like object for base_dir and a file spec.
    const py::module_ os = py::module_::import("os");
    study::StudyOptions options;
    options.out = out;
    options.threads = threads;
    options.resume = resume;
    options.quiet = quiet;
    options.checkpointSeconds = checkpointEvery;
    if (!(checkpointEvery > 0))
        raise("checkpoint_every: must be a number of seconds above 0");
    if (threads < 0)
        raise("threads: must be 0 (the cores) or more");
    if (!baseDir.is_none())
        options.pathsFrom = py::str(os.attr("fspath")(baseDir));
    // For a dict, out is created if needed and the dict is written there as indented JSON, and
    // that file becomes the spec. Relative paths default to the working folder only in this case;
    // a file spec with no base_dir leaves pathsFrom empty.
    if (py::isinstance<py::dict>(spec)) {
        os.attr("makedirs")(out, py::arg("exist_ok") = true);
        const py::object path = os.attr("path").attr("join")(out, "study.json");
        const std::string text =
            py::str(py::module_::import("json").attr("dumps")(spec, py::arg("indent") = 2));
        py::module_::import("builtins")
            .attr("open")(path, "w", py::arg("encoding") = "utf-8")
            .attr("write")(text);
        options.spec = py::str(path);
        if (options.pathsFrom.empty())
            options.pathsFrom = py::str(os.attr("getcwd")());
    } else {
        options.spec = py::str(os.attr("fspath")(spec));
    }
    python::StudyEnd end;
    {
        py::gil_scoped_release released;
        // The GIL stays released for the whole study, which may run for a long time on several
        // threads.
        end = python::runStudy(kind, options);
    }
    // 130 and 143 are the stop statuses, so a stopped study surfaces in Python as
    // KeyboardInterrupt rather than qorvel.Error.
    if (end.status == 130 || end.status == 143) {
        PyErr_SetString(PyExc_KeyboardInterrupt, "stopped; the finished runs are in the checkpoint, and "
                                                 "resume=True continues");
        throw py::error_already_set();
    }
    if (end.status != 0)
        raise(end.failure.empty() ? "the study failed" : end.failure);
    // On success the result is read back from the summary.json that the study wrote into out.
    const py::object summary = os.attr("path").attr("join")(out, "summary.json");
    return py::module_::import("json").attr("loads")(
        py::module_::import("builtins").attr("open")(summary, py::arg("encoding") = "utf-8").attr("read")());
}

py::dict frameDict(const CAModel &model)
{
    // The header fields are copied under Python-style keys: cellsize becomes cell_size and
    // NODATA_value becomes nodata.
    const AsciiGridHeader &h = model.frame.header;
    py::dict frame;
    frame["nrows"] = h.nrows;
    frame["ncols"] = h.ncols;
    frame["xllcorner"] = h.xllcorner;
    frame["yllcorner"] = h.yllcorner;
    frame["cell_size"] = h.cellsize;
    frame["nodata"] = h.NODATA_value;
    frame["crs"] = model.frame.projection;
    return frame;
}

} // namespace

PYBIND11_MODULE(qorvel, module)
{
    module.doc() = "QORVEL's lava-flow automaton, hazard studies and calibrations from Python";
    // Created before any class or function is bound, so raise has a target on the first call. As a
    // subclass of RuntimeError, it can be caught as either type.
    qorvelError = PyErr_NewExceptionWithDoc(
        "qorvel.Error", "A file, study or value the library refused, with its one-line reason.",
        PyExc_RuntimeError, nullptr);
    module.attr("Error") = py::handle(qorvelError);

    // The shared_ptr holder lets the constructors return the shared_ptr that loadModel and
    // modelFromArrays create.
    py::class_<Model, std::shared_ptr<Model>>(module, "Model", R"(A lava-flow model ready to step.

Model(config, threads=0) reads a configuration (a .cfg file or its base name)
as qorvel-batch does; Model.from_arrays makes one from numpy arrays. Grids are
read-only views [row, col] (row 0 north) of the model's memory: they follow
the model as it steps and keep it alive.)")
        .def(py::init(&loadModel), py::arg("config"), py::arg("threads") = 0)
        .def_static("from_arrays", &modelFromArrays, py::arg("dem"), py::arg("cell_size"), py::arg("vents"),
                    py::arg("rates"), py::arg("interval") = 3600.0, py::arg("vent_ids") = py::none(),
                    py::arg("parameters") = std::map<std::string, double>(), py::arg("rule") = "BINGHAM",
                    py::arg("origin") = std::pair<double, double>(0.0, 0.0), py::arg("crs") = "",
                    py::arg("threads") = 0,
                    R"(A model from values: dem[row, col] altitudes in m (row 0 north; NaN or
below 0 for no data), square cells of cell_size m, vents as (row, col) cells
(ids 1, 2, ... unless vent_ids), rates in m3/s each held for interval s (one
schedule for every vent id, one row per id in increasing order, or a dict by
id), the rule (BINGHAM, MIN or PROP) with its parameters over the basalt set
qorvel-init writes, the lower-left corner `origin` and a WKT `crs`.)")
        .def(
            "step", [](Model &m, long long steps) { return advance(m, steps < 0 ? 0 : steps, 0); },
            py::arg("steps") = 1, "Runs this many steps; returns the steps taken.")
        .def(
            "run",
            [](Model &m, std::optional<long long> steps, double cooling) {
                // A given steps value is clamped at 0 and None becomes -1, so run(steps=-5) takes
                // no step, while run() is not limited to a count of steps.
                return advance(m, steps ? std::max(0LL, *steps) : -1, cooling);
            },
            py::arg("steps") = py::none(), py::arg("cooling_time") = 0.0,
            "Runs `steps` steps, or until the emission ends plus cooling_time seconds; returns the steps "
            "taken.")
        .def_property_readonly(
            "thickness",
            [](py::object self) {
                // The getter takes the Python object rather than Model&, so gridView can use it as
                // the owner. Each read makes a new view over the model's current memory.
                const CAModel &m = self.cast<Model &>().model->model();
                return gridView(m.thickness, m.ncols, m.nrows, self);
            },
            "Fluid lava thickness (m).")
        .def_property_readonly(
            "temperature",
            [](py::object self) {
                const CAModel &m = self.cast<Model &>().model->model();
                return gridView(m.temperature, m.ncols, m.nrows, self);
            },
            "Lava temperature (K); 0 where there is no lava.")
        .def_property_readonly(
            "solidified",
            [](py::object self) {
                const CAModel &m = self.cast<Model &>().model->model();
                return gridView(m.solidified, m.ncols, m.nrows, self);
            },
            "Solidified lava thickness (m).")
        .def_property_readonly(
            "altitude",
            [](py::object self) {
                const CAModel &m = self.cast<Model &>().model->model();
                return gridView(m.initialAltitude, m.ncols, m.nrows, self);
            },
            "The terrain before the eruption (m); negative for no data.")
        .def_property_readonly(
            "max_thickness",
            [](py::object self) {
                const FlowFootprint &f = self.cast<Model &>().model->footprint();
                // Footprint grids have their own size accessors and are read through the same
                // column-block view.
                return gridView(f.maxThickness(), f.ncols(), f.nrows(), self);
            },
            "The largest fluid thickness each cell held after any step (m).")
        .def_property_readonly(
            "arrival_time",
            [](py::object self) {
                const FlowFootprint &f = self.cast<Model &>().model->footprint();
                return gridView(f.arrivalTime(), f.ncols(), f.nrows(), self);
            },
            "Simulated seconds at the end of the step in which lava first covered the cell; -1 where it "
            "never did. Cells far from the flow are filled on reading: read it again after stepping.")
        .def_property_readonly("step_count", [](const Model &m) { return m.model->model().currentStep; })
        .def_property_readonly(
            "time", [](const Model &m) { return m.model->model().elapsedTime; },
            "Simulated seconds since step 0.")
        .def_property_readonly("emission_duration",
                               [](const Model &m) { return m.model->model().emissionDuration; })
        .def_property_readonly(
            "shape",
            [](const Model &m) { return py::make_tuple(m.model->model().nrows, m.model->model().ncols); })
        .def_property_readonly("frame", [](const Model &m) { return frameDict(m.model->model()); })
        .def_property_readonly("rule",
                               [](const Model &m) { return algorithmName(m.model->model().algorithm); })
        .def_property_readonly("parameters", [](const Model &m) { return parametersMap(m.model->model()); })
        .def(
            "summary", [](const Model &m) { return summaryDict(m.model->summary()); },
            "The summary qorvel-batch prints (runout_m, area_m2, volumes...), over the steps since the load.")
        .def(
            "save",
            [](const Model &m, const std::string &base, bool exact) {
                std::string error;
                // The reason from save is raised as qorvel.Error; save runs with the GIL held.
                if (!m.model->save(base, exact, error))
                    raise(error);
            },
            py::arg("base"), py::arg("exact") = true,
            "Saves the state as BASE_<step>.cfg and its grids (exact: every digit, to resume bit for bit).");

    // Both study functions share runStudy and differ only in the StudyKind; checkpoints default to
    // every 300 s and output to quiet.
    module.def(
        "run_hazard",
        [](const py::object &spec, const std::string &out, int threads, bool resume,
           const py::object &baseDir, double checkpointEvery, bool quiet) {
            return runStudy(python::StudyKind::Hazard, spec, out, threads, resume, baseDir, checkpointEvery,
                            quiet);
        },
        py::arg("spec"), py::arg("out"), py::arg("threads") = 0, py::arg("resume") = false,
        py::arg("base_dir") = py::none(), py::arg("checkpoint_every") = 300.0, py::arg("quiet") = true,
        R"(Runs a hazard study (doc/hazard-spec.md) into the folder `out`, as qorvel-hazard does.
`spec` is a SPEC file's path or a dict; a dict is written to out/study.json and
its relative paths start from base_dir (default: the working folder). Returns
summary.json as a dict; Ctrl-C stops after a checkpoint (resume=True goes on).)");
    module.def(
        "run_calibration",
        [](const py::object &spec, const std::string &out, int threads, bool resume,
           const py::object &baseDir, double checkpointEvery, bool quiet) {
            return runStudy(python::StudyKind::Calibration, spec, out, threads, resume, baseDir,
                            checkpointEvery, quiet);
        },
        py::arg("spec"), py::arg("out"), py::arg("threads") = 0, py::arg("resume") = false,
        py::arg("base_dir") = py::none(), py::arg("checkpoint_every") = 300.0, py::arg("quiet") = true,
        R"(Runs a calibration (doc/calibration-spec.md) into `out`, as qorvel-calibrate does; as run_hazard.)");
    // Set once, when the module is imported.
    module.attr("physical_parameters") = physicalParameterKeys();
}
