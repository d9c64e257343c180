#pragma once

#include <clocale>
#include <string>

// The process in a locale that writes and reads reals with a decimal comma, for the life of the
// object; the locale before is restored after. Name() is null where none is installed
// (scripts/setup.sh makes de_DE.UTF-8).
class CommaLocale {
  public:
    CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                name_ = name;
                return;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    const char* Name() const { return name_; }

  private:
    const std::string previous_;
    const char* name_ = nullptr;
};
