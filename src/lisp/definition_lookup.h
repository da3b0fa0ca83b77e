// Going to a definition from a text line: the name under a position of the
// line and where that name is defined (used by the source view of the GUI).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "callgraph/items.h"

namespace kvd {

struct DefinitionLocation {
  NameEntry* entry = nullptr;
  std::string file;  // path followed by file name
  std::uint32_t line = 0;
};

// Looks up the name at `position` of `lineText` (see lisp::nameAtPosition).
// Nothing when there is no name there or the name is not in the tables.
std::optional<DefinitionLocation> findDefinitionAt(const ItemTables& tables, std::string_view lineText,
                                                   std::size_t position);

}  // namespace kvd
