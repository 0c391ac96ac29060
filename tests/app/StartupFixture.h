#pragma once

// Helpers shared by the start-up, maintenance, upgrade and read-only tests:
// databases built in a temporary program folder, their contents read back,
// the program's end reset between tests, and modal windows answered.

#include "FileContents.h"
#include "ScriptedDesktopTest.h"
#include "ScriptedDialogs.h"
#include "TempAppFolder.h"

#include "app/MainWindow.h"
#include "app/ProgressBox.h"
#include "app/PasswordPrompt.h"
#include "app/ChangePasswordDialog.h"
#include "app/Maintenance.h"
#include "app/ProgramSession.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "db/WholeFile.h"

#include <QApplication>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <unistd.h>

namespace StartupFixture {

inline QString key() { return DbPassword::current(); }

inline QString database(const TempAppFolder &folder) { return folder.file("Larkspen.mdb"); }

// A database as the program's first run leaves it: the empty database,
// compacted and encrypted.
inline void createDatabase(const QString &path)
{
    Schema::createEmptyDatabase(path, key());
}

// Runs SQL on the database file.
inline void execute(const QString &path, const QString &sql)
{
    Connection connection;
    connection.open(path, key());
    connection.execute(sql);
    connection.close();
}

// Stores a document of `size` random bytes with record 1.
inline void storeDocument(const QString &path, int size)
{
    execute(path, QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize, Data) "
                                 "VALUES (1, 'big.bin', %1, randomblob(%1))").arg(size));
}

// Writes one value into the first Options row, by position.
inline void setOption(const QString &path, int position, const QVariant &value, const FileKey &k = key())
{
    Connection connection;
    connection.open(path, k);
    Recordset rs;
    rs.open(QStringLiteral("Select * from Options"), connection);
    rs.moveFirst();
    rs.setValue(position, value);
    rs.update();
    rs.close();
    connection.close();
}

// A start-up password as an older version kept it: it guards only the
// window, and the offer to protect the file with it was answered No before
// (position 10 keeps that answer).
inline void setWindowPassword(const QString &path, const QVariant &stored)
{
    setOption(path, 2, stored);
    setOption(path, 10, QStringLiteral("File protection declined"));
}

inline QVariant option(const QString &path, int position, const FileKey &k = key())
{
    Connection connection;
    connection.open(path, k, Connection::Access::ReadOnly);
    Recordset rs;
    rs.open(QStringLiteral("Select * from Options"), connection);
    rs.moveFirst();
    const QVariant value = rs.value(position);
    rs.close();
    connection.close();
    return value;
}

// Every row of every table as text, table by table; long binary columns by
// their size. Options position 9 (the read-only probe) can be left out.
inline QStringList dump(const QString &path, bool skipProbe = false, const FileKey &k = key())
{
    QStringList tables;
    {
        DatabaseFile file;
        file.open(path, k);
        tables = file.tables();
        file.close();
    }
    Connection connection;
    connection.open(path, k, Connection::Access::ReadOnly);
    QStringList out;
    for (const QString &table : tables) {
        Recordset rs;
        rs.open(QStringLiteral("Select * from ") + table, connection);
        QStringList names;
        for (int c = 0; c < rs.fieldCount(); ++c)
            names << rs.fieldName(c);
        out << table + QStringLiteral(": ") + names.join(QLatin1Char(','));
        if (rs.recordCount() > 0)
            rs.moveFirst();
        while (rs.recordCount() > 0 && !rs.eof()) {
            QStringList cells;
            for (int c = 0; c < rs.fieldCount(); ++c) {
                if (skipProbe && table == QLatin1String("Options") && c == 9)
                    cells << QStringLiteral("<probe>");
                else if (rs.isLongBinary(c))
                    cells << QStringLiteral("<%1 bytes>").arg(rs.actualSize(c));
                else {
                    const QVariant v = rs.value(c);
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                }
            }
            out << QStringLiteral("  ") + cells.join(QStringLiteral(" | "));
            rs.moveNext();
        }
        rs.close();
    }
    connection.close();
    return out;
}

inline int countRows(const QString &path, const QString &table)
{
    Connection connection;
    connection.open(path, key(), Connection::Access::ReadOnly);
    Recordset rs;
    rs.open(QStringLiteral("Select * from ") + table, connection);
    const int n = rs.recordCount();
    rs.close();
    connection.close();
    return n;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Types into the start-up password prompt and presses its OK button.
inline void answerPrompt(PasswordPrompt *prompt, const QString &typed)
{
    prompt->passwordBox->setText(typed);
    prompt->findChild<QPushButton *>("Command1")->click();
}

// A started program on an existing database.
inline std::unique_ptr<ProgramSession> startOn(const TempAppFolder &tmp)
{
    auto session = std::make_unique<ProgramSession>(tmp.path());
    session->start();
    return session;
}

// The program started on a new database whose start-up password (kept as
// `stored`) guards the window: it waits at the password prompt.
struct StartedAtPrompt
{
    explicit StartedAtPrompt(const QVariant &stored)
    {
        createDatabase(database(tmp));
        setWindowPassword(database(tmp), stored);
        session = startOn(tmp);
        window = session->mainWindow();
        prompt = window->passwordPrompt();
    }

    TempAppFolder tmp;
    std::unique_ptr<ProgramSession> session;
    MainWindow *window = nullptr;
    PasswordPrompt *prompt = nullptr;
};

// Records the top-level windows in the order they are shown, and the texts
// of the progress box each time it is shown.
class ShowRecorder : public QObject
{
public:
    ShowRecorder() { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }

    QStringList shown;
    QStringList progressTexts; // caption | first line | second line

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->isWindow()) {
                shown << QString::fromLatin1(w->metaObject()->className());
                if (auto *p = qobject_cast<ProgressBox *>(w))
                    progressTexts << p->windowTitle() + " | " + p->firstLine() + " | " + p->secondLine();
            }
        }
        return false;
    }
};

// Samples the progress box every few milliseconds while some long file work
// is seen running (`working`): the work must leave the box painted, with its
// texts, and the only window taking input. Work done on the user-interface
// thread is never seen at all, since no timer runs during it.
class WorkWatcher
{
public:
    WorkWatcher(ProgressBox &progress, std::function<bool()> working) : working_(std::move(working))
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this, &progress] {
            if (!working_())
                return;
            ++samples_;
            if (!progress.isVisible() || QApplication::activeModalWidget() != &progress
                || progress.firstLine().isEmpty())
                ++boxDown_;
        });
        timer_.start();
    }
    // Work seen through a working file it makes.
    static std::function<bool()> fileExists(const QString &path)
    {
        return [path] { return QFileInfo::exists(path); };
    }
    // Work seen through a file this process holds open in a folder, named or
    // not (a file without a name shows as "<folder>/#<number> (deleted)").
    static std::function<bool()> fileOpenIn(const QString &folder)
    {
        return [prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/')] {
            const QDir descriptors(QStringLiteral("/proc/self/fd"));
            for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                char target[4096];
                const ssize_t n = ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target,
                                             sizeof target);
                if (n > 0 && QFile::decodeName(QByteArray(target, int(n))).startsWith(prefix))
                    return true;
            }
            return false;
        };
    }
    int samples() const { return samples_; }
    int samplesWithoutTheBox() const { return boxDown_; }

private:
    std::function<bool()> working_;
    QTimer timer_;
    int samples_ = 0;
    int boxDown_ = 0;
};

// Calls answer(widget) once a modal widget of type W is the active modal
// widget; polls every 10 ms until stopped.
template <typename W>
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(W *)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
                if (w->isVisible()) {
                    ++count_;
                    answer_(w);
                }
            }
        });
        timer_.start();
    }
    int count() const { return count_; }

private:
    std::function<void(W *)> answer_;
    QTimer timer_;
    int count_ = 0;
};

// Opens the Change Password dialog through its menu entry, types the
// current password and the new one twice (the second time `confirm`, when
// given) and clicks OK; removing the password is confirmed. When the dialog
// is still open after OK, it is cancelled. Returns whether OK closed it.
inline bool changePassword(ProgramSession &session, const QString &current, const QString &chosen,
                           const std::optional<QString> &confirm = std::nullopt)
{
    auto *scripted = dynamic_cast<ScriptedDialogs *>(&Dialogs::instance());
    if (scripted && chosen.isEmpty() && !current.isEmpty())
        scripted->answerButton(QMessageBox::Yes);
    bool closedByOk = false;
    bool answered = false;
    ModalAnswer<ChangePasswordDialog> answer([&](ChangePasswordDialog *dialog) {
        if (answered)
            return;
        answered = true;
        dialog->currentPasswordBox->setText(current);
        dialog->newPasswordBox->setText(chosen);
        dialog->confirmPasswordBox->setText(confirm.value_or(chosen));
        dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        closedByOk = !dialog->isVisible();
        if (!closedByOk)
            dialog->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    });
    session.mainWindow()->changePasswordAction->trigger();
    return closedByOk;
}

} // namespace StartupFixture
