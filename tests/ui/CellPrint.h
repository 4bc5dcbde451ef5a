#pragma once

#include <ostream>

#include "ui/hexgrid/HexGridLayout.h"

namespace brennix::ui {

// Failure messages name cells by row and column.
inline void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << "{row " << cell.row << ", column " << cell.column << "}";
}

}  // namespace brennix::ui
