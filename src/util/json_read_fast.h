#pragma once
// The fast reader of the large line files (transcripts, run logs, cost
// records): the same check as `parse_json` (util/json_read.h), then simdjson's
// DOM parser, whose values live in the parser until its next use.
#include <simdjson.h>

#include <string_view>

namespace tarnwick {

// Reads `text` into `out`; false when it is unfit or not one JSON value.
// `padded`: `text` is followed by simdjson::SIMDJSON_PADDING readable bytes,
// so the parser reads it where it lies.
bool read_json_fast(simdjson::dom::parser& parser, std::string_view text, simdjson::dom::element& out,
                    bool padded = false);

}  // namespace tarnwick
