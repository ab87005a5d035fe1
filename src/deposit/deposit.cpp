/*
 * Runs the deposit questions and prints either principal plus interest or the interest alone. Both
 * results build on one helper for a year's interest. The answers are read in a fixed order from a
 * Console whose failed state carries over from one read to the next.
 */
#include "deposit/deposit.h"

#include "dialogue/catalogue.h"
#include "dialogue/console.h"

namespace quorvane {
namespace {

enum DepositKind : int32_t { kTotal = 1, kInterestOnly = 2 };

// A multiplication by 0.01, not a division by 100: the two round differently.
double simple_interest_per_year(int32_t principal, double rate_percent) {
  const double rate = rate_percent * 0.01;
  return rate * static_cast<double>(principal);
}

}  // namespace

double deposit_total(int32_t principal, double rate_percent, int32_t years) {
  const double base = simple_interest_per_year(principal, rate_percent);
  // 10000 at 3.5 percent for 3 years gives a base of about 350 and prints as 11050. Converting to
  // double first avoids int32_t overflow.
  return static_cast<double>(principal) + static_cast<double>(years) * base;
}

double deposit_interest(int32_t principal, double rate_percent, int32_t years) {
  return simple_interest_per_year(principal, rate_percent) * static_cast<double>(years);
}

void run_deposit(Console& console) {
  int32_t kind = 0;
  console.write_text(catalogue::prompt_deposit_kind);
  console.read(kind);
  // Input without a number leaves 0 and an out-of-range one an int32_t limit, so both end here.
  if (kind != kTotal && kind != kInterestOnly) {
    console.write_text(catalogue::error_choose_1_or_2);
    console.end_line();
    return;
  }

  // After a failed read the later fields keep these zeros, and the result is still computed and
  // printed.
  int32_t principal = 0;
  double rate_percent = 0.0;
  int32_t years = 0;
  console.write_text(catalogue::prompt_principal);
  console.read(principal);
  console.end_line();
  console.write_text(catalogue::prompt_rate);
  console.read(rate_percent);
  console.end_line();
  console.write_text(catalogue::prompt_term);
  console.read(years);

  if (kind == kTotal) {
    console.write_text(catalogue::label_total);
    console.write_number(deposit_total(principal, rate_percent, years));
  } else {
    console.write_text(catalogue::label_interest);
    console.write_number(deposit_interest(principal, rate_percent, years));
  }
  console.write_text(catalogue::unit_yuan);
  console.end_line();
}

}  // namespace quorvane
