/*
 * Answers the port component in place of a real platform: a test presets the results, runs the
 * component and reads back what was asked. Device opens and closes share one ordered log with
 * installs, starts, stops and deletes, while control requests and raw service calls go into lists
 * of their own. The nested service manager writes into the same object through a back reference.
 * Two counters, one for device handles and one for service handles, show whether opens and closes
 * balance.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "port/MemoryBackend.h"
#include "port/Platform.h"

namespace brennix::testkit {

// A platform that records what the port component asks of it and answers
// as the test says. Device requests and service operations land in one log,
// so their order can be checked.
class FakePlatform final : public port::Platform {
public:
    // Holds a copy of the input, so it outlives the caller's buffer. The two flags tell a null
    // buffer from an empty one, which the copied bytes alone can't show.
    struct Request {
        std::uint32_t code;
        std::vector<std::uint8_t> in;   // the input buffer's bytes
        bool in_given;
        bool out_given;
        std::uint32_t out_size;
    };

    bool driver_needed = true;
    int failing_opens = 0;                  // the next this many opens fail
    // Returned by start_service as it stands; 0 means success.
    port::SystemError start_result = 0;
    bool grant_direct = true;
    std::uint32_t read_reply = 0;           // what a read request answers

    std::vector<std::string> log;           // "open", "close", "install <path>", ...
    // Every service manager call with its parameters, handles and rights in hex.
    std::vector<std::string> service_calls;
    std::vector<Request> requests;
    port::MemoryBackend ports;              // the port instructions
    int open_handles = 0;

    bool needs_driver() const override { return driver_needed; }
    std::string driver_file_path(std::string_view name) const override
    {
        return "/opt/brennix/" + std::string(name) + ".sys";
    }
    port::ServiceManager& service_manager() override { return services_; }

    port::DeviceHandle open_device(std::string_view name, port::SystemError& last_error) override
    {
        // Logged before the failure check, so refused attempts show up too: with failing_opens at
        // 1, two calls leave two "open" entries but only one open handle.
        log.push_back("open " + std::string(name));
        if (failing_opens > 0) {
            --failing_opens;
            last_error = 2;
            return port::INVALID_HANDLE_VALUE;
        }
        ++open_handles;
        last_error = 0;
        // Successful opens share this one handle value, so the log shows "close 42" whichever open
        // it belongs to.
        return 42;
    }
    void close_device(port::DeviceHandle device) override
    {
        log.push_back("close " + std::to_string(device));
        --open_handles;
    }
    bool device_io_control(port::DeviceHandle, std::uint32_t code, const void* in,
                           std::uint32_t in_size, void* out, std::uint32_t out_size,
                           std::uint32_t& bytes_returned) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        // Recorded before the code is looked at, so unknown codes are kept as well. A null input
        // gives an empty vector, whatever in_size says.
        requests.push_back({code,
                            in ? std::vector<std::uint8_t>(bytes, bytes + in_size)
                               : std::vector<std::uint8_t>(),
                            in != nullptr, out != nullptr, out_size});
        bytes_returned = 0;
        switch (code) {
        case port::IOCTL_READ_PORT:
            // A read needs an output buffer with room for four bytes; the reply goes there lowest
            // byte first.
            port::put_le32(static_cast<std::uint8_t*>(out), read_reply);
            bytes_returned = 4;
            return true;
        case port::IOCTL_WRITE_PORT: return true;
        // The one request whose outcome a test can switch to a refusal.
        case port::IOCTL_DIRECT_ON: return grant_direct;
        case port::IOCTL_DIRECT_OFF: return true;
        }
        return false;
    }
    port::PortBackend& port_instructions() override { return ports; }

private:
    // Logs each operation the service functions run; every operation works.
    class Services final : public port::ServiceManager {
    public:
        explicit Services(FakePlatform& p) : p_(p) {}
        port::SystemError open_manager(std::uint32_t access, Handle& h) override
        {
            // The handle has to be given first, because the entry ends with its value.
            const auto e = give(h);
            p_.service_calls.push_back("open_manager " + hex(access) + " -> " + hex(h));
            return e;
        }
        port::SystemError create_service(Handle m, const port::ServiceConfig& c, Handle& h) override
        {
            p_.log.push_back("install " + std::string(c.service_name) + " " +
                             std::string(c.binary_path));
            const auto e = give(h);
            p_.service_calls.push_back(
                "create_service " + hex(m) + " " + std::string(c.service_name) + " " +
                std::string(c.display_name) + " " + hex(c.desired_access) + " " +
                hex(c.service_type) + " " + hex(c.start_type) + " " + hex(c.error_control) + " " +
                std::string(c.binary_path) + " -> " + hex(h));
            return e;
        }
        port::SystemError open_service(Handle m, std::string_view name, std::uint32_t access,
                                       Handle& h) override
        {
            const auto e = give(h);
            p_.service_calls.push_back("open_service " + hex(m) + " " + std::string(name) + " " +
                                       hex(access) + " -> " + hex(h));
            return e;
        }
        port::SystemError start_service(Handle s) override
        {
            p_.log.push_back("start");
            p_.service_calls.push_back("start_service " + hex(s));
            return p_.start_result;
        }
        port::SystemError control_service(Handle s, std::uint32_t control,
                                          port::ServiceStatus&) override
        {
            // Logged as "stop" for any control code; the code itself is kept only in
            // service_calls.
            p_.log.push_back("stop");
            p_.service_calls.push_back("control_service " + hex(s) + " " + hex(control));
            return 0;
        }
        port::SystemError delete_service(Handle s) override
        {
            p_.log.push_back("delete");
            p_.service_calls.push_back("delete_service " + hex(s));
            return 0;
        }
        void close_handle(Handle h) override
        {
            p_.service_calls.push_back("close_handle " + hex(h));
            --open;
        }
        // Counts manager and service handles together, and also supplies the next handle value.
        int open = 0;

    private:
        static std::string hex(std::uint32_t v)
        {
            char buf[16];
            // No padding: 15 becomes "0xF". A 32-bit value takes at most ten characters and the
            // terminator, so the buffer suffices.
            std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
            return buf;
        }
        port::SystemError give(Handle& h)
        {
            // Numbering starts at 1: a manager gets 1 and a service opened under it 2. Closing the
            // service brings the count back to 1, so the next open yields 2 again.
            h = static_cast<Handle>(++open);
            return 0;
        }
        FakePlatform& p_;
    };

public:
    int service_handles_open() const { return services_.open; }

private:
    // Only binds the reference while the outer object is still being built; as the last member it
    // comes after the log and the lists.
    Services services_{*this};
};

}  // namespace brennix::testkit
