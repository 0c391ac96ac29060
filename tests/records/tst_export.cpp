/*
 * Tests HTML export through the export panel, along with copying a record to the clipboard and the
 * panel's layout and keyboard order. Most tests seed notes and press OK with a file name through
 * exportTo. They then compare the page line by line, since every line ends with CR LF. Others
 * check the field list's tick rules, the modes and links at the target path, error messages, and
 * what app.shell was asked to open. Small helpers read and write raw bytes and build the paragraph
 * markup that wraps every record line.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "records/ExportPage.h"
#include "records/ExportPanel.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// M is the style every paragraph of the page carries. bullet is written before each field name in
// the header and in record lines.
const QString M = QStringLiteral("margin-top: 0.1pt; margin-bottom: 0.1pt");
const QString bullet = QStringLiteral("\u2022");

// Reads the page as UTF-8 and splits it on CR LF. A missing or unreadable file gives an empty
// list, which the tests take as a sign that nothing was written.
QStringList pageLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // every line ends with CR LF, the last one too
    return lines;
}

// Runs OK with the given file name, the panel as the load left it.
QStringList exportTo(AppFixture &app, const QString &path)
{
    // The result is read from the box's text, not from the given path, because the export may
    // rename the file, for example by appending ".html".
    ExportPanel &panel = app.window().exportPanel();
    panel.fileNameBox->setText(path);
    panel.okButton->click();
    return pageLines(panel.fileNameBox->text());
}

// Opens with Truncate so earlier content is dropped. A failed QVERIFY here returns from this
// helper only, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an empty array when the file cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps one record's markup in the styled paragraph the page uses for each record.
QString recordLine(const QString &inside)
{
    return QStringLiteral("<p style=\"%1\">%2</p>").arg(M, inside);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    // Only record 2 has an Email, so it alone should be written.
    void applyMainFieldExportsOnlyRecordsWithThatField()
    {
        AppFixture app({
            QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Alpha')"),
            QStringLiteral("INSERT INTO Notes (ID, Description, Email) VALUES (2, 'Bravo', 'b@example.org')"),
            QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (3, 'Charlie')"),
        });
        app.start();
        ExportPanel &panel = app.window().exportPanel();
        // setCurrentIndex does not emit activated, because Qt emits that signal only for user
        // choices. Emitting it by hand runs the panel's handler, which ticks Apply Main Field.
        panel.mainFieldChooser->setCurrentIndex(ExportPage::mainFieldNames().indexOf("Email"));
        emit panel.mainFieldChooser->activated(panel.mainFieldChooser->currentIndex());
        QVERIFY(panel.mainFieldBox->isChecked());

        const QString path = app.folder.file(QStringLiteral("out.html"));
        // Drops the 5-character ".html" ending, e.g. ".../out.html" gives ".../out", which the
        // page uses as its heading before "Records".
        const QString heading = path.left(path.size() - 5);
        // The header names every field except UserID and Pwd. The one record line numbers Bravo as
        // record 1 with ID 2 and writes its email as a mailto link.
        const QStringList expected = {
            "<html>",
            "<head><meta charset=\"utf-8\">",
            "<title>Larkspen Vorel Records</title>",
            "</head>",
            QStringLiteral("<p style=\"%1\">&nbsp;</p>").arg(M),
            QStringLiteral("<p align=\"center\" style=\"%1\"><font color=\"#000000\"><b><font size=\"4\">"
                           "%2 Records</font></b></p>").arg(M, heading),
            "<hr>",
            QStringLiteral("<b>%1 Record No.</b>  <b>%1 ID</b>  <b>%1 Description</b>  <b>%1 Category</b>  "
                           "<b>%1 Date</b>  <b>%1 Comment</b>  <b>%1 Address</b>  <b>%1 Phone</b>  "
                           "<b>%1 Email</b>  <b>%1 Company</b>  <b>%1 Link</b>  <b>%1 FileID</b>  "
                           "<b>%1 Note</b>  <hr>").arg(bullet),
            recordLine(QStringLiteral("<b>1 </b><b>%1 </b> 2 <b>%1 </b> Bravo <b>%1 </b> "
                                      "<a href=\"mailto:b@example.org\">b@example.org </a>").arg(bullet)),
            "</body>",
            "</html>",
        };
        const QStringList lines = exportTo(app, path);
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(lines[i], expected[i]);
        // After writing, the shell is asked exactly once to open the page, maximised.
        QCOMPARE(app.shell.opened().size(), 1);
        QCOMPARE(app.shell.opened().first().target, path);
        QVERIFY(app.shell.opened().first().maximised);
    }

    // Headers, links and escaping in one record line each.
    void valuesAreWrittenSafely_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        // A one-line address becomes a link, with & escaped to &amp; in both href and text.
        QTest::newRow("one-line link") << "Link" << "https://example.org/a?b=1&c=2"
            << "<b>Link:</b><a href=\"https://example.org/a?b=1&amp;c=2\">https://example.org/a?b=1&amp;c=2 </a>";
        // An address that spans lines is written as plain text with its break kept, not as a link.
        QTest::newRow("link with a line break") << "Link" << "https://a.example\r\nhttps://b.example"
            << "<b>Link:</b>https://a.example\r\nhttps://b.example ";
        QTest::newRow("link with a bare line feed") << "Link" << "https://a.example\nhttps://b.example"
            << "<b>Link:</b>https://a.example\nhttps://b.example ";
        // A javascript: address is not made into a link.
        QTest::newRow("script address") << "Link" << "javascript:alert(1)"
            << "<b>Link:</b>javascript:alert(1) ";
        // The quotes become &quot;, so the href attribute cannot be closed early.
        QTest::newRow("quote in address") << "Link" << "http://x.example/\" onmouseover=\"alert(1)"
            << "<b>Link:</b><a href=\"http://x.example/&quot; onmouseover=&quot;alert(1)\">"
               "http://x.example/&quot; onmouseover=&quot;alert(1) </a>";
        QTest::newRow("script in a comment") << "Comment" << "<script>alert('x')</script>"
            << "<b>Comment:</b>&lt;script&gt;alert('x')&lt;/script&gt; ";
    }

    void valuesAreWrittenSafely()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, written);
        // Apostrophes are doubled so the value fits inside the SQL string literal.
        QString sqlValue = value;
        sqlValue.replace("'", "''");
        AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description, %1) VALUES (7, 'D', '%2')")
                            .arg(column, sqlValue)});
        app.start();
        ExportPanel &panel = app.window().exportPanel();
        panel.tickButtons[0]->click(); // UnSelect All: only Description stays
        // Ticks the list line whose position matches the column name.
        panel.fieldList->item(ExportPage::listLines().indexOf(column))->setCheckState(Qt::Checked);
        // With headers on, each value is preceded by its bold "Name:" label.
        panel.headersBox->setChecked(true);
        const QStringList lines = exportTo(app, app.folder.file(QStringLiteral("safe.html")));
        const QString page = lines.join(QStringLiteral("\r\n"));
        QVERIFY2(page.contains(recordLine(QStringLiteral("<b>%1 </b> <b>Description:</b>D <b>%1 </b> %2")
                                              .arg(bullet, written))),
                 qPrintable(page));
    }

    void scriptInDescriptionIsExportedInert()
    {
        // <, >, " and & in the Description must all come out as entities, leaving no live <script
        // tag.
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('<script>alert(\"pwned\")</script> & co')")});
        app.start();
        const QStringList lines = exportTo(app, app.folder.file(QStringLiteral("inert.html")));
        const QString page = lines.join('\n');
        QVERIFY(!page.contains("<script"));
        QVERIFY(page.contains("&lt;script&gt;alert(&quot;pwned&quot;)&lt;/script&gt; &amp; co "));
    }

    void pathWithoutHtmlGetsItAppended()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('A')")});
        app.start();
        ExportPanel &panel = app.window().exportPanel();
        const QString typed = app.folder.file(QStringLiteral("list"));
        const QStringList lines = exportTo(app, typed);
        QCOMPARE(panel.fileNameBox->text(), typed + ".html");
        QVERIFY(lines.size() > 5);
        QVERIFY(lines[5].contains(">" + typed + " Records</font>"));
        // The test is case-sensitive: ".HTML" is not the ending it looks for.
        exportTo(app, app.folder.file(QStringLiteral("upper.HTML")));
        QCOMPARE(panel.fileNameBox->text(), app.folder.file(QStringLiteral("upper.HTML.html")));
    }

    void exportReplacesItsTargetWholeKeepingTheUsersMode()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('A')")});
        app.start();
        // lstat reports a link as a link rather than its target, and gives 0 for a missing path.
        const auto mode = [](const QString &path) {
            struct stat info;
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : mode_t(0);
        };
        // With umask 0, the modes seen on disk are only those the export sets. The old umask is
        // put back once the files are written.
        const mode_t umaskBefore = ::umask(0);
        const QString fresh = app.folder.file(QStringLiteral("fresh.html"));
        QVERIFY(!exportTo(app, fresh).isEmpty());
        // A new file is created readable and writable by the owner alone.
        QCOMPARE(mode(fresh) & 0777, mode_t(0600));

        const QString kept = app.folder.file(QStringLiteral("kept.html"));
        writeFile(kept, "earlier export");
        QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(!exportTo(app, kept).isEmpty());
        // An existing file keeps the 0640 mode the user gave it.
        QCOMPARE(mode(kept) & 0777, mode_t(0640));

        // A link at the target's name is replaced, not written through.
        const QString other = app.folder.file(QStringLiteral("other.txt"));
        const QString link = app.folder.file(QStringLiteral("link.html"));
        writeFile(other, "not a page");
        QVERIFY(QFile::link(other, link));
        QVERIFY(!exportTo(app, link).isEmpty());
        ::umask(umaskBefore);
        // The link is replaced by a regular file, its target is left as it was, and no "*.html.*"
        // side files remain.
        QVERIFY(S_ISREG(mode(link)));
        QCOMPARE(readFile(other), QByteArray("not a page"));
        QCOMPARE(QDir(app.folder.path()).entryList({QStringLiteral("*.html.*")}, QDir::Files), QStringList());
    }

    void emptyOrUnwritablePathIsReported()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('A')")});
        app.start();
        // An empty path is answered with the prompt to enter a file name.
        exportTo(app, QString());
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Please Enter File Path & File Name to Export"));
        exportTo(app, app.folder.file(QStringLiteral("no/such/folder/page.html")));
        QVERIFY(!app.dialogs.messageTexts().last().isEmpty());
        // No failed export asks the shell to open anything.
        QVERIFY(app.shell.opened().isEmpty());
    }

    void tickRulesKeepDescription()
    {
        AppFixture app;
        app.start();
        ExportPanel &panel = app.window().exportPanel();
        QListWidget *list = panel.fieldList;
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Checked); // the load ticks every line
        QCOMPARE(list->currentRow(), -1);

        // The Description line cannot be unticked and snaps back to ticked.
        list->item(ExportPage::descriptionLine)->setCheckState(Qt::Unchecked);
        QCOMPARE(list->item(ExportPage::descriptionLine)->checkState(), Qt::Checked);

        // tickButtons[0] unticks everything except Description.
        panel.tickButtons[0]->click();
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState() == Qt::Checked, i == ExportPage::descriptionLine);

        // Apply Main Field without a field unticks itself.
        panel.mainFieldBox->click();
        QVERIFY(!panel.mainFieldBox->isChecked());
        // Choosing a field ticks the option and the field's line.
        panel.mainFieldChooser->setCurrentIndex(2); // Category
        emit panel.mainFieldChooser->activated(2);
        QVERIFY(panel.mainFieldBox->isChecked());
        QCOMPARE(list->item(3)->checkState(), Qt::Checked);

        // tickButtons[1] ticks every line again.
        panel.tickButtons[1]->click();
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Checked);
    }

    void openingThePanelOffersTheDefaultFile()
    {
        AppFixture app;
        app.start();
        // The action opens the panel with a default name in the documents folder.
        app.window().exportAction->trigger();
        ExportPanel &panel = app.window().exportPanel();
        QVERIFY(app.ctx().exportPanel->isVisible());
        // The documents folder, as for backups, never the data folder.
        QCOMPARE(panel.fileNameBox->text(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .filePath(QStringLiteral("LarkspenVorel.html")));
        panel.cancelButton->click();
        QVERIFY(!app.ctx().exportPanel->isVisible());
    }

    // The panel takes the keyboard, and Tab goes through it as it reads,
    // passing by what the CSV form disables.
    void panelByKeyboard()
    {
        AppFixture app;
        app.start();
        QVERIFY(WindowHelpers::showActive(&app.window()));
        ExportPanel &panel = app.window().exportPanel();
        panel.open(ExportPanel::Format::Csv);
        // Opening the panel in its CSV form puts focus on the field list and disables the headers
        // box, so Tab passes it by.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel.fieldList));
        QVERIFY(!panel.headersBox->isEnabled());
        // Tab reaches tickButtons[1] before tickButtons[0], then goes down the panel to Cancel.
        const QList<QWidget *> expected{panel.tickButtons[1], panel.tickButtons[0], panel.mainFieldBox,
                                        panel.mainFieldChooser, panel.fileNameBox, panel.okButton,
                                        panel.cancelButton};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void clipboardHoldsTheFilledBoxesInOrder()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('x')")});
        app.start();
        MainContext &ctx = app.ctx();
        // Every box is cleared first, so only the three set here could be copied.
        for (TextBox *box : ctx.fieldBox)
            box->clear();
        ctx.fieldBox[RecordField::Note]->setText(QStringLiteral("Long note\nsecond line"));
        ctx.fieldBox[RecordField::Description]->setText(QStringLiteral("Bank"));
        ctx.fieldBox[RecordField::Password]->setText(QStringLiteral("secret")); // the password is never copied
        app.window().copyRecordAction->trigger();
        // Each filled box is written as "Name: value" and ends with CR LF, in field order and not
        // the order set. The Note part is read back from its box, so the comparison uses whatever
        // line break the box holds.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "Description: Bank\r\nNote: " + ctx.fieldBox[RecordField::Note]->text() + "\r\n");
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Current Record Copied to Clipboard"));
    }
    void captionReadsWholeLikeTheOtherCaptions()
    {
        AppFixture app;
        app.start();
        app.window().exportAction->trigger();
        ExportPanel &panel = app.window().exportPanel();
        const QLineEdit *caption = panel.fieldsCaption;
        QCOMPARE(caption->text(), QString("Export Checked Fields "));
        // The whole text fits, from its first letter, clear of the two buttons.
        QCOMPARE(caption->cursorPosition(), 0);
        const int room = caption->contentsRect().width() - 4; // the line edit's own margins
        QVERIFY2(caption->fontMetrics().horizontalAdvance(caption->text()) <= room,
                 qPrintable(QString::number(room)));
        for (const QToolButton *button : panel.tickButtons)
            QVERIFY(!caption->geometry().intersects(button->geometry()));
        // The second caption of the record form serves as the model for base colour and font.
        const QLineEdit *formCaption = app.window().recordForm().fieldCaptions[1];
        QCOMPARE(caption->palette().color(QPalette::Base), formCaption->palette().color(QPalette::Base));
        QCOMPARE(caption->font(), formCaption->font());
    }
};

LARKSPEN_TEST_MAIN(TestExport)
#include "tst_export.moc"
