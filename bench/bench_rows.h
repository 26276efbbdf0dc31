// SPDX-License-Identifier: MIT
// Rows of the benchmark table. Every measurement program, native or run under Wine, writes its
// figures in this form; bench/table gathers the files into one table and checks the goals.
//
//   one row a line, five tab-separated fields, '#' lines ignored:
//   section  measure  value  unit  goal
//
// The goal is empty or a comparison with a number ("<= 1", ">= 4", "= 0"), met when
// `value goal` holds.
#ifndef QUORLIN_BENCH_ROWS_H
#define QUORLIN_BENCH_ROWS_H

#include <cstdio>
#include <string>

class BenchRows {
 public:
  // Writes to the named file, or to stdout for "-" or an empty name.
  explicit BenchRows(const std::string& path)
      : file_(path.empty() || path == "-" ? stdout : std::fopen(path.c_str(), "w")),
        owned_(file_ != stdout) {}
  ~BenchRows() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  BenchRows(const BenchRows&) = delete;
  BenchRows& operator=(const BenchRows&) = delete;

  bool ok() const { return file_ != nullptr; }

  void Add(const std::string& section, const std::string& measure, double value,
           const std::string& unit, const std::string& goal = "") {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%s\t%s\t%.6g\t%s\t%s\n", section.c_str(), measure.c_str(), value,
                 unit.c_str(), goal.c_str());
  }

 private:
  std::FILE* file_;
  bool owned_;
};

#endif
