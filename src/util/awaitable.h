#pragma once
// Asio's coroutine type, for every header that declares an awaited function.
// Asio 1.74's awaitable uses std::exchange without including <utility>, so a
// header that includes other Asio headers includes this one before them.
#include <utility>

#include <boost/asio/awaitable.hpp>
