/*
 * Checks how the main window's frame paints and lays itself out. It covers the toolbar gradient
 * taken from the palette's Dark colour, the hover and press effects on toolbar images, and the
 * content panel's position and outline. It also checks the bottom strip, the picture panel and the
 * activation frame. Each function builds its own MainWindowFrame and resizes it to trigger layout.
 * It then reads canvas pixels or compares geometry, at 15 twips to a pixel.
 */
#include "MainWindowFrame.h"
#include "TestMain.h"

#include "ui/HoverFrame.h"

#include <QPainter>

namespace {

// Reads the surface's canvas image directly, with no screen grab.
QColor pixel(PaintedSurface *surface, int x, int y)
{
    return QColor(surface->canvas().pixel(x, y));
}

// Rebuilt from its rgb value so that it compares equal with colours read from a canvas, whatever
// form the palette keeps it in.
QColor mid() { return QColor(QGuiApplication::palette().color(QPalette::Mid).rgb()); }

} // namespace

class TestChrome : public QObject
{
    Q_OBJECT
private slots:
    // The toolbar is 450 twips (30 pixels) high. A pixel row r shows the line
    // at y = 15 r, the (451 - 15 r)th line from the bottom, where blue has
    // grown from gradBlue by that many steps of (255 - gradBlue) / 450.
    void toolbarGradientFromTheButtonShadowColour_data()
    {
        // Grey, row 15: y = 225, the 226th line from the bottom, so 128 + 226 * 127 / 450 = 191.8,
        // expected 192.
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<QColor>>("expected");
        // Red-heavy, row 29: blue 80 + 16 * 175 / 450 = 86.2, green 1.25 times that is 107.8, red
        // 2.5 times is 215.6, giving (216, 108, 86).
        const QList<int> rows = {29, 27, 26, 15, 0};
        // Grey: 128 + 16 * 127 / 450 = 132.52 at the bottom row, white on top.
        QTest::newRow("grey") << QColor(128, 128, 128) << rows
                              << QList<QColor>{{133, 133, 133}, {141, 141, 141}, {145, 145, 145},
                                               {192, 192, 192}, {255, 255, 255}};
        // Red 2.5 and green 1.25 times blue: red reaches 255 once blue passes
        // 102, between rows 27 (blue 97.9) and 26 (blue 103.7).
        QTest::newRow("red-heavy") << QColor(200, 100, 80) << rows
                                   << QList<QColor>{{216, 108, 86}, {245, 122, 98},
                                                    {255, 130, 104}, {255, 210, 168},
                                                    {255, 255, 255}};
    }

    void toolbarGradientFromTheButtonShadowColour()
    {
        QFETCH(QColor, dark);
        QFETCH(QList<int>, rows);
        QFETCH(QList<QColor>, expected);
        // GradientBase::fromPalette is evaluated while the changed palette is set. Restoring it
        // before the frame paints shows that the gradient was taken at construction.
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::Dark, dark);
        QApplication::setPalette(palette);
        MainWindowFrame frame(GradientBase::fromPalette());
        QApplication::setPalette(saved);

        frame.resize(900, 700);
        // 450 twips at 15 twips per pixel.
        QCOMPARE(frame.ctx.toolBar->height(), 30);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(pixel(frame.ctx.toolBar, 5, rows[i]), expected[i]);
            // The gradient runs only vertically, so the far right column matches the left one.
            QCOMPARE(pixel(frame.ctx.toolBar, frame.ctx.toolBar->width() - 1, rows[i]),
                     expected[i]);
        }
    }

    void pressAndReleaseRepaintTheToolbarAndTheFrame()
    {
        MainWindowFrame frame;
        frame.resize(900, 700);
        QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
        QToolButton *help = frame.ctx.toolbarButtons[6];
        HoverFrame *hover = frame.effects->hoverFrame();
        QVERIFY(hover->isHidden());

        QTest::mouseMove(help, QPoint(5, 5));
        QVERIFY(hover->isVisible());
        QCOMPARE(hover->geometry(), help->geometry());
        QCOMPARE(hover->borderColor(), QColor(192, 192, 255));

        // Lighter by 10: the bottom row's blue is 138 + 16 * 127 / 450.
        QTest::mousePress(help, Qt::LeftButton, {}, QPoint(5, 5));
        // 142.5 rounds to 143, against 133 at rest.
        QCOMPARE(pixel(frame.ctx.toolBar, 5, 29), QColor(143, 143, 143));
        QCOMPARE(hover->borderColor(), QColor(150, 0, 0));
        QVERIFY(ToolbarEffects::hasImageBorder(help));

        QTest::mouseRelease(help, Qt::LeftButton, {}, QPoint(5, 5));
        // Releasing paints the normal gradient again: 133 on the bottom row, as in the grey case.
        QCOMPARE(pixel(frame.ctx.toolBar, 5, 29), QColor(133, 133, 133));
        QCOMPARE(hover->borderColor(), QColor(192, 192, 255));
        QVERIFY(!ToolbarEffects::hasImageBorder(help));

        // Onto another image, then onto the bare toolbar.
        QToolButton *save = frame.ctx.toolbarButtons[0];
        QTest::mouseMove(save, QPoint(3, 3));
        QCOMPARE(hover->geometry(), save->geometry());
        // The last image ends at 2292 + 288 = 2580 twips, that is 172 pixels, so a point 10 pixels
        // from the right of the 900-pixel toolbar is bare.
        QTest::mouseMove(frame.ctx.toolBar, QPoint(frame.ctx.toolBar->width() - 10, 10));
        QVERIFY(hover->isHidden());
    }

    void hoverFrameDarkensWhatLiesBeneath()
    {
        PaintedSurface surface;
        surface.resize(40, 40);
        surface.clear(QColor(200, 100, 50));
        HoverFrame shape(&surface);
        shape.setGeometry(10, 10, 20, 20);
        shape.setBorderColor(QColor(150, 0, 0));
        const QImage shot = surface.grab().toImage();
        // 200 AND 150 = 128 on the outline; the inside is left alone.
        QCOMPARE(shot.pixelColor(10, 15), QColor(128, 0, 0));
        // Green and blue become 0 because the border has none, and (29, 29) is the last pixel of
        // the 20-pixel square starting at 10.
        QCOMPARE(shot.pixelColor(29, 29), QColor(128, 0, 0));
        QCOMPARE(shot.pixelColor(15, 15), QColor(200, 100, 50));
    }

    void contentPanelIsCentredBelowTheToolbar_data()
    {
        QTest::addColumn<QSize>("window");
        // Roomy: (1001 - 789) / 2 = 106 across and (701 - 467) / 2 = 117 down.
        QTest::addColumn<QPoint>("expected");
        // The panel is 789 x 467 pixels; the toolbar ends at pixel 30.
        QTest::newRow("roomy") << QSize(1001, 701) << QPoint(106, 117);
        // (600 - 789) / 2 is negative, so the panel stays at the left edge.
        QTest::newRow("narrow") << QSize(600, 700) << QPoint(0, 117);
        // (400 - 467) / 2 is negative, so the panel sits just under the toolbar, at 30.
        QTest::newRow("low") << QSize(1001, 400) << QPoint(106, 30);
    }

    void contentPanelIsCentredBelowTheToolbar()
    {
        QFETCH(QSize, window);
        QFETCH(QPoint, expected);
        MainWindowFrame frame;
        frame.resize(window.width(), window.height());
        QCOMPARE(frame.window.centralWidget()->size(), window);
        QCOMPARE(frame.ctx.contentPanel->pos(), expected);
        QCOMPARE(frame.ctx.bottomStrip->geometry(),
                 QRect(0, window.height() - 25, window.width(), 25));
    }

    void frameAroundTheContentOnlyOnWideScreens()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        PaintedSurface *canvas = frame.chrome->windowCanvas();
        // 300 twips (20 pixels) outside the panel at (106, 117).
        const QPoint topLeft(86, 97);
        // The far corner: 789 x 467 pixels past the panel's origin, plus the same 20-pixel margin.
        const QPoint bottomRight(106 + 789 + 20, 117 + 467 + 20);

        canvas->clear(Qt::white);
        // Nothing is drawn at 12000 and the frame appears at 12015, so the switch lies between
        // these two arguments.
        frame.chrome->frameContent(12000);
        QCOMPARE(pixel(canvas, topLeft.x(), topLeft.y()), QColor(Qt::white));

        frame.chrome->frameContent(12015);
        QCOMPARE(pixel(canvas, topLeft.x(), topLeft.y()), mid());
        QCOMPARE(pixel(canvas, bottomRight.x(), bottomRight.y()), mid());
        // Row 300 lies on the frame's left side, and the next check shows that side is one pixel
        // wide.
        QCOMPARE(pixel(canvas, topLeft.x(), 300), mid());
        QVERIFY(pixel(canvas, topLeft.x() + 1, 300) != mid());
    }

    void bottomStripLayout()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        const auto &move = frame.ctx.navigationButtons;
        const QStringList tooltips = {"Move First", "Move Previous", "Move Next", "Move Last"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(move[size_t(i)]->toolTip(), tooltips[i]);
            QCOMPARE(move[size_t(i)]->size(), QSize(Twips::toPixels(350), Twips::toPixels(420)));
            QCOMPARE(move[size_t(i)]->y(), Twips::toPixels(20));
        }
        // First at the left edge with Previous overlapping it; Last 20 twips
        // from the right edge with Next overlapping it.
        QCOMPARE(move[0]->x(), 0);
        QVERIFY(move[1]->x() <= move[0]->geometry().right());
        // 1001 pixels are 15015 twips; 15015 - 345 - 20 = 14650 twips, about 976.7 pixels before
        // rounding.
        QCOMPARE(move[3]->x(), Twips::toPixels(1001 * 15.0 - 345 - 20));
        QVERIFY(move[2]->x() + move[2]->width() >= move[3]->x());

        WindowChrome &chrome = *frame.chrome;
        QCOMPARE(chrome.makerLabel->text(), QStringLiteral("Larkspen"));
        QCOMPARE(chrome.makerLabelShadow->text(), QStringLiteral("Larkspen"));
        QCOMPARE(chrome.makerLabel->x(), Twips::toPixels(900));
        QCOMPARE(chrome.makerLabelShadow->x(), Twips::toPixels(910));
        QCOMPARE(chrome.bottomStripRule->width(), 1001);
        // Children are kept in stacking order, so being last puts the rule above the labels and
        // buttons.
        QCOMPARE(frame.ctx.bottomStrip->children().last(), chrome.bottomStripRule);
    }

    void pictureBackgroundAndFitBox()
    {
        MainWindowFrame frame;
        // The Picture tab is chosen before the resize so that the layout sizes its panel.
        frame.views->tabClick(MainViews::Picture);
        frame.resize(1001, 701);
        PaintedSurface *panel = frame.views->picturePanel();
        // The panel is 373 x 253 pixels; its lines start 20 twips in.
        QCOMPARE(frame.ctx.pictureFitBox.margin, 350.0);
        // 373 * 15 = 5595 twips, less 350 on each side, gives 4895.
        QCOMPARE(frame.ctx.pictureFitBox.width, 373 * 15.0 - 700);
        QCOMPARE(frame.ctx.pictureFitBox.height, 253 * 15.0 - 700);
        QCOMPARE(pixel(panel, 5, 0), QColor(255, 255, 255));
        // White on the top row and blue under 140 on the bottom row show that the background
        // darkens downward.
        QVERIFY(pixel(panel, 5, 252).blue() < 140);

        // The band behind the tabs, from the grid's top up to 70 twips above
        // the first tab, between 20 twips left and 30 right of the grid.
        PaintedSurface *content = frame.chrome->contentCanvas();
        const QRectF tab = frame.views->tabTwips(0);
        // One pixel inside the band's top edge, so rounding cannot put the sample on the boundary.
        const int bandRow = Twips::toPixels(tab.top() - 70) + 1;
        QVERIFY(pixel(content, 380, bandRow).blue() > 200);
        // Row 26 lies outside the band, so the band must be painted differently from it.
        QVERIFY(pixel(content, 380, bandRow) != pixel(content, 380, 26));
    }

    void activationFramesTheViewArea()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        frame.chrome->activated();
        PaintedSurface *content = frame.chrome->contentCanvas();
        // (5680, 380) to (11310, 4210) twips: pixels 379..754, 25..281.
        QCOMPARE(pixel(content, 379, 150), mid());
        QCOMPARE(pixel(content, 754, 150), mid());
        QCOMPARE(pixel(content, 500, 25), mid());
        QCOMPARE(pixel(content, 500, 281), mid());
        // Activation must leave the strip's rule on top, as the layout did.
        QCOMPARE(frame.ctx.bottomStrip->children().last(), frame.chrome->bottomStripRule);
    }
};

LARKSPEN_TEST_MAIN(TestChrome)
#include "tst_chrome.moc"
