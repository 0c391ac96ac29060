#pragma once

#include "LoginForm.h"

#include <QDeadlineTimer>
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
// browser window, waits for the page, writes the user name and password
// into the page's login form (and only it) and, with Auto Submit checked,
// sends that form once. Only the record link's origin gets them without a
// question (LoginSite). A page that asks for the user name alone is the
// first step of a two-step login: it is sent, and the window is watched for
// the password page. Also the Auto Submit box, the buttons that copy the
// user name and password, and the Forms Fill button.
class AutoLogin : public QObject
{
    Q_OBJECT
public:
    // Creates the buttons inside ctx.contentPanel and takes over autoSubmitBox.
    explicit AutoLogin(MainContext &ctx, QObject *parent = nullptr);

    // Starts a login for the record shown (the link's Go button calls this).
    void logInFromLink();
    // The fill step, once per tick while fillTimer runs.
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
        bool submitted = false;
    };
    Outcome outcome;

    // How long a two-step login waits for its password page.
    static constexpr int passwordPageWaitMs = 20000;

signals:
    // The fill step is done with the last login: filled and sent, refused,
    // nothing to fill, or failed.
    void loginFinished();

private:
    void finishLogin();
    // The password page of a two-step login, once it shows.
    bool isPasswordPage(const LoginForm &form) const;

    MainContext &ctx_;
    // The address the last login opened; its host is the site the login
    // belongs to.
    QString loginAddress_;
    std::unique_ptr<LoginSite> site_;
    // After the first step of a two-step login: the origin it was sent
    // from, until the deadline.
    QString passwordPageOrigin_;
    QDeadlineTimer passwordPageDeadline_;
    std::function<void()> showFormsFill_;
};
