#pragma once

// The texts of the text tables (`*_texts.h`) are UTF-8 byte strings; text() makes one a QString.

#include <QString>

namespace quorvane {

inline QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace quorvane
