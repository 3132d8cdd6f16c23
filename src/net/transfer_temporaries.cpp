/*
 * Recognises transfer temporaries by passing the mark, the fill's length and an isalnum character
 * test to the shared sibling check.
 */
#include "net/transfer_temporaries.hpp"

#include <cctype>

#include "util/fs/tree.hpp"

namespace pellux::net {

bool is_transfer_temporary(std::string_view name) {
  return util::is_temporary_sibling(name, kTransferTemporaryMark, kTransferTemporaryFill.size(),
                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace pellux::net
