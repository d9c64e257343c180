#pragma once

#include <chrono>

#include "base/host_port.h"

// Whether the server at address answers a TLS ClientHello as TLS servers do, with a handshake
// record or an alert, within limit; false when it says nothing, closes, or cannot be reached.
// Asked of a broker that hung up on a plain MQTT CONNECT: a TLS listener drops the CONNECT
// without a byte, but answers a hello, while an MQTT listener drops the hello too. Blocks the
// calling thread for at most about limit.
bool AnswersTls(const HostPort& address, std::chrono::milliseconds limit);
