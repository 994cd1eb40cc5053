#pragma once
// Calls that must answer quickly: a call that hangs is left behind on its own
// thread (the test program ends anyway) and fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace tarnwick::testing {

template <typename T>
std::optional<T> within_a_second(std::function<T()> call) {
  auto done = std::make_shared<std::promise<T>>();
  auto answer = done->get_future();
  std::thread([done, call = std::move(call)] { done->set_value(call()); }).detach();
  if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within a second";
    return std::nullopt;
  }
  return answer.get();
}

}  // namespace tarnwick::testing
