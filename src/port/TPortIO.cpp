/*
 * Reads and writes hardware ports named by hex text, either with port instructions or by requests
 * to a kernel driver. Activation comes first: it opens the device, installing and starting the
 * driver if the first open fails, and until it succeeds commands do nothing. A command then parses
 * the address and data strings and hands numbers to ReadPort or WritePort, where DirectAccess_
 * picks the route. A failed activation is reported in a message box, while malformed hex text
 * throws EConvertError.
 */
#include "port/TPortIO.h"

#include "core/Hex.h"

#include <cstdio>

namespace brennix::port {

namespace {

constexpr std::string_view caption_suffix = " Component - Error";

// Two digits for each byte of the width; a value outside the enum gets the widest form.
unsigned hex_digits(TPIOCode width)
{
    switch (width) {
    case TPIOCode::PIO_BYTE: return 2;
    case TPIOCode::PIO_WORD: return 4;
    case TPIOCode::PIO_DWORD: return 8;
    }
    return 8;
}

}  // namespace

std::string_view io_error_text(IOErrorKind kind)
{
    switch (kind) {
    case IOErrorKind::DriverNotStarted:
        return "Could not start driver. Something wrong !\n\r"
               "Please, check your path or filename\n\r";
    case IOErrorKind::FastmodeNotAllowed:
        return "Sorry, these option are not allowed for\n\r"
               "Windows 95, 95b, 98se and 98ME.\n\r"
               "Check your windows version, please.\n\r";
    case IOErrorKind::NotActive:
        return "Could not start driver. Something wrong !\n\r"
               "Please, check your IOActive variable\n\r";
    }
    return {};
}

// Takes bare hex digits in either the signed or unsigned range: "378" builds 3, 0x37, 0x378 = 888,
// and "FFFFFFFF" comes back as -1. Empty text and any other character throw.
std::int32_t hex_to_int32(std::string_view text)
{
    const auto refuse = [&] {
        std::string message = "\"";
        message.append(text).append("\" is not a valid hexadecimal number");
        return EConvertError(message);
    };
    if (text.empty())
        throw refuse();
    std::uint32_t value = 0;
    unsigned significant = 0;
    for (char c : text) {
        const int d = core::hex_digit(c);
        if (d < 0)
            throw refuse();
        // Leading zeros are not counted, so "0000000378" passes. A ninth significant digit is
        // refused before the shift could push bits out of the 32-bit value.
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 8)
            throw refuse();
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

TPortIO::TPortIO(Platform& platform, core::UserHost& host, PortIOErrorTexts& errors,
                 std::string_view name)
    : platform_(platform), ports_(platform.port_instructions()), host_(host), errors_(errors)
{
    SetName(name);
}

// Closing goes through platform_, so the platform must outlive this object.
TPortIO::~TPortIO()
{
    if (DriverOpen_)
        CloseDriver();
}

void TPortIO::SetName(std::string_view name)
{
    name_ = name;
    // The caption follows the name: "Port1" gives "Port1 Component - Error".
    errors_.IOErrorCaption = name_ + std::string(caption_suffix);
}

void TPortIO::SetIOactive(bool value)
{
    // Setting the current state again changes nothing. A failed activation shows its error and
    // leaves the component inactive, so it can be tried again.
    if (value && !IOactive_) {
        IOactive_ = false;
        if (!ActivateIO()) {
            ShowIOError(IOErrorKind::DriverNotStarted);
            return;
        }
        IOactive_ = true;
        // Fast mode asked for before a switch-off carries over, but the grant
        // went with the old device: ask the new one, and drop fast mode when
        // it says no.
        if (platform_.needs_driver() && IOFastmode_ && !SetDirectAccess(true))
            IOFastmode_ = false;
    } else if (!value && IOactive_ && DriverOpen_) {
        CloseDriver();
        IOactive_ = false;
        DriverOpen_ = false;
        // Address and data do not survive a switch-off; a command given later without a new
        // address throws, because hex_to_int32 refuses empty text.
        IOAddr_.clear();
        IOData_.clear();
        // Port instructions are only allowed while the device that granted
        // them is open; without a driver they stay allowed.
        if (platform_.needs_driver())
            DirectAccess_ = false;
    }
}

bool TPortIO::ActivateIO()
{
    // Function numbers start at 1 and indexes at 0: entry 0 reads, 1 writes, 2 grants direct
    // access and 3 withdraws it.
    for (std::uint32_t f = 1; f <= IOCodes_.size(); ++f)
        IOCodes_[f - 1] = CTL_CODE(PortDeviceType, f, MethodBuffered, AnyAccess);

    if (!platform_.needs_driver()) {
        DriverOpen_ = true;
        DirectAccess_ = true;
    } else if (OpenDriver()) {
        // A device that already opens is used as it is; registering and starting the driver is the
        // fallback, followed by a second open.
        DriverOpen_ = true;
    } else if (StartDriver()) {
        DriverOpen_ = OpenDriver();
    }
    if (!DriverOpen_)
        return false;
    // The register entry is not needed any more: the open device keeps the
    // driver usable, and the next activation starts from a clean register.
    RemoveDriver();
    return true;
}

bool TPortIO::OpenDriver()
{
    if (!platform_.needs_driver())
        return true;
    DriverHandle_ = INVALID_HANDLE_VALUE;
    SystemError error = 0;
    DriverHandle_ = platform_.open_device(DriverDeviceName, error);
    return DriverHandle_ != INVALID_HANDLE_VALUE;
}

bool TPortIO::StartDriver()
{
    if (!platform_.needs_driver())
        return true;
    // Clears an entry left under the same name first, so that the service can be registered with
    // the current path.
    RemoveDriver();
    ServiceManager& scm = platform_.service_manager();
    const std::string path = platform_.driver_file_path(DriverServiceName);
    // An entry left registered is no reason to stop: the start decides.
    InstallDriverService(scm, path, DriverServiceName);
    return StartDriverService(scm, DriverServiceName) == 0;
}

void TPortIO::RemoveDriver()
{
    if (!platform_.needs_driver())
        return;
    ServiceManager& scm = platform_.service_manager();
    StopDriverService(scm, DriverServiceName);
    RemoveDriverService(scm, DriverServiceName);
}

void TPortIO::CloseDriver()
{
    if (!platform_.needs_driver())
        return;
    platform_.close_device(DriverHandle_);
    DriverHandle_ = INVALID_HANDLE_VALUE;
}

void TPortIO::SetIOFastmode(bool value)
{
    if (platform_.needs_driver()) {
        // The flag changes only once SetDirectAccess agrees, so a refused grant leaves fast mode
        // off.
        if (DriverOpen_ && value != IOFastmode_) {
            if (SetDirectAccess(value))
                IOFastmode_ = value;
        } else if (!IOactive_) {
            ShowIOError(IOErrorKind::NotActive);
        }
    } else if (DriverOpen_) {
        ShowIOError(IOErrorKind::FastmodeNotAllowed);
    }
}

bool TPortIO::SetDirectAccess(bool on)
{
    // Without a driver this returns before touching DirectAccess_, which ActivateIO set and which
    // must stay true there.
    if (!platform_.needs_driver() || !DriverOpen_)
        return false;
    std::uint32_t returned = 0;
    const bool granted = platform_.device_io_control(DriverHandle_, on ? IOCodes_[2] : IOCodes_[3],
                                                     nullptr, 0, nullptr, 0, returned);
    // Running port instructions that the system has not allowed would fault;
    // a refusal keeps the component on requests. Switching off always lands
    // on requests, whatever the driver answers.
    DirectAccess_ = on && granted;
    return !on || granted;
}

void TPortIO::SetIODataCMD(TPIOCMD command)
{
    if (!IOactive_ || !DriverOpen_)
        return;
    switch (command) {
    case TPIOCMD::PIO_NONE: return;
    case TPIOCMD::PIO_READ: {
        // Cleared before the address is parsed, so a bad address leaves no result of an earlier
        // read behind.
        IOData_.clear();
        const auto port = static_cast<std::uint32_t>(hex_to_int32(IOAddr_));
        const std::uint32_t value = ReadPort(port, IODataType_);
        char text[16];
        // Pads with zeros to the width: a byte 0x0A becomes "0A", a word 0x378 becomes "0378".
        std::snprintf(text, sizeof text, "%0*X", static_cast<int>(hex_digits(IODataType_)),
                      static_cast<unsigned>(value));
        IOData_ = text;
        return;
    }
    case TPIOCMD::PIO_WRITE: {
        // Both strings are parsed before WritePort runs, so malformed text throws with nothing
        // written.
        const auto value = static_cast<std::uint32_t>(hex_to_int32(IOData_));
        const auto port = static_cast<std::uint32_t>(hex_to_int32(IOAddr_));
        WritePort(port, IODataType_, value);
        return;
    }
    }
}

std::uint32_t TPortIO::ReadPort(std::uint32_t port, TPIOCode width)
{
    const auto w = static_cast<std::uint32_t>(width);
    if (DirectAccess_)
        return port_in(ports_, port, w);
    if (!DriverOpen_)
        return 0;
    const PortRequestBytes request = encode_port_request({.port = port, .width = w, .value = 0});
    // Starts as zeros, so a request that fills in no reply reads as 0.
    std::array<std::uint8_t, PortReadReplySize> reply{};
    std::uint32_t returned = 0;
    platform_.device_io_control(DriverHandle_, IOCodes_[0], request.data(), PortRequestSize,
                                reply.data(), PortReadReplySize, returned);
    return get_le32(reply.data());
}

void TPortIO::WritePort(std::uint32_t port, TPIOCode width, std::uint32_t value)
{
    const auto w = static_cast<std::uint32_t>(width);
    if (DirectAccess_) {
        port_out(ports_, port, w, value);
        return;
    }
    if (!DriverOpen_)
        return;
    // The value travels as a full 32 bits with the width beside it; no reply buffer is passed,
    // since a write returns no data.
    const PortRequestBytes request =
        encode_port_request({.port = port, .width = w, .value = value});
    std::uint32_t returned = 0;
    platform_.device_io_control(DriverHandle_, IOCodes_[1], request.data(), PortRequestSize,
                                nullptr, 0, returned);
}

void TPortIO::ShowIOError(IOErrorKind kind)
{
    const std::string_view text = io_error_text(kind);
    // Kept in errors_ as well, so the text can still be read after the box is closed.
    errors_.IOErrorText = text;
    host_.message_box(core::BoxKind::Error, errors_.IOErrorCaption, text, core::Buttons::Ok);
}

}  // namespace brennix::port
