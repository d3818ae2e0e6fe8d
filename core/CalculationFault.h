// The fault a shot calculation raises for an arithmetic or range error in its data: a filtered
// sample that does not fit the stored range, an index taken from a record that lies outside its
// array, a division that has no finite result. The shot calculation catches it, marks the shot
// as not computed and goes on with the next one.
#pragma once

#include <stdexcept>
#include <string>

class CalculationFault : public std::runtime_error {
 public:
  explicit CalculationFault(const std::string& what) : std::runtime_error(what) {}
};
