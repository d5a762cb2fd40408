#pragma once

#include "app/ui/app/CorvaneCommandLine.h"

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace corvane::ui {

// One application per user and runtime root: the first start listens on a private local
// socket; a later start hands its request over and exits. Only processes of the same user
// are heard.
class SingleInstance : public QObject {
public:
    // The socket for the application whose shells live under `runtimeRoot`:
    // $XDG_RUNTIME_DIR/corvane/instance-<hash>.sock, else instance.sock beside the runtime root.
    [[nodiscard]] static std::string socketPath(const std::string& runtimeRoot);

    explicit SingleInstance(std::string socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Gives the request to a running instance; true once it has taken it.
    [[nodiscard]] bool forward(const CorvaneLaunchRequest& request, int timeoutMilliseconds = 5000);
    // Starts listening (replacing a socket no instance answers on); requests arrive on the
    // main thread. False with the reason logged when the socket cannot be made.
    bool listen(std::function<void(const CorvaneLaunchRequest&)> onRequest);

private:
    void accept(QLocalSocket* socket);

    std::string path_;
    QLocalServer* server_ = nullptr;
    std::function<void(const CorvaneLaunchRequest&)> onRequest_;
};

} // namespace corvane::ui
