#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class Browser;
class HtmlDocument;
class QPushButton;
class QTimer;
class QToolButton;
struct MainContext;

// The automatic login: opens the current record's link in a separate
// browser window, waits for the page, writes the user name into its text
// inputs and the password into its password inputs and, with Auto Submit
// checked, submits the forms. Also the Auto Submit box, the buttons that
// copy the user name and password, and the Forms Fill button.
class AutoLogin : public QObject
{
    Q_OBJECT
public:
    // Creates the buttons inside ctx.PictureCont and takes over CheckSubmit.
    explicit AutoLogin(MainContext &ctx, QObject *parent = nullptr);

    // Starts a login for the record shown (the link's Go button calls this).
    void logInFromLink();
    // The fill step, once per tick while fillTimer runs.
    void fillStep();
    void autoSubmitChanged();
    void copyLoginField(int index);
    void openFormsFill();

    // Connects the forms-fill window: the Forms Fill button shows once a
    // window is connected, and opens it.
    void setFormsFillWindow(std::function<void()> show);

    QPushButton *logInButton = nullptr; // hidden, "AutoLogin"
    QHash<int, QToolButton *> copyLoginButtons; // 15 user name, 16 password
    QToolButton *formsFillButton = nullptr;
    QTimer *fillTimer = nullptr;

    // The window of the last login and its document.
    QPointer<Browser> loginWindow;
    QPointer<HtmlDocument> loginDocument;

private:
    MainContext &ctx_;
    // The address the last login opened; its host is the site the login
    // belongs to.
    QString loginAddress_;
    std::function<void()> showFormsFill_;
};
