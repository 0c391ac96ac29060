#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Every failure of the database layer is thrown as a DbError: a number and a
// description, like the run-time errors the rest of the program reports in
// its message boxes.
class DbError : public std::exception
{
public:
    // Numbers the layer uses. Engine failures without a better match carry
    // the SQLite result code instead.
    enum Number {
        BadCriterion = 3075,   // a Filter or Find text that cannot be read
        TypeMismatch = 3464,   // criterion value does not fit the column
        NoCurrentRow = 3021,   // BOF or EOF, or the row was deleted
        ReadOnly = 3027,       // file or folder cannot be written
        UnknownField = 3265,   // no column of that name or position
        NotADatabase = 3031,   // wrong password or not a database file
        Damaged = 3049,        // the file's pages do not hold together
        TooBig = 3035,         // a value larger than a row can hold
        FileNotFound = 3024,   // the database file does not exist
        AlreadyExists = 3204,  // compaction target already exists
        ObjectClosed = 3704,   // operation on a closed connection/recordset
        NotUpdatable = 3164,   // computed or keyless column written
        InvalidArgument = 3001, // argument out of range or in conflict
        RowMissing = 3197,     // the row was changed or deleted meanwhile
        FileReplaced = 3051    // another file took the open file's name
    };

    DbError(int number, QString description);

    // The description the start-up code compares literally.
    static QString readOnlyDescription();
    // What to tell the user about any failure: a DbError's description, or
    // the text of another exception.
    static QString describe(const std::exception &e);

    int number() const { return number_; }
    QString description() const { return description_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    int number_;
    QString description_;
    QByteArray utf8_;
};
