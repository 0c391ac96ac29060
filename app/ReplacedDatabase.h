#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <array>

class ProgramSession;
class MainWindow;

// A sync service replaces the database under the running program: it writes
// the other computer's version beside it and renames it over the file, or
// (some tools, and backup restores) writes it into the file itself. The
// program notices it on a file-system watch and before each save, writes
// nothing more through the old handle, merges this run's changes from the
// old file (when it still exists apart) into the new one (see
// DatabaseMerge), reloads the main window on the new file, and puts back
// what the user was typing.
class ReplacedDatabase : public QObject
{
    Q_OBJECT
public:
    explicit ReplacedDatabase(ProgramSession &session);

    // Watches the file the main window has just opened.
    void watch(MainWindow &window);
    // Checked before a save: true when the file was replaced. The save is
    // then made in the new file, once it is loaded.
    bool replacedBeforeSave();

private:
    // The edits of the record form not yet saved: the record's identity
    // (empty for a new record) and the boxes whose text differs from it.
    struct Typing {
        bool any = false;
        bool newRecord = false;
        QString recordUid;
        std::array<QString, 22> texts;
        std::array<bool, 22> edited{};
        int focus = -1;
        int cursor = 0;
        bool save = false;
    };

    void check();
    // The identity of the record on show, read while the file is still this
    // run's: after a write in place the old handle reads the other copy.
    void noteCurrentRecord();
    void takeOver();
    void captureTyping(MainWindow &window);
    void restoreTyping(MainWindow &window);

    ProgramSession &session_;
    QFileSystemWatcher watcher_;
    bool takingOver_ = false;
    bool saveAsked_ = false;
    Typing typing_;
    qint64 notedRowid_ = 0;
    QString notedUid_;
};
