#pragma once

#include "ScriptedClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"
#include "TempAppFolder.h"

#include <QStringList>
#include <QVariantList>
#include <memory>

class MainWindow;
class ProgramSession;
struct MainContext;

// A program folder with a database in it, and the program started on it:
// scripted dialogs, shell and clock, the main window loaded.
class AppFixture
{
public:
    // Writes an empty database; statements run on it before the start.
    explicit AppFixture(const QStringList &setupSql = {});
    ~AppFixture();

    // Starts the program (the main window loads and shows).
    void start();

    ProgramSession &session() { return *session_; }
    MainWindow &window();
    MainContext &ctx();
    // Runs SQL on the database through a connection of its own.
    void execute(const QString &sql);
    // The rows a query reads, through a connection of its own.
    QList<QVariantList> select(const QString &sql) const;
    QString databasePath() const;

    TempAppFolder folder;
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    ScriptedClock clock;

private:
    std::unique_ptr<ProgramSession> session_;
};
