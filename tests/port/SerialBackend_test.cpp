/*
 * Attaches a SerialBackend to devices that cannot serve as one and checks both the errno that
 * attach() returns and the sentence that attach_problem() makes of it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "port/SerialBackend.h"
#include "support/TempDir.h"

using namespace brennix::port;

// What the user is told when the bridge's device cannot be opened: the
// device, the system's reason and what to do.
TEST(SerialBackend, DevicesThatCannotBeOpenedSayWhy)
{
    brennix::testkit::TempDir dir;
    dir.write("plain-file", "no terminal\n");
    struct Case {
        std::string device;
        unsigned baud;
        int error;
        std::string message;
    };
    // The same plain file gives ENOTTY at 1000000 baud but EINVAL at 9600, so an unsupported speed
    // is reported ahead of the missing terminal. The last message starts at the full stop, leaving
    // the system's own reason unchecked.
    const Case cases[] = {
        {dir.path() / "ttyUSB7", 1000000, ENOENT,
         "Datei oder Verzeichnis nicht vorhanden. Abhilfe: unter diesem Namen ist kein Gerät; "
         "ist die USB-Bridge eingesteckt? (ls /dev/ttyUSB* /dev/ttyACM*)."},
        {dir.path() / "plain-file", 1000000, ENOTTY,
         "Gerät kennt diese Anfrage nicht. Abhilfe: das ist keine serielle Schnittstelle; den "
         "Gerätenamen prüfen."},
        {dir.path() / "plain-file", 9600, EINVAL,
         ". Abhilfe: 9600 Baud stellt dieses Gerät nicht ein; die Vorgabe ist 1000000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        SerialBackend backend(c.device, c.baud);
        backend.lock_under({});
        const int e = backend.attach();
        EXPECT_EQ(e, c.error);
        const std::string text = backend.attach_problem(e);
        // rfind() with position 0 can match only at the very start, which makes this a prefix
        // test.
        EXPECT_EQ(text.rfind("serial:" + c.device + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(text.back(), '.') << text;
    }
}
