/*
 * Builds the Qt WebEngine browser window around a page it is given. The page's own navigation
 * actions fill both the Go menu and the tool bar. The page's signals keep the address bar, the
 * title and the status bar current. Home only emits homeRequested, and closing emits closing
 * before the window deletes itself, so both are left to whoever drives the window.
 */
#include "BrowserWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

BrowserWindow::BrowserWindow(QWebEnginePage *page)
    : QWidget(nullptr, Qt::Window)
{
    // Closing deletes the window, and with it the view and, because of the reparenting below, the
    // page.
    setAttribute(Qt::WA_DeleteOnClose);
    view_ = new QWebEngineView(this);
    view_->setPage(page);
    // The page becomes the view's child, so it is deleted together with the view.
    page->setParent(view_);

    menuBar_ = new QMenuBar(this);
    toolBar_ = new QToolBar(this);
    addressBar_ = new QLineEdit(this);
    addressBar_->setPlaceholderText(QStringLiteral("Address"));
    statusBar_ = new QStatusBar(this);

    // Each action is the page's own, and the page keeps its enabled state current; placing the one
    // action in both the menu and the tool bar gives them a single shared state.
    auto addAction = [this, page](QMenu *menu, QWebEnginePage::WebAction webAction,
                                  QStyle::StandardPixmap icon, QKeySequence key) {
        QAction *action = page->action(webAction);
        action->setIcon(style()->standardIcon(icon));
        action->setShortcut(key);
        menu->addAction(action);
        toolBar_->addAction(action);
    };
    QMenu *file = menuBar_->addMenu(QStringLiteral("&File"));
    QMenu *go = menuBar_->addMenu(QStringLiteral("&Go"));
    addAction(go, QWebEnginePage::Back, QStyle::SP_ArrowBack, QKeySequence::Back);
    addAction(go, QWebEnginePage::Forward, QStyle::SP_ArrowForward, QKeySequence::Forward);
    addAction(go, QWebEnginePage::Reload, QStyle::SP_BrowserReload, QKeySequence::Refresh);
    addAction(go, QWebEnginePage::Stop, QStyle::SP_BrowserStop, QKeySequence(Qt::Key_Escape));
    // Home has no page action: it only emits homeRequested, and the driver decides where home is.
    QAction *home = go->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon),
                                  QStringLiteral("&Home"), this, &BrowserWindow::homeRequested);
    home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    toolBar_->addAction(home);
    file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(toolBar_);
    layout->addWidget(addressBar_);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);

    // A size for reading a page; whoever drives the window may set another.
    const QRect screen = this->screen()->availableGeometry();
    // Four fifths of the available screen, capped at 1024 by 768; a 1280 by 720 screen gives 1024
    // by 576.
    resize(qMin(1024, screen.width() * 4 / 5), qMin(768, screen.height() * 4 / 5));

    connect(addressBar_, &QLineEdit::returnPressed, this, [this] {
        // fromUserInput turns typed text into an address; text that still gives no valid address
        // is ignored.
        const QUrl url = QUrl::fromUserInput(addressBar_->text());
        if (url.isValid())
            view_->load(url);
    });
    connect(page, &QWebEnginePage::urlChanged, this, &BrowserWindow::showAddress);
    connect(page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString &link) { statusBar_->showMessage(link); });
    connect(page, &QWebEnginePage::loadStarted, this,
            [this] { statusBar_->showMessage(QStringLiteral("Loading...")); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        statusBar_->showMessage(ok ? QStringLiteral("Done") : QStringLiteral("The page could not be loaded"));
    });
}

void BrowserWindow::showAddress(const QUrl &url)
{
    addressBar_->setText(url.toDisplayString());
}

void BrowserWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the close is accepted, while the window and its page still exist.
    emit closing();
    event->accept();
}
