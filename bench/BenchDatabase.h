#pragma once

#include "db/DbPassword.h"
#include "db/Schema.h"
#include "ui/MainContext.h"

#include <QTemporaryDir>

// A new, empty program database in a temporary folder, and the main
// window's shared context connected to it: where the benchmarks of one part
// of the window start from.
class BenchDatabase
{
public:
    BenchDatabase()
    {
        app.appFolder = folder_.path();
        app.dbPassword = DbPassword::defaultValue();
        Schema::createEmptyDatabase(path(), app.dbPassword);
        ctx.app = &app;
        ctx.connection.open(path(), app.dbPassword);
    }

    QString path() const { return app.file(QStringLiteral("Larkspen.mdb")); }

private:
    QTemporaryDir folder_; // made first, removed last

public:
    AppState app;
    MainContext ctx;
};
