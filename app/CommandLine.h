#pragma once

#include <QString>
#include <QStringList>

// The program's command line: --help, --version and --data-folder DIR.
class CommandLine
{
public:
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };

    // arguments: the program's name first, as in argv. The toolkit's own
    // options (-platform xcb, -style=fusion…) are left to the toolkit.
    explicit CommandLine(const QStringList &arguments);

    Action action() const { return action_; }
    // The folder given with --data-folder, empty without one.
    QString dataFolder() const { return dataFolder_; }
    // What was wrong, for a usage error.
    QString errorText() const { return error_; }

    QString helpText() const { return help_; }
    static QString versionText();

    // Exit code of a usage error, as command-line tools use it.
    static constexpr int usageExitCode = 2;

    // The arguments without the toolkit's own options and their values, so
    // the command line is answered before the window system is reached.
    static QStringList withoutToolkitOptions(const QStringList &arguments);

private:
    Action action_ = Action::Run;
    QString dataFolder_;
    QString error_;
    QString help_;
};
