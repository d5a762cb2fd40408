#pragma once

#include "common/MainQueue.h"

#include <memory>
#include <string>

namespace corvane {

// The scripting interface on the session bus (QtDBus): the service "com.corvane.terminal"
// with the application object at "/com/corvane/terminal" (interface
// "com.corvane.terminal.Application": its properties, the tab lookup and the seven commands)
// and one object per tab at "/com/corvane/terminal/tab/<id without hyphens>" (interface
// "com.corvane.terminal.Tab": its properties, selection, close, select, the record lookup).
// Every call begins with a paired tool client's id and token, checked against the Secret
// Service and written to the tool access audit; a wrong token gets AccessDenied and nothing
// else. Commands take their direct parameter as a variant and their arguments as a
// dictionary under the keys "targetTab", "newline", "skipConfirmation", "directory" and
// "timeout"; a failing command answers the D-Bus error of its script error number. Needs the
// Qt event loop of the main thread.
class CorvaneScriptingDBusService {
public:
    static constexpr const char* serviceName = "com.corvane.terminal";
    static constexpr const char* applicationPath = "/com/corvane/terminal";
    static constexpr const char* tabPathPrefix = "/com/corvane/terminal/tab/";
    static constexpr const char* applicationInterface = "com.corvane.terminal.Application";
    static constexpr const char* tabInterface = "com.corvane.terminal.Tab";
    static constexpr const char* accessDeniedError = "com.corvane.terminal.Error.AccessDenied";

    explicit CorvaneScriptingDBusService(MainQueue& main);
    ~CorvaneScriptingDBusService();
    CorvaneScriptingDBusService(const CorvaneScriptingDBusService&) = delete;
    CorvaneScriptingDBusService& operator=(const CorvaneScriptingDBusService&) = delete;

    // Registers the objects and takes the name on the session bus of DBUS_SESSION_BUS_ADDRESS;
    // false (and logged) without one, or when another process holds the name.
    bool start();
    void stop();

private:
    class Objects;
    std::unique_ptr<Objects> objects_;
    bool registered_ = false;
};

} // namespace corvane
