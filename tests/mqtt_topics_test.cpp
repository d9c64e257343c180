#include "fleet/mqtt_topics.h"

#include <gtest/gtest.h>

#include <string>

#include "fleet/answer_result.h"

namespace {

TEST(MqttTopicsTest, BuildsAndRecognisesThePrintersTopics) {
    const MqttTopics topics("plant/printers", "line-4");
    EXPECT_EQ(topics.Status(), "plant/printers/line-4/status");
    EXPECT_EQ(topics.Printer(), "plant/printers/line-4/printer");
    EXPECT_EQ(topics.Error("G"), "plant/printers/line-4/errors/G");
    EXPECT_EQ(topics.Answer("G"), "plant/printers/line-4/errors/G/answer");
    EXPECT_EQ(topics.AnswerFilter(), "plant/printers/line-4/errors/+/answer");
    EXPECT_EQ(topics.HistoryRequest(), "plant/printers/line-4/history/request");
    EXPECT_EQ(topics.HistoryResults(), "plant/printers/line-4/history/results");
    const struct {
        const char* topic;
        const char* guid;  // null: not an answer topic of this printer
    } cases[] = {
        {"plant/printers/line-4/errors/G/answer", "G"},
        {"plant/printers/line-4/errors//answer", nullptr},
        {"plant/printers/line-4/errors/a/b/answer", nullptr},
        {"plant/printers/line-5/errors/G/answer", nullptr},
        {"plant/printers/line-4/errors/G", nullptr},
        {"plant/printers/line-4/status", nullptr},
    };
    for (const auto& c : cases) {
        std::string guid;
        EXPECT_EQ(topics.ParseAnswer(c.topic, &guid), c.guid != nullptr) << c.topic;
        if (c.guid != nullptr) {
            EXPECT_EQ(guid, c.guid);
        }
    }
}

TEST(MqttTopicsTest, ChecksPrinterIdsAndPrefixes) {
    const struct {
        std::string text;
        bool severalLevels;
        const char* problem;  // empty: fine
    } cases[] = {
        {"printers", true, ""},
        {"plant-3/hall b/printers", true, ""},
        {"label-printer-07", false, ""},
        {"dr\xc3\xbc"
         "cker",
         false, ""},
        {"", false, "must not be empty"},
        {"a+b", false, "must not hold the MQTT wildcards"},
        {"plant/#", true, "must not hold the MQTT wildcards"},
        {"a/b", false, "one topic level and must not hold /"},
        {"/printers", true, "empty topic level"},
        {"printers/", true, "empty topic level"},
        {"plant//printers", true, "empty topic level"},
        {std::string("a\0b", 3), false, "must not hold NUL"},
        {"\xff", false, "valid UTF-8"},
        {"$SYS", true, "must not start with $"},
        {std::string(201, 'p'), true, "longer than 200 bytes"},
    };
    for (const auto& c : cases) {
        const Status checked = CheckTopicLevels("--printer-id", c.text, c.severalLevels);
        const std::string& problem = checked.Problem();
        if (*c.problem == '\0') {
            EXPECT_TRUE(checked) << c.text << ": " << problem;
        } else {
            EXPECT_FALSE(checked) << c.text;
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
            EXPECT_EQ(problem.rfind("--printer-id ", 0), 0u) << problem;
        }
    }
}

}  // namespace

// A sender names the topic the host answers on: only a valid topic name outside the fleet's own
// tree is taken.
TEST(AnswerResultTest, ResponseTopicsOutsideThePrintersTreeOnly) {
    const struct {
        const char* topic;
        const char* problem;  // a part of the refusal; empty: taken
    } cases[] = {
        {"dashboards/7/replies", ""},
        {"plant/printers-archive/x", ""},
        {"plant/printers", "lies under"},
        {"plant/printers/line-5/errors/G/answer", "lies under \"plant/printers/\""},
        {"plant/printers/line-4/results", "lies under"},
        {"replies/+", "wildcards"},
        {"replies/#", "wildcards"},
        {"$SYS/x", "must not start with $"},
        {"replies//x", "empty topic level"},
        {"replies/\xff", "valid UTF-8"},
        {"", "must not be empty"},
    };
    for (const auto& c : cases) {
        const Status checked = CheckResponseTopic(c.topic, "plant/printers");
        const std::string& problem = checked.Problem();
        if (*c.problem == '\0') {
            EXPECT_TRUE(checked) << c.topic << ": " << problem;
        } else {
            EXPECT_FALSE(checked) << c.topic;
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.topic << ": " << problem;
        }
    }
    EXPECT_NE(CheckResponseTopic(std::string(201, 'r'), "p").Problem().find("longer than 200"),
              std::string::npos);
}
