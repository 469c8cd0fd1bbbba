#pragma once

// A started-up main window whose file dialogs and error boxes are replaced by
// a queue of answers and a list of reported errors.

#include "app/ObjectsInitialization.h"
#include "app/QORVELPROJECT.h"
#include "app/QorvelProjectForm.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>
#include <string>

class WindowHarness {
public:
    WindowHarness();
    ~WindowHarness();

    QORVELPROJECT *window() const { return mainWindow; }
    Ui::QORVELPROJECTClass *ui() const { return mainWindow->form(); }

    // The next file dialogs answer these paths in order (empty = cancel).
    QStringList answers;
    QStringList captions;
    // "text|detail" of every reported error.
    QStringList errors;

    // Object names of the actions that are enabled.
    std::set<std::string> enabledActions() const;

    // Runs the slot with the next dialog answering path.
    void chooseFile(const QString &path, void (QORVELPROJECT::*slot)());

    // Cuts the simulation thread's real-time pause after each refresh.
    void fastRefresh();

private:
    std::unique_ptr<ObjectsInitialization> startUp;
    QORVELPROJECT *mainWindow = nullptr;
};

QString exampleFile(const char *relative);
// Copies a bundled configuration into dir under a new base name; lines of the
// .cfg whose key is in replacements get the new value.
QString copyConfiguration(const QString &sourceBase, const QDir &dir, const QString &newBase,
                          const std::map<QString, QString> &replacements = {});
// Names of the actions that are enabled right after start-up.
std::set<std::string> initialEnabled();
std::set<std::string> withAdded(std::set<std::string> base, std::initializer_list<const char *> on,
                                std::initializer_list<const char *> off = {});
QString describe(const std::set<std::string> &names);
