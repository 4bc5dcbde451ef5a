#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "CellPrint.h"
#include "buffer/HexGridModel.h"
#include "core/MemoryStream.h"
#include "support/ScriptedHost.h"
#include "ui/hexgrid/THexGrid.h"

namespace brennix::ui::test {

// A grid on a 1 MB image of zeros, shown in a window of its own.
struct GridWorld {
    testkit::ScriptedHost host;
    core::MemoryStream image;
    buffer::HexGridModel model{host};
    THexGrid grid{model};

    explicit GridWorld(std::size_t size = core::MemoryStream::image_size)
    {
        image.bytes.assign(size, 0);
        grid.resize(grid.layout().total_width() + 40, 20 * grid.layout().row_height());
        grid.SetStream(&image);
    }

    // Shown and holding the keyboard focus, as a user meets it.
    void show()
    {
        grid.show();
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
    }

    void click(Cell cell)
    {
        const QRect r = grid.layout().cell_rect(cell, grid.scroll());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    }

    // Keys go where the keyboard focus is: the grid or its cell editor.
    void type(const char* keys)
    {
        for (const char* k = keys; *k != '\0'; ++k)
            QTest::keyClick(QApplication::focusWidget(), *k);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    QImage cell_pixels(Cell cell)
    {
        return grid.viewport()->grab(grid.layout().cell_rect(cell, grid.scroll())).toImage();
    }
};

}  // namespace brennix::ui::test
