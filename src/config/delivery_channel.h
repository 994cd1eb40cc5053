#pragma once
#include "config/document.h"

namespace tarnwick::config {

// Whether a run's result has a messaging channel to go to: some entry of
// `channels` (its shared `defaults` aside) is an object holding settings and
// not switched off with `enabled: false`.
bool has_delivery_channel(const Document& doc);

}  // namespace tarnwick::config
