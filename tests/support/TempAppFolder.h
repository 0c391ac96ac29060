#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh, empty program folder for one test; removed afterwards.
class TempAppFolder
{
public:
    TempAppFolder();

    bool isValid() const { return dir_.isValid(); }
    // Without a trailing separator, like the program's own folder.
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
