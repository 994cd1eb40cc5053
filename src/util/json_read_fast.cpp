/*
 * Refuses text json_text_fault finds unfit, then parses with simdjson, copying it unless padded.
 */
#include "util/json_read_fast.h"

#include "util/json_read.h"

namespace tarnwick {

bool read_json_fast(simdjson::dom::parser& parser, std::string_view text, simdjson::dom::element& out, bool padded) {
  if (json_text_fault(text)) return false;
  return !parser.parse(text.data(), text.size(), !padded).get(out);
}

}  // namespace tarnwick
