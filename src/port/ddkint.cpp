/*
 * Registers, starts, stops and deletes a driver service through the abstract service manager, and
 * turns the error codes into text. Each operation opens the manager first, then opens or creates
 * the service under it, and acts only once both steps gave 0. The first nonzero code ends the
 * operation and goes back to the caller unchanged. Handles are closed by scope, so an early return
 * leaks none.
 */
#include "port/ddkint.h"

#include "core/ErrorText.h"
#include "core/Translate.h"

namespace brennix::port {

namespace {

// Closes a handle of the service manager on every way out of a scope.
class ScopedHandle {
public:
    explicit ScopedHandle(ServiceManager& scm) : scm_(scm) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle()
    {
        // A failed open wrote no handle, so there is nothing to close; handle 0 is not used as the
        // mark for that.
        if (open_)
            scm_.close_handle(handle_);
    }

    // Runs an open call that writes the handle on success.
    template <class Open>
    SystemError open(Open&& call)
    {
        // Call this once per object: a second successful open would overwrite the first handle,
        // which would then never be closed.
        SystemError e = call(handle_);
        open_ = e == 0;
        return e;
    }
    ServiceManager::Handle get() const { return handle_; }

private:
    ServiceManager& scm_;
    ServiceManager::Handle handle_ = 0;
    bool open_ = false;
};

// Runs `act` on an opened service and returns its code. The locals are destroyed in reverse order,
// after `act` has returned, so the service handle closes before the manager it came from.
template <class Act>
SystemError with_service(ServiceManager& scm, std::uint32_t manager_access,
                         std::string_view name, std::uint32_t service_access, Act&& act)
{
    ScopedHandle manager(scm);
    if (SystemError e = manager.open([&](auto& h) { return scm.open_manager(manager_access, h); }))
        return e;
    ScopedHandle service(scm);
    if (SystemError e = service.open(
            [&](auto& h) { return scm.open_service(manager.get(), name, service_access, h); }))
        return e;
    return act(service.get());
}

}  // namespace

SystemError InstallDriverService(ServiceManager& scm, std::string_view driver_path,
                                 std::string_view service_name)
{
    ScopedHandle manager(scm);
    if (SystemError e =
            manager.open([&](auto& h) { return scm.open_manager(SC_MANAGER_ALL_ACCESS, h); }))
        return e;
    const ServiceConfig config{
        .service_name = service_name,
        .display_name = service_name,
        .desired_access = SERVICE_ALL_ACCESS,
        .service_type = SERVICE_KERNEL_DRIVER,
        .start_type = SERVICE_DEMAND_START,
        .error_control = SERVICE_ERROR_NORMAL,
        .binary_path = driver_path,
    };
    // The new service's handle is closed again on return; starting it later opens the service
    // afresh by name.
    ScopedHandle service(scm);
    return service.open([&](auto& h) { return scm.create_service(manager.get(), config, h); });
}

SystemError StartDriverService(ServiceManager& scm, std::string_view service_name)
{
    return with_service(scm, SC_MANAGER_CONNECT, service_name, SERVICE_START,
                        [&](ServiceManager::Handle s) { return scm.start_service(s); });
}

SystemError StopDriverService(ServiceManager& scm, std::string_view service_name)
{
    return with_service(scm, SC_MANAGER_CONNECT, service_name, SERVICE_STOP,
                        [&](ServiceManager::Handle s) {
                            // Needed only as the call's out-parameter; the reply is dropped and
                            // just the code is returned.
                            ServiceStatus status;
                            return scm.control_service(s, SERVICE_CONTROL_STOP, status);
                        });
}

SystemError RemoveDriverService(ServiceManager& scm, std::string_view service_name)
{
    return with_service(scm, SC_MANAGER_ALL_ACCESS, service_name, SERVICE_ALL_ACCESS,
                        [&](ServiceManager::Handle s) { return scm.delete_service(s); });
}

std::string SystemErrorText(SystemError code)
{
    // In the program's language: the C library's texts would follow the locale.
    std::string text = code == 0 ? core::tr("kein Fehler")
                                 : core::error_text(static_cast<int>(code));
    // A text of 250 bytes keeps its first 199; one of exactly 199 stays whole.
    if (text.size() > 199)
        text.resize(199);
    return text;
}

}  // namespace brennix::port
