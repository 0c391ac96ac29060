/*
 * Assembles the main window from many parts: the menus, a toolbar and content frame, then the
 * record, attachment, search, reminder, import and web parts. Every part shares one context, ctx_,
 * which holds the widgets, the connection and the application state. The parts reach each other
 * through callbacks set by the constructor and the build methods, so a part must exist before
 * another part's constructor takes it or before a callback that names it is called. Window-scoped
 * shortcuts run the same commands as the toolbar and navigation buttons. Closing tells a reload or
 * an ended session apart from the user leaving: leaving removes retrieved documents first and can
 * be cancelled. The window state is saved on resize and state changes unless the program is
 * read-only.
 */
#include "MainWindow.h"

#include "AboutBox.h"
#include "ProgressBox.h"
#include "MainWindowLoad.h"
#include "Maintenance.h"
#include "MergeCommand.h"
#include "ProgramSession.h"
#include "ReplacedDatabase.h"
#include "RetrievedFiles.h"
#include "Version.h"
#include "WindowStateFile.h"
#include "attachments/Documents.h"
#include "attachments/DocumentsPanel.h"
#include "attachments/Links.h"
#include "attachments/Picture.h"
#include "attachments/PictureDisplay.h"
#include "attachments/PicturePanel.h"
#include "records/AdvancedSearch.h"
#include "records/Categories.h"
#include "records/CategoryFilter.h"
#include "records/ExportPanel.h"
#include "records/Favourites.h"
#include "records/QuickSearch.h"
#include "records/RecordClipboard.h"
#include "records/RecordCommands.h"
#include "records/PasswordTools.h"
#include "records/RecordForm.h"
#include "records/RecordImport.h"
#include "records/RecordsGrid.h"
#include "reminders/CalendarPicker.h"
#include "reminders/ReminderAlerts.h"
#include "reminders/Reminders.h"
#include "reminders/RemindersPanel.h"
#include "ui/AccessibleCaption.h"
#include "ui/ChromeIcons.h"
#include "ui/Dialogs.h"
#include "ui/HelpPage.h"
#include "ui/MainViews.h"
#include "ui/PaintedSurface.h"
#include "ui/TabOrder.h"
#include "ui/TextBox.h"
#include "ui/ToolbarEffects.h"
#include "ui/Twips.h"
#include "ui/WindowChrome.h"
#include "web/AutoLogin.h"
#include "web/FormsFillWindow.h"
#include "web/BrowserController.h"
#include "web/StoredFieldFill.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>
#include <QTableView>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// index is both the slot in ctx_.toolbarButtons and the command number that
// RecordCommands::toolbarClick receives; left is a twip offset on the toolbar.
struct ToolbarButton
{
    int index;
    const char *tooltip;
    double left;
    ChromeIcons::Kind icon;
    QKeyCombination key; // runs the command while the window is active
};

// Left to right as they sit on the toolbar.
const ToolbarButton toolbarButtons[] = {
    {1, "New Note", 192, ChromeIcons::NewNote, Qt::Key_F8},
    {2, "Delete", 552, ChromeIcons::Delete, Qt::CTRL | Qt::Key_D},
    {0, "Save", 900, ChromeIcons::Save, Qt::Key_F9},
    {3, "Advanced Search", 1248, ChromeIcons::Search, Qt::CTRL | Qt::Key_F},
    {4, "Sort", 1608, ChromeIcons::Sort, Qt::Key_F7},
    {5, "Cancel / Refresh ", 1956, ChromeIcons::Refresh, Qt::Key_Escape},
    {6, "Help", 2292, ChromeIcons::Help, Qt::Key_F1},
};

// The record-navigation keys, by RecordCommands::Move. The form's boxes keep
// Ctrl+Home and Ctrl+End for their text.
const QKeyCombination navigationKeys[] = {Qt::ALT | Qt::Key_Home, Qt::CTRL | Qt::Key_PageUp,
                                          Qt::CTRL | Qt::Key_PageDown, Qt::ALT | Qt::Key_End};

QString withKey(const QString &name, QKeyCombination key)
{
    // For example, "Save" with F9 gives "Save (F9)"; NativeText writes modifiers the way the
    // platform shows them.
    return QStringLiteral("%1 (%2)").arg(name, QKeySequence(key).toString(QKeySequence::NativeText));
}

} // namespace

MainWindow::MainWindow(ProgramSession &session, QWidget *parent)
    : QMainWindow(parent)
    , session_(session)
    , app_(session.state())
{
    // Set before any part is built, because every part is constructed with ctx_.
    ctx_.app = &app_;
    ctx_.window = this;
    setWindowTitle(Version::productName());
    // Closing only hides the window; it is not deleted, so its owner decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildMenus();
    buildFrame();
    // The actions connected below were made by buildMenus, so they exist by this point.
    maintenance_ = new Maintenance(session_, ctx_, this);
    connect(changePasswordAction, &QAction::triggered, maintenance_, &Maintenance::changeDBPassword);
    connect(compactAction, &QAction::triggered, maintenance_, &Maintenance::compactDB);
    connect(backupAction, &QAction::triggered, maintenance_, &Maintenance::backupDataBase);
    mergeCommand_ = new MergeCommand(session_, ctx_, this);
    connect(mergeAction, &QAction::triggered, mergeCommand_, &MergeCommand::mergeDataBase);
    views_ = new MainViews(ctx_, viewMenu, this);
    // WindowChrome needs the views and the central widget that buildFrame installed.
    chrome_ = new WindowChrome(ctx_, *views_, centralWidget(), this);
    toolbarEffects_ = new ToolbarEffects(ctx_, *chrome_, this);
    helpPage_ = new HelpPage(ctx_, this);
    // Records come before attachments, because buildAttachments sets callbacks on recordForm_; the
    // lambdas below reach documents_, which buildAttachments creates.
    buildRecords();
    buildAttachments();
    commands_->filterDocumentsToRecord = [this] { documents_->filterListToRecord(); };
    // -1 when there is no open documents list or it has no current row.
    commands_->documentsListRecId = [this] {
        Recordset *list = ctx_.documentList.get();
        return list && list->isOpen() && list->currentIndex() >= 0
                   ? list->value(QStringLiteral("RecID")).toInt() : -1;
    };
    // 0 when the documents list is missing or closed, so a caller never has to test it itself.
    commands_->documentCount = [this] {
        return ctx_.documentList && ctx_.documentList->isOpen()
                   ? ctx_.documentList->recordCount() : 0;
    };
    exportPanel_ = new ExportPanel(ctx_, [this] { recordForm_->showCurrentRow(); }, this);
    connect(exportAction, &QAction::triggered, exportPanel_, [this] { exportPanel_->open(); });
    connect(exportCsvAction, &QAction::triggered, exportPanel_,
            [this] { exportPanel_->open(ExportPanel::Format::Csv); });
    connect(copyRecordAction, &QAction::triggered, this, [this] { RecordClipboard::copy(ctx_); });
    // Favourites shows its marker on the record form, so recordForm_ must exist already.
    favourites_ = new Favourites(ctx_, recordForm_->favouriteMarker, favouritesMenu, this);
    buildSearch();
    buildReminders();
    buildImport();
    autoLogin_ = new AutoLogin(ctx_, this);
    browserController = new BrowserController(centralWidget());
    browserController->hide(); // it has no place of its own on the window
    browserController->readProperties({{QStringLiteral("start_url"), QString()}});
    storedFieldFill_ = new StoredFieldFill(ctx_, *browserController, this);
    // Asked at call time, so it returns whatever login page autoLogin_ holds when the field fill
    // runs.
    storedFieldFill_->recordLoginPage = [this] { return autoLogin_->loginDocument.data(); };
    // For sites the automatic login cannot handle: capture the fields by hand.
    connect(autoFillAction, &QAction::triggered, storedFieldFill_, &StoredFieldFill::showAutoFillWindow);
    // The link's Go button logs in when the record has a user name and a
    // password; the Forms Fill button opens the forms-fill window.
    links_->onLogIn = [this] { autoLogin_->logInFromLink(); };
    autoLogin_->setFormsFillWindow([this] { session_.formsFill().open(); });
    nameImageButtons(this);
    orderTabStops();
    // 12300 by 8700 twips; at 96 dots per inch (15 twips to a pixel) that is 820 by 580 pixels.
    resize(Twips::toPixels(12300), Twips::toPixels(8700));
}

MainWindow::~MainWindow()
{
    // Hidden while every part is still alive: hiding moves the focus, and the
    // boxes' focus-out handlers must not run on parts already destroyed.
    hide();
    // The connection is closed only after the hide, so the focus-out handlers that run during the
    // hide can still use it.
    ctx_.connection.close();
}

void MainWindow::buildMenus()
{
    // "&" marks each entry's access key (Alt+F, then the underlined letter);
    // the captions the user reads stay as designed.
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    copyRecordAction = fileMenu->addAction(QStringLiteral(" &Copy Record to Clipboard"));
    exportAction = fileMenu->addAction(QStringLiteral(" &Export / Print Records"));
    exportCsvAction = fileMenu->addAction(QStringLiteral(" Export as C&SV…"));
    importAction = fileMenu->addAction(QStringLiteral(" &Import…"));
    fileMenu->addSeparator();
    exploreFilesAction = fileMenu->addAction(QStringLiteral(" Explore &Files"));
    fileMenu->addSeparator();
    aboutAction = fileMenu->addAction(QStringLiteral(" &About %1").arg(Version::productName()), this,
                                 &MainWindow::showAbout);
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(QStringLiteral(" E&xit"), this, &MainWindow::exitNow);

    utilitiesMenu = menuBar()->addMenu(QStringLiteral("&Utilities"));
    changePasswordAction = utilitiesMenu->addAction(QStringLiteral(" Change &Password"));
    compactAction = utilitiesMenu->addAction(QStringLiteral(" &Compact DataBase"));
    backupAction = utilitiesMenu->addAction(QStringLiteral(" &Backup DataBase"));
    mergeAction = utilitiesMenu->addAction(QStringLiteral(" &Merge DataBase…"));
    utilitiesMenu->addSeparator();
    autoFillAction = utilitiesMenu->addAction(QStringLiteral(" &AutoFill Login Fields"));

    // Menus that hold commands but are never shown.
    viewMenu = new QMenu(QStringLiteral("View"), this);
    // These menus get no menu-bar entry; they exist so that parts such as views_ and favourites_
    // can fill and use their actions.
    favouritesMenu = new QMenu(QStringLiteral("Favorites"), this);
    optionsMenu = new QMenu(QStringLiteral("Options"), this);
    QMenu *startupView = optionsMenu->addMenu(QStringLiteral("Startup View"));
    for (const char *view : {"Picture", "Documents", "Records"})
        startupView->addAction(QString::fromLatin1(view));
    optionsMenu->addAction(QStringLiteral("Auto Sort Records"));
    richTextPopup = new QMenu(QStringLiteral("RichTextMenu"), this);
    picturePopup = new QMenu(QStringLiteral("Scratchboard"), this);
    // Their menu actions are hidden as well, so no entry for them appears wherever those actions
    // are shown.
    for (QMenu *hidden : {viewMenu, favouritesMenu, optionsMenu, richTextPopup, picturePopup})
        hidden->menuAction()->setVisible(false);
}

void MainWindow::buildFrame()
{
    auto *surface = new QWidget(this);
    setCentralWidget(surface);

    ctx_.toolBar = new PaintedSurface(surface);
    ctx_.toolBar->setObjectName(QStringLiteral("picToolBar"));
    // Each toolbar button is square, 288 twips wide, 36 twips from the top, at the left offset
    // given in its table entry.
    for (const ToolbarButton &b : toolbarButtons) {
        auto *button = new QToolButton(ctx_.toolBar);
        // The tool tip tells the key; a screen reader reads the command's name.
        const QString name = QString::fromLatin1(b.tooltip).trimmed();
        button->setToolTip(withKey(name, b.key));
        button->setAccessibleName(name);
        button->setIcon(ChromeIcons::icon(b.icon));
        button->setAutoRaise(true);
        button->setGeometry(Twips::rect(b.left, 36, 288, 288));
        // Stored by index rather than by position: Save sits third on the toolbar but is command
        // 0.
        ctx_.toolbarButtons[size_t(b.index)] = button;
    }

    ctx_.contentPanel = new QWidget(surface);
    ctx_.contentPanel->setObjectName(QStringLiteral("PictureCont"));
    ctx_.contentPanel->resize(Twips::toPixels(11835), Twips::toPixels(7000));

    ctx_.bottomStrip = new PaintedSurface(surface);
    ctx_.bottomStrip->setObjectName(QStringLiteral("PictureButtom"));
    // The counter is centred on the strip by centreRecordCounter whenever the form moves it.
    ctx_.recordCounter = new QLabel(QStringLiteral("Records"), ctx_.bottomStrip);
    ctx_.recordCounter->setObjectName(QStringLiteral("LabelButtomRec"));
    ctx_.recordCounter->setAttribute(Qt::WA_TranslucentBackground);
    ctx_.recordCounter->adjustSize();

    // setNewRecordChrome later disables this box while a record is entered and in read-only mode.
    ctx_.autoSubmitBox = new QCheckBox(QStringLiteral("Auto Submit"), ctx_.contentPanel);

    helpView = new QTextBrowser(ctx_.contentPanel);
    ctx_.helpView = helpView;
    setAccessibleCaption(helpView, QStringLiteral("Help"));
    // The help view starts hidden.
    helpView->hide();
}

void MainWindow::buildRecords()
{
    recordForm_ = new RecordForm(ctx_, this);
    grid_ = new RecordsGrid(ctx_, this);
    commands_ = new RecordCommands(ctx_, *recordForm_, *grid_, this);

    // The form's own buttons run the same commands as the toolbar.
    recordForm_->onSave = [this] { commands_->save(); };
    recordForm_->onNewRecord = [this] { commands_->newRecord(); };
    passwordTools_ = new PasswordTools(ctx_, this);
    recordForm_->onCounterMoved = [this] { centreRecordCounter(); };
    grid_->isNewRecordMode = [this] { return recordForm_->isNewRecordMode(); };
    // The category chooser is closed before the form shows the newly selected row.
    grid_->onRowSelected = [this] {
        recordForm_->categoryChooser->hide();
        recordForm_->showCurrentRow();
    };
    // The form shows a grid edit at once, so leaving a box never saves the
    // old text over it.
    grid_->onCellEdited = [this](int column) {
        if (RecordForm::isBound(column))
            recordForm_->showField(column);
    };
    commands_->onRefresh = [this] { refresh(); };
    commands_->fileReplaced = [this] { return session_.replacedDatabase().replacedBeforeSave(); };
    commands_->onHelp = [this] { helpPage_->toggle(); };
    commands_->onShowPictureView = [this] { views_->tabClick(0); };
    recordForm_->onPlaceRecordsGrid = [this] { views_->placeRecordsGrid(); };
    grid_->onPlaceRecordsGrid = [this] { views_->placeRecordsGrid(); };
    commands_->setNewRecordChrome = [this](bool entering) { setNewRecordChrome(entering); };

    for (int i = 0; i < int(ctx_.toolbarButtons.size()); ++i) {
        // The toolbar takes no focus, so a command runs before any box is left.
        ctx_.toolbarButtons[size_t(i)]->setFocusPolicy(Qt::NoFocus);
        // The pressed look is cleared before the command runs, since a command may open a window
        // or a dialog.
        connect(ctx_.toolbarButtons[size_t(i)], &QToolButton::clicked, this, [this, i] {
            toolbarEffects_->clearPressedLook(i);
            commands_->toolbarClick(i);
        });
    }
    // Only while this window is the active one: a window's own shortcuts
    // would also answer keys pressed in its tool windows (advanced search).
    const auto windowKey = [this](QKeyCombination key, std::function<void()> run) {
        // Parented to this window, so each shortcut lives exactly as long as the window.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(run));
    };
    // i picks both the command number and the key: i = 1 is Ctrl+PageUp, which moves by
    // RecordCommands::Move 1.
    for (int i = 0; i < int(ctx_.navigationButtons.size()); ++i) {
        QToolButton *button = ctx_.navigationButtons[size_t(i)];
        connect(button, &QToolButton::clicked, this, [this, i] { commands_->navigate(i); });
        // The accessible name is taken before the key is appended to the tool tip, so a screen
        // reader reads only the command.
        button->setAccessibleName(button->toolTip());
        button->setToolTip(withKey(button->toolTip(), navigationKeys[i]));
        // Like the buttons, not while a new record is entered.
        windowKey(navigationKeys[i], [this, button] {
            if (button->isEnabled())
                button->click();
        });
    }
    // F3 has no toolbar button; it goes straight to the quick search.
    windowKey(Qt::Key_F3, [this] { quickSearch_->searchKey(); });
    for (const ToolbarButton &b : toolbarButtons) {
        // Runs the command by its index, as a click would, but there is no pressed look to clear.
        windowKey(b.key, [this, index = b.index] {
            commands_->toolbarClick(index);
            // The keyboard goes on in the search window it opened; a click
            // on the button leaves it in the main window.
            if (index == RecordCommands::AdvancedSearch)
                advancedSearch_->focusSearchText();
        });
    }
}

void MainWindow::orderTabStops()
{
    // Top to bottom: the quick search on the toolbar, the form's left
    // column, the view on show, the form's right column, the bottom strip.
    const auto &box = ctx_.fieldBox;
    using namespace RecordField;
    // Some entries may be null, for example a login button that does not exist; they are removed
    // before the chain is built.
    QList<QWidget *> order{quickSearch_->searchBox, quickSearch_->fieldChooser, quickSearch_->findNextButton,
                           box[Description], box[Category], categoryFilter_->filterButton, box[Date],
                           dateCalendarButton, box[Comment], box[Address], box[Phone], box[Email],
                           links_->goButtons[Links::EmailBox], box[Company], box[Note]};
    for (QWidget *view : {static_cast<QWidget *>(ctx_.picturePanel), ctx_.documentsPanel,
                          static_cast<QWidget *>(ctx_.recordsView), ctx_.remindersPanel, ctx_.categoriesPanel,
                          static_cast<QWidget *>(helpView), ctx_.exportPanel})
        order << TabOrder::within(view);
    order << QList<QWidget *>{box[UserName], box[Password], ctx_.autoSubmitBox,
                              autoLogin_->copyLoginButtons.value(UserName), autoLogin_->formsFillButton,
                              autoLogin_->copyLoginButtons.value(Password), links_->goButtons[Links::LinkBox],
                              box[Link], links_->editButtons[Links::AddLinks],
                              links_->editButtons[Links::DeleteLinks], box[FileId], box[Id]};
    for (QToolButton *move : ctx_.navigationButtons)
        order << move;
    // Missing widgets are dropped here; QMap::value gives nullptr for a field without a copy
    // button.
    order.removeAll(nullptr);
    TabOrder::chain(order);
    // The keyboard starts where the form does.
    box[Description]->setFocus(Qt::OtherFocusReason);
}

void MainWindow::buildAttachments()
{
    // Each part takes the one made before it, so this order is fixed: documents before their
    // panel, and the display before the picture and its panel.
    documents_ = new Documents(ctx_, this);
    documentsPanel_ = new DocumentsPanel(ctx_, *documents_, this);
    pictureDisplay_ = new PictureDisplay(ctx_, this);
    picture_ = new Picture(ctx_, *pictureDisplay_, this);
    picturePanel_ = new PicturePanel(ctx_, *picture_, this);
    links_ = new Links(ctx_, this);
    chrome_->fitPicture = [this] { pictureDisplay_->fitPicture(); };
    recordForm_->onShowPicture = [this] {
        ctx_.pictureView->show();
        pictureDisplay_->fitPicture();
    };
    picture_->onShowPictureView = [this] { views_->showView(MainViews::Picture); };
    // Registered as the Picture view's layout: the panel is arranged first, then the picture is
    // told it is shown.
    views_->setPanelLayout(MainViews::Picture, [this] {
        picturePanel_->arrange();
        picture_->viewShown();
    });
    connect(exploreFilesAction, &QAction::triggered, links_, &Links::exploreFiles);
}

void MainWindow::buildSearch()
{
    // The filter is made first because the quick and advanced searches take it.
    categoryFilter_ = new CategoryFilter(ctx_, *recordForm_, *grid_, *commands_, this);
    quickSearch_ = new QuickSearch(ctx_, *recordForm_, *commands_, *categoryFilter_, this);
    categories_ = new Categories(ctx_, *recordForm_, this);
    advancedSearch_ = new AdvancedSearch(ctx_, *recordForm_, *commands_, *categoryFilter_, this);
    views_->setPanelLayout(MainViews::Categories, [this] { categories_->layoutView(); });
    commands_->onAdvancedSearch = [this] { advancedSearch_->open(); };
    commands_->isFilterChecked = [this] { return categoryFilter_->isChecked(); };
    commands_->onUncheckFilter = [this] { categoryFilter_->setChecked(false); };
    // Moving through the records clears the filter's remembered place.
    commands_->onNavigated = [this] { categoryFilter_->forgetPlace(); };
}

void MainWindow::buildReminders()
{
    remindersPanel_ = new RemindersPanel(ctx_, this);
    reminders_ = new Reminders(ctx_, *remindersPanel_, this);
    views_->setPanelLayout(MainViews::Reminders, [this] { reminders_->layoutView(); });
    reminders_->onShowView = [this] { views_->showView(MainViews::Reminders); };
    // The shared calendar is only created on first use (see calendar()).
    reminders_->onPickDate = [this] { calendar().openFor(CalendarPicker::reminderDate()); };
    ReminderAlerts &alerts = session_.reminderAlerts();
    // Alerts are watched on this window's connection, and a click on an alert brings its reminder
    // forward here.
    alerts.watch(this, ctx_.connection);
    connect(&alerts, &ReminderAlerts::clicked, this, &MainWindow::showAnnouncedReminder);

    TextBox *date = ctx_.fieldBox[RecordField::Date];
    dateCalendarButton = CalendarPicker::openerButton(date->parentWidget());
    dateCalendarButton->setObjectName(QStringLiteral("CommandCalendar"));
    // The button sits 60 twips right of the date box, square with the box's height.
    dateCalendarButton->setGeometry(date->geometry().right() + Twips::toPixels(60), date->y(),
                                 date->height(), date->height());
    connect(dateCalendarButton, &QToolButton::clicked, this,
            [this] { calendar().openFor(CalendarPicker::recordDate()); });
}

void MainWindow::buildImport()
{
    // After an import the records, categories, documents and reminders are
    // read again.
    recordImport_ = new RecordImport(ctx_, session_.progressBox(), [this] {
        commands_->reloadRecords();
        categories_->loadCategories();
        documents_->reopenList();
        documents_->filterListToRecord();
        reminders_->openReminders();
    }, this);
    connect(importAction, &QAction::triggered, recordImport_, &RecordImport::run);
}

CalendarPicker &MainWindow::calendar()
{
    if (!calendar_) {
        // Created on first use; both date targets are registered at once, so one picker serves
        // both the record date and the reminder date.
        calendar_ = new CalendarPicker(app_, this, dateCalendarButton);
        calendar_->setTarget(CalendarPicker::recordDate(), ctx_.fieldBox[RecordField::Date]);
        calendar_->setTarget(CalendarPicker::reminderDate(),
                             remindersPanel_->entryBoxes[RemindersPanel::Date]);
    }
    return *calendar_;
}

void MainWindow::setNewRecordChrome(bool entering)
{
    // While a record is entered the menus, the grid, the links and the filter are locked, so the
    // entry is saved or cancelled before anything else.
    fileMenu->setEnabled(!entering);
    utilitiesMenu->setEnabled(!entering);
    viewMenu->setEnabled(!entering);
    ctx_.recordsView->setEnabled(!entering);
    // The box stays disabled after leaving in read-only mode.
    ctx_.autoSubmitBox->setEnabled(!entering && !app_.readOnlyMode);
    autoLogin_->formsFillButton->setEnabled(!entering);
    categoryFilter_->setNewRecordLock(entering);
    links_->setEnabled(!entering);
    // Worked out before the tabs are shown again: a hidden first tab means entering had hidden the
    // views, which must then come back.
    const bool leaving = !entering && ctx_.viewTabs[0]->isHidden();
    for (QLabel *tab : ctx_.viewTabs)
        if (tab)
            tab->setVisible(!entering);
    if (entering)
        views_->hideViews();
    else if (leaving) // the view the new record covered comes back, reachable by Tab
        views_->showView(views_->currentView());
}

void MainWindow::refresh()
{
    ProgramSession &session = session_; // this window is replaced by the reload
    try {
        // A failure here is ignored, because the connection is closed next whatever happens.
        if (ctx_.records && ctx_.records->isOpen())
            ctx_.records->clearFilter();
    } catch (const std::exception &) {
    }
    ctx_.connection.close();
    // Pending events run while this window still exists, before the reload replaces it.
    QApplication::processEvents();
    // Disarmed so that the close caused by the reload takes the plain path in closeEvent, with no
    // document cleanup or question.
    app_.exitCleanupArmed = false;
    ProgressBox &progress = session.progressBox();
    progress.setTexts(QStringLiteral("LarkspenVorel"), QStringLiteral("Refreshing DataBase"),
                      QStringLiteral("Please Wait..."));
    progress.showNow();
    session.reloadMainWindow();
}

void MainWindow::load()
{
    MainWindowLoad(*this, session_).run();
}

void MainWindow::centreRecordCounter()
{
    QLabel *label = ctx_.recordCounter;
    label->adjustSize();
    // For example, a 600-pixel strip and an 80-pixel label give x = 300 - 40 = 260.
    label->move(ctx_.bottomStrip->width() / 2 - label->width() / 2, label->y());
}

void MainWindow::showAnnouncedReminder(int reminderId)
{
    if (!isVisible())
        return; // a reload or the start-up password is under way
    // A minimised window is restored before it is raised, otherwise raising would show nothing.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // A record being entered keeps the view area until it is saved.
    if (recordForm_->isNewRecordMode())
        return;
    // Switches to the reminders view and then selects the reminder the alert announced.
    views_->tabClick(MainViews::Reminders);
    reminders_->select(reminderId);
}

PasswordPrompt *MainWindow::passwordPrompt() const
{
    return maintenance_->passwordPrompt();
}

void MainWindow::showAbout()
{
    AboutBox box(this);
    box.exec();
}

void MainWindow::exitNow()
{
    // Leaving by the menu is leaving by the close box: retrieved documents
    // are removed, with the same question when some are still open.
    if (app_.exitCleanupArmed) {
        close();
        return;
    }
    ctx_.connection.close();
    session_.endProgram();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A reload, or a session that has already ended: close without removing documents or asking.
    if (!app_.exitCleanupArmed || session_.hasEnded()) {
        // A reload: the calendar is only hidden, never unloaded.
        if (calendar_)
            calendar_->unload();
        ctx_.connection.close();
        event->accept();
        return;
    }
    // removeAll returns the retrieved documents it could not remove; any left means some are still
    // open.
    const QStringList kept = RetrievedFiles::removeAll(app_.appFolder);
    QApplication::processEvents();
    if (!kept.isEmpty()) {
        const auto answer = Dialogs::instance().message(
            this,
            QStringLiteral("Retrieved Documents not Deleted. You must close all Open Documents "
                           "before Exit, or Delete Retrieved Documents manually."),
            QStringLiteral("LarkspenVorel Documents Security"), QMessageBox::Warning,
            QMessageBox::Ok | QMessageBox::Cancel);
        // Cancel keeps the window and the program running; OK exits with the documents left in
        // place.
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
    }
    if (calendar_)
        calendar_->unload();
    ctx_.connection.close();
    event->accept();
    // The session ends only after the event is accepted, once the connection is closed.
    session_.endProgram();
}

void MainWindow::layoutWindow()
{
    chrome_->windowResized();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutWindow();
    // The state is saved on every resize, but never in read-only mode or before the application
    // folder is known.
    if (!app_.readOnlyMode && !app_.appFolder.isEmpty())
        WindowStateFile::write(app_.appFolder, windowState());
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // On each activation the grid columns and the counter are refreshed; errors are swallowed so
    // that activation never throws, and a failed counter is cleared.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        try {
            grid_->setUpColumns();
        } catch (const std::exception &) {
        }
        chrome_->activated();
        try {
            if (ctx_.hasRecords())
                recordForm_->showCounterForCurrentRow();
        } catch (const std::exception &) {
            ctx_.recordCounter->clear();
        }
    }
    if (event->type() == QEvent::WindowStateChange && !app_.readOnlyMode
        && !app_.appFolder.isEmpty())
        WindowStateFile::write(app_.appFolder, windowState());
}
