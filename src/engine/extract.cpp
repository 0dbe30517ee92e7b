// Placeholder until the extraction walk lands: no units.
#include "engine/extract.h"

namespace velmora {

std::vector<Unit> extract_units(std::string_view, Lang, std::string_view, bool) { return {}; }
std::optional<Unit> extract_file_unit(std::string_view, Lang, std::string_view, bool) { return std::nullopt; }

}  // namespace velmora
