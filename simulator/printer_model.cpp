/*
 * Turns the text of a printer model file into a PrinterModel, reporting any problem as
 * "<source>:<line>: <message>". ParsePrinterModel first runs JSONLineMap to check syntax and map
 * value paths to lines, then builds the tree with the JSON layer, then lets ModelReader walk it.
 * ModelReader checks each level top-down and throws ModelFault on the first problem. Its Fail
 * turns a JSON path into a line through the map, and ParsePrinterModel catches the fault and
 * formats it. LoadPrinterModel only adds a bounded file read in front.
 */
#include "simulator/printer_model.h"

#include <mutex>
#include <set>

#include "json/json_parser.h"
#include "json/json_value.h"
#include "platform/bounded_file.h"
#include "properties/guid_text.h"
#include "simulator/json_line_map.h"
#include "simulator/line_output.h"

namespace {

// Carries the first problem found up to ParsePrinterModel; never leaves this file.
struct ModelFault {
    int line;
    std::string message;
};

// Each Read method checks its object's kind and members, then reads fields in a fixed order and
// throws on the first problem, so exactly one problem is reported per failed parse.
class ModelReader {
  public:
    explicit ModelReader(const JSONLineMap& lines) : lines_(lines) {}

    PrinterModel Read(const JSONValue& root) {
        if (root.kind != JSONKind::Object) Fail("$", "the model must be a JSON object");
        // Unknown members are checked before the required one, so {"Component": []} reports the
        // unknown name "Component" rather than the missing "Components".
        CheckMembers(root.object, "$", "the model", {"Components"});
        const JSONValue& components = Required(root.object, "$", "the model", "Components");
        const std::string componentsPath = JSONLineMap::Member("$", "Components");
        if (components.kind != JSONKind::Array) {
            Fail(componentsPath, "\"Components\" must be an array");
        }
        if (components.array.empty()) Fail(componentsPath, "the model has no components");

        PrinterModel model;
        // Component GUIDs and names must be unique across the whole model; groups and properties
        // are checked only within their parent.
        std::set<std::string> guids;
        std::set<std::string> names;
        for (size_t index = 0; index < components.array.size(); ++index) {
            const std::string path = JSONLineMap::Element(componentsPath, index);
            model.components.push_back(ReadComponent(components.array[index], path));
            const ModelComponent& component = model.components.back();
            // Checked after the component has been read whole, so a fault inside it is reported
            // before a duplicate.
            if (!guids.insert(component.guid).second) {
                Fail(JSONLineMap::Member(path, "GUID"),
                     "component GUID " + component.guid + " appears twice");
            }
            if (!names.insert(component.name).second) {
                Fail(JSONLineMap::Member(path, "Name"),
                     "component name \"" + component.name + "\" appears twice");
            }
        }
        return model;
    }

  private:
    ModelComponent ReadComponent(const JSONValue& entry, const std::string& path) {
        const std::string what = "a component";
        if (entry.kind != JSONKind::Object) Fail(path, what + " must be a JSON object");
        CheckMembers(entry.object, path, what, {"GUID", "Name", "Groups"});
        ModelComponent component;
        component.guid = Guid(entry.object, path, what);
        component.name = Name(entry.object, path, what);
        const std::string groupsPath = JSONLineMap::Member(path, "Groups");
        const JSONValue& groups = Required(entry.object, path, what, "Groups");
        // An empty Groups array is accepted; only the model itself must have at least one
        // component.
        if (groups.kind != JSONKind::Array) {
            Fail(groupsPath, "\"Groups\" of component \"" + component.name + "\" must be an array");
        }
        std::set<std::string> guids;
        std::set<std::string> names;
        for (size_t index = 0; index < groups.array.size(); ++index) {
            const std::string groupPath = JSONLineMap::Element(groupsPath, index);
            component.groups.push_back(ReadGroup(groups.array[index], groupPath));
            const ModelGroup& group = component.groups.back();
            if (!guids.insert(group.guid).second) {
                Fail(JSONLineMap::Member(groupPath, "GUID"), "group GUID " + group.guid +
                                                                 " appears twice in component \"" +
                                                                 component.name + "\"");
            }
            if (!names.insert(group.name).second) {
                Fail(JSONLineMap::Member(groupPath, "Name"),
                     "group name \"" + group.name + "\" appears twice in component \"" +
                         component.name + "\"");
            }
        }
        return component;
    }

    ModelGroup ReadGroup(const JSONValue& entry, const std::string& path) {
        const std::string what = "a group";
        if (entry.kind != JSONKind::Object) Fail(path, what + " must be a JSON object");
        CheckMembers(entry.object, path, what, {"GUID", "Name", "Properties"});
        ModelGroup group;
        group.guid = Guid(entry.object, path, what);
        group.name = Name(entry.object, path, what);
        const std::string propertiesPath = JSONLineMap::Member(path, "Properties");
        const JSONValue& properties = Required(entry.object, path, what, "Properties");
        if (properties.kind != JSONKind::Array) {
            Fail(propertiesPath, "\"Properties\" of group \"" + group.name + "\" must be an array");
        }
        std::set<std::string> guids;
        std::set<std::string> names;
        for (size_t index = 0; index < properties.array.size(); ++index) {
            const std::string propertyPath = JSONLineMap::Element(propertiesPath, index);
            group.properties.push_back(ReadProperty(properties.array[index], propertyPath));
            const ModelProperty& property = group.properties.back();
            // The same property name may appear in two groups; only a repeat within one group is
            // refused.
            if (!guids.insert(property.guid).second) {
                Fail(JSONLineMap::Member(propertyPath, "GUID"), "property GUID " + property.guid +
                                                                    " appears twice in group \"" +
                                                                    group.name + "\"");
            }
            if (!names.insert(property.name).second) {
                Fail(JSONLineMap::Member(propertyPath, "Name"), "property name \"" + property.name +
                                                                    "\" appears twice in group \"" +
                                                                    group.name + "\"");
            }
        }
        return group;
    }

    ModelProperty ReadProperty(const JSONValue& entry, const std::string& path) {
        std::string what = "a property";
        if (entry.kind != JSONKind::Object) Fail(path, what + " must be a JSON object");
        CheckMembers(entry.object, path, what, {"GUID", "Name", "Kind", "Value"});
        ModelProperty property;
        property.guid = Guid(entry.object, path, what);
        property.name = Name(entry.object, path, what);
        // From here on, messages name the property, as property "Speed": ..., instead of "a
        // property".
        what = "property \"" + property.name + "\"";
        // Kind and Value must both be JSON strings, so a value of true or 5 written without quotes
        // fails in Text.
        const std::string kindText = Text(entry.object, path, what, "Kind");
        if (!ParseKindName(kindText, &property.kind)) {
            Fail(JSONLineMap::Member(path, "Kind"),
                 what + ": kind \"" + kindText + "\" is not one of Bool, String, UInt32, UInt64");
        }
        const std::string valueText = Text(entry.object, path, what, "Value");
        // The stored value is NormalizeValue's result, not the text as written; on failure its
        // Problem text goes into the message with the kind appended.
        const Result<std::string> value = NormalizeValue(property.kind, valueText);
        if (!value) {
            Fail(JSONLineMap::Member(path, "Value"),
                 what + ": value " + value.Problem() + " (kind " + KindName(property.kind) + ")");
        }
        property.value = value.Value();
        return property;
    }

    void CheckMembers(const JSONObject& object, const std::string& path, const std::string& what,
                      std::initializer_list<const char*> known) {
        for (const auto& member : object) {
            bool isKnown = false;
            // Exact, case-sensitive comparison against each known name.
            for (const char* name : known) isKnown = isKnown || member.first == name;
            if (!isKnown) {
                std::string list;
                // Lists the names in the order given, as "(known: GUID, Name, Groups)".
                for (const char* name : known) list += std::string(list.empty() ? "" : ", ") + name;
                Fail(JSONLineMap::Member(path, member.first), "unknown member \"" + member.first +
                                                                  "\" in " + what +
                                                                  " (known: " + list + ")");
            }
        }
    }

    const JSONValue& Required(const JSONObject& object, const std::string& path,
                              const std::string& what, const char* name) {
        const JSONValue* member = nullptr;
        // Points at the object itself, since a missing member has no line of its own.
        if (!object.Find(name, &member)) Fail(path, what + " lacks the member \"" + name + "\"");
        return *member;
    }

    std::string Text(const JSONObject& object, const std::string& path, const std::string& what,
                     const char* name) {
        const JSONValue& member = Required(object, path, what, name);
        if (member.kind != JSONKind::String) {
            Fail(JSONLineMap::Member(path, name),
                 what + ": \"" + name + "\" must be a text in double quotes");
        }
        return member.string;
    }

    std::string Guid(const JSONObject& object, const std::string& path, const std::string& what) {
        const std::string guid = Text(object, path, what, "GUID");
        if (!IsGuidText(guid)) {
            Fail(JSONLineMap::Member(path, "GUID"),
                 what + ": \"" + guid +
                     "\" is not a GUID (upper-case hexadecimal, 8-4-4-4-12 digits)");
        }
        return guid;
    }

    // Names are typed in commands, where "/" separates group and property names.
    std::string Name(const JSONObject& object, const std::string& path, const std::string& what) {
        const std::string name = Text(object, path, what, "Name");
        const std::string at = JSONLineMap::Member(path, "Name");
        if (name.empty()) Fail(at, what + " has an empty name");
        // Checked after the empty case, so front() and back() have a character to read.
        if (name.front() == ' ' || name.back() == ' ') {
            Fail(at, what + ": name \"" + name + "\" starts or ends with a blank");
        }
        for (char c : name) {
            if (c == '/') Fail(at, what + ": name \"" + name + "\" contains '/'");
            // Tabs and line feeds are below 0x20 too and are refused here.
            if (static_cast<unsigned char>(c) < 0x20) {
                Fail(at, what + ": name \"" + name + "\" contains a control character");
            }
        }
        return name;
    }

    // Points at the line of the value at path, or failing that of the nearest enclosing value.
    [[noreturn]] void Fail(std::string path, const std::string& message) const {
        int line = lines_.LineOf(path);
        while (line == 0 && path.size() > 1) {
            const size_t cut = path.find_last_of(".[");
            if (cut == std::string::npos || cut == 0) break;
            path.resize(cut);
            line = lines_.LineOf(path);
        }
        throw ModelFault{line == 0 ? 1 : line, message};
    }

    const JSONLineMap& lines_;
};

}  // namespace

Result<PrinterModel> ParsePrinterModel(const std::string& text, const std::string& sourceName) {
    JSONLineMap lines;
    // Syntax errors, repeated member names and deep nesting are refused here, with their line,
    // before the JSON layer sees the text.
    if (const Status scanned = lines.Scan(text, sourceName); !scanned) return scanned.Forward();
    JSONValue root;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        // Parsing is serialised by JSONLock. Scan has already refused every NUL byte, so c_str
        // hands over the whole text.
        root = ParseJSONText(text.c_str());
    }
    // A Null root is taken as a failed parse; a model that is only null also lands here.
    if (root.kind == JSONKind::Null) {
        return Fail(sourceName + ":1: the JSON text could not be read");
    }
    try {
        ModelReader reader(lines);
        return reader.Read(root);
    } catch (const ModelFault& fault) {
        // Messages quote names and values from the file, so control bytes are escaped to keep the
        // message on one line.
        return Fail(sourceName + ":" + std::to_string(fault.line) + ": " +
                    ControlBytesEscaped(fault.message));
    }
}

Result<PrinterModel> LoadPrinterModel(const std::string& path) {
    std::string text;
    std::string error;
    // Reads at most kLargestPrinterModel bytes; the file path then serves as the source name in
    // every message.
    if (platform::ReadBoundedFile(path, kLargestPrinterModel, &text, &error) !=
        platform::FileRead::Ok) {
        return Fail(ControlBytesEscaped(error));
    }
    return ParsePrinterModel(text, path);
}
