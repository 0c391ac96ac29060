/*
 * Builds a password-protected database in a temporary program folder, runs the setup statements on
 * it, and starts a program session there only when start is called. The scripted dialogs, shell
 * and clock are members, so they exist before any session. execute and select each open a
 * connection of their own for every call. window and ctx dereference the session, so they need
 * start first.
 */
#include "AppFixture.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"

#include <QTest>

AppFixture::AppFixture(const QStringList &setupSql)
{
    // The file must exist before the setup statements run, because each one reopens it through
    // execute.
    Schema::createEmptyDatabase(databasePath(), DbPassword::defaultValue());
    for (const QString &sql : setupSql)
        execute(sql);
}

AppFixture::~AppFixture()
{
    // Ending the session here, and not as a member, lets the deletions it schedules be flushed on
    // the next line while the folder still exists.
    session_.reset();
    // Let windows scheduled for deletion go before the folder does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString AppFixture::databasePath() const
{
    return folder.file(QStringLiteral("Larkspen.mdb"));
}

void AppFixture::execute(const QString &sql)
{
    Connection connection;
    connection.open(databasePath(), DbPassword::defaultValue());
    connection.execute(sql);
}

QList<QVariantList> AppFixture::select(const QString &sql) const
{
    Connection connection;
    connection.open(databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(sql, connection);
    QList<QVariantList> rows;
    for (int r = 0; r < rs.recordCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < rs.fieldCount(); ++c)
            row << rs.valueAt(r, c);
        rows << row;
    }
    return rows;
}

void AppFixture::start()
{
    session_ = std::make_unique<ProgramSession>(folder.path());
    session_->start();
}

MainWindow &AppFixture::window()
{
    return *session_->mainWindow();
}

MainContext &AppFixture::ctx()
{
    return session_->mainWindow()->context();
}
