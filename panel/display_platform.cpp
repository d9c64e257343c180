#include "panel/display_platform.h"

#include <unistd.h>

#include <QByteArray>
#include <QScreen>
#include <QStringList>
#include <mutex>
#include <vector>

#include "session/timeline_printer.h"

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString file;
    int line;
    QString function;
    QString text;
};

// What Qt says while the platform opens, held until it is known whether it opened. Qt may say
// it from a thread of the platform's.
std::mutex heldLock;
std::vector<HeldMessage> held;  // guarded by heldLock
std::string heldProgram;        // set before the handler is installed

// The platform asked for, as the user would recognise it.
std::string PlatformAskedFor() {
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    return asked.isEmpty() ? std::string("Qt's default platform")
                           : "Qt's platform \"" + asked.toStdString() + "\"";
}

// One of Qt's lines as a part of ours: without its closing stop.
std::string Sentence(const QString& text) {
    QString part = text.trimmed();
    while (part.endsWith('.') || part.endsWith('!')) part.chop(1);
    return part.toStdString();
}

// The most telling of what Qt said: its platform code's own words, else the fatal line, else
// every warning (Qt's note on the runtime folder says nothing of the display).
std::string Reason(const QString& fatal) {
    std::lock_guard<std::mutex> hold(heldLock);
    for (const HeldMessage& message : held) {
        if (message.category.startsWith("qt.qpa")) return Sentence(message.text);
    }
    if (!fatal.isEmpty()) return Sentence(fatal.section('\n', 0, 0));
    QStringList warnings;
    for (const HeldMessage& message : held) {
        if (message.type == QtDebugMsg || message.type == QtInfoMsg ||
            message.text.startsWith(QLatin1String("QStandardPaths:"))) {
            continue;
        }
        warnings << QString::fromStdString(Sentence(message.text));
    }
    return warnings.isEmpty() ? std::string("no screen found")
                              : warnings.join(QLatin1String("; ")).toStdString();
}

std::string Refusal(const std::string& reason) {
    return "cannot open the display with " + PlatformAskedFor() + ": " + reason +
           "; choose one with QT_QPA_PLATFORM (for example linuxfb, eglfs or offscreen)";
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt aborts once this returns: the process ends here instead, with the code that says
        // what happened.
        TimelinePrinter::FdSink(STDERR_FILENO)(heldProgram + ": " + Refusal(Reason(text)) + "\n");
        ::_exit(kExitNoDisplay);
    }
    std::lock_guard<std::mutex> hold(heldLock);
    held.push_back({type, QByteArray(context.category), QString::fromUtf8(context.file),
                    context.line, QString::fromUtf8(context.function), text});
}

// Hands what was held to the handler that was there before.
void Release(QtMessageHandler previous) {
    std::vector<HeldMessage> messages;
    {
        std::lock_guard<std::mutex> hold(heldLock);
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QByteArray file = message.file.toUtf8();
        const QByteArray function = message.function.toUtf8();
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), message.line,
                                         function.isEmpty() ? nullptr : function.constData(),
                                         message.category.constData());
        if (previous != nullptr) {
            previous(message.type, context, message.text);
        } else {
            qt_message_output(message.type, context, message.text);
        }
    }
}

}  // namespace

Result<std::unique_ptr<QGuiApplication>> OpenDisplayPlatform(int& argc, char** argv,
                                                             const std::string& program) {
    heldProgram = program;
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    const bool screenless = QGuiApplication::primaryScreen() == nullptr;
    const std::string problem = screenless ? Refusal(Reason(QString())) : std::string();
    qInstallMessageHandler(previous);
    if (screenless) {
        std::lock_guard<std::mutex> hold(heldLock);
        held.clear();
        return Fail(problem);
    }
    Release(previous);
    return app;
}
