// The call-sequence fuzz target's inputs, replayed: each is a sequence of
// ordinary calls (tests/common/call_sequence_kit.h) that once found a
// component freeing what it had handed out, or that starts the fuzzer on
// the roads where such faults were. Under the sanitizers a fault of a
// sequence stops this program with the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/call_sequence_kit.h"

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
    std::ifstream in(f, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    callseq::RunSequence(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  callseq::Sequence::SkippedOps().clear();
}

// The seed corpus: sequences over every kind of call.
TEST(CallSequenceCorpus, SeedsRunToTheirEnd) { ReplaySequences("call_sequence"); }

// Sequences that found faults, minimised: each ran into freed memory.
TEST(CallSequenceFound, FoundFaultsStayMended) { ReplaySequences("call_sequence-crashes"); }

}  // namespace
