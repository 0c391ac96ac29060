// What the program copies from a record or a form-fill set: marked secret
// for clipboard managers, and taken off again after a delay unless the user
// has copied something else since.

#include "AppFixture.h"
#include "ScriptedClock.h"
#include "TestMain.h"

#include "app/ProgramSession.h"
#include "records/RecordClipboard.h"
#include "ui/MainContext.h"
#include "ui/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// An invalid QVariant removes the key, so the program falls back to its default delay, which the
// first test reads as 10 seconds.
void setDelay(const QVariant &seconds)
{
    // Same organisation and application names as the program uses, so the program reads the value
    // written here.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
                       QStringLiteral("LarkspenVorel"));
    if (seconds.isValid())
        settings.setValue(QStringLiteral("Clipboard/ClearAfterSeconds"), seconds);
    else
        settings.remove(QStringLiteral("Clipboard/ClearAfterSeconds"));
}

} // namespace

class TestSecretClipboard : public QObject
{
    Q_OBJECT
    QTemporaryDir settingsFolder;

private slots:
    void initTestCase()
    {
        // Points user-scope INI settings at the temporary folder for the whole run, so the tests
        // work on their own settings file.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    }
    void init()
    {
        // Each test starts from the default delay and an empty clipboard.
        setDelay(QVariant());
        QGuiApplication::clipboard()->clear();
    }

    void copiedTextIsMarkedSecretAndClearedAfterTheDelay()
    {
        ScriptedClock clock;
        QCOMPARE(SecretClipboard::clearDelaySeconds(), 10);
        SecretClipboard::instance().put("s3cret");
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QString("s3cret"));
        // The x-kde-passwordManagerHint format set to secret is the hint clipboard managers read
        // to leave the text out of their history.
        QCOMPARE(data->data("x-kde-passwordManagerHint"), QByteArray("secret"));

        // At 9 s of the 10 s delay the expiry check must still leave the text in place.
        clock.advance(9000);
        SecretClipboard::instance().checkExpiry();
        QCOMPARE(clipboardText(), QString("s3cret"));
        // The program's own timer takes it off once the time has come.
        clock.advance(1000);
        // At 10 s the expiry falls due; the macro waits up to 3000 ms of real time for the
        // program's own timer to clear it.
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QString(), 3000);
    }

    void aLaterCopyByTheUserIsNeverTouched()
    {
        ScriptedClock clock;
        SecretClipboard::instance().put("s3cret");
        // The user's copy replaces ours, so neither the expiry check nor clearIfStillOurs may
        // clear it.
        QGuiApplication::clipboard()->setText("the user's own");
        clock.advance(10000);
        SecretClipboard::instance().checkExpiry();
        QCOMPARE(clipboardText(), QString("the user's own"));
        SecretClipboard::instance().clearIfStillOurs();
        QCOMPARE(clipboardText(), QString("the user's own"));
    }

    void aDelayOfZeroKeepsTheText()
    {
        ScriptedClock clock;
        setDelay(0);
        QCOMPARE(SecretClipboard::clearDelaySeconds(), 0);
        SecretClipboard::instance().put("kept");
        // An hour later the text is still there, because a zero delay turns clearing off.
        clock.advance(3600 * 1000);
        SecretClipboard::instance().checkExpiry();
        QCOMPARE(clipboardText(), QString("kept"));
    }

    // The copied record goes through it, and leaving the program clears it.
    void theCopiedRecordIsClearedOnExit()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Bank')")});
        app.start();
        // The record is copied as labelled fields and goes through SecretClipboard, as the hint
        // format on the clipboard shows.
        RecordClipboard::copy(app.ctx());
        QVERIFY(clipboardText().contains("Description: Bank"));
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(SecretClipboard::hintFormat()), QByteArray("secret"));
        // Ending the program clears the clipboard at once, with no scripted time passing.
        app.session().endProgram();
        QCOMPARE(clipboardText(), QString());
    }
};

LARKSPEN_TEST_MAIN(TestSecretClipboard)
#include "tst_secretclipboard.moc"
