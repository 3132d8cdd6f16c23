#pragma once
// The temporary siblings the transfer engine streams bodies to, ".{name}.pellux-XXXXXX": what a
// killed transfer leaves beside its destination.
#include <string_view>

namespace pellux::net {

// What follows the destination's name; mkstemp fills in the six X.
inline constexpr std::string_view kTransferTemporaryMark = ".pellux-";
inline constexpr std::string_view kTransferTemporaryFill = "XXXXXX";

// Whether `name` is one of the engine's temporary siblings: a dot, the destination's name, then
// ".pellux-" and the six letters or digits that mkstemp fills in.
bool is_transfer_temporary(std::string_view name);

}  // namespace pellux::net
