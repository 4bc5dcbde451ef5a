/*
 * Keeps an in-memory register of services and of the handles through which callers reach them. A
 * caller opens the manager, creates or opens a service with that handle, then starts, stops or
 * deletes it with the service handle it got back. A handle carries the access it was opened with
 * and a service name, not a pointer, so the service is looked up again when the handle is used.
 * Starting sets a flag once the device node under root_ has been checked; no module is loaded.
 */
#include "port/LinuxServiceManager.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace brennix::port {

namespace {

// Rights a handle must carry beyond what the two access constants name.
constexpr std::uint32_t ManagerCreateService = 0x0002;
constexpr std::uint32_t ServiceDelete = 0x10000;

// Which kernel module makes a device node appear.
struct NodeModule {
    std::string_view node_prefix;
    std::string_view module;
};
constexpr std::array node_modules{
    NodeModule{.node_prefix = "/dev/parport", .module = "ppdev"},
};

// A file that cannot be opened reads as empty, so a missing module list counts as one without the
// module.
std::string file_text(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

LinuxServiceManager::LinuxServiceManager(std::filesystem::path root, std::string kernel_release)
    : root_(std::move(root)), release_(std::move(kernel_release))
{
    if (release_.empty()) {
        utsname u{};
        if (uname(&u) == 0)
            release_ = u.release;
    }
}

std::filesystem::path LinuxServiceManager::under_root(const std::string& absolute) const
{
    // relative_path drops the leading slash; joined with an absolute path, root_ would be
    // discarded. With root /tmp/t, /dev/parport0 becomes /tmp/t/dev/parport0.
    return root_ / std::filesystem::path(absolute).relative_path();
}

bool LinuxServiceManager::module_present(std::string_view module) const
{
    std::error_code ec;
    return std::filesystem::exists(root_ / "sys/module" / module, ec);
}

bool LinuxServiceManager::module_loadable(std::string_view module) const
{
    const auto dir = root_ / "lib/modules" / release_;
    std::string needle = "/";
    // The slash keeps the tail of a longer module name from matching, and the open end lets
    // compressed files match: /ppdev.ko is found in a line with /ppdev.ko.xz.
    needle.append(module).append(".ko");
    for (const char* list : {"modules.dep", "modules.builtin"}) {
        if (file_text(dir / list).find(needle) != std::string::npos)
            return true;
    }
    return false;
}

SystemError LinuxServiceManager::check_device(const std::string& node) const
{
    if (node.empty())
        return 0;
    const auto path = under_root(node);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : static_cast<SystemError>(errno);
    // For a missing /dev/parport0, ENODEV means that ppdev is neither loaded nor listed for this
    // kernel. ENOENT is left for a module that is there without its node, and for nodes outside
    // the table.
    for (const auto& nm : node_modules) {
        if (node.starts_with(nm.node_prefix) && !module_present(nm.module) &&
            !module_loadable(nm.module))
            return ENODEV;
    }
    return ENOENT;
}

ServiceManager::Handle LinuxServiceManager::new_handle(OpenHandle h)
{
    // Numbers count up and are not reused after a close, so a stale handle is not taken for a
    // newer one.
    const Handle id = next_handle_++;
    handles_.emplace(id, std::move(h));
    return id;
}

const LinuxServiceManager::OpenHandle* LinuxServiceManager::find(Handle h) const
{
    auto it = handles_.find(h);
    return it == handles_.end() ? nullptr : &it->second;
}

// Turns a service handle into its register entry, checking kind, rights and existence in that
// order. All bits of needed_access must be set, so a handle opened for starting alone gets EACCES
// on a stop. ENOENT comes up when the service was deleted while the handle stayed open.
LinuxServiceManager::Service* LinuxServiceManager::service_of(Handle h, std::uint32_t needed_access,
                                                              SystemError& error)
{
    const OpenHandle* oh = find(h);
    if (oh == nullptr || oh->is_manager) {
        error = EBADF;
        return nullptr;
    }
    if ((oh->access & needed_access) != needed_access) {
        error = EACCES;
        return nullptr;
    }
    auto it = services_.find(oh->service);
    if (it == services_.end()) {
        error = ENOENT;
        return nullptr;
    }
    error = 0;
    return &it->second;
}

SystemError LinuxServiceManager::open_manager(std::uint32_t desired_access, Handle& manager)
{
    manager = new_handle({.is_manager = true, .access = desired_access, .service = {}});
    return 0;
}

SystemError LinuxServiceManager::create_service(Handle manager, const ServiceConfig& config,
                                                Handle& service)
{
    const OpenHandle* m = find(manager);
    if (m == nullptr || !m->is_manager)
        return EBADF;
    // Asked for here and not in open_service, which takes a manager handle with any access.
    if ((m->access & ManagerCreateService) == 0)
        return EACCES;
    if (config.service_name.empty())
        return EINVAL;
    if (services_.find(config.service_name) != services_.end())
        return EEXIST;
    services_.emplace(std::string(config.service_name),
                      Service{.binary_path = std::string(config.binary_path), .running = false});
    service = new_handle({.is_manager = false,
                          .access = config.desired_access,
                          .service = std::string(config.service_name)});
    return 0;
}

SystemError LinuxServiceManager::open_service(Handle manager, std::string_view name,
                                              std::uint32_t desired_access, Handle& service)
{
    const OpenHandle* m = find(manager);
    if (m == nullptr || !m->is_manager)
        return EBADF;
    if (services_.find(name) == services_.end())
        return ENOENT;
    service = new_handle({.is_manager = false, .access = desired_access, .service = std::string(name)});
    return 0;
}

SystemError LinuxServiceManager::start_service(Handle service)
{
    SystemError e = 0;
    Service* s = service_of(service, SERVICE_START, e);
    if (s == nullptr)
        return e;
    if (s->running)
        return EALREADY;
    // Checked at each start; on failure the service stays registered and stopped, so it can be
    // started again later.
    if (SystemError d = check_device(s->binary_path))
        return d;
    s->running = true;
    return 0;
}

SystemError LinuxServiceManager::control_service(Handle service, std::uint32_t control,
                                                 ServiceStatus& status)
{
    if (control != SERVICE_CONTROL_STOP)
        return EINVAL;
    SystemError e = 0;
    Service* s = service_of(service, SERVICE_STOP, e);
    if (s == nullptr)
        return e;
    // Set before the ESRCH return, so the caller learns the state in that case too.
    status.running = s->running;
    if (!s->running)
        return ESRCH;
    s->running = false;
    status.running = false;
    return 0;
}

SystemError LinuxServiceManager::delete_service(Handle service)
{
    SystemError e = 0;
    if (service_of(service, ServiceDelete, e) == nullptr)
        return e;
    // service_of has just found this handle, so find cannot return null. Handles to the deleted
    // service stay in handles_ and still need closing.
    services_.erase(find(service)->service);
    return 0;
}

// Erasing by key ignores unknown or already closed handles.
void LinuxServiceManager::close_handle(Handle handle) { handles_.erase(handle); }

bool LinuxServiceManager::registered(std::string_view name) const
{
    return services_.find(name) != services_.end();
}

bool LinuxServiceManager::running(std::string_view name) const
{
    auto it = services_.find(name);
    return it != services_.end() && it->second.running;
}

}  // namespace brennix::port
