#pragma once

#include "TempAppFolder.h"

#include "ui/AppState.h"
#include "ui/HelpPage.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"
#include "ui/PaintedSurface.h"
#include "ui/ToolbarEffects.h"
#include "ui/Twips.h"
#include "ui/WindowChrome.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <memory>

// The main window's frame as the program builds it (toolbar, content panel,
// bottom strip, records grid, help browser), without a database, with the
// views, chrome, toolbar effects and help page attached.
struct MainWindowFrame
{
    explicit MainWindowFrame(const GradientBase &grad = GradientBase::fromColor(QColor(128, 128, 128)))
    {
        app.appFolder = folder.path();
        app.grad = grad;
        ctx.app = &app;
        ctx.window = &window;

        auto *surface = new QWidget(&window);
        window.setCentralWidget(surface);
        ctx.toolBar = new PaintedSurface(surface);
        const double lefts[7] = {900, 192, 552, 1248, 1608, 1956, 2292};
        for (int i = 0; i < 7; ++i) {
            auto *image = new QToolButton(ctx.toolBar);
            image->setAutoRaise(true);
            image->setGeometry(Twips::rect(lefts[i], 36, 288, 288));
            ctx.toolbarButtons[size_t(i)] = image;
        }
        ctx.contentPanel = new QWidget(surface);
        ctx.contentPanel->resize(Twips::toPixels(11835), Twips::toPixels(7000));
        ctx.bottomStrip = new PaintedSurface(surface);
        ctx.recordCounter = new QLabel(QStringLiteral("Records"), ctx.bottomStrip);
        ctx.helpView = new QTextBrowser(ctx.contentPanel);
        ctx.helpView->hide();

        views = std::make_unique<MainViews>(ctx, &viewMenu);
        ctx.recordsView = new QTableView(ctx.contentPanel);
        views->placeRecordsGrid();
        chrome = std::make_unique<WindowChrome>(ctx, *views, surface);
        effects = std::make_unique<ToolbarEffects>(ctx, *chrome);
        help = std::make_unique<HelpPage>(ctx);
    }

    // Gives the window a size and lays it out as a resize of the window does.
    void resize(int width, int height)
    {
        window.resize(width, height);
        window.show();
        chrome->windowResized();
    }

    TempAppFolder folder;
    AppState app;
    MainContext ctx;
    QMainWindow window;
    QMenu viewMenu;
    std::unique_ptr<MainViews> views;
    std::unique_ptr<WindowChrome> chrome;
    std::unique_ptr<ToolbarEffects> effects;
    std::unique_ptr<HelpPage> help;
};
