/*
 * Runs an automatic login for the current record in a browser window. logInFromLink opens the
 * record's http or https link, waits up to loadWaitMs for it to load, then starts a 100 ms timer
 * whose ticks call fillStep. fillStep dispatches on phase_. Watching finds and settles a login
 * form, guards and fills it, and may submit it. PasswordPage fills the second form after a
 * user-name-only page. Confirming waits for a request caused by the submit. Every ending goes
 * through finishLogin, which stops the timer, drops the request guard and emits loginFinished,
 * while outcome records how far the login got.
 */
#include "AutoLogin.h"

#include "Browser.h"
#include "BrowserEngine.h"
#include "BrowserError.h"
#include "HtmlDocument.h"
#include "LoginSite.h"
#include "RequestGuard.h"
#include "db/DbError.h"
#include "ui/Dialogs.h"
#include "ui/LinkAddress.h"
#include "ui/MainContext.h"
#include "ui/SecretClipboard.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// Runs the pending events once, so the page and the windows catch up between steps.
void yield()
{
    QCoreApplication::processEvents();
}

} // namespace

AutoLogin::AutoLogin(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    QWidget *panel = ctx.contentPanel;
    logInButton = new QPushButton(QStringLiteral("AutoLogin"), panel);
    logInButton->setObjectName(QStringLiteral("CommandLogin"));
    logInButton->hide();
    connect(logInButton, &QPushButton::clicked, this, &AutoLogin::logInFromLink);

    // index is the field box copied by that button. Both buttons sit 4850 twips down and are 300
    // twips (20 pixels) square.
    const struct
    {
        int index;
        const char *tooltip;
        double left;
    } copyButtons[] = {{15, "Copy UserID to Clipboard", 8340}, {16, "Copy Pwd to Clipboard", 11310}};
    for (const auto &b : copyButtons) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("ImageCopyUsr%1").arg(b.index));
        button->setToolTip(QString::fromLatin1(b.tooltip));
        button->setAccessibleName(button->toolTip());
        button->setIcon(panel->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        button->setAutoRaise(true);
        button->setGeometry(Twips::rect(b.left, 4850, 300, 300));
        connect(button, &QToolButton::clicked, this, [this, i = b.index] { copyLoginField(i); });
        copyLoginButtons.insert(b.index, button);
    }

    formsFillButton = new QToolButton(panel);
    formsFillButton->setObjectName(QStringLiteral("ImageFillForm"));
    formsFillButton->setText(QStringLiteral("Forms Fill"));
    formsFillButton->setToolTip(QStringLiteral("Forms Fill"));
    formsFillButton->setAutoRaise(true);
    formsFillButton->setGeometry(Twips::rect(9600, 4850, 1200, 300));
    formsFillButton->hide(); // until a forms-fill window is connected
    connect(formsFillButton, &QToolButton::clicked, this, &AutoLogin::openFormsFill);

    ctx.autoSubmitBox->setToolTip(QStringLiteral("Auto Submit"));
    connect(ctx.autoSubmitBox, &QCheckBox::toggled, this, &AutoLogin::autoSubmitChanged);

    // The timer is only started by logInFromLink, after the page has loaded.
    fillTimer = new QTimer(this);
    fillTimer->setInterval(100);
    connect(fillTimer, &QTimer::timeout, this, &AutoLogin::fillStep);
}

AutoLogin::~AutoLogin() = default;

void AutoLogin::logInFromLink()
{
    try {
        loginAddress_ = LinkAddress::choose(*ctx_.fieldBox[RecordField::Link]);
        // A javascript: or data: link would run its own script in the window
        // the login writes into; file: and the rest are no web sign-in.
        const QString scheme = QUrl::fromUserInput(loginAddress_.trimmed()).scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw BrowserError(BrowserError::BadAddress,
                               QStringLiteral("The login opens only web addresses (http or https): %1")
                                   .arg(loginAddress_.trimmed().left(200)));
        // Each login gets a new window. The lambdas compare against loginWindow, so signals from
        // an earlier login's window are ignored.
        loginWindow = BrowserEngine::instance().createWindow();
        connect(loginWindow, &Browser::requestStarted, this,
                [this, window = loginWindow.data()](const QString &method, const QUrl &, bool navigation,
                                                    bool carriesData) {
                    if (window == loginWindow)
                        requestStarted(method, navigation, carriesData);
                });
        connect(loginWindow, &Browser::requestBlocked, this, [this, window = loginWindow.data()](const QUrl &url) {
            if (window == loginWindow)
                requestBlocked(url);
        });
        // The question belongs to the window the page is in, where Qt draws it.
        site_ = std::make_unique<LoginSite>(QStringList{loginAddress_},
                                            loginWindow->window() ? loginWindow->window() : ctx_.window);
        // Resets all per-login state. loadDeadline_ gets twice loadWaitMs, and watchStep ends the
        // login if the page has not become interactive by then.
        passwordPageOrigin_.clear();
        phase_ = Phase::Watching;
        watchStarted_ = false;
        loadDeadline_.setRemainingTime(2 * loadWaitMs);
        watchOrigin_.clear();
        signInClicked_ = false;
        seenForm_.clear();
        guard_ = RequestGuard();
        outcome = {};
        sinceGo_.start();
        loginWindow->navigate(loginAddress_);
        loginWindow->setVisible(true);
        // isLoading only changes through events, so waiting for the next one
        // loses nothing and keeps the processor free; a page that never ends
        // loading is watched from loadWaitMs on as it is.
        const QDeadlineTimer loadDeadline(loadWaitMs);
        // WaitForMoreEvents can sleep until an event arrives. The 200 ms timer guarantees events
        // often enough for the deadline to be checked again.
        QTimer wake;
        wake.start(200);
        while (loginWindow && loginWindow->isLoading() && !loadDeadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ctx_.fieldBox[RecordField::Link]->select(0, 0);
        yield();
        // loginWindow becomes null when the window closes during the wait.
        if (!loginWindow)
            throw BrowserError(BrowserError::WindowClosed,
                               QStringLiteral("The login window was closed."));
        loginDocument = loginWindow->document();
        outcome.loadedAfterMs = sinceGo_.elapsed();
        fillTimer->start();
        // The first look at once: the watch has known the page since it began.
        QTimer::singleShot(0, this, [this] {
            if (fillTimer->isActive())
                fillStep();
        });
    } catch (const std::exception &e) {
        // The timer has not been started yet, so the error path only informs the user and emits
        // loginFinished.
        yield();
        Dialogs::instance().inform(ctx_.window, DbError::describe(e));
        emit loginFinished();
    }
}

bool AutoLogin::isPasswordPage(const LoginForm &form) const
{
    // A login form with a password field, whose origin is that of the user-name page or matches
    // the record's link.
    return form.kind == LoginForm::Login && form.hasPassword
           && (LoginSite::originOf(form.pin.href) == passwordPageOrigin_ || site_->matchesLink(form.pin.href));
}

void AutoLogin::tell(const QString &status)
{
    // The status is kept in outcome even when there is no window to show it on. An empty status is
    // never shown.
    outcome.status = status;
    if (loginWindow && !status.isEmpty())
        loginWindow->showStatus(status);
}

void AutoLogin::guard(const QString &origin)
{
    // The guard is built once per login from the link and the current user name and password. Each
    // call adds one more allowed origin and hands the updated guard to the window.
    if (!guard_.isOn())
        guard_ = RequestGuard({loginAddress_}, {ctx_.fieldBox[RecordField::UserName]->text(),
                                                ctx_.fieldBox[RecordField::Password]->text()});
    guard_.allow(origin);
    loginWindow->setRequestGuard(guard_);
}

void AutoLogin::requestBlocked(const QUrl &url)
{
    // Only the first blocked request of a login is reported.
    if (outcome.blocked)
        return;
    outcome.blocked = true;
    const QString where = LoginSite::originOf(url.toString());
    tell(QStringLiteral("The login was stopped on its way to %1").arg(where));
    Dialogs::instance().inform(loginWindow && loginWindow->window() ? loginWindow->window() : ctx_.window,
                               QStringLiteral("The page tried to send the user name or password to %1, another "
                                              "site than this record's link. That request was stopped.")
                                   .arg(where),
                               QMessageBox::Warning);
}

void AutoLogin::finishLogin()
{
    // Safe to reach from any phase: the timer stops, the guard is emptied, and the window stops
    // watching requests unless it is already going away.
    fillTimer->stop();
    passwordPageOrigin_.clear();
    phase_ = Phase::Watching;
    guard_ = RequestGuard();
    if (loginWindow) {
        try {
            loginWindow->setRequestWatch(false);
            loginWindow->setRequestGuard(guard_);
        } catch (const BrowserError &) {
            // The window is going.
        }
    }
    emit loginFinished();
}

void AutoLogin::fillStep()
{
    // A step waits for the page with the event loop running; the ticks and
    // looks that come meanwhile are not steps of their own, nor are those
    // that come after the login ended.
    if (stepping_ || !fillTimer->isActive())
        return;
    // The rollback clears stepping_ on every exit, including a throw. phase is read first because
    // the step may change phase_, and the error message prefix depends on the phase the step
    // started in.
    const QScopedValueRollback<bool> stepping(stepping_, true);
    const Phase phase = phase_;
    try {
        HtmlDocument *doc = loginDocument;
        if (!doc)
            throw BrowserError(BrowserError::NoDocument,
                               QStringLiteral("The login page is no longer open."));
        if (phase == Phase::Submitting)
            submitStep(*doc);
        else if (phase == Phase::Confirming)
            confirmStep();
        else
            watchStep(*doc);
    } catch (const BrowserError &e) {
        // The login ends before the message is shown. The message does not distinguish a closed
        // window from a missing document.
        finishLogin();
        // However the engine noticed it, a closed window reads the same.
        const bool gone = e.number() == BrowserError::NoDocument || e.number() == BrowserError::WindowClosed;
        Dialogs::instance().inform(ctx_.window,
                                   (phase == Phase::Submitting ? QStringLiteral("Cannot AutoSubmit - ") : QString())
                                       + (gone ? QStringLiteral("The login page is no longer open.")
                                               : e.description()));
    } catch (const std::exception &e) {
        finishLogin();
        Dialogs::instance().inform(ctx_.window,
                                   (phase == Phase::Submitting ? QStringLiteral("Cannot AutoSubmit - ") : QString())
                                       + DbError::describe(e));
    }
}

bool AutoLogin::settled(const LoginForm &form)
{
    // A change in the form's token, action, kind or user-name field restarts seenSince_. The form
    // counts as settled when the page has been quiet for settleMs, or the same form has been seen
    // for steadyMs, or the watch deadline has passed.
    const QString seen = form.pin.token + QLatin1Char('|') + form.action + QLatin1Char('|')
                         + QString::number(form.kind) + QString::number(form.hasUserName);
    if (seen != seenForm_) {
        seenForm_ = seen;
        seenSince_.start();
    }
    return form.page.quietMs >= settleMs || seenSince_.elapsed() >= steadyMs || watchDeadline_.hasExpired();
}

void AutoLogin::lookAgainAt(int ms)
{
    // Sooner than the next tick when the page will have settled by then.
    if (ms > 0 && ms < fillTimer->interval())
        QTimer::singleShot(ms, this, [this, document = loginDocument] {
            if (fillTimer->isActive() && phase_ == Phase::Watching && loginDocument == document)
                fillStep();
        });
}

void AutoLogin::watchStep(HtmlDocument &doc)
{
    const bool secondStep = phase_ == Phase::PasswordPage;
    LoginForm form;
    // loadDeadline_ applies only until the watch starts. The watch starts once readyState is
    // interactive or complete, and watchMs counts from there.
    if (!watchStarted_ && loadDeadline_.hasExpired()) {
        tell(QStringLiteral("The page did not load: the login stopped."));
        finishLogin();
        return;
    }
    try {
        const QString state = doc.readyState();
        if (!watchStarted_) {
            if (state != QLatin1String("complete") && state != QLatin1String("interactive"))
                return;
            watchStarted_ = true;
            watchDeadline_.setRemainingTime(watchMs);
        }
        form = doc.findLoginForm();
    } catch (const BrowserError &e) {
        // A page between two documents does not answer for a moment.
        if (e.number() == BrowserError::NoDocument || e.number() == BrowserError::WindowClosed)
            throw;
        if (watchStarted_ && !secondStep && watchDeadline_.hasExpired())
            throw;
        return;
    }
    // Once the person has typed into the page, the login stops.
    if (form.page.personTyped) {
        tell(QStringLiteral("You typed into the page: the login leaves it to you."));
        finishLogin();
        return;
    }
    const QString origin = LoginSite::originOf(form.pin.href);
    // The first origin seen is the one the page may not leave, unless it goes to a site matching
    // the link.
    if (watchOrigin_.isEmpty())
        watchOrigin_ = origin;
    if (secondStep) {
        // On the password page, a fill waits for a settled password form, until
        // passwordPageDeadline_ ends the login.
        if (!isPasswordPage(form) || !settled(form)) {
            if (passwordPageDeadline_.hasExpired())
                finishLogin();
            return;
        }
    } else {
        if (origin != watchOrigin_ && !site_->matchesLink(form.pin.href)) {
            finishLogin(); // the page went to another site by itself
            return;
        }
        if (form.kind == LoginForm::None) {
            if (clickSignIn(doc, form))
                return;
            if (watchDeadline_.hasExpired()) {
                tell(unreachableStatus(form.page));
                finishLogin();
            }
            return;
        }
        // With settleMs 500 and a page quiet for 430 ms, the next look comes in 70 ms instead of
        // at the next 100 ms tick.
        if (!settled(form)) {
            lookAgainAt(settleMs - form.page.quietMs);
            return;
        }
        // loginFound is set even when the site then refuses the fill.
        outcome.loginFound = true;
        if (!site_->allowsFill(form.pin.href)) {
            finishLogin();
            return;
        }
    }
    // Nothing typed leaves for another site than the allowed ones.
    guard(LoginSite::originOf(form.pin.href));
    // The write checks that the page still shows the document allowed.
    const HtmlDocument::FillResult written =
        doc.fillLoginForm(form.pin, ctx_.fieldBox[RecordField::UserName]->text(), ctx_.fieldBox[RecordField::Password]->text());
    // When the write fails, the next tick looks again at whatever document is open by then.
    if (!written.written)
        return; // another document by now: look again
    outcome.filled = true;
    // Lets the page react to the written values before submitting.
    yield();
    if (!ctx_.autoSubmitBox->isChecked() || !site_->allowsSubmit(form.pin.href, form.action)) {
        finishLogin();
        return;
    }
    // The form's action origin is allowed too, so the submit can reach it.
    guard(LoginSite::originOf(form.action));
    form_ = form;
    phase_ = Phase::Submitting;
    // buttonWaitMs bounds the wait for a disabled submit button. The request watch makes
    // requestStarted report requests from now on.
    stepDeadline_.setRemainingTime(buttonWaitMs);
    requestSeen_ = false;
    loginWindow->setRequestWatch(true);
    submitStep(doc);
}

bool AutoLogin::clickSignIn(HtmlDocument &doc, const LoginForm &form)
{
    const PageState &page = form.page;
    // Clicks only once per login. The page must have a sign-in control, have been quiet for
    // signInQuietMs, and both the page and the control's target must match the link.
    if (signInClicked_ || !page.hasSignInControl || page.quietMs < signInQuietMs
        || !site_->matchesLink(form.pin.href)
        || (!page.signInTarget.isEmpty() && !site_->matchesLink(page.signInTarget)))
        return false;
    // Set before the click, so a control that fails to open is not tried again.
    signInClicked_ = true;
    if (!doc.openSignIn(form.pin))
        return false;
    // Look again, as long again, at what the control opened.
    watchDeadline_.setRemainingTime(watchMs);
    seenForm_.clear();
    return true;
}

void AutoLogin::submitStep(HtmlDocument &doc)
{
    const HtmlDocument::SubmitResult result = doc.submitLoginForm(form_.pin, form_.action);
    // A disabled button is tried again on each tick until stepDeadline_ passes.
    if (result == HtmlDocument::ButtonDisabled) {
        if (stepDeadline_.hasExpired()) {
            tell(QStringLiteral("The page kept its button disabled: finish the login by hand"));
            finishLogin();
        }
        return;
    }
    outcome.submitted = result == HtmlDocument::Sent;
    if (!outcome.submitted) {
        finishLogin();
        return;
    }
    // A user-name-only form leads to PasswordPage, where watchStep fills the next form.
    if (form_.kind == LoginForm::UserNameOnly) {
        phase_ = Phase::PasswordPage;
        passwordPageOrigin_ = LoginSite::originOf(form_.pin.href);
        passwordPageDeadline_.setRemainingTime(passwordPageWaitMs);
        seenForm_.clear();
        return;
    }
    // Confirming waits up to requestWaitMs for a request.
    phase_ = Phase::Confirming;
    stepDeadline_.setRemainingTime(requestWaitMs);
    confirmStep();
}

void AutoLogin::requestStarted(const QString &method, bool navigation, bool carriesData)
{
    if (phase_ != Phase::Submitting && phase_ != Phase::Confirming)
        return;
    // Only requests that navigate, carry data, or use a method other than GET or HEAD count.
    // sentAfterMs keeps the time of the first one.
    if (navigation || carriesData || (method != QLatin1String("GET") && method != QLatin1String("HEAD"))) {
        if (!requestSeen_)
            outcome.sentAfterMs = sinceGo_.elapsed();
        requestSeen_ = true;
        // Done at once, not at the next tick; a fill step still running
        // (waiting for the page) finishes it itself.
        QTimer::singleShot(0, this, [this] {
            if (phase_ == Phase::Confirming)
                confirmStep();
        });
    }
}

void AutoLogin::confirmStep()
{
    if (requestSeen_) {
        outcome.sent = true;
        finishLogin();
    } else if (stepDeadline_.hasExpired()) {
        tell(notSentStatus());
        finishLogin();
    }
}

QString AutoLogin::unreachableStatus(const PageState &page)
{
    // A closed part of the page is reported before an other-site frame.
    if (page.closedParts > 0)
        return QStringLiteral("No login form found: part of this page is closed to the program. Log in by hand.");
    if (page.otherOriginFrames > 0)
        return QStringLiteral("No login form found: a frame of another site is never filled. Log in by hand.");
    return QStringLiteral("No login form found on this page.");
}

void AutoLogin::autoSubmitChanged()
{
    // Nothing is written while ctx_.suppressSubmitSave is set. Write errors are ignored.
    if (ctx_.suppressSubmitSave)
        return;
    try {
        ctx_.records->setValue(QStringLiteral("pSubmit"), ctx_.autoSubmitBox->isChecked());
        ctx_.records->update();
    } catch (const std::exception &) {
        // No record to write to, or a database that cannot be written.
    }
}

void AutoLogin::copyLoginField(int index)
{
    // An empty field clears the clipboard instead of leaving what it held.
    const QString text = ctx_.fieldBox[size_t(index)]->text();
    if (text.isEmpty())
        QApplication::clipboard()->clear();
    else
        SecretClipboard::instance().put(text);
}

void AutoLogin::setFormsFillWindow(std::function<void()> show)
{
    showFormsFill_ = std::move(show);
    // An empty function hides the Forms Fill button.
    formsFillButton->setVisible(bool(showFormsFill_));
}

void AutoLogin::openFormsFill()
{
    if (!showFormsFill_)
        return;
    // The main window is minimized after the forms-fill window has been shown.
    showFormsFill_();
    ctx_.window->showMinimized();
}
