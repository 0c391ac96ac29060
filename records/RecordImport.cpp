/*
 * Imports records from a chosen file and reports every outcome to the user. run asks for a path,
 * starting in the documents folder or else the home folder. importFile first refuses when the
 * program is read-only or has no open connection. It then reads the file either as KeePassXC XML
 * or as CSV, hands the records to ImportWriter, and refreshes the window through imported_. Both
 * the reading and the writing report their count through tick, which limits progress painting to
 * one update every 40 ms.
 */
#include "RecordImport.h"

#include "CsvImport.h"
#include "ImportWriter.h"
#include "KeePassXml.h"
#include "attachments/LocalFile.h"
#include "db/DbError.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/WorkProgress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A function-local timer started on first use; only differences between its readings are used, so
// its starting point does not matter.
QElapsedTimer &monotonic()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

} // namespace

RecordImport::RecordImport(MainContext &ctx, WorkProgress &progress, std::function<void()> imported,
                           QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , progress_(progress)
    , imported_(std::move(imported))
{
}

void RecordImport::run()
{
    // The documents folder where there is one, else the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    const QString path = Dialogs::instance().openFile(
        ctx_.window, QStringLiteral("Import Records"), folder,
        QStringLiteral("KeePassXC XML export or CSV (*.xml *.csv);;All Files (*)"));
    if (!path.isEmpty())
        importFile(path);
}

bool RecordImport::tick(const QString &line1, const QString &line2, bool force)
{
    const qint64 now = monotonic().elapsed();
    // A tick within 40 ms of the last one returns true without touching the progress box. For
    // example, ticks at 0, 25 and 45 ms: the one at 25 is skipped and the one at 45 passes. A
    // negative lastTick_ always lets the tick through.
    if (!force && lastTick_ >= 0 && now - lastTick_ < 40)
        return true;
    lastTick_ = now;
    return progress_.advance(line1, line2);
}

bool RecordImport::importFile(const QString &path)
{
    Dialogs &dialogs = Dialogs::instance();
    // Checked before the file is opened, so a database that cannot be written shows no progress
    // box at all.
    if (ctx_.app->readOnlyMode || !ctx_.connection.isOpen()) {
        dialogs.inform(ctx_.window, DbError::readOnlyDescription());
        return false;
    }
    QFile file;
    QString error;
    if (!LocalFile::openForReading(file, path, error)) {
        dialogs.inform(ctx_.window, QStringLiteral("The file cannot be read: %1").arg(error));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    // Resets the throttle, so the first tick of this import always paints.
    lastTick_ = -1;
    progress_.begin(QStringLiteral("Import Records"), QStringLiteral("Reading %1").arg(name),
                    QStringLiteral("0 records"));
    try {
        ImportedRecords in;
        const auto reading = [&](int n) {
            return tick(QString(), QStringLiteral("%L1 records").arg(n));
        };
        // peek does not move the read position, so the XML reader still starts from the first
        // byte.
        if (KeePassXml::recognises(file.peek(4096))) {
            in = KeePassXml::read(file, reading);
        } else {
            const QByteArray bytes = file.readAll();
            // readAll gives no error of its own, so a failed read is caught here and sent to the
            // warning path below.
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error(
                    QStringLiteral("The file cannot be read: %1").arg(file.errorString()).toStdString());
            in = CsvImport::read(bytes, reading);
        }
        file.close();
        // An empty result closes the progress box before telling the user, and nothing is written.
        if (in.records.isEmpty()) {
            progress_.end();
            dialogs.inform(ctx_.window, QStringLiteral("The file holds no records to import."));
            return false;
        }
        // Formatted once with the locale and reused in every count line of the writing phase.
        const QString total = QLocale().toString(in.records.size());
        // Forced, so the switch from reading to importing always shows, even within 40 ms of the
        // last count.
        tick(QStringLiteral("Importing %1").arg(name), QStringLiteral("0 of %1 records").arg(total), true);
        ImportWriter::write(ctx_.connection, in, [&](int n) {
            return tick(QString(), QStringLiteral("%L1 of %2 records").arg(n).arg(total));
        });
        progress_.end();
        // The records are in: a list that fails to show them is no failure
        // of the import (the next refresh shows them).
        try {
            if (imported_)
                imported_();
        } catch (const std::exception &) {
        }
        dialogs.message(ctx_.window, in.summary(), Dialogs::defaultTitle(), QMessageBox::Information,
                        QMessageBox::Ok);
        return true;
    } catch (const ImportCancelled &) {
        progress_.end();
        dialogs.inform(ctx_.window, QStringLiteral("The import was cancelled; nothing was added."));
    } catch (const std::exception &e) {
        progress_.end();
        dialogs.message(ctx_.window,
                        QStringLiteral("Nothing was imported from %1.\n\n%2").arg(name, DbError::describe(e)),
                        Dialogs::defaultTitle(), QMessageBox::Warning, QMessageBox::Ok);
    }
    return false;
}
