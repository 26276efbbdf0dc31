// SPDX-License-Identifier: MIT
// DecodePulseSamples against the literal reference decoder, in the same run, on the buffers the
// receiver delivers: a full code, an idle buffer, noise that never completes a code, and a buffer
// of the wrong length.
//
//   decoder_bench [--rows=FILE] [Google Benchmark flags]
//
// With --rows the figures go to FILE as table rows (bench_rows.h) and nothing else is printed;
// without it Google Benchmark's console table is shown and the rows follow on stdout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "allocation_counter.h"
#include "bench_rows.h"
#include "pulse_decoder.h"
#include "pulse_encoder.h"
#include "reference_decoder.h"

namespace {

// An NEC-style code: address 0x04, its complement, command 0x08 (the key), its complement.
constexpr uint32_t kBenchCode = 0x04FB08F7u;
// WriteRows casts this to int when it builds the goal text, so only whole numbers come through:
// 4.5 would be written as ">= 4".
constexpr double kSpeedUpGoal = 4;
constexpr int kRepetitions = 5;
constexpr double kSecondsPerRepetition = 0.1;

// One input with the answer both decoders must give for it; MeasureDecode refuses to time a
// decoder that returns anything but expected.
struct BufferCase {
  const char* name;   // benchmark name part
  const char* label;  // table wording
  std::vector<uint8_t> bytes;
  uint32_t expected;
  bool speedUpGoal;   // a wrong length ends both decoders at their first check
};

// Noise that never completes a code: 31 short pulses, then idle.
std::vector<uint8_t> ThirtyOnePulses() {
  std::vector<uint8_t> bytes(kPulseBufferBytes, 0);
  // Stops one pulse short of kPulseCodeBits, so a decoder has to work through nearly a whole code
  // before it can give up.
  for (unsigned pulse = 0; pulse < kPulseCodeBits - 1; ++pulse) {
    // Each pulse takes kEncodedZeroSamples set samples and one clear sample after them; without
    // that gap neighbouring pulses would merge into one.
    const unsigned first = kEncodedLeadingZeros + pulse * (kEncodedZeroSamples + 1);
    for (unsigned sample = first; sample < first + kEncodedZeroSamples; ++sample) {
      // The earliest sample is a byte's highest bit. With eight samples to a byte, sample 10 sets
      // mask 0x20 in byte 1.
      bytes[sample / kPulseSamplesPerByte] |= static_cast<uint8_t>(0x80u >> (sample % kPulseSamplesPerByte));
    }
  }
  return bytes;
}

std::vector<BufferCase> BufferCases() {
  const PulseBuffer code = EncodePulseCode(kBenchCode);
  return {
      {"full_code", "full 32-bit code", std::vector<uint8_t>(code.begin(), code.end()), kBenchCode,
       true},
      {"no_code", "idle buffer, no code", std::vector<uint8_t>(kPulseBufferBytes, 0), kNoPulseCode,
       true},
      {"noise", "31 pulses, no code", ThirtyOnePulses(), kNoPulseCode, true},
      {"wrong_length", "39-byte buffer", std::vector<uint8_t>(code.begin(), code.end() - 1),
       kNoPulseCode, false},
  };
}

// These two wrappers share one signature, so MeasureDecode can take either as a plain function
// pointer and both figures carry the same call cost.
uint32_t Decoder(const uint8_t* samples, int32_t length) { return DecodePulseSamples(samples, length); }
uint32_t Reference(const uint8_t* samples, int32_t length) {
  return ReferenceDecodePulseSamples(samples, length).code;
}

// Checks the result once before the loop, so the comparison adds nothing to the timed work. The
// buffer is held by pointer and must outlive the run.
void MeasureDecode(benchmark::State& state, uint32_t (*decode)(const uint8_t*, int32_t),
                   const BufferCase* buffer) {
  const uint8_t* samples = buffer->bytes.data();
  int32_t length = static_cast<int32_t>(buffer->bytes.size());
  if (decode(samples, length) != buffer->expected) {
    state.SkipWithError("decoded the wrong code");
    return;
  }
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    // Hiding the inputs from the optimizer stops it from computing the result once and reusing it
    // for every iteration; hiding the code below stops it from dropping the call.
    benchmark::DoNotOptimize(samples);
    benchmark::DoNotOptimize(length);
    uint32_t code = decode(samples, length);
    benchmark::DoNotOptimize(code);
  }
  // The right side of an assignment is evaluated first, so the count is read before
  // counters["allocs"] can allocate an entry of its own. The difference is divided by the
  // iterations: 2000 allocations in 1000 iterations give 2.
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(AllocationCount() - before),
      benchmark::Counter::kAvgIterations);
}

// A run's error, or null: Benchmark 1.8 renamed error_occurred and error_message to skipped and
// skip_message.
template <typename BenchmarkRun>
const std::string* RunError(const BenchmarkRun& run) {
  // The condition depends on the template parameter, so the branch not taken is never instantiated
  // and may name members that the installed library lacks.
  if constexpr (requires { run.skip_message; }) {
    using Skipped = std::remove_cvref_t<decltype(run.skipped)>;
    // A run can also be skipped with a plain message, which is no error and gives null here.
    return run.skipped == Skipped::SkippedWithError ? &run.skip_message : nullptr;
  } else {
    return run.error_occurred ? &run.error_message : nullptr;
  }
}

struct Figures {
  double nanoseconds = 0;
  double allocations = 0;
};

// Keeps the median of each benchmark's repetitions, and shows the console table if asked.
class FigureCollector : public benchmark::BenchmarkReporter {
 public:
  explicit FigureCollector(bool show) : console_(show ? new benchmark::ConsoleReporter : nullptr) {}

  bool ReportContext(const Context& context) override {
    return console_ ? console_->ReportContext(context) : true;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    if (console_) console_->ReportRuns(runs);
    for (const Run& run : runs) {
      // Errors are gathered before the median filter below, which would pass over a failed single
      // repetition.
      if (const std::string* error = RunError(run)) errors_.push_back(run.benchmark_name() + ": " + *error);
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      // The function name is the name as registered, without the suffixes for minimum time and
      // repetitions that benchmark_name() adds, so Find can look it up by DecoderName or
      // ReferenceName.
      Figures& figures = figures_[run.run_name.function_name];
      // Processor time per iteration in the run's own unit, which is nanoseconds because main
      // registers each benchmark with kNanosecond.
      figures.nanoseconds = run.GetAdjustedCPUTime();
      const auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) figures.allocations = allocs->second.value;
    }
  }
  void Finalize() override {
    if (console_) console_->Finalize();
  }

  // Null when no median was reported under that name, for instance because a --benchmark_filter
  // flag left the benchmark out.
  const Figures* Find(const std::string& name) const {
    const auto found = figures_.find(name);
    return found == figures_.end() ? nullptr : &found->second;
  }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::unique_ptr<benchmark::ConsoleReporter> console_;
  std::map<std::string, Figures> figures_;
  std::vector<std::string> errors_;
};

// Clang is tested first because it defines __GNUC__ as well and would otherwise be reported as
// GCC.
std::string CompilerName() {
#if defined(__clang__)
  return "clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__);
#elif defined(__GNUC__)
  return "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
#elif defined(_MSC_VER)
  return "MSVC " + std::to_string(_MSC_VER);
#else
  return "unknown compiler";
#endif
}

// Both registration in main and the lookup in WriteRows build their names here, so the two cannot
// drift apart.
std::string DecoderName(const BufferCase& buffer) { return std::string("DecodePulseSamples/") + buffer.name; }
std::string ReferenceName(const BufferCase& buffer) { return std::string("reference/") + buffer.name; }

int WriteRows(const FigureCollector& figures, const std::vector<BufferCase>& buffers,
              BenchRows& rows) {
  const std::string section = "decoder, native (" + CompilerName() + ")";
  double mostAllocations = 0;
  for (const BufferCase& buffer : buffers) {
    const Figures* decoder = figures.Find(DecoderName(buffer));
    const Figures* reference = figures.Find(ReferenceName(buffer));
    if (decoder == nullptr || reference == nullptr) {
      std::fprintf(stderr, "decoder_bench: no figures for %s\n", buffer.name);
      return 1;
    }
    rows.Add(section, std::string("DecodePulseSamples, ") + buffer.label, decoder->nanoseconds,
             "ns/buffer");
    rows.Add(section, std::string("reference decoder, ") + buffer.label, reference->nanoseconds,
             "ns/buffer");
    // Above 1 means faster than the reference: 120 ns against 30 ns gives 4, which just meets ">=
    // 4".
    rows.Add(section, std::string("speed-up over reference, ") + buffer.label,
             reference->nanoseconds / decoder->nanoseconds, "x",
             buffer.speedUpGoal ? ">= " + std::to_string(static_cast<int>(kSpeedUpGoal)) : "");
    // Keeps the worst buffer's figure, so a single case that allocates is enough to miss the "= 0"
    // goal.
    if (decoder->allocations > mostAllocations) mostAllocations = decoder->allocations;
  }
  rows.Add(section, "DecodePulseSamples allocations, any buffer", mostAllocations, "per buffer",
           "= 0");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rowsPath = "-";
  bool quiet = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Taken out before Google Benchmark sees the arguments, since it would report the flag as
    // unrecognized and end the program with status 2.
    if (std::strncmp(argv[i], "--rows=", 7) == 0) {
      rowsPath = argv[i] + 7;
      quiet = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int benchmarkArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchmarkArgc, args.data());
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, args.data())) return 2;

  // Registration stores the address of each element, so this vector has to stay alive and
  // unchanged until the benchmarks have run.
  const std::vector<BufferCase> buffers = BufferCases();
  for (const BufferCase& buffer : buffers) {
    for (const auto& [name, decode] : {std::pair{DecoderName(buffer), &Decoder},
                                       std::pair{ReferenceName(buffer), &Reference}}) {
      benchmark::RegisterBenchmark(name.c_str(), MeasureDecode, decode, &buffer)
          ->Unit(benchmark::kNanosecond)
          ->Repetitions(kRepetitions)
          ->MinTime(kSecondsPerRepetition)
          ->ReportAggregatesOnly(true);
    }
  }

  FigureCollector figures(!quiet);
  benchmark::RunSpecifiedBenchmarks(&figures);
  benchmark::Shutdown();
  for (const std::string& error : figures.errors()) std::fprintf(stderr, "decoder_bench: %s\n", error.c_str());
  // Returning before BenchRows opens its file for writing leaves an earlier rows file untouched
  // when a decoder gave a wrong code.
  if (!figures.errors().empty()) return 1;

  BenchRows rows(rowsPath);
  if (!rows.ok()) {
    std::fprintf(stderr, "decoder_bench: cannot write %s\n", rowsPath.c_str());
    return 1;
  }
  return WriteRows(figures, buffers, rows);
}
