/*
 * Maps between the typed property classes and PropertyKind. KindOf tests the object's dynamic
 * type, and MakePropertyOfKind constructs the class for a kind from value text and its four names.
 * Each constructor receives the value text and the moved names; UInt64 alone receives a parsed
 * number instead of text.
 */
#include "picl/picl_property_kind.h"

#include <utility>

#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "properties/unsigned_text.h"

PropertyKind KindOf(const Property& property) {
    // A pointer dynamic_cast yields null on a mismatch rather than throwing, so each test falls
    // through to the next; a property of any other class ends as String.
    if (dynamic_cast<const BoolProperty*>(&property) != nullptr) return PropertyKind::Bool;
    if (dynamic_cast<const UInt32Property*>(&property) != nullptr) return PropertyKind::UInt32;
    if (dynamic_cast<const UInt64Property*>(&property) != nullptr) return PropertyKind::UInt64;
    return PropertyKind::String;
}

std::shared_ptr<Property> MakePropertyOfKind(PropertyKind kind, const std::string& valueText,
                                             std::string guid, std::string name,
                                             std::string groupGuid, std::string groupName) {
    switch (kind) {
        case PropertyKind::Bool:
            return std::make_shared<BoolProperty>(valueText, std::move(guid), std::move(name),
                                                  std::move(groupGuid), std::move(groupName));
        case PropertyKind::String:
            return std::make_shared<StringProperty>(valueText, std::move(guid), std::move(name),
                                                    std::move(groupGuid), std::move(groupName));
        case PropertyKind::UInt32:
            return std::make_shared<UInt32Property>(valueText, std::move(guid), std::move(name),
                                                    std::move(groupGuid), std::move(groupName));
        case PropertyKind::UInt64:
            // Only this kind is parsed here, by ParseUnsigned64, before construction, so its parse
            // failures surface before any object exists.
            return std::make_shared<UInt64Property>(ParseUnsigned64(valueText), std::move(guid),
                                                    std::move(name), std::move(groupGuid),
                                                    std::move(groupName));
    }
    // Reached only for a kind value outside the four enumerators, giving a null property.
    return nullptr;
}
