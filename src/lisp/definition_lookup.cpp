/*
 * Finds where the name at a position in a source line is defined, by looking it up in the item
 * tables.
 */
#include "lisp/definition_lookup.h"

#include "lisp/scanner.h"

namespace kvd {

std::optional<DefinitionLocation> findDefinitionAt(const ItemTables& tables, std::string_view lineText,
                                                   std::size_t position) {
  std::string name = lisp::nameAtPosition(lineText, position);
  if (name.empty()) return std::nullopt;
  NameEntry* e = tables.find(name);
  // Returns nothing for an unknown name or a name without an item.
  if (!e || !e->item) return std::nullopt;
  DefinitionLocation loc;
  loc.entry = e;
  if (e->item->file) loc.file = e->item->file->fullName();
  loc.line = e->item->line;
  return loc;
}

}  // namespace kvd
