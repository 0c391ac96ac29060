#pragma once

#include "LoginForm.h"
#include "RequestGuard.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class Browser;
class HtmlDocument;
class LoginSite;
class QPushButton;
class QTimer;
class QToolButton;
struct MainContext;

// The automatic login: opens the current record's link in a separate
// browser window and watches the page, for at most watchMs after it loads,
// until its login form shows and the page has settled. Then it types the
// user name and password into that form (and only it) and, with Auto Submit
// checked, sends it once and checks that the page really sent something;
// if not, the window's status says so. Only the record link's origin gets
// them without a question (LoginSite). A page that asks for the user name
// alone is the first step of a two-step login: it is sent, and the window
// is watched for the password page. A page with no login form but one
// "Sign in" control of its own gets that control clicked, once. Also the
// Auto Submit box, the buttons that copy the user name and password, and
// the Forms Fill button.
class AutoLogin : public QObject
{
    Q_OBJECT
public:
    // Creates the buttons inside ctx.contentPanel and takes over autoSubmitBox.
    explicit AutoLogin(MainContext &ctx, QObject *parent = nullptr);

    // Starts a login for the record shown (the link's Go button calls this).
    void logInFromLink();
    // The watch and fill step, once per tick while fillTimer runs.
    void fillStep();
    ~AutoLogin() override;
    void autoSubmitChanged();
    void copyLoginField(int index);
    void openFormsFill();

    // Connects the forms-fill window: the Forms Fill button shows once a
    // window is connected, and opens it.
    void setFormsFillWindow(std::function<void()> show);

    QPushButton *logInButton = nullptr; // hidden, "AutoLogin"
    QHash<int, QToolButton *> copyLoginButtons; // by RecordField: UserName, Password
    QToolButton *formsFillButton = nullptr;
    QTimer *fillTimer = nullptr;

    // The window of the last login and its document.
    QPointer<Browser> loginWindow;
    QPointer<HtmlDocument> loginDocument;

    // What the last login did, for those who watch it.
    struct Outcome
    {
        bool loginFound = false;
        bool filled = false;
        bool submitted = false; // the form's button was clicked
        bool sent = false; // and the page sent a request for it
        bool blocked = false; // a request carrying it to another site was stopped
        QString status; // what the window's status was told, if anything
        qint64 loadedAfterMs = 0; // from Go until the page had loaded
        qint64 sentAfterMs = 0; // from Go until the page sent the login
    };
    Outcome outcome;

    // How long the page is watched for its login form after it loads.
    int watchMs = 10000;
    // How long Go waits for the page's load before it watches what is there.
    int loadWaitMs = 30000;
    // How long a two-step login waits for its password page.
    static constexpr int passwordPageWaitMs = 20000;
    // A page counts as settled once its forms stayed unchanged this long.
    static constexpr int settleMs = 250;
    // The same login form seen this long counts as settled on a page that
    // never stops changing.
    static constexpr int steadyMs = 1500;
    // A page without a login form this still gets its sign-in control clicked.
    static constexpr int signInQuietMs = 1000;
    // How long a button the page keeps disabled is waited for.
    static constexpr int buttonWaitMs = 3000;
    // How long a sent login has to show as a request.
    static constexpr int requestWaitMs = 4000;
    static QString notSentStatus() { return QStringLiteral("The page did not send the login: finish it by hand"); }

signals:
    // The fill step is done with the last login: filled and sent, refused,
    // nothing to fill, or failed.
    void loginFinished();

private:
    enum class Phase {
        Watching, // for the login form
        Submitting, // clicking its button, while the page keeps it disabled
        Confirming, // waiting for the request the click should cause
        PasswordPage, // after a two-step login's first step
    };
    void watchStep(HtmlDocument &doc);
    void submitStep(HtmlDocument &doc);
    void confirmStep();
    // Whether the page may be left alone now: it settled, or the watch ends.
    bool settled(const LoginForm &form);
    void lookAgainAt(int ms);
    bool clickSignIn(HtmlDocument &doc, const LoginForm &form);
    void requestStarted(const QString &method, bool navigation, bool carriesData);
    // Guards the window's requests from now on, with `origin` allowed too.
    void guard(const QString &origin);
    void requestBlocked(const QUrl &url);
    void tell(const QString &status);
    void finishLogin();
    // The password page of a two-step login, once it shows.
    bool isPasswordPage(const LoginForm &form) const;
    static QString unreachableStatus(const PageState &page);

    MainContext &ctx_;
    // The address the last login opened; its host is the site the login
    // belongs to.
    QString loginAddress_;
    std::unique_ptr<LoginSite> site_;
    // After the first step of a two-step login: the origin it was sent
    // from, until the deadline.
    QString passwordPageOrigin_;
    QDeadlineTimer passwordPageDeadline_;
    Phase phase_ = Phase::Watching;
    // The watch ends then; it starts once the page has a document.
    QDeadlineTimer watchDeadline_;
    bool watchStarted_ = false;
    // Without a document by then, the login ends.
    QDeadlineTimer loadDeadline_;
    // The origin the watch began on: a page that leaves it ends the watch.
    QString watchOrigin_;
    bool signInClicked_ = false;
    // The login form last seen, and since when.
    QString seenForm_;
    QElapsedTimer seenSince_;
    LoginForm form_; // the one being sent
    QDeadlineTimer stepDeadline_; // of Submitting and Confirming
    bool requestSeen_ = false;
    QElapsedTimer sinceGo_;
    bool stepping_ = false;
    RequestGuard guard_;
    std::function<void()> showFormsFill_;
};
