#include "calculator/calculator.h"

#include "dialogue/catalogue.h"
#include "dialogue/console.h"

namespace quorvane {

std::optional<float> calculate(float lhs, char op, float rhs) {
  switch (op) {
    case '+':
      return lhs + rhs;
    case '-':
      return lhs - rhs;
    case '*':
      return lhs * rhs;
    case '/':
      return lhs / rhs;
    default:
      return std::nullopt;
  }
}

void run_calculator(Console& console) {
  // An operator left unread (the first operand was not a number) stays the
  // zero byte, which is no operator.
  float lhs = 0.0F;
  char op = '\0';
  float rhs = 0.0F;
  console.write_text(catalogue::prompt_calculator);
  console.read(lhs);
  console.read(op);
  console.read(rhs);

  if (const std::optional<float> result = calculate(lhs, op, rhs)) {
    console.write_number(*result);
  } else {
    console.write_text(catalogue::error_operator);
  }
  console.end_line();
}

}  // namespace quorvane
