// A seeded random walk through the main window's commands for
// QORVEL_MONKEY_SECONDS seconds (45 unless set); QORVEL_MONKEY_SEED replays the
// choice of actions of an earlier run. Every error the window reports must be
// the one its action was meant to cause; at the end the window still answers,
// a Run still steps, and closing it ends the event loop with status 0.
//
// Modal boxes: file dialogs and error boxes go through the harness, the vents
// editor's "Error! Invalid value!" through its messageReporter. The only other
// box an action here opens, the configuration files dialog, is rejected by a
// timer; any other modal dialog found by that timer is closed and reported as
// a fault. The settings dialog (window-modal, with its own colour dialog and
// message boxes) is never opened.

#include "WindowHarness.h"

#include "app/GuiNumbers.h"
#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Aborts the process when the GUI thread stops ticking (a hang) or the whole
// run overstays: a hung GUI test would otherwise sit until ctest's timeout
// without saying what it was doing.
class Watchdog {
public:
    Watchdog(std::chrono::seconds silence, std::chrono::seconds total, unsigned replaySeed)
        : seed(replaySeed), thread([this, silence, total] { watch(silence, total); })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        wake.notify_all();
        thread.join();
    }
    void tick(const char *doing)
    {
        current = doing;
        lastTick = Clock::now().time_since_epoch().count();
    }

private:
    void watch(std::chrono::seconds silence, std::chrono::seconds total)
    {
        const Clock::time_point start = Clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        while (!wake.wait_for(lock, std::chrono::seconds(1), [this] { return finished; })) {
            const Clock::time_point now = Clock::now();
            if (now - Clock::time_point(Clock::duration(lastTick.load())) > silence)
                die("the GUI thread has not ticked for", silence);
            if (now - start > total)
                die("the run has exceeded", total);
        }
    }
    [[noreturn]] void die(const char *what, std::chrono::seconds limit)
    {
        std::fprintf(stderr, "monkey watchdog: %s %lld s (action: %s; seed %u)\n", what,
                     static_cast<long long>(limit.count()), current.load(), seed);
        std::fflush(stderr);
        std::abort();
    }

    const unsigned seed;
    std::atomic<const char *> current{"start-up"};
    std::atomic<Clock::rep> lastTick{Clock::now().time_since_epoch().count()};
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread; // last: it reads the members above
};

// Keeps VTK's error messages (VTK's logger prints them as well): an error in
// the scene is a fault of the command that caused it.
class VtkErrors : public vtkOutputWindow {
public:
    static VtkErrors *New();
    vtkTypeMacro(VtkErrors, vtkOutputWindow)
    void DisplayErrorText(const char *text) override { errors << QString::fromUtf8(text).simplified(); }
    QStringList errors;
};
vtkStandardNewMacro(VtkErrors);

const char *const kConfigurationError = "Errors in Configuration File!";
const char *const kParameterError = "Error! Invalid value for parameter\n";
const char *const kNotLoaded = "Config Not Loaded!";
const char *const kRateError = "Error! Invalid value!";
const char *const kFilesDialogTitle = "Configuration Files";

int monkeySeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QORVEL_MONKEY_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 45;
}

QStringList texts(const QStringList &errors)
{
    QStringList list;
    for (const QString &error : errors)
        list << error.section('|', 0, 0);
    return list;
}

} // namespace

class MonkeyTest : public QObject {
    Q_OBJECT

private slots:
    void soak();

private:
    struct Action {
        const char *name;
        // False when the command is not available now: nothing was done.
        std::function<bool()> run;
        // Loads, saves and resets pause the run: Run comes up more often so
        // that the other commands also meet a running simulation.
        int weight = 1;
    };

    std::unique_ptr<WindowHarness> h;
    QTemporaryDir scratch;
    std::mt19937 random;
    QStringList expectedErrors;
    QStringList expectedMessages;
    QStringList ventMessages;
    QStringList faults;
    vtkNew<VtkErrors> vtkErrors;
    int vtkErrorsSeen = 0;

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    template <class T> const T &oneOf(const std::vector<T> &list)
    {
        return list[static_cast<std::size_t>(below(int(list.size())))];
    }
    Ui::QORVELPROJECTClass *ui() const { return h->ui(); }
    bool trigger(QAction *action);
    bool load(const QString &path, bool bad);
    QString badConfiguration(const QString &base);
    void turnEventLoop();
    int currentStep() const;
    std::vector<Action> actions();
    bool editParameter();
    bool editVents();
    bool pick();
    void checkReports(const char *action, int errorsBefore, int messagesBefore);
};

bool MonkeyTest::trigger(QAction *action)
{
    // As a user can: only an enabled command.
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

bool MonkeyTest::load(const QString &path, bool bad)
{
    h->answers << path;
    if (bad)
        expectedErrors << kConfigurationError;
    trigger(ui()->actionLoadConfiguration);
    h->fastRefresh();
    return true;
}

QString MonkeyTest::badConfiguration(const QString &base)
{
    return copyConfiguration(exampleFile("ramp/ramp"), QDir(scratch.path()), base);
}

void MonkeyTest::turnEventLoop()
{
    if (below(3) == 0)
        QTest::qWait(below(40));
    for (int turns = 1 + below(4); turns > 0; --turns)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int MonkeyTest::currentStep() const
{
    SyncLocker lock(&caMutex);
    return h->window()->simulation()->getModel().currentStep;
}

bool MonkeyTest::editParameter()
{
    QTableWidget *table = ui()->propertyTableWidget;
    if (!ui()->propertyDockWidget->isVisible() || table->rowCount() == 0)
        return false;
    const int row = below(table->rowCount());
    const QString name = table->item(row, 0)->text();
    QTableWidgetItem *value = table->item(row, 1);
    const double factor = std::uniform_real_distribution<double>(0.5, 2.0)(random);
    const struct {
        QString text;
        bool refused;
    } options[] = {
        {guiNumberText(guiNumberValue(value->text()) * factor), false},
        {"2000000", false}, // above the validator's top, yet accepted
        {"", false},        // read as 0
        {"-3", true},
        {"abc", true},
        {"1,5", true},
    };
    const auto &choice = options[below(int(std::size(options)))];
    if (choice.refused)
        expectedErrors << kParameterError + name;
    value->setText(choice.text);
    return true;
}

bool MonkeyTest::editVents()
{
    ShowEditVentsForm *form = h->window()->getVentsForm();
    if (!form->isVisible() || below(2) == 0)
        trigger(ui()->actionVents_Info);
    QCoreApplication::processEvents();
    QTableWidget *vents = form->tableWidget;
    if (vents->rowCount() > 0) {
        QTableWidgetItem *vent = vents->item(below(vents->rowCount()), 0);
        vents->scrollToItem(vent);
        QTest::mouseClick(vents->viewport(), Qt::LeftButton, Qt::NoModifier,
                          vents->visualItemRect(vent).center());
    }
    QTableWidget *rates = form->tableWidget_2;
    if (rates->rowCount() > 0) {
        QTableWidgetItem *rate = rates->item(below(rates->rowCount()), 0);
        const double factor = std::uniform_real_distribution<double>(0, 3)(random);
        switch (below(4)) {
        case 0:
            expectedMessages << kRateError;
            rate->setText("abc");
            break;
        case 1:
            expectedMessages << kRateError;
            rate->setText("-1");
            break;
        default:
            rate->setText(guiNumberText(guiNumberValue(rate->text()) * factor));
        }
    }
    switch (below(4)) {
    case 0:
        form->pushButtonCancel->click();
        break;
    case 1:
        form->close();
        break;
    default:
        form->pushButtonApplyChange->click();
    }
    return true;
}

bool MonkeyTest::pick()
{
    // A right click in the view, delivered to its interactor as the widget
    // does: the interactor style picks, the pick callback fills the inspector.
    vtkRenderWindowInteractor *interactor = ui()->qvtkWidget->renderWindow()->GetInteractor();
    const int *size = interactor->GetSize();
    if (size[0] <= 0 || size[1] <= 0)
        return false;
    interactor->SetEventInformation(below(size[0]), below(size[1]), 0, 0);
    interactor->InvokeEvent(vtkCommand::RightButtonPressEvent, nullptr);
    interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent, nullptr);
    return true;
}

std::vector<MonkeyTest::Action> MonkeyTest::actions()
{
    const QString missing = badConfiguration("missing");
    QFile::remove(scratch.filePath("missing_000000000000_Vents.stt"));

    const QString brokenGrid = badConfiguration("grid");
    QFile grid(scratch.filePath("grid_000000000000_Morphology.stt"));
    grid.open(QIODevice::ReadWrite);
    const QByteArray values = grid.readAll().trimmed();
    grid.resize(values.lastIndexOf(' ')); // one value short

    const QString brokenEmission = badConfiguration("emission");
    QFile emission(scratch.filePath("emission_000000000000_EmissionRate.txt"));
    emission.open(QIODevice::ReadOnly);
    const QByteArray withoutEnd = emission.readAll().replace("[END]", "");
    emission.close();
    emission.open(QIODevice::WriteOnly | QIODevice::Truncate);
    emission.write(withoutEnd);
    emission.close();

    const std::vector<QString> good = {exampleFile("ramp/ramp_000000000000.cfg"),
                                       exampleFile("maunga_whau/maunga_whau_000000000000.cfg")};
    const std::vector<QString> bad = {missing, brokenGrid, brokenEmission};
    QORVELPROJECT *window = h->window();
    return {
        {"run", [this] { return trigger(ui()->actionRunSimulation); }, 3},
        {"pause", [this] { return trigger(ui()->actionPauseSimulation); }},
        {"reset", [this] { return trigger(ui()->actionReset); }},
        {"edit parameter", [this] { return editParameter(); }},
        {"edit vents", [this] { return editVents(); }},
        {"3D/2D", [this] { return trigger(ui()->action3D2D); }},
        {"2D substate",
         [this, window] {
             QComboBox *selector = window->getSubstateSelector();
             if (!selector->isVisible())
                 return false;
             QTest::keyClick(selector, below(2) ? Qt::Key_Down : Qt::Key_Up);
             return true;
         }},
        {"pick", [this] { return pick(); }},
        {"cell inspector",
         [this, window] {
             if (!window->simulation())
                 expectedErrors << kNotLoaded;
             return trigger(ui()->actionShowCellInspector);
         }},
        {"record",
         [this, window] {
             if (!window->isRecording())
                 h->answers << scratch.filePath("movie.ogv");
             return trigger(ui()->actionVideo_recorder);
         }},
        {"screenshot",
         [this] {
             h->answers << scratch.filePath("shot.bmp");
             return trigger(ui()->actionScreenShot);
         }},
        {"save",
         [this] {
             h->answers << scratch.filePath("saved");
             return trigger(ui()->actionSaveConfiguration);
         }},
        {"load good", [this, good] { return load(oneOf(good), false); }},
        {"load bad", [this, bad] { return load(oneOf(bad), true); }},
        {"load saved",
         [this] {
             const QStringList saved = QDir(scratch.path()).entryList({"saved_*.cfg"});
             if (saved.isEmpty())
                 return false;
             return load(scratch.filePath(saved[below(saved.size())]), false);
         }},
        {"load cancelled", [this] { return load(QString(), false); }},
        {"configuration info", [this] { return trigger(ui()->actionConfigurationInfo); }},
    };
}

void MonkeyTest::checkReports(const char *action, int errorsBefore, int messagesBefore)
{
    const QStringList errors = texts(h->errors.mid(errorsBefore));
    if (errors != expectedErrors)
        faults << QString("%1: errors [%2], expected [%3]")
                      .arg(action, errors.join(", "), expectedErrors.join(", "));
    const QStringList messages = ventMessages.mid(messagesBefore);
    if (messages != expectedMessages)
        faults << QString("%1: vents editor messages [%2], expected [%3]")
                      .arg(action, messages.join(", "), expectedMessages.join(", "));
    for (; vtkErrorsSeen < vtkErrors->errors.size(); ++vtkErrorsSeen)
        faults << QString("%1: %2").arg(action, vtkErrors->errors[vtkErrorsSeen]);
    expectedErrors.clear();
    expectedMessages.clear();
    // A command that did not ask leaves its answer unused.
    h->answers.clear();
}

void MonkeyTest::soak()
{
    const int seconds = monkeySeconds();
    bool ok = false;
    unsigned seed = qEnvironmentVariable("QORVEL_MONKEY_SEED").toUInt(&ok);
    if (!ok)
        seed = std::random_device()();
    qInfo("monkey: seed %u (QORVEL_MONKEY_SEED=%u replays the actions), %d s", seed, seed, seconds);
    random.seed(seed);
    QVERIFY(scratch.isValid());

    vtkOutputWindow::SetInstance(vtkErrors);
    Watchdog watchdog(std::chrono::seconds(60), std::chrono::seconds(seconds + 120), seed);
    h = std::make_unique<WindowHarness>();
    h->window()->getVentsForm()->messageReporter = [this](const QString &text) { ventMessages << text; };
    QStringList unexpectedModals;
    QTimer modalCloser;
    connect(&modalCloser, &QTimer::timeout, [&unexpectedModals] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (dialog->windowTitle() != kFilesDialogTitle) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            unexpectedModals << dialog->windowTitle() + (box ? " " + box->text() : QString());
        }
        dialog->reject();
    });
    modalCloser.start(100);

    const std::vector<Action> list = actions();
    std::vector<int> weights;
    for (const Action &action : list)
        weights.push_back(action.weight);
    std::discrete_distribution<int> choose(weights.begin(), weights.end());
    std::map<std::string, int> counts;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const Action &action = list[static_cast<std::size_t>(choose(random))];
        watchdog.tick(action.name);
        const int errorsBefore = h->errors.size();
        const int messagesBefore = ventMessages.size();
        const bool done = action.run();
        checkReports(action.name, errorsBefore, messagesBefore);
        if (!done)
            continue;
        ++counts[action.name];
        turnEventLoop();
        watchdog.tick(action.name);
    }
    QString summary;
    int total = 0;
    for (const auto &count : counts) {
        summary += QString("\n  %1 %2").arg(count.second, 6).arg(count.first.c_str());
        total += count.second;
    }
    qInfo("monkey: seed %u, %d actions:%s", seed, total, qPrintable(summary));
    const QString replay = QString("seed %1\n").arg(seed);
    QVERIFY2(faults.isEmpty(), qPrintable(replay + faults.join('\n')));
    QVERIFY2(unexpectedModals.isEmpty(), qPrintable(replay + unexpectedModals.join('\n')));
    watchdog.tick("final checks");

    // The window still answers: a queued call reaches it, no modal box is left.
    bool answered = false;
    QMetaObject::invokeMethod(
        h->window(), [&answered] { answered = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    QVERIFY(h->window()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 2000);

    // The run is alive: a Run after the walk steps on, from a fresh load when
    // the walk left no complete model.
    const int errorsBefore = h->errors.size();
    if (!ui()->actionRunSimulation->isEnabled() && !ui()->actionPauseSimulation->isEnabled())
        load(exampleFile("ramp/ramp_000000000000.cfg"), false);
    trigger(ui()->actionPauseSimulation);
    checkReports("final load", errorsBefore, ventMessages.size());
    const int before = currentStep();
    QVERIFY(trigger(ui()->actionRunSimulation));
    QTRY_VERIFY_WITH_TIMEOUT(currentStep() > before, 20000);

    QTimer::singleShot(0, ui()->actionExit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    const int errorsBeforeExit = h->errors.size();
    watchdog.tick("exit");
    QCOMPARE(QCoreApplication::exec(), 0);
    modalCloser.stop();
    checkReports("exit", errorsBeforeExit, ventMessages.size());
    QVERIFY(h->window()->isHidden());
    QVERIFY2(faults.isEmpty(), qPrintable(replay + faults.join('\n')));
    h.reset();
    vtkOutputWindow::SetInstance(nullptr);
}

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    // QtTest's own limit for a test function (5 min) would cut the long soak;
    // the watchdog is the limit that says what hung.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((monkeySeconds() + 180) * 1000));
    MonkeyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "monkey_test.moc"
