// One-dimensional root finding and maximisation on a bracket: what turns a
// sign change or a peak found on a coarse grid into a figure to 1e-9.
#pragma once

#include <functional>

namespace analysis {

/// A root of F in [A, B], where F(A) and F(B) do not have the same strict
/// sign (FA and FB are those values, already known). Brent's method: inverse
/// quadratic or secant steps while they shrink the bracket fast enough,
/// bisection otherwise; stops when the bracket is narrower than Tolerance.
double FindRoot(const std::function<double(double)>& F, double A, double B, double FA, double FB,
                double Tolerance);

/// The argument of F's largest value in [A, B], where F is unimodal: golden-
/// section search down to Tolerance. Returns the argument; *Value gets F there.
double FindMaximum(const std::function<double(double)>& F, double A, double B, double Tolerance,
                   double* Value);

}  // namespace analysis
