// Key to bytes: the time from a QKeyEvent delivered to a shown terminal view (offscreen
// platform) to the bytes the view hands to the process (its input sender's delivery), for a
// legacy key (Up) and a kitty-encoded key (Ctrl+A under flags 1), each beside the engine's key
// encoder alone on the same key in the same run (the peer "encoder"). Each sample times one
// key; median and 99th percentile in microseconds. Names are keys/<key>/<implementation>.

#include "Vorlith/protocols/KittyKeyboard.h"
#include "Vorlith/view/TerminalView.h"
#include "bench/PlainReport.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int warmup = 2000;
constexpr int samples = 50000;

struct Figures {
    double median = 0;
    double p99 = 0;
    double total = 0; // seconds
};

Figures figures(std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    Figures out;
    out.median = micros[micros.size() / 2];
    out.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    for (const double m : micros)
        out.total += m / 1e6;
    return out;
}

struct KeyCase {
    const char* name;
    const char* setup; // fed to the terminal first
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    QString text;
    vorlith::KittyKeyEvent event; // the same key for the encoder
    vorlith::KittyKeyboardFlags flags;
    std::string expected;
};

// Times the view: press delivered to the view until the bytes reach the delivery callback.
Figures timeView(vorlith::TerminalView& view, const KeyCase& key, bool& wrong)
{
    view.feed(std::string_view("\x1b[!p\x1b[=0u"));
    view.feed(std::string_view(key.setup));
    Clock::time_point delivered;
    std::string bytes;
    view.inputSender()->setDeliver([&](std::vector<uint8_t> chunk) {
        delivered = Clock::now();
        bytes.assign(chunk.begin(), chunk.end());
    });
    std::vector<double> micros;
    micros.reserve(samples);
    for (int i = 0; i < warmup + samples; ++i) {
        QKeyEvent press(QEvent::KeyPress, key.qtKey, key.modifiers, key.text);
        QKeyEvent release(QEvent::KeyRelease, key.qtKey, key.modifiers, key.text);
        bytes.clear();
        const Clock::time_point start = Clock::now();
        QApplication::sendEvent(&view, &press);
        if (bytes != key.expected)
            wrong = true;
        if (i >= warmup)
            micros.push_back(std::chrono::duration<double, std::micro>(delivered - start).count());
        QApplication::sendEvent(&view, &release);
    }
    return figures(micros);
}

// Times the encoder alone on the same key, one call per sample.
Figures timeEncoder(const KeyCase& key, bool& wrong)
{
    std::vector<double> micros;
    micros.reserve(samples);
    for (int i = 0; i < warmup + samples; ++i) {
        const Clock::time_point start = Clock::now();
        const auto bytes = vorlith::encodeKittyKeyEvent(key.event, key.flags, {});
        const Clock::time_point end = Clock::now();
        if (!bytes || std::string(bytes->begin(), bytes->end()) != key.expected)
            wrong = true;
        if (i >= warmup)
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    return figures(micros);
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    corvane::bench::PlainReport report(argc, argv);

    vorlith::TerminalView view;
    view.resize(800, 400);
    view.show();
    QApplication::processEvents();

    vorlith::KittyKeyEvent up;
    up.key = vorlith::KittyKey::functional(vorlith::KittyFunctionalKey::up);
    vorlith::KittyKeyEvent controlA;
    controlA.key = vorlith::KittyKey::unicode('a');
    controlA.modifiers.rawValue = vorlith::KittyKeyboardModifiers::ctrl;
    controlA.baseLayoutKey = std::nullopt;
    const KeyCase cases[] = {
        {"legacy-up", "", Qt::Key_Up, Qt::NoModifier, QString(), up, {0}, "\x1b[A"},
        {"kitty-ctrl-a", "\x1b[=1u", Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"), controlA, {1}, "\x1b[97;5u"},
    };

    bool ok = true;
    for (const KeyCase& key : cases) {
        bool wrong = false;
        const Figures viewFigures = timeView(view, key, wrong);
        const Figures encoderFigures = timeEncoder(key, wrong);
        if (wrong) {
            std::fprintf(stderr, "keys/%s: unexpected bytes\n", key.name);
            ok = false;
        }
        const std::string name = std::string("keys/") + key.name;
        report.add(name + "/view", viewFigures.total,
                   {{"median_us", viewFigures.median},
                    {"p99_us", viewFigures.p99},
                    {"median_over_encoder", viewFigures.median / encoderFigures.median},
                    {"p99_over_encoder", viewFigures.p99 / encoderFigures.p99}});
        report.add(name + "/encoder", encoderFigures.total,
                   {{"median_us", encoderFigures.median}, {"p99_us", encoderFigures.p99}});
    }
    return report.finish() && ok ? 0 : 1;
}
