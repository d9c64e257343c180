#pragma once

#include <string>

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
};

// One GET of path from 127.0.0.1:port over a connection of its own, HTTP/1.0 so that the server
// closes it at the end; at most 10 s without a byte.
HttpReply HttpGet(int port, const std::string& path);
