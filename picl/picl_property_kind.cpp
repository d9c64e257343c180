#include "picl/picl_property_kind.h"

#include <utility>

#include "picl/picl_vocabulary.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "properties/unsigned_text.h"

std::string PICLKindOf(const Property& property) {
    if (dynamic_cast<const BoolProperty*>(&property) != nullptr) return PICLKindBool;
    if (dynamic_cast<const StringProperty*>(&property) != nullptr) return PICLKindString;
    if (dynamic_cast<const UInt32Property*>(&property) != nullptr) return PICLKindUInt32;
    if (dynamic_cast<const UInt64Property*>(&property) != nullptr) return PICLKindUInt64;
    return std::string();
}

std::shared_ptr<Property> MakePropertyOfKind(const std::string& kind, const std::string& valueText,
                                             std::string guid, std::string name,
                                             std::string groupGuid, std::string groupName) {
    if (kind == PICLKindBool) {
        return std::make_shared<BoolProperty>(valueText, std::move(guid), std::move(name),
                                              std::move(groupGuid), std::move(groupName));
    }
    if (kind == PICLKindString) {
        return std::make_shared<StringProperty>(valueText, std::move(guid), std::move(name),
                                                std::move(groupGuid), std::move(groupName));
    }
    if (kind == PICLKindUInt32) {
        return std::make_shared<UInt32Property>(valueText, std::move(guid), std::move(name),
                                                std::move(groupGuid), std::move(groupName));
    }
    if (kind == PICLKindUInt64) {
        return std::make_shared<UInt64Property>(ParseUnsigned64(valueText), std::move(guid),
                                                std::move(name), std::move(groupGuid),
                                                std::move(groupName));
    }
    return nullptr;
}
