/*
 * Tests the stored-field autofill end to end. Each test serves HTML from a local LoginServer and
 * starts the app with one Notes record built by recordSql that links to it. It then drives
 * StoredFieldFill, through loadLoginPage, saveFields, fillStoredFields and the AutoFill window,
 * and checks four things: the page's control values, the requests the server got, the dialog texts
 * and the columns saved back. load shortens autoFillTimer and waits for the pending fill, page
 * reaches the document the browser controller holds, and columns reads the record through its own
 * connection. Each test runs once per engine row, with the engine selected in init and browser
 * windows closed in cleanup.
 */
#include "AppFixture.h"
#include "EventLoopWait.h"
#include "BrowserWindows.h"
#include "EngineRows.h"
#include "LoginPages.h"
#include "LoginServer.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "db/DbPassword.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "web/AutoFillWindow.h"
#include "web/AutoLogin.h"
#include "web/HtmlDocument.h"
#include "web/BrowserController.h"
#include "web/StoredFieldFill.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

namespace {

// A search form before the login form.
const char twoForms[] =
    "<html><body><form action='/search'><input type='text' name='q'></form>"
    "<form action='/login' method='post'><input type='text' name='login'>"
    "<input type='password' name='pw'><input type='submit'></form></body></html>";

QString recordSql(const QString &link, const QString &capture = QString())
{
    // %1 takes the stored-field column names and %3 their values, both only when capture is
    // non-empty, so the column and value counts always match. For example, the capture ", 'login',
    // 'pw', 1, 0, 1, 1" sets UserIDStoredFld to login, PwdStoredFld to pw, pFrmTxt 1, pFldTxt 0,
    // pFrmPwd 1 and pFldPwd 1. With an empty capture, record 1 has only the link, user, password
    // and pSubmit set.
    return QStringLiteral("INSERT INTO Notes (ID, Description, Link, UserID, Pwd, pSubmit%1) "
                          "VALUES (1, 'Bank', '%2', 'anna', 'secret', 1%3)")
        .arg(capture.isEmpty() ? QString() : QStringLiteral(", UserIDStoredFld, PwdStoredFld, "
                                                           "pFrmTxt, pFldTxt, pFrmPwd, pFldPwd"),
             link, capture);
}

QVariantList columns(AppFixture &app, const QString &names)
{
    // A separate connection opened with the default password reads what the app wrote to the file.
    // The values come back in the order of names, and the messages test expects an unset column as
    // a null QVariant.
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select %1 from Notes where ID = 1").arg(names), connection);
    QVariantList values;
    for (int i = 0; i < rs.fieldCount(); ++i)
        values << rs.value(i);
    return values;
}


// Load, then wait until autoFillTimer has filled (and checked) once.
bool load(AppFixture &app)
{
    StoredFieldFill &fill = app.window().storedFieldFill();
    // Five milliseconds instead of the default 1000, which the messages test checks, so each wait
    // is short.
    fill.autoFillTimer->setInterval(5);
    fill.loadLoginPage();
    // If loadLoginPage refused to start a fill, nothing will ever clear the flag, so load fails at
    // once instead of waiting the full 30 seconds.
    if (!fill.autoFillPending)
        return false;
    // A fill counts as done only when the flag is cleared and the timer has also stopped.
    return EventLoopWait::until([&] { return !fill.autoFillPending && !fill.autoFillTimer->isActive(); }, 30000);
}

HtmlDocument &page(AppFixture &app)
{
    // This dereferences pageDocument unchecked, so it is only used once a page is open;
    // saveFieldsUsesThePageGoOpened shows the pointer can be null.
    return *app.window().browserController->pageDocument;
}

} // namespace

class TestStoredFieldFill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data() { EngineRows::add(); }
    void init() { EngineRows::select(); }
    void cleanup() { BrowserWindows::closeAll(); }

    void captureThenFillTheCapturedInputsOnly()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(twoForms));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")))});
        app.start();
        MainContext &ctx = app.ctx();
        // With Auto Submit off, the first load fills the form without posting, so the values can
        // be read and /login is shown to have no request.
        ctx.autoSubmitBox->setChecked(false);

        // Not captured yet: the login form is filled, the search box is not.
        QVERIFY(load(app));
        // controlValue takes a form index, then a control index: form 0 is the search form and
        // form 1 the login form.
        QCOMPARE(page(app).controlValue(0, 0), QString());
        QCOMPARE(page(app).controlValue(1, 0), QStringLiteral("anna"));
        QCOMPARE(page(app).controlValue(1, 1), QStringLiteral("secret"));
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
        QVERIFY(!app.window().isMinimized());

        // saveFields finds the inputs that hold the record's values and stores them. The columns
        // show the positions: the user name at form 1, control 0 and the password at form 1,
        // control 1, hence 1, 0, 1, 1.
        app.window().storedFieldFill().saveFields();
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"ID and Pwd Fields Detected and Saved"});
        QCOMPARE(ctx.fieldBox[RecordField::StoredUserNameField]->text(), QStringLiteral("login"));
        QCOMPARE(ctx.fieldBox[RecordField::StoredPasswordField]->text(), QStringLiteral("pw"));
        QCOMPARE(columns(app, "UserIDStoredFld, PwdStoredFld, pFrmTxt, pFldTxt, pFrmPwd, pFldPwd"),
                 QVariantList({"login", "pw", 1, 0, 1, 1}));

        // Later logins fill the captured inputs and submit only their form.
        ctx.autoSubmitBox->setChecked(true);
        // The second load uses the captured positions and submits because Auto Submit is now on.
        QVERIFY(load(app));
        QVERIFY(server.waitFor(QStringLiteral("/login")));
        const QUrlQuery sent = server.requestsFor(QStringLiteral("/login")).first().fields;
        QCOMPARE(sent.queryItemValue(QStringLiteral("login")), QStringLiteral("anna"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("pw")), QStringLiteral("secret"));
        // Only the captured inputs' form is posted; the search form that comes first is never
        // submitted.
        QVERIFY(server.requestsFor(QStringLiteral("/search")).isEmpty());
        // Only the earlier save message is present, so the automatic fill and submit raised no
        // dialog.
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
    }

    void aChangedPageIsNotFilledAndTheCheckFails_data()
    {
        QTest::addColumn<QString>("html");
        // Same positions, but the names no longer match the captured login and pw.
        QTest::newRow("inputs renamed")
            << QString::fromLatin1(twoForms).replace("'login'", "'user'").replace("'pw'", "'pass'");
        // Same names, but the login form is now form 0, so form 1, the captured one, is the search
        // form.
        QTest::newRow("forms swapped")
            << QStringLiteral("<html><body><form action='/login' method='post'><input type='text' name='login'>"
                              "<input type='password' name='pw'><input type='submit'></form>"
                              "<form action='/search'><input type='text' name='q'></form></body></html>");
    }

    // The record captured login and pw at form 1, controls 0 and 1. Once the page differs, no
    // input is filled, the AutoFill window opens in place of minimising the main window, and
    // nothing is posted.
    void aChangedPageIsNotFilledAndTheCheckFails()
    {
        QFETCH(QString, html);
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), html);
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")),
                                  QStringLiteral(", 'login', 'pw', 1, 0, 1, 1"))});
        app.start();
        QVERIFY(load(app));
        HtmlDocument &doc = page(app);
        for (int f = 0; f < doc.formCount(); ++f)
            for (int c = 0; c < doc.controlCount(f); ++c)
                QCOMPARE(doc.controlValue(f, c), QString());
        QVERIFY(!app.window().isMinimized());
        QVERIFY(app.window().storedFieldFill().autoFillWindow().isVisible());
        // Gives a late submit 300 ms to reach the server before checking that none came.
        EventLoopWait::pause(300);
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
    }

    // The page keeps the user name and password only from input events and
    // posts that copy from its own submit handler.
    void aPageScriptsCopyGetsTheValues_data()
    {
        QTest::addColumn<QString>("capture");
        // These positions point at form 0, controls 0 and 1, under the names user and pass.
        QTest::newRow("captured inputs") << QStringLiteral(", 'user', 'pass', 0, 0, 0, 1");
        QTest::newRow("nothing captured: the login form") << QString();
    }

    // Both rows must make the page's own script post the values to /api/login, and never post the
    // form to /native or ask any question.
    void aPageScriptsCopyGetsTheValues()
    {
        QFETCH(QString, capture);
        LoginServer server;
        LoginPages::serveAll(server);
        AppFixture app({recordSql(server.url(QStringLiteral("/script-copy.html")), capture)});
        app.start();
        QVERIFY(load(app));
        QVERIFY(server.waitFor(QStringLiteral("/api/login")));
        const QUrlQuery sent = server.requestsFor(QStringLiteral("/api/login")).first().fields;
        QCOMPARE(sent.queryItemValue(QStringLiteral("user")), QStringLiteral("anna"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("pass")), QStringLiteral("secret"));
        EventLoopWait::pause(300);
        QVERIFY(server.requestsFor(QStringLiteral("/native")).isEmpty());
        QVERIFY(app.dialogs.questions().isEmpty());
    }

    void anotherHostIsAskedForAndNoStopsTheFill()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(twoForms));
        // The redirect sends the same server's page under the host name localhost, so the fill
        // ends up on a host other than the link's.
        server.setRedirect(QStringLiteral("/go"), server.url(QStringLiteral("/login.html"), QStringLiteral("localhost")));
        AppFixture app({recordSql(server.url(QStringLiteral("/go")))});
        app.start();
        // The answer is queued before the load so the question about the other host gets No.
        app.dialogs.answerButton(QMessageBox::No);
        QVERIFY(load(app));
        QCOMPARE(app.dialogs.questions().size(), 1);
        // The question names the host the redirect reached.
        QVERIFY(app.dialogs.questions().first().text.contains(server.url(QString(), QStringLiteral("localhost"))));
        // After No, the password input of the login form stays empty and the AutoFill window stays
        // open.
        QCOMPARE(page(app).controlValue(1, 1), QString());
        QVERIFY(app.window().storedFieldFill().autoFillWindow().isVisible());
        EventLoopWait::pause(300);
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
    }

    // The AutoFill window as a person uses it: its Load only opens the page,
    // whatever Auto Submit says, so the form can be filled by hand; Save
    // Fields also works on the page the link's Go opened; its messages sit
    // over it; Close and Esc close it, leaving the main window as it was.
    void autoFillWindowByHand()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(twoForms));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")))});
        app.start();
        StoredFieldFill &fill = app.window().storedFieldFill();
        AutoFillWindow &window = fill.autoFillWindow();
        QVERIFY(app.ctx().autoSubmitBox->isChecked());
        fill.showAutoFillWindow();
        QVERIFY(window.isVisible());
        QVERIFY(!app.window().isMinimized());

        // Load only opens the page, even with Auto Submit checked. The wait is for readyState
        // complete, then 500 ms more to show that no fill or submit follows.
        window.loadButton->click();
        QVERIFY(EventLoopWait::until([&] {
            return app.window().browserController->pageDocument
                   && page(app).readyState() == QLatin1String("complete");
        }));
        EventLoopWait::pause(500);
        QCOMPARE(page(app).controlValue(1, 1), QString());
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());

        // The form is filled by hand so Save Fields has values to detect.
        page(app).setControlValue(1, 0, QStringLiteral("anna"));
        page(app).setControlValue(1, 1, QStringLiteral("secret"));
        window.saveFieldsButton->click();
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"ID and Pwd Fields Detected and Saved"});
        // The message's parent is the AutoFill window, so it sits over that window and not the
        // main one.
        QCOMPARE(app.dialogs.questions().constLast().parent.data(), static_cast<QWidget *>(&window));

        // Esc hides the window; it is then reopened to check that Close hides it too.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        fill.showAutoFillWindow();
        window.closeButton->click();
        QVERIFY(!window.isVisible());
        QVERIFY(!app.window().isMinimized());
    }

    void saveFieldsUsesThePageGoOpened()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(twoForms));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")))});
        app.start();
        app.ctx().autoSubmitBox->setChecked(false);
        AutoLogin &login = app.window().autoLogin();
        // A 20 ms fill timer shortens the Go path through AutoLogin.
        login.fillTimer->setInterval(20);
        login.logInFromLink();
        QVERIFY(EventLoopWait::until([&] { return !login.fillTimer->isActive(); }, 20000));
        // Go left the browser controller without a page document, yet saveFields below still finds
        // the fields, so it reads the page Go opened.
        QVERIFY(!app.window().browserController->pageDocument);
        app.window().storedFieldFill().saveFields();
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"ID and Pwd Fields Detected and Saved"});
        QCOMPARE(columns(app, "UserIDStoredFld, PwdStoredFld"), QVariantList({"login", "pw"}));
    }

    void messages()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(twoForms));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")))});
        app.start();
        MainContext &ctx = app.ctx();
        StoredFieldFill &fill = app.window().storedFieldFill();
        // The default interval between autofill attempts, before any test shortens it.
        QCOMPARE(fill.autoFillTimer->interval(), 1000);

        // Fill before any page: the AutoFill window shows; asked again, it explains.
        fill.fillStoredFields();
        QVERIFY(fill.autoFillWindow().isVisible());
        QVERIFY(!app.window().isMinimized());
        QVERIFY(app.dialogs.messageTexts().isEmpty());
        fill.fillStoredFields();
        QCOMPARE(app.dialogs.messageTexts(),
                 QStringList{"AutoFill Error: Must Load Page from AutoFill, or Click Load before using Fill."});
        app.dialogs.clear();

        // The page is loaded, but the typed values are in no input.
        ctx.autoSubmitBox->setChecked(false);
        // The record's user name is changed before loading. After loading, both values change
        // again, so neither value is in any input of the page.
        ctx.fieldBox[RecordField::UserName]->setText(QStringLiteral("nobody"));
        QVERIFY(load(app));
        ctx.fieldBox[RecordField::UserName]->setText(QStringLiteral("someone else"));
        ctx.fieldBox[RecordField::Password]->setText(QStringLiteral("other"));
        fill.saveFields();
        QCOMPARE(app.dialogs.messageTexts(),
                 QStringList{"System is not able to Detect and Save Fields on this Page. Make sure you "
                             "have filled Form Manually. Some Pages do not accept AutoFill."});
        // A failed detection writes nothing: the stored-field columns stay null.
        QCOMPARE(columns(app, "UserIDStoredFld, pFrmTxt"), QVariantList({QVariant(), QVariant()}));
        app.dialogs.clear();

        // The four calls below each stop early with their own message. Save Fields and Load stop
        // because the password is empty, Load stops again because the link is empty, and a
        // navigation failure shows its text with a database hint.
        ctx.fieldBox[RecordField::Password]->clear();
        fill.saveFields();
        fill.loadLoginPage();
        ctx.fieldBox[RecordField::Link]->clear();
        fill.loadLoginPage();
        emit app.window().browserController->failed(QStringLiteral("BrowserController.goTo"), 3, QStringLiteral("Refused"));
        QCOMPARE(app.dialogs.messageTexts(),
                 QStringList({"Enter ID and Pwd before filling Form.", "Enter or Paste User Login values",
                              "Enter or Paste a Link in the Link Box",
                              "Refused | Refresh DataBase if Error Persists"}));
        // The failure also clears the pending flag, so no fill waits on a page that never came.
        QVERIFY(!fill.autoFillPending);
    }
};

LARKSPEN_TEST_MAIN(TestStoredFieldFill)
#include "tst_storedfieldfill.moc"
