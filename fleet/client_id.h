#pragma once

#include <string>

// The MQTT client id of one connection of a host: "vorel-host-ID[-ROLE]-MACHINE-PID". The
// machine and the process are in it so that two hosts never share, and so end, each other's
// sessions, whatever ids they were given.
std::string ClientId(const std::string& printerId, const std::string& role = "");
