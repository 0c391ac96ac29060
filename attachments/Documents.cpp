/*
 * Carries out the documents panel's actions on the shared MainContext. It adds a chosen file to
 * the record shown in the record form, retrieves a stored document to a temporary file and opens
 * it, deletes the current list row, and clears the list's filter. Two recordsets take part:
 * documentList feeds the grid and is reopened and filtered here, while documentStore holds the
 * Data column that documents are written into and read from. attempt catches DbError per step, so
 * a failing step ends only itself. perform runs one action and then emits finished, which ends the
 * busy state that busy began.
 */
#include "Documents.h"

#include "LocalFile.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/Shell.h"
#include "ui/TextBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// Every failure inside an action skips only its own step.
template<typename Step>
bool attempt(Step step)
{
    try {
        step();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// Like attempt, but keeps the failure's description for the user.
template<typename Step>
bool attempt(Step step, QString &failure)
{
    try {
        step();
        return true;
    } catch (const DbError &e) {
        failure = e.description();
        return false;
    }
}

void letEventsRun()
{
    QCoreApplication::processEvents();
}

} // namespace

// Worked sizes: a DocSize of 500 gives 1, 2500 gives int(2.5) = 2, and 0 stays 0.
QString Documents::listQuery()
{
    // Whole kilobytes, but a document that holds anything shows at least 1.
    return QStringLiteral("Select ID,RecID,Name,Description,DocSize,"
                          "CASE WHEN DocSize > 0 AND DocSize < 1000 THEN 1 ELSE int(DocSize/1000) END as Size_Kb "
                          "from Documents");
}

Documents::Documents(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
}

void Documents::reopenList()
{
    // The list recordset is created on first use and reused afterwards. An open one is closed
    // before the query runs again.
    if (!ctx_.documentList)
        ctx_.documentList = std::make_unique<Recordset>();
    Recordset &list = *ctx_.documentList;
    if (list.isOpen())
        list.close();
    list.setCursorLocation(Recordset::Cursor::Client);
    list.open(listQuery(), ctx_.connection);
    // listReopened is emitted right after open, so grids bound to the list rebind before the sort
    // is set.
    emit listReopened();
    list.setSort(QStringLiteral("Name"));
}

void Documents::filterListToRecord()
{
    Recordset *list = ctx_.documentList.get();
    if (!list || !list->isOpen())
        return;
    bool isNumber = false;
    // A record id that does not parse, such as an empty field, filters on RecID=0.
    qint64 id = ctx_.fieldBox[RecordField::Id]->text().trimmed().toLongLong(&isNumber);
    if (!isNumber)
        id = 0;
    // Clearing and setting are attempted separately, so a failed clear still lets the new filter
    // be tried.
    attempt([&] { list->clearFilter(); });
    attempt([&] { list->setFilter(QStringLiteral("RecID=") + QString::number(id)); });
}

void Documents::viewShown()
{
    if (ctx_.hasRecords())
        filterListToRecord();
}

void Documents::perform(Action action)
{
    switch (action) {
    case Delete:
        deleteDocument();
        break;
    case Open:
        openDocument();
        break;
    case Add:
        addDocument();
        break;
    case ViewAll:
        viewAll();
        break;
    }
    emit finished();
}

QString Documents::plainFileName(const QString &storedName)
{
    QString name = storedName;
    name.remove(QChar(u'\0'));
    // The cut falls after the last slash of either kind: "a/b\c.txt" gives "c.txt". With neither
    // slash present, both indexes are -1, the cut is 0 and the whole name stays. "." and ".."
    // become empty, and NUL characters are removed first.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

QString Documents::temporaryFile(const QString &storedName) const
{
    // The plain name gets a "00000" prefix and is resolved through ctx_.app->file. An empty plain
    // name leaves only the prefix.
    return ctx_.app->file(QStringLiteral("00000") + plainFileName(storedName));
}

bool Documents::listHasRows() const
{
    const Recordset *list = ctx_.documentList.get();
    return list && list->isOpen() && list->recordCount() > 0;
}

void Documents::addDocument()
{
    const QString path = Dialogs::instance().openFile(ctx_.window, QStringLiteral("Open"),
                                                      QString(), QStringLiteral("All Files (*)"));
    if (path.isEmpty())
        return;
    // A document that did not go in must not look as if it had.
    QFile file;
    QString error;
    if (!LocalFile::openForReading(file, path, error)) {
        Dialogs::instance().inform(ctx_.window, QStringLiteral("The Document was not stored: ") + error);
        return;
    }
    const qint64 size = file.size();
    // Too large is known from the size alone: say so before any work.
    const qint64 largest = ctx_.connection.isOpen() ? ctx_.connection.maxLongBinarySize() : 0;
    // With the connection closed the limit is 0, so any file that is not empty is refused here.
    if (size > largest) {
        const QLocale locale;
        Dialogs::instance().message(
            ctx_.window,
            QStringLiteral("The Document was not stored: it is %1 bytes long, and the largest "
                           "Document that can be stored is %2 bytes.")
                .arg(locale.toString(size), locale.toString(largest)),
            Dialogs::defaultTitle(), QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // Above CautionSize (3,000,000 bytes) the user must confirm. Any answer other than OK stops
    // the action.
    if (size > CautionSize) {
        const auto answer = Dialogs::instance().message(
            ctx_.window,
            QStringLiteral("You are loading a Large Size Document. You may proceed, but it will "
                           "slow down the System, and you will get Large DataBase."),
            QStringLiteral("Caution"), QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return;
    }
    // busy(true) shows the wait cursor and hides the Add, Open and Delete buttons. The finished
    // signal from perform undoes this after the action returns.
    emit busy(true);
    letEventsRun();
    // The stored name is the file's own name, without its folder.
    store(file, QFileInfo(path).fileName());
    letEventsRun();
    // The list is reopened whether or not the store succeeded, and a failing reopen is ignored.
    attempt([&] { reopenList(); });
}

bool Documents::store(QFile &file, const QString &name)
{
    Recordset *docs = ctx_.documentStore.get();
    // Without an open documentStore nothing is tried and no message is shown.
    if (!docs || !docs->isOpen())
        return false;
    bool isNumber = false;
    const qint64 recId = ctx_.fieldBox[RecordField::Id]->text().trimmed().toLongLong(&isNumber);
    const qint64 size = file.size();
    QString failure;
    const bool stored = attempt([&] {
        docs->addNew();
        // A record id that does not parse leaves RecID null.
        docs->setValue(QStringLiteral("RecID"), isNumber ? QVariant(recId) : QVariant());
        docs->setValue(QStringLiteral("Name"), name);
        // writeBlobFrom is given the size read before the write, and DocSize records that same
        // number.
        docs->writeBlobFrom(docs->fieldIndex(QStringLiteral("Data")), file, size);
        docs->setValue(QStringLiteral("DocSize"), size);
        docs->update();
    }, failure);
    // A half-made row must not linger to be committed by a later update.
    if (!stored && docs->isNewRow())
        attempt([&] { docs->cancelUpdate(); });
    if (!stored)
        Dialogs::instance().inform(ctx_.window,
                                   QStringLiteral("The Document was not stored: ") + failure);
    return stored;
}

void Documents::openDocument()
{
    if (!listHasRows())
        return;
    Recordset &list = *ctx_.documentList;
    // A list that has rows but no current row does nothing.
    if (list.currentIndex() < 0)
        return;
    QString name;
    QVariant id;
    if (!attempt([&] {
            name = list.value(QStringLiteral("Name")).toString();
            id = list.value(QStringLiteral("ID"));
        }))
        return;
    const QString target = temporaryFile(name);
    // The target must not exist, because the open below uses NewOnly and would fail on a copy left
    // by an earlier retrieval.
    if (QFile::exists(target))
        QFile::remove(target);
    // Only a document that really reached the temporary file is offered for
    // opening; otherwise the user is told why.
    QString failure;
    const bool retrieved = attempt([&] {
        Recordset &docs = *ctx_.documentStore;
        docs.moveFirst();
        // The search starts from the first row so it covers the whole store. An ID that is not
        // found leaves eof set and is reported as no longer stored.
        docs.find(QStringLiteral("ID=") + QString::number(id.toLongLong()));
        if (docs.eof())
            throw DbError(DbError::NoCurrentRow, QStringLiteral("The Document is no longer stored."));
        // A decrypted copy of a record's document is the owner's alone from
        // its first byte on. Unbuffered: a full disk is reported by the write
        // that meets it, with its cause.
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw DbError(DbError::InvalidArgument, out.errorString());
        docs.readBlobTo(docs.fieldIndex(QStringLiteral("Data")), out);
    }, failure);
    if (!retrieved) {
        // A partly written copy is removed before the user is told, so it cannot be opened as if
        // it were whole.
        QFile::remove(target);
        Dialogs::instance().inform(ctx_.window, QStringLiteral("The Document could not be retrieved to ")
                                                    + QDir::toNativeSeparators(target)
                                                    + QStringLiteral(": ") + failure);
        return;
    }
    const auto answer = Dialogs::instance().message(
        ctx_.window,
        QStringLiteral("Document temporary Retrieved to: \n") + QDir::toNativeSeparators(target)
            + QStringLiteral("\n\nClick OK to Open Document or Cancel to Close."),
        QStringLiteral("Documents will be Deleted on Exit"), QMessageBox::Information,
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    // Only OK opens the file; Cancel leaves the retrieved copy in place.
    Shell::instance().open(target);
}

void Documents::deleteDocument()
{
    if (!listHasRows())
        return;
    Recordset &list = *ctx_.documentList;
    QString name;
    if (list.currentIndex() < 0
        || !attempt([&] { name = list.value(QStringLiteral("Name")).toString(); }))
        return;
    const auto answer = Dialogs::instance().message(
        ctx_.window, QStringLiteral("Are you sure you want to Delete ") + name + QLatin1Char('?'),
        Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // busy(false) shows only the wait cursor; the buttons stay visible.
    emit busy(false);
    attempt([&] {
        list.deleteCurrent();
        // Leave the grid on a real row: the next one, or the new last.
        list.moveNext();
        // For example, deleting the last of five rows moves past the end, so the cursor steps back
        // to the new last row. When no rows remain, it stays at eof.
        if (list.eof() && list.recordCount() > 0)
            list.moveLast();
    });
}

void Documents::viewAll()
{
    // Clears the filter only; the list is not reopened.
    if (Recordset *list = ctx_.documentList.get(); list && list->isOpen())
        attempt([&] { list->clearFilter(); });
}
