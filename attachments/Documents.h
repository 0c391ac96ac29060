#pragma once

#include <QObject>
#include <QString>

class QFile;

struct MainContext;

// The stored documents of the records: adding a file to the current record,
// opening a stored one through a temporary file in the program's folder,
// deleting one, and the list that follows the record form. The bytes move
// in pieces both ways, so a document of any size needs little memory.
class Documents : public QObject
{
    Q_OBJECT
public:
    // The buttons of the documents panel, by their index.
    enum Action { Delete = 0, Open = 1, Add = 2, ViewAll = 3 };

    // Files longer than this ask before they are stored.
    static constexpr qint64 CautionSize = 3000000;
    static QString listQuery();

    explicit Documents(MainContext &ctx, QObject *parent = nullptr);

    // Reopens the list of every document, sorted by name; leaves it unfiltered.
    void reopenList();
    // Restricts the list to the record shown in the record form.
    void filterListToRecord();
    // The list as it is when the documents view comes up.
    void viewShown();

    // Runs one button's action, then the closing steps.
    void perform(Action action);

    // The stored name reduced to a plain file name, so that it can never
    // reach outside the program's folder once it is part of a path.
    static QString plainFileName(const QString &storedName);
    // Where a document with this stored name is retrieved to.
    QString temporaryFile(const QString &storedName) const;

signals:
    // The list's recordset was reopened: grids bound to it must bind again.
    void listReopened();
    // An action is under way (wait pointer; the Add, Open and Delete buttons
    // hidden when `buttonsHidden`), or has ended.
    void busy(bool buttonsHidden);
    void finished();

private:
    void addDocument();
    void openDocument();
    void deleteDocument();
    void viewAll();
    // Streams an open file into a new Documents row under `name`; false
    // when nothing was stored.
    bool store(QFile &file, const QString &name);
    bool listHasRows() const;

    MainContext &ctx_;
};
