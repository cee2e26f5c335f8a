// The call-sequence fuzz target's inputs, replayed: each is a sequence of
// ordinary calls (tests/common/call_sequence_kit.h) that once found a
// component freeing what it had handed out, or that starts the fuzzer on
// the roads where such faults were. Under the sanitizers a fault of a
// sequence stops this program with the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/call_sequence_kit.h"
#include "common/file_kit.h"

namespace {

std::vector<std::filesystem::path> SequenceInputs(const char* Folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(LUMERAK_TESTS_DIR) / ".." / "fuzz" / "seeds" / Folder;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

void ReplaySequences(const char* Folder) {
  const auto files = SequenceInputs(Folder);
  ASSERT_FALSE(files.empty()) << Folder;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    // A sanitizer stops the program at a fault: the name says which input.
    std::fprintf(stderr, "call sequence %s\n", f.filename().string().c_str());
    // An input found while some operations were left aside says which in
    // its name ("...skip-2-8-100-101"), and is played with them aside.
    const std::string name = f.filename().string();
    const size_t skip = name.find("skip-");
    callseq::Sequence::SkippedOps() =
        callseq::Sequence::ParseOps(skip == std::string::npos ? "" : name.c_str() + skip + 5);
    const auto bytes = filekit::ReadWhole<std::vector<char>>(f.string());
    callseq::RunSequence(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  callseq::Sequence::SkippedOps().clear();
}

// The seed corpus: sequences over every kind of call.
TEST(CallSequenceCorpus, SeedsRunToTheirEnd) { ReplaySequences("call_sequence"); }

// Sequences that found faults, minimised: each ran into freed memory.
TEST(CallSequenceFound, FoundFaultsStayMended) { ReplaySequences("call_sequence-crashes"); }

// Random sequences, for the thread-sanitizer run (scripts/tsan): as many as
// CALL_SEQUENCE_RANDOM says, from the seed CALL_SEQUENCE_SEED (default 1),
// each a few hundred bytes: half of them with the marker bytes that open
// every operation (the view's fitting, zooming and mouse, navigators,
// transition frames, selection writes, vector copies, AVI files, two
// workers on one outside bitmap, layered reads, handlers that load or
// change layers, a progress handler over the thumbnail view), a quarter
// with those of the operations before these, a quarter with none. Without
// the count there is nothing to play. CALL_SEQUENCE_FIRST=K plays only the
// sequences from the K-th on (the earlier ones are drawn and skipped), so
// that one sequence can be played again alone and a long run shared
// between processes.
TEST(CallSequenceRandom, RandomSequencesRunToTheirEnd) {
  const char* count = std::getenv("CALL_SEQUENCE_RANDOM");
  if (count == nullptr || std::atoi(count) <= 0) GTEST_SKIP() << "CALL_SEQUENCE_RANDOM not set";
  const char* seed = std::getenv("CALL_SEQUENCE_SEED");
  std::mt19937 random(seed != nullptr ? unsigned(std::strtoul(seed, nullptr, 10)) : 1u);
  const int n = std::atoi(count);
  const char* first = std::getenv("CALL_SEQUENCE_FIRST");
  const int from = first != nullptr ? std::max(0, std::atoi(first)) : 0;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> bytes(64 + random() % 448);
    for (auto& b : bytes) b = uint8_t(random());
    if (i < from) continue;
    if (i % 4 != 0) {
      bytes[0] = 0xF7;
      bytes[1] = i % 4 == 2 ? 0x32 : 0x33;
    }
    std::fprintf(stderr, "random call sequence %d\n", i);
    callseq::RunSequence(bytes.data(), bytes.size());
  }
}

}  // namespace
