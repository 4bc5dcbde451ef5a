#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>

#include "port/DevPortBackend.h"
#include "port/DirectBackend.h"
#include "port/LinuxPlatform.h"
#include "port/PpdevBackend.h"
#include "port/TPortIO.h"
#include "support/FakeParports.h"
#include "support/TempDir.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using namespace brennix::port;
using brennix::testkit::FakeParports;
using brennix::testkit::TempDir;

namespace {

class Ppdev : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeParports::current = &driver;
        driver.by_device["parport0"] = {.data = 0x5A, .status = 0x78, .control = 0x0C};
    }
    void TearDown() override { FakeParports::current = nullptr; }

    FakeParports driver;
    TempDir dir;
    std::string node = dir.write("parport0", "").string();
};

std::vector<std::pair<unsigned long, int>> calls_of(const FakeParports& f)
{
    std::vector<std::pair<unsigned long, int>> v;
    for (const auto& c : f.requests)
        v.emplace_back(c.request, c.value);
    return v;
}

using Calls = std::vector<std::pair<unsigned long, int>>;

}  // namespace

TEST(PpdevMapping, RegisterOffsetsOntoRequests)
{
    struct Case {
        std::uint16_t port;
        unsigned long read, write;
    };
    // A request of 0 means there is none, as for writing the status register. The offset is the
    // distance from the base, so 0x37A gives 2.
    for (const Case& c : {Case{0x378, PPRDATA, PPWDATA}, Case{0x379, PPRSTATUS, 0},
                         Case{0x37A, PPRCONTROL, PPWCONTROL}}) {
        const auto r = ppdev_register(c.port, 0x378);
        ASSERT_TRUE(r) << c.port;
        EXPECT_EQ(r->offset, c.port - 0x378);
        EXPECT_EQ(r->read_request, c.read);
        EXPECT_EQ(r->write_request, c.write);
    }
    // 0x377 and 0x37B lie directly beside the three registers, and 0x278 belongs to another base.
    for (std::uint16_t outside : {0x377, 0x37B, 0x278, 0x0000})
        EXPECT_FALSE(ppdev_register(outside, 0x378)) << outside;
}

TEST_F(Ppdev, AccessesBecomeRequestsAndDataReadsTheLastWrite)
{
    PpdevBackend port(node, 0x378, &FakeParports::ioctl);
    EXPECT_EQ(port.device_node(), node);
    ASSERT_EQ(port.attach(), 0);
    EXPECT_EQ(port.attach(), 0);
    EXPECT_EQ(port.inb(0x378), 0x5A);  // what the register held at open
    port.outb(0x378, 0x12);
    driver.by_device["parport0"].data = 0xFF;  // pins that do not read back
    EXPECT_EQ(port.inb(0x378), 0x12);
    EXPECT_EQ(port.inb(0x379), 0x78);
    port.outb(0x379, 0x00);            // read-only: no request
    port.outb(0x37A, 0x25);            // bit 5 would turn the data lines round
    EXPECT_EQ(port.inb(0x37A), 0x05);  // ppdev carries bits 0-3 only
    EXPECT_EQ(port.inb(0x278), 0xFF);  // nothing at another base
    port.outb(0x278, 0x00);
    port.detach();
    // Exclusive: no printer driver or second program shares the port.
    EXPECT_EQ(calls_of(driver), (Calls{{PPEXCL, -1}, {PPCLAIM, -1}, {PPRDATA, 0x5A},
                                       {PPWDATA, 0x12}, {PPRSTATUS, 0x78}, {PPWCONTROL, 0x05},
                                       {PPRCONTROL, 0x05}, {PPRELEASE, -1}}));
    EXPECT_THROW(port.inb(0x379), PortError);
}

TEST_F(Ppdev, FailuresAreReported)
{
    driver.failing_request = PPCLAIM;
    PpdevBackend port(node, 0x378, &FakeParports::ioctl);
    EXPECT_EQ(port.attach(), EIO);
    EXPECT_EQ(PpdevBackend("/nonexistent/parport0", 0x378, &FakeParports::ioctl).attach(), ENOENT);

    driver.failing_request = PPRSTATUS;
    ASSERT_EQ(port.attach(), 0);
    EXPECT_THROW(port.inb(0x379), PortError);
}

TEST_F(Ppdev, RefusedDirectAccessKeepsTheComponentOnRequests)
{
    brennix::testkit::ScriptedHost host;
    PortIOErrorTexts errors;
    PpdevBackend port(node, 0x378, &FakeParports::ioctl);
    LinuxPlatform platform(port);
    TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    ASSERT_TRUE(io.IOactive());
    EXPECT_FALSE(io.IOFastmode());
    EXPECT_FALSE(io.DirectAccess());
    driver.requests.clear();
    io.WritePortByte(0x37A, 0x01);
    EXPECT_EQ(io.ReadPortByte(0x379), 0x78);
    EXPECT_EQ(calls_of(driver), (Calls{{PPWCONTROL, 0x01}, {PPRSTATUS, 0x78}}));
    io.SetIOactive(false);
    EXPECT_EQ(calls_of(driver).back(), (std::pair<unsigned long, int>{PPRELEASE, -1}));
}

TEST(ParportDiscovery, BaseAddrHoldsDecimalNumbers)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> base;
    };
    // The first number counts and is decimal: 888 is 0x378, and the 1912 after it is ignored. Hex,
    // signs and trailing letters are refused, as is 70000, which does not fit into 16 bits.
    for (const Case& c : {Case{"888\t1912\n", 0x378}, Case{"632\n", 0x278}, Case{" 956 ", 0x3BC},
                         Case{"", std::nullopt}, Case{"0x378", std::nullopt},
                         Case{"abc", std::nullopt}, Case{"70000", std::nullopt},
                         Case{"-888", std::nullopt}, Case{"888x", std::nullopt}})
        EXPECT_EQ(parse_base_addr(c.text), c.base) << c.text;
}

TEST(ParportDiscovery, ListsPortsInOrder)
{
    TempDir proc;
    // parport1 is written before parport0, while the result must be ordered by name. parport2 has
    // no readable address and default has no base-addr, so two of the four entries remain.
    proc.write("sys/dev/parport/parport1/base-addr", "632\t1656\n");
    proc.write("sys/dev/parport/parport0/base-addr", "888\t1912\n");
    proc.write("sys/dev/parport/parport2/base-addr", "garbage\n");
    proc.write("sys/dev/parport/default/timeslice", "200\n");
    const auto ports = list_parports(proc.path());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, "/dev/parport0");
    EXPECT_EQ(ports[0].base, 0x378);
    EXPECT_EQ(ports[1].device, "/dev/parport1");
    EXPECT_EQ(ports[1].base, 0x278);
    EXPECT_TRUE(list_parports(proc / "missing").empty());
}

TEST(DevPort, OneByteAtTheOffsetOfThePort)
{
    TempDir dir;
    // The file covers the whole 16-bit port range, so the port number is the file offset and
    // 0xFFFF is the last byte.
    std::string image(0x10000, '\0');
    image[0x379] = '\x87';
    const auto file = dir.write("port", image);
    DevPortBackend port(file.string());
    EXPECT_THROW(port.inb(0x379), PortError);
    ASSERT_EQ(port.attach(), 0);
    EXPECT_EQ(port.inb(0x379), 0x87);
    port.outb(0x378, 0xAB);
    port.outb(0xFFFF, 0x01);
    port.detach();
    std::ifstream in(file, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An unchanged size shows that the bytes were written in place, without truncating or
    // extending the file.
    ASSERT_EQ(after.size(), 0x10000u);
    EXPECT_EQ(static_cast<std::uint8_t>(after[0x378]), 0xAB);
    EXPECT_EQ(static_cast<std::uint8_t>(after[0xFFFF]), 0x01);
    // Three bytes may be non-zero: the 0x87 put there at the start and the two written through the
    // port. Any stray write of another value would change the count.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\0'), 0x10000 - 3);

    EXPECT_EQ(DevPortBackend((dir / "none").string()).attach(), ENOENT);
}

TEST(DevPort, ShortReadIsAnError)
{
    TempDir dir;
    // With two bytes in the file, offset 1 is the last that can be read. Offset 2 yields no byte
    // and must throw instead of returning a made-up value.
    DevPortBackend port(dir.write("port", "\x01\x02").string());
    ASSERT_EQ(port.attach(), 0);
    EXPECT_EQ(port.inb(1), 0x02);
    EXPECT_THROW(port.inb(2), PortError);
}

namespace {

// Stands in for ioperm and logs its calls. The members are static and keep their contents between
// cases, so each user clears the log and sets refused_from first.
struct IopermLog {
    struct Call {
        unsigned long from, num;
        int on;
    };
    static inline std::vector<Call> calls;
    // 0 refuses every grant; another value refuses only the range that starts there.
    static inline unsigned long refused_from = 0;
    static int ioperm(unsigned long from, unsigned long num, int on)
    {
        calls.push_back({from, num, on});
        // Only grants can be refused. A call that gives a range back is logged and succeeds.
        if (on && (refused_from == 0 || from == refused_from)) {
            errno = ENOSYS;
            return -1;
        }
        return 0;
    }
};

}  // namespace

TEST(Direct, RefusedIopermIsReportedAndNoInstructionRuns)
{
    struct Case {
        const char* what;
        std::uint16_t base;
        unsigned long refused_from;
        std::size_t calls;  // including the give-back of what was granted
    };
    // Base 0 asks for 0x278 and then 0x378. If the first is refused, it stops after one call. If
    // the second is refused, 0x278 has already been granted and must be given back, which makes
    // three calls.
    for (const Case& c : {Case{"one base", 0x378, 0, 1}, Case{"first of both", 0, 0, 1},
                         Case{"second of both", 0, 0x378, 3}}) {
        SCOPED_TRACE(c.what);
        IopermLog::calls.clear();
        IopermLog::refused_from = c.refused_from;
        DirectBackend port(c.base, &IopermLog::ioperm);
        EXPECT_EQ(port.attach(), ENOSYS);
        EXPECT_FALSE(port.permitted());
        EXPECT_FALSE(port.grant_direct_access(true));
        // The exception has to come before the instruction, since a port instruction without
        // permission would end the process with a signal.
        EXPECT_THROW(port.inb(0x378), PortError);
        EXPECT_THROW(port.outb(0x378, 0), PortError);
        ASSERT_EQ(IopermLog::calls.size(), c.calls);
        // Three ports are requested per base: data, status and control.
        EXPECT_EQ(IopermLog::calls[0].num, 3u);
        if (c.calls == 3) {
            EXPECT_EQ(IopermLog::calls[2].from, 0x278u);
            EXPECT_EQ(IopermLog::calls[2].on, 0);
        }
    }
}

TEST(PpdevPorts, EachBaseReachesItsOwnKernelPort)
{
    FakeParports ports;
    // Different status values identify which kernel port answered a read.
    ports.by_device["parport0"].status = 0x11;
    ports.by_device["parport1"].status = 0x22;
    FakeParports::current = &ports;
    TempDir root;
    root.write("proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
    root.write("proc/sys/dev/parport/parport1/base-addr", "632\t1656\n");
    root.write("dev/parport0", "");
    root.write("dev/parport1", "");
    const auto listed = list_parports(root / "proc", root / "dev");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].device, (root / "dev/parport1").string());

    // The devices are passed in reverse order, 0x278 first, so the base has to decide which one is
    // used, not the position or the number in the name.
    PpdevBackend port({{listed[1].device, listed[1].base}, {listed[0].device, listed[0].base}},
                      &FakeParports::ioctl);
    ASSERT_EQ(port.attach(), 0);
    EXPECT_EQ(port.reach_problem(0x278), "");
    EXPECT_EQ(port.reach_problem(0x378), "");
    EXPECT_EQ(port.inb(0x279), 0x22);
    EXPECT_EQ(port.inb(0x379), 0x11);
    port.outb(0x278, 0xA5);
    port.outb(0x37A, 0x01);
    // The writes are checked on both ports, so a byte that also reached the other one would be
    // found.
    EXPECT_EQ(ports.by_device["parport1"].data, 0xA5);
    EXPECT_EQ(ports.by_device["parport0"].data, 0x00);
    EXPECT_EQ(ports.by_device["parport0"].control, 0x01);
    EXPECT_EQ(ports.by_device["parport1"].control, 0x00);
    port.detach();
    FakeParports::current = nullptr;
}

TEST(PpdevPorts, ABaseWithoutAUsableDeviceIsNamedAndNeverTouched)
{
    FakeParports ports;
    FakeParports::current = &ports;
    TempDir root;
    root.write("dev/parport0", "");
    const std::string missing = (root / "dev/parport1").string();
    PpdevBackend port({{missing, 0x278}, {(root / "dev/parport0").string(), 0x378}},
                      &FakeParports::ioctl);
    // One usable device is enough for attach to succeed. The missing one is remembered and
    // reported by reach_problem for its own base.
    ASSERT_EQ(port.attach(), 0);
    EXPECT_EQ(port.reach_problem(0x278), missing + ": Datei oder Verzeichnis nicht vorhanden");
    EXPECT_EQ(port.reach_problem(0x378), "");
    EXPECT_EQ(port.reach_problem(0x3BC), "kein ppdev-Gerät des Kernels an dieser Adresse");
    ports.requests.clear();
    // The unreachable base reads as 0xFF and swallows writes. The empty request log shows that
    // nothing was redirected to the device that did open.
    EXPECT_EQ(port.inb(0x279), 0xFF);
    port.outb(0x278, 0x00);
    EXPECT_TRUE(ports.requests.empty());
    port.detach();

    // With no device at all the first one's error is the answer, each with its way out.
    PpdevBackend none({{missing, 0x278}, {(root / "dev/parport7").string(), 0x378}},
                      &FakeParports::ioctl);
    // Neither device exists here, so attach fails, and the text below describes them one after the
    // other, separated by a line break.
    EXPECT_EQ(none.attach(), ENOENT);
    EXPECT_EQ(none.attach_problem(ENOENT),
              "ppdev über " + missing +
                  ": Datei oder Verzeichnis nicht vorhanden. Abhilfe: das Modul ppdev laden "
                  "(sudo modprobe ppdev); fehlt " + missing +
                  " danach noch, hat der Kernel dort keinen Parallelport (ls /proc/sys/dev/parport/).\n"
                  "ppdev über " + (root / "dev/parport7").string() +
                  ": Datei oder Verzeichnis nicht vorhanden. Abhilfe: das Modul ppdev laden "
                  "(sudo modprobe ppdev); fehlt " + (root / "dev/parport7").string() +
                  " danach noch, hat der Kernel dort keinen Parallelport (ls /proc/sys/dev/parport/).");
    FakeParports::current = nullptr;
}

TEST(PortProblems, EachRefusalSaysWhatWasTriedWhyAndWhatToDo)
{
    struct Case {
        int error;
        const char* text;
    };
    for (const Case& c :
         {Case{EACCES, "ppdev über /dev/parport0: keine Berechtigung. Abhilfe: den Benutzer in die "
                       "Gruppe lp aufnehmen (sudo adduser $USER lp), danach neu anmelden."},
          Case{EBUSY, "ppdev über /dev/parport0: Gerät belegt. Abhilfe: ein anderes Programm oder der "
                      "Druckertreiber hält den Port (fuser /dev/parport0; sudo rmmod lp)."},
          Case{ENXIO, "ppdev über /dev/parport0: Gerät oder Adresse nicht vorhanden. Abhilfe: der "
                      "Kernel hat zu diesem Gerät keinen Parallelport; ls /proc/sys/dev/parport/ "
                      "zeigt die vorhandenen."}})
        EXPECT_EQ(ppdev_problem("/dev/parport0", c.error), c.text);

    TempDir dir;
    DevPortBackend devport((dir / "port").string());
    const int e = devport.attach();
    EXPECT_EQ(e, ENOENT);
    EXPECT_EQ(devport.attach_problem(e),
              (dir / "port").string() + ": Datei oder Verzeichnis nicht vorhanden. Abhilfe: dieser "
              "Kernel stellt " + (dir / "port").string() + " nicht bereit; --port ppdev verwenden.");
    // attach() is not called on this object: the text follows from the path and the error number
    // alone, so the real /dev/port stays closed.
    EXPECT_EQ(DevPortBackend("/dev/port").attach_problem(EPERM),
              "/dev/port: nicht erlaubt. Abhilfe: /dev/port braucht root oder CAP_SYS_RAWIO (sudo "
              "setcap cap_sys_rawio+ep brennix-cli); ein Kernel im Lockdown-Modus sperrt es ganz "
              "(cat /sys/kernel/security/lockdown), dann --port ppdev verwenden.");

    IopermLog::calls.clear();
    IopermLog::refused_from = 0;
    // Base 0 stands for both bases, and the expected text therefore names 0278 and 0378.
    DirectBackend direct(0, &IopermLog::ioperm);
    EXPECT_EQ(direct.attach_problem(EPERM),
              "direkte Portbefehle (ioperm für 0278 und 0378): nicht erlaubt. Abhilfe: nur root oder "
              "mit CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep brennix-cli); ein Kernel im "
              "Lockdown-Modus verweigert sie ganz (cat /sys/kernel/security/lockdown), dann --port "
              "ppdev verwenden.");
    // A backend made for one base says so when asked about another.
    EXPECT_EQ(DirectBackend(0xD010, &IopermLog::ioperm).reach_problem(0x378),
              "Portbefehle nur für D010 freigegeben");
}
