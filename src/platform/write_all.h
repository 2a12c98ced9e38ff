#pragma once

#include <string_view>

namespace grammatikus {

// Writes every byte, through short writes and interrupted calls; a
// descriptor that takes nothing for now (O_NONBLOCK) is waited for. False,
// with errno set, when the descriptor takes no more: the caller says what
// that means for it.
bool writeAll(int fd, std::string_view bytes);

}  // namespace grammatikus
