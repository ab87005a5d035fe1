// Fixed-term deposit under simple annual interest.
//
// With P the principal in yuan, r the annual rate in percent and n the term in
// years, every step rounded to double in this order:
//   base     = (r * 0.01) * P
//   total    = P + n * base
//   interest = base * n
// Nothing is validated: negative, zero and extreme inputs compute as typed.
#pragma once

#include <cstdint>

namespace quorvane {

class Console;

double deposit_total(int32_t principal, double rate_percent, int32_t years);
double deposit_interest(int32_t principal, double rate_percent, int32_t years);

// The deposit dialogue: sub-menu, the three inputs and the result line.
void run_deposit(Console& console);

}  // namespace quorvane
