#pragma once

#include "ui/Shell.h"

#include <QList>

// Records what would have been opened instead of opening it.
class ScriptedShell : public Shell
{
public:
    struct Opened
    {
        QString target;
        bool maximised = false;
        bool editor = false; // opened in the picture editor
    };

    ScriptedShell() { Shell::install(this); }
    ~ScriptedShell() override { Shell::install(nullptr); }

    const QList<Opened> &opened() const { return opened_; }
    void clear() { opened_.clear(); }

    bool open(const QString &target, bool maximised = false) override
    {
        opened_.append({target, maximised, false});
        return true;
    }
    bool editPicture(const QString &file) override
    {
        opened_.append({file, false, true});
        return true;
    }

private:
    QList<Opened> opened_;
};
