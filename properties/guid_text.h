#pragma once

#include <string>

// Whether text is a GUID as properties, groups and components are named: upper-case
// 8-4-4-4-12 hexadecimal, nothing before or after it.
bool IsGuidText(const std::string& text);
