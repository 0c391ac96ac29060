/*
 * Tests MainViews, the switcher between the panels that share the grid's place in the content
 * panel. A tab click, a mouse click on a tab label or a view action shows only that view's panel
 * at the twips rectangle 5700, 400, 5600, 3800 and hides the help view; a tab click also hides the
 * export panel and lines the tab labels up along the grid's top edge. A panel's registered layout
 * callback runs when its view is shown.
 */
#include "MainWindowFrame.h"
#include "TestMain.h"

#include <QAction>

class TestViews : public QObject
{
    Q_OBJECT
private slots:
    // One data row per view, so each tab is clicked in its own run on a fresh frame.
    void tabClickArrangesTheTabs_data()
    {
        QTest::addColumn<int>("clicked");
        for (int i = 0; i < MainViews::viewCount; ++i)
            QTest::addRow("tab %d", i) << i;
    }

    void tabClickArrangesTheTabs()
    {
        QFETCH(int, clicked);
        MainWindowFrame frame;
        // An export panel is attached and shown so that the check that a tab click hides it has
        // something to hide.
        auto *exportPanel = new QWidget(frame.ctx.contentPanel);
        frame.ctx.exportPanel = exportPanel;
        exportPanel->show();
        frame.resize(900, 700);

        frame.views->tabClick(clicked);

        // The grid sits at 5700, 400; tabs start 500 twips right of its left
        // edge, 50 twips apart; each reaches 100 twips down onto the view,
        // the clicked one 120.
        double expectedLeft = 6200;
        for (int i = 0; i < MainViews::viewCount; ++i) {
            const QRectF tab = frame.views->tabTwips(i);
            QLabel *label = frame.ctx.viewTabs[size_t(i)];
            QCOMPARE(tab.left(), expectedLeft);
            QCOMPARE(tab.bottom(), i == clicked ? 520.0 : 500.0);
            // A tab's size in twips is its label's pixel size times 15 twips per pixel.
            QCOMPARE(tab.size(), QSizeF(label->width() * 15.0, label->height() * 15.0));
            // Each label sits at its tab rectangle's top-left corner converted to pixels.
            QCOMPARE(label->pos(), QPoint(Twips::toPixels(tab.left()), Twips::toPixels(tab.top())));
            QCOMPARE(label->frameShape(), QFrame::NoFrame);
            // Each tab starts 50 twips after the previous one ends, so positions follow the label
            // widths; the first starts at 5700 + 500 = 6200.
            expectedLeft = tab.right() + 50;
        }
        // The clicked tab reaches 520 rather than 500 twips down, so its label sits lower than any
        // other tab's.
        const int otherTop = frame.ctx.viewTabs[size_t(clicked == 0 ? 1 : 0)]->y();
        QVERIFY(frame.ctx.viewTabs[size_t(clicked)]->y() > otherTop);
        QVERIFY(exportPanel->isHidden());
        QCOMPARE(frame.ctx.recordsView->geometry(), Twips::rect(5700, 400, 5600, 3800));
    }

    void eachViewShowsOnlyItsPanelInTheGridsPlace_data()
    {
        QTest::addColumn<int>("view");
        for (int i = 0; i < MainViews::viewCount; ++i)
            QTest::addRow("view %d", i) << i;
    }

    void eachViewShowsOnlyItsPanelInTheGridsPlace()
    {
        QFETCH(int, view);
        MainWindowFrame frame;
        frame.resize(900, 700);
        MainContext &ctx = frame.ctx;
        // Panel order matches the view indices, so panels[i] is the panel of view i.
        const QList<QWidget *> panels = {ctx.picturePanel, ctx.documentsPanel, ctx.recordsView,
                                         ctx.remindersPanel, ctx.categoriesPanel};
        for (QWidget *p : panels)
            p->show();
        ctx.helpView->show();
        // pictureView is shown as well, to check it stays visible only with the Picture view.
        ctx.pictureView->show();

        QTest::mouseClick(ctx.viewTabs[size_t(view)], Qt::LeftButton);

        for (int i = 0; i < MainViews::viewCount; ++i)
            QCOMPARE(panels[i]->isVisible(), i == view);
        QVERIFY(ctx.helpView->isHidden());
        QCOMPARE(ctx.pictureView->isVisible(), view == MainViews::Picture);
        QWidget *shown = panels[view];
        QCOMPARE(shown->geometry(), Twips::rect(5700, 400, 5600, 3800));
        // In front of every sibling that overlaps the view area.
        QWidget *hit = ctx.contentPanel->childAt(shown->geometry().center());
        // childAt may return a widget inside the panel, so an ancestor match counts as well.
        QVERIFY(hit == shown || shown->isAncestorOf(hit));
    }

    void viewCommandsShowTheirPanelAndLeaveTheTabs()
    {
        MainWindowFrame frame;
        frame.resize(900, 700);
        frame.views->tabClick(MainViews::Documents);
        const QRectF documentsTab = frame.views->tabTwips(MainViews::Documents);

        QStringList captions;
        for (QAction *a : frame.viewMenu.actions())
            captions << a->text();
        // Each menu caption begins with a space.
        QCOMPARE(captions, QStringList({" Picture", " Documents", " Records List", " Reminders",
                                        " Categories"}));

        frame.views->viewAction(MainViews::Reminders)->trigger();
        QVERIFY(frame.ctx.remindersPanel->isVisible());
        QVERIFY(frame.ctx.documentsPanel->isHidden());
        // A view action switches panels but leaves the tabs as the last click arranged them, so
        // the Documents tab keeps its place.
        QCOMPARE(frame.views->tabTwips(MainViews::Documents), documentsTab);

        QStringList tooltips;
        for (QLabel *tab : frame.ctx.viewTabs)
            tooltips << tab->toolTip().section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(tooltips, QStringList({"Picture (Ctrl+1)", "Documents (Ctrl+2)", "Records (Ctrl+3)",
                                        "Reminders (Ctrl+4)", "Categories (Ctrl+5)"}));
    }

    void panelLayoutRunsWhenItsViewIsShown()
    {
        MainWindowFrame frame;
        QSize seen;
        // The callback records the panel's size at the moment it runs, showing the panel already
        // has its grid geometry by then.
        frame.views->setPanelLayout(MainViews::Categories,
                                    [&] { seen = frame.ctx.categoriesPanel->size(); });
        frame.views->showView(MainViews::Categories);
        QCOMPARE(seen, Twips::rect(5700, 400, 5600, 3800).size());
    }
};

LARKSPEN_TEST_MAIN(TestViews)
#include "tst_views.moc"
