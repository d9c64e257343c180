#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Builds a page of Prometheus's text exposition format (version 0.0.4): each family opens with
// its HELP and TYPE lines and is followed by its samples. Label values and help texts are
// escaped as the format wants, and bytes that are no UTF-8 become U+FFFD, so that the page is
// valid whatever the printer named its errors. Not thread-safe: one page per builder.
class ExpositionText {
  public:
    enum class Type { Gauge, Counter };
    using Labels = std::vector<std::pair<std::string_view, std::string>>;

    // Starts a family; its samples carry its name. A counter's name ends in "_total".
    void Family(std::string_view name, Type type, std::string_view help);
    void Sample(const Labels& labels, double value);
    void Sample(double value) { Sample({}, value); }

    // The page so far, ending in a newline once a family was started.
    const std::string& Text() const { return text_; }

    // The media type of the page, for the HTTP server.
    static const char kContentType[];

  private:
    std::string text_;
    std::string family_;
};
