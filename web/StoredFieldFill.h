#pragma once

#include "LoginForm.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AutoFillWindow;
class HtmlDocument;
class LoginSite;
class BrowserController;
class QPushButton;
class QTimer;
struct MainContext;

// The login through the browser controller: Load opens the record's link in
// the controller's window; after the user has filled the login form by hand
// once, Save Fields stores which input of which form took the user name and
// the password (position and name); Fill writes them into exactly those
// inputs (nothing captured: into the login form the automatic login's rule
// finds), and an armed Load fills, checks and submits by itself
// (autoFillTimer). Writes and the submit follow the same origin rule as the
// automatic login (LoginSite).
class StoredFieldFill : public QObject
{
    Q_OBJECT
public:
    // Creates the hidden Save Fields and AutoFill buttons inside
    // ctx.contentPanel and the AutoFill window.
    StoredFieldFill(MainContext &ctx, BrowserController &controller, QObject *parent = nullptr);
    ~StoredFieldFill() override;

    // Opens the record's link; unless openOnly, fills (and, with Auto Submit,
    // sends) the page once it has loaded. The AutoFill window's Load only
    // opens, so the person can fill the form by hand for Save Fields.
    void loadLoginPage(bool openOnly = false);
    void saveFields();
    void fillStoredFields();
    void autoFillStep();

    AutoFillWindow &autoFillWindow() { return *window_; }
    // Shows the AutoFill window over the main window, which stays as it was.
    void showAutoFillWindow();
    // The record's own login window (the link's Go), used when the AutoFill
    // window has loaded no page of its own.
    std::function<HtmlDocument *()> recordLoginPage;

    QPushButton *saveFieldsButton = nullptr; // hidden, "SaveFields"
    QPushButton *autoFillButton = nullptr; // hidden, "AutoFill"
    QTimer *autoFillTimer = nullptr;
    bool autoFillPending = false;

private:
    // With a load pending, starts the fill once the window's page is complete.
    void startAutoFillIfLoaded();
    void controllerError(const QString &operation, int code, const QString &description);
    // The page Save Fields and Fill work on.
    HtmlDocument *currentPage() const;
    // A message over the AutoFill window when it shows, else the main window.
    void tell(const QString &text);
    void fill(HtmlDocument &doc);
    bool isCaptured() const;
    // Whether some control of some form holds value.
    static bool arrived(HtmlDocument &doc, const QString &value);

    // Sends what the last fill wrote: the captured form, or the login form.
    void submitFilled(HtmlDocument &doc);

    MainContext &ctx_;
    BrowserController &controller_;
    std::unique_ptr<AutoFillWindow> window_;
    QString loginAddress_;
    // What the last fill wrote and where; submitting follows it.
    std::unique_ptr<LoginSite> site_;
    bool fillAllowed_ = false;
    bool fillArrived_ = false;
    LoginForm loginForm_; // kind None when the captured inputs were filled
};
