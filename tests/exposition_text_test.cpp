/*
 * Check the Prometheus text exposition writer: a family prints its HELP and TYPE lines, then each
 * sample as the name, optional labels in braces, a space and the value.
 */
#include "metrics/exposition_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(ExpositionTextTest, EscapesLabelValuesAndHelpAsTheFormatWants) {
    const struct {
        std::string value;
        const char* label;
    } cases[] = {
        {"Sensor media out", "Sensor media out"},
        {"say \"OK\"", "say \\\"OK\\\""},
        {"C:\\printer", "C:\\\\printer"},
        {"two\nlines", "two\\nlines"},
        {"Zürich °C", "Zürich °C"},
        // Bytes that are no UTF-8 become U+FFFD, one each.
        {"bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
    };
    for (const auto& c : cases) {
        ExpositionText page;
        // Help text escapes backslash and newline but keeps double quotes, while label values
        // escape all three, as the expected lines show.
        page.Family("vorel_test", ExpositionText::Type::Gauge, "A \"quoted\" help\\text\nhere.");
        page.Sample({{"error", c.value}, {"kind", "fault"}}, 1);
        EXPECT_EQ(page.Text(),
                  "# HELP vorel_test A \"quoted\" help\\\\text\\nhere.\n"
                  "# TYPE vorel_test gauge\n"
                  "vorel_test{error=\"" +
                      std::string(c.label) + "\",kind=\"fault\"} 1\n");
    }
}

TEST(ExpositionTextTest, WritesNumbersAsPrometheusReadsThem) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {4294967296.0, "4294967296"},
        {0.25, "0.25"},
        {421.5, "421.5"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "NaN"},
    };
    // Integral values print with no decimal point or exponent, as 4294967296 shows; infinities and
    // NaN use the spellings Prometheus reads.
    for (const auto& c : cases) {
        ExpositionText page;
        page.Family("vorel_answers_total", ExpositionText::Type::Counter, "Answers.");
        page.Sample(c.value);
        EXPECT_EQ(page.Text(), std::string("# HELP vorel_answers_total Answers.\n# TYPE "
                                           "vorel_answers_total counter\nvorel_answers_total ") +
                                   c.text + "\n");
    }
}

}  // namespace
