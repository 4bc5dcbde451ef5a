#pragma once

#include <QString>

#include <string_view>

namespace brennix::ui {

// The layers below keep their texts in UTF-8.
inline QString q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace brennix::ui
