#include "app/ui/scripting/CorvaneScriptingDBusService.h"

#include "app/features/scripting/CorvaneExecuteScriptCommand.h"
#include "app/features/scripting/CorvaneScriptCommands.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/model/L10n.h"
#include "common/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <array>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace {

using VariantMapList = QList<QVariantMap>;

} // namespace

Q_DECLARE_METATYPE(VariantMapList)

namespace corvane {

namespace {

using Service = CorvaneScriptingDBusService;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// "/com/corvane/terminal/tab/" and the id's 32 hexadecimal digits.
QString tabPath(const Uuid& id)
{
    std::string hex = id.toString();
    std::erase(hex, '-');
    return QString::fromLatin1(Service::tabPathPrefix) + qs(hex);
}

std::optional<Uuid> tabIDOfPath(const QString& path)
{
    const QString prefix = QString::fromLatin1(Service::tabPathPrefix);
    if (!path.startsWith(prefix))
        return std::nullopt;
    const std::string hex = path.mid(prefix.size()).toStdString();
    if (hex.size() != 32)
        return std::nullopt;
    return Uuid::parse(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4)
                       + "-" + hex.substr(20));
}

// A D-Bus value as a script value; a tab's object path is its tab object.
CorvaneScriptValue scriptValue(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusVariant>())
        return scriptValue(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>()) {
        const auto id = tabIDOfPath(value.value<QDBusObjectPath>().path());
        return id ? CorvaneScriptValue(CorvaneScriptRecords::tabObject(*id)) : CorvaneScriptValue();
    }
    switch (type) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Double: return value.toDouble();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::ULongLong:
        if (value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value.toULongLong());
        return {};
    default: return {};
    }
}

QVariantMap dictionary(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QString iso8601(Date date) { return qs(date.iso8601()); }

QVariantMap recordDictionary(const CorvaneScriptCommandRecord& record)
{
    QVariantMap out{
        {QStringLiteral("uniqueID"), qs(record.uniqueID())},
        {QStringLiteral("index"), QVariant::fromValue<qlonglong>(record.index)},
        {QStringLiteral("commandText"), qs(record.block.command)},
        {QStringLiteral("exitCodeNumber"), QVariant::fromValue<qlonglong>(record.exitCodeNumber())},
        {QStringLiteral("running"), record.running()},
        {QStringLiteral("outputTail"), qs(record.block.outputTail)},
        {QStringLiteral("durationSeconds"), record.durationSeconds()},
        {QStringLiteral("startedAt"), iso8601(record.block.startedAt)},
    };
    if (record.block.workingDirectory)
        out.insert(QStringLiteral("workingDirectory"), qs(*record.block.workingDirectory));
    if (record.block.endedAt)
        out.insert(QStringLiteral("endedAt"), iso8601(*record.block.endedAt));
    return out;
}

QVariantMap tabDictionary(const std::shared_ptr<CorvaneScriptTab>& tab)
{
    const auto p = CorvaneScriptRecords::properties(tab);
    QVariantMap out{
        {QStringLiteral("uniqueID"), qs(p.uniqueID)},
        {QStringLiteral("orderedIndex"), QVariant::fromValue<qlonglong>(p.orderedIndex)},
        {QStringLiteral("title"), qs(p.title)},
        {QStringLiteral("busy"), p.busy},
        {QStringLiteral("stateText"), qs(p.stateText)},
        {QStringLiteral("selected"), p.selected},
        {QStringLiteral("screenContents"), qs(p.screenContents)},
        {QStringLiteral("historyContents"), qs(p.historyContents)},
        {QStringLiteral("columns"), QVariant::fromValue<qlonglong>(p.columns)},
        {QStringLiteral("rows"), QVariant::fromValue<qlonglong>(p.rows)},
    };
    if (p.currentDirectory)
        out.insert(QStringLiteral("currentDirectory"), qs(*p.currentDirectory));
    if (p.shellName)
        out.insert(QStringLiteral("shellName"), qs(*p.shellName));
    VariantMapList records;
    for (const auto& record : p.scriptCommandRecords)
        records.push_back(recordDictionary(record));
    out.insert(QStringLiteral("scriptCommandRecords"), QVariant::fromValue(records));
    return out;
}

// One call being answered: now or later, exactly once.
struct Call {
    QDBusMessage message;
    QDBusConnection connection;
    std::shared_ptr<CorvaneScriptTab> tab{};

    [[nodiscard]] QVariant argument(int index) const { return message.arguments().value(index); }
    void reply(const QVariantList& values = {}) const
    {
        auto answer = message.createReply();
        for (const auto& value : values)
            answer << value;
        connection.send(answer);
    }
    void fail(const CorvaneScriptError& error) const
    {
        connection.send(message.createErrorReply(qs(dbusErrorName(error.number)), qs(error.message)));
    }
    // A command's outcome: its result as the method's out argument, or its error.
    void finish(const CorvaneScriptOutcome& outcome) const
    {
        if (const auto* error = std::get_if<CorvaneScriptError>(&outcome))
            return fail(*error);
        const auto& result = std::get<CorvaneScriptResult>(outcome);
        if (const auto* tab = std::get_if<std::shared_ptr<CorvaneScriptTab>>(&result))
            return reply({QVariant::fromValue(QDBusObjectPath(tabPath((*tab)->sessionID)))});
        if (const auto* executed = std::get_if<CorvaneExecuteResult>(&result))
            return reply({QVariantMap{{QStringLiteral("succeeded"), executed->succeeded},
                                      {QStringLiteral("exitCode"), QVariant::fromValue<qlonglong>(executed->exitCode)},
                                      {QStringLiteral("commandOutput"), qs(executed->commandOutput)},
                                      {QStringLiteral("durationSeconds"), executed->durationSeconds}}});
        reply();
    }
    [[nodiscard]] CorvaneScriptInvocation invocation() const
    {
        CorvaneScriptInvocation out{scriptValue(argument(2)), {}};
        const auto arguments = dictionary(argument(3));
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            out.arguments.emplace(it.key().toStdString(), scriptValue(it.value()));
        return out;
    }
};

struct Argument {
    const char* name;
    const char* type;
};

// One method of the two interfaces: its arguments after the client id and token, and its work.
struct Method {
    bool onTab;
    const char* name;
    std::vector<Argument> in;
    std::vector<Argument> out;
    std::function<void(MainQueue&, const Call&)> run;
};

const std::vector<Argument> commandArguments{{"directParameter", "v"}, {"arguments", "a{sv}"}};

using Command = void (*)(MainQueue&, const CorvaneScriptInvocation&, CorvaneScriptCompletion);

Method command(const char* name, std::vector<Argument> out, Command run)
{
    return {false, name, commandArguments, std::move(out), [run](MainQueue& main, const Call& call) {
                run(main, call.invocation(), [call](CorvaneScriptOutcome outcome) { call.finish(outcome); });
            }};
}

const std::vector<Method>& methods()
{
    static const std::vector<Method> table{
        {false,
         "GetProperties",
         {},
         {{"properties", "a{sv}"}},
         [](MainQueue&, const Call& call) {
             QList<QDBusObjectPath> tabs;
             for (const auto& tab : CorvaneScriptRecords::allTabObjects())
                 tabs.push_back(QDBusObjectPath(tabPath(tab->sessionID)));
             QVariantMap out{{QStringLiteral("scriptTabs"), QVariant::fromValue(tabs)},
                             {QStringLiteral("scriptInputAllowed"), CorvaneScriptingPolicy::inputAllowed()}};
             if (const auto selected = CorvaneScriptRecords::selectedTab())
                 out.insert(QStringLiteral("scriptSelectedTab"),
                            QVariant::fromValue(QDBusObjectPath(tabPath(selected->sessionID))));
             call.reply({out});
         }},
        {false,
         "SetSelectedTab",
         {{"tab", "v"}},
         {},
         [](MainQueue&, const Call& call) {
             if (const auto value = scriptValue(call.argument(2));
                 const auto* tab = std::get_if<std::shared_ptr<CorvaneScriptTab>>(&value))
                 CorvaneScriptRecords::select(**tab);
             call.reply();
         }},
        {false,
         "TabWithUniqueID",
         {{"uniqueID", "s"}},
         {{"found", "b"}, {"tab", "o"}},
         [](MainQueue&, const Call& call) {
             const auto tab = CorvaneScriptRecords::tabWithUniqueID(call.argument(2).toString().toStdString());
             call.reply({static_cast<bool>(tab),
                         QVariant::fromValue(QDBusObjectPath(tab ? tabPath(tab->sessionID) : QStringLiteral("/")))});
         }},
        command("CloseTab", {},
                [](MainQueue&, const CorvaneScriptInvocation& i, CorvaneScriptCompletion c) {
                    CorvaneScriptCommands::closeTab(i, std::move(c));
                }),
        command("CreateTab", {{"tab", "o"}},
                [](MainQueue&, const CorvaneScriptInvocation& i, CorvaneScriptCompletion c) {
                    CorvaneScriptCommands::createTab(i, std::move(c));
                }),
        command("OpenSSHProfile", {{"tab", "o"}},
                [](MainQueue&, const CorvaneScriptInvocation& i, CorvaneScriptCompletion c) {
                    CorvaneScriptCommands::openSSHProfile(i, std::move(c));
                }),
        command("WriteText", {}, &CorvaneScriptCommands::writeText),
        command("SendKey", {}, &CorvaneScriptCommands::sendKey),
        command("PlayShortcut", {}, &CorvaneScriptCommands::playShortcut),
        command("Execute", {{"result", "a{sv}"}},
                [](MainQueue& main, const CorvaneScriptInvocation& i, CorvaneScriptCompletion c) {
                    (void)CorvaneExecuteScriptCommand::start(main, i, std::move(c));
                }),
        {true,
         "GetProperties",
         {},
         {{"properties", "a{sv}"}},
         [](MainQueue&, const Call& call) { call.reply({tabDictionary(call.tab)}); }},
        {true,
         "SetSelected",
         {{"selected", "b"}},
         {},
         [](MainQueue&, const Call& call) {
             if (call.argument(2).toBool())
                 CorvaneScriptRecords::select(*call.tab);
             call.reply();
         }},
        {true,
         "Select",
         {},
         {},
         [](MainQueue&, const Call& call) {
             CorvaneScriptRecords::select(*call.tab);
             call.reply();
         }},
        {true,
         "Close",
         {},
         {},
         [](MainQueue&, const Call& call) {
             const auto workspace = CorvaneScriptingRegistry::workspace();
             const auto session = call.tab->session.lock();
             if (!workspace || !session)
                 return call.fail(scriptError(CorvaneScriptErrorCode::tabNotFound, "tools.error.tab_not_found",
                                              call.tab->sessionID.toString()));
             if (!workspace->closeTab(session, false))
                 return call.fail(
                     scriptError(CorvaneScriptErrorCode::closeCancelled, "applescript.error.close_cancelled"));
             call.reply();
         }},
        {true,
         "CommandRecordWithUniqueID",
         {{"uniqueID", "s"}},
         {{"found", "b"}, {"record", "a{sv}"}},
         [](MainQueue&, const Call& call) {
             const auto record = CorvaneScriptRecords::commandRecordWithUniqueID(
                 call.tab, call.argument(2).toString().toStdString());
             call.reply({record.has_value(), record ? recordDictionary(*record) : QVariantMap()});
         }},
    };
    return table;
}

std::string signatureOf(const Method& method)
{
    std::string out = "ss";
    for (const auto& argument : method.in)
        out += argument.type;
    return out;
}

QString introspection(bool onTab)
{
    QString xml = QStringLiteral("<interface name=\"%1\">\n")
                      .arg(QLatin1String(onTab ? Service::tabInterface : Service::applicationInterface));
    const auto argumentXML = [](const Argument& a, const char* direction) {
        return QStringLiteral("    <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
            .arg(QLatin1String(a.name), QLatin1String(a.type), QLatin1String(direction));
    };
    for (const auto& method : methods()) {
        if (method.onTab != onTab)
            continue;
        xml += QStringLiteral("  <method name=\"%1\">\n").arg(QLatin1String(method.name));
        xml += argumentXML({"client", "s"}, "in") + argumentXML({"token", "s"}, "in");
        for (const auto& a : method.in)
            xml += argumentXML(a, "in");
        for (const auto& a : method.out)
            xml += argumentXML(a, "out");
        xml += QStringLiteral("  </method>\n");
    }
    return xml + QStringLiteral("</interface>\n");
}

} // namespace

class CorvaneScriptingDBusService::Objects final : public QDBusVirtualObject {
public:
    explicit Objects(MainQueue& main) : main_(main) {}

    QString introspect(const QString& path) const override
    {
        if (path == QLatin1String(Service::applicationPath))
            return introspection(false) + QStringLiteral("<node name=\"tab\"/>\n");
        if (path == QLatin1String(Service::applicationPath) + QStringLiteral("/tab")) {
            QString nodes;
            if (const auto workspace = CorvaneScriptingRegistry::workspace())
                for (const auto& tab : workspace->tabs())
                    nodes += QStringLiteral("<node name=\"%1\"/>\n").arg(tabPath(tab->id).section(QLatin1Char('/'), -1));
            return nodes;
        }
        return tabIDOfPath(path) ? introspection(true) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const bool onTab = message.path() != QLatin1String(Service::applicationPath);
        const auto tabID = onTab ? tabIDOfPath(message.path()) : std::nullopt;
        if (onTab && !tabID)
            return false;
        const QLatin1String expected(onTab ? Service::tabInterface : Service::applicationInterface);
        if (!message.interface().isEmpty() && message.interface() != expected)
            return false;
        const auto& table = methods();
        const auto found = std::find_if(table.begin(), table.end(), [&](const Method& m) {
            return m.onTab == onTab && message.member() == QLatin1String(m.name);
        });
        if (found == table.end())
            return false;
        if (message.signature().toStdString() != signatureOf(*found)) {
            connection.send(
                message.createErrorReply(QDBusError::InvalidArgs, qs("expected the arguments " + signatureOf(*found))));
            return true;
        }
        const auto arguments = message.arguments();
        const std::optional<std::string> client = arguments.value(0).toString().toStdString();
        const std::optional<std::string> token = arguments.value(1).toString().toStdString();
        const bool authorized = TerminalToolAccess::isAuthorized(client, token);
        TerminalToolAccess::audit(client, std::string("dbus.") + (onTab ? "tab." : "") + found->name, authorized);
        if (!authorized) {
            connection.send(message.createErrorReply(QLatin1String(Service::accessDeniedError),
                                                     qs(L10n::string("scripting.error.access_denied"))));
            return true;
        }
        message.setDelayedReply(true);
        Call call{message, connection, tabID ? CorvaneScriptRecords::tabObject(*tabID) : nullptr};
        found->run(main_, call);
        return true;
    }

private:
    MainQueue& main_;
};

CorvaneScriptingDBusService::CorvaneScriptingDBusService(MainQueue& main) : objects_(std::make_unique<Objects>(main)) {}

CorvaneScriptingDBusService::~CorvaneScriptingDBusService() { stop(); }

bool CorvaneScriptingDBusService::start()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<VariantMapList>();
        return true;
    }();
    (void)registered;
    // Scripts find the service on the session's bus; one started just for us would serve nobody.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        systemLog("Corvane scripting is unavailable: no session bus");
        return false;
    }
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        systemLog("Corvane scripting is unavailable: no session bus (" + bus.lastError().message().toStdString() + ")");
        return false;
    }
    if (!bus.registerVirtualObject(QLatin1String(applicationPath), objects_.get(), QDBusConnection::SubPath)) {
        systemLog("Corvane scripting is unavailable: its objects could not be registered");
        return false;
    }
    if (!bus.registerService(QLatin1String(serviceName))) {
        bus.unregisterObject(QLatin1String(applicationPath), QDBusConnection::UnregisterTree);
        systemLog(std::string("Corvane scripting is unavailable: the name ") + serviceName + " is taken ("
                  + bus.lastError().message().toStdString() + ")");
        return false;
    }
    registered_ = true;
    return true;
}

void CorvaneScriptingDBusService::stop()
{
    if (!registered_)
        return;
    registered_ = false;
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(serviceName));
    bus.unregisterObject(QLatin1String(applicationPath), QDBusConnection::UnregisterTree);
}

} // namespace corvane
