#pragma once

#include <QString>
#include <array>

namespace quorvane {

// Centre frequencies of the ten equaliser bands, in Hz, index 0-9.
inline constexpr std::array<int, 10> kBandCentres{31,   63,   125,  250,  500,
                                                  1000, 2000, 4000, 8000, 16000};

// A decibel value as the studio writes it: "+" in front above 0, one decimal when the value is not
// whole, none when it is, and a hyphen-minus below 0: 2 → "+2", 2.5 → "+2.5", -1.5 → "-1.5",
// 0 → "0". The value is rounded to one decimal first, so -0.04 reads "0", never "-0".
QString db(double value);

// A band's centre as the studio writes it: the number below 1000 Hz, the thousands followed by
// "k" from 1000 on ("31", "500", "1k", "16k"). index is 0-9.
QString bandLabel(int index);

}  // namespace quorvane
