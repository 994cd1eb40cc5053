#pragma once
// The large configuration the config benchmarks build: 200 providers of 20
// models each, saved through the command the page uses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config_commands.h"
#include "dispatch/dispatcher.h"
#include "support/invoke.h"

namespace tarnwick::bench {

constexpr int k_providers = 200;
constexpr int k_models = 20;

inline Json models_of(int provider) {
  Json models = Json::array();
  for (int m = 0; m < k_models; ++m) {
    models.push_back({{"id", "model-" + std::to_string(provider) + "-" + std::to_string(m)},
                      {"name", "Model " + std::to_string(m)},
                      {"contextWindow", 128000},
                      {"maxTokens", 8192},
                      {"reasoning", m % 2 == 0},
                      {"cost", {{"input", 3}, {"output", 15}, {"cacheRead", 0.3}, {"cacheWrite", 3.75}}}});
  }
  return models;
}

// The save_provider arguments of provider number `provider`.
inline Json save_args(int provider) {
  return {{"providerName", "provider-" + std::to_string(provider)},
          {"baseUrl", "https://api.provider-" + std::to_string(provider) + ".example/v1"},
          {"apiKey", "sk-bench-0123456789abcdef-" + std::to_string(provider)},
          {"apiType", "openai-completions"},
          {"models", models_of(provider)}};
}

// The configuration commands through a dispatcher; a failed command ends the
// benchmark with its error.
struct ConfigCommands {
  testing::NullSink sink;
  dispatch::Dispatcher dispatcher{make_table(), sink, 2};
  static dispatch::CommandTable make_table() {
    dispatch::CommandTable table;
    config::register_config_commands(table);
    return table;
  }
  Json operator()(const char* name, Json args) {
    auto r = testing::invoke_sync(dispatcher, name, std::move(args));
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", name, r.error().c_str());
      std::exit(1);
    }
    return *r;
  }
};

}  // namespace tarnwick::bench
