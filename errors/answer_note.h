#pragma once

#include <chrono>
#include <string>

#include "errors/answer_origin.h"

// The latest answer given to an error's current occurrence: the word, where it came from and
// when it was written, so that a screen can say how, from where and by whom it was answered.
struct AnswerNote {
    std::string word;
    AnswerOrigin origin;
    std::chrono::system_clock::time_point time;
};
