/*
 * Pins down the service manager calls, and the access rights in them, with which the piodrv driver
 * is installed, started, stopped and removed. The fake platform records the calls as text, and the
 * tests compare whole lists, so order, rights and the closing of handles are checked together. One
 * test comes in through TPortIO's activation, one through the single driver functions. The last
 * one uses LinuxServiceManager directly and shows that it enforces the rights the others ask for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/FakePlatform.h"
#include "port/LinuxServiceManager.h"
#include "port/TPortIO.h"
#include "port/ddkint.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using brennix::testkit::FakePlatform;

namespace {

using Calls = std::vector<std::string>;

// Handles count up from 1 as they are opened and down as they are closed.
const Calls stop_calls{"open_manager 0x1 -> 0x1", "open_service 0x1 piodrv 0x20 -> 0x2",
                       "control_service 0x2 0x1", "close_handle 0x2", "close_handle 0x1"};
// Removal asks for more than stopping does, at the manager as well as at the service. The service
// handle is closed before the manager handle it came from.
const Calls remove_calls{"open_manager 0xF003F -> 0x1", "open_service 0x1 piodrv 0xF01FF -> 0x2",
                         "delete_service 0x2", "close_handle 0x2", "close_handle 0x1"};
// Creating a service already yields an open handle, 0x2, so no open_service follows, but that
// handle has to be closed too.
const Calls install_calls{
    "open_manager 0xF003F -> 0x1",
    "create_service 0x1 piodrv piodrv 0xF01FF 0x1 0x3 0x1 /opt/brennix/piodrv.sys -> 0x2",
    "close_handle 0x2", "close_handle 0x1"};
// The service is opened with 0x10 alone, which permits starting but not stopping.
const Calls start_calls{"open_manager 0x1 -> 0x1", "open_service 0x1 piodrv 0x10 -> 0x2",
                        "start_service 0x2", "close_handle 0x2", "close_handle 0x1"};

// Takes pointers so that the lists are not copied into the initializer list; the order of the
// arguments is the order of the result.
Calls joined(std::initializer_list<const Calls*> parts)
{
    Calls out;
    for (const Calls* p : parts)
        out.insert(out.end(), p->begin(), p->end());
    return out;
}

}  // namespace

TEST(ServiceCalls, ActivationRegistersStartsAndRemovesTheDriverWithItsRights)
{
    struct Case {
        const char* what;
        int failing_opens;
        Calls expected;
    };
    // With no failing open the device is there at once, and only its service entry is stopped and
    // removed. With one failing open, the old entry is cleared, the driver installed and started,
    // and the entry cleared again after the second open: 5 + 5 + 4 + 5 + 5 + 5 = 29 calls. The
    // device opens themselves are not part of this list.
    const Case cases[] = {
        {"driver already running", 0, joined({&stop_calls, &remove_calls})},
        {"driver to be started", 1,
         joined({&stop_calls, &remove_calls, &install_calls, &start_calls, &stop_calls,
                 &remove_calls})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new platform for each case makes the handle numbers start at 0x1 again, as the
        // expected lists assume.
        FakePlatform platform;
        platform.failing_opens = c.failing_opens;
        testkit::ScriptedHost host;
        port::PortIOErrorTexts errors;
        port::TPortIO io{platform, host, errors};
        io.SetIOactive(true);
        EXPECT_TRUE(io.IOactive());
        EXPECT_EQ(platform.service_calls, c.expected);
    }
}

TEST(ServiceCalls, EachOperationOpensWithItsOwnRights)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        port::SystemError (*run)(port::ServiceManager&);
        Calls expected;
    };
    const Case cases[] = {
        {"install",
         [](port::ServiceManager& m) {
             return port::InstallDriverService(m, "/opt/brennix/piodrv.sys", "piodrv");
         },
         install_calls},
        {"start", [](port::ServiceManager& m) { return port::StartDriverService(m, "piodrv"); },
         start_calls},
        {"stop", [](port::ServiceManager& m) { return port::StopDriverService(m, "piodrv"); },
         stop_calls},
        {"remove", [](port::ServiceManager& m) { return port::RemoveDriverService(m, "piodrv"); },
         remove_calls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform platform;
        EXPECT_EQ(c.run(platform.service_manager()), 0u);
        EXPECT_EQ(platform.service_calls, c.expected);
    }
}

// The register grants what the rights in the handle say: creating needs the
// manager's full rights, starting 0x10, stopping 0x20, deleting the full
// service rights.
TEST(ServiceCalls, TheRegisterRefusesAHandleWithoutTheRightsForItsCall)
{
    port::LinuxServiceManager scm;
    using H = port::ServiceManager::Handle;
    const port::ServiceConfig config{.service_name = "x",
                                     .display_name = "x",
                                     .desired_access = 0xF01FF,
                                     .service_type = 1,
                                     .start_type = 3,
                                     .error_control = 1,
                                     .binary_path = ""};
    // The round with 0x1 is refused and yields no service handle to close. The round with 0xF003F
    // registers "x", which the rest of the test builds on.
    for (std::uint32_t access : {0x1u, 0xF003Fu}) {
        H m = 0, s = 0;
        ASSERT_EQ(scm.open_manager(access, m), 0u);
        EXPECT_EQ(scm.create_service(m, config, s), access == 0x1 ? EACCES : 0u) << access;
        if (access != 0x1)
            scm.close_handle(s);
        scm.close_handle(m);
    }
    ASSERT_TRUE(scm.registered("x"));

    struct Case {
        std::uint32_t access;
        // Expected results of the three calls, all made on the one handle opened with the rights
        // above.
        port::SystemError start, stop, remove;
    };
    // The first handle starts the service, the second stops it again.
    const Case cases[] = {
        {0x10, 0, EACCES, EACCES},
        {0x20, EACCES, 0, EACCES},
    };
    // The service's state carries over between the rounds: the first leaves it running, which is
    // why the stop in the second can return 0. Both deletes are refused, so "x" is still
    // registered afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        H m = 0, s = 0;
        // The small manager right suffices for opening an existing service; what may be done with
        // it depends on the rights of the service handle.
        ASSERT_EQ(scm.open_manager(0x1, m), 0u);
        ASSERT_EQ(scm.open_service(m, "x", c.access, s), 0u);
        EXPECT_EQ(scm.start_service(s), c.start);
        port::ServiceStatus status;
        const port::SystemError stop = scm.control_service(s, 0x1, status);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(scm.delete_service(s), c.remove);
        scm.close_handle(s);
        scm.close_handle(m);
    }
    H m = 0, s = 0;
    ASSERT_EQ(scm.open_manager(0xF003F, m), 0u);
    // Every specific service right, but not the standard right to delete.
    ASSERT_EQ(scm.open_service(m, "x", 0xFFFF, s), 0u);
    EXPECT_EQ(scm.delete_service(s), static_cast<port::SystemError>(EACCES));
    scm.close_handle(s);
    // 0xF01FF has the bits 0xF0000, which 0xFFFF lacks; the right to delete is among them.
    ASSERT_EQ(scm.open_service(m, "x", 0xF01FF, s), 0u);
    port::ServiceStatus status;
    // The handle has the right to stop, so the answer comes from the state: the service was
    // already stopped in the second round, hence ESRCH and not EACCES.
    EXPECT_EQ(scm.control_service(s, 0x1, status), static_cast<port::SystemError>(ESRCH));
    EXPECT_EQ(scm.delete_service(s), 0u);
    scm.close_handle(s);
    scm.close_handle(m);
    EXPECT_FALSE(scm.registered("x"));
    // Covers the whole test: the refused create must not have left a handle behind either.
    EXPECT_EQ(scm.open_handles(), 0u);
}
