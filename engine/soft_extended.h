// Extended-precision arithmetic done in integers, with the results of the
// FPU bit for bit (round to nearest even, gradual underflow), for the values
// near and below the smallest normal one: there the FPU takes a slow path
// that costs a Newton step a hundred times its usual time on some
// processors. Each operation looks at the exponents of its operands and
// leaves to the FPU what cannot touch that range.
#ifndef LODEX_ENGINE_SOFT_EXTENDED_H_
#define LODEX_ENGINE_SOFT_EXTENDED_H_

namespace lodex {

// a * b, a + b and a / b as the FPU gives them, for finite a and b (and b
// not zero for the quotient), computed without the FPU.
long double SoftMul(long double a, long double b);
long double SoftAdd(long double a, long double b);
long double SoftDiv(long double a, long double b);

// The same operations on any operands: on the FPU where neither an operand
// nor the result can be subnormal, and where an operand is infinite or NaN;
// otherwise in integers.
long double TinyMul(long double a, long double b);
long double TinyAdd(long double a, long double b);
long double TinySub(long double a, long double b);
long double TinyDiv(long double a, long double b);

// x == 0 and a < b, decided on the bits (false when either is NaN).
bool IsExactZero(long double x);
bool TinyLess(long double a, long double b);

// True iff x is a finite value whose magnitude is below about 2^-15980
// (zero included): the range where the operations above may leave the FPU.
bool IsTinyOrZero(long double x);

}  // namespace lodex

#endif  // LODEX_ENGINE_SOFT_EXTENDED_H_
