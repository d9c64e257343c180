#include "base/line_splitter.h"

#include <algorithm>

bool LineSplitter::Give(Line* line, bool cut) {
    line->text.swap(line_);
    line->cut = cut;
    line_.clear();
    return true;
}

bool LineSplitter::Next(Line* line) {
    while (taken_ < added_.size()) {
        const size_t feed = added_.find('\n', taken_);
        const size_t end = feed == std::string::npos ? added_.size() : feed;
        const size_t after = feed == std::string::npos ? end : feed + 1;
        if (skipping_) {
            taken_ = after;
            skipping_ = feed == std::string::npos;
            continue;
        }
        const size_t room = longest_ - std::min(longest_, line_.size());
        const size_t length = end - taken_;
        line_.append(added_, taken_, std::min(room, length));
        taken_ = after;
        if (length > room) {
            // Past the bound: given out now, the rest up to the line feed dropped.
            skipping_ = feed == std::string::npos;
            return Give(line, true);
        }
        if (feed != std::string::npos) return Give(line, false);
    }
    added_.clear();
    taken_ = 0;
    return false;
}

bool LineSplitter::Finish(Line* line) {
    if (Next(line)) return true;
    if (line_.empty()) return false;
    return Give(line, false);
}
