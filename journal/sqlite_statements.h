#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

// The few ways the journal's files talk to SQLite, said once.

// One statement (or several) run to its end; false with *problem.
bool Exec(sqlite3* db, const char* sql, std::string* problem);
// The first column of the first row as text; empty when there is none. *code gets the result.
std::string QueryText(sqlite3* db, const char* sql, int* code);
// The first column of the first row as a number; empty when there is no row or it is NULL.
// *code gets the result.
std::optional<int64_t> QueryInteger(sqlite3* db, const char* sql, int* code);
// Runs a prepared statement that returns no rows and makes it ready for the next bindings;
// false when it failed.
bool Step(sqlite3_stmt* statement);
void BindText(sqlite3_stmt* statement, int index, const std::string& value);
