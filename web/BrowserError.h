#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of the browser or of a document operation: a number and a
// description, reported like the program's other run-time errors.
class BrowserError : public std::exception
{
public:
    enum Number {
        WindowClosed = 1,    // the browser window is gone
        NoDocument = 2,      // no page is loaded, or it went away
        ScriptFailed = 3,    // the page refused the operation
        NoSuchElement = 4,   // a form or control index past the end
        BadAddress = 5,      // an address that cannot be navigated to
        NoAnswer = 6,        // the page did not answer in time
        TooManyElements = 7  // more elements of one tag than can be counted
    };

    BrowserError(int number, QString description)
        : number_(number), description_(std::move(description)), utf8_(description_.toUtf8()) {}

    int number() const { return number_; }
    QString description() const { return description_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    int number_;
    QString description_;
    QByteArray utf8_;
};
