// The project's message catalogue: numbered texts (CP932 format strings)
// that the project loader fills from game data, and the texts the engine
// carries itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_numbers.h"

namespace qv {

inline constexpr size_t kMessageCatalogCapacity = 256;

struct MessageCatalogEntry {
  MessageNumber number = 0;
  std::string text;
};

struct MessageCatalog {
  std::vector<MessageCatalogEntry> entries;
};

// Adds an entry; false (and nothing added) when the catalogue is full.
bool AddCatalogText(MessageCatalog& catalog, MessageNumber number, std::string_view text);
// The text of the first entry with that number.
std::optional<std::string_view> FindCatalogText(const MessageCatalog& catalog, MessageNumber number);

// The engine's own text of a number (CP932); such a text wins over the
// catalogue's. nullopt for the numbers the engine has no text for.
std::optional<std::string_view> BuiltinMessageText(MessageNumber number);

// The text of a number that neither has.
std::string_view InternalErrorText();

}  // namespace qv
