#pragma once

#include "db/FileKey.h"

#include <QObject>
#include <exception>

class ProgramSession;
class QWidget;
struct MainContext;

// Utilities > "Merge DataBase…", and the offer, once per run when the main
// window has loaded and shows, to merge the conflict copies a sync service left
// beside the database (see ConflictCopies). A merged conflict copy moves to
// the folder "merged" beside it.
class MergeCommand : public QObject
{
    Q_OBJECT
public:
    MergeCommand(ProgramSession &session, MainContext &ctx, QWidget *window);

    void mergeDataBase();
    // Offers the conflict copies once the window shows (the start routine
    // calls it after the window's load).
    void offerWhenShown();
    void offerConflictCopies();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Merges the file into the database; returns what the merge did, for
    // the user, or the empty text when it failed (reported here). On
    // success the progress box stays up for the reload that must follow.
    QString mergeFile(const QString &path);
    void reportNotMerged(const QString &path, const std::exception &e);
    // The key that opens the file: the open database's, the settings' (an
    // unprotected copy), or one derived from the start-up password the
    // user gives for it. Empty when the user cancels.
    FileKey keyFor(const QString &path);

    ProgramSession &session_;
    MainContext &ctx_;
    QWidget *window_;
};
