// Texts the viewer shows, as free functions on values so they are tested alone. Independent of
// the process's locale.
#pragma once

#include <string>

namespace quarvel {

// A slider value in centimetres with exactly two decimals and " cm" ("2.50 cm"). Halves round
// away from zero on the value's shortest decimal form (0.125 gives "0.13"); a value that rounds to
// zero shows no sign ("-0.001" gives "0.00 cm").
[[nodiscard]] std::string FormatCentimetres(float value);

}  // namespace quarvel
