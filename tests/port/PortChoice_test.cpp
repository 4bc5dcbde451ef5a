/*
 * Checks how the text of a port option becomes a PortChoice, and how that choice becomes a
 * backend. Option strings go through parse_port_option(), and the result goes on to open_backend()
 * with a base hint and a BackendEnvironment. The environment points into a temporary folder, so
 * the parports found are the ones written here and not the machine's own. No case calls attach():
 * only types, device nodes and port lists are compared.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "port/DevPortBackend.h"
#include "port/DirectBackend.h"
#include "port/PortChoice.h"
#include "port/PortServerBackend.h"
#include "port/PpdevBackend.h"
#include "support/TempDir.h"

using namespace brennix::port;
using brennix::testkit::TempDir;
using Kind = PortChoice::Kind;

// The first colon alone splits the kind from its argument: "unix:a:b" keeps "a:b" whole. The
// argument is stored as written, so a serial speed stays part of the text, and a kind without one
// carries an empty string.
TEST(PortOption, Values)
{
    struct Case {
        const char* value;
        PortChoice choice;
    };
    for (const Case& c : {Case{"auto", {Kind::Auto, ""}}, Case{"ppdev", {Kind::Ppdev, ""}},
                         Case{"ppdev:/dev/parport1", {Kind::Ppdev, "/dev/parport1"}},
                         Case{"devport", {Kind::DevPort, ""}}, Case{"direct", {Kind::Direct, ""}},
                         Case{"sim", {Kind::Sim, ""}},
                         Case{"exec:portd --baud 115200", {Kind::Exec, "portd --baud 115200"}},
                         Case{"unix:/run/ports.sock", {Kind::Unix, "/run/ports.sock"}},
                         Case{"unix:a:b", {Kind::Unix, "a:b"}},
                         Case{"serial:/dev/ttyUSB0", {Kind::Serial, "/dev/ttyUSB0"}},
                         Case{"serial:/dev/ttyACM0,500000", {Kind::Serial, "/dev/ttyACM0,500000"}}})
        EXPECT_EQ(parse_port_option(c.value), c.choice) << c.value;
}

// Kinds are matched with their case ("Auto" fails). A colon must be followed by an argument,
// blanks do not count as one, and kinds that take none refuse it ("sim:x"). A serial speed has to
// be a number and also an accepted one: 9600 is refused here while 500000 passes above.
TEST(PortOption, BadValuesExplainTheUsage)
{
    for (const char* bad : {"", "lpt1", "Auto", "ppdev:", "devport:/dev/port", "sim:x", "exec:",
                            "exec:   ", "unix:", "auto:", "serial:", "serial:/dev/ttyUSB0,9600",
                            "serial:/dev/ttyUSB0,fast", "serial:,1000000"}) {
        try {
            parse_port_option(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::string("\"") + bad + "\""), std::string::npos) << message;
            EXPECT_NE(message.find(port_option_usage), std::string::npos) << message;
        }
    }
}

TEST(PortOption, BackendsForEachChoice)
{
    TempDir proc;
    // The first number is the base in decimal: 888 is 0x378, 632 is 0x278, 53264 is 0xD010 and 956
    // is 0x3BC. The last one appears in no expected list below, and 0xD010 only where the hint
    // asks for it.
    proc.write("sys/dev/parport/parport0/base-addr", "888\t1912\n");
    proc.write("sys/dev/parport/parport1/base-addr", "632\t1656\n");
    proc.write("sys/dev/parport/parport2/base-addr", "53264\t53272\n");
    proc.write("sys/dev/parport/parport3/base-addr", "956\n");
    const BackendEnvironment env{.proc_root = proc.path(), .dev_port = "/tmp/no-such-port"};

    using Ports = std::vector<std::pair<std::string, std::uint16_t>>;
    struct Case {
        const char* option;
        // Zero asks for no particular base. Otherwise the hinted base moves to the front, so 0x378
        // turns the default order round and 0xD010 adds a third port. For a named device that the
        // table does not list, the hint itself becomes the base.
        std::uint16_t hint;
        // In the ppdev rows this is the device of the first expected port.
        std::string node;
        Ports ppdev_ports;  // empty: not ppdev
    };
    // Without a device named, every base detection probes gets its own
    // kernel port, the first probed first.
    for (const Case& c :
         {Case{"ppdev", 0, "/dev/parport1", {{"/dev/parport1", 0x278}, {"/dev/parport0", 0x378}}},
          Case{"ppdev", 0x278, "/dev/parport1", {{"/dev/parport1", 0x278}, {"/dev/parport0", 0x378}}},
          Case{"ppdev", 0x378, "/dev/parport0", {{"/dev/parport0", 0x378}, {"/dev/parport1", 0x278}}},
          Case{"ppdev", 0xD010, "/dev/parport2",
               {{"/dev/parport2", 0xD010}, {"/dev/parport1", 0x278}, {"/dev/parport0", 0x378}}},
          Case{"ppdev:/dev/parport1", 0, "/dev/parport1", {{"/dev/parport1", 0x278}}},
          Case{"ppdev:/dev/usb/lp-bridge", 0x278, "/dev/usb/lp-bridge", {{"/dev/usb/lp-bridge", 0x278}}},
          Case{"devport", 0x378, "/tmp/no-such-port", {}},
          Case{"serial:/dev/ttyUSB0,500000", 0, "/dev/ttyUSB0", {}}}) {
        SCOPED_TRACE(c.option + std::string(" ") + std::to_string(c.hint));
        const auto backend = open_backend(parse_port_option(c.option), c.hint, env);
        ASSERT_TRUE(backend);
        EXPECT_EQ(backend->device_node(), c.node);
        if (!c.ppdev_ports.empty()) {
            // ports() belongs to PpdevBackend alone. The pointer cast gives null for another type,
            // so the assertion stops the test before the pointer is used.
            const auto* ppdev = dynamic_cast<const PpdevBackend*>(backend.get());
            ASSERT_TRUE(ppdev);
            Ports got;
            for (const auto& p : ppdev->ports())
                got.emplace_back(p.device, p.base);
            EXPECT_EQ(got, c.ppdev_ports);
        }
    }
    EXPECT_TRUE(dynamic_cast<DirectBackend*>(open_backend(parse_port_option("direct"), 0, env).get()));
    EXPECT_TRUE(dynamic_cast<PortServerBackend*>(open_backend(parse_port_option("exec:/bin/cat"), 0, env).get()));
    EXPECT_TRUE(dynamic_cast<PortServerBackend*>(open_backend(parse_port_option("unix:/x"), 0, env).get()));
    // "sim" parses without complaint but has no backend to open here, so the refusal has to come
    // from open_backend().
    EXPECT_THROW(open_backend(parse_port_option("sim"), 0, env), std::invalid_argument);

    // No port listed at all: the first device, which will say it is missing.
    TempDir empty;
    const auto fallback = open_backend(parse_port_option("ppdev"), 0,
                                       {.proc_root = empty.path(), .dev_port = "/dev/port"});
    EXPECT_EQ(fallback->device_node(), "/dev/parport0");
}
