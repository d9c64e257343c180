#pragma once

#include <sqlite3.h>

#include <string>

// A column of the current row as text; empty for NULL.
inline std::string SqliteText(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
