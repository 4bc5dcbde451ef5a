/*
 * Drives the TPortIO component against a fake platform and a scripted host. Activation opens the
 * device, if need be after installing and starting the driver, and from then on port accesses
 * travel as driver requests. Once fast mode is granted they run as port instructions instead, and
 * the tests tell the two paths apart by the platform's request list and its port memory. Failures
 * show as message boxes at the host and in the shared error texts. The text properties for address
 * and data take effect through SetIODataCMD, and only while the component is active.
 */
#include <gtest/gtest.h>

#include "port/FakePlatform.h"
#include "port/TPortIO.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using port::TPIOCMD;
using port::TPIOCode;
using port::TPortIO;
using brennix::testkit::FakePlatform;
using brennix::testkit::ScriptedHost;

namespace {

// With the escapes resolved this reads: open \\.\PIODRV
const std::string open_call = "open \\\\.\\PIODRV";
// Shown when activation fails. These texts are compared character by character, including the
// order \n\r and the blank before the exclamation mark.
const std::string kind1 =
    "Could not start driver. Something wrong !\n\rPlease, check your path or filename\n\r";
// Shown when fast mode is asked for on an active component that works without a driver.
const std::string kind2 =
    "Sorry, these option are not allowed for\n\rWindows 95, 95b, 98se and 98ME.\n\r"
    "Check your windows version, please.\n\r";
// Shown when fast mode is asked for before activation on a platform that needs the driver.
const std::string kind3 =
    "Could not start driver. Something wrong !\n\rPlease, check your IOActive variable\n\r";

// The order of the members matters: io is built from the three before it and, being last, is
// destroyed first, so its destructor can still close the device on a living platform.
struct World {
    FakePlatform platform;
    ScriptedHost host;
    port::PortIOErrorTexts errors;
    TPortIO io{platform, host, errors};
};

// Gives the expected bytes of a request. RequestLayoutIsLittleEndian checks this encoding against
// literal bytes, so the other tests can rely on it.
std::vector<std::uint8_t> request_bytes(std::uint32_t port, std::uint32_t width, std::uint32_t value)
{
    const auto b = port::encode_port_request({.port = port, .width = width, .value = value});
    return {b.begin(), b.end()};
}

}  // namespace

TEST(TPortIO, ActivationOpensOnceAndRemovesTheServiceEntry)
{
    World w;
    w.io.SetIOactive(true);
    w.io.SetIOactive(true);
    EXPECT_TRUE(w.io.IOactive());
    EXPECT_TRUE(w.io.DriverOpen());
    EXPECT_FALSE(w.io.DirectAccess());
    // One open for two activations: the second call finds the component active and does nothing.
    // Stop and delete come after the open, so the service entry goes while the device stays open.
    EXPECT_EQ(w.platform.log, (std::vector<std::string>{open_call, "stop", "delete"}));
    // In this order the codes stand for read, write, direct access on and direct access off.
    EXPECT_EQ(w.io.IOCodes(),
              (std::array<std::uint32_t, 4>{0x80FF0004, 0x80FF0008, 0x80FF000C, 0x80FF0010}));
    EXPECT_EQ(w.platform.service_handles_open(), 0);
    EXPECT_TRUE(w.host.boxes.empty());
}

TEST(TPortIO, ActivationStartsTheDriverWhenTheDeviceIsNotThere)
{
    World w;
    w.platform.failing_opens = 1;
    w.io.SetIOactive(true);
    EXPECT_TRUE(w.io.IOactive());
    // The entry is stopped and deleted before the install, so a leftover of the same name is out
    // of the way, and once more after the open has succeeded.
    EXPECT_EQ(w.platform.log,
              (std::vector<std::string>{open_call, "stop", "delete",
                                        "install piodrv /opt/brennix/piodrv.sys", "start",
                                        open_call, "stop", "delete"}));
    EXPECT_EQ(w.platform.service_handles_open(), 0);
}

TEST(TPortIO, FailedActivationReportsAndSwitchingOffTouchesNothing)
{
    struct Case {
        const char* what;
        int failing_opens;
        port::SystemError start_result;
        std::size_t opens;
    };
    // If the start is refused with a non-zero result, the device is not tried again, so one open
    // is logged. If the start works but both opens fail, there are two. Either way the user sees a
    // single box.
    for (const Case& c : {Case{"start refused", 1, 2, 1}, Case{"second open fails", 2, 0, 2}}) {
        SCOPED_TRACE(c.what);
        World w;
        w.platform.failing_opens = c.failing_opens;
        w.platform.start_result = c.start_result;
        // Set beforehand to show that neither the failed activation nor the later switching off
        // clears them; switching off an active component does.
        w.io.SetIOAddr("378");
        w.io.SetIOData("FF");
        w.io.SetIOactive(true);
        EXPECT_FALSE(w.io.IOactive());
        EXPECT_FALSE(w.io.DriverOpen());
        EXPECT_EQ(std::count(w.platform.log.begin(), w.platform.log.end(), open_call),
                  static_cast<long>(c.opens));
        ASSERT_EQ(w.host.boxes.size(), 1u);
        EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Error);
        EXPECT_EQ(w.host.boxes[0].caption, "PortIO1 Component - Error");
        EXPECT_EQ(w.host.boxes[0].text, kind1);
        EXPECT_EQ(w.host.boxes[0].buttons, core::Buttons::Ok);
        EXPECT_EQ(w.errors.IOErrorText, kind1);

        // A copy, because the log itself is what the next call might add to.
        const auto log = w.platform.log;
        w.io.SetIOactive(false);
        EXPECT_EQ(w.platform.log, log);
        EXPECT_EQ(w.io.IOAddr(), "378");
        EXPECT_EQ(w.io.IOData(), "FF");
    }
}

TEST(TPortIO, RequestsCarryTheDriversBuffers)
{
    World w;
    w.io.SetIOactive(true);
    w.platform.read_reply = 0x5A;
    EXPECT_EQ(w.io.ReadPortByte(0x379), 0x5A);
    w.io.WritePortByte(0x378, 0xC3);
    // Each change of the setting sends one request, which with the read and the write before makes
    // four.
    w.io.SetIOFastmode(true);
    w.io.SetIOFastmode(false);

    const auto& r = w.platform.requests;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].code, 0x80FF0004u);
    // Width 0 stands for a byte access, and a read sends 0 in the value field.
    EXPECT_EQ(r[0].in, request_bytes(0x379, 0, 0));
    EXPECT_TRUE(r[0].out_given);
    // The reply buffer has four bytes even for a byte read.
    EXPECT_EQ(r[0].out_size, 4u);

    EXPECT_EQ(r[1].code, 0x80FF0008u);
    EXPECT_EQ(r[1].in, request_bytes(0x378, 0, 0xC3));
    EXPECT_FALSE(r[1].out_given);
    EXPECT_EQ(r[1].out_size, 0u);

    // The two switching requests carry no buffer in either direction; the code says it all.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(r[i].code, i == 2 ? 0x80FF000Cu : 0x80FF0010u);
        EXPECT_FALSE(r[i].in_given);
        EXPECT_FALSE(r[i].out_given);
        EXPECT_EQ(r[i].out_size, 0u);
    }
}

TEST(TPortIO, RequestLayoutIsLittleEndian)
{
    // Three fields of four bytes, lowest byte first: the port 0x12345678 becomes 78 56 34 12, the
    // width 2 becomes 02 00 00 00, and the value follows in the same way, 12 bytes in all.
    EXPECT_EQ(request_bytes(0x12345678, 2, 0xA1B2C3D4),
              (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(TPortIO, WidthIsPassedOnToTheDriverUnchecked)
{
    World w;
    w.io.SetIOactive(true);
    w.platform.read_reply = 0xA1B2C3D4;
    // On the request path the driver has the say about widths, and its 32-bit reply comes back
    // uncut. With direct access an unknown width is refused by the component itself.
    EXPECT_EQ(w.io.ReadPort(0x378, static_cast<TPIOCode>(7)), 0xA1B2C3D4u);
    EXPECT_EQ(w.platform.requests.back().in, request_bytes(0x378, 7, 0));
}

TEST(TPortIO, FastmodeGrantedRunsPortInstructionsWithoutRequests)
{
    World w;
    w.io.SetIOactive(true);
    w.io.SetIOFastmode(true);
    EXPECT_TRUE(w.io.IOFastmode());
    EXPECT_TRUE(w.io.DirectAccess());
    // Taken after the request that switched direct access on, so any later growth would mean that
    // an access went through the driver.
    const auto requests = w.platform.requests.size();

    w.io.WritePortByte(0x378, 0x81);
    EXPECT_EQ(w.io.ReadPortByte(0x378), 0x81);
    // A double word covers four ports, lowest byte first: 0x278 gets 44, 0x279 gets 33, 0x27A gets
    // 22 and 0x27B gets 11. A word read at 0x278 therefore gives 0x3344.
    w.io.WritePort(0x278, TPIOCode::PIO_DWORD, 0x11223344);
    EXPECT_EQ(w.platform.ports.memory[0x278], 0x44);
    EXPECT_EQ(w.platform.ports.memory[0x27B], 0x11);
    EXPECT_EQ(w.io.ReadPort(0x278, TPIOCode::PIO_WORD), 0x3344u);
    // Outside the three widths, or past the last port: no access at all.
    const auto accesses = w.platform.ports.reads + w.platform.ports.writes;
    EXPECT_EQ(w.io.ReadPort(0x278, static_cast<TPIOCode>(3)), 0u);
    // The second byte of this word would fall on port 0x10000, so not even the first one is
    // written.
    w.io.WritePort(0xFFFF, TPIOCode::PIO_WORD, 0xFFFF);
    EXPECT_EQ(w.io.ReadPort(0x10000, TPIOCode::PIO_BYTE), 0u);
    EXPECT_EQ(w.platform.ports.reads + w.platform.ports.writes, accesses);
    EXPECT_EQ(w.platform.requests.size(), requests);
}

TEST(TPortIO, RefusedDirectAccessStaysOnRequests)
{
    World w;
    w.platform.grant_direct = false;
    w.io.SetIOactive(true);
    w.io.SetIOFastmode(true);
    // The setting falls back to false when the driver refuses. This is no error to the user: no
    // box appears, and accesses go on as requests.
    EXPECT_FALSE(w.io.IOFastmode());
    EXPECT_FALSE(w.io.DirectAccess());
    EXPECT_TRUE(w.host.boxes.empty());
    w.io.WritePortByte(0x378, 0x12);
    EXPECT_EQ(w.platform.requests.back().code, port::IOCTL_WRITE_PORT);
    EXPECT_EQ(w.platform.ports.writes, 0u);
}

TEST(TPortIO, FastmodeBeforeActivationShowsKind3AndStaysOff)
{
    World w;
    // The request is rejected, not remembered for later: after the activation below, no direct
    // access is asked for.
    w.io.SetIOFastmode(true);
    EXPECT_FALSE(w.io.IOFastmode());
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].text, kind3);
    EXPECT_EQ(w.host.boxes[0].caption, "PortIO1 Component - Error");
    EXPECT_TRUE(w.platform.requests.empty());

    w.io.SetIOactive(true);
    w.io.SetIOFastmode(false);  // the same value again while active
    EXPECT_EQ(w.host.boxes.size(), 1u);
    EXPECT_TRUE(w.platform.requests.empty());
}

TEST(TPortIO, SwitchingOffClosesClearsAndKeepsFastmode)
{
    World w;
    w.io.SetIOactive(true);
    w.io.SetIOFastmode(true);
    w.io.SetIOAddr("378");
    w.io.SetIOData("12");
    w.io.SetIOactive(false);
    EXPECT_FALSE(w.io.IOactive());
    EXPECT_FALSE(w.io.DriverOpen());
    EXPECT_EQ(w.io.IOAddr(), "");
    EXPECT_EQ(w.io.IOData(), "");
    // The setting outlives the switching off, although the access it stands for has ended; the
    // next activation reads it.
    EXPECT_TRUE(w.io.IOFastmode());
    EXPECT_EQ(w.platform.log.back(), "close 42");
    EXPECT_EQ(w.platform.open_handles, 0);
    // No direct-off request: closing the device ends the grant.
    EXPECT_EQ(w.platform.requests.back().code, port::IOCTL_DIRECT_ON);
    // With no path left, nothing reaches the ports.
    EXPECT_EQ(w.io.ReadPortByte(0x378), 0);
    // The 0 above is therefore the component's own answer and not a value read from a port.
    EXPECT_EQ(w.platform.ports.reads, 0u);

    // Switching on again asks the new device for direct access once more.
    w.platform.grant_direct = false;
    // The kept setting makes activation send the direct-on request by itself. As it is refused
    // this time, the setting now drops to false.
    w.io.SetIOactive(true);
    EXPECT_EQ(w.platform.requests.back().code, port::IOCTL_DIRECT_ON);
    EXPECT_FALSE(w.io.DirectAccess());
    EXPECT_FALSE(w.io.IOFastmode());
}

TEST(TPortIO, DestructionClosesTheDevice)
{
    FakePlatform platform;
    ScriptedHost host;
    port::PortIOErrorTexts errors;
    {
        // The inner block ends the component while the platform lives on and can be examined.
        TPortIO io(platform, host, errors);
        io.SetIOactive(true);
    }
    EXPECT_EQ(platform.open_handles, 0);
    EXPECT_EQ(platform.log.back(), "close 42");
}

TEST(TPortIO, WithoutDriverPortInstructionsRunFromTheStart)
{
    World w;
    // Without a driver, activation opens no device and touches no service: the log stays empty,
    // and direct access is there without fast mode.
    w.platform.driver_needed = false;
    w.io.SetIOFastmode(true);  // nothing open: nothing happens
    EXPECT_TRUE(w.host.boxes.empty());

    w.io.SetIOactive(true);
    EXPECT_TRUE(w.io.IOactive());
    EXPECT_TRUE(w.io.DirectAccess());
    EXPECT_TRUE(w.platform.log.empty());
    w.io.WritePortByte(0x37A, 0x04);
    EXPECT_EQ(w.platform.ports.memory[0x37A], 0x04);

    w.io.SetIOFastmode(true);
    // Direct access is already in use here, so the switch has nothing to offer and is refused with
    // its own message.
    EXPECT_FALSE(w.io.IOFastmode());
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].text, kind2);
    EXPECT_EQ(w.errors.IOErrorText, kind2);

    w.io.SetIOactive(false);
    EXPECT_FALSE(w.io.DriverOpen());
    EXPECT_TRUE(w.platform.log.empty());
    EXPECT_TRUE(w.platform.requests.empty());
}

TEST(TPortIO, CaptionFollowsTheName)
{
    FakePlatform platform;
    ScriptedHost host;
    port::PortIOErrorTexts errors;
    TPortIO io(platform, host, errors, "PortIO7");
    EXPECT_EQ(errors.IOErrorCaption, "PortIO7 Component - Error");
    io.SetName("Ports");
    // Asking for fast mode while inactive serves as a simple way to raise a box. The box has to
    // carry the new name, not the one from the constructor.
    io.SetIOFastmode(true);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Ports Component - Error");
}

TEST(TPortIO, IODataCMDReadFormatsByWidth)
{
    struct Case {
        TPIOCode type;
        std::uint32_t reply;
        const char* text;
    };
    // The width fixes the number of digits, 2, 4 or 8, in upper case and padded with zeros: a
    // reply of 0x0A reads "0A" as a byte and "000A" as a word.
    for (const Case& c : {Case{TPIOCode::PIO_WORD, 0x1234, "1234"},
                         Case{TPIOCode::PIO_BYTE, 0x0A, "0A"},
                         Case{TPIOCode::PIO_WORD, 0x0A, "000A"},
                         Case{TPIOCode::PIO_DWORD, 0xDEADBEEF, "DEADBEEF"}}) {
        World w;
        w.io.SetIOactive(true);
        w.platform.read_reply = c.reply;
        w.io.SetIODataType(c.type);
        w.io.SetIOAddr("37a");
        // Setting the command runs it at once, so type and address must be set before. Afterwards
        // the property is back at PIO_NONE, ready for the same command again.
        w.io.SetIODataCMD(TPIOCMD::PIO_READ);
        EXPECT_EQ(w.io.IOData(), c.text);
        EXPECT_EQ(w.io.IODataCMD(), TPIOCMD::PIO_NONE);
        EXPECT_EQ(w.platform.requests.back().in,
                  request_bytes(0x37A, static_cast<std::uint32_t>(c.type), 0));
    }
}

TEST(TPortIO, IODataCMDWriteTakesDataAndAddressAsHex)
{
    World w;
    w.io.SetIOactive(true);
    w.io.SetIODataType(TPIOCode::PIO_WORD);
    w.io.SetIOAddr("0378");
    w.io.SetIOData("beef");
    w.io.SetIODataCMD(TPIOCMD::PIO_WRITE);
    ASSERT_EQ(w.platform.requests.size(), 1u);
    EXPECT_EQ(w.platform.requests[0].code, port::IOCTL_WRITE_PORT);
    // "0378" and "beef" arrive as 0x378 and 0xBEEF, with width 1 for a word.
    EXPECT_EQ(w.platform.requests[0].in, request_bytes(0x378, 1, 0xBEEF));
    // A write leaves the text as it was entered, without reformatting it as a read does.
    EXPECT_EQ(w.io.IOData(), "beef");
}

TEST(TPortIO, IODataCMDRefusesBadHexWithoutTouchingAPort)
{
    struct Case {
        TPIOCMD command;
        const char* addr;
        const char* data;
        const char* data_after;
    };
    // A read empties the data text even if its address is bad, so no old value can pass for a
    // result; a write keeps the text. Both texts of a write must convert before a request goes
    // out: "$FF" fails with a good address, "378 " with good data.
    for (const Case& c : {Case{TPIOCMD::PIO_READ, "", "77", ""},
                         Case{TPIOCMD::PIO_READ, "37G", "77", ""},
                         Case{TPIOCMD::PIO_WRITE, "378", "$FF", "$FF"},
                         Case{TPIOCMD::PIO_WRITE, "378 ", "FF", "FF"},
                         Case{TPIOCMD::PIO_WRITE, "123456789", "FF", "FF"}}) {
        SCOPED_TRACE(std::string(c.addr) + " / " + c.data);
        World w;
        w.io.SetIOactive(true);
        w.io.SetIOAddr(c.addr);
        w.io.SetIOData(c.data);
        EXPECT_THROW(w.io.SetIODataCMD(c.command), port::EConvertError);
        EXPECT_TRUE(w.platform.requests.empty());
        EXPECT_EQ(w.io.IOData(), c.data_after);
    }
}

TEST(TPortIO, IODataCMDWhileInactiveIsIgnored)
{
    World w;
    w.io.SetIOAddr("378");
    w.io.SetIOData("12");
    w.io.SetIODataCMD(TPIOCMD::PIO_READ);
    w.io.SetIODataCMD(TPIOCMD::PIO_WRITE);
    // Unlike a read with a bad address, a command given while inactive leaves the old text in
    // place and throws nothing.
    EXPECT_EQ(w.io.IOData(), "12");
    EXPECT_EQ(w.io.IODataCMD(), TPIOCMD::PIO_NONE);
    EXPECT_TRUE(w.platform.requests.empty());
    EXPECT_EQ(w.platform.ports.reads + w.platform.ports.writes, 0u);
}

TEST(TPortIO, HexTextsAreSigned32Bit)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Eight digits cover all 32 bits, so values from 80000000 on come out negative and FFFFFFFF is
    // -1. Leading zeros do not count against the limit: the twelve digits of "000000000378" are
    // fine.
    for (const Case& c : {Case{"0", 0}, Case{"ff", 255}, Case{"7FFFFFFF", 0x7FFFFFFF},
                         Case{"FFFFFFFF", -1}, Case{"80000000", INT32_MIN},
                         Case{"000000000378", 0x378}})
        EXPECT_EQ(port::hex_to_int32(c.text), c.value) << c.text;
    // Empty text, signs, prefixes and blanks are refused, and so is 1FFFFFFFF, which needs 33
    // bits.
    for (const char* bad : {"", "-1", "+1", "$1", "0x10", " 1", "1FFFFFFFF", "12 "})
        EXPECT_THROW(port::hex_to_int32(bad), port::EConvertError) << bad;
}
