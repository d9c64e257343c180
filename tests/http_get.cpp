/*
 * Sends one HTTP/1.0 GET to a loopback port and splits the raw answer into status code, header
 * block and body, leaving status 0 when no well-formed answer arrived.
 */
#include "tests/http_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

HttpReply HttpGet(int port, const std::string& path) {
    HttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The receive timeout bounds each recv call, so a server that stays silent ends the read loop
    // instead of blocking the test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got;
        // Reading until recv returns 0 relies on the server closing after an HTTP/1.0 reply; a
        // timeout or error also ends the loop, keeping what arrived.
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    const size_t end = text.find("\r\n\r\n");
    // A failed connect or send leaves text empty, so it returns here with status 0, as does a
    // reply lacking the blank line.
    if (text.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
    // The status is the number after the first space, e.g. "HTTP/1.0 404 Not Found" gives 404.
    reply.status = std::atoi(text.c_str() + text.find(' ') + 1);
    reply.head = text.substr(0, end);
    reply.body = text.substr(end + 4);
    return reply;
}
