#pragma once

#include <QWidget>

class QLineEdit;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QWebEnginePage;
class QWebEngineView;

// The top-level window of a driven browser: menu bar, tool bar, address
// bar, the page, and a status bar. It only shows and forwards; the driving
// is WebEngineBrowser's.
class BrowserWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserWindow(QWebEnginePage *page);

    QWebEngineView *view() const { return view_; }
    QMenuBar *menuBar() const { return menuBar_; }
    QToolBar *toolBar() const { return toolBar_; }
    QLineEdit *addressBar() const { return addressBar_; }
    QStatusBar *statusBar() const { return statusBar_; }

signals:
    void homeRequested();
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showAddress(const QUrl &url);

    QWebEngineView *view_ = nullptr;
    QMenuBar *menuBar_ = nullptr;
    QToolBar *toolBar_ = nullptr;
    QLineEdit *addressBar_ = nullptr;
    QStatusBar *statusBar_ = nullptr;
};
