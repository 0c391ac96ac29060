#include "CommandLine.h"

#include "Version.h"

#include <QCommandLineParser>
#include <QFileInfo>

CommandLine::CommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("%1: personal records in one encrypted file.").arg(Version::productName()));
    // Our own help option: Qt's adds --help-all, about the toolkit's options.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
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
    const qsizetype lineEnd = help_.indexOf(QLatin1Char('\n'));
    help_.replace(0, lineEnd, QStringLiteral("Usage: %1 [options]")
                                  .arg(QFileInfo(arguments.value(0, QStringLiteral("larkspen"))).fileName()));

    if (!parser.parse(arguments)) {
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
        dataFolder_ = parser.value(dataFolder);
    }
}

QString CommandLine::versionText()
{
    return QStringLiteral("%1 %2").arg(Version::productName(), Version::text());
}
