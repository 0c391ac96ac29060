/*
 * Parses the program's arguments once, in the constructor, into an action, a data folder, an error
 * text and help text. The toolkit's own options are first removed by withoutToolkitOptions, so
 * QCommandLineParser only sees this program's options and does not reject the toolkit's as
 * unknown. The checks run in a fixed order: parse failure, help, version, a stray positional
 * argument, then an empty data folder. The first check that holds decides the action. Otherwise
 * the action stays Run and the folder is kept.
 */
#include "CommandLine.h"

#include "Version.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// The options Qt's application object takes for itself (with one dash or
// two): those followed by a value, then those that stand alone.
const char *const toolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "style", "stylesheet", "display",
    "name", "visual", "qmljsdebugger", "dialogs", "fontengine",
};
// These stand alone: they never consume the next argument.
const char *const toolkitFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};

} // namespace

QStringList CommandLine::withoutToolkitOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The program name, any word without a leading dash, and "--" pass through unchanged.
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            kept << argument;
            continue;
        }
        // One or two dashes are stripped, so "-style" and "--style" both give "style".
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        // "-style=fusion" becomes the name "style" with its value attached, so no following
        // argument is consumed.
        if (valueAttached)
            name.truncate(equals);
        bool known = false;
        for (const char *option : toolkitOptionsWithValue) {
            if (name == QLatin1String(option)) {
                known = true;
                // A detached value is dropped too. For example, [prog, -platform, xcb, --version]
                // drops indexes 1 and 2 and keeps index 3.
                if (!valueAttached)
                    ++i; // its value
            }
        }
        for (const char *flag : toolkitFlags)
            known = known || (!valueAttached && name == QLatin1String(flag));
        if (!known)
            kept << argument;
    }
    return kept;
}

CommandLine::CommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("%1: personal records in one encrypted file.").arg(Version::productName()));
    // Our own help option: Qt's adds --help-all, about the toolkit's options.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    // This help option is added by hand instead of with addHelpOption.
    parser.addOption(help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version and end."));
    parser.addOption(version);
    const QCommandLineOption dataFolder(
        QStringLiteral("data-folder"),
        QStringLiteral("Keep the database and working files in <folder> (created owner-only when "
                       "missing) instead of the program's folder or, for an installed program, "
                       "the user's data folder."),
        QStringLiteral("folder"));
    parser.addOption(dataFolder);
    // The usage line names the program as it was called, with no folder.
    help_ = parser.helpText();
    // The first line of Qt's help text is its usage line; it is replaced up to its newline.
    const qsizetype lineEnd = help_.indexOf(QLatin1Char('\n'));
    // For example, "/usr/bin/larkspen" gives "Usage: larkspen [options]". With no arguments at
    // all, "larkspen" is used.
    help_.replace(0, lineEnd, QStringLiteral("Usage: %1 [options]")
                                  .arg(QFileInfo(arguments.value(0, QStringLiteral("larkspen"))).fileName()));

    // parse() reports errors through errorText instead of printing them and exiting, as process()
    // would.
    if (!parser.parse(withoutToolkitOptions(arguments))) {
        action_ = Action::UsageError;
        error_ = parser.errorText();
    } else if (parser.isSet(help)) {
        action_ = Action::ShowHelp;
    } else if (parser.isSet(version)) {
        action_ = Action::ShowVersion;
    } else if (!parser.positionalArguments().isEmpty()) {
        action_ = Action::UsageError;
        error_ = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    } else if (parser.isSet(dataFolder) && parser.value(dataFolder).isEmpty()) {
        action_ = Action::UsageError;
        error_ = QStringLiteral("The option '--data-folder' needs a folder.");
    } else {
        // When the option is absent, value() is empty, which dataFolder() documents as "no
        // folder".
        dataFolder_ = parser.value(dataFolder);
    }
}

QString CommandLine::versionText()
{
    // Gives "name version" on one line, e.g. for the --version output.
    return QStringLiteral("%1 %2").arg(Version::productName(), Version::text());
}
