/*
 * Turns the program's arguments into an outcome with a text to print or a launch request, and
 * turns such a request into JSON and back. The arguments are cut at the first command marker: what
 * stands before it goes through Qt's option parser, what follows is kept word for word. Nothing
 * here prints or exits; that is left to the caller. Reading JSON yields a complete request or
 * none, since one malformed field rejects the whole line.
 */
#include "app/ui/app/CorvaneCommandLine.h"

#include "runtime-core/protocol/AppVersion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace corvane::ui {

namespace {

// 1 << 20 is 1048576 bytes. The comparison in fromJsonLine is strict, so a line of exactly that
// size is still parsed, and a longer one is turned away before any JSON work.
constexpr qsizetype maximumRequestBytes = 1 << 20;

std::string usage(const QString& program)
{
    const std::string name = QFileInfo(program).fileName().toStdString();
    return "Usage: " + name
           + " [options] [-e COMMAND [ARGUMENT...]]\n"
             "\n"
             "A terminal whose shells live on in a runtime daemon across restarts.\n"
             "A second start hands its request to the running instance.\n"
             "\n"
             "Options:\n"
             "  -h, --help                   Show this help and exit.\n"
             "  -v, --version                Show the version and exit.\n"
             "  -e COMMAND [ARGUMENT...]     Open a tab that runs COMMAND instead of the shell;\n"
             "                               every word after -e belongs to the command.\n"
             "  -- COMMAND [ARGUMENT...]     The same as -e.\n"
             "  --working-directory DIR      Start the new tab in DIR.\n";
}

} // namespace

// Compact JSON escapes line feeds inside strings, so the one appended here is the only raw one and
// marks the end of the request. The words ls and -l with the folder /tmp become
// {"command":["ls","-l"],"workingDirectory":"/tmp"}. An empty command is still written, as [],
// while an unset folder is left out.
QByteArray CorvaneLaunchRequest::toJsonLine() const
{
    QJsonObject object;
    QJsonArray words;
    for (const auto& word : command)
        words.append(QString::fromStdString(word));
    object[QStringLiteral("command")] = words;
    if (workingDirectory)
        object[QStringLiteral("workingDirectory")] = QString::fromStdString(*workingDirectory);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<CorvaneLaunchRequest> CorvaneLaunchRequest::fromJsonLine(const QByteArray& line)
{
    if (line.size() > maximumRequestBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    CorvaneLaunchRequest request;
    const QJsonValue command = object.value(QStringLiteral("command"));
    // A missing key leaves the field at its default, but a key that is present must have the right
    // type: null is not undefined and so fails the array test. Other keys are ignored.
    if (!command.isUndefined()) {
        if (!command.isArray())
            return std::nullopt;
        for (const auto& word : command.toArray()) {
            if (!word.isString())
                return std::nullopt;
            request.command.push_back(word.toString().toStdString());
        }
    }
    const QJsonValue directory = object.value(QStringLiteral("workingDirectory"));
    if (!directory.isUndefined()) {
        // A relative folder is rejected because the receiving process may have another current
        // directory.
        if (!directory.isString() || !QDir::isAbsolutePath(directory.toString()))
            return std::nullopt;
        request.workingDirectory = directory.toString().toStdString();
    }
    return request;
}

CorvaneCommandLine CorvaneCommandLine::parse(const std::vector<std::string>& arguments,
                                             const std::string& currentDirectory)
{
    CorvaneCommandLine result;
    QStringList options;
    std::vector<std::string> command;
    bool commandMarker = false;
    // Index 0 is the program's name and never counts as a marker. With corvane --working-directory
    // /tmp -e ls --help, the options end at /tmp and the command is ls --help.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Everything after -e or -- is the command, options included.
        if (i > 0 && (arguments[i] == "-e" || arguments[i] == "--")) {
            commandMarker = true;
            command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        options.append(QString::fromStdString(arguments[i]));
    }
    // The parser takes the first entry as the program's name, and front() below needs one to
    // exist.
    if (options.isEmpty())
        options.append(QStringLiteral("corvane"));
    const QString program = options.front();

    QCommandLineParser parser;
    // A single dash starts a long name too: -help means --help, and -vh is one unknown option
    // rather than -v with -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption directory(QStringLiteral("working-directory"), QString(), QStringLiteral("DIR"));
    // Interface tests run session tunnels without a remote side (the tab's host controller reads it).
    QCommandLineOption tunnelFixture(QStringLiteral("ui-testing-session-tunnel-fixture"));
    tunnelFixture.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, directory, tunnelFixture});
    const auto fail = [&](const std::string& message) {
        result.outcome = Outcome::error;
        result.text = QFileInfo(program).fileName().toStdString() + ": " + message + "\n" + "Try '"
                      + QFileInfo(program).fileName().toStdString() + " --help' for more information.\n";
        return result;
    };
    if (!parser.parse(options))
        return fail(parser.errorText().toStdString());
    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument '" + parser.positionalArguments().front().toStdString()
                    + "' (put a command after -e)");
    // Help and version come after the option and stray-word checks but before the command checks:
    // --help -e shows the help, while --help foo is an error.
    if (parser.isSet(help)) {
        result.outcome = Outcome::help;
        result.text = usage(program);
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = Outcome::version;
        result.text = "Corvane " + std::string(AppVersion::value) + "\n";
        return result;
    }
    if (commandMarker && command.empty())
        return fail("-e needs a command to run");
    if (commandMarker && command.front().empty())
        return fail("the command to run is empty");

    const QDir base(QString::fromStdString(currentDirectory));
    if (parser.isSet(directory)) {
        const QString given = parser.value(directory);
        if (given.isEmpty())
            return fail("--working-directory needs a folder");
        // An absolute folder ignores base; a relative one is joined to it, so ../b from /home/a
        // becomes /home/b. cleanPath works on the text and does not resolve symbolic links.
        const QFileInfo info(base, given);
        if (!info.isDir())
            return fail("no such folder: " + given.toStdString());
        result.request.workingDirectory = QDir::cleanPath(info.absoluteFilePath()).toStdString();
    } else if (commandMarker) {
        // A command runs where it was started, as it would in the shell that started it.
        result.request.workingDirectory = QDir::cleanPath(base.absolutePath()).toStdString();
    }
    result.request.command = std::move(command);
    return result;
}

} // namespace corvane::ui
