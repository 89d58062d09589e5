// Loads, information calls and saves of different documents on 8 threads at once, over and over,
// through one loaded module: every call gives exactly what it gives alone, and the host's counts
// balance at the end. Run under ThreadSanitizer (the tsan preset), which reports any race.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "reliability_cases.h"

namespace {

using namespace testing_support;
using namespace reliability;

constexpr int kThreads = 8;
constexpr int kRounds = 16;

// What a call gave: its answer, the bytes or pixels it produced, the progress it reported.
struct Outcome {
  // Compared too, so a threaded call that ends in another result code counts as a mismatch even if
  // it produced the same data.
  uint32_t result = 0;
  std::vector<uint32_t> values;
  // Compared as a sequence: the same positions in another order, or one report more or fewer, make
  // two outcomes differ.
  std::vector<int32_t> positions;
  bool operator==(const Outcome& o) const {
    return result == o.result && values == o.values && positions == o.positions;
  }
};

std::vector<uint32_t> widened(const Bytes& bytes) { return std::vector<uint32_t>(bytes.begin(), bytes.end()); }

struct Job {
  std::string name;
  std::function<Outcome()> run;
};

// `file` is used only for memory input and `path` only for file input; with memory input the
// source name passed to the filter stays empty.
Outcome loadJob(const Format& format, Input input, const Bytes& file, const std::string& path) {
  LoadingDocument document(format.id);
  document.enableProgress();
  test_host::ProgressRecorder recorder;
  std::string source;
  if (input == Input::Memory) {
    document.setMemoryInput(file);
  } else {
    source = path;
  }
  Outcome out;
  out.result = loadedFilter()->loadImageData(source.c_str(), &document.doc());
  // Any frame count but one leaves `values` empty, so such a load cannot equal a reference run
  // that delivered pixels.
  if (document.frameCount() == 1) out.values = document.pixels(0);
  out.positions = recorder.positions();
  return out;
}

Outcome informationJob(const Format& format, const Bytes& file) {
  test_host::TestDocument document(format.id);
  document.setMemoryInput(file);
  glib::PHNInfo* record = nullptr;
  Outcome out;
  out.result = loadedFilter()->getFileInfo("", &document.doc(), &record);
  // Takes the record over before its fields are read and stays in scope until they have been
  // copied into `out`.
  InfoRecord owned(record);
  if (record != nullptr) out.values = {record->width, record->height, record->bitCount, record->fileSize};
  return out;
}

// A save may replace the document's frame with a reduced one, so each run builds a new
// SaveDocument from the unchanged `frame`.
Outcome saveJob(const Format& format, const FrameData& frame, Output output, const std::string& path) {
  SaveDocument document(frame);
  document.document().enableProgress();
  test_host::ProgressRecorder recorder;
  Outcome out;
  const Saved saved = saveThrough(*loadedFilter(), document, format.id, output, path, 1, 4096);
  out.result = saved.result;
  out.values = widened(saved.bytes);
  out.positions = recorder.positions();
  return out;
}

// Each thread has documents of its own: pictures of its own seed, its own scratch files.
std::vector<Job> jobsOfThread(int thread) {
  // Thread 3, for example, gets seed 103, small pictures 99 pixels wide and scratch names
  // containing "concurrency-3-", so its results and files differ from those of the other threads.
  const uint32_t seed = uint32_t(100 + thread);
  const BitPicture small = patternPicture(96 + uint32_t(thread), 64, seed);
  const BitPicture large = patternPicture(400, 400, seed);  // large enough for progress reports
  const std::string prefix = scratchPath("concurrency-" + std::to_string(thread) + "-");
  std::vector<Job> jobs;
  for (const Format& format : bothFormats()) {
    const std::string name = format.name;
    const Bytes file = fileOf(format, large);
    const std::string input = prefix + name + ".input";
    // Written once, while the jobs are being built; the load jobs afterwards only read it.
    writeFile(input, file);
    // Capturing by value gives each job its own copies of the format and the data, which must
    // outlive this loop iteration and this function.
    jobs.push_back({"load " + name + " from memory", [=] { return loadJob(format, Input::Memory, file, ""); }});
    jobs.push_back({"load " + name + " from a file", [=] { return loadJob(format, Input::File, file, input); }});
    jobs.push_back({"information of " + name, [=] { return informationJob(format, file); }});
    const FrameData oneBit = frameFromPicture(1, large);
    const FrameData indexed = frameFromPicture(8, small);
    const FrameData trueColour = colourfulFrame(32, small, seed);
    // One job per format writes this path, and a thread runs its jobs one after another, so rounds
    // overwrite the file but never write it at the same time.
    const std::string output = prefix + name + ".output";
    jobs.push_back(
        {"save " + name + " of 1 bit to a file", [=] { return saveJob(format, oneBit, Output::File, output); }});
    jobs.push_back({"save " + name + " of 8 bits to host blocks",
                    [=] { return saveJob(format, indexed, Output::HostBlock, ""); }});
    jobs.push_back({"save " + name + " of 32 bits to the C heap",
                    [=] { return saveJob(format, trueColour, Output::CHeapBlock, ""); }});
  }
  return jobs;
}

TEST(Concurrency, CallsOnEightThreadsGiveWhatEachGivesAlone) {
  ASSERT_NE(loadedFilter(), nullptr);
  test_host::pixelCounts().reset();
  test_host::memoryCounts().reset();

  std::vector<std::vector<Job>> jobs;
  std::vector<std::vector<Outcome>> alone(kThreads);
  // The reference outcomes are all computed here on the main thread; from then on the threads only
  // read `jobs` and `alone`.
  for (int t = 0; t < kThreads; ++t) {
    jobs.push_back(jobsOfThread(t));
    for (const Job& job : jobs[t]) {
      alone[t].push_back(job.run());
      EXPECT_EQ(code(alone[t].back().result), "RCOK") << job.name;
    }
  }
  // Leaves before any thread exists, since a failed reference is no use for comparison and
  // destroying a joinable std::thread would end the program.
  ASSERT_FALSE(::testing::Test::HasFailure());

  // Sized in advance with one list per thread, so each thread appends only to its own and no lock
  // is needed.
  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; the captured references stay valid until
    // the joins below.
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();  // start together
      for (int round = 0; round < kRounds; ++round) {
        for (size_t j = 0; j < jobs[t].size(); ++j) {
          if (!(jobs[t][j].run() == alone[t][j])) {
            mismatches[t].push_back(jobs[t][j].name + " in round " + std::to_string(round));
          }
        }
      }
    });
  }
  // Only after these joins may the main thread read `mismatches` and the final counts.
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t].size()
                                       << " calls differ from the single-threaded run, first: "
                                       << (mismatches[t].empty() ? "" : mismatches[t].front());
  }
  // Covers the reference runs as well as the threaded ones, because the counts were reset before
  // both.
  EXPECT_EQ(test_host::pixelCounts().outstanding(), 0);
  EXPECT_EQ(test_host::memoryCounts().outstanding(), 0);
  std::cout << "thread iterations: " << kThreads << " threads x " << kRounds << " rounds x " << jobs[0].size()
            << " calls = " << kThreads * kRounds * jobs[0].size() << " calls\n";
}

}  // namespace
