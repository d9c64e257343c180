// vorel-panel's window, off screen, against the real printer simulator: what the screen shows
// for raised errors, real mouse clicks on the answer buttons, the link to the printer, and
// screenshots of four states. The program itself is started with TestProcess, not QProcess,
// whose way of starting a child the ARM emulator does not carry out.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/alarm_journal.h"
#include "journal/history_report.h"
#include "panel/panel_screen.h"
#include "scenario/printer_control.h"
#include "scenario/scenario_reader.h"
#include "scenario/scenario_runner.h"
#include "session/error_watch.h"
#include "session/host_options.h"
#include "session/simulator_process.h"
#include "session/timeline_printer.h"
#include "tests/child_process.h"

namespace {

const QString kDoorOpen = "EE95874F-B16C-4AF3-829B-0AB9B5C838C4";
const QString kPrintJob = "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0";
const QString kMediaOut = "D8004577-2FCF-4BDA-95D3-7388A87B3E95";
const QString kMismatch = "418ECBFB-4DA0-490D-9520-D89F84108B47";
const QString kCutterReminder = "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F";
const std::string kMediaOutSteps =
    "set \"Substrate Out Error\" True\nexpect error \"Sensor media out\" Active\n";
// Qt's time-outs, in ms; generous for the emulated build.
constexpr int kShowMs = 15000;
constexpr int kLinkMs = 30000;

HostOptions Options() {
    HostOptions options;
    options.plugin = VOREL_PLUGIN_FILE;
    options.simulator = VOREL_SIMULATOR_BINARY;
    options.expectTimeout = 5000;
    return options;
}

// A panel running its own session; the timeline's problems go to the test's output.
struct Panel {
    explicit Panel(const HostOptions& options)
        : timeline(TimelinePrinter::Discard(), TimelinePrinter::FdSink(STDERR_FILENO), false),
          journal(Journal(options)),
          screen(options, timeline, journal.get()) {}

    static std::unique_ptr<AlarmJournal> Journal(const HostOptions& options) {
        if (options.journal.empty()) return nullptr;
        auto opened = AlarmJournal::Open(options.journal, options.journalLimits);
        return opened ? std::move(opened).Value() : nullptr;
    }

    TimelinePrinter timeline;
    std::unique_ptr<AlarmJournal> journal;
    PanelScreen screen;
};

// A socket of the test's own for a printer it starts, and the options that connect to it.
std::string FreshSocket() {
    return "@vorel-panel-test-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

HostOptions OptionsFor(const std::string& socket) {
    HostOptions options = Options();
    options.simulator.clear();
    options.socketPath = socket;
    return options;
}

std::unique_ptr<Panel> StartPanel(const HostOptions& options = Options()) {
    auto panel = std::make_unique<Panel>(options);
    if (!panel->screen.Start().Running()) return nullptr;
    return panel;
}

// Steps in the host program's scenario format, run on the test's thread; the window catches up
// once the test's checks let the event loop run.
bool Play(PanelScreen& screen, const std::string& steps) {
    const Result<Scenario> scenario = ReadScenario(steps, "steps");
    if (!scenario) return false;
    PrinterControl printer(screen.Session());
    printer.Start();
    ScenarioRunner runner(printer, 5000);
    return runner.Run(scenario.Value()) == ScenarioRunner::Verdict::Passed;
}

QQuickItem* FindItem(QQuickItem* root, const QString& name) {
    if (root == nullptr) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = FindItem(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* Item(PanelScreen& screen, const QString& name) {
    return FindItem(screen.Window()->contentItem(), name);
}

QQuickItem* Card(PanelScreen& screen, const QString& guid) {
    return Item(screen, "error_" + guid);
}

// Shown, and inside the window.
bool OnScreen(QQuickItem* item) {
    if (item == nullptr || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF window(QPointF(0, 0), item->window()->size());
    return window.contains(item->mapRectToScene(item->boundingRect()));
}

// Plays the steps, then waits until the error's card is on screen.
bool PlayUntilShown(PanelScreen& screen, const std::string& steps, const QString& guid) {
    return Play(screen, steps) &&
           QTest::qWaitFor([&] { return OnScreen(Card(screen, guid)); }, kShowMs);
}

QString TextIn(QQuickItem* card, const QString& name) {
    QQuickItem* label = FindItem(card, name);
    return OnScreen(label) ? label->property("text").toString() : QString("(not on screen)");
}

// A real mouse click at the item's centre.
void Click(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

QString StateOf(PanelScreen& screen, const QString& guid) {
    const ErrorWatch::Error* error = screen.Session().Errors().Find(guid.toStdString());
    return QString::fromStdString(error ? error->state->GetValue() : "(no such error)");
}

// Not blank: a picture of something, not one colour.
int ColourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// Wholly inside the visible part of the list (which clips what scrolled out).
bool InView(QQuickItem* item, QQuickItem* list) {
    if (!OnScreen(item) || list == nullptr) return false;
    const QRectF view = list->mapRectToScene(list->boundingRect()).adjusted(-1, -1, 1, 1);
    return view.contains(item->mapRectToScene(item->boundingRect()));
}

// The cards of the list wholly in view, top to bottom.
std::vector<QQuickItem*> CardsInView(PanelScreen& screen, const QString& list) {
    QQuickItem* view = Item(screen, list);
    std::vector<QQuickItem*> cards;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (item->objectName().startsWith("error_") && InView(item, view)) cards.push_back(item);
        for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(view);
    std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return cards;
}

QString GuidOf(QQuickItem* card) {
    return card->objectName().mid(QString("error_").size());
}

QString TextOf(QQuickItem* item) {
    return item != nullptr ? item->property("text").toString() : QString("(no such item)");
}

// Clicks the pager's button (moreAbove, moreBelow) until it has nothing more that way, each time
// waiting for the cards in view to change; the cards seen wholly in view on the way are added to
// *seen. False when a click brought nothing new into view.
bool PageToEnd(PanelScreen& screen, const QString& button, QSet<QString>* seen = nullptr) {
    QQuickItem* pager = FindItem(Item(screen, "faultColumn"), "pager");
    QQuickItem* press = FindItem(pager, button);
    QQuickItem* range = FindItem(pager, "shownRange");
    for (int page = 0; page < 30; ++page) {
        if (seen != nullptr) {
            for (QQuickItem* card : CardsInView(screen, "faultList")) seen->insert(GuidOf(card));
        }
        if (!OnScreen(press) || !press->isEnabled()) return true;
        const QString before = TextOf(range);
        Click(press);
        if (!QTest::qWaitFor([&] { return TextOf(range) != before; }, kShowMs)) return false;
    }
    return false;
}

std::string ReadSource(const QString& path) {
    QFile file(QString(VOREL_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace

class PanelTest : public QObject {
    Q_OBJECT

  private slots:
    void doorOpenWhilePrintingIsAnsweredByAClick();
    void mismatchShowsItsNumbersAboveOlderFaults();
    void reminderStandsApartAndItsAcknowledgementIsRemembered();
    void linkLostThenErrorsFollowThePrinterBack();
    void hungPrinterIsNotRespondingAndItsAnswersAreRefused();
    void screenshotsOfFourStates();
    void crowdedScreenReachesAndAnswersEveryFault();
    void answeredCardSaysHowFromWhereByWhomAndWhen();
    void historyListsOccurrencesWithTheirDurations();
    void programDrawsWithoutOpenGl_data();
    void programDrawsWithoutOpenGl();
    void programWithoutDisplayPlatform_data();
    void programWithoutDisplayPlatform();
    void programPlaysScenarioAndSavesWindow();
    void programCommandLine_data();
    void programCommandLine();
};

void PanelTest::doorOpenWhilePrintingIsAnsweredByAClick() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kShowMs);
    QVERIFY(OnScreen(Item(screen, "noErrors")));

    QVERIFY(PlayUntilShown(screen,
                           "set \"Printhead Open Error\" True\n"
                           "set \"Print Job Error\" True\n"
                           "expect error \"Switch door open while printing\" Active\n",
                           kDoorOpen));
    QQuickItem* card = Card(screen, kDoorOpen);
    QVERIFY(FindItem(Item(screen, "faultList"), "error_" + kDoorOpen));
    QVERIFY(!OnScreen(Item(screen, "noErrors")));
    // The host's title; the printer catalogue's body and remedy.
    QCOMPARE(TextIn(card, "title"), QString("Print head door open"));
    QCOMPARE(TextIn(card, "body"), QString("The print head door is open."));
    QCOMPARE(TextIn(card, "remedy"), QString("Please close the print head door to continue."));
    QQuickItem* ok = FindItem(card, "answer_OK");
    QVERIFY(OnScreen(ok));
    QVERIFY(OnScreen(FindItem(card, "answer_Reactivate")));
    // A finger's width on the 800x480 design.
    QVERIFY(ok->height() >= 48 && ok->width() >= 48);

    Click(ok);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(screen, kDoorOpen), QString("OK"), kShowMs);
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kDoorOpen) == nullptr, kShowMs);

    // The door closes on the failed job: the job error comes up and the detector's cancel
    // request reaches the printer.
    QVERIFY(PlayUntilShown(screen,
                           "set \"Printhead Open Error\" False\n"
                           "expect error \"Print Job Error\" Active\n"
                           "expect request \"Cancel Printing\" True\n"
                           "expect printer \"Cancel Printing\" True\n",
                           kPrintJob));
    QCOMPARE(TextIn(Card(screen, kPrintJob), "title"), QString("Print job failed"));
    QCOMPARE(StateOf(screen, kDoorOpen), QString("Inactive"));
}

void PanelTest::mismatchShowsItsNumbersAboveOlderFaults() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    QVERIFY(PlayUntilShown(screen,
                           "set \"Substrate Label Ribbon\" 42\n"
                           "set \"MediaMismatch\" True\n"
                           "expect error \"Memory media and ribbon mismatch\" Active|42|42\n",
                           kMismatch));
    QQuickItem* card = Card(screen, kMismatch);
    QCOMPARE(TextIn(card, "title"), QString("Media and ribbon do not match"));
    QCOMPARE(TextIn(card, "body"),
             QString("The loaded media asks for ribbon 42; the ribbon in the printer is another "
                     "one."));
    QCOMPARE(TextIn(card, "remedy"),
             QString("Load ribbon 42, or media that goes with the ribbon in the printer."));
    // Newest first.
    QCOMPARE(screen.Board().Faults().At(0).guid, kMismatch);
    QVERIFY(card->mapToScene(QPointF(0, 0)).y() <
            Card(screen, kMediaOut)->mapToScene(QPointF(0, 0)).y());
    QCOMPARE(screen.Board().Faults().At(0).parameters, QStringList({"42", "42"}));

    // A screen twice as large shows the same, twice as large.
    const qreal buttonHeight = FindItem(card, "answer_OK")->height();
    screen.Window()->resize(2 * PanelScreen::kWidth, 2 * PanelScreen::kHeight);
    QTRY_COMPARE_WITH_TIMEOUT(FindItem(Card(screen, kMismatch), "answer_OK")->height(),
                              2 * buttonHeight, kShowMs);
    QVERIFY(OnScreen(FindItem(Card(screen, kMismatch), "remedy")));
    screen.Window()->resize(PanelScreen::kWidth, PanelScreen::kHeight);

    // Gone from the screen as it clears, the older one stays.
    QVERIFY(Play(screen,
                 "set \"MediaMismatch\" False\n"
                 "expect error \"Memory media and ribbon mismatch\" Inactive\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMismatch) == nullptr, kShowMs);
    QVERIFY(OnScreen(Card(screen, kMediaOut)));
}

void PanelTest::reminderStandsApartAndItsAcknowledgementIsRemembered() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    HostOptions options = Options();
    options.stateFile = folder.filePath("remembered.txt").toStdString();
    options.journal = folder.filePath("journal.db").toStdString();
    const std::string dueCutter =
        "set \"Cutter Usage Counter\" 1200\n"
        "expect printer \"Cutter Usage Counter\" 1200\n";
    {
        auto panel = StartPanel(options);
        QVERIFY(panel);
        PanelScreen& screen = panel->screen;
        QVERIFY(PlayUntilShown(screen,
                               dueCutter + "expect error \"Cutter Maintenance reminder\" Active\n",
                               kCutterReminder));
        QQuickItem* card = Card(screen, kCutterReminder);
        QVERIFY(FindItem(Item(screen, "reminderList"), "error_" + kCutterReminder));
        QVERIFY(!FindItem(Item(screen, "faultList"), "error_" + kCutterReminder));
        QVERIFY(OnScreen(Item(screen, "noFaults")));
        QCOMPARE(TextIn(card, "title"), QString("Clean the cutter"));
        QVERIFY(TextIn(card, "remedy").startsWith("1. Unlatch cutter"));
        // Checking a reminder again would only hide it: acknowledging is its one answer.
        QVERIFY(!FindItem(card, "answer_Reactivate"));

        Click(FindItem(card, "answer_OK"));
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(screen, kCutterReminder), QString("Inactive"), kShowMs);
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Item(screen, "noErrors")), kShowMs);
        QVERIFY(Play(screen, "expect app \"Last reported cutter maintenance reminder\" 1200\n"));
    }
    // The journal knows the click came from the panel.
    std::vector<std::string> history;
    HistoryQuery query;
    query.format = HistoryQuery::Format::Csv;
    const Status written = WriteHistory(options.journal, query, [&](const std::string& line) {
        history.push_back(line);
        return true;
    });
    QVERIFY2(written.Ok(), written.Problem().c_str());
    QCOMPARE(history.size(), size_t{2});
    QVERIFY2(
        history[1].find(",Cutter Maintenance reminder,DEC2E92E-F5E7-4E61-A0BF-560E490AE22F,") !=
                std::string::npos &&
            history[1].find(",OK,panel,,,") != std::string::npos,
        history[1].c_str());
    // A new panel and a new printer at the same count: the reminder was answered already.
    auto panel = StartPanel(options);
    QVERIFY(panel);
    QVERIFY(Play(panel->screen,
                 dueCutter + "expect error \"Cutter Maintenance reminder\" Inactive for 300\n"));
    QTest::qWait(100);
    QVERIFY(OnScreen(Item(panel->screen, "noErrors")));
    panel.reset();
    // The acknowledgement the new session took over from the earlier one is in the journal too.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(options.journal.c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db,
                                "SELECT error_name, word FROM transitions WHERE kind = "
                                "'acknowledgement_restored' AND error_name = 'Cutter "
                                "Maintenance reminder'",
                                -1, &statement, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(QString(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
             QString("Cutter Maintenance reminder"));
    QCOMPARE(QString(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
             QString("1200"));
    QCOMPARE(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void PanelTest::linkLostThenErrorsFollowThePrinterBack() {
    const std::string socket = FreshSocket();
    SimulatorProcess printer({VOREL_SIMULATOR_BINARY, "", socket}, [](const std::string&) {});
    Status started = printer.Start(10000);
    QVERIFY2(started.Ok(), started.Problem().c_str());
    HostOptions options = OptionsFor(socket);
    auto panel = StartPanel(options);
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kShowMs);
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));

    printer.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("reconnecting"), kLinkMs);
    QVERIFY(TextIn(Item(screen, "header"), "linkText").contains("lost"));
    // Still gone after a few attempts.
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("unreachable"), kLinkMs);
    QVERIFY(TextIn(Item(screen, "header"), "linkText").contains("unreachable"));

    // The printer comes back without its media fault, and the screen follows it.
    started = printer.Start(10000);
    QVERIFY2(started.Ok(), started.Problem().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kLinkMs);
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    panel.reset();
    printer.Stop();
}

// A printer stopped with SIGSTOP keeps its connection and says nothing: the header says it does
// not respond, a press is refused rather than left to pile up for it, and once it goes on the
// header and the buttons work again.
void PanelTest::hungPrinterIsNotRespondingAndItsAnswersAreRefused() {
    const std::string socket = FreshSocket();
    SimulatorProcess printer({VOREL_SIMULATOR_BINARY, "", socket}, [](const std::string&) {});
    Status started = printer.Start(10000);
    QVERIFY2(started.Ok(), started.Problem().c_str());
    // Goes on whatever the test's end, so that the stop at the end reaches it.
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{printer.Pid()};
    HostOptions options = OptionsFor(socket);
    options.replyTimeout = 500;
    auto panel = StartPanel(options);
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kShowMs);
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));

    QCOMPARE(::kill(printer.Pid(), SIGSTOP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("unresponsive"), kLinkMs);
    QCOMPARE(TextIn(Item(screen, "header"), "linkText"),
             QString("Printer not responding: answers are refused"));
    QSignalSpy refused(&screen.Board(), &ErrorBoard::answerRefused);
    Click(FindItem(Card(screen, kMediaOut), "answer_OK"));
    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, kShowMs);
    QCOMPARE(refused.at(0).at(0).toString(), QString("printer not responding"));
    QCOMPARE(StateOf(screen, kMediaOut), QString("Active"));
    QVERIFY(OnScreen(Card(screen, kMediaOut)));

    QCOMPARE(::kill(printer.Pid(), SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kLinkMs);
    Click(FindItem(Card(screen, kMediaOut), "answer_OK"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
    QCOMPARE(refused.count(), 1);
    panel.reset();
    printer.Stop();
}

void PanelTest::screenshotsOfFourStates() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kShowMs);
    const QString folder = VOREL_SCREENSHOT_DIR;
    QVERIFY(QDir().mkpath(folder));
    // VOREL_REFRESH_DOC_IMAGES=1 also writes them where the documentation shows them.
    const bool refresh = qEnvironmentVariableIntValue("VOREL_REFRESH_DOC_IMAGES") == 1;
    auto shoot = [&](const QString& name) {
        const QImage image = screen.Grab();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(PanelScreen::kWidth, PanelScreen::kHeight));
        QVERIFY2(ColourCount(image) > 8, qPrintable(name + " is blank"));
        QVERIFY(image.save(folder + "/" + name, "PNG"));
        if (refresh) QVERIFY(image.save(QString(VOREL_DOC_IMAGE_DIR) + "/" + name, "PNG"));
    };

    QVERIFY(OnScreen(Item(screen, "noErrors")));
    shoot("panel-no-errors.png");

    QVERIFY(Play(screen,
                 "set \"Printhead Open Error\" True\n"
                 "set \"Print Job Error\" True\n"
                 "expect error \"Switch door open while printing\" Active\n"));
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(FindItem(Card(screen, kDoorOpen), "answer_OK")), kShowMs);
    shoot("panel-fault.png");

    QVERIFY(Play(screen,
                 "set \"Print Job Error\" False\n"
                 "set \"Printhead Open Error\" False\n"
                 "set \"Substrate Label Ribbon\" 42\n"
                 "set \"MediaMismatch\" True\n"
                 "expect error \"Memory media and ribbon mismatch\" Active|42|42\n"
                 "expect error \"Switch door open while printing\" Inactive\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kDoorOpen) == nullptr && Card(screen, kMismatch),
                             kShowMs);
    QVERIFY(TextIn(Card(screen, kMismatch), "body").contains("42"));
    shoot("panel-mismatch.png");

    QVERIFY(Play(screen,
                 "set \"MediaMismatch\" False\n"
                 "set \"Cutter Usage Counter\" 1200\n"
                 "expect error \"Cutter Maintenance reminder\" Active\n"));
    QTRY_VERIFY_WITH_TIMEOUT(
        Card(screen, kMismatch) == nullptr && OnScreen(Card(screen, kCutterReminder)), kShowMs);
    shoot("panel-reminder.png");
}

void PanelTest::crowdedScreenReachesAndAnswersEveryFault() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kShowMs);
    const std::string steps = ReadSource("examples/power_up_faults.scenario");
    QVERIFY(!steps.empty());
    QVERIFY(Play(screen, steps));
    QTRY_COMPARE_WITH_TIMEOUT(TextOf(Item(screen, "raisedCount")), QString("9 faults, 1 reminder"),
                              kShowMs);
    QSet<QString> raised;
    for (int row = 0; row < screen.Board().Faults().count(); ++row) {
        raised.insert(screen.Board().Faults().At(row).guid);
    }
    QCOMPARE(raised.size(), 9);
    // The last one raised is the first card, on top of the list.
    const QString newest = "F64CAD18-53C3-4659-95AC-A0AAFC0C117D";
    QCOMPARE(screen.Board().Faults().At(0).guid, newest);

    // Compact cards: more than the two and a half whole ones fit, and the pager says how many
    // are in view and how many wait below (once the list is laid out).
    QQuickItem* pager = FindItem(Item(screen, "faultColumn"), "pager");
    QVERIFY(pager);
    int shown = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        OnScreen(pager) &&
            (shown = static_cast<int>(CardsInView(screen, "faultList").size())) >= 4 &&
            TextOf(FindItem(pager, "shownRange")) == QString("1\u2013%1 of 9").arg(shown),
        kShowMs);
    QCOMPARE(TextOf(FindItem(pager, "moreBelow")), QString("%1 below \u25bc").arg(9 - shown));
    QCOMPARE(GuidOf(CardsInView(screen, "faultList").front()), newest);
    QVERIFY(!FindItem(pager, "moreAbove")->isEnabled());
    QVERIFY(OnScreen(FindItem(Item(screen, "faultColumn"), "scrollBar")));
    // The reminder does not stop the printer: it stays beside the faults, compact too.
    QVERIFY(InView(Card(screen, kCutterReminder), Item(screen, "reminderList")));

    const QString folder = VOREL_SCREENSHOT_DIR;
    QVERIFY(QDir().mkpath(folder));
    const QImage crowded = screen.Grab();
    QCOMPARE(crowded.size(), QSize(PanelScreen::kWidth, PanelScreen::kHeight));
    QVERIFY(ColourCount(crowded) > 8);
    QVERIFY(crowded.save(folder + "/panel-crowded.png", "PNG"));
    if (qEnvironmentVariableIntValue("VOREL_REFRESH_DOC_IMAGES") == 1) {
        QVERIFY(crowded.save(QString(VOREL_DOC_IMAGE_DIR) + "/panel-crowded.png", "PNG"));
    }

    // A tap on a compact card shows it whole, a second one makes it compact again.
    QQuickItem* top = CardsInView(screen, "faultList").front();
    QVERIFY(!OnScreen(FindItem(top, "body")));
    Click(FindItem(top, "title"));
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(FindItem(top, "body")), kShowMs);
    Click(FindItem(top, "title"));
    QTRY_VERIFY_WITH_TIMEOUT(!OnScreen(FindItem(top, "body")), kShowMs);

    // Every card comes wholly into view on the way down, and the way back leads to the top.
    QSet<QString> seen;
    QVERIFY(PageToEnd(screen, "moreBelow", &seen));
    QCOMPARE(seen, raised);
    QVERIFY(!FindItem(pager, "moreBelow")->isEnabled());
    QVERIFY(FindItem(pager, "moreAbove")->isEnabled());
    QVERIFY(PageToEnd(screen, "moreAbove"));
    QCOMPARE(GuidOf(CardsInView(screen, "faultList").front()), newest);

    // Each is answered by a finger on its own button: the lowest first, reached by paging.
    for (int left = 9; left > 0; --left) {
        QVERIFY(PageToEnd(screen, "moreBelow"));
        const std::vector<QQuickItem*> cards = CardsInView(screen, "faultList");
        QVERIFY(!cards.empty());
        const QString guid = GuidOf(cards.back());
        QQuickItem* ok = FindItem(cards.back(), "answer_OK");
        QVERIFY(InView(ok, Item(screen, "faultList")));
        QVERIFY(ok->height() >= 48 && ok->width() >= 48);
        Click(ok);
        QTRY_VERIFY_WITH_TIMEOUT(Card(screen, guid) == nullptr, kShowMs);
        QVERIFY(StateOf(screen, guid) != "Active");
        QCOMPARE(screen.Board().Faults().count(), left - 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Item(screen, "noFaults")), kShowMs);
    QCOMPARE(TextOf(Item(screen, "raisedCount")), QString("1 reminder"));
}

void PanelTest::answeredCardSaysHowFromWhereByWhomAndWhen() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    QCOMPARE(TextIn(Card(screen, kMediaOut), "answered"), QString("(not on screen)"));

    // Checked again on the panel: the media is still out, so the card stays, saying so.
    Click(FindItem(Card(screen, kMediaOut), "answer_Reactivate"));
    const QRegularExpression byPanel(
        "^Answered \u201cCheck again\u201d from the panel at \\d\\d:\\d\\d:\\d\\d$");
    QTRY_VERIFY_WITH_TIMEOUT(byPanel.match(TextIn(Card(screen, kMediaOut), "answered")).hasMatch(),
                             kShowMs);
    QCOMPARE(StateOf(screen, kMediaOut), QString("Reactivate"));

    // Another source names who answered, with a comment.
    const QString cutter = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
    QVERIFY(PlayUntilShown(screen,
                           "set \"Cutter Error\" True\n"
                           "expect error \"Sensor cutter cannot find home\" Active\n",
                           cutter));
    const ErrorWatch::Error* jam = screen.Session().Errors().Find(cutter.toStdString());
    QVERIFY(jam);
    QVERIFY(screen.Session()
                .Errors()
                .Answer(*jam->description, "Reactivate",
                        AnswerOrigin{"mqtt", "night shift", "on my way", "a7"})
                .Ok());
    const QRegularExpression byMqtt(
        "^Answered \u201cCheck again\u201d from MQTT by night shift at \\d\\d:\\d\\d:\\d\\d: "
        "\u201con my way\u201d$");
    QTRY_VERIFY_WITH_TIMEOUT(byMqtt.match(TextIn(Card(screen, cutter), "answered")).hasMatch(),
                             kShowMs);
    // The older card keeps its own, below.
    QVERIFY(byPanel.match(screen.Board().Faults().Find(kMediaOut)->answered).hasMatch());

    // A new occurrence starts unanswered.
    QVERIFY(Play(screen,
                 "set \"Substrate Out Error\" False\n"
                 "expect error \"Sensor media out\" Inactive\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    QCOMPARE(TextIn(Card(screen, kMediaOut), "answered"), QString("(not on screen)"));
}

void PanelTest::historyListsOccurrencesWithTheirDurations() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    HostOptions options = Options();
    options.journal = folder.filePath("journal.db").toStdString();
    // An occurrence of two hours ago, answered from a dashboard after 75 s and cleared after
    // 200 s, as a host would have journaled it.
    const auto raisedAt = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::hours(2));
    int64_t earlier = 0;
    {
        auto opening = AlarmJournal::Open(options.journal, JournalLimits{});
        QVERIFY2(opening, opening.Problem().c_str());
        AlarmJournal* journal = opening.Value().get();
        earlier = journal->NextOccurrence();
        AlarmTransition transition;
        transition.occurrence = earlier;
        transition.errorGuid = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
        transition.errorName = "Sensor cutter cannot find home";
        transition.time = raisedAt;
        journal->Append(transition, nullptr);
        transition.kind = TransitionKind::Answered;
        transition.time = raisedAt + std::chrono::seconds(75);
        transition.word = "OK";
        transition.origin = AnswerOrigin{"mqtt", "night shift", "", "a1"};
        journal->Append(transition, nullptr);
        transition.kind = TransitionKind::Cleared;
        transition.time = raisedAt + std::chrono::seconds(200);
        transition.word.clear();
        transition.origin = AnswerOrigin{};
        journal->Append(transition, nullptr);
        journal->Flush();
    }

    auto panel = StartPanel(options);
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kShowMs);
    // A fault of this session, answered on the panel, then cleared at the printer.
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    QTest::qWait(200);
    Click(FindItem(Card(screen, kMediaOut), "answer_OK"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
    QVERIFY(Play(screen,
                 "set \"Substrate Out Error\" False\n"
                 "expect error \"Sensor media out\" Inactive\n"));
    // And one still waiting. Its card shows once the journal has it, and all before it.
    QVERIFY(PlayUntilShown(screen,
                           "set \"Cutter Error\" True\n"
                           "expect error \"Sensor cutter cannot find home\" Active\n",
                           "9FB14D87-6D7E-482C-A5C6-2C82EB087F28"));

    QVERIFY(!OnScreen(Item(screen, "historyView")));
    QQuickItem* open = Item(screen, "historyButton");
    QVERIFY(OnScreen(open) && open->height() >= 44);
    Click(open);
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Item(screen, "historyView")), kShowMs);
    QCOMPARE(screen.History().count(), 3);
    QCOMPARE(TextOf(Item(screen, "historyProblem")), QString());

    // Newest first: this session's, then the earlier one, each with its durations.
    QQuickItem* list = Item(screen, "historyList");
    QQuickItem* waiting = FindItem(list, "occurrence_" + QString::number(earlier + 2));
    QQuickItem* recent = FindItem(list, "occurrence_" + QString::number(earlier + 1));
    QQuickItem* older = FindItem(list, "occurrence_" + QString::number(earlier));
    QVERIFY(InView(waiting, list) && InView(recent, list) && InView(older, list));
    QVERIFY(waiting->mapToScene(QPointF(0, 0)).y() < recent->mapToScene(QPointF(0, 0)).y());
    QVERIFY(recent->mapToScene(QPointF(0, 0)).y() < older->mapToScene(QPointF(0, 0)).y());
    QCOMPARE(TextOf(FindItem(waiting, "title")), QString("Cutter jammed"));
    QCOMPARE(TextOf(FindItem(waiting, "answer")), QString("Not answered"));
    QCOMPARE(TextOf(FindItem(waiting, "cleared")), QString("Still raised"));
    QCOMPARE(TextOf(FindItem(older, "title")), QString("Cutter jammed"));
    QCOMPARE(TextOf(FindItem(older, "raised")),
             QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(raisedAt), Qt::UTC)
                 .toString("yyyy-MM-dd hh:mm:ss"));
    QCOMPARE(TextOf(FindItem(older, "answer")),
             QString("OK after 1 min 15 s, from MQTT by night shift"));
    QCOMPARE(TextOf(FindItem(older, "cleared")), QString("Cleared after 3 min 20 s"));
    QCOMPARE(TextOf(FindItem(recent, "title")), QString("Media out"));
    QVERIFY2(QRegularExpression("^OK after \\d+\\.\\d s, from the panel$")
                 .match(TextOf(FindItem(recent, "answer")))
                 .hasMatch(),
             qPrintable(TextOf(FindItem(recent, "answer"))));
    QVERIFY2(QRegularExpression("^Cleared after \\d+\\.\\d s$")
                 .match(TextOf(FindItem(recent, "cleared")))
                 .hasMatch(),
             qPrintable(TextOf(FindItem(recent, "cleared"))));

    const QImage image = screen.Grab();
    QVERIFY(ColourCount(image) > 8);
    QVERIFY(QDir().mkpath(VOREL_SCREENSHOT_DIR));
    QVERIFY(image.save(QString(VOREL_SCREENSHOT_DIR) + "/panel-history.png", "PNG"));
    if (qEnvironmentVariableIntValue("VOREL_REFRESH_DOC_IMAGES") == 1) {
        QVERIFY(image.save(QString(VOREL_DOC_IMAGE_DIR) + "/panel-history.png", "PNG"));
    }

    Click(Item(screen, "closeHistory"));
    QTRY_VERIFY_WITH_TIMEOUT(!OnScreen(Item(screen, "historyView")), kShowMs);
    QVERIFY(OnScreen(Card(screen, "9FB14D87-6D7E-482C-A5C6-2C82EB087F28")));
}

namespace {

// Runs vorel-panel on a scenario with a screenshot; environment: NAME=VALUE to set, -NAME to
// unset.
struct ProgramRun {
    int exitCode = -1;
    std::string errors;
    QImage shot;
    std::string described;
};

ProgramRun RunProgram(const QStringList& environment, const QString& folder, const QString& name) {
    const QString scenario = folder + "/" + name + ".scenario";
    QFile file(scenario);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(
            "set \"Substrate Label Ribbon\" 7\nset \"MediaMismatch\" True\n"
            "expect error \"Memory media and ribbon mismatch\" Active|7|7\n");
        file.close();
    }
    const QString shot = folder + "/" + name + ".png";
    // env takes what it unsets before what it sets.
    std::vector<std::string> command = {"/usr/bin/env"};
    for (const QString& setting : environment) {
        if (setting.startsWith('-')) {
            command.push_back("-u");
            command.push_back(setting.mid(1).toStdString());
        }
    }
    for (const QString& setting : environment) {
        if (!setting.startsWith('-')) command.push_back(setting.toStdString());
    }
    for (const std::string& argument :
         {std::string(VOREL_PANEL_PROGRAM), std::string("--plugin"), std::string(VOREL_PLUGIN_FILE),
          std::string("--simulator"), std::string(VOREL_SIMULATOR_BINARY),
          std::string("--scenario"), scenario.toStdString(), std::string("--screenshot"),
          shot.toStdString()}) {
        command.push_back(argument);
    }
    ProgramRun run;
    TestProcess program(command, false);
    if (!program.WaitExit(std::chrono::seconds(120))) return run;
    run.exitCode = program.ExitCode();
    run.errors = program.Errors();
    run.described = program.Describe();
    run.shot = QImage(shot);
    return run;
}

}  // namespace

void PanelTest::programDrawsWithoutOpenGl_data() {
    QTest::addColumn<QStringList>("environment");
    // Off screen with no X server for its OpenGL, and off screen with no OpenGL at all.
    QTest::newRow("no X server") << QStringList{"-DISPLAY"};
    QTest::newRow("no GLX") << QStringList{"-DISPLAY", "QT_QPA_OFFSCREEN_NO_GLX=1"};
}

void PanelTest::programDrawsWithoutOpenGl() {
    QFETCH(QStringList, environment);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStringList offscreen = {"QT_QPA_PLATFORM=offscreen", "-QT_QUICK_BACKEND",
                                   "-QMLSCENE_DEVICE"};
    const ProgramRun fallback = RunProgram(offscreen + environment, folder.path(), "fallback");
    QVERIFY2(fallback.exitCode == 0, fallback.described.c_str());
    const std::string said =
        "vorel-panel: no OpenGL on Qt's platform \"offscreen\": drawing with Qt Quick's software "
        "renderer\n";
    QVERIFY2(fallback.errors.find(said) != std::string::npos, fallback.errors.c_str());
    QVERIFY(fallback.errors.find(said) == fallback.errors.rfind(said));

    // The same screen as with the software renderer chosen by hand, which is not reported.
    const ProgramRun chosen =
        RunProgram(offscreen + environment + QStringList{"QT_QUICK_BACKEND=software"},
                   folder.path(), "chosen");
    QVERIFY2(chosen.exitCode == 0, chosen.described.c_str());
    QVERIFY2(chosen.errors.find("no OpenGL") == std::string::npos, chosen.errors.c_str());
    QCOMPARE(fallback.shot.size(), QSize(PanelScreen::kWidth, PanelScreen::kHeight));
    QVERIFY(ColourCount(fallback.shot) > 8);
    QVERIFY(fallback.shot == chosen.shot);
}

void PanelTest::programWithoutDisplayPlatform_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("line");  // what stderr holds, all of it
    const QString choose =
        "; choose one with QT_QPA_PLATFORM (for example linuxfb, eglfs or offscreen)\n";
    QTest::newRow("X without a display")
        << QStringList{"QT_QPA_PLATFORM=xcb", "-DISPLAY"}
        << "vorel-panel: cannot open the display with Qt's platform \"xcb\": could not connect "
           "to display" +
               choose;
    QTest::newRow("no such platform")
        << QStringList{"QT_QPA_PLATFORM=nowhere"}
        << "vorel-panel: cannot open the display with Qt's platform \"nowhere\": Could not find "
           "the Qt platform plugin \"nowhere\" in \"\"" +
               choose;
    // The framebuffer platform opens, but with no screen.
    QTest::newRow("framebuffer not there")
        << QStringList{"QT_QPA_PLATFORM=linuxfb:fb=/nonexistent/fb0"}
        << "vorel-panel: cannot open the display with Qt's platform "
           "\"linuxfb:fb=/nonexistent/fb0\": Failed to open framebuffer /nonexistent/fb0 (No "
           "such file or directory); linuxfb: Failed to initialize screen" +
               choose;
}

void PanelTest::programWithoutDisplayPlatform() {
    QFETCH(QStringList, environment);
    QFETCH(QString, line);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Qt's note on a missing runtime folder is not the panel's to say.
    const ProgramRun run = RunProgram(environment + QStringList{"XDG_RUNTIME_DIR=" + folder.path()},
                                      folder.path(), "run");
    QVERIFY2(run.exitCode == 4, run.described.c_str());
    QCOMPARE(QString::fromStdString(run.errors), line);
    QVERIFY(run.shot.isNull());
}

void PanelTest::programPlaysScenarioAndSavesWindow() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString scenario = folder.filePath("mismatch.scenario");
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "set \"Substrate Label Ribbon\" 7\nset \"MediaMismatch\" True\n"
        "expect error \"Memory media and ribbon mismatch\" Active|7|7\n");
    file.close();
    const QString shot = folder.filePath("shot.png");
    TestProcess program(
        {VOREL_PANEL_PROGRAM, "--plugin", VOREL_PLUGIN_FILE, "--simulator", VOREL_SIMULATOR_BINARY,
         "--scenario", scenario.toStdString(), "--screenshot", shot.toStdString()},
        false);
    QVERIFY(program.WaitExit(std::chrono::seconds(120)));
    QVERIFY2(program.ExitCode() == 0, program.Describe().c_str());
    const QImage image(shot);
    QCOMPARE(image.size(), QSize(PanelScreen::kWidth, PanelScreen::kHeight));
    QVERIFY(ColourCount(image) > 8);
}

void PanelTest::programCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // a piece of stdout, else of stderr
    QTest::newRow("help") << QStringList{"--help"} << 0 << QString("usage: vorel-panel");
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QString("vorel-panel " VOREL_VERSION);
    QTest::newRow("screenshot without file")
        << QStringList{"--screenshot"} << 2 << QString("--screenshot needs a value");
    QTest::newRow("screenshot twice") << QStringList{"--screenshot", "a.png", "--screenshot=b.png"}
                                      << 2 << QString("--screenshot given twice");
    // vorel-host's options that the panel would not act on are refused in one line, whatever
    // else is given.
    const struct {
        QStringList arguments;
        const char* refusal;
    } hostOnly[] = {
        {{"--json"}, "--json is an option of vorel-host; the panel shows a window"},
        {{"--list-errors"}, "--list-errors is an option of vorel-host; the panel shows a window"},
        {{"--list-properties"},
         "--list-properties is an option of vorel-host; the panel shows a window"},
        {{"--watch"}, "--watch is an option of vorel-host; the panel shows a window"},
        {{"--watch", "--scenario", "a.scenario"},
         "--watch is an option of vorel-host; the panel shows a window"},
        {{"--mqtt", "localhost"},
         "--mqtt is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--watch", "--mqtt", "localhost"},
         "--watch is an option of vorel-host; the panel shows a window"},
        {{"--printer-id", "line-4"},
         "--printer-id is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--mqtt-prefix=plant"},
         "--mqtt-prefix is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--mqtt-credentials", "c"},
         "--mqtt-credentials is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--mqtt-cafile", "ca.pem"},
         "--mqtt-cafile is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--mqtt-certfile", "c.pem"},
         "--mqtt-certfile is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--mqtt-keyfile", "k.pem"},
         "--mqtt-keyfile is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--homeassistant"},
         "--homeassistant is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--homeassistant", "ha", "--forget"},
         "--homeassistant is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--forget"},
         "--forget is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--metrics", "127.0.0.1:9470"},
         "--metrics is an option of vorel-host; the panel serves no metrics"},
        {{"--metrics-textfile", "v.prom"},
         "--metrics-textfile is an option of vorel-host; the panel serves no metrics"},
        {{"--history", "--journal", "j.db"},
         "--history is an option of vorel-host; the panel shows a window"},
    };
    for (const auto& c : hostOnly) {
        QTest::newRow(qPrintable("refused " + c.arguments.join(' ')))
            << c.arguments << 2
            << QString("vorel-panel: ") + c.refusal + "\nTry 'vorel-panel --help'.\n";
    }
    QTest::newRow("help before a refused option")
        << QStringList{"--mqtt", "localhost", "--help"} << 0 << QString("usage: vorel-panel");
    QTest::newRow("host options still checked")
        << QStringList{"--tcp", "10.1.2.3:80"} << 2 << QString("loopback address only");
    QTest::newRow("missing scenario")
        << QStringList{"--plugin", VOREL_PLUGIN_FILE, "--scenario", "/nonexistent.scenario"} << 2
        << QString("nothing was started");
    // The inputs are checked as vorel-host checks them.
    QTest::newRow("restart against a running server")
        << QStringList{"--plugin",   VOREL_PLUGIN_FILE,
                       "--socket",   "/nonexistent.sock",
                       "--scenario", VOREL_SOURCE_DIR "/examples/reconnect.scenario"}
        << 2
        << QString(
               "reconnect.scenario:9: restart printer needs the simulator started by the host "
               "program (run without --socket and --tcp)");
    // The session's problems name the program that has them.
    QTest::newRow("missing simulator")
        << QStringList{"--plugin", VOREL_PLUGIN_FILE, "--simulator", "/nonexistent/simulator"} << 2
        << QString("vorel-panel: no printer simulator at /nonexistent/simulator");
}

void PanelTest::programCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    std::vector<std::string> command = {VOREL_PANEL_PROGRAM};
    for (const QString& argument : arguments) command.push_back(argument.toStdString());
    TestProcess program(command, false);
    QVERIFY(program.WaitExit(std::chrono::seconds(60)));
    QVERIFY2(program.ExitCode() == exitCode, program.Describe().c_str());
    const std::string seen = exitCode == 0 ? program.Output() : program.Errors();
    QVERIFY2(seen.find(output.toStdString()) != std::string::npos, seen.c_str());
}

QTEST_MAIN(PanelTest)
#include "panel_test.moc"
