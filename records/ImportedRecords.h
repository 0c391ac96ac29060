#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>

// Records read from a file of another program (or a spreadsheet), before
// they are added to the database.
struct ImportedRecord
{
    // The record's text columns, in the order of textColumns(); the empty
    // text is stored as Null.
    std::array<QString, 18> texts;

    struct Attachment
    {
        QString name;
        QByteArray bytes; // as the file holds them: gzip-packed when `packed`
        bool packed = false;
        qint64 size = 0;  // unpacked
    };
    QList<Attachment> attachments; // become stored documents
    QDateTime expires;             // when valid, a reminder on that day

    // The Notes columns an import can fill: every text column the program
    // reads or writes (not the record's key).
    static const QStringList &textColumns();
    // The position of a column in textColumns() (any case), or -1.
    static int columnIndex(const QString &name);
    // `column` must be one of textColumns().
    void set(const QString &column, const QString &value) { texts[size_t(columnIndex(column))] = value; }
    QString text(const QString &column) const { return texts[size_t(columnIndex(column))]; }
};

struct ImportedRecords
{
    QList<ImportedRecord> records;
    // Fields that have no place in a record, each with the number of
    // records it held a value in, in the order they were first met.
    QList<std::pair<QString, int>> unplaced;

    // Counts a value of `field` that has no place; returns the field's
    // position in `unplaced`, which noPlaceAt() takes.
    qsizetype noPlace(const QString &field);
    // Counts one more value of the field at `at` in `unplaced`.
    void noPlaceAt(qsizetype at) { ++unplaced[at].second; }
    // "123 records imported; 4 fields had no place: …", the closing words
    // of an import; past ten fields the rest are only counted.
    QString summary() const;

private:
    QHash<QString, qsizetype> unplacedAt_; // field → its place in `unplaced`
};

// Called while a long read or write goes on with the number of records done
// so far; returns false when the user has cancelled.
using ImportProgress = std::function<bool(int done)>;

// Thrown when the user cancelled a read or write.
struct ImportCancelled : std::exception
{
    const char *what() const noexcept override { return "cancelled"; }
};
