/*
 * Builds the panel from a host session, an error board that receives the session's news and a
 * history model, then loads the QML window that shows them. Start must run before Show, Grab or
 * SaveScreenshot, which fail or return null without a window. The board and the history reach the
 * QML as the context properties "board" and "history", and answers pressed on the board go back
 * through the session as coming from "panel". Shutdown stops the session before it drops the
 * window and the engine, and the destructor calls it as well.
 */
#include "panel/panel_screen.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QImageWriter>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include "session/timeline_printer.h"

namespace {

// How long to wait for a frame before grabbing what is there.
constexpr int kFrameWaitMs = 2000;

}  // namespace

// The QML sits in a static library, whose resources are registered by name (outside any
// namespace: the macro declares the registering function).
static void LoadPanelResources() {
    Q_INIT_RESOURCE(panel);
}

PanelScreen::PanelScreen(const HostOptions& options, TimelinePrinter& timeline,
                         AlarmJournal* journal, PrinterConnection::Connector connector)
    : board_([this](const ErrorDescription& error, const std::string& word) {
          // Each button press is answered through the session with the origin "panel" and the
          // other origin fields empty.
          return session_.Errors().Answer(error, word, AnswerOrigin{"panel", "", "", ""});
      }),
      session_(options, timeline, journal, std::move(connector)),
      history_(options.journal) {
    session_.AddObserver(board_);
}

PanelScreen::~PanelScreen() {
    Shutdown();
}

StartResult PanelScreen::Start(PrinterWait wait) {
    LoadPanelResources();
    engine_ = std::make_unique<QQmlApplicationEngine>();
    // The context properties are set before load, so the QML finds them on its first evaluation.
    engine_->rootContext()->setContextProperty(QStringLiteral("board"), &board_);
    engine_->rootContext()->setContextProperty(QStringLiteral("history"), &history_);
    engine_->load(QUrl(QStringLiteral("qrc:/panel/Main.qml")));
    const QList<QObject*> roots = engine_->rootObjects();
    // The root must be a QQuickWindow; a failed load or any other root leaves window_ null, and
    // Start then fails without starting the session.
    window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window_ == nullptr) {
        return StartResult{StartResult::Outcome::Failed, "the panel's QML could not be loaded"};
    }
    return session_.Start(wait);
}

void PanelScreen::Shutdown() {
    // The session first: no news is posted once it has stopped, and none reaches a dead board.
    session_.Shutdown();
    window_ = nullptr;
    // The window belongs to the engine, so the pointer is cleared before the engine is destroyed.
    engine_.reset();
}

QImage PanelScreen::Grab() {
    if (window_ == nullptr) return QImage();
    // A local loop runs until the next frame swap after the update request, or for at most
    // kFrameWaitMs (2000 ms) when no frame comes, so that the grab sees current content.
    QEventLoop loop;
    QObject::connect(window_, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(kFrameWaitMs, &loop, &QEventLoop::quit);
    window_->update();
    loop.exec();
    QImage image = window_->grabWindow();
    // Off screen with the software scene graph the window itself gives nothing back, while the
    // screen hands out the frame as drawn.
    if (image.isNull() && window_->screen() != nullptr) {
        image = window_->screen()->grabWindow(window_->winId()).toImage();
    }
    return image;
}

Status PanelScreen::Show(const PanelView& view) {
    if (window_ == nullptr) return Fail("the panel's window is not open");
    // done starts true, so the history view, whose call returns nothing, passes the check below.
    QVariant done = true;
    if (view.kind == PanelView::Kind::History) {
        QMetaObject::invokeMethod(window_, "showHistory");
    } else if (view.kind == PanelView::Kind::Card) {
        const int faults = board_.Faults().count();
        const int cards = faults + board_.Reminders().count();
        const int number = static_cast<int>(view.card);
        // Cards are numbered from 1 over the faults, then the reminders: with 3 faults and 2
        // reminders, card 4 is reminder index 0 and card 6 fails here.
        if (number > cards) {
            const std::string raised = cards == 0 ? "no error is raised"
                                       : cards == 1
                                           ? "only 1 error is raised"
                                           : "only " + std::to_string(cards) + " errors are raised";
            return Fail("--show card:" + std::to_string(number) + ": " + raised);
        }
        const bool reminder = number > faults;
        // showCard's returned value says whether the QML could show the card; false becomes a
        // failure below.
        QMetaObject::invokeMethod(window_, "showCard", Q_RETURN_ARG(QVariant, done),
                                  Q_ARG(QVariant, reminder),
                                  Q_ARG(QVariant, reminder ? number - faults - 1 : number - 1));
    }
    if (!done.toBool())
        return Fail("--show card:" + std::to_string(view.card) + ": could not be shown");
    return Done();
}

Status PanelScreen::SaveScreenshot(const QString& path) {
    const QImage image = Grab();
    if (image.isNull()) return Fail("the window could not be grabbed");
    // The image is always written as PNG, whatever the path's suffix.
    QImageWriter writer(path, "png");
    if (!writer.write(image)) return Fail((path + ": " + writer.errorString()).toStdString());
    return Done();
}
