#include "MainWindowFrame.h"
#include "TestMain.h"

#include <QFile>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHelpPage : public QObject
{
    Q_OBJECT
private slots:
    void pageCoversTheProgramsTopics()
    {
        const QString page = QString::fromUtf8(HelpPage::content());
        for (const char *topic : {"Toolbar", "New Note", "Delete", "Save", "Advanced Search",
                                  "Sort", "Cancel / Refresh", "filter", "Auto Submit", "Link",
                                  "Documents", "Forms Fill"})
            QVERIFY2(page.contains(QLatin1String(topic)), topic);
    }

    void helpShowsThenHidesAndRewritesTheFileEachTime()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        QTextBrowser *browser = frame.ctx.WebBrowser1;
        const QString path = frame.folder.file(QStringLiteral("LarkspenVorelHelp.htm"));
        frame.ctx.DataGrid1->setGeometry(Twips::rect(5700, 400, 5600, 3800));

        frame.help->toggle();
        QVERIFY(browser->isVisible());
        QCOMPARE(browser->geometry(), frame.ctx.DataGrid1->geometry());
        QCOMPARE(readAll(path), HelpPage::content());
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Forms Fill")));
        QCOMPARE(frame.ctx.PictureCont->childAt(browser->geometry().center())->parentWidget(),
                 browser);

        // A longer, altered copy: the next showing must not leave any of it.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(HelpPage::content() + QByteArray(5000, 'x'));
        }
        frame.help->toggle();
        QVERIFY(browser->isHidden());
        QVERIFY(readAll(path).endsWith("xxxxx"));

        frame.help->toggle();
        QVERIFY(browser->isVisible());
        QCOMPARE(readAll(path), HelpPage::content());
    }

    void aViewSwitchHidesTheHelp()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        frame.help->toggle();
        QVERIFY(frame.ctx.WebBrowser1->isVisible());
        frame.views->tabClick(MainViews::Records);
        QVERIFY(frame.ctx.WebBrowser1->isHidden());
    }
};

LARKSPEN_TEST_MAIN(TestHelpPage)
#include "tst_helppage.moc"
