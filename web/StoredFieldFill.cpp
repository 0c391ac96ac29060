/*
 * Fills a record's login into a browser page in one of two ways. It uses the control positions and
 * names saved earlier by saveFields(), or, when none are saved, the document's own login-form
 * search. loadLoginPage() opens the link and arms autoFillPending. The controller's pageReady and
 * startAutoFillIfLoaded() then start the timer once the page is complete. autoFillStep() fills,
 * checks fillAllowed_ and fillArrived_, and submits through submitFilled() when Auto Submit is
 * checked, reusing the pin, LoginSite and form stored by fill(). Page and database errors become
 * messages through tell().
 */
#include "StoredFieldFill.h"

#include "AutoFillWindow.h"
#include "BrowserError.h"
#include "HtmlDocument.h"
#include "BrowserController.h"
#include "LoginSite.h"
#include "db/DbError.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/LinkAddress.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace {

void yield()
{
    // Lets queued events run, including controller signals such as pageReady, so a step can
    // observe what the page did meanwhile.
    QCoreApplication::processEvents();
}

// A stored form or control index; -1 when the record holds none.
int storedIndex(MainContext &ctx, const char *column)
{
    const QVariant value = ctx.records->value(QLatin1String(column));
    // Loops over forms and controls start at 0, so a -1 from an empty column never matches a
    // position in fill() or submitFilled().
    return value.isNull() ? -1 : value.toInt();
}

} // namespace

StoredFieldFill::StoredFieldFill(MainContext &ctx, BrowserController &controller, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , controller_(controller)
    , window_(std::make_unique<AutoFillWindow>())
{
    saveFieldsButton = new QPushButton(QStringLiteral("SaveFields"), ctx.contentPanel);
    saveFieldsButton->hide();
    autoFillButton = new QPushButton(QStringLiteral("AutoFill"), ctx.contentPanel);
    autoFillButton->hide();
    connect(saveFieldsButton, &QPushButton::clicked, this, &StoredFieldFill::saveFields);
    connect(autoFillButton, &QPushButton::clicked, this, &StoredFieldFill::fillStoredFields);
    connect(window_.get(), &AutoFillWindow::loadClicked, this, [this] { loadLoginPage(true); });
    connect(window_.get(), &AutoFillWindow::saveFieldsClicked, this, &StoredFieldFill::saveFields);
    connect(window_.get(), &AutoFillWindow::fillClicked, this, &StoredFieldFill::fillStoredFields);

    // Only startAutoFillIfLoaded() starts the timer, and autoFillStep() stops it on both its
    // normal and error paths. Each armed load therefore gets one step, about a second after the
    // page reports complete.
    autoFillTimer = new QTimer(this);
    autoFillTimer->setInterval(1000);
    connect(autoFillTimer, &QTimer::timeout, this, &StoredFieldFill::autoFillStep);
    connect(&controller, &BrowserController::pageReady, this, &StoredFieldFill::startAutoFillIfLoaded);
    connect(&controller, &BrowserController::failed, this, &StoredFieldFill::controllerError);
}

StoredFieldFill::~StoredFieldFill() = default;

void StoredFieldFill::showAutoFillWindow()
{
    window_->setRecord(ctx_.fieldBox[RecordField::Description]->text());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void StoredFieldFill::tell(const QString &text)
{
    Dialogs::instance().inform(window_->isVisible() ? window_.get() : ctx_.window, text);
}

HtmlDocument *StoredFieldFill::currentPage() const
{
    // The controller's own page wins over the record's login window; with neither, callers get
    // null and ask the person to load.
    if (controller_.pageDocument)
        return controller_.pageDocument;
    return recordLoginPage ? recordLoginPage() : nullptr;
}

void StoredFieldFill::loadLoginPage(bool openOnly)
{
    try {
        // The bars and context menu are switched on before the checks, so they stay on even when
        // the load stops for a missing link or login.
        controller_.setAddressBarShown(true);
        controller_.setMenuBarShown(true);
        controller_.setToolBarShown(true);
        controller_.setStatusBarShown(true);
        controller_.setContextMenuAllowed(true);
        TextBox &link = *ctx_.fieldBox[RecordField::Link];
        if (link.isEmpty()) {
            tell(QStringLiteral("Enter or Paste a Link in the Link Box"));
            return;
        }
        if (ctx_.fieldBox[RecordField::UserName]->isEmpty() || ctx_.fieldBox[RecordField::Password]->isEmpty()) {
            tell(QStringLiteral("Enter or Paste User Login values"));
            return;
        }
        // Whether the link holds a carriage return decides which openWindow() overload is used
        // below. LinkAddress::choose() picks the address from a multi-line link.
        const bool oneLine = !link.text().contains(QLatin1Char('\r'));
        loginAddress_ = LinkAddress::choose(link);
        // A chosen line of a longer link opens without caption and border.
        if (oneLine)
            controller_.openWindow(QSize(10000, 7500), loginAddress_, true);
        else
            controller_.openWindow(QSize(10000, 7500), loginAddress_);
        yield();
        link.select(0, 0);
        yield();
        // This holds the call for a second after opening; with openOnly it then returns without
        // arming the fill.
        Clock::instance().sleep(1000);
        if (openOnly)
            return;
        // Armed before the check below, so that if the page is not complete yet, a later pageReady
        // starts the timer instead.
        autoFillPending = true;
        yield();
        // The pause lets events run: a page that completed during it has
        // already been reported, so it is looked at here.
        startAutoFillIfLoaded();
    } catch (const std::exception &e) {
        tell(DbError::describe(e));
    }
}

void StoredFieldFill::startAutoFillIfLoaded()
{
    // Nothing happens when no load is armed, a step is already scheduled, no page exists yet, or
    // the window still shows about:blank, which reports complete before the link has loaded.
    if (!autoFillPending || autoFillTimer->isActive() || !controller_.pageDocument
        || controller_.pageAddress == QLatin1String("about:blank"))
        return;
    try {
        if (controller_.pageDocument->readyState() == QLatin1String("complete"))
            autoFillTimer->start();
    } catch (const std::exception &) {
        // A page that went away meanwhile: its successor is reported too.
    }
}

void StoredFieldFill::controllerError(const QString &, int, const QString &description)
{
    // The main window is brought forward before the message, so the error is seen even when the
    // browser window has focus.
    ctx_.window->raise();
    ctx_.window->activateWindow();
    tell(description + QStringLiteral(" | ") + QStringLiteral("Refresh DataBase if Error Persists"));
}

bool StoredFieldFill::isCaptured() const
{
    return !ctx_.fieldBox[RecordField::StoredUserNameField]->isEmpty() && !ctx_.fieldBox[RecordField::StoredPasswordField]->isEmpty();
}

void StoredFieldFill::fillStoredFields()
{
    HtmlDocument *doc = currentPage();
    // With no page, the message appears only if the AutoFill window was already open. Either way
    // the window is shown so the person can click Load.
    if (!doc) {
        if (window_->isVisible())
            tell(QStringLiteral(
                "AutoFill Error: Must Load Page from AutoFill, or Click Load before using Fill."));
        showAutoFillWindow();
        return;
    }
    try {
        fill(*doc);
    } catch (const std::exception &e) {
        tell(DbError::describe(e));
    }
}

void StoredFieldFill::fill(HtmlDocument &doc)
{
    // Clearing the flags and the form first means every early return below leaves nothing for
    // autoFillStep() to accept or submit.
    fillAllowed_ = fillArrived_ = false;
    loginForm_ = {};
    const QString user = ctx_.fieldBox[RecordField::UserName]->text();
    const QString password = ctx_.fieldBox[RecordField::Password]->text();
    // Each CRLF-separated line of the link box becomes one of the site's addresses for the origin
    // checks.
    site_ = std::make_unique<LoginSite>(ctx_.fieldBox[RecordField::Link]->text().split(QStringLiteral("\r\n")),
                                        ctx_.window);
    if (isCaptured()) {
        // Only the captured inputs, and only while the page still has them
        // at the same place under the same name.
        const int userNameForm = storedIndex(ctx_, "pFrmTxt"), userNameControl = storedIndex(ctx_, "pFldTxt");
        const int passwordForm = storedIndex(ctx_, "pFrmPwd"), passwordControl = storedIndex(ctx_, "pFldPwd");
        const DocumentPin pin = doc.pin();
        struct Write { int form, control; QString value; };
        QList<Write> writes;
        const int forms = doc.formCount();
        // A write is queued only where both the stored position and the current control name
        // match. A user input captured at form 0, control 2 as "email" is skipped if control 2 is
        // now named "login".
        for (int f = 0; f < forms; ++f) {
            const int controls = doc.controlCount(f);
            for (int c = 0; c < controls; ++c) {
                if (f == userNameForm && c == userNameControl && doc.controlName(f, c) == ctx_.fieldBox[RecordField::StoredUserNameField]->text())
                    writes.append({f, c, user});
                if (f == passwordForm && c == passwordControl && doc.controlName(f, c) == ctx_.fieldBox[RecordField::StoredPasswordField]->text())
                    writes.append({f, c, password});
            }
        }
        // The site rule is asked only when at least one control matched, and refusing it ends the
        // fill before anything is written.
        if (!writes.isEmpty() && !site_->allowsFill(pin.href))
            return;
        for (const Write &w : std::as_const(writes))
            if (!doc.setControlValue(pin, w.form, w.control, w.value))
                return; // the page went elsewhere meanwhile
        loginForm_.pin = pin;
        // Arrival is judged by whether any control of any form holds each value, not only the
        // controls written above.
        fillArrived_ = arrived(doc, user) && arrived(doc, password);
    } else {
        const LoginForm form = doc.findLoginForm();
        // A page without a recognised form, or one the site rule refuses, ends the fill with
        // fillAllowed_ still false.
        if (form.kind == LoginForm::None || !site_->allowsFill(form.pin.href))
            return;
        const HtmlDocument::FillResult written = doc.fillLoginForm(form.pin, user, password);
        if (!written.written)
            return;
        loginForm_ = form;
        // A user-name-only form never counts as arrived, so the automatic step shows the AutoFill
        // window instead of submitting it.
        fillArrived_ = written.arrived && form.kind == LoginForm::Login;
    }
    fillAllowed_ = true;
    yield();
}

bool StoredFieldFill::arrived(HtmlDocument &doc, const QString &value)
{
    // Each control value is its own snippet call, so this scan costs forms times controls round
    // trips to the page.
    const int forms = doc.formCount();
    for (int f = 0; f < forms; ++f) {
        const int controls = doc.controlCount(f);
        for (int c = 0; c < controls; ++c)
            if (doc.controlValue(f, c) == value)
                return true;
    }
    return false;
}

void StoredFieldFill::submitFilled(HtmlDocument &doc)
{
    // A form found by findLoginForm() goes through its own submit. Otherwise the captured
    // user-name form is sent with its current action, under the same site rule.
    if (loginForm_.kind != LoginForm::None) {
        if (site_->allowsSubmit(loginForm_.pin.href, loginForm_.action))
            doc.submitLoginForm(loginForm_.pin, loginForm_.action);
        return;
    }
    const int storedForm = storedIndex(ctx_, "pFrmTxt");
    const QString action = doc.formAction(storedForm);
    if (site_->allowsSubmit(loginForm_.pin.href, action))
        doc.sendForm(loginForm_.pin, storedForm, action);
}

void StoredFieldFill::autoFillStep()
{
    bool submitting = false;
    try {
        // Reset so the checks below reflect only this fill, not one left over from an earlier Fill
        // click.
        fillAllowed_ = fillArrived_ = false;
        fillStoredFields();
        // The pending flag and timer are cleared right after the fill attempt, so a failed check
        // below is not retried by the timer.
        autoFillPending = false;
        autoFillTimer->stop();
        yield();
        // Read again after the yield, since the events it ran may have closed or replaced the
        // page.
        HtmlDocument *doc = controller_.pageDocument;
        if (!doc)
            throw BrowserError(BrowserError::NoDocument, QStringLiteral("The login page is no longer open."));
        if (!fillAllowed_ || !fillArrived_) {
            showAutoFillWindow();
            return;
        }
        if (!ctx_.autoSubmitBox->isChecked())
            return;
        // Set just before submitting, so only a failure during submitFilled() gets the message
        // telling the person to turn off Auto Submit.
        submitting = true;
        submitFilled(*doc);
    } catch (const std::exception &e) {
        ctx_.window->activateWindow();
        autoFillPending = false;
        autoFillTimer->stop();
        yield();
        const QString description = DbError::describe(e);
        tell(submitting ? QStringLiteral("Error: ") + QStringLiteral("Cannot AutoSubmit - ")
                                    + description + QStringLiteral(". Uncheck AutoSunmit for this Site.")
                              : QStringLiteral("Error: ") + description);
        showAutoFillWindow();
    }
}

void StoredFieldFill::saveFields()
{
    try {
        const QString user = ctx_.fieldBox[RecordField::UserName]->text();
        const QString password = ctx_.fieldBox[RecordField::Password]->text();
        if (user.isEmpty() || password.isEmpty()) {
            tell(QStringLiteral("Enter ID and Pwd before filling Form."));
            return;
        }
        HtmlDocument *doc = currentPage();
        if (!doc)
            throw BrowserError(BrowserError::NoDocument,
                               QStringLiteral("No login page is open: click Load first."));
        Recordset &records = *ctx_.records;
        QStringList saved;
        // Writes the control's name into the given field box and stores name, form and control in
        // the record, with an empty name stored as null. A later match overwrites an earlier one,
        // so when several controls hold the user name, the last one found is kept.
        auto capture = [&](int f, int c, int box, const char *nameColumn, const char *formColumn,
                           const char *fieldColumn, const QString &what) {
            const QString name = doc->controlName(f, c);
            ctx_.fieldBox[size_t(box)]->setText(name);
            records.setValue(QLatin1String(nameColumn), name.isEmpty() ? QVariant() : QVariant(name));
            records.setValue(QLatin1String(formColumn), f);
            records.setValue(QLatin1String(fieldColumn), c);
            if (!saved.contains(what))
                saved << what;
        };
        const int forms = doc->formCount();
        for (int f = 0; f < forms; ++f) {
            const int controls = doc->controlCount(f);
            for (int c = 0; c < controls; ++c) {
                const QString value = doc->controlValue(f, c);
                // Both checks run on every control, so a user name equal to the password captures
                // the same control for both.
                if (value == user)
                    capture(f, c, 20, "UserIDStoredFld", "pFrmTxt", "pFldTxt", QStringLiteral("ID"));
                if (value == password)
                    capture(f, c, 21, "PwdStoredFld", "pFrmPwd", "pFldPwd", QStringLiteral("Pwd"));
            }
        }
        // The record is written even when nothing matched, keeping whatever the capture lambda
        // set.
        records.update();
        yield();
        // isCaptured() reads the field boxes, which may still hold names from an earlier save when
        // this scan found only one value.
        if (!isCaptured())
            tell(QStringLiteral(
                "System is not able to Detect and Save Fields on this Page. Make sure you have "
                "filled Form Manually. Some Pages do not accept AutoFill."));
        else
            tell(saved.join(QStringLiteral(" and "))
                 + (saved.size() > 1 ? QStringLiteral(" Fields") : QStringLiteral(" Field"))
                 + QStringLiteral(" Detected and Saved"));
    } catch (const std::exception &e) {
        tell(DbError::describe(e));
    }
}
