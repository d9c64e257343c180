#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"
#include "picl/property_kind.h"

// The printer a simulator plays: components, their groups and typed properties with initial
// values, read from a JSON file of this form:
//   {"Components": [{"GUID": "...", "Name": "Printer", "Groups": [{"GUID": "...",
//     "Name": "Error", "Properties": [{"GUID": "...", "Name": "Printhead Open Error",
//     "Kind": "Bool", "Value": "False"}]}]}]}
struct ModelProperty {
    std::string guid;
    std::string name;
    PropertyKind kind = PropertyKind::String;
    std::string value;  // canonical text (NormalizeValue)
};

struct ModelGroup {
    std::string guid;
    std::string name;
    std::vector<ModelProperty> properties;
};

struct ModelComponent {
    std::string guid;
    std::string name;
    std::vector<ModelGroup> groups;
};

struct PrinterModel {
    std::vector<ModelComponent> components;
};

// Reads and checks a model. Everything is checked before anything is accepted: JSON syntax,
// the members of every entry and their types, GUID form, names, kinds, each value against its
// kind, and duplicates (component GUIDs and names; group GUIDs and names within a component;
// property GUIDs and names within a group). A problem is one line,
// "<sourceName>:<line>: <what is wrong>".
Result<PrinterModel> ParsePrinterModel(const std::string& text, const std::string& sourceName);
// The largest model file read: the shipped printer is a few KiB, a generous stand-in for a
// big printer stays far below this.
const size_t kLargestPrinterModel = 16 * 1024 * 1024;
// Reads the file as platform::ReadBoundedFile allows, at most kLargestPrinterModel, then parses
// it; a file that cannot be read fails with "<path>: <reason>".
Result<PrinterModel> LoadPrinterModel(const std::string& path);
