// The two-number calculator: lhs op rhs in IEEE single precision, each result
// the exact value rounded once to single. Division by zero gives the IEEE
// infinity or NaN.
#pragma once

#include <optional>

namespace quorvane {

class Console;

// The result of lhs op rhs, or nothing when op is none of + - * /.
std::optional<float> calculate(float lhs, char op, float rhs);

// The calculator dialogue: one expression, then the result or the operator message.
void run_calculator(Console& console);

}  // namespace quorvane
