#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brennix::port {

// 0 for success, otherwise an errno value. Nothing here shows a message: the
// caller decides what a failure means.
using SystemError = std::uint32_t;

// Device I/O control code: device type, required access, function and
// transfer method packed into one 32-bit word.
constexpr std::uint32_t CTL_CODE(std::uint32_t DeviceType, std::uint32_t Function,
                                 std::uint32_t Method, std::uint32_t Access)
{
    return (DeviceType << 16) | (Access << 14) | (Function << 2) | Method;
}

// Access rights and service settings the driver service is registered with.
inline constexpr std::uint32_t SC_MANAGER_CONNECT = 0x0001;
inline constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t SERVICE_START = 0x0010;
inline constexpr std::uint32_t SERVICE_STOP = 0x0020;
inline constexpr std::uint32_t SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 1;
inline constexpr std::uint32_t SERVICE_DEMAND_START = 3;
inline constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;
inline constexpr std::uint32_t SERVICE_CONTROL_STOP = 1;

struct ServiceConfig {
    std::string_view service_name;
    std::string_view display_name;
    std::uint32_t desired_access = 0;
    std::uint32_t service_type = 0;
    std::uint32_t start_type = 0;
    std::uint32_t error_control = 0;
    std::string_view binary_path;
};

// The stop reply; nobody here examines it beyond what a test wants to see.
struct ServiceStatus {
    bool running = false;
};

// The register of driver services. Every call answers 0 or an error code;
// an out-handle is written only on success and must be closed again.
class ServiceManager {
public:
    using Handle = std::uint32_t;

    virtual ~ServiceManager() = default;

    virtual SystemError open_manager(std::uint32_t desired_access, Handle& manager) = 0;
    virtual SystemError create_service(Handle manager, const ServiceConfig& config,
                                       Handle& service) = 0;
    virtual SystemError open_service(Handle manager, std::string_view name,
                                     std::uint32_t desired_access, Handle& service) = 0;
    virtual SystemError start_service(Handle service) = 0;
    virtual SystemError control_service(Handle service, std::uint32_t control,
                                        ServiceStatus& status) = 0;
    virtual SystemError delete_service(Handle service) = 0;
    virtual void close_handle(Handle handle) = 0;
};

// Registers a kernel driver service that is started on demand.
SystemError InstallDriverService(ServiceManager& scm, std::string_view driver_path,
                                 std::string_view service_name);
SystemError StartDriverService(ServiceManager& scm, std::string_view service_name);
SystemError StopDriverService(ServiceManager& scm, std::string_view service_name);
SystemError RemoveDriverService(ServiceManager& scm, std::string_view service_name);

// The German text for an error code, at most 199 characters.
std::string SystemErrorText(SystemError code);

}  // namespace brennix::port
