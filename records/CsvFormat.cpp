/*
 * Writes and reads comma-separated rows. row joins fields with commas, quotes only a field holding
 * a comma, quote, CR or LF, and ends the line with CR LF. Reader decodes the whole text once, and
 * next walks it one character at a time from at_, so rows are read strictly in order, while line_
 * counts physical lines, those inside quoted fields included.
 */
#include "CsvFormat.h"

#include <stdexcept>

QByteArray CsvFormat::row(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        const QString &f = fields[i];
        // Example: a"b is written as "a""b" and x,y as "x,y"; a field with none of these
        // characters is written as it stands.
        if (f.contains(u',') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r')) {
            QString quoted = f;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            line += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            line += f;
        }
    }
    return line.toUtf8() + "\r\n";
}

CsvFormat::Reader::Reader(const QByteArray &utf8)
    : text_(QString::fromUtf8(utf8))
{
    // Skipping the byte-order mark keeps it out of the first header name.
    if (text_.startsWith(QChar(0xFEFF)))
        at_ = 1;
}

bool CsvFormat::Reader::next(QStringList &fields)
{
    fields.clear();
    const qsizetype end = text_.size();
    if (at_ >= end)
        return false;
    // Kept so an unclosed quote is reported at the line its row began on, not at the file's end.
    const int startLine = line_;
    QString field;
    bool quoted = false;
    while (at_ < end) {
        const QChar c = text_[at_++];
        if (quoted) {
            if (c == u'"') {
                // Two quotes inside a quoted field are one literal quote; a single one ends
                // quoting, and later characters still join the same field.
                if (at_ < end && text_[at_] == u'"') {
                    field += c;
                    ++at_;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line_;
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\n' || (c == u'\r' && at_ < end && text_[at_] == u'\n')) {
            if (c == u'\r')
                ++at_;
            ++line_;
            fields << field;
            return true;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw std::runtime_error(QStringLiteral("The file cannot be read: a quoted field that "
                                                "starts on line %1 is never closed.")
                                     .arg(startLine)
                                     .toStdString());
    // A last row without a line break is still returned; after a row that ends in a line break,
    // at_ reaches the end and the next call returns false.
    fields << field;
    return true;
}
