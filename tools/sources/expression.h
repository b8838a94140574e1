#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sources/rational.h"

namespace tolvane {

// The outcome of working out a check: its exact value, or why it has none.
struct ExpressionResult {
    std::optional<Rational> value;
    std::string error;  // empty when there is a value
};

// Works out whole numbers and decimals joined by + - x * / with parentheses and
// unary minus; x, * and / bind more tightly than + and -, all to the left.
// Parentheses and minus signs nest at most 100 deep.
ExpressionResult evaluateExpression(std::string_view text);

}  // namespace tolvane
