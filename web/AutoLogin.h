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
    void CommandLogin_Click();
    // The fill step, once per tick while Timer3 runs.
    void Timer3_Timer();
    void CheckSubmit_Click();
    void ImageCopyUsr_Click(int index);
    void ImageFillForm_Click();

    // Connects the forms-fill window: the Forms Fill button shows once a
    // window is connected, and opens it.
    void setFormsFillWindow(std::function<void()> show);

    QPushButton *CommandLogin = nullptr; // hidden, "AutoLogin"
    QHash<int, QToolButton *> ImageCopyUsr; // 15 user name, 16 password
    QToolButton *ImageFillForm = nullptr;
    QTimer *Timer3 = nullptr;

    // The window of the last login and its document.
    QPointer<Browser> pLoginIE;
    QPointer<HtmlDocument> pIEdoc1;

private:
    MainContext &ctx_;
    // The address the last login opened; its host is the site the login
    // belongs to.
    QString loginAddress_;
    std::function<void()> showFormsFill_;
};
