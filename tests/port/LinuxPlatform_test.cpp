#include <gtest/gtest.h>

#include <cerrno>

#include "port/DirectBackend.h"
#include "port/LinuxPlatform.h"
#include "port/MemoryBackend.h"
#include "port/TPortIO.h"
#include "support/TempDir.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using namespace brennix::port;
using brennix::testkit::ScriptedHost;
using brennix::testkit::TempDir;

namespace {

// Memory ports that stand behind a device node of the test's choosing.
class NodeBackend final : public PortBackend {
public:
    // An empty node name means that starting the service needs no device node.
    explicit NodeBackend(std::string node, bool grant = true) : node_(std::move(node)), grant_(grant) {}
    std::uint8_t inb(std::uint16_t port) override { return memory.inb(port); }
    void outb(std::uint16_t port, std::uint8_t value) override { memory.outb(port, value); }
    // Only asking for access can be refused; giving it up works even when grant is false.
    bool grant_direct_access(bool on) override { return !on || grant_; }
    int attach() override
    {
        // Counted before the result is known, so failed attempts count too.
        ++attaches;
        return attach_error;
    }
    void detach() override { ++detaches; }
    std::string device_node() const override { return node_; }

    MemoryBackend memory;
    int attach_error = 0;
    int attaches = 0;
    int detaches = 0;

private:
    std::string node_;
    bool grant_;
};

// Sends requests over one open device, with the sizes given apart from the buffers so that a test
// can state a length shorter than the real one.
struct Control {
    LinuxPlatform& platform;
    DeviceHandle device;

    bool send(std::uint32_t code, const PortRequest& r, std::uint32_t in_size,
              std::array<std::uint8_t, 8>& out, std::uint32_t out_size, std::uint32_t& returned)
    {
        // Encoded in full whatever in_size says; passing 11 shortens only the stated length.
        const auto bytes = encode_port_request(r);
        return platform.device_io_control(device, code, bytes.data(), in_size, out.data(), out_size,
                                          returned);
    }
};

}  // namespace

TEST(LinuxPlatform, DecodesPortRequestsOntoByteAccesses)
{
    MemoryBackend ports;
    LinuxPlatform platform(ports);
    // Starts nonzero, so the check below shows that a successful open writes 0.
    SystemError e = 1;
    const DeviceHandle d = platform.open_device(DriverDeviceName, e);
    ASSERT_NE(d, INVALID_HANDLE_VALUE);
    EXPECT_EQ(e, 0u);
    Control c{platform, d};
    std::array<std::uint8_t, 8> out{};
    std::uint32_t returned = 0;

    // Width 2 stands for four bytes, lowest first: 0x44 goes to port 0x378 and 0x11 to 0x37B. A
    // write returns no data, so an output size of 0 is accepted.
    ASSERT_TRUE(c.send(IOCTL_WRITE_PORT, {.port = 0x378, .width = 2, .value = 0x11223344}, 12, out, 0, returned));
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ((std::array{ports.memory[0x378], ports.memory[0x379], ports.memory[0x37A], ports.memory[0x37B]}),
              (std::array<std::uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));

    // Width 1 is two bytes: ports 0x379 and 0x37A hold 0x33 and 0x22, which read back as 0x2233.
    // The reply still fills four bytes, the upper two zero.
    ASSERT_TRUE(c.send(IOCTL_READ_PORT, {.port = 0x379, .width = 1, .value = 0}, 12, out, 4, returned));
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(get_le32(out.data()), 0x2233u);

    // Width 0 is one byte: of 0xFFFFFFAB only 0xAB is written, and the zero at 0x279 shows that
    // the rest is dropped.
    ASSERT_TRUE(c.send(IOCTL_WRITE_PORT, {.port = 0x278, .width = 0, .value = 0xFFFFFFAB}, 12, out, 0, returned));
    EXPECT_EQ(ports.memory[0x278], 0xAB);
    EXPECT_EQ(ports.memory[0x279], 0x00);
}

TEST(LinuxPlatform, RefusesMalformedRequestsWithoutAccess)
{
    MemoryBackend ports;
    LinuxPlatform platform(ports);
    SystemError e = 0;
    Control c{platform, platform.open_device(DriverDeviceName, e)};
    std::array<std::uint8_t, 8> out{};
    // A pattern that a refused read must leave in place.
    out.fill(0xEE);
    // Starts nonzero, so the first refusal has to clear it.
    std::uint32_t returned = 9;
    struct Case {
        const char* what;
        std::uint32_t code;
        PortRequest request;
        std::uint32_t in_size;
        std::uint32_t out_size;
    };
    // Each row is wrong in one point. Four bytes from 0xFFFE would reach 0x10001, and 0x10378 cut
    // to 16 bits would hit port 0x378, so both need a range check before the access.
    for (const Case& k : {Case{"width 3", IOCTL_READ_PORT, {0x378, 3, 0}, 12, 4},
                         Case{"short input", IOCTL_READ_PORT, {0x378, 0, 0}, 11, 4},
                         Case{"short output", IOCTL_READ_PORT, {0x378, 0, 0}, 12, 3},
                         Case{"past the last port", IOCTL_READ_PORT, {0xFFFE, 2, 0}, 12, 4},
                         Case{"port above 16 bits", IOCTL_WRITE_PORT, {0x10378, 0, 1}, 12, 0},
                         Case{"write width 9", IOCTL_WRITE_PORT, {0x378, 9, 1}, 12, 0},
                         Case{"unknown code", CTL_CODE(0x80FF, 5, 0, 0), {0x378, 0, 1}, 12, 4}}) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(c.send(k.code, k.request, k.in_size, out, k.out_size, returned));
        EXPECT_EQ(returned, 0u);
    }
    // Covers the whole loop: a request refused only after its first byte was transferred would
    // show here.
    EXPECT_EQ(ports.reads + ports.writes, 0u);
    EXPECT_EQ(out[0], 0xEE);
    // The device is still open at this point, so it is the handle that gets refused.
    EXPECT_FALSE(platform.device_io_control(INVALID_HANDLE_VALUE, IOCTL_DIRECT_ON, nullptr, 0, nullptr, 0, returned));
}

TEST(LinuxPlatform, DeviceOpensOnceByItsNameOnly)
{
    NodeBackend backend("");
    LinuxPlatform platform(backend);
    SystemError e = 0;
    EXPECT_EQ(platform.open_device("\\\\.\\OTHER", e), INVALID_HANDLE_VALUE);
    EXPECT_EQ(e, static_cast<SystemError>(ENOENT));
    const DeviceHandle d = platform.open_device(DriverDeviceName, e);
    ASSERT_NE(d, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform.open_device(DriverDeviceName, e), INVALID_HANDLE_VALUE);
    EXPECT_EQ(e, static_cast<SystemError>(EBUSY));
    // One attach in all: neither the wrong name nor the busy device reached the backend.
    EXPECT_EQ(backend.attaches, 1);
    platform.close_device(d);
    EXPECT_EQ(backend.detaches, 1);
    std::uint32_t returned = 0;
    // Closing ends the handle's use, so the old value must no longer work.
    EXPECT_FALSE(platform.device_io_control(d, IOCTL_DIRECT_ON, nullptr, 0, nullptr, 0, returned));

    // The backend's own error has to come out of the open unchanged, and no handle with it.
    backend.attach_error = EACCES;
    EXPECT_EQ(platform.open_device(DriverDeviceName, e), INVALID_HANDLE_VALUE);
    EXPECT_EQ(e, static_cast<SystemError>(EACCES));
}

TEST(ServiceControl, ControlCodes)
{
    // The device type starts at bit 16 and the function at bit 2: 0x80FF shifted by 16 plus 2
    // shifted by 2 gives 0x80FF0008.
    EXPECT_EQ(CTL_CODE(0x80FF, 2, 0, 0), 0x80FF0008u);
    // All four fields at once: type 0x220000, access 1 at bit 14 as 0x4000, function 0x800 at bit
    // 2 as 0x2000, and method 3 in the lowest bits.
    static_assert(CTL_CODE(0x22, 0x800, 3, 1) == 0x00226003u);
}

// Takes one entry through install, start, stop and removal; each step out of order has an errno
// value of its own.
TEST(ServiceControl, RegisterFollowsTheOperations)
{
    LinuxServiceManager scm;
    EXPECT_EQ(InstallDriverService(scm, "", "piodrv"), 0u);
    EXPECT_EQ(InstallDriverService(scm, "/dev/elsewhere", "piodrv"), static_cast<SystemError>(EEXIST));
    // Registered but not running gives ESRCH, unlike the ENOENT for an unknown name further down.
    EXPECT_EQ(StopDriverService(scm, "piodrv"), static_cast<SystemError>(ESRCH));
    // The first registration stands: it needs no device, so it starts.
    EXPECT_EQ(StartDriverService(scm, "piodrv"), 0u);
    EXPECT_TRUE(scm.running("piodrv"));
    EXPECT_EQ(StartDriverService(scm, "piodrv"), static_cast<SystemError>(EALREADY));
    EXPECT_EQ(StopDriverService(scm, "piodrv"), 0u);
    EXPECT_EQ(RemoveDriverService(scm, "piodrv"), 0u);
    EXPECT_FALSE(scm.registered("piodrv"));
    // The three functions share a signature, so one loop can check them all against the removed
    // entry.
    for (auto op : {&StartDriverService, &StopDriverService, &RemoveDriverService})
        EXPECT_EQ(op(scm, "piodrv"), static_cast<SystemError>(ENOENT));
    // Successful and failed calls have both run by now, so this also proves that the failing paths
    // close their handles.
    EXPECT_EQ(scm.open_handles(), 0u);
    EXPECT_EQ(SystemErrorText(ENOENT), "Datei oder Verzeichnis nicht vorhanden");
    EXPECT_EQ(SystemErrorText(EALREADY), "läuft bereits");
    EXPECT_EQ(SystemErrorText(0), "kein Fehler");
}

TEST(ServiceControl, HandlesCarryTheirRights)
{
    LinuxServiceManager scm;
    ServiceManager::Handle m = 0, s = 0;
    // Connect rights are enough to open a service but not to create one, hence the EACCES below.
    ASSERT_EQ(scm.open_manager(SC_MANAGER_CONNECT, m), 0u);
    const ServiceConfig config{.service_name = "x",
                               .display_name = "x",
                               .desired_access = SERVICE_ALL_ACCESS,
                               .service_type = SERVICE_KERNEL_DRIVER,
                               .start_type = SERVICE_DEMAND_START,
                               .error_control = SERVICE_ERROR_NORMAL,
                               .binary_path = ""};
    EXPECT_EQ(scm.create_service(m, config, s), static_cast<SystemError>(EACCES));
    scm.close_handle(m);
    ASSERT_EQ(InstallDriverService(scm, "", "x"), 0u);
    ASSERT_EQ(scm.open_manager(SC_MANAGER_CONNECT, m), 0u);
    // Carries the stop right alone, so start and delete are refused although the entry exists.
    ASSERT_EQ(scm.open_service(m, "x", SERVICE_STOP, s), 0u);
    EXPECT_EQ(scm.start_service(s), static_cast<SystemError>(EACCES));
    EXPECT_EQ(scm.delete_service(s), static_cast<SystemError>(EACCES));
    // A manager handle is the wrong kind here, which is EBADF and not a matter of rights.
    EXPECT_EQ(scm.start_service(m), static_cast<SystemError>(EBADF));
    scm.close_handle(s);
    scm.close_handle(m);
    EXPECT_TRUE(scm.registered("x"));
    EXPECT_EQ(scm.open_handles(), 0u);
}

TEST(ServiceControl, StartChecksWhatTheKernelProvides)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        SystemError result;
    };
    // File names are relative to the temporary root. Only the node itself lets the start succeed;
    // a module that is loaded, loadable or built in without its node gives ENOENT, and one that
    // can't be found gives ENODEV.
    const Case cases[] = {
        {"node present", {{"dev/parport0", ""}}, 0},
        {"module loaded, no node", {{"sys/module/ppdev/refcnt", "0"}}, ENOENT},
        {"module loadable, no node",
         {{"lib/modules/6.1-test/modules.dep", "kernel/drivers/char/ppdev.ko.xz: kernel/drivers/parport/parport.ko.xz\n"}},
         ENOENT},
        {"module built in, no node",
         {{"lib/modules/6.1-test/modules.builtin", "kernel/drivers/char/ppdev.ko\n"}},
         ENOENT},
        {"no such module",
         {{"lib/modules/6.1-test/modules.dep", "kernel/drivers/char/lp.ko.xz:\n"}},
         ENODEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        for (const auto& [name, content] : c.files)
            root.write(name, content);
        // The release name picks the directory below lib/modules, so the running kernel has no say
        // in the result.
        LinuxServiceManager scm(root.path(), "6.1-test");
        // The absolute path is looked up below the root, where the first row has put dev/parport0.
        ASSERT_EQ(InstallDriverService(scm, "/dev/parport0", "piodrv"), 0u);
        EXPECT_EQ(StartDriverService(scm, "piodrv"), c.result);
        // A start that failed leaves the entry for the next removal.
        EXPECT_TRUE(scm.registered("piodrv"));
        EXPECT_EQ(scm.running("piodrv"), c.result == 0);
        EXPECT_EQ(scm.open_handles(), 0u);
    }
}

TEST(LinuxPlatform, ActivationRunsThroughTheBackend)
{
    ScriptedHost host;
    PortIOErrorTexts errors;
    NodeBackend backend("");
    LinuxPlatform platform(backend);
    {
        // Lives in an inner scope so that its destructor runs before the last checks: it must
        // close the device and detach the backend once.
        TPortIO io(platform, host, errors);
        io.SetIOactive(true);
        io.SetIOFastmode(true);
        ASSERT_TRUE(io.DirectAccess());
        io.WritePortByte(0x37A, 0x0B);
        EXPECT_EQ(io.ReadPortByte(0x37A), 0x0B);
        // The entry is already gone while the device is still in use; it serves only to get the
        // device open.
        EXPECT_FALSE(platform.services().registered(DriverServiceName));
        EXPECT_TRUE(host.boxes.empty());
    }
    EXPECT_FALSE(platform.device_open());
    EXPECT_EQ(backend.detaches, 1);
}

TEST(LinuxPlatform, MissingDeviceFailsActivationAndKeepsTheEntry)
{
    ScriptedHost host;
    PortIOErrorTexts errors;
    TempDir root;
    NodeBackend backend("/dev/parport0");
    backend.attach_error = ENOENT;
    // The root holds no dev/parport0 yet, so the service can't start, and the backend refuses to
    // attach as well.
    LinuxPlatform platform(backend, root.path());
    TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    EXPECT_FALSE(io.IOactive());
    EXPECT_EQ(backend.attaches, 1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "PortIO1 Component - Error");
    // The failed start leaves the entry registered but not running, and the next activation has to
    // cope with it.
    EXPECT_TRUE(platform.services().registered(DriverServiceName));
    EXPECT_FALSE(platform.services().running(DriverServiceName));

    // The node appears (the module was loaded): the next activation works.
    root.write("dev/parport0", "");
    // The file is what the service start looks for; this is what the device open depends on.
    backend.attach_error = 0;
    io.SetIOactive(true);
    EXPECT_TRUE(io.IOactive());
    // A successful activation also clears the entry left over from the failed one.
    EXPECT_FALSE(platform.services().registered(DriverServiceName));
}

// A port instruction without permission would end the process with a signal, so reaching the end
// also shows that none was run.
TEST(LinuxPlatform, RefusedIopermFailsActivationWithoutAnyPortInstruction)
{
    ScriptedHost host;
    PortIOErrorTexts errors;
    // Takes the place of ioperm and fails the way the real call does, with -1 and errno set.
    DirectBackend backend(0x378, [](unsigned long, unsigned long, int) {
        errno = EPERM;
        return -1;
    });
    LinuxPlatform platform(backend);
    TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    EXPECT_FALSE(io.IOactive());
    EXPECT_FALSE(io.DirectAccess());
    // Activation and the fast mode request both fail, and both have to be reported.
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(errors.IOErrorText,
              "Could not start driver. Something wrong !\n\rPlease, check your IOActive variable\n\r");
    // Nothing open, so the component answers without touching the backend.
    EXPECT_EQ(io.ReadPortByte(0x378), 0);
}
