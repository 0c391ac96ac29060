#pragma once

#include <QString>

#include <stdexcept>

// A failure of the browser or of a document operation: a number and a
// description, reported like the program's other run-time errors.
class BrowserError : public std::runtime_error
{
public:
    enum Number {
        WindowClosed = 1,    // the browser window is gone
        NoDocument = 2,      // no page is loaded, or it went away
        ScriptFailed = 3,    // the page refused the operation
        BadAddress = 4,      // an address that cannot be navigated to
        NoAnswer = 5,        // the page did not answer in time
        TooManyElements = 6  // more elements of one tag than can be counted
    };

    BrowserError(int number, const QString &description)
        : std::runtime_error(description.toStdString()), number_(number) {}

    int number() const { return number_; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    int number_;
};
