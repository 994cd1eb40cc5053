#pragma once
// Early return on an error value, for any function that answers a
// std::expected: the name is declared with the value, or the enclosing
// function returns the error.
#include <expected>
#include <utility>

#define TW_CONCAT_INNER(a, b) a##b
#define TW_CONCAT(a, b) TW_CONCAT_INNER(a, b)

// The early return, with the keyword of the function it is in.
#define TW_TRY_RETURNING(keyword, var, expr)                              \
  auto TW_CONCAT(var, _result_) = (expr);                                 \
  if (!TW_CONCAT(var, _result_)) {                                        \
    keyword std::unexpected(std::move(TW_CONCAT(var, _result_).error())); \
  }                                                                       \
  auto var = std::move(*TW_CONCAT(var, _result_))

// In a plain function: TW_TRY(name, expression_returning_expected);
#define TW_TRY(var, expr) TW_TRY_RETURNING(return, var, expr)
// In a coroutine (an awaited command body): TW_CO_TRY(name, expression_returning_expected);
#define TW_CO_TRY(var, expr) TW_TRY_RETURNING(co_return, var, expr)
