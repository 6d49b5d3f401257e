#include "sources/adapter_support.hpp"

namespace vlk {

std::expected<const nlohmann::json*, FetchError> list_at(const nlohmann::json& answer, std::string_view pointer,
                                                         std::string_view missing_text) {
  const nlohmann::json* items = json_find(answer, pointer);
  if (items == nullptr) return std::unexpected(FetchError::shape(std::string(missing_text)));
  return items;
}

bool is_simplifiable_failure(const FetchError& error) {
  return error.kind() == FetchError::Kind::Status && (error.number() == 400 || error.number() == 500);
}

}  // namespace vlk
