// Names for the rows of a table of cases run as value-parameterized tests,
// so that a failing row, and --gtest_filter, name the row as the table does.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace casename {

// A test name may hold only letters, digits and '_': every run of other
// characters (blanks, commas, the bytes of a Czech letter) becomes one '_'.
inline std::string of(const std::string& text) {
  std::string name;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) && ch < 0x80)
      name += char(ch);
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a row named by
// describe(row).
template <class Describe>
auto by(Describe describe) {
  return [describe](const auto& info) { return of(describe(info.param)); };
}

}  // namespace casename
