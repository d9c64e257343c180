/*
 * Joins the printer id, the optional role, the machine name and the process id; an empty role adds
 * no segment.
 */
#include "fleet/client_id.h"

#include <unistd.h>

#include "base/host_name.h"

std::string ClientId(const std::string& printerId, const std::string& role) {
    std::string id = "vorel-host-" + printerId;
    if (!role.empty()) id += "-" + role;
    return id + "-" + HostName() + "-" + std::to_string(::getpid());
}
