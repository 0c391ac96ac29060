/*
 * Writes the records as an HTML page and shows it. writeRecords checks the path, opens an
 * ExportFile, has write stream the page line by line while it walks the recordset from its first
 * row, commits the file, opens it through Shell and puts the recordset back on its first row.
 * write tests each row against Options: ticked index 0 numbers the records, indices 1 to 12 pick
 * the fields named by listLines, and applyMainField skips rows whose mainField is empty.
 * anchorTarget decides which values become links.
 */
#include "ExportPage.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/Shell.h"

#include "ExportFile.h"

#include <QDir>
#include <QUrl>

#include <stdexcept>

namespace {

const QString margins = QStringLiteral("margin-top: 0.1pt; margin-bottom: 0.1pt");
const QString bullet = QStringLiteral("\u2022");

class PageWriter
{
public:
    explicit PageWriter(QIODevice &out) : out_(out) {}

    void line(const QString &text)
    {
        // Every line ends with CR LF; a short write throws with the device's error text, which
        // writeRecords shows to the user.
        const QByteArray bytes = text.toUtf8() + "\r\n";
        if (out_.write(bytes) != bytes.size())
            throw std::runtime_error(out_.errorString().toStdString());
    }

private:
    QIODevice &out_;
};

QString quoted(const QString &text)
{
    // No escaping here: callers pass values already escaped or fixed attribute text.
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool hasLineBreak(const QString &value)
{
    return value.contains(u'\r') || value.contains(u'\n');
}

} // namespace

const QStringList &ExportPage::listLines()
{
    static const QStringList lines = {
        QStringLiteral("Record No."), QStringLiteral("ID"),      QStringLiteral("Description"),
        QStringLiteral("Category"),   QStringLiteral("Date"),    QStringLiteral("Comment"),
        QStringLiteral("Address"),    QStringLiteral("Phone"),   QStringLiteral("Email"),
        QStringLiteral("Company"),    QStringLiteral("Link"),    QStringLiteral("FileID"),
        QStringLiteral("Note")};
    return lines;
}

const QStringList &ExportPage::mainFieldNames()
{
    // Dropping the first line makes index i here line i + 1 of listLines, the offset
    // ExportPanel::mainFieldChosen uses.
    static const QStringList names = listLines().mid(1);
    return names;
}

ExportPage::ExportPage(MainContext &ctx, std::function<void()> showCurrentRecord)
    : ctx_(ctx)
    , showCurrentRecord_(std::move(showCurrentRecord))
{
}

QString ExportPage::escaped(const QString &value)
{
    return value.toHtmlEscaped();
}

QString ExportPage::anchorTarget(const QString &field, const QString &value)
{
    // An empty or multi-line value gets no anchor.
    if (value.isEmpty() || hasLineBreak(value))
        return {};
    if (field.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("mailto:") + value;
    if (field.compare(QLatin1String("Link"), Qt::CaseInsensitive) != 0)
        return {};
    // Only addresses a reader can follow safely become links; a script
    // address or anything unknown stays plain text.
    const QString scheme = QUrl(value.trimmed()).scheme().toLower();
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("file"),
                                        QStringLiteral("mailto")};
    if (allowed.contains(scheme))
        return value;
    // A file path without a scheme links as a file address.
    if (scheme.isEmpty() && QDir::isAbsolutePath(value.trimmed()))
        return QUrl::fromLocalFile(value.trimmed()).toString();
    return {};
}

void ExportPage::write(QIODevice &out, Recordset &records, const Options &options, const QString &path)
{
    PageWriter page(out);
    const QStringList &lines = listLines();
    const QString paragraph = QStringLiteral("<p style=") + quoted(margins) + QLatin1Char('>');

    page.line(QStringLiteral("<html>"));
    // The charset is declared so every record's text reads back as written.
    page.line(QStringLiteral("<head><meta charset=\"utf-8\">"));
    page.line(QStringLiteral("<title>Larkspen Vorel Records</title>"));
    page.line(QStringLiteral("</head>"));
    page.line(paragraph + QStringLiteral("&nbsp;</p>"));
    // The last five characters are the .html that writeRecords always adds, so /tmp/x.html heads
    // the page as /tmp/x Records.
    page.line(QStringLiteral("<p align=") + quoted(QStringLiteral("center")) + QStringLiteral(" style=")
              + quoted(margins) + QStringLiteral("><font color=") + quoted(QStringLiteral("#000000"))
              + QStringLiteral("><b><font size=") + quoted(QStringLiteral("4")) + QLatin1Char('>')
              + escaped(path.left(path.size() - 5)) + QStringLiteral(" Records</font></b></p>"));
    page.line(QStringLiteral("<hr>"));

    QString fieldList;
    // The list names only the ticked lines, in list order, Record No. included when ticked.
    for (int i = 0; i < lineCount; ++i)
        if (options.ticked[size_t(i)])
            fieldList += QStringLiteral("<b>") + bullet + QLatin1Char(' ') + escaped(lines[i])
                         + QStringLiteral("</b>  ");
    page.line(fieldList + QStringLiteral("<hr>"));

    if (records.recordCount() > 0) {
        // exportNo counts only written records, so with applyMainField the numbers run 1, 2, 3
        // with no gaps for skipped rows.
        int exportNo = 0;
        // The walk leaves the recordset at its end; writeRecords moves it back to the first row
        // afterwards.
        for (records.moveFirst(); !records.eof(); records.moveNext()) {
            // A main field whose actualSize is 0 counts as holding no data, and the record is left
            // out.
            if (options.applyMainField && records.fields(options.mainField).actualSize() == 0)
                continue;
            ++exportNo;
            QString record = paragraph;
            if (options.ticked[0])
                record += QStringLiteral("<b>") + QString::number(exportNo) + QStringLiteral(" </b>");
            for (int i = 1; i < lineCount; ++i) {
                if (!options.ticked[size_t(i)])
                    continue;
                // The field is looked up by the list line's text, so each listed name is taken as
                // a field name of records.
                Field field = records.fields(lines[i]);
                if (field.actualSize() == 0)
                    continue;
                const QString value = field.value().toString();
                record += QStringLiteral("<b>") + bullet + QStringLiteral(" </b> ");
                if (options.headers)
                    record += QStringLiteral("<b>") + escaped(field.name()) + QStringLiteral(":</b>");
                // The target is worked out from the raw value and then escaped for the attribute;
                // the shown text is escaped on its own.
                const QString target = anchorTarget(field.name(), value);
                if (!target.isEmpty())
                    record += QStringLiteral("<a href=") + quoted(escaped(target)) + QLatin1Char('>');
                record += escaped(value) + QLatin1Char(' ');
                if (!target.isEmpty())
                    record += QStringLiteral("</a>");
            }
            page.line(record + QStringLiteral("</p>"));
        }
    }

    page.line(QStringLiteral("</body>"));
    page.line(QStringLiteral("</html>"));
}

bool ExportPage::writeRecords(const Options &options, QString &path)
{
    // An empty path is refused before any file is touched.
    if (path.isEmpty()) {
        Dialogs::instance().inform(ctx_.window,
                                   QStringLiteral("Please Enter File Path & File Name to Export"));
        return false;
    }
    // path is a reference, so the caller sees the name with .html added; the check is
    // case-sensitive, so x.HTML becomes x.HTML.html.
    if (!path.endsWith(QLatin1String(".html")))
        path += QStringLiteral(".html");

    try {
        // A closed or absent recordset is raised as a DbError so it reaches the same message box
        // as any other failure.
        if (!ctx_.records || !ctx_.records->isOpen())
            throw DbError(DbError::ObjectClosed, QStringLiteral("There are no records to export."));
        ExportFile file(path);
        // commit runs only after write returns; when write throws, the uncommitted file is
        // destroyed and an earlier page at path stays whole.
        write(file.open(), *ctx_.records, options, path);
        file.commit();
    } catch (const DbError &e) {
        Dialogs::instance().inform(ctx_.window, e.description());
        return false;
    } catch (const std::exception &e) {
        Dialogs::instance().inform(ctx_.window, QString::fromStdString(e.what()));
        return false;
    }

    // Reached only after a successful commit, so the viewer opens the complete page.
    Shell::instance().open(path, true);
    // The recordset was checked open above; the cursor goes back to the first row, and the
    // callback brings the form and grid to it.
    if (ctx_.records->recordCount() > 0) {
        ctx_.records->moveFirst();
        if (showCurrentRecord_)
            showCurrentRecord_();
    }
    return true;
}
