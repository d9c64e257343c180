#pragma once

#include <string>

// One property asked of a component: which component, which group, which property.
struct PropertySubscribeRequest {
    std::string Component;
    std::string GroupGuid;
    std::string PropertyGuid;
};
