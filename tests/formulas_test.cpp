// The two formulas, pure: deposit results in their order of operations, and
// the calculator's single-precision operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "calculator/calculator.h"
#include "deposit/deposit.h"

namespace quorvane {
namespace {

TEST(Deposit, SimpleInterestInDoubleInGivenOrder) {
  EXPECT_EQ(deposit_total(10000, 3.5, 3), 11050.0);
  // 3.5 * 0.01 is not exactly 0.035; the interest shows it.
  EXPECT_EQ(deposit_interest(10000, 3.5, 3), 1050.0000000000002);
  EXPECT_EQ(deposit_total(-100, 5, 2), -110.0);
  EXPECT_EQ(deposit_interest(-100, 5, 2), -10.0);
  EXPECT_TRUE(std::signbit(deposit_interest(-100, 5, 0)));
  EXPECT_EQ(deposit_total(10000, 3.5, 0), 10000.0);
  // Multiplying by 0.01 and dividing by 100 differ for 35: 0.35000000000000003 vs 0.35.
  EXPECT_EQ(deposit_interest(1, 35, 1), 0.35000000000000003);
}

TEST(Calculator, SinglePrecisionOperations) {
  EXPECT_EQ(calculate(1, '+', 2), 3.0F);
  EXPECT_EQ(calculate(5, '-', 3), 2.0F);
  EXPECT_EQ(calculate(2.5F, '*', 4), 10.0F);
  EXPECT_EQ(calculate(1, '/', 3), 1.0F / 3.0F);
  // Added in single precision the sum rounds to 0.3F itself; in double it
  // would be 0.30000000000000004.
  EXPECT_EQ(calculate(0.1F, '+', 0.2F), 0.3F);
  // Not INFINITY: MSVC warns of overflow in that macro's constant arithmetic.
  constexpr float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(calculate(-1, '/', -0.0F), infinity);
  EXPECT_EQ(calculate(1, '/', -0.0F), -infinity);
  EXPECT_TRUE(std::isnan(calculate(0, '/', 0).value_or(0)));
  EXPECT_EQ(calculate(2, 'x', 3), std::nullopt);
  EXPECT_EQ(calculate(2, '\0', 3), std::nullopt);
}

}  // namespace
}  // namespace quorvane
