// vorel-panel's window, off screen, against the real printer simulator: what the screen shows
// for standing errors, acknowledged or not, real mouse clicks on the answer buttons, the link to
// the printer and the answers refused while it is away, and screenshots of five states. The
// program itself is started with TestProcess, not QProcess, whose way of starting a child the
// ARM emulator does not carry out.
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
#include <optional>
#include <string>
#include <vector>

#include "errors/error_reference.h"
#include "errors/error_texts.h"
#include "errors/raised_errors.h"
#include "errors/state_value.h"
#include "journal/alarm_journal.h"
#include "journal/history_report.h"
#include "panel/panel_screen.h"
#include "scenario/printer_control.h"
#include "scenario/scenario_reader.h"
#include "scenario/scenario_runner.h"
#include "session/connection_event.h"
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
const QString kOverTemperature = "87B28400-0A44-4DF6-8228-77F1019F2061";
const QString kCutterReminder = "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F";
const QString kMediaUsedUp = "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB";
const QString kRibbonUsedUp = "EEA84D76-8199-41C0-930F-231753C87BB2";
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
    const StartResult started = panel->screen.Start();
    if (!started.Running()) {
        qWarning("the panel did not start: %s", started.problem.c_str());
        return nullptr;
    }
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

// The faults' list and column, or the reminders'.
struct Column {
    QString column;
    QString list;
};
const Column kFaults = {"faultColumn", "faultList"};
const Column kReminders = {"reminderColumn", "reminderList"};

// Clicks the pager's button (moreAbove, moreBelow) until it has nothing more that way, each time
// waiting for the list to move; each card seen wholly in view on the way is added to *seen and
// handed to check. False when a click did not move the list.
bool PageToEnd(PanelScreen& screen, const QString& button, QSet<QString>* seen = nullptr,
               const Column& column = kFaults, const std::function<void(QQuickItem*)>& check = {}) {
    QQuickItem* pager = FindItem(Item(screen, column.column), "pager");
    QQuickItem* press = FindItem(pager, button);
    QQuickItem* list = Item(screen, column.list);
    for (int page = 0; page < 30; ++page) {
        for (QQuickItem* card : CardsInView(screen, column.list)) {
            if (seen != nullptr) seen->insert(GuidOf(card));
            if (check) check(card);
        }
        if (!OnScreen(press) || !press->isEnabled()) return true;
        const qreal before = list->property("contentY").toReal();
        Click(press);
        if (!QTest::qWaitFor([&] { return list->property("contentY").toReal() != before; },
                             kShowMs)) {
            qWarning() << column.list << button << "did not move the list from" << before << "of"
                       << list->property("contentHeight").toReal() << "in" << list->height()
                       << TextOf(FindItem(pager, "shownRange")) << TextOf(press);
            return false;
        }
    }
    return false;
}

// Clicks the faults' pager down until found() holds, each time waiting for the list to move.
bool PageDownUntil(PanelScreen& screen, const std::function<bool()>& found) {
    QQuickItem* press = FindItem(FindItem(Item(screen, "faultColumn"), "pager"), "moreBelow");
    QQuickItem* list = Item(screen, "faultList");
    for (int page = 0; page < 30; ++page) {
        if (found()) return true;
        if (!OnScreen(press) || !press->isEnabled()) return false;
        const qreal before = list->property("contentY").toReal();
        Click(press);
        if (!QTest::qWaitFor([&] { return list->property("contentY").toReal() != before; },
                             kShowMs)) {
            return false;
        }
    }
    return found();
}

// The error's card waits for an answer with its buttons grey and the reason beside them, and an
// answer given all the same (through the board, as a grey button takes no press) is refused
// with the session's link word, one of links: the state and the card stay as they were,
// unanswered.
bool AnswersRefusedOnScreen(PanelScreen& screen, const QString& guid, const QStringList& links,
                            const QString& reason) {
    const QString state = StateOf(screen, guid);
    QQuickItem* card = Card(screen, guid);
    QQuickItem* ok = FindItem(card, "answer_OK");
    QQuickItem* again = FindItem(card, "answer_Reactivate");
    if (!QTest::qWaitFor([&] { return OnScreen(ok) && !ok->isEnabled() && !again->isEnabled(); },
                         kShowMs)) {
        qWarning() << "the buttons are not grey";
        return false;
    }
    if (TextIn(card, "answersRefused") != reason) {
        qWarning() << "the reason beside the buttons:" << TextIn(card, "answersRefused");
        return false;
    }
    QSignalSpy refused(&screen.Board(), &ErrorBoard::answerRefused);
    screen.Board().answer(guid, "OK");
    const QRegularExpression expected("^the printer is (" + links.join('|') +
                                      "): the answer was not applied$");
    if (refused.count() != 1 || !expected.match(refused.at(0).at(0).toString()).hasMatch()) {
        qWarning() << "refused" << refused.count()
                   << "times:" << (refused.isEmpty() ? QString() : refused.at(0).at(0).toString());
        return false;
    }
    QTest::qWait(200);
    const ShownError* shown = screen.Board().Faults().Find(guid);
    if (StateOf(screen, guid) != state || shown == nullptr || shown->acknowledged ||
        !shown->answered.isEmpty() || !OnScreen(Card(screen, guid))) {
        qWarning() << "the refused answer changed" << StateOf(screen, guid);
        return false;
    }
    return true;
}

// The error's card takes answers again: its buttons can be pressed, and no reason stands.
bool AnswersTakenOnScreen(PanelScreen& screen, const QString& guid) {
    return QTest::qWaitFor(
        [&] {
            QQuickItem* card = Card(screen, guid);
            QQuickItem* ok = FindItem(card, "answer_OK");
            return OnScreen(ok) && ok->isEnabled() && !OnScreen(FindItem(card, "answersRefused"));
        },
        kShowMs);
}

// All 24 errors raised at once, once the printer is connected, as the session's snapshot would
// hold them: raised a second apart in the plugin's order, the mismatch with its ribbon numbers.
// True once the screen counts them.
bool RaiseEveryError(PanelScreen& screen) {
    if (!QTest::qWaitFor([&] { return screen.Board().link() == "connected"; }, kShowMs)) {
        return false;
    }
    const auto start = std::chrono::system_clock::now();
    std::vector<ErrorStanding> standings;
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        ErrorStanding standing;
        standing.error =
            std::make_shared<const ErrorDescription>(DescribeError(i, kErrorReference[i]));
        standing.known = true;
        standing.value = standing.error->IsReminder() ? "Active" : "Active|42|42";
        standing.state = ParseStateValue(standing.value);
        standing.since = start + std::chrono::seconds(i);
        standing.raisedAt = standing.since;
        standings.push_back(standing);
    }
    RaisedErrors now;
    now.ErrorsKnown(std::move(standings));
    screen.Board().ErrorsKnown(now);
    return QTest::qWaitFor(
        [&] {
            return TextOf(Item(screen, "standingCount")) ==
                   "21 faults, 21 unacknowledged; 3 reminders";
        },
        kShowMs);
}

QSet<QString> GuidsOf(const ErrorListModel& model) {
    QSet<QString> guids;
    for (int row = 0; row < model.count(); ++row) guids.insert(model.At(row).guid);
    return guids;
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
    void boardShowsEachErrorAsItStands();
    void boardTakesAnswersOnlyWhileConnected();
    void mismatchShowsItsNumbersAboveOlderFaults();
    void reminderStandsApartAndItsAcknowledgementIsRemembered();
    void linkLostThenErrorsFollowThePrinterBack();
    void waitsForThePrinterAndShowsOnlyItsErrors();
    void programWithoutItsPrinter();
    void hungPrinterIsNotRespondingAndItsAnswersAreRefused();
    void screenshotsOfFiveStates();
    void crowdedScreenReachesAndAnswersEveryFault();
    void answeredCardSaysHowFromWhereByWhomAndWhen();
    void everyErrorFitsACompactCardAndIsPagedToAtEverySize();
    void wholeCardsThatOverflowArePaged();
    void showOpensTheHistoryOrACardWhole();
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

    QCOMPARE(TextOf(Item(screen, "standingCount")), QString("1 fault, 1 unacknowledged"));

    // Acknowledged, the door is still open: the card stays, quieter, saying who acknowledged it
    // in place of its buttons.
    Click(ok);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(screen, kDoorOpen), QString("OK"), kShowMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        Card(screen, kDoorOpen) && !FindItem(Card(screen, kDoorOpen), "answer_OK"), kShowMs);
    card = Card(screen, kDoorOpen);
    QVERIFY(OnScreen(card));
    QVERIFY(card->property("acknowledged").toBool());
    QVERIFY(!FindItem(card, "answer_Reactivate"));
    QVERIFY2(QRegularExpression("^Acknowledged \u201cOK\u201d from the panel at "
                                "\\d\\d:\\d\\d:\\d\\d$")
                 .match(TextIn(card, "answered"))
                 .hasMatch(),
             qPrintable(TextIn(card, "answered")));
    QCOMPARE(TextIn(card, "title"), QString("Print head door open"));
    QCOMPARE(TextOf(Item(screen, "standingCount")), QString("1 fault, 0 unacknowledged"));
    QVERIFY(!OnScreen(Item(screen, "noErrors")));

    // The door closes on the failed job: the acknowledged fault clears and its card goes, the
    // job error comes up and the detector's cancel request reaches the printer.
    QVERIFY(PlayUntilShown(screen,
                           "set \"Printhead Open Error\" False\n"
                           "expect error \"Print Job Error\" Active\n"
                           "expect request \"Cancel Printing\" True\n"
                           "expect printer \"Cancel Printing\" True\n",
                           kPrintJob));
    QCOMPARE(TextIn(Card(screen, kPrintJob), "title"), QString("Print job failed"));
    QCOMPARE(StateOf(screen, kDoorOpen), QString("Inactive"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kDoorOpen) == nullptr, kShowMs);
    QTRY_COMPARE_WITH_TIMEOUT(TextOf(Item(screen, "standingCount")),
                              QString("1 fault, 1 unacknowledged"), kShowMs);
}

namespace {

size_t IndexOf(const char* name) {
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        if (std::string(kErrorReference[i].name) == name) return i;
    }
    qFatal("no error named %s", name);
    return 0;
}

// Every error of the reference, known and Inactive, as a session's snapshot holds them.
RaisedErrors EveryErrorInactive() {
    std::vector<ErrorStanding> standings;
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        ErrorStanding standing;
        standing.error =
            std::make_shared<const ErrorDescription>(DescribeError(i, kErrorReference[i]));
        standing.known = true;
        standing.value = "Inactive";
        standing.state = ParseStateValue(standing.value);
        standing.since = std::chrono::system_clock::now() - std::chrono::hours(1);
        standings.push_back(standing);
    }
    RaisedErrors now;
    now.ErrorsKnown(std::move(standings));
    return now;
}

// The news of the named error's state becoming value, raised secondsAgo (while it stands), with
// its occurrence's latest answer.
ErrorNews NewsOf(const RaisedErrors& now, const char* name, const std::string& value,
                 int secondsAgo, std::optional<AnswerNote> answer = std::nullopt) {
    const ErrorStanding& standing = now.errors[IndexOf(name)];
    ErrorNews news;
    news.error = standing.error;
    news.value = value;
    news.before = standing.state;
    news.now = ParseStateValue(value);
    news.time = std::chrono::system_clock::now();
    if (news.Phase() != StatePhase::Inactive) {
        news.raisedAt = standing.raisedAt.value_or(news.time - std::chrono::seconds(secondsAgo));
        news.answer = std::move(answer);
    }
    return news;
}

AnswerNote Note(const std::string& word, AnswerOrigin origin) {
    return AnswerNote{word, std::move(origin), std::chrono::system_clock::now()};
}

QStringList WordsOf(const ShownError& shown) {
    QStringList words;
    for (const QVariant& answer : shown.answers) words << answer.toMap()["word"].toString();
    return words;
}

// A board of its own, with no window and no session: told the news, it is checked once its
// thread has applied them.
struct LoneBoard {
    ErrorBoard board{[](const ErrorDescription&, const std::string&) { return Done(); }};
    RaisedErrors now = EveryErrorInactive();

    bool Tell(const ErrorNews& news) {
        now.Apply(news);
        QSignalSpy applied(&board, &ErrorBoard::stateApplied);
        board.StateChanged(news, now);
        return applied.wait(kShowMs);
    }
};

}  // namespace

// Each way an error stands, on the board: whether it has a card, in which order, marked
// acknowledged or not, with which line and which buttons, and the header's counts.
void PanelTest::boardShowsEachErrorAsItStands() {
    LoneBoard lone;
    ErrorBoard& board = lone.board;
    const QString time = "at \\d\\d:\\d\\d:\\d\\d";
    const struct {
        const char* name;
        std::string value;
        int secondsAgo;
        std::optional<AnswerNote> answer;
        bool acknowledged;
        QString line;  // a pattern; empty: no line
    } cases[] = {
        {"Sensor media out", "Active", 50, std::nullopt, false, ""},
        // Checked again and still there, or an answer the plugin could not act on: the screen
        // waits for an answer again, and says which one came.
        {"Sensor cutter cannot find home", "Reactivate", 40,
         Note("Reactivate", AnswerOrigin{"panel", "", "", ""}), false,
         "^Answered \u201cCheck again\u201d from the panel " + time + "$"},
        {"Sensor Thermistor over temperature", "ResponseError", 45,
         Note("OK", AnswerOrigin{"mqtt", "", "", "a1"}), false,
         "^Answered \u201cOK\u201d from MQTT " + time + "$"},
        // Acknowledged: by whom from where, or, for a word no entrance of ours wrote, only when.
        {"Sensor leading edge jam", "OK", 30,
         Note("OK", AnswerOrigin{"mqtt", "night shift", "on my way", "a2"}), true,
         "^Acknowledged \u201cOK\u201d from MQTT by night shift " + time +
             ": \u201con my way\u201d$"},
        {"Sensor ribbon out", "Cancel", 20, Note("OK", AnswerOrigin{"panel", "", "", ""}), true,
         "^Acknowledged \u201cCancel\u201d " + time + "$"},
        {"Full disk user error", "OK", 10, std::nullopt, true,
         "^Acknowledged \u201cOK\u201d " + time + "$"},
        {"Sensor Thermistor under temperature", "Inactive", 0, std::nullopt, false, ""},
        {"Cutter Maintenance reminder", "Active", 5, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        QVERIFY(lone.Tell(NewsOf(lone.now, c.name, c.value, c.secondsAgo, c.answer)));
    }
    for (const auto& c : cases) {
        const QString guid = kErrorReference[IndexOf(c.name)].guid;
        const ShownError* shown = board.Faults().Find(guid);
        if (shown == nullptr) shown = board.Reminders().Find(guid);
        if (c.value == "Inactive") {
            QVERIFY2(shown == nullptr, c.name);
            continue;
        }
        QVERIFY2(shown, c.name);
        QCOMPARE(shown->acknowledged, c.acknowledged);
        QCOMPARE(shown->state, QString::fromStdString(c.value));
        QVERIFY2(c.line.isEmpty() ? shown->answered.isEmpty()
                                  : QRegularExpression(c.line).match(shown->answered).hasMatch(),
                 qPrintable(QString(c.name) + ": " + shown->answered));
        // Someone has seen an acknowledged one: no answer is asked of it.
        const QStringList buttons = c.acknowledged               ? QStringList()
                                    : shown->error->IsReminder() ? QStringList{"OK"}
                                                                 : QStringList{"OK", "Reactivate"};
        QCOMPARE(WordsOf(*shown), buttons);
    }
    // Those that wait for an answer first, each group newest first.
    const auto order = [&] {
        QStringList names;
        for (int row = 0; row < board.Faults().count(); ++row) {
            names << QString::fromStdString(board.Faults().At(row).error->name);
        }
        return names;
    };
    QCOMPARE(order(),
             QStringList({"Sensor cutter cannot find home", "Sensor Thermistor over temperature",
                          "Sensor media out", "Full disk user error", "Sensor ribbon out",
                          "Sensor leading edge jam"}));
    QCOMPARE(board.standingText(), QString("6 faults, 3 unacknowledged; 1 reminder"));
    QVERIFY(!board.quiet());

    // Acknowledged, the cutter goes down among the acknowledged, where its occurrence's age puts
    // it; the jam clears and goes.
    QVERIFY(lone.Tell(NewsOf(lone.now, "Sensor cutter cannot find home", "OK", 40,
                             Note("OK", AnswerOrigin{"scenario", "", "", ""}))));
    QVERIFY(lone.Tell(NewsOf(lone.now, "Sensor leading edge jam", "Inactive", 0)));
    QCOMPARE(order(), QStringList({"Sensor Thermistor over temperature", "Sensor media out",
                                   "Full disk user error", "Sensor ribbon out",
                                   "Sensor cutter cannot find home"}));
    QVERIFY(QRegularExpression("^Acknowledged \u201cOK\u201d from a scenario " + time + "$")
                .match(board.Faults()
                           .Find(kErrorReference[IndexOf("Sensor cutter cannot find home")].guid)
                           ->answered)
                .hasMatch());
    QCOMPARE(board.standingText(), QString("5 faults, 2 unacknowledged; 1 reminder"));

    // Raised again after it cleared: a new occurrence, on top, waiting for an answer.
    QVERIFY(lone.Tell(NewsOf(lone.now, "Sensor leading edge jam", "Active", 0)));
    QCOMPARE(order().first(), QString("Sensor leading edge jam"));
    QVERIFY(board.Faults().At(0).answered.isEmpty());
    QCOMPARE(board.standingText(), QString("6 faults, 3 unacknowledged; 1 reminder"));

    // Nothing stands: no count, a quiet screen.
    for (const auto& c : cases) QVERIFY(lone.Tell(NewsOf(lone.now, c.name, "Inactive", 0)));
    QCOMPARE(board.standingText(), QString());
    QVERIFY(board.quiet());
}

// The buttons follow the link: answers are taken only while the printer is connected, and the
// reason stands beside the grey buttons otherwise.
void PanelTest::boardTakesAnswersOnlyWhileConnected() {
    LoneBoard lone;
    ErrorBoard& board = lone.board;
    const struct {
        ConnectionEvent::Kind kind;
        PrinterLink link;
        const char* refusal;  // empty: answers are taken
    } cases[] = {
        {ConnectionEvent::Kind::Unreachable, PrinterLink::Unreachable,
         "Printer unreachable: answers are refused"},
        {ConnectionEvent::Kind::Connected, PrinterLink::Connected, ""},
        {ConnectionEvent::Kind::Unresponsive, PrinterLink::Unresponsive,
         "Printer not responding: answers are refused"},
        {ConnectionEvent::Kind::Responding, PrinterLink::Connected, ""},
        {ConnectionEvent::Kind::Lost, PrinterLink::Reconnecting,
         "Printer connection lost: answers are refused"},
        {ConnectionEvent::Kind::Restored, PrinterLink::Connected, ""},
    };
    QVERIFY(!board.answering());
    QCOMPARE(board.refusalText(), QString("Printer not connected yet: answers are refused"));
    for (const auto& c : cases) {
        ConnectionEvent event;
        event.kind = c.kind;
        event.link = c.link;
        QSignalSpy changed(&board, &ErrorBoard::linkChanged);
        board.LinkChanged(event, lone.now);
        QVERIFY(changed.wait(kShowMs));
        QCOMPARE(board.answering(), c.link == PrinterLink::Connected);
        QCOMPARE(board.refusalText(), QString(c.refusal));
    }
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

    QVERIFY(AnswersTakenOnScreen(screen, kMediaOut));

    // While the printer is away its answers are refused, and the buttons say so.
    printer.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("reconnecting"), kLinkMs);
    QVERIFY(TextIn(Item(screen, "header"), "linkText").contains("lost"));
    // The session may give up its first attempts meanwhile.
    QVERIFY(AnswersRefusedOnScreen(screen, kMediaOut, {"reconnecting", "unreachable"},
                                   "Printer connection lost: answers are refused"));
    // Still gone after a few attempts.
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("unreachable"), kLinkMs);
    QVERIFY(TextIn(Item(screen, "header"), "linkText").contains("unreachable"));
    QVERIFY(AnswersRefusedOnScreen(screen, kMediaOut, {"unreachable"},
                                   "Printer unreachable: answers are refused"));
    QVERIFY(QDir().mkpath(VOREL_SCREENSHOT_DIR));
    QVERIFY(screen.Grab().save(QString(VOREL_SCREENSHOT_DIR) + "/panel-unreachable.png", "PNG"));

    // The printer comes back without its media fault, and the screen follows it.
    started = printer.Start(10000);
    QVERIFY2(started.Ok(), started.Problem().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kLinkMs);
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    QVERIFY(AnswersTakenOnScreen(screen, kMediaOut));
    panel.reset();
    printer.Stop();
}

// A printer simulator on socket whose values at start are set by the script's lines.
std::unique_ptr<TestProcess> StartPrinter(const QTemporaryDir& folder, const std::string& socket,
                                          const std::string& script) {
    const QString path = folder.filePath("printer.script");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
    file.write(script.c_str());
    file.close();
    auto printer = std::make_unique<TestProcess>(
        std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket, "--script",
                                 path.toStdString()},
        true);
    if (!printer->WaitForOutput("listening on ", std::chrono::milliseconds(kShowMs))) {
        return nullptr;
    }
    return printer;
}

// The program's standard error without what Qt says of the test's environment (no
// XDG_RUNTIME_DIR where the tests run).
QString OwnErrors(const TestProcess& program) {
    QStringList lines = QString::fromStdString(program.Errors()).split('\n');
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& line) {
                                   return line.startsWith("QStandardPaths: XDG_RUNTIME_DIR");
                               }),
                lines.end());
    return lines.join('\n');
}

// The raised faults as the board holds them, in its order.
QStringList FaultGuids(PanelScreen& screen) {
    QStringList guids;
    for (int i = 0; i < screen.Board().Faults().count(); ++i) {
        guids << screen.Board().Faults().At(i).guid;
    }
    return guids;
}

// Started before its printer, the screen says it waits and shows no error, also once the
// printer counts as unreachable; then exactly the printer's errors; and when the printer comes
// back with other values, the errors follow them.
void PanelTest::waitsForThePrinterAndShowsOnlyItsErrors() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string socket =
        "@vorel-panel-late-" + std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    HostOptions options = Options();
    options.simulator.clear();
    options.socketPath = socket;
    options.connectTimeout = 300;
    auto panel = std::make_unique<Panel>(options);
    PanelScreen& screen = panel->screen;
    QVERIFY(screen.Start(PrinterWait::InBackground).Running());
    QVERIFY(screen.Board().waiting());
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("unreachable"), kLinkMs);
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Item(screen, "waitingForPrinter")), kShowMs);
    QVERIFY(!OnScreen(Item(screen, "noErrors")));
    QVERIFY(screen.Board().waiting());
    QCOMPARE(FaultGuids(screen), QStringList());
    QCOMPARE(screen.Board().Reminders().count(), 0);

    // The printer arrives with its media used up and its ribbon full.
    std::unique_ptr<TestProcess> printer =
        StartPrinter(folder, socket, "set \"Substrate Remaining\" 0\n");
    QVERIFY(printer);
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kLinkMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.Board().waiting(), kShowMs);
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Card(screen, kMediaUsedUp)), kShowMs);
    QVERIFY(!OnScreen(Item(screen, "waitingForPrinter")));
    QCOMPARE(FaultGuids(screen), QStringList({kMediaUsedUp}));

    // It goes away, and comes back refilled with media but out of ribbon.
    printer->Signal(SIGKILL);
    QVERIFY(printer->WaitExit(std::chrono::milliseconds(kLinkMs)));
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("reconnecting"), kLinkMs);
    QCOMPARE(FaultGuids(screen), QStringList({kMediaUsedUp}));
    printer = StartPrinter(folder, socket, "set \"Ribbon Remaining (mils)\" 0\n");
    QVERIFY(printer);
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kLinkMs);
    QTRY_COMPARE_WITH_TIMEOUT(FaultGuids(screen), QStringList({kRibbonUsedUp}), kShowMs);
    panel.reset();
    printer->Signal(SIGTERM);
    QVERIFY(printer->WaitExit(std::chrono::milliseconds(kLinkMs)));
}

// The program without its printer: a scenario, which needs it, ends within the connect
// time-out with one line; the screen alone saves the picture of its wait.
void PanelTest::programWithoutItsPrinter() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string socket = folder.filePath("nobody.sock").toStdString();
    TestProcess scenario(
        {VOREL_PANEL_PROGRAM, "--plugin", VOREL_PLUGIN_FILE, "--socket", socket,
         "--connect-timeout", "300", "--scenario", VOREL_SOURCE_DIR "/examples/supplies.scenario"},
        false);
    QVERIFY(scenario.WaitExit(std::chrono::seconds(60)));
    QVERIFY2(scenario.ExitCode() == 3, scenario.Describe().c_str());
    QCOMPARE(
        OwnErrors(scenario),
        QString::fromStdString("vorel-panel: cannot reach the printer server at unix:" + socket +
                               ": No such file or directory (tried for 300 ms, see "
                               "--connect-timeout)\n"));
    QCOMPARE(QString::fromStdString(scenario.Output()), QString());

    const QString shot = folder.filePath("waiting.png");
    TestProcess screen({VOREL_PANEL_PROGRAM, "--plugin", VOREL_PLUGIN_FILE, "--socket", socket,
                        "--connect-timeout", "300", "--screenshot", shot.toStdString()},
                       false);
    QVERIFY(screen.WaitExit(std::chrono::seconds(60)));
    QVERIFY2(screen.ExitCode() == 0, screen.Describe().c_str());
    QCOMPARE(OwnErrors(screen), QString());
    const QImage image(shot);
    QCOMPARE(image.size(), QSize(PanelScreen::kWidth, PanelScreen::kHeight));
    QVERIFY(ColourCount(image) > 8);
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
    QVERIFY(AnswersRefusedOnScreen(screen, kMediaOut, {"unresponsive"},
                                   "Printer not responding: answers are refused"));

    QCOMPARE(::kill(printer.Pid(), SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.Board().link(), QString("connected"), kLinkMs);
    QVERIFY(AnswersTakenOnScreen(screen, kMediaOut));
    QSignalSpy refused(&screen.Board(), &ErrorBoard::answerRefused);
    Click(FindItem(Card(screen, kMediaOut), "answer_OK"));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(screen, kMediaOut), QString("OK"), kShowMs);
    QTRY_VERIFY_WITH_TIMEOUT(screen.Board().Faults().Find(kMediaOut)->acknowledged, kShowMs);
    QCOMPARE(refused.count(), 0);
    panel.reset();
    printer.Stop();
}

void PanelTest::screenshotsOfFiveStates() {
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

    // The door acknowledged and still open, under a fault that came up since.
    Click(FindItem(Card(screen, kDoorOpen), "answer_OK"));
    QVERIFY(PlayUntilShown(screen,
                           "expect error \"Switch door open while printing\" OK\n"
                           "set \"Printhead Overtemp Error\" True\n"
                           "expect error \"Sensor Thermistor over temperature\" Active\n",
                           kOverTemperature));
    QTRY_VERIFY_WITH_TIMEOUT(screen.Board().Faults().At(1).acknowledged, kShowMs);
    shoot("panel-acknowledged.png");

    QVERIFY(Play(screen,
                 "set \"Printhead Overtemp Error\" False\n"
                 "set \"Print Job Error\" False\n"
                 "set \"Printhead Open Error\" False\n"
                 "set \"Substrate Label Ribbon\" 42\n"
                 "set \"MediaMismatch\" True\n"
                 "expect error \"Memory media and ribbon mismatch\" Active|42|42\n"
                 "expect error \"Switch door open while printing\" Inactive\n"
                 "expect error \"Sensor Thermistor over temperature\" Inactive\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kDoorOpen) == nullptr &&
                                 Card(screen, kOverTemperature) == nullptr &&
                                 Card(screen, kMismatch),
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
    QTRY_COMPARE_WITH_TIMEOUT(TextOf(Item(screen, "standingCount")),
                              QString("9 faults, 9 unacknowledged; 1 reminder"), kShowMs);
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

    // Each is answered by a finger on its own button, the lowest that waits first, reached by
    // paging down from the top. An acknowledged fault stays, below those that wait and without
    // buttons, until it clears; the two whose answer ends them go.
    QQuickItem* list = Item(screen, "faultList");
    for (int waiting = 9; waiting > 0; --waiting) {
        const ShownError& lowest = screen.Board().Faults().At(waiting - 1);
        QVERIFY(!lowest.acknowledged);
        const QString guid = lowest.guid;
        QVERIFY(PageToEnd(screen, "moreAbove"));
        const auto button = [&] { return FindItem(Card(screen, guid), "answer_OK"); };
        QVERIFY(PageDownUntil(screen, [&] { return InView(button(), list); }));
        QQuickItem* ok = button();
        QVERIFY(ok->height() >= 48 && ok->width() >= 48);
        Click(ok);
        QTRY_COMPARE_WITH_TIMEOUT(screen.Board().Counts().faultsUnacknowledged, size_t(waiting - 1),
                                  kShowMs);
        QVERIFY(StateOf(screen, guid) != "Active");
        const ShownError* shown = screen.Board().Faults().Find(guid);
        QVERIFY(shown == nullptr || shown->acknowledged);
    }
    const QStringList endedByAnswer = {"015C34D2-EE1F-460E-8769-DFED83794B47",
                                       "F64CAD18-53C3-4659-95AC-A0AAFC0C117D"};
    QCOMPARE(screen.Board().Faults().count(), 7);
    for (int row = 0; row < 7; ++row) {
        QVERIFY(screen.Board().Faults().At(row).acknowledged);
        QVERIFY(!endedByAnswer.contains(screen.Board().Faults().At(row).guid));
    }
    QTRY_COMPARE_WITH_TIMEOUT(TextOf(Item(screen, "standingCount")),
                              QString("7 faults, 0 unacknowledged; 1 reminder"), kShowMs);
    QVERIFY(!OnScreen(Item(screen, "noFaults")));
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

// The 24 errors at once, at the display sizes the panel is made for: on a compact card every
// title is whole on at most two lines and the remedy's line is its first action, and the pagers
// of both columns bring every card wholly into view with finger-wide buttons.
void PanelTest::everyErrorFitsACompactCardAndIsPagedToAtEverySize() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QVERIFY(RaiseEveryError(screen));
    const ErrorBoard& board = screen.Board();
    const auto check = [&](QQuickItem* card) {
        const QString guid = GuidOf(card);
        const ShownError* shown = board.Faults().Find(guid);
        if (shown == nullptr) shown = board.Reminders().Find(guid);
        QVERIFY(shown);
        QQuickItem* title = FindItem(card, "title");
        QCOMPARE(TextIn(card, "title"), shown->title);
        QVERIFY2(
            !title->property("truncated").toBool() && title->property("lineCount").toInt() <= 2,
            qPrintable(shown->title));
        QVERIFY(!OnScreen(FindItem(card, "body")));
        const QString action = TextIn(card, "remedy");
        QCOMPARE(action, QString::fromStdString(FirstAction(shown->remedy.toStdString())));
        QVERIFY2(!action.isEmpty() && !action.endsWith(':'), qPrintable(shown->remedy));
    };
    for (const QSize size : {QSize(800, 480), QSize(1024, 600), QSize(1280, 800)}) {
        const QString at = QString("%1x%2").arg(size.width()).arg(size.height());
        screen.Window()->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(screen.Window()->size(), size, kShowMs);
        const qreal finger = 48 * std::min(size.width() / 800.0, size.height() / 480.0);
        for (const Column& column : {kFaults, kReminders}) {
            const ErrorListModel& model =
                column.list == kFaults.list ? board.Faults() : board.Reminders();
            QQuickItem* pager = FindItem(Item(screen, column.column), "pager");
            QTRY_VERIFY2_WITH_TIMEOUT(OnScreen(pager), qPrintable(at + " " + column.column),
                                      kShowMs);
            for (const char* button : {"moreAbove", "moreBelow"}) {
                QQuickItem* press = FindItem(pager, button);
                QTRY_VERIFY2_WITH_TIMEOUT(OnScreen(press) && press->height() >= finger - 0.5 &&
                                              press->width() >= finger - 0.5,
                                          qPrintable(at + " " + column.column + " " + button),
                                          kShowMs);
            }
            QVERIFY(PageToEnd(screen, "moreAbove", nullptr, column));
            QCOMPARE(GuidOf(CardsInView(screen, column.list).front()), model.At(0).guid);
            QSet<QString> seen;
            QVERIFY(PageToEnd(screen, "moreBelow", &seen, column, check));
            QVERIFY2(seen == GuidsOf(model), qPrintable(at + " " + column.column));
            QCOMPARE(GuidOf(CardsInView(screen, column.list).back()),
                     model.At(model.count() - 1).guid);
            QVERIFY(!FindItem(pager, "moreBelow")->isEnabled());
        }
    }
    // The media jam's card says what to do first, not the catalogue's heading.
    screen.Window()->resize(PanelScreen::kWidth, PanelScreen::kHeight);
    QCOMPARE(board.Faults().Find("A4217B36-0308-40C9-996A-285EC0E4459B")->action,
             QString("1. Manually move cutter to complete cut."));
}

// Two whole cards, each with the catalogue's steps and an answer, are taller than the screen:
// the pager shows, although they are too few for compact cards, and brings the lower one's
// buttons into view.
void PanelTest::wholeCardsThatOverflowArePaged() {
    auto panel = StartPanel();
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    const QString notFound = "23677645-C253-4505-BBF6-ECA16C1688B7";
    QVERIFY(PlayUntilShown(screen, kMediaOutSteps, kMediaOut));
    QVERIFY(PlayUntilShown(screen,
                           "set \"Error Finding Leading Edge\" True\n"
                           "expect error \"Sensor leading edge initialization failed\" Active\n",
                           notFound));
    QQuickItem* pager = FindItem(Item(screen, "faultColumn"), "pager");
    QQuickItem* list = Item(screen, "faultList");
    // Checked again: both stay raised, each card saying so.
    Click(FindItem(Card(screen, notFound), "answer_Reactivate"));
    QTRY_VERIFY_WITH_TIMEOUT(TextIn(Card(screen, notFound), "answered").startsWith("Answered"),
                             kShowMs);
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(pager), kShowMs);
    QVERIFY(PageToEnd(screen, "moreBelow"));
    QQuickItem* lower = FindItem(Card(screen, kMediaOut), "answer_Reactivate");
    QVERIFY(InView(lower, list));
    Click(lower);
    QTRY_VERIFY_WITH_TIMEOUT(
        TextOf(FindItem(Card(screen, kMediaOut), "answered")).startsWith("Answered"), kShowMs);
    QCOMPARE(StateOf(screen, kMediaOut), QString("Reactivate"));

    // Whole cards, taller together than the column: the pager stays, and each card in turn
    // comes wholly into view with its buttons.
    QVERIFY(OnScreen(pager));
    QVERIFY(OnScreen(FindItem(Card(screen, kMediaOut), "body")));
    QVERIFY(list->property("contentHeight").toReal() > Item(screen, "faultColumn")->height());
    QSet<QString> seen;
    QVERIFY(PageToEnd(screen, "moreAbove", &seen));
    QVERIFY(InView(FindItem(Card(screen, notFound), "answer_OK"), list));
    QVERIFY(!InView(Card(screen, kMediaOut), list));
    QCOMPARE(TextOf(FindItem(pager, "shownRange")), QString("1 of 2"));
    QVERIFY(PageToEnd(screen, "moreBelow", &seen));
    QCOMPARE(seen, QSet<QString>({notFound, kMediaOut}));
    QCOMPARE(TextOf(FindItem(pager, "shownRange")), QString("2 of 2"));

    // Acknowledged, the lower one stays until it clears; once it has, the other fits: no pager.
    Click(FindItem(Card(screen, kMediaOut), "answer_OK"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.Board().Faults().Find(kMediaOut)->acknowledged, kShowMs);
    QVERIFY(Play(screen,
                 "set \"Substrate Out Error\" False\n"
                 "expect error \"Sensor media out\" Inactive\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
    QTRY_VERIFY_WITH_TIMEOUT(!OnScreen(pager), kShowMs);
    QVERIFY(InView(Card(screen, notFound), list));
}

// --show, in the screen itself: a card by its number (the faults from the top, then the
// reminders) shown whole and in view, the history, and a number beyond the cards refused.
void PanelTest::showOpensTheHistoryOrACardWhole() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    HostOptions options = Options();
    options.journal = folder.filePath("journal.db").toStdString();
    auto panel = StartPanel(options);
    QVERIFY(panel);
    PanelScreen& screen = panel->screen;
    QVERIFY(RaiseEveryError(screen));
    const struct {
        uint32_t number;
        Column column;
        int row;
    } cards[] = {{1, kFaults, 0}, {2, kFaults, 1}, {21, kFaults, 20}, {23, kReminders, 1}};
    for (const auto& c : cards) {
        QVERIFY(screen.Show(PanelView{PanelView::Kind::Card, c.number}).Ok());
        const ErrorListModel& model =
            c.column.list == kFaults.list ? screen.Board().Faults() : screen.Board().Reminders();
        QQuickItem* card = Card(screen, model.At(c.row).guid);
        // A card taller than the list (the cutter's steps in the reminders' narrow column) shows
        // from its top.
        QQuickItem* list = Item(screen, c.column.list);
        QTRY_VERIFY2_WITH_TIMEOUT(InView(FindItem(card, "title"), list) &&
                                      InView(FindItem(card, "body"), list) &&
                                      (InView(card, list) || card->height() > list->height()),
                                  qPrintable(QString::number(c.number)), kShowMs);
        // The whole remedy, not its first action only.
        QCOMPARE(TextOf(FindItem(card, "remedy")), model.At(c.row).remedy);
        // One card of a column is whole at a time: the one above went back.
        if (c.number == 2) {
            QQuickItem* first = Card(screen, model.At(0).guid);
            QTRY_VERIFY_WITH_TIMEOUT(first != nullptr && !OnScreen(FindItem(first, "body")),
                                     kShowMs);
        }
    }
    const Status beyond = screen.Show(PanelView{PanelView::Kind::Card, 25});
    QCOMPARE(QString::fromStdString(beyond.Problem()),
             QString("--show card:25: only 24 errors are raised"));

    QVERIFY(!OnScreen(Item(screen, "historyView")));
    QVERIFY(screen.Show(PanelView{PanelView::Kind::History, 0}).Ok());
    QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Item(screen, "historyView")), kShowMs);
    QCOMPARE(TextOf(Item(screen, "historyProblem")), QString());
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
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(screen, kMediaOut), QString("OK"), kShowMs);
    QVERIFY(Play(screen,
                 "set \"Substrate Out Error\" False\n"
                 "expect error \"Sensor media out\" Inactive\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Card(screen, kMediaOut) == nullptr, kShowMs);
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
    // The screen as the scenario leaves it, then with --show: its one card whole, the history.
    const QString journal = folder.filePath("journal.db");
    const std::vector<std::vector<std::string>> shows = {
        {}, {"--show", "card:1"}, {"--journal", journal.toStdString(), "--show=history"}};
    std::vector<QImage> shots;
    for (const std::vector<std::string>& show : shows) {
        const QString shot = folder.filePath(QString("shot%1.png").arg(shots.size()));
        std::vector<std::string> command = {
            VOREL_PANEL_PROGRAM,    "--plugin",   VOREL_PLUGIN_FILE,      "--simulator",
            VOREL_SIMULATOR_BINARY, "--scenario", scenario.toStdString(), "--screenshot",
            shot.toStdString()};
        command.insert(command.end(), show.begin(), show.end());
        TestProcess program(command, false);
        QVERIFY(program.WaitExit(std::chrono::seconds(120)));
        QVERIFY2(program.ExitCode() == 0, program.Describe().c_str());
        shots.emplace_back(shot);
        QCOMPARE(shots.back().size(), QSize(PanelScreen::kWidth, PanelScreen::kHeight));
        QVERIFY(ColourCount(shots.back()) > 8);
    }
    // The one card is whole already, and stays so; the history covers it.
    QVERIFY(shots[0] == shots[1]);
    QVERIFY(shots[0] != shots[2]);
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
    QTest::newRow("show what")
        << QStringList{"--show", "sideways"} << 2
        << QString(
               "vorel-panel: --show takes history or card:N (N from 1), not \"sideways\"\n"
               "Try 'vorel-panel --help'.\n");
    QTest::newRow("show history without a journal")
        << QStringList{"--show", "history"} << 2
        << QString("--show history lists the journal's occurrences: give --journal FILE");
    // Known only once the printer is there: one line, and no screenshot.
    QTest::newRow("show a card that is not there")
        << QStringList{"--plugin",     VOREL_PLUGIN_FILE,
                       "--simulator",  VOREL_SIMULATOR_BINARY,
                       "--show",       "card:3",
                       "--screenshot", "/tmp/vorel-panel-no-card.png"}
        << 2 << QString("vorel-panel: --show card:3: no error is raised\n");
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
