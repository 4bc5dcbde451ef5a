#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/UserHost.h"
#include "port/DriverInterface.h"
#include "port/Platform.h"

namespace brennix::port {

enum class TPIOCMD : std::uint32_t { PIO_NONE = 0, PIO_READ = 1, PIO_WRITE = 2 };

// Raised when IOAddr or IOData is not a hexadecimal number.
class EConvertError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Caption and text of the last port error box, shared by every port
// component of the process. The program entry owns one.
struct PortIOErrorTexts {
    std::string IOErrorCaption;
    std::string IOErrorText;
};

// The error boxes of the port component.
enum class IOErrorKind {
    DriverNotStarted = 1,     // activation failed
    FastmodeNotAllowed = 2,   // fast mode asked for where no driver is used
    NotActive = 3,            // fast mode asked for before activation
};

// Byte access to the I/O ports. Where the platform needs a driver the
// component opens its device and sends one request per access, or, in fast
// mode, asks once for direct access and then runs the port instructions
// itself; elsewhere it runs them from the start.
class TPortIO {
public:
    TPortIO(Platform& platform, core::UserHost& host, PortIOErrorTexts& errors,
            std::string_view name = "PortIO1");
    ~TPortIO();
    TPortIO(const TPortIO&) = delete;
    TPortIO& operator=(const TPortIO&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string_view name);

    bool IOactive() const { return IOactive_; }
    void SetIOactive(bool value);

    bool IOFastmode() const { return IOFastmode_; }
    void SetIOFastmode(bool value);

    // The command runs on assignment and is never stored.
    TPIOCMD IODataCMD() const { return TPIOCMD::PIO_NONE; }
    void SetIODataCMD(TPIOCMD command);

    const std::string& IOAddr() const { return IOAddr_; }
    void SetIOAddr(std::string_view text) { IOAddr_ = text; }
    const std::string& IOData() const { return IOData_; }
    void SetIOData(std::string_view text) { IOData_ = text; }
    TPIOCode IODataType() const { return IODataType_; }
    void SetIODataType(TPIOCode type) { IODataType_ = type; }

    // A port outside 0..0xFFFF or a width that is none of the three touches
    // nothing; such a read, or one with no access path, gives 0.
    std::uint32_t ReadPort(std::uint32_t port, TPIOCode width);
    void WritePort(std::uint32_t port, TPIOCode width, std::uint32_t value);

    // The system's port access. In fast mode one backend call and nothing
    // else: no request, no allocation.
    std::uint8_t ReadPortByte(std::uint16_t port)
    {
        if (DirectAccess_)
            return ports_.inb(port);
        return static_cast<std::uint8_t>(ReadPort(port, TPIOCode::PIO_BYTE));
    }
    void WritePortByte(std::uint16_t port, std::uint8_t value)
    {
        if (DirectAccess_)
            ports_.outb(port, value);
        else
            WritePort(port, TPIOCode::PIO_BYTE, value);
    }

    // Why the printer port at `base` cannot be reached through the open
    // path, empty when it can (and while nothing is open: then every read
    // gives 0 anyway).
    std::string PortReachProblem(std::uint16_t base) const
    {
        return DriverOpen_ ? ports_.reach_problem(base) : std::string();
    }

    // A path that times waits at the board itself, and such a wait.
    bool PortTimesWaits() const { return DriverOpen_ && ports_.times_waits(); }
    void PortWaitAfterStrobe(std::chrono::nanoseconds length) { ports_.wait_after_strobe(length); }
    void PortPause(std::chrono::nanoseconds length) { ports_.pause(length); }

    // A path that runs the link's sequences itself (PortBackend::begin_sequence).
    bool PortBeginSequence(PortBackend::Sequence kind, const std::uint8_t* args, std::size_t count)
    {
        return DriverOpen_ && ports_.begin_sequence(kind, args, count);
    }
    void PortEndSequence() { ports_.end_sequence(); }
    std::uint8_t PortNextAnswer() { return ports_.next_answer(); }
    bool PortReadsAhead() const { return DriverOpen_ && ports_.reads_ahead(); }
    // A path that programs an EPROM byte itself (PortBackend::begin_program_byte).
    PortBackend::ByteProgramming PortBeginProgramByte(const std::uint8_t* args)
    {
        return DriverOpen_ ? ports_.begin_program_byte(args) : PortBackend::ByteProgramming::Unavailable;
    }
    std::uint8_t PortNextOutcome() { return ports_.next_outcome(); }
    void PortEndOutcome() { ports_.end_outcome(); }
    bool PortEndProgramByte() { return ports_.end_program_byte(); }
    bool PortProgramFailed() const { return DriverOpen_ && ports_.program_failed(); }
    void PortResync() { ports_.resync(); }

    // After a port failure and the idle sequence that followed it: the path
    // that failed is let go of rather than trusted again.
    void GiveUpPort() { ports_.give_up(); }

    // For whoever shows the state of port access.
    bool DriverOpen() const { return DriverOpen_; }
    bool DirectAccess() const { return DirectAccess_; }
    const std::array<std::uint32_t, 4>& IOCodes() const { return IOCodes_; }

private:
    bool ActivateIO();
    bool OpenDriver();
    bool StartDriver();
    void RemoveDriver();
    void CloseDriver();
    bool SetDirectAccess(bool on);
    void ShowIOError(IOErrorKind kind);

    Platform& platform_;
    PortBackend& ports_;
    core::UserHost& host_;
    PortIOErrorTexts& errors_;
    std::string name_;

    bool IOactive_ = false;
    bool IOFastmode_ = false;
    std::string IOAddr_;
    std::string IOData_;
    TPIOCode IODataType_ = TPIOCode::PIO_BYTE;

    bool DriverOpen_ = false;
    bool DirectAccess_ = false;
    DeviceHandle DriverHandle_ = INVALID_HANDLE_VALUE;
    std::array<std::uint32_t, 4> IOCodes_{};
};

// The text of an error box, lines ending in line feed then carriage return.
std::string_view io_error_text(IOErrorKind kind);

// IOAddr and IOData as the component reads them: hexadecimal, up to eight
// significant digits, taken as a signed 32-bit value.
std::int32_t hex_to_int32(std::string_view text);

}  // namespace brennix::port
