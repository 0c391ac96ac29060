#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QIODevice;
class Recordset;
struct MainContext;

// The HTML page of the records: one paragraph per record with the ticked
// fields, written line by line so that any number of records fits. Every
// value is escaped, so a record can never add markup or script to the page.
class ExportPage
{
public:
    static constexpr int lineCount = 13;
    static constexpr int descriptionLine = 2;

    struct Options
    {
        std::array<bool, lineCount> ticked{};
        bool headers = false;        // the field's name before every value
        bool applyMainField = false; // only records whose mainField holds data
        QString mainField;
    };

    // The export list's lines: "Record No." and then field names.
    static const QStringList &listLines();
    // The main field choices: the list's lines without "Record No.".
    static const QStringList &mainFieldNames();

    // `showCurrentRecord` brings the form and grid to the current row of `records`.
    ExportPage(MainContext &ctx, std::function<void()> showCurrentRecord);

    // Writes the page for every record of `records` to `path` (".html" is added
    // when the path lacks it, and `path` then holds the longer path), opens
    // it in the desktop's viewer and moves `records` to its first row. Failures
    // are shown to the user; returns whether the page was written.
    bool writeRecords(const Options &options, QString &path);

    // The page itself; throws DbError or std::runtime_error.
    static void write(QIODevice &out, Recordset &records, const Options &options, const QString &path);

    static QString escaped(const QString &value);
    // The address an anchor for this field's value points to, or the empty
    // text when the value gets no anchor.
    static QString anchorTarget(const QString &field, const QString &value);

private:
    MainContext &ctx_;
    std::function<void()> showCurrentRecord_;
};
