#include "session/timeline_printer.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// News of an error whose body and remedy, where not empty, come from the printer's catalogue.
ErrorNews News(const std::string& name, const std::string& guid, const std::string& value,
               const std::string& body, const std::string& remedy) {
    auto error = std::make_shared<ErrorDescription>(DescribeError(0, guid, name, body, remedy));
    return ErrorNews{error,
                     value,
                     StateValue{},
                     ParseStateValue(value),
                     std::chrono::system_clock::now(),
                     std::nullopt,
                     std::nullopt,
                     0};
}

TEST(TimelinePrinterTest, RecordsCarryTypeTimeAndFieldsInOrder) {
    const auto when = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(1767323045678LL));  // 2026-01-02T03:04:05.678Z
    const JsonRecord record = JsonRecord("step")
                                  .Text("step", "answer \"X\" \xff")
                                  .Integer("line", 7)
                                  .Flag("ok", false)
                                  .List("parameters", {"4294967295", "a\\b"})
                                  .List("none", {});
    EXPECT_EQ(record.Line(when, 12.34),
              "{\"type\": \"step\", \"time\": \"2026-01-02T03:04:05.678Z\", \"time_ms\": 12.3, "
              "\"step\": \"answer \\\"X\\\" \\ufffd\", \"line\": 7, \"ok\": false, "
              "\"parameters\": [\"4294967295\", \"a\\\\b\"], \"none\": []}");
}

TEST(TimelinePrinterTest, StateRecordsHoldTheCatalogueTextsWhereThereAreAny) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(events, notes, true);
    timeline.State(News("Odd \"name\"", "GUID-1", "Active|7|7", "Body.", "Remedy.\nMore."));
    timeline.State(News("Plain", "GUID-2", "\xff", "", ""));
    std::istringstream lines(events.str());
    std::string first;
    std::string second;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    EXPECT_EQ(first.rfind("{\"type\": \"state\", \"time\": \"", 0), 0u) << first;
    EXPECT_NE(first.find("\"name\": \"Odd \\\"name\\\"\", \"guid\": \"GUID-1\", \"state\": "
                         "\"Active\", \"parameters\": [\"7\", \"7\"], \"body\": \"Body.\", "
                         "\"remedy\": \"Remedy.\\nMore.\"}"),
              std::string::npos)
        << first;
    EXPECT_NE(second.find("\"state\": \"\\ufffd\", \"parameters\": []}"), std::string::npos)
        << second;
    EXPECT_EQ(second.find("body"), std::string::npos) << second;
}

TEST(TimelinePrinterTest, JsonModeKeepsNotesOffTheEventStream) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(events, notes, true);
    timeline.Note("connected");
    timeline.State(News("E", "G", "Inactive", "", ""));
    timeline.Problem("trouble");
    const std::string text = events.str();
    EXPECT_EQ(text.find("connected"), std::string::npos);
    EXPECT_EQ(text.rfind("{\"type\": \"state\", ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(notes.str().find("connected"), std::string::npos);
    EXPECT_NE(notes.str().find("trouble"), std::string::npos);
}

TEST(TimelinePrinterTest, ShowsCatalogueTextsWhileAnErrorIsActive) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(events, notes, false);
    timeline.State(News("Door", "G", "Active", "The door is open.", "Close it.\n\nThen go on."));
    timeline.State(News("Door", "G", "Inactive", "The door is open.", "Close it."));
    const std::string text = events.str();
    EXPECT_NE(text.find("error \"Door\" -> Active\n"), std::string::npos) << text;
    EXPECT_NE(text.find("body: The door is open.\n"), std::string::npos);
    // Continuation lines line up; blank lines stay empty.
    EXPECT_NE(text.find("remedy: Close it.\n\n                    Then go on.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error \"Door\" -> Inactive\n"), std::string::npos);
    EXPECT_EQ(text.find("body", text.find("Inactive")), std::string::npos);
    EXPECT_TRUE(notes.str().empty());
}

// For a service's journal: one entry per line, the journal's own time, logs apart from states.
TEST(TimelinePrinterTest, JournalLinesAreWholeAndUnstamped) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(TimelinePrinter::StreamSink(events),
                             TimelinePrinter::StreamSink(notes), false, true);
    timeline.Note("connected");
    timeline.State(
        News("Door", "G", "Active|1", "The door is open.\r\n", "Close it.\n\n  Then go on."));
    timeline.Problem("vorel-host: cannot start\n  simulator: no model");
    EXPECT_EQ(events.str(),
              "error \"Door\" -> Active (parameters: 1) | body: The door is open. | remedy: Close "
              "it. | Then go on.\n");
    EXPECT_EQ(notes.str(), "connected\nvorel-host: cannot start | simulator: no model\n");
}

TEST(TimelinePrinterTest, TextModeWritesNoRecords) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(events, notes, false);
    timeline.Record(JsonRecord("summary").Integer("exit_code", 0));
    EXPECT_TRUE(events.str().empty());
    EXPECT_TRUE(notes.str().empty());
}

// Every line, a multi-line one included, reaches its destination in one call, newline and all:
// nothing another writer says can land inside it.
TEST(TimelinePrinterTest, EachLineIsOneWrite) {
    for (const bool json : {false, true}) {
        std::vector<std::string> writes;
        auto record = [&writes](const std::string& line) {
            writes.push_back(line);
            return true;
        };
        TimelinePrinter timeline(record, record, json);
        timeline.Note("line 3: ok, error \"E\" is Active (after 12 ms)");
        timeline.State(News("Door", "G", "Active", "The door is open.", "Close it.\nThen go on."));
        timeline.Problem("printer link: error: syntax error");
        timeline.Record(JsonRecord("summary").Integer("exit_code", 1));
        timeline.Print("listing");
        ASSERT_EQ(writes.size(), json ? 5u : 4u);
        for (const std::string& line : writes) {
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), '\n') << line;
            // Only the text timeline's catalogue texts span lines, and they are one write.
            if (json) {
                EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
            }
        }
    }
}

// Several threads on one pipe, events and notes alike (as with 2>&1): every line comes out
// whole.
TEST(TimelinePrinterTest, LinesFromManyThreadsOnOneDescriptorNeverTear) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::string received;
    std::thread reader([&received, fd = pipeFds[0]] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<size_t>(got));
        }
    });
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    {
        TimelinePrinter timeline(TimelinePrinter::FdSink(pipeFds[1]),
                                 TimelinePrinter::FdSink(pipeFds[1]), false);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&timeline, t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string text = "thread " + std::to_string(t) + " line " +
                                             std::to_string(i) + std::string(100, 'x') + "end";
                    if (i % 2 == 0) {
                        timeline.Note(text);
                    } else {
                        timeline.Problem(text);
                    }
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
    }
    ::close(pipeFds[1]);
    reader.join();
    ::close(pipeFds[0]);
    std::istringstream lines(received);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const size_t at = line.find("thread ");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(line.find("thread ", at + 1), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 3), "end") << line;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// A reader that went away: the failure and its reason are kept, the event stream is left alone
// from then on, and notes still go out.
TEST(TimelinePrinterTest, KeepsAFailedEventStreamAndItsReason) {
    signal(SIGPIPE, SIG_IGN);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);
    std::vector<std::string> notes;
    TimelinePrinter timeline(
        TimelinePrinter::FdSink(pipeFds[1]),
        [&notes](const std::string& line) {
            notes.push_back(line);
            return true;
        },
        false);
    EXPECT_FALSE(timeline.OutputFailed());
    timeline.Note("first");
    timeline.State(News("E", "G", "Active", "", ""));
    timeline.Problem("still heard");
    EXPECT_TRUE(timeline.OutputFailed());
    EXPECT_EQ(timeline.OutputError(), std::strerror(EPIPE));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "still heard\n");
    ::close(pipeFds[1]);
}

}  // namespace
