/*
 * Sets fixed levels on the printer port's strobe and data lines, one menu command at a time. No
 * state is kept here: the two check marks passed in carry the strobe level, and the link does the
 * port access.
 */
#include "ui/wizard/PrinterPortTest.h"

#include <QAction>

namespace brennix::ui {

void printer_port_test(Command command, link::Link& link, QAction& set_strobe,
                       QAction& clear_strobe)
{
    // The data values are logical levels: write_data_lines puts their
    // complement into the data register, so "D0-D7 an $00" leaves 0xFF there.
    switch (command) {
    case Command::SetStrobe:
        // The marks are already changed if the port call throws, so they then show the level asked
        // for.
        set_strobe.setChecked(true);
        clear_strobe.setChecked(false);
        link.set_strobe_line(true);
        break;
    case Command::ClearStrobe:
        set_strobe.setChecked(false);
        clear_strobe.setChecked(true);
        link.set_strobe_line(false);
        break;
    // The data commands leave the strobe and its marks alone, so both can be set independently.
    case Command::DataLow: link.write_data_lines(0x00); break;
    case Command::DataHigh: link.write_data_lines(0xFF); break;
    // Ends with the strobe at false as ClearStrobe does, but with neither mark set. The data lines
    // go first, so a failure there leaves the strobe line as it was.
    case Command::ResetPrinterTest:
        set_strobe.setChecked(false);
        clear_strobe.setChecked(false);
        link.write_data_lines(0x00);
        link.set_strobe_line(false);
        break;
    // Listed one by one without a default, so that a compiler warning for unhandled enumerators
    // can point here when a command is added.
    case Command::None:
    case Command::Load:
    case Command::Save:
    case Command::SaveButton:
    case Command::SaveAs:
    case Command::DeleteFile:
    case Command::Exit:
    case Command::ExitButton:
    case Command::ClearBuffer:
    case Command::BufferStart:
    case Command::BufferEnd:
    case Command::Fill:
    case Command::Copy:
    case Command::Move:
    case Command::GotoAddress:
    case Command::Offset:
    case Command::Read:
    case Command::Compare:
    case Command::BlankTest:
    case Command::BitTest:
    case Command::Checksum:
    case Command::Program:
    case Command::SingleByte:
    case Command::Erase28xx:
    case Command::Erase29xx:
    case Command::ProgrammerTest:
    case Command::ResetBoard:
    case Command::BlankTestWhenProgramming:
    case Command::NewMemoryTypes:
    case Command::HelpContents:
    case Command::Info:
    case Command::Type:
    case Command::Mode:
    case Command::SimulatedBoard: break;
    }
}

}  // namespace brennix::ui
