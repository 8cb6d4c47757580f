#pragma once
// Integer division rounded down or up rather than toward zero, for b > 0:
// bins and calls are aligned in coordinates that may lie left of 0.

namespace dnaspec {

constexpr long long floor_divide(long long a, long long b) { return a / b - ((a % b != 0) && (a < 0) ? 1 : 0); }
constexpr long long ceil_divide(long long a, long long b) { return a / b + ((a % b != 0) && (a > 0) ? 1 : 0); }

}  // namespace dnaspec
