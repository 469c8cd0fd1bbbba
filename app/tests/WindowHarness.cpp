/*
 * Test harness around the real start-up. The main window's file-name providers answer from a queue
 * of paths and record each caption, and its error reporter records messages instead of showing
 * them. Free helpers locate example data and copy a configuration under a new base name with keys
 * replaced. Others build and print the sets of enabled action names that tests compare.
 */
#include "WindowHarness.h"

#include "sim/SimThread.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

WindowHarness::WindowHarness() : startUp(std::make_unique<ObjectsInitialization>(0))
{
    mainWindow = startUp->getMainWindow();
    const auto answer = [this](const QString &caption, const QString &) {
        captions << caption;
        // Answers are used in queue order; an empty queue gives an empty string.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    mainWindow->openFileNameProvider = answer;
    mainWindow->saveFileNameProvider = answer;
    mainWindow->errorReporter = [this](const QString &text, const QString &detail) {
        // Joined with '|' so a test can match text and detail in one string.
        errors << text + "|" + detail;
    };
}

WindowHarness::~WindowHarness() = default;

std::set<std::string> WindowHarness::enabledActions() const
{
    std::set<std::string> names;
    for (QAction *action : mainWindow->findChildren<QAction *>()) {
        // Only actions whose object name starts with "action" count, so unnamed ones are left out.
        if (action->objectName().startsWith("action") && action->isEnabled())
            names.insert(action->objectName().toStdString());
    }
    return names;
}

void WindowHarness::chooseFile(const QString &path, void (QORVELPROJECT::*slot)())
{
    // Queued before the slot runs, so the slot's first file request receives this path.
    answers << path;
    (mainWindow->*slot)();
}

void WindowHarness::fastRefresh()
{
    // Only once a simulation exists; a refresh pause of 10 keeps tests short.
    if (SimThread *thread = mainWindow->simulation())
        thread->setRefreshPause(10);
}

QString exampleFile(const char *relative)
{
    // The macro is joined by literal concatenation, so it must expand to a string literal.
    return QStringLiteral(QORVEL_SOURCE_DIR "/data/examples/") + QString::fromUtf8(relative);
}

QString copyConfiguration(const QString &sourceBase, const QDir &dir, const QString &newBase,
                          const std::map<QString, QString> &replacements)
{
    const QFileInfo source(sourceBase);
    const QString prefix = source.fileName();
    for (const QFileInfo &file : source.dir().entryInfoList({prefix + "_*"}, QDir::Files)) {
        // The prefix is swapped and the rest kept: "ramp_000000000000_Morphology.stt" copied as
        // "vents" becomes "vents_000000000000_Morphology.stt".
        const QString target = dir.filePath(newBase + file.fileName().mid(prefix.size()));
        // QFile::copy will not overwrite an existing file, so the target is removed first.
        QFile::remove(target);
        if (!file.fileName().endsWith(".cfg")) {
            QFile::copy(file.filePath(), target);
            continue;
        }
        QFile in(file.filePath());
        in.open(QIODevice::ReadOnly | QIODevice::Text);
        QFile out(target);
        out.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream reader(&in);
        QTextStream writer(&out);
        while (!reader.atEnd()) {
            const QString line = reader.readLine();
            // The key is the first whitespace-separated word; a replaced line becomes key, tab and
            // new value, and every other line is copied unchanged.
            const QString key = line.section(QRegExp("\\s+"), 0, 0);
            const auto found = replacements.find(key);
            writer << (found == replacements.end() ? line : key + "\t" + found->second) << "\n";
        }
    }
    return dir.filePath(newBase + "_000000000000.cfg");
}

std::set<std::string> initialEnabled()
{
    return {"actionLoadConfiguration", "actionLoadParameters", "action3D2D",        "actionConfigurationInfo",
            "actionShowCellInspector", "actionScreenShot",     "actionAdd_texture", "actionVideo_recorder",
            "actionImpostazioni",      "actionVents_Info",     "actionExit",        "actionAbout",
            "actionImportDem"};
}

std::set<std::string> withAdded(std::set<std::string> base, std::initializer_list<const char *> on,
                                std::initializer_list<const char *> off)
{
    // Names are added before they are removed, so a name in both lists ends up absent.
    for (const char *name : on)
        base.insert(name);
    for (const char *name : off)
        base.erase(name);
    return base;
}

QString describe(const std::set<std::string> &names)
{
    QStringList list;
    for (const std::string &name : names)
        list << QString::fromStdString(name);
    // The set's sorted order gives the same text for the same names, which keeps failure messages
    // comparable.
    return list.join(' ');
}
