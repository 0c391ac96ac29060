/*
 * Checks the help page: its built-in HTML mentions the program's topics, and toggling help in a
 * MainWindowFrame writes that content to LarkspenVorelHelp.htm in the frame's folder and shows it
 * in a browser placed exactly over the records view. Each showing rewrites the file whole, the
 * file is created anew with owner-only permissions even when a link sits at its path, and
 * switching views hides the help.
 */
#include "FileContents.h"
#include "MainWindowFrame.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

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
        QTextBrowser *browser = frame.ctx.helpView;
        const QString path = frame.folder.file(QStringLiteral("LarkspenVorelHelp.htm"));
        // The records view gets a fixed twips rectangle so that the help browser's geometry can be
        // compared with it.
        frame.ctx.recordsView->setGeometry(Twips::rect(5700, 400, 5600, 3800));

        frame.help->toggle();
        QVERIFY(browser->isVisible());
        QCOMPARE(browser->geometry(), frame.ctx.recordsView->geometry());
        QCOMPARE(readAll(path), HelpPage::content());
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Forms Fill")));
        // A hit test at the browser's centre lands on a direct child of the browser, so no sibling
        // covers it.
        QCOMPARE(frame.ctx.contentPanel->childAt(browser->geometry().center())->parentWidget(),
                 browser);

        // A longer, altered copy: the next showing must not leave any of it.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The extra 5000 bytes make the file longer than the content, so a rewrite that only
            // overwrote its start would leave the trailing x's behind.
            file.write(HelpPage::content() + QByteArray(5000, 'x'));
        }
        frame.help->toggle();
        QVERIFY(browser->isHidden());
        // Hiding leaves the file as it is; only showing rewrites it.
        QVERIFY(readAll(path).endsWith("xxxxx"));

        frame.help->toggle();
        QVERIFY(browser->isVisible());
        QCOMPARE(readAll(path), HelpPage::content());
    }

    void helpIsWrittenNewAndOwnerOnlyNeverThroughALink()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        const QString path = frame.folder.file(QStringLiteral("LarkspenVorelHelp.htm"));
        QTemporaryDir elsewhere;
        const QString planted = elsewhere.filePath(QStringLiteral("planted.htm"));
        QVERIFY(QFile::link(planted, path)); // dangling, into another folder
        // With the mask at 0 nothing is masked off, so the 0600 checked below is the mode the
        // program itself asks for.
        const mode_t umaskBefore = ::umask(0);
        frame.help->toggle();
        ::umask(umaskBefore);
        QVERIFY(frame.ctx.helpView->isVisible());
        // The link's target in the other folder must stay uncreated: the link is replaced by a
        // regular file rather than written through.
        QVERIFY(!QFileInfo::exists(planted));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(path), HelpPage::content());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void aViewSwitchHidesTheHelp()
    {
        MainWindowFrame frame;
        frame.resize(1001, 701);
        frame.help->toggle();
        QVERIFY(frame.ctx.helpView->isVisible());
        frame.views->tabClick(MainViews::Records);
        QVERIFY(frame.ctx.helpView->isHidden());
    }
};

LARKSPEN_TEST_MAIN(TestHelpPage)
#include "tst_helppage.moc"
