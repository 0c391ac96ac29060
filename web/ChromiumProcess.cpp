#include "ChromiumProcess.h"

#include "BrowserError.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// In a profile folder: the process id of the run that made it.
const QString OwnerFile = QStringLiteral("larkspen-owner");
// In a profile folder: what Chromium wrote on its standard error.
const QString ErrorsFile = QStringLiteral("larkspen-errors.log");

// The descriptors Chromium reads its commands from and writes its answers to.
constexpr int commandFd = 3;
constexpr int answerFd = 4;

QStringList arguments(const QString &profile, bool headless)
{
    QStringList args = {
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=") + profile,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        // Nothing but the pages the program opens goes out on the network.
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-default-apps"),
        // A throw-away profile needs no keyring, and must not ask for one.
        QStringLiteral("--password-store=basic"),
        // Crash reports would hold pages the user logged in to.
        QStringLiteral("--disable-crash-reporter"),
        QStringLiteral("--disable-breakpad"),
    };
    if (headless)
        args << QStringLiteral("--headless=new") << QStringLiteral("--disable-gpu");
    // On a Wayland session without X11 Chromium must be told to draw there.
    else if (QGuiApplication::platformName() == QLatin1String("wayland")
             || (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY")))
        args << QStringLiteral("--ozone-platform=wayland");
    // Chromium refuses to run as root with its sandbox.
    if (geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");
    return args;
}

} // namespace

bool ChromiumProcess::isInstalled()
{
    return QFileInfo(program()).isExecutable();
}

ChromiumProcess::ChromiumProcess(QObject *parent)
    : QObject(parent)
{
    removeLeftoverProfiles();
    // mkdtemp creates the folder owner-only (0700).
    profile_ = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                               + QStringLiteral("/larkspen-chromium-XXXXXX"));
    if (!profile_->isValid())
        throw BrowserError(BrowserError::NoAnswer,
                           QStringLiteral("Chromium cannot be started: no private profile folder (%1).")
                               .arg(profile_->errorString()));
    // Names the run that owns the profile, so the next start can tell a
    // profile in use from one left by a run that was killed.
    QFile owner(profile_->filePath(OwnerFile));
    if (owner.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    owner.close();
    writePreferences();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw BrowserError(BrowserError::NoAnswer,
                           QStringLiteral("Chromium cannot be started: %1").arg(qt_error_string(errno)));
    // Above the two descriptors it is copied to, so both copies lose the
    // close-on-exec flag in the child.
    const int child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    socket_ = pair[0];

    const QString platform = QGuiApplication::platformName();
    headless_ = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    process_.setProgram(program());
    process_.setArguments(arguments(profile_->path(), headless_));
    // Everything Chromium writes of its own (configuration, caches, crash
    // data) goes into the private profile, not the user's folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile_->filePath(QStringLiteral("cache")));
    process_.setProcessEnvironment(environment);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    // What it says before it ends early is the reason given to the user.
    process_.setStandardErrorFile(profile_->filePath(ErrorsFile));
    process_.setChildProcessModifier([child] {
        // A process group of its own: the helpers Chromium starts can be
        // ended with it, before its profile is removed.
        ::setsid();
        ::dup2(child, commandFd);
        ::dup2(child, answerFd);
    });
    process_.start();
    const bool started = child >= 0 && process_.waitForStarted(10000);
    if (child >= 0)
        ::close(child);
    if (!started) {
        ::close(socket_);
        socket_ = -1;
        throw BrowserError(BrowserError::NoAnswer,
                           QStringLiteral("Chromium cannot be started: %1").arg(process_.errorString()));
    }
    groupId_ = process_.processId();
    reader_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(reader_, &QSocketNotifier::activated, this, &ChromiumProcess::readMessages);
    connect(&process_, &QProcess::finished, this, &ChromiumProcess::finish);
}

ChromiumProcess::~ChromiumProcess()
{
    disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
        try {
            write(QStringLiteral("Browser.close"), {}, {});
        } catch (const BrowserError &) {
            // It is on its way out already.
        }
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    if (socket_ >= 0)
        ::close(socket_);
    // Its helpers have nothing worth keeping in a throw-away profile; once
    // they cannot write, the profile goes (a dying helper may still hold on
    // to it for a moment).
    if (groupId_ > 0)
        ::kill(-pid_t(groupId_), SIGKILL);
    const QDeadlineTimer deadline(3000);
    while (!profile_->remove() && !deadline.hasExpired())
        QThread::msleep(20);
}

void ChromiumProcess::writePreferences()
{
    // The program fills the logins itself: Chromium is not to offer keeping
    // them, nor to remember what is typed into forms.
    const QString folder = profile_->path() + QStringLiteral("/Default");
    QFile file(folder + QStringLiteral("/Preferences"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        throw BrowserError(BrowserError::NoAnswer,
                           QStringLiteral("Chromium cannot be started: its profile cannot be written (%1).")
                               .arg(file.errorString()));
    file.write(R"({"credentials_enable_service":false,)"
               R"("profile":{"password_manager_enabled":false},)"
               R"("autofill":{"profile_enabled":false,"credit_card_enabled":false}})");
}

void ChromiumProcess::removeLeftoverProfiles()
{
    // A program that was ended without its clean-up leaves its profile behind;
    // one whose program or Chromium is still running stays.
    const auto alive = [](qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; };
    const QDir temp(QDir::tempPath());
    const auto leftovers = temp.entryInfoList({QStringLiteral("larkspen-chromium-*")},
                                              QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : leftovers) {
        if (folder.ownerId() != ::geteuid())
            continue;
        QFile owner(folder.filePath() + QLatin1Char('/') + OwnerFile);
        if (owner.open(QIODevice::ReadOnly)) {
            if (alive(owner.readAll().trimmed().toLongLong()))
                continue;
        } else if (folder.lastModified().secsTo(QDateTime::currentDateTime()) < 60) {
            continue; // being made by another run this very moment, or of an earlier version
        }
        // The lock is a link to "host-pid".
        const QString lock = QFile::symLinkTarget(folder.filePath() + QStringLiteral("/SingletonLock"));
        if (alive(lock.section(QLatin1Char('-'), -1).toLongLong()))
            continue;
        QDir(folder.filePath()).removeRecursively();
    }
}

bool ChromiumProcess::isRunning() const
{
    return !ended_ && process_.state() == QProcess::Running;
}

int ChromiumProcess::write(const QString &method, const QJsonObject &params, const QString &session)
{
    if (ended_ || socket_ < 0)
        throw BrowserError(BrowserError::WindowClosed, endedDescription());
    const int id = nextId_++;
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (!session.isEmpty())
        message.insert(QStringLiteral("sessionId"), session);
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a Chromium that has gone is an error here, not a
        // signal that ends the program.
        const ssize_t n = ::send(socket_, bytes.constData() + sent, size_t(bytes.size() - sent),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw BrowserError(BrowserError::WindowClosed, endedDescription());
        sent += n;
    }
    return id;
}

void ChromiumProcess::send(const QString &method, const QJsonObject &params, const QString &session)
{
    write(method, params, session);
}

QJsonObject ChromiumProcess::call(const QString &method, const QJsonObject &params,
                                  const QString &session, int timeoutMs)
{
    const int id = write(method, params, session);
    auto answer = std::make_shared<Answer>();
    waiting_.insert(id, answer);
    QEventLoop loop;
    QPointer<QEventLoop> wait(&loop);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const auto quit = [wait] {
        if (wait)
            wait->quit();
    };
    const auto answered = connect(this, &ChromiumProcess::answerArrived, &loop,
                                  [quit, id](int arrived) {
                                      if (arrived == id)
                                          quit();
                                  });
    const auto gone = connect(this, &ChromiumProcess::ended, &loop, quit);
    // A page closed meanwhile answers nothing more.
    bool detached = false;
    const auto closed = connect(this, &ChromiumProcess::event, &loop,
                                [&detached, quit, session](const QString &, const QString &method,
                                                           const QJsonObject &params) {
                                    if (!session.isEmpty()
                                        && method == QLatin1String("Target.detachedFromTarget")
                                        && params.value(QStringLiteral("sessionId")).toString() == session) {
                                        detached = true;
                                        quit();
                                    }
                                });
    if (!answer->done && !ended_)
        loop.exec();
    disconnect(answered);
    disconnect(gone);
    disconnect(closed);
    waiting_.remove(id);
    if (!answer->done) {
        if (detached)
            throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page was closed."));
        if (ended_)
            throw BrowserError(BrowserError::WindowClosed, endedDescription());
        throw BrowserError(BrowserError::NoAnswer, QStringLiteral("The page did not answer."));
    }
    const QJsonObject error = answer->message.value(QStringLiteral("error")).toObject();
    if (!error.isEmpty())
        throw BrowserError(BrowserError::ScriptFailed, error.value(QStringLiteral("message")).toString());
    return answer->message.value(QStringLiteral("result")).toObject();
}

void ChromiumProcess::readMessages()
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break; // nothing more for now
        if (n == 0) {
            reader_->setEnabled(false);
            finish();
            return;
        }
        received_.append(buffer, n);
    }
    // Each message ends with a zero byte.
    qsizetype end;
    while ((end = received_.indexOf('\0')) >= 0) {
        const QByteArray message = received_.left(end);
        received_.remove(0, end + 1);
        dispatch(message);
    }
}

void ChromiumProcess::dispatch(const QByteArray &message)
{
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    if (object.contains(QStringLiteral("id"))) {
        const int id = object.value(QStringLiteral("id")).toInt();
        if (const auto answer = waiting_.value(id)) {
            answer->done = true;
            answer->message = object;
            emit answerArrived(id);
        }
        return;
    }
    const QString method = object.value(QStringLiteral("method")).toString();
    if (!method.isEmpty())
        emit event(object.value(QStringLiteral("sessionId")).toString(), method,
                   object.value(QStringLiteral("params")).toObject());
}

void ChromiumProcess::finish()
{
    if (ended_)
        return;
    ended_ = true;
    emit ended();
}

QString ChromiumProcess::endedDescription() const
{
    QFile errors(profile_->filePath(ErrorsFile));
    QStringList last;
    if (errors.open(QIODevice::ReadOnly)) {
        // The end of what it wrote: enough for the reason, never the whole log.
        errors.seek(std::max<qint64>(0, errors.size() - 4096));
        const QStringList lines = QString::fromUtf8(errors.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        last = lines.mid(std::max<qsizetype>(0, lines.size() - 3));
    }
    return last.isEmpty() ? QStringLiteral("Chromium has ended.")
                          : QStringLiteral("Chromium has ended. It said: ") + last.join(QLatin1Char(' '));
}
