// Shared test helpers: a fixture that brings the console and the simulation up for each test and
// down after it, a capture of the console lines printed during a stretch of a test, and a bounded
// wait on a condition (tests never sleep to wait).
#pragma once

#include "console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Lines logged since the capture was made.
class LogCapture {
public:
   LogCapture() : mMark(Con::getLogMark()) {}
   std::vector<Con::LogEntry> entries() const { return Con::getLog(mMark); }
   std::vector<std::string> lines() const;
   // The lines joined with '\n' (no trailing newline).
   std::string text() const;
   bool contains(const std::string& fragment) const;
   size_t count(Con::ConsoleLogLevel level) const;

private:
   U64 mMark;
};

class EngineTest : public ::testing::Test {
protected:
   void SetUp() override;
   void TearDown() override;
   // Evaluates `code` (named "test.cs" in messages) and returns the lines it printed.
   std::vector<std::string> run(const std::string& code);
   std::string runText(const std::string& code);
};

// Polls `cond` until it holds or `timeout` passes; true when it held.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A fresh empty folder for the test's files (removed at exit of the process).
std::string makeTempDir();
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
