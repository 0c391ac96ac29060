#pragma once

#include "ui/MainContext.h"

#include <QMainWindow>

class QAction;
class QMenu;
class QTextBrowser;
class ProgramSession;
class PasswordPrompt;
class Maintenance;
class MergeCommand;
class RecordCommands;
class Documents;
class DocumentsPanel;
class Links;
class Picture;
class PictureDisplay;
class PicturePanel;
class ExportPanel;
class RecordImport;
class Favourites;
class AdvancedSearch;
class Categories;
class CategoryFilter;
class QuickSearch;
class PasswordTools;
class RecordForm;
class RecordsGrid;
class MainViews;
class WindowChrome;
class ToolbarEffects;
class HelpPage;
class CalendarPicker;
class Reminders;
class RemindersPanel;
class QToolButton;
class AutoLogin;
class BrowserController;
class StoredFieldFill;

// The main window. It owns the connection, the recordsets and the widgets
// (see MainContext), runs the load sequence (MainWindowLoad), and hands each
// user action to the class that gives it behaviour.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(ProgramSession &session, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainContext &context() { return ctx_; }
    RecordForm &recordForm() { return *recordForm_; }
    RecordsGrid &recordsGrid() { return *grid_; }
    MainViews &views() { return *views_; }
    WindowChrome &chrome() { return *chrome_; }
    ToolbarEffects &toolbarEffects() { return *toolbarEffects_; }
    HelpPage &helpPage() { return *helpPage_; }
    RecordCommands &commands() { return *commands_; }
    Documents &documents() { return *documents_; }
    DocumentsPanel &documentsPanel() { return *documentsPanel_; }
    PictureDisplay &pictureDisplay() { return *pictureDisplay_; }
    Picture &picture() { return *picture_; }
    PicturePanel &picturePanel() { return *picturePanel_; }
    Links &links() { return *links_; }
    ExportPanel &exportPanel() { return *exportPanel_; }
    RecordImport &recordImport() { return *recordImport_; }
    Favourites &favourites() { return *favourites_; }
    QuickSearch &quickSearch() { return *quickSearch_; }
    CategoryFilter &categoryFilter() { return *categoryFilter_; }
    Categories &categories() { return *categories_; }
    AdvancedSearch &advancedSearch() { return *advancedSearch_; }
    Reminders &reminders() { return *reminders_; }
    RemindersPanel &remindersPanel() { return *remindersPanel_; }
    // The calendar picker, loaded (hidden) on first use.
    CalendarPicker &calendar();
    // The automatic login; its logInFromLink starts a login for the
    // record shown.
    AutoLogin &autoLogin() { return *autoLogin_; }
    // Load, Save Fields and Fill through the browser controller.
    StoredFieldFill &storedFieldFill() { return *storedFieldFill_; }

    BrowserController *browserController = nullptr;

    // The load sequence: opens the database and the recordsets, checks the
    // database, and shows the window or the start-up password prompt.
    void load();

    // Menus.
    QMenu *fileMenu = nullptr;
    QMenu *utilitiesMenu = nullptr;
    // Never shown: they hold the view commands, the favourites, the options,
    // and the pop-ups of the note and the picture.
    QMenu *viewMenu = nullptr;
    QMenu *favouritesMenu = nullptr;
    QMenu *optionsMenu = nullptr;
    QMenu *richTextPopup = nullptr;
    QMenu *picturePopup = nullptr;
    QAction *copyRecordAction = nullptr;
    QAction *exportAction = nullptr;
    QAction *exportCsvAction = nullptr;
    QAction *importAction = nullptr;
    QAction *exploreFilesAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *changePasswordAction = nullptr;
    QAction *compactAction = nullptr;
    QAction *backupAction = nullptr;
    QAction *autoFillAction = nullptr; // opens the AutoFill window for the current record
    QAction *mergeAction = nullptr;

    QTextBrowser *helpView = nullptr;
    QToolButton *dateCalendarButton = nullptr; // beside the record's Date box
    PasswordPrompt *passwordPrompt() const;
    Maintenance &maintenance() { return *maintenance_; }
    MergeCommand &mergeCommand() { return *mergeCommand_; }

    void centreRecordCounter();
    // A reminder's notification was clicked: the window comes forward on the
    // Reminders view with that reminder selected.
    void showAnnouncedReminder(int reminderId);

    // Menu commands.
    void showAbout();
    void exitNow();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    void buildFrame();
    void layoutWindow();
    void buildRecords();
    void buildSearch();
    void buildAttachments();
    void buildReminders();
    void buildImport();
    void setNewRecordChrome(bool entering);
    // Tab follows the window's visual order.
    void orderTabStops();
    void refresh();

    ProgramSession &session_;
    AppState &app_;
    MainContext ctx_;
    Maintenance *maintenance_ = nullptr;
    MergeCommand *mergeCommand_ = nullptr;
    RecordForm *recordForm_ = nullptr;
    PasswordTools *passwordTools_ = nullptr;
    RecordsGrid *grid_ = nullptr;
    RecordCommands *commands_ = nullptr;
    MainViews *views_ = nullptr;
    WindowChrome *chrome_ = nullptr;
    ToolbarEffects *toolbarEffects_ = nullptr;
    HelpPage *helpPage_ = nullptr;
    Documents *documents_ = nullptr;
    DocumentsPanel *documentsPanel_ = nullptr;
    PictureDisplay *pictureDisplay_ = nullptr;
    Picture *picture_ = nullptr;
    PicturePanel *picturePanel_ = nullptr;
    Links *links_ = nullptr;
    ExportPanel *exportPanel_ = nullptr;
    RecordImport *recordImport_ = nullptr;
    Favourites *favourites_ = nullptr;
    QuickSearch *quickSearch_ = nullptr;
    CategoryFilter *categoryFilter_ = nullptr;
    Categories *categories_ = nullptr;
    AdvancedSearch *advancedSearch_ = nullptr;
    RemindersPanel *remindersPanel_ = nullptr;
    Reminders *reminders_ = nullptr;
    CalendarPicker *calendar_ = nullptr;
    AutoLogin *autoLogin_ = nullptr;
    StoredFieldFill *storedFieldFill_ = nullptr;
};
