#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "base/result.h"
#include "panel/error_board.h"
#include "panel/occurrence_history.h"
#include "session/host_options.h"
#include "session/host_session.h"

class QQmlApplicationEngine;
class QQuickWindow;
class TimelinePrinter;

// The panel: a host session (plugin loaded, printer connected or simulator started, every error
// watched, as vorel-host has it), the board its news goes to, the history read from its journal,
// and the Qt Quick window that shows them. Lives on the GUI thread, which needs a QGuiApplication.
class PanelScreen {
  public:
    // The design size: the class of display such printers have; the window scales from it.
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 480;

    // journal (may be null) must outlive the screen; connector as HostSession's.
    PanelScreen(const HostOptions& options, TimelinePrinter& timeline,
                AlarmJournal* journal = nullptr, PrinterConnection::Connector connector = {});
    PanelScreen(const PanelScreen&) = delete;
    PanelScreen& operator=(const PanelScreen&) = delete;
    ~PanelScreen();

    // Shows the window, then starts the session, which meets a printer that is not there as
    // wait says (by default it needs one within the connect time-out).
    StartResult Start() { return Start(PrinterWait::Needed); }
    StartResult Start(PrinterWait wait);
    void Shutdown();

    HostSession& Session() { return session_; }
    ErrorBoard& Board() { return board_; }
    OccurrenceHistory& History() { return history_; }
    // Null before Start or when the QML failed to load.
    QQuickWindow* Window() const { return window_; }

    // Opens the history view, or shows a card whole and brings it into view (for --show); fails
    // for a card that is not on screen.
    Status Show(const PanelView& view);

    // The window as drawn after a fresh frame; null when it cannot be grabbed.
    QImage Grab();
    // Grab() written as PNG.
    Status SaveScreenshot(const QString& path);

  private:
    // The board before the session: the session's news reaches it until the session stops.
    ErrorBoard board_;
    HostSession session_;
    OccurrenceHistory history_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};
