#include "AppFixture.h"

#include "app/Form1.h"
#include "app/Module1.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Schema.h"

#include <QTest>

AppFixture::AppFixture(const QStringList &setupSql)
{
    Schema::createEmptyDatabase(databasePath(), DbPassword::defaultValue());
    for (const QString &sql : setupSql)
        execute(sql);
}

AppFixture::~AppFixture()
{
    module_.reset();
    // Let windows scheduled for deletion go before the folder does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString AppFixture::databasePath() const
{
    return folder.file(QStringLiteral("Larkspen.mdb"));
}

void AppFixture::execute(const QString &sql)
{
    Connection cn;
    cn.open(databasePath(), DbPassword::defaultValue());
    cn.execute(sql);
}

void AppFixture::start()
{
    module_ = std::make_unique<Module1>(folder.path());
    module_->start();
}

Form1 &AppFixture::window()
{
    return *module_->mainWindow();
}

MainContext &AppFixture::ctx()
{
    return module_->mainWindow()->context();
}
