#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "port/ddkint.h"

namespace brennix::port {

// The driver service register on Linux. There is no driver of our own to
// load: a registered service stands for the device node its driver file
// names, and starting it checks what the kernel must provide for that node
// (the node present, the module behind it loaded or at least loadable, the
// node readable and writable for this user) and answers honestly with
// ENOENT, ENODEV or EACCES. The register lives as long as this object.
class LinuxServiceManager final : public ServiceManager {
public:
    // root stands for "/" (tests use a temporary folder); kernel_release
    // names the /lib/modules folder, empty for the running kernel's.
    explicit LinuxServiceManager(std::filesystem::path root = "/", std::string kernel_release = {});

    SystemError open_manager(std::uint32_t desired_access, Handle& manager) override;
    SystemError create_service(Handle manager, const ServiceConfig& config,
                               Handle& service) override;
    SystemError open_service(Handle manager, std::string_view name, std::uint32_t desired_access,
                             Handle& service) override;
    SystemError start_service(Handle service) override;
    SystemError control_service(Handle service, std::uint32_t control,
                                ServiceStatus& status) override;
    SystemError delete_service(Handle service) override;
    void close_handle(Handle handle) override;

    bool registered(std::string_view name) const;
    bool running(std::string_view name) const;
    std::size_t open_handles() const { return handles_.size(); }

    // The check start_service makes for a device node ("" needs nothing).
    SystemError check_device(const std::string& node) const;

private:
    struct Service {
        std::string binary_path;
        bool running = false;
    };
    struct OpenHandle {
        bool is_manager = false;
        std::uint32_t access = 0;
        std::string service;
    };

    std::filesystem::path under_root(const std::string& absolute) const;
    bool module_present(std::string_view module) const;
    bool module_loadable(std::string_view module) const;
    Handle new_handle(OpenHandle h);
    const OpenHandle* find(Handle h) const;
    Service* service_of(Handle h, std::uint32_t needed_access, SystemError& error);

    std::filesystem::path root_;
    std::string release_;
    std::map<std::string, Service, std::less<>> services_;
    std::map<Handle, OpenHandle> handles_;
    Handle next_handle_ = 1;
};

}  // namespace brennix::port
