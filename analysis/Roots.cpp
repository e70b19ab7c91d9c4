// Brent's root finder and a golden-section maximum, for the valve events.
#include "Roots.h"

#include <cmath>
#include <utility>

namespace analysis {

double FindRoot(const std::function<double(double)>& F, double A, double B, double FA, double FB,
                double Tolerance) {
  if (FA == 0) return A;
  if (FB == 0) return B;
  // B is the best estimate, A the previous one, C the far side of the
  // bracket: F(B) and F(C) always have opposite signs.
  double C = A, FC = FA;
  double D = B - A, E = D;
  for (int iteration = 0; iteration < 200; ++iteration) {
    if ((FB > 0) == (FC > 0)) {
      C = A;
      FC = FA;
      D = E = B - A;
    }
    if (std::fabs(FC) < std::fabs(FB)) {
      A = B;
      B = C;
      C = A;
      FA = FB;
      FB = FC;
      FC = FA;
    }
    const double tol = 0.5 * Tolerance;
    const double half = 0.5 * (C - B);
    if (std::fabs(half) <= tol || FB == 0) return B;
    if (std::fabs(E) >= tol && std::fabs(FA) > std::fabs(FB)) {
      // Interpolate: secant when only two distinct points, else inverse quadratic.
      const double s = FB / FA;
      double p, q;
      if (A == C) {
        p = 2 * half * s;
        q = 1 - s;
      } else {
        const double r = FB / FC, t = FA / FC;
        p = s * (2 * half * t * (t - r) - (B - A) * (r - 1));
        q = (t - 1) * (r - 1) * (s - 1);
      }
      if (p > 0)
        q = -q;
      else
        p = -p;
      if (2 * p < std::fmin(3 * half * q - std::fabs(tol * q), std::fabs(E * q))) {
        E = D;
        D = p / q;
      } else {
        D = half;
        E = D;
      }
    } else {
      D = half;
      E = D;
    }
    A = B;
    FA = FB;
    B += std::fabs(D) > tol ? D : (half > 0 ? tol : -tol);
    FB = F(B);
  }
  return B;
}

double FindMaximum(const std::function<double(double)>& F, double A, double B, double Tolerance,
                   double* Value) {
  const double ratio = 0.5 * (std::sqrt(5.0) - 1);  // 0.618…
  double x1 = B - ratio * (B - A), x2 = A + ratio * (B - A);
  double f1 = F(x1), f2 = F(x2);
  while (B - A > Tolerance) {
    if (f1 < f2) {
      A = x1;
      x1 = x2;
      f1 = f2;
      x2 = A + ratio * (B - A);
      f2 = F(x2);
    } else {
      B = x2;
      x2 = x1;
      f2 = f1;
      x1 = B - ratio * (B - A);
      f1 = F(x1);
    }
  }
  const double best = f1 >= f2 ? x1 : x2;
  if (Value) *Value = f1 >= f2 ? f1 : f2;
  return best;
}

}  // namespace analysis
