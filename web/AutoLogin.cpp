#include "AutoLogin.h"

#include "Browser.h"
#include "BrowserEngine.h"
#include "BrowserError.h"
#include "HtmlDocument.h"
#include "LoginSite.h"
#include "db/DbError.h"
#include "ui/Clock.h"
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
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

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

    fillTimer = new QTimer(this);
    fillTimer->setInterval(1000);
    connect(fillTimer, &QTimer::timeout, this, &AutoLogin::fillStep);
}

AutoLogin::~AutoLogin() = default;

void AutoLogin::logInFromLink()
{
    try {
        loginWindow = BrowserEngine::instance().createWindow();
        loginAddress_ = LinkAddress::choose(*ctx_.fieldBox[RecordField::Link]);
        site_ = std::make_unique<LoginSite>(QStringList{loginAddress_}, ctx_.window);
        passwordPageOrigin_.clear();
        outcome = {};
        loginWindow->navigate(loginAddress_);
        loginWindow->setVisible(true);
        // isLoading only changes through events, so waiting for the next one
        // loses nothing and keeps the processor free.
        while (loginWindow && loginWindow->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ctx_.fieldBox[RecordField::Link]->select(0, 0);
        yield();
        if (!loginWindow)
            throw BrowserError(BrowserError::WindowClosed,
                               QStringLiteral("The login window was closed."));
        loginDocument = loginWindow->document();
        fillTimer->start();
    } catch (const std::exception &e) {
        yield();
        Dialogs::instance().inform(ctx_.window, DbError::describe(e));
        emit loginFinished();
    }
}

bool AutoLogin::isPasswordPage(const LoginForm &form) const
{
    return form.kind == LoginForm::Login && form.hasPassword
           && (LoginSite::originOf(form.pin.href) == passwordPageOrigin_ || site_->matchesLink(form.pin.href));
}

void AutoLogin::finishLogin()
{
    fillTimer->stop();
    passwordPageOrigin_.clear();
    emit loginFinished();
}

void AutoLogin::fillStep()
{
    const bool secondStep = !passwordPageOrigin_.isEmpty();
    bool submitting = false;
    try {
        HtmlDocument *doc = loginDocument;
        if (!doc)
            throw BrowserError(BrowserError::NoDocument,
                               QStringLiteral("The login page is no longer open."));
        LoginForm form;
        try {
            if (doc->readyState() != QLatin1String("complete"))
                return;
            yield();
            Clock::instance().sleep(100);
            form = doc->findLoginForm();
        } catch (const BrowserError &) {
            // The first step's page may be leaving while it is watched.
            if (!secondStep)
                throw;
        }
        if (secondStep) {
            if (!isPasswordPage(form)) {
                if (passwordPageDeadline_.hasExpired())
                    finishLogin();
                return;
            }
        } else {
            outcome.loginFound = form.kind != LoginForm::None;
            if (form.kind == LoginForm::None || !site_->allowsFill(form.pin.href)) {
                finishLogin();
                return;
            }
        }
        // The write checks that the page still shows the document allowed.
        const HtmlDocument::FillResult written =
            doc->fillLoginForm(form.pin, ctx_.fieldBox[RecordField::UserName]->text(), ctx_.fieldBox[RecordField::Password]->text());
        outcome.filled = written.written;
        yield();
        if (written.written && ctx_.autoSubmitBox->isChecked()
            && site_->allowsSubmit(form.pin.href, form.action)) {
            submitting = true;
            outcome.submitted = doc->submitLoginForm(form.pin, form.action);
            if (outcome.submitted && form.kind == LoginForm::UserNameOnly) {
                passwordPageOrigin_ = LoginSite::originOf(form.pin.href);
                passwordPageDeadline_.setRemainingTime(passwordPageWaitMs);
                return;
            }
        }
        yield();
        finishLogin();
    } catch (const std::exception &e) {
        finishLogin();
        Dialogs::instance().inform(ctx_.window,
                                   (submitting ? QStringLiteral("Cannot AutoSubmit - ") : QString())
                                       + DbError::describe(e));
    }
}

void AutoLogin::autoSubmitChanged()
{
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
    const QString text = ctx_.fieldBox[size_t(index)]->text();
    if (text.isEmpty())
        QApplication::clipboard()->clear();
    else
        SecretClipboard::instance().put(text);
}

void AutoLogin::setFormsFillWindow(std::function<void()> show)
{
    showFormsFill_ = std::move(show);
    formsFillButton->setVisible(bool(showFormsFill_));
}

void AutoLogin::openFormsFill()
{
    if (!showFormsFill_)
        return;
    showFormsFill_();
    ctx_.window->showMinimized();
}
