// The progress line of a check on a terminal: redrawn in place by a thread of
// its own, at most ten times a second and only after a change, so that it
// shows the image still being read while that read blocks.
#pragma once

#include "common/output.h"
#include "writers/check/check.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace disklens {

class ProgressLine {
public:
    // `bytes`: what the regular files among the `images` hold.
    ProgressLine(std::FILE* terminal, std::uint64_t images, std::uint64_t bytes);
    ~ProgressLine();  // as end()
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A job begins and ends reading image `index`; `path` stays valid meanwhile.
    void started(std::size_t index, const std::string& path);
    void finished(std::size_t index);
    // One more image is reported, of `bytes` from the walk.
    void reported(std::uint64_t bytes, const CheckTally& tally);
    // Runs `write`, which writes to the same terminal, with the line cleared.
    void whileCleared(const std::function<void()>& write);
    // Stops drawing and clears the line.
    void end();

private:
    void drawLocked();
    void clearLocked();

    Output out_;
    std::FILE* terminal_;
    std::mutex lock_;
    std::condition_variable changed_;  // something to draw, or the end
    std::condition_variable ending_;   // the end, during the pause between drawings
    bool dirty_ = false;
    bool ended_ = false;
    ProgressFacts facts_;
    std::map<std::size_t, const std::string*> reading_;  // by index: the oldest first
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::size_t drawn_ = 0;  // columns on the screen
    std::thread drawer_;
};

}  // namespace disklens
