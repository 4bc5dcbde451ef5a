#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace brennix::testkit {

// A port server's address that a client can connect to: a Unix socket bound
// to `path` and listening, that nobody accepts on. `fd` is the listening
// socket; the caller closes it.
inline void listen_on_unix_socket(const std::string& path, int& fd)
{
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0);
}

}  // namespace brennix::testkit
