#pragma once

#include <QObject>
#include <QString>

struct MainContext;

// The help page, shown in a text browser over the view area. Each
// showing writes the page afresh from the program's resources into the
// program's folder and loads it from there; the exit clean-up deletes it.
class HelpPage : public QObject
{
    Q_OBJECT
public:
    explicit HelpPage(MainContext &ctx, QObject *parent = nullptr);

    static QString fileName() { return QStringLiteral("LarkspenVorelHelp.htm"); }
    // The page as the program carries it.
    static QByteArray content();

    // Shows the help page, or hides it when it is on show.
    void toggle();

private:
    MainContext &ctx_;
};
