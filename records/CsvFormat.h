#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 has them: UTF-8, rows ended by CR LF,
// a field quoted when it holds a comma, a quote or a line break, its quotes
// doubled; line breaks inside quotes belong to the field.
namespace CsvFormat {

// One row, with its CR LF.
QByteArray row(const QStringList &fields);

// Reads rows one after the other from a whole text. A row may also end with
// LF alone (as spreadsheets write them); a byte-order mark is skipped.
class Reader
{
public:
    explicit Reader(const QByteArray &utf8);
    // False at the end. Throws std::runtime_error on a quote left open.
    bool next(QStringList &fields);
    // The line the next row starts on, counting from 1.
    int line() const { return line_; }

private:
    QString text_;
    qsizetype at_ = 0;
    int line_ = 1;
};

} // namespace CsvFormat
